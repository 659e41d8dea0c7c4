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

# Directories made by the installation are 0755 under a umask that would
# give more (002), so a package's bytes do not follow it. mkdir still applies
# a umask that takes more away: under 077 they are 0700.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

list(TRANSFORM KELVOR_IMAGES PREPEND ${CMAKE_SOURCE_DIR}/gfx/ OUTPUT_VARIABLE KelvorImageSources)

if(KELVOR_PORTABLE)
  install(TARGETS kelvor RUNTIME DESTINATION . COMPONENT kelvor)
  install(FILES ${KelvorImageSources} DESTINATION gfx COMPONENT kelvor)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT kelvor)
  return()
endif()

set(KELVOR_INSTALL_PKGLIBDIR lib/kelvor CACHE STRING "Where the program and its gfx/ go, relative to the prefix")
set(KELVOR_INSTALL_GAMESDIR games CACHE STRING "Where the link to the program goes, relative to the prefix")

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
