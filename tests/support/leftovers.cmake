# SPDX-License-Identifier: Zlib
# Scratch directories removed at exit, and on Linux the watcher that ends
# whatever a test program leaves when it is killed.
if(NOT TARGET test_leftovers)
  if(WIN32)
    add_library(test_leftovers STATIC ${CMAKE_CURRENT_LIST_DIR}/leftovers.cpp ${CMAKE_CURRENT_LIST_DIR}/leftovers_none.cpp)
  else()
    add_library(test_leftovers STATIC ${CMAKE_CURRENT_LIST_DIR}/leftovers.cpp ${CMAKE_CURRENT_LIST_DIR}/leftovers_watch.cpp)
  endif()
  target_include_directories(test_leftovers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
endif()
