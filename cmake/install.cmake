# SPDX-License-Identifier: Zlib
# Where `cmake --install` puts the program, in one of two layouts:
#
#   system (the default on Linux), what the Debian package holds:
#     <prefix>/lib/kelvor/kelvor and <prefix>/lib/kelvor/gfx/*.tga
#     <prefix>/games/kelvor -> ../lib/kelvor/kelvor (on every user's PATH)
#     <prefix>/share/doc/kelvor/ (README.md, LICENSE), the manual page in
#     <prefix>/share/man/man6/, the desktop entry in
#     <prefix>/share/applications/ and its icon in <prefix>/share/icons/hicolor/
#   portable (KELVOR_PORTABLE=ON, always on Windows), what the archives hold:
#     one folder with the program, gfx/ beside it, README.md and LICENSE
#
# The program finds gfx/ beside its executable through /proc/self/exe, which
# resolves the link, so both layouts keep the images next to the program.
# Every rule here belongs to the component "kelvor", which is all the
# archives and the package take: nothing else a directory installs slips in.

include(GNUInstallDirs)

if(WIN32)
  set(KELVOR_PORTABLE ON)
else()
  option(KELVOR_PORTABLE "Install one portable folder (program, gfx/, README.md, LICENSE) instead of the system layout" OFF)
endif()

# kelvor_install_directories(COMPONENT DIR...): the first rules of
# COMPONENT, which make each DIR (relative to the prefix) that is missing,
# and each missing one above it, 0755. The installation's own mkdir applies
# the installer's umask, whatever the default permissions say: under 077
# (sudo on a hardened system) the program's directories would be 0700 and
# closed to every other user. Directories already there keep their modes.
function(kelvor_install_directories Component)
  set(Exclude "")
  if(NOT Component STREQUAL "kelvor")
    set(Exclude EXCLUDE_FROM_ALL)
  endif()
  install(CODE "set(KelvorDirectories [==[${ARGN}]==])" COMPONENT ${Component} ${Exclude})
  install(CODE [==[
    foreach(Dir IN LISTS KelvorDirectories)
      set(Path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${Dir}")
      if(IS_ABSOLUTE "${Dir}")
        set(Path "$ENV{DESTDIR}${Dir}")
      endif()
      get_filename_component(Path "${Path}" ABSOLUTE)
      set(Missing "")
      while(NOT EXISTS "${Path}")
        list(PREPEND Missing "${Path}")
        get_filename_component(Path "${Path}" DIRECTORY)
      endwhile()
      foreach(Made IN LISTS Missing)
        file(MAKE_DIRECTORY "${Made}")
        file(CHMOD "${Made}" PERMISSIONS
          OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      endforeach()
    endforeach()
  ]==] COMPONENT ${Component} ${Exclude})
endfunction()

list(TRANSFORM KELVOR_IMAGES PREPEND ${CMAKE_SOURCE_DIR}/gfx/ OUTPUT_VARIABLE KelvorImageSources)

if(KELVOR_PORTABLE)
  kelvor_install_directories(kelvor . gfx)
  install(TARGETS kelvor RUNTIME DESTINATION . COMPONENT kelvor)
  install(FILES ${KelvorImageSources} DESTINATION gfx COMPONENT kelvor)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT kelvor)
  return()
endif()

set(KELVOR_INSTALL_PKGLIBDIR lib/kelvor CACHE STRING "Where the program and its gfx/ go, relative to the prefix")
set(KELVOR_INSTALL_GAMESDIR games CACHE STRING "Where the link to the program goes, relative to the prefix")

kelvor_install_directories(kelvor ${KELVOR_INSTALL_PKGLIBDIR}/gfx ${KELVOR_INSTALL_GAMESDIR} ${CMAKE_INSTALL_DOCDIR}
  ${CMAKE_INSTALL_MANDIR}/man6 ${CMAKE_INSTALL_DATADIR}/applications
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
install(TARGETS kelvor RUNTIME DESTINATION ${KELVOR_INSTALL_PKGLIBDIR} COMPONENT kelvor)
install(FILES ${KelvorImageSources} DESTINATION ${KELVOR_INSTALL_PKGLIBDIR}/gfx COMPONENT kelvor)

# A relative link, made here and installed as a link, so it holds wherever
# the prefix lands (a package's staging root, DESTDIR, the final system).
file(RELATIVE_PATH KelvorLinkTarget /prefix/${KELVOR_INSTALL_GAMESDIR} /prefix/${KELVOR_INSTALL_PKGLIBDIR}/kelvor)
set(KelvorStaged ${CMAKE_BINARY_DIR}/install-files)
file(MAKE_DIRECTORY ${KelvorStaged})
file(REMOVE ${KelvorStaged}/kelvor)
file(CREATE_LINK ${KelvorLinkTarget} ${KelvorStaged}/kelvor SYMBOLIC)
install(FILES ${KelvorStaged}/kelvor DESTINATION ${KELVOR_INSTALL_GAMESDIR} COMPONENT kelvor)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT kelvor)

# Manual pages are installed compressed; -n keeps name and time out of the
# bytes, so two builds give the same file.
add_custom_command(OUTPUT ${KelvorStaged}/kelvor.6.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/dist/kelvor.6 ${KelvorStaged}/kelvor.6
  COMMAND gzip -9nf ${KelvorStaged}/kelvor.6
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/kelvor.6
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(kelvor_manual ALL DEPENDS ${KelvorStaged}/kelvor.6.gz)
install(FILES ${KelvorStaged}/kelvor.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT kelvor)

install(FILES ${CMAKE_SOURCE_DIR}/dist/kelvor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT kelvor)
foreach(Size 64 128)
  install(FILES ${CMAKE_SOURCE_DIR}/gfx/icons/kelvor-${Size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${Size}x${Size}/apps RENAME kelvor.png COMPONENT kelvor)
endforeach()
