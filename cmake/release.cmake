# The archive a user downloads: one folder kelvor-<version>-<system>/ with
# the program, gfx/ beside it and the README. `cpack` in a build tree makes
# it: a .tar.gz from the Linux build, a .zip from the Windows build.
#
# Only the install rules of the component "kelvor" (demo/CMakeLists.txt) go
# in, so nothing another directory might install (tests, GoogleTest) can slip
# in.

string(TOLOWER "${CMAKE_SYSTEM_NAME}" KelvorSystem)
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" KelvorProcessor)
if(KelvorProcessor MATCHES "^(amd64|x64)$")
  set(KelvorProcessor x86_64)
endif()

set(CPACK_PACKAGE_NAME kelvor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR kelvor)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A small real-time 2D OpenGL demo")
set(CPACK_SYSTEM_NAME ${KelvorSystem}-${KelvorProcessor})
set(CPACK_PACKAGE_FILE_NAME kelvor-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};kelvor;kelvor;/")
set(CPACK_STRIP_FILES ON)
# Only the archive generators: no source package, no other formats.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
