# SPDX-License-Identifier: Zlib
# The real Wayland compositor for tests: headless sway, virtual input, grim.
# Built when the client library, xkbcommon and wayland-scanner are there;
# otherwise KELVOR_WLHARNESS_MISSING names what is not, and the tests that
# need it skip saying so.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(KELVOR_WLH IMPORTED_TARGET QUIET wayland-client xkbcommon)
endif()
find_program(KELVOR_WAYLAND_SCANNER wayland-scanner)
set(KELVOR_WLHARNESS_MISSING "")
if(NOT KELVOR_WLH_FOUND)
  set(KELVOR_WLHARNESS_MISSING "libwayland-dev and libxkbcommon-dev")
elseif(NOT KELVOR_WAYLAND_SCANNER)
  set(KELVOR_WLHARNESS_MISSING "wayland-scanner (libwayland-bin)")
endif()

if(NOT KELVOR_WLHARNESS_MISSING)
  set(Generated ${CMAKE_CURRENT_BINARY_DIR}/wlharness-protocols)
  file(MAKE_DIRECTORY ${Generated})
  set(Sources "")
  foreach(Protocol wlr-virtual-pointer-unstable-v1 virtual-keyboard-unstable-v1)
    set(Xml ${CMAKE_CURRENT_LIST_DIR}/protocols/${Protocol}.xml)
    add_custom_command(OUTPUT ${Generated}/${Protocol}-client-protocol.h ${Generated}/${Protocol}-protocol.c
      COMMAND ${KELVOR_WAYLAND_SCANNER} client-header ${Xml} ${Generated}/${Protocol}-client-protocol.h
      COMMAND ${KELVOR_WAYLAND_SCANNER} private-code ${Xml} ${Generated}/${Protocol}-protocol.c
      DEPENDS ${Xml} VERBATIM)
    list(APPEND Sources ${Generated}/${Protocol}-client-protocol.h ${Generated}/${Protocol}-protocol.c)
  endforeach()
  add_library(wlharness STATIC ${CMAKE_CURRENT_LIST_DIR}/wlharness.cpp ${Sources})
  target_include_directories(wlharness PUBLIC ${CMAKE_CURRENT_LIST_DIR} PRIVATE ${Generated})
  target_link_libraries(wlharness PUBLIC xharness PRIVATE PkgConfig::KELVOR_WLH)
endif()
