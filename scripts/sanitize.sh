#!/bin/sh
# SPDX-License-Identifier: Zlib
# Builds the Linux build with AddressSanitizer and UndefinedBehaviorSanitizer
# in $BUILD_DIR (default build-sanitize beside this script's tree) and runs
# its tests, the ones that start the real program included. Exits non-zero
# on a failed test or on any sanitizer report, also from a child process
# whose test did not notice; the reports are left in $BUILD_DIR/sanitizer-logs.
# Clang by default: its one runtime writes UBSan's reports to the log files
# as well, where GCC's separate libubsan only prints them. KELVOR_TEST_JOBS:
# tests at a time (default 4).
set -eu
. "$(dirname "$0")/lib.sh"

build_dir=$(abs_dir "${BUILD_DIR:-$root/build-sanitize}")
# Line tables are all the reports need of the debug information, and
# cost less to compile and link.
configure_clang "$build_dir" -DKELVOR_SANITIZE=address,undefined -DKELVOR_BUILD_TESTS=ON -DKELVOR_BUILD_BENCH=OFF \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
cmake --build "$build_dir" -j "$jobs"

# Every process writes its reports here, so none is lost to a test that
# reads only a child's exit status. A test that runs the program as another
# user gives it a directory of its own and brings its reports here.
logs="$build_dir/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$logs/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan"
export LSAN_OPTIONS="suppressions=$root/tests/hardening/lsan.supp:print_suppressions=0"
use_symbolizer

status=0
run_ctest "$build_dir" "${KELVOR_TEST_JOBS:-4}" || status=1

if [ -n "$(ls -A "$logs")" ]; then
    for report in "$logs"/*; do
        echo "== $report"
        cat "$report"
    done
    echo "sanitize: reports in $logs" >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "sanitize: all tests passed, no reports"
exit "$status"
