# SPDX-License-Identifier: Zlib
# Finds GoogleTest and sets KELVOR_GTEST_FOUND: Debian's prebuilt one
# natively, built from Debian's sources (/usr/src/googletest) for the cross
# build. Both come with scripts/deps.sh test.
set(KELVOR_GTEST_FOUND FALSE)
if(CMAKE_CROSSCOMPILING)
  set(KELVOR_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  if(EXISTS ${KELVOR_GTEST_SOURCE}/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${KELVOR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    set(KELVOR_GTEST_FOUND TRUE)
  endif()
else()
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(KELVOR_GTEST_FOUND TRUE)
  endif()
endif()
