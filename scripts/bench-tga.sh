#!/bin/sh
# SPDX-License-Identifier: Zlib
# TGA decoding benchmark: our decoder against stb_image and a plain read of
# the same files, then a table of medians and ratios.
# Usage: scripts/bench-tga.sh [Google Benchmark flags...]
#
# BUILD_DIR         Release tree to configure and build in (default build-bench)
# KELVOR_BENCH_OUT  file the figures are appended to as `name value` lines
#
# Takes about a minute. Five repetitions in random order, so that a busy
# spell on a shared machine does not fall on one contender only.
set -eu
. "$(dirname "$0")/lib.sh"
cd "$root"

scripts/deps.sh test

dir=$(abs_dir "${BUILD_DIR:-$root/build-bench}")

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKELVOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target tga_bench -j "$jobs"

"$dir/bench/tga_bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.3 --benchmark_report_aggregates_only=true "$@"
