#!/bin/sh
# SPDX-License-Identifier: Zlib
# Builds kelvor and starts it.
#
# With a display (DISPLAY set) the demo simply runs in a window until you
# press Escape or close it. Without one, it runs in a virtual X server for a
# few seconds with a short scripted walk (W forward, then D to turn), saves a
# screenshot of the window as a PNG, prints where, and ends it with Escape.
#
# Environment: BUILD_DIR (default build-demo, relative to the repository
# root: a tree of its own, so a hand-made build/ never gets in its way),
# SCREENSHOT (default BUILD_DIR/screenshot.png).
set -eu
. "$(dirname "$0")/lib.sh"
cd "$root"

build=${BUILD_DIR:-build-demo}
# The demo alone needs no test framework and no benchmarks.
configure() {
  cmake "$@" -S . -B "$build" -DKELVOR_BUILD_TESTS=OFF -DKELVOR_BUILD_BENCH=OFF >"$build/configure.log" 2>&1
}
mkdir -p "$build"
if ! configure; then
  # A cache left by another configuration (another source tree, compiler
  # or generator) can stop it; a fresh one cannot.
  if [ -f "$build/CMakeCache.txt" ] && configure --fresh; then
    echo "run-demo: $build had a cache that could not configure; made it afresh"
  else
    cat "$build/configure.log" >&2
    echo "run-demo: configuring $build failed (above)" >&2
    exit 1
  fi
fi
cmake --build "$build" --target kelvor -j "$jobs"
program="$build/kelvor"

if [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

for tool in Xvfb xdotool import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run-demo: no DISPLAY, and $tool is missing for the virtual one (Debian: xvfb xdotool imagemagick)" >&2
    exit 1
  fi
done

shot=${SCREENSHOT:-$build/screenshot.png}
log="$build/demo-output.txt"
demo_pid=""
cleanup() {
  # The trap's own last status would replace the script's.
  rc=$?
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  stop_xvfb
  exit "$rc"
}
trap cleanup EXIT INT TERM

start_xvfb
echo "run-demo: virtual X server on $DISPLAY"

"$program" >"$log" 2>&1 &
demo_pid=$!
if ! timeout 30 xdotool search --sync --name '^kelvor$' >/dev/null; then
  echo "run-demo: the demo window did not appear; its output is in $log" >&2
  exit 1
fi

# Keys go to the window under the pointer.
xdotool mousemove 320 420
sleep 0.5
xdotool keydown w
sleep 1.2
xdotool keyup w
xdotool keydown d
sleep 0.45
xdotool keyup d
sleep 0.2

mkdir -p "$(dirname "$shot")"
import -window root -crop 640x480+0+0 +repage "$shot"
echo "run-demo: screenshot saved to $shot"

# Held until the demo has seen it and ended.
xdotool keydown Escape
status=0
waited=0
while kill -0 "$demo_pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
xdotool keyup Escape
if kill -0 "$demo_pid" 2>/dev/null; then
  echo "run-demo: the demo did not end on Escape" >&2
  exit 1
fi
wait "$demo_pid" || status=$?
demo_pid=""
echo "run-demo: the demo ended with status $status; its output is in $log"
exit "$status"
