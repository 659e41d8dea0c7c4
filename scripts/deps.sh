#!/bin/sh
# SPDX-License-Identifier: Zlib
# Installs the Debian packages a task needs, only those missing: with
# apt-get as root, through sudo otherwise. Where neither is possible it
# names the missing packages and the command an administrator runs, and
# fails.
# Usage: scripts/deps.sh demo|test|release
# Tried on Debian 12 (bookworm) and Debian 13 (trixie): a name that differs
# between them is worked out on the system it runs on.
set -eu

# The Wayland window system needs wayland-scanner, the protocol files and
# headers to build; its libraries come with libegl-dev and libwayland-dev,
# libdecor (the frame where the compositor draws none) with libdecor-0-dev.
common="cmake g++ make pkg-config libx11-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libgl1 \
libwayland-bin wayland-protocols libwayland-dev libxkbcommon-dev libegl-dev libegl-mesa0 libdecor-0-dev"
demo="xvfb xauth xdotool imagemagick"
# llvm gives llvm-symbolizer, without which sanitizer and fuzzer reports
# name no functions. The sanitizers' and fuzzer's runtime goes by the
# clang's version (14 on Debian 12, 19 on Debian 13): @clang-rt@ below.
# weston, KWin (breeze draws its frames) and GNOME Shell are the other
# desktops of the end-to-end tests; the harness speaks D-Bus through GIO.
# ninja-build and ccache: the mutation check's many small rebuilds.
test="xvfb xauth x11-utils xdotool imagemagick libxtst-dev googletest libgtest-dev libbenchmark-dev \
clang @clang-rt@ llvm g++-mingw-w64-x86-64 wine64 libstb-dev valgrind python3 \
zip lintian desktop-file-utils groff-base sway grim weston libdecor-0-plugin-1-cairo \
kwin-wayland breeze plasma-wayland-protocols gnome-shell dbus-daemon libglib2.0-dev ninja-build ccache"
# dpkg-dev and file: CPack finds the package's Depends with dpkg-shlibdeps.
release="g++-mingw-w64-x86-64 zip dpkg-dev file"

case "${1:-}" in
  demo) wanted="$common $demo" ;;
  test) wanted="$common $test" ;;
  release) wanted="$common $release" ;;
  *) echo "usage: $0 demo|test|release" >&2; exit 2 ;;
esac

# Until apt has package lists, the runtime's name is a command that apt
# answers once they are there: the administrator's line below runs it after
# its update.
# shellcheck disable=SC2016
unknown_rt='"libclang-rt-$(apt-cache depends clang | grep -o "clang-[0-9]*" | head -n 1 | cut -d- -f2)-dev"'
# The list $1 with @clang-rt@ named as well as it can be.
named() {
  named_out=""
  for named_p in $1; do
    [ "$named_p" = @clang-rt@ ] && named_p=$unknown_rt
    named_out="$named_out $named_p"
  done
  echo "${named_out# }"
}
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "deps.sh: this is not a Debian system (no dpkg-query); the Debian packages needed are:" >&2
  echo "  $(named "$wanted")" >&2
  exit 1
fi

# The runtime of the clang package's clang-N: the installed one's, else the
# one apt would install; nothing while apt has no package lists.
clang_rt() {
  { if dpkg-query -W -f='${Status}' clang 2>/dev/null | grep -q "install ok installed"; then
      dpkg-query -W -f='${Depends}\n' clang
    else
      apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: //p'
    fi; } | tr ',' '\n' | sed -n 's/^ *clang-\([0-9][0-9]*\)\b.*/libclang-rt-\1-dev/p' | head -n 1
}

# @clang-rt@ stays in $wanted (and so in $missing) until it is known.
rt=""
case " $wanted " in *" @clang-rt@ "*) rt=$(clang_rt) ;; esac
[ -z "$rt" ] || wanted=$(echo "$wanted" | sed "s/@clang-rt@/$rt/")

missing=""
for p in $wanted; do
  if [ "$p" = @clang-rt@ ] || ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

# One line for whoever may install: this script cannot.
cannot() {
  missing=" $(named "$missing")"
  echo "deps.sh: missing packages:$missing" >&2
  echo "deps.sh: $1; an administrator installs them with:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends$missing" >&2
  exit 1
}

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  cannot "not root, and sudo is not installed"
fi

echo "Installing: $(named "$missing")"
# Through env: sudo would drop DEBIAN_FRONTEND from the environment.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq || cannot "${sudo:+sudo }apt-get update failed"
# Without package lists before the update, the clang's version is known only
# now.
case " $missing " in
  *" @clang-rt@ "*)
    rt=$(clang_rt)
    [ -n "$rt" ] || cannot "apt knows no clang package"
    missing=$(echo "$missing" | sed "s/@clang-rt@/$rt/")
    ;;
esac
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing ||
  cannot "${sudo:+sudo }apt-get install failed"
