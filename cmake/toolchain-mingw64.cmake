# SPDX-License-Identifier: Zlib
# Cross build for 64-bit Windows with MinGW-w64 (Debian g++-mingw-w64-x86-64).
# Test programs run under Wine through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELVOR_MINGW_PREFIX x86_64-w64-mingw32)
# The -posix compilers: GoogleTest needs std::mutex, which the libstdc++ of
# the win32 thread model lacks. -static links winpthread in.
find_program(CMAKE_C_COMPILER NAMES ${KELVOR_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KELVOR_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KELVOR_MINGW_PREFIX}-windres)

# Prefixes named in CMAKE_PREFIX_PATH hold Windows libraries too (a kelvor
# installed from this build, for a program of one's own): they are roots
# like the MinGW tree, since only roots are searched.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVOR_MINGW_PREFIX} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests' launcher, where they are built, gives the program's own exit
# code where a loaded Wine kills a program that has already ended.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run --exit-code-through
    ${CMAKE_BINARY_DIR}/tests/e2e/windows/exit_code.exe)
