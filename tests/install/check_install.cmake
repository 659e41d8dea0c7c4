# SPDX-License-Identifier: Zlib
# cmake -DBUILD=TREE -DSOURCE=DIR -DPREFIX=P -DDEFAULT_PREFIX=BOOL -DPORTABLE=BOOL -DEXE=NAME
#       -DCMAKE_COMMAND_PATH=CMAKE -P check_install.cmake
# Installs TREE with DESTDIR into a scratch directory, removed at the end
# however the check ends, and compares what lands under P with the layout
# and its modes. The install runs under the umask 077, so a directory that
# follows the installer's umask instead of the rules shows.
cmake_minimum_required(VERSION 3.16)

if(DEFAULT_PREFIX AND NOT PREFIX STREQUAL "/usr/local")
  message(FATAL_ERROR "the default prefix is ${PREFIX}, not /usr/local")
endif()

string(RANDOM LENGTH 8 Tag)
set(Stage "$ENV{TMPDIR}")
if(NOT Stage)
  set(Stage /tmp)
endif()
set(Stage "${Stage}/kelvor-install-${Tag}")

set(Images ground.tga ground1.tga player_body.tga player_head.tga)
if(PORTABLE)
  set(Expected LICENSE README.md ${EXE})
  set(GfxDir gfx)
else()
  set(Expected games/kelvor lib/kelvor/kelvor share/applications/kelvor.desktop
    share/doc/kelvor/LICENSE share/doc/kelvor/README.md share/doc/kelvor/changelog.gz share/doc/kelvor/copyright
    share/icons/hicolor/128x128/apps/kelvor.png share/icons/hicolor/64x64/apps/kelvor.png
    share/man/man6/kelvor.6.gz)
  set(GfxDir lib/kelvor/gfx)
endif()
foreach(Image ${Images})
  list(APPEND Expected ${GfxDir}/${Image})
endforeach()
list(SORT Expected)

set(ENV{DESTDIR} ${Stage})
# The program's own component, what the packages hold: other components
# (libraries for other projects) may add files of their own.
execute_process(COMMAND sh -c "umask 077 && exec \"$0\" --install \"$1\" --component kelvor" ${CMAKE_COMMAND_PATH} ${BUILD}
  RESULT_VARIABLE Code OUTPUT_VARIABLE Out ERROR_VARIABLE Out)
set(Root "${Stage}${PREFIX}")
set(Failures "")
if(NOT Code EQUAL 0)
  string(APPEND Failures "cmake --install failed: ${Out}\n")
else()
  file(GLOB_RECURSE Found LIST_DIRECTORIES false RELATIVE ${Root} ${Root}/*)
  list(SORT Found)
  if(NOT Found STREQUAL Expected)
    string(APPEND Failures "under ${PREFIX}:\n  found    ${Found}\n  expected ${Expected}\n")
  endif()
  foreach(Image ${Images})
    execute_process(COMMAND ${CMAKE_COMMAND_PATH} -E compare_files ${SOURCE}/gfx/${Image} ${Root}/${GfxDir}/${Image}
      RESULT_VARIABLE Differs)
    if(Differs)
      string(APPEND Failures "${GfxDir}/${Image} is not the source's image\n")
    endif()
  endforeach()
  # Directories and the program 0755, links as links, every other file 0644.
  if(PORTABLE)
    set(Program ${EXE})
  else()
    set(Program lib/kelvor/kelvor)
  endif()
  execute_process(COMMAND find ${Root} -printf "%y %m %P\n" OUTPUT_VARIABLE Modes RESULT_VARIABLE Differs)
  if(Differs)
    string(APPEND Failures "find cannot list ${Root}\n")
  endif()
  string(REGEX REPLACE "\n$" "" Modes "${Modes}")
  string(REPLACE "\n" ";" Modes "${Modes}")
  foreach(Entry IN LISTS Modes)
    string(REGEX MATCH "^(.) ([0-7]+) (.*)$" Entry "${Entry}")
    set(Mode 644)
    if(CMAKE_MATCH_1 STREQUAL "d" OR CMAKE_MATCH_3 STREQUAL Program)
      set(Mode 755)
    elseif(CMAKE_MATCH_1 STREQUAL "l")
      continue()
    endif()
    if(NOT CMAKE_MATCH_2 STREQUAL Mode)
      string(APPEND Failures "${PREFIX}/${CMAKE_MATCH_3} has mode ${CMAKE_MATCH_2}, not ${Mode}\n")
    endif()
  endforeach()
  if(NOT PORTABLE)
    # A relative link stays right wherever the prefix is copied or mounted.
    file(READ_SYMLINK ${Root}/games/kelvor Target)
    if(NOT Target STREQUAL "../lib/kelvor/kelvor")
      string(APPEND Failures "games/kelvor points to ${Target}, not ../lib/kelvor/kelvor\n")
    endif()
  endif()
endif()
file(REMOVE_RECURSE ${Stage})
if(Failures)
  message(FATAL_ERROR "${Failures}")
endif()
message(STATUS "installed under ${PREFIX} as expected")
