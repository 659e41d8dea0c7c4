# SPDX-License-Identifier: Zlib
# The real window system for tests and benchmarks: Xvfb, XTest, XGetImage,
# child processes. Included by the tests, and by the benchmarks when the
# tests are not built.
find_package(X11 REQUIRED)
if(NOT X11_XTest_FOUND)
  message(FATAL_ERROR "XTest development files are missing (Debian: libxtst-dev)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/leftovers.cmake)
add_library(xharness STATIC ${CMAKE_CURRENT_LIST_DIR}/xharness.cpp ${CMAKE_CURRENT_LIST_DIR}/sanitizer_env.cpp)
target_include_directories(xharness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(xharness PUBLIC X11::X11 X11::Xtst test_leftovers)
