# SPDX-License-Identifier: Zlib
# Pieces the scripts share. Sourced first thing, before any cd:
#   . "$(dirname "$0")/lib.sh"
# Variables: lower_case in the scripts, UPPER_CASE only for settings that
# come from or go to the environment.

# The script's name for its messages, the repository it belongs to, and
# how many compilers a build runs (KELVOR_JOBS, by default one per core;
# scripts/test gives each of its side-by-side builds a share).
me=$(basename "$0" .sh)
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KELVOR_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The absolute path of directory $1 (relative to the current one), made if
# missing.
abs_dir() {
  mkdir -p "$1" && (cd "$1" && pwd)
}

# Runs the rest with its output shown and kept in $1.log, and returns its
# status, also kept in $1.status since a pipe would give only tee's.
run_logged() {
  logged=$1
  shift
  { logged_rc=0; "$@" || logged_rc=$?; echo "$logged_rc" >"$logged.status"; } 2>&1 | tee "$logged.log"
  return "$(cat "$logged.status")"
}

# Runs the tests of tree $1, $2 at a time; a tree without tests fails.
# Their results go to $1/junit.xml.
run_ctest() {
  ctest --test-dir "$1" -j "$2" --output-on-failure --timeout 600 --no-tests=error --output-junit junit.xml
}

# Starts an Xvfb of its own and exports DISPLAY for it; xvfb_pid is its
# process, for stop_xvfb. Xvfb picks a free display itself and names it once
# it accepts clients; fails when that takes more than 10 s.
xvfb_pid=""
start_xvfb() {
  xvfb_named=$(mktemp)
  # It ends with the shell that started it, however that ends.
  setpriv --pdeathsig TERM Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$xvfb_named" >/dev/null 2>&1 &
  xvfb_pid=$!
  xvfb_waited=0
  # Until the line is whole, not merely begun.
  until [ "$(wc -l <"$xvfb_named")" -ge 1 ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$xvfb_waited" -ge 100 ]; then
      rm -f "$xvfb_named"
      echo "$me: the private Xvfb did not start" >&2
      return 1
    fi
    sleep 0.1
    xvfb_waited=$((xvfb_waited + 1))
  done
  DISPLAY=":$(head -n 1 "$xvfb_named")"
  export DISPLAY
  # Killed with its run, it leaves its socket and lock file: named here
  # for the next run to remove (scripts/leftovers --reap).
  [ -z "${KELVOR_TEST_XLOG:-}" ] || echo "/tmp/.X11-unix/X${DISPLAY#:} /tmp/.X${DISPLAY#:}-lock" >>"$KELVOR_TEST_XLOG"
  # The program prefers a Wayland compositor: from a Wayland desktop it
  # would open there instead of on this server.
  unset WAYLAND_DISPLAY WAYLAND_SOCKET
  rm -f "$xvfb_named"
}

stop_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

# Configures a clang tree in $1 (RelWithDebInfo; CC and CXX may name other
# compilers); the rest are more cmake arguments.
configure_clang() {
  clang_tree=$1
  shift
  cmake -S "$root" -B "$clang_tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" "$@" >/dev/null
}

# Sanitizer reports name functions and lines only through llvm-symbolizer
# (Debian: llvm); llvm-14 alone has it under /usr/lib/llvm-14/bin only.
use_symbolizer() {
  symbolizer=$(command -v llvm-symbolizer || ls -d /usr/lib/llvm-*/bin/llvm-symbolizer 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -n "$symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"
  else
    echo "$me: llvm-symbolizer is missing, so reports name no functions (Debian: llvm)" >&2
  fi
}

# A copy of the Wine prefix $1 as $2 that links the prefix's files instead
# of copying its 700 MB; only the registry is written in place, so that is
# copied.
copy_wine_prefix() {
  cp -al "$1" "$2" 2>/dev/null || { rm -rf "$2"; cp -a "$1" "$2"; }
  for reg in "$2"/*.reg; do cp --remove-destination "$1/$(basename "$reg")" "$reg"; done
}

# Ends the wineserver of prefix $1, if the prefix is there, and waits until
# it has gone. $wineserver: the server program of the Wine in use.
end_wineserver() {
  [ -d "$1" ] || return 0
  WINEPREFIX="$1" "$wineserver" -k >/dev/null 2>&1 || true
  WINEPREFIX="$1" "$wineserver" -w >/dev/null 2>&1 || true
}
