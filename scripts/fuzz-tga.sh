#!/bin/sh
# Fuzzes the TGA decoder for a bounded time: scripts/fuzz-tga.sh [seconds]
# (default 60). Builds with clang in $BUILD_DIR (default build-fuzz beside
# this script's tree), runs over a copy of the seed corpus and exits non-zero
# on any finding; crash inputs are left in the build directory.
set -eu

Seconds=${1:-60}
Root=$(cd "$(dirname "$0")/.." && pwd)
BuildDir=${BUILD_DIR:-$Root/build-fuzz}
CXX=${CXX:-clang++}
CC=${CC:-clang}

cmake -S "$Root" -B "$BuildDir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
    -DKELVOR_FUZZ=ON -DKELVOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$BuildDir" --target fuzz_tga

Work="$BuildDir/fuzz-run"
rm -rf "$Work"
mkdir -p "$Work/corpus" "$Work/findings"
cp "$Root"/textures/fuzz/corpus/* "$Work/corpus/"

# Reports name functions and lines only through llvm-symbolizer (Debian:
# llvm); llvm-14 alone has it under /usr/lib/llvm-14/bin only.
Symbolizer=$(command -v llvm-symbolizer || ls -d /usr/lib/llvm-*/bin/llvm-symbolizer 2>/dev/null | sort -V | tail -n 1 || true)
if [ -n "$Symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH="$Symbolizer" UBSAN_SYMBOLIZER_PATH="$Symbolizer"
else
    echo "fuzz-tga: llvm-symbolizer is missing, so reports name no functions (Debian: llvm)" >&2
fi

# A finding of UBSan's shows the calls that led to it, as ASan's do.
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# A 64 MB cap on one allocation stays well above any image the seeds can
# grow into, and far below what a header could announce.
Status=0
"$BuildDir/textures/fuzz/fuzz_tga" "$Work/corpus" \
    -max_total_time="$Seconds" -max_len=4096 -malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$Work/findings/" -print_final_stats=1 || Status=$?

if [ "$Status" -ne 0 ] || [ -n "$(ls -A "$Work/findings")" ]; then
    echo "fuzz-tga: findings in $Work/findings" >&2
    exit 1
fi
echo "fuzz-tga: no findings in ${Seconds} s"
