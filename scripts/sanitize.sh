#!/bin/sh
# Builds the Linux build with AddressSanitizer and UndefinedBehaviorSanitizer
# in $BUILD_DIR (default build-sanitize beside this script's tree) and runs
# its tests, the ones that start the real program included. Exits non-zero
# on a failed test or on any sanitizer report, also from a child process
# whose test did not notice; the reports are left in $BUILD_DIR/sanitizer-logs.
# Clang by default: its one runtime writes UBSan's reports to the log files
# as well, where GCC's separate libubsan only prints them.
set -eu

Root=$(cd "$(dirname "$0")/.." && pwd)
BuildDir=${BUILD_DIR:-$Root/build-sanitize}
CXX=${CXX:-clang++}
CC=${CC:-clang}

cmake -S "$Root" -B "$BuildDir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
    -DKELVOR_SANITIZE=address,undefined -DKELVOR_BUILD_TESTS=ON -DKELVOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$BuildDir" -j "$(nproc)"

# Every process writes its reports here, so none is lost to a test that
# reads only a child's exit status. A test that runs the program as another
# user gives it a directory of its own and brings its reports here.
Logs="$BuildDir/sanitizer-logs"
rm -rf "$Logs"
mkdir -p "$Logs"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$Logs/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$Logs/ubsan"
export LSAN_OPTIONS="suppressions=$Root/tests/hardening/lsan.supp:print_suppressions=0"

# Reports name functions and lines only through llvm-symbolizer (Debian:
# llvm); llvm-14 alone has it under /usr/lib/llvm-14/bin only.
Symbolizer=$(command -v llvm-symbolizer || ls -d /usr/lib/llvm-*/bin/llvm-symbolizer 2>/dev/null | sort -V | tail -n 1 || true)
if [ -n "$Symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH="$Symbolizer" UBSAN_SYMBOLIZER_PATH="$Symbolizer"
else
    echo "sanitize: llvm-symbolizer is missing, so reports name no functions (Debian: llvm)" >&2
fi

Status=0
ctest --test-dir "$BuildDir" -j 4 --output-on-failure --timeout 600 --no-tests=error || Status=1

if [ -n "$(ls -A "$Logs")" ]; then
    for Report in "$Logs"/*; do
        echo "== $Report"
        cat "$Report"
    done
    echo "sanitize: reports in $Logs" >&2
    Status=1
fi
[ "$Status" -eq 0 ] && echo "sanitize: all tests passed, no reports"
exit "$Status"
