#!/bin/sh
# SPDX-License-Identifier: Zlib
# Fuzzes the TGA decoder for a bounded time: scripts/fuzz-tga.sh [seconds]
# (default 60). Builds with clang in $BUILD_DIR (default build-fuzz beside
# this script's tree), runs over a copy of the seed corpus and exits non-zero
# on any finding; crash inputs are left in the build directory.
set -eu
. "$(dirname "$0")/lib.sh"

seconds=${1:-60}
build_dir=$(abs_dir "${BUILD_DIR:-$root/build-fuzz}")
configure_clang "$build_dir" -DKELVOR_FUZZ=ON -DKELVOR_BUILD_TESTS=OFF
cmake --build "$build_dir" -j "$jobs" --target fuzz_tga

work="$build_dir/fuzz-run"
rm -rf "$work"
mkdir -p "$work/corpus" "$work/findings"
cp "$root"/textures/fuzz/corpus/* "$work/corpus/"

use_symbolizer
# A finding of UBSan's shows the calls that led to it, as ASan's do.
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# A 64 MB cap on one allocation stays well above any image the seeds can
# grow into, and far below what a header could announce.
status=0
"$build_dir/textures/fuzz/fuzz_tga" "$work/corpus" \
    -max_total_time="$seconds" -max_len=4096 -malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$work/findings/" -print_final_stats=1 || status=$?

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
    echo "fuzz-tga: findings in $work/findings" >&2
    exit 1
fi
echo "fuzz-tga: no findings in ${seconds} s"
