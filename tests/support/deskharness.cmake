# SPDX-License-Identifier: Zlib
# The other Wayland desktops for tests: weston, KWin, GNOME Shell. Built
# with the Wayland harness when GIO (D-Bus) and KWin's fake-input protocol
# are there too; otherwise KELVOR_DESKHARNESS_MISSING names what is not,
# and the tests that need it skip saying so.
set(KELVOR_DESKHARNESS_MISSING "${KELVOR_WLHARNESS_MISSING}")
if(NOT KELVOR_DESKHARNESS_MISSING)
  pkg_check_modules(KELVOR_DESKH IMPORTED_TARGET QUIET gio-2.0 gio-unix-2.0)
  find_file(KELVOR_FAKE_INPUT_XML fake-input.xml PATHS /usr/share/plasma-wayland-protocols NO_DEFAULT_PATH)
  if(NOT KELVOR_DESKH_FOUND)
    set(KELVOR_DESKHARNESS_MISSING "libglib2.0-dev")
  elseif(NOT KELVOR_FAKE_INPUT_XML)
    set(KELVOR_DESKHARNESS_MISSING "plasma-wayland-protocols")
  endif()
endif()

if(NOT KELVOR_DESKHARNESS_MISSING)
  set(Generated ${CMAKE_CURRENT_BINARY_DIR}/deskharness-protocols)
  file(MAKE_DIRECTORY ${Generated})
  add_custom_command(OUTPUT ${Generated}/fake-input-client-protocol.h ${Generated}/fake-input-protocol.c
    COMMAND ${KELVOR_WAYLAND_SCANNER} client-header ${KELVOR_FAKE_INPUT_XML} ${Generated}/fake-input-client-protocol.h
    COMMAND ${KELVOR_WAYLAND_SCANNER} private-code ${KELVOR_FAKE_INPUT_XML} ${Generated}/fake-input-protocol.c
    DEPENDS ${KELVOR_FAKE_INPUT_XML} VERBATIM)
  add_library(deskharness STATIC
    ${CMAKE_CURRENT_LIST_DIR}/deskharness.cpp ${CMAKE_CURRENT_LIST_DIR}/westonharness.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kwinharness.cpp ${CMAKE_CURRENT_LIST_DIR}/gnomeharness.cpp
    ${Generated}/fake-input-client-protocol.h ${Generated}/fake-input-protocol.c)
  target_include_directories(deskharness PUBLIC ${CMAKE_CURRENT_LIST_DIR} PRIVATE ${Generated})
  # The process that holds the test's Wayland connection, copied by the
  # harness where the desktop's user can read it.
  add_executable(kelvor_desk_connect ${CMAKE_CURRENT_LIST_DIR}/deskconnect.cpp)
  add_dependencies(deskharness kelvor_desk_connect)
  target_compile_definitions(deskharness PRIVATE KELVOR_DESK_CONNECT="$<TARGET_FILE:kelvor_desk_connect>")
  target_link_libraries(deskharness PUBLIC xharness test_leftovers PRIVATE PkgConfig::KELVOR_WLH PkgConfig::KELVOR_DESKH)
endif()
