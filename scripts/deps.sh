#!/bin/sh
# SPDX-License-Identifier: Zlib
# Installs the Debian packages a task needs, only those missing: with
# apt-get as root, through sudo otherwise. Where neither is possible it
# names the missing packages and the command an administrator runs, and
# fails.
# Usage: scripts/deps.sh demo|test|release
set -eu

# The Wayland window system needs wayland-scanner, the protocol files and
# headers to build; its libraries come with libegl-dev and libwayland-dev,
# libdecor (the frame where the compositor draws none) with libdecor-0-dev.
common="cmake g++ make pkg-config libx11-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libgl1 \
libwayland-bin wayland-protocols libwayland-dev libxkbcommon-dev libegl-dev libegl-mesa0 libdecor-0-dev"
demo="xvfb xauth xdotool imagemagick"
# llvm gives llvm-symbolizer, without which sanitizer and fuzzer reports
# name no functions. weston, KWin (breeze draws its frames) and GNOME Shell
# are the other desktops of the end-to-end tests; the harness speaks D-Bus
# through GIO.
test="xvfb xauth x11-utils xdotool imagemagick libxtst-dev googletest libgtest-dev libbenchmark-dev \
clang libclang-rt-14-dev llvm g++-mingw-w64-x86-64 wine64 libstb-dev valgrind python3 \
zip lintian desktop-file-utils groff-base sway grim weston libdecor-0-plugin-1-cairo \
kwin-wayland breeze plasma-wayland-protocols gnome-shell dbus-daemon libglib2.0-dev"
# dpkg-dev and file: CPack finds the package's Depends with dpkg-shlibdeps.
release="g++-mingw-w64-x86-64 zip dpkg-dev file"

case "${1:-}" in
  demo) wanted="$common $demo" ;;
  test) wanted="$common $test" ;;
  release) wanted="$common $release" ;;
  *) echo "usage: $0 demo|test|release" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "deps.sh: this is not a Debian system (no dpkg-query); the Debian 12 packages needed are:" >&2
  echo "  $wanted" >&2
  exit 1
fi

missing=""
for p in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

# One line for whoever may install: this script cannot.
cannot() {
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

echo "Installing:$missing"
# Through env: sudo would drop DEBIAN_FRONTEND from the environment.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq || cannot "${sudo:+sudo }apt-get update failed"
# shellcheck disable=SC2086
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing ||
  cannot "${sudo:+sudo }apt-get install failed"
