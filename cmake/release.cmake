# SPDX-License-Identifier: Zlib
# The packages a user downloads, made by `cpack` in a build tree from the
# install rules of the component "kelvor" (cmake/install.cmake), so nothing
# another directory installs (tests, GoogleTest, libraries) can slip in:
#   portable layout: one folder kelvor-<version>-<system>/, a .tar.gz from the
#     Linux build, a .zip from the Windows build
#   system layout (Linux): kelvor_<version>_amd64.deb
# scripts/release makes all three, the two archives with fixed owners, times
# and order, so the same commit gives the same bytes; CPack itself gives the
# package's entries the time SOURCE_DATE_EPOCH names and the owner root.

string(TOLOWER "${CMAKE_SYSTEM_NAME}" KelvorSystem)
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" KelvorProcessor)
if(KelvorProcessor MATCHES "^(amd64|x64)$")
  set(KelvorProcessor x86_64)
endif()

set(CPACK_PACKAGE_NAME kelvor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the kelvor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small real-time top-down OpenGL demo")
set(CPACK_PACKAGE_DESCRIPTION
  "kelvor shows a ground of textured tiles from above and a player in two
layers, a body and a head, which the keyboard drives: W and S walk along
the body's heading, A and D turn the head and the body follows. The camera
follows the player and stops at the ground's edges. Every frame the
program writes the mouse position as one line to the terminal it was
started from.
.
It draws with OpenGL 1.5, as a native Wayland client where a compositor
runs (EGL) and on an X display otherwise (GLX).")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_SYSTEM_NAME ${KelvorSystem}-${KelvorProcessor})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};kelvor;kelvor;/")
set(CPACK_STRIP_FILES ON)
# Only the binary packages: no source package.
set(CPACK_SOURCE_GENERATOR "")

if(KELVOR_PORTABLE)
  set(CPACK_PACKAGE_FILE_NAME kelvor-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
  else()
    set(CPACK_GENERATOR TGZ)
  endif()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the kelvor developers <dev@kelvor.invalid>")
# What the program links, from dpkg-shlibdeps, then what it opens by name:
# GL through libglvnd with a GLX vendor (Mesa's, or another driver's), and
# GLU. libglu1 is the virtual name other GLU builds provide.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libglx-mesa0 | libglx-vendor, libglu1-mesa | libglu1, libgl1-mesa-dri")
# The Wayland back end opens these by name; without them the program uses X
# (and without libdecor and its plugin its window has no frame where the
# compositor draws none).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libwayland-client0, libwayland-egl1, libegl1, libxkbcommon0, libdecor-0-0, libdecor-0-plugin-1-cairo")

# Debian's documentation of a package: the licence as a machine-readable
# copyright file, and a changelog, dated by SOURCE_DATE_EPOCH when it is set
# (string(TIMESTAMP) honours it) so rebuilds give the same bytes.
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE KelvorLicenseLines)
list(REMOVE_AT KelvorLicenseLines 0)
set(KelvorCopyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kelvor

Files: *
Copyright: 2026 the kelvor developers
License: Zlib

License: Zlib\n")
set(KelvorSkipBlank TRUE)
foreach(Line IN LISTS KelvorLicenseLines)
  if(Line STREQUAL "")
    if(NOT KelvorSkipBlank)
      string(APPEND KelvorCopyright " .\n")
    endif()
  else()
    string(APPEND KelvorCopyright " ${Line}\n")
  endif()
  set(KelvorSkipBlank FALSE)
endforeach()
file(WRITE ${KelvorStaged}/copyright "${KelvorCopyright}")
install(FILES ${KelvorStaged}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT kelvor)

string(TIMESTAMP KelvorChangeDate "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${KelvorStaged}/changelog "kelvor (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${KelvorChangeDate}
")
add_custom_command(OUTPUT ${KelvorStaged}/changelog.gz
  COMMAND gzip -9nfk ${KelvorStaged}/changelog
  DEPENDS ${KelvorStaged}/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(kelvor_changelog ALL DEPENDS ${KelvorStaged}/changelog.gz)
install(FILES ${KelvorStaged}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT kelvor)

# kelvor-dev, the second package of the same tree: the component "dev"
# (cmake/package.cmake) and the same licence and changelog under its own
# name. `cpack -D KELVOR_PACKAGE=dev` makes it; the settings below replace
# the program's when CPack reads them, so the program's package is made as
# before. Its libraries are static: a program linking them needs libX11's
# development files, and at run time what the shell opens by name, as the
# program's package does.
kelvor_install_directories(dev-debian ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvor-dev)
install(FILES ${KelvorStaged}/copyright ${KelvorStaged}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvor-dev COMPONENT dev-debian EXCLUDE_FROM_ALL)
set(KelvorDevDescription
  "The shell kelvor is built on, for programs of their own: a window with an
OpenGL 1.5 context, its keyboard and mouse and the main loop (wnd_util), a
TGA texture loader and 2D vectors, as static libraries with their headers,
a CMake package (find_package(kelvor)) and a pkg-config file (kelvor.pc).
.
A program built on it runs as a native Wayland client where a compositor
runs (EGL) and on an X display otherwise (GLX), opening the GL and Wayland
libraries by name when it starts.")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package/cpack-packages.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "# Generated by cmake/release.cmake.
if(KELVOR_PACKAGE STREQUAL \"dev\")
  set(CPACK_PACKAGE_NAME kelvor-dev)
  set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};kelvor;dev;/;${CMAKE_BINARY_DIR};kelvor;dev-debian;/\")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY \"static libraries and headers of kelvor's window shell\")
  set(CPACK_PACKAGE_DESCRIPTION [==[${KelvorDevDescription}]==])
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS \"libx11-dev, ${CPACK_DEBIAN_PACKAGE_DEPENDS}\")
elseif(DEFINED KELVOR_PACKAGE)
  message(FATAL_ERROR \"KELVOR_PACKAGE is dev or not set, not \${KELVOR_PACKAGE}\")
endif()
")

include(CPack)
