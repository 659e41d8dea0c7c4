# SPDX-License-Identifier: Zlib
# The four images the program reads from gfx/ beside itself.
set(KELVOR_IMAGES player_body.tga player_head.tga ground.tga ground1.tga)

# kelvor_copy_gfx(TARGET DIR): copies the images into DIR/gfx whenever
# TARGET is built, so a program built into DIR finds them beside itself.
function(kelvor_copy_gfx TARGET DIR)
  set(Copies)
  foreach(Name ${KELVOR_IMAGES})
    set(Copy ${DIR}/gfx/${Name})
    add_custom_command(OUTPUT ${Copy}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${DIR}/gfx
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/gfx/${Name} ${Copy}
      DEPENDS ${CMAKE_SOURCE_DIR}/gfx/${Name}
      COMMENT "Copying gfx/${Name}"
      VERBATIM)
    list(APPEND Copies ${Copy})
  endforeach()
  add_custom_target(${TARGET}_gfx ALL DEPENDS ${Copies})
  add_dependencies(${TARGET} ${TARGET}_gfx)
endfunction()
