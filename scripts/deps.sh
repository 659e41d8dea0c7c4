#!/bin/sh
# Installs the Debian packages a task needs, only those missing.
# Usage: scripts/deps.sh demo|test|release
set -eu

common="cmake g++ make pkg-config libx11-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libgl1"
demo="xvfb xauth xdotool imagemagick"
test="xvfb xauth x11-utils xdotool imagemagick libxtst-dev googletest libgtest-dev libbenchmark-dev \
clang libclang-rt-14-dev g++-mingw-w64-x86-64 wine64 libstb-dev valgrind"
release="g++-mingw-w64-x86-64"

case "${1:-}" in
  demo) wanted="$common $demo" ;;
  test) wanted="$common $test" ;;
  release) wanted="$common $release" ;;
  *) echo "usage: $0 demo|test|release" >&2; exit 2 ;;
esac

missing=""
for p in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing
