# SPDX-License-Identifier: Zlib
# The development package: the libraries, their public headers, a CMake
# package (find_package(kelvor)) and kelvor.pc, all in the install component
# "dev". EXCLUDE_FROM_ALL keeps them out of a plain install and out of the
# program's own packages; `cmake --install BUILD --component dev` puts them in.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# kelvor_public_library(TARGET INCLUDE_DIR [NAME NAME]): TARGET is offered
# as kelvor::NAME (NAME defaults to TARGET) in libkelvor_NAME.a, with the
# headers of INCLUDE_DIR (below the calling directory) in include/kelvor/.
# Call it for a library before the libraries that need it.
function(kelvor_public_library Target IncludeDir)
  cmake_parse_arguments(P "" "NAME" "" ${ARGN})
  if(NOT P_NAME)
    set(P_NAME ${Target})
  endif()
  target_include_directories(${Target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/${IncludeDir}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${Target} PROPERTIES EXPORT_NAME ${P_NAME} OUTPUT_NAME kelvor_${P_NAME})
  set_property(GLOBAL APPEND PROPERTY KELVOR_PUBLIC_LIBRARIES ${Target})
  set_property(GLOBAL APPEND PROPERTY KELVOR_PUBLIC_NAMES ${P_NAME})
  set_property(GLOBAL APPEND PROPERTY KELVOR_PUBLIC_HEADER_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/${IncludeDir})
endfunction()

# kelvor_package_needs([FIND PACKAGES...] [PKGCONFIG MODULES...] [LIBS LIBS...]):
# what a program linking the installed libraries needs besides them: CMake
# packages for kelvorConfig.cmake to find, and pkg-config modules and plain
# system libraries for kelvor.pc.
function(kelvor_package_needs)
  cmake_parse_arguments(P "" "" "FIND;PKGCONFIG;LIBS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KELVOR_PACKAGE_FIND ${P_FIND})
  set_property(GLOBAL APPEND PROPERTY KELVOR_PACKAGE_PKGCONFIG ${P_PKGCONFIG})
  set_property(GLOBAL APPEND PROPERTY KELVOR_PACKAGE_LIBS ${P_LIBS})
endfunction()

# The install rules, once every library and back end has been declared.
function(kelvor_install_package)
  set(Dev COMPONENT dev EXCLUDE_FROM_ALL)
  set(PackageDir ${CMAKE_INSTALL_LIBDIR}/cmake/kelvor)
  set(Out ${CMAKE_BINARY_DIR}/package)
  get_property(Libraries GLOBAL PROPERTY KELVOR_PUBLIC_LIBRARIES)
  get_property(Names GLOBAL PROPERTY KELVOR_PUBLIC_NAMES)
  get_property(HeaderDirs GLOBAL PROPERTY KELVOR_PUBLIC_HEADER_DIRS)
  get_property(KELVOR_PACKAGE_FIND GLOBAL PROPERTY KELVOR_PACKAGE_FIND)
  get_property(PkgConfig GLOBAL PROPERTY KELVOR_PACKAGE_PKGCONFIG)
  get_property(Libs GLOBAL PROPERTY KELVOR_PACKAGE_LIBS)

  kelvor_install_directories(dev ${CMAKE_INSTALL_INCLUDEDIR}/kelvor ${PackageDir} ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  install(TARGETS ${Libraries} EXPORT kelvorTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} ${Dev})
  foreach(Dir ${HeaderDirs})
    install(DIRECTORY ${Dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kelvor ${Dev})
  endforeach()
  install(EXPORT kelvorTargets NAMESPACE kelvor:: DESTINATION ${PackageDir} ${Dev})

  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kelvorConfig.cmake.in ${Out}/kelvorConfig.cmake
    INSTALL_DESTINATION ${PackageDir})
  write_basic_package_version_file(${Out}/kelvorConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${Out}/kelvorConfig.cmake ${Out}/kelvorConfigVersion.cmake DESTINATION ${PackageDir} ${Dev})

  # kelvor.pc finds the prefix from where it lies, so it holds wherever
  # `cmake --install --prefix` put it. A static library's users link what
  # it needs themselves, so all of it is in Libs and Requires.
  set(PcDir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH ToPrefix /root/${PcDir} /root)
  string(REGEX REPLACE "/$" "" ToPrefix "${ToPrefix}")
  set(PcRequires "")
  if(PkgConfig)
    list(JOIN PkgConfig " " PcRequires)
    set(PcRequires "Requires: ${PcRequires}\n")
  endif()
  # Link order: a library before the ones it needs.
  list(REVERSE Names)
  set(PcLibs "")
  foreach(Name ${Names})
    string(APPEND PcLibs " -lkelvor_${Name}")
  endforeach()
  foreach(Lib ${Libs})
    string(APPEND PcLibs " -l${Lib}")
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/kelvor.pc.in ${Out}/kelvor.pc @ONLY)
  install(FILES ${Out}/kelvor.pc DESTINATION ${PcDir} ${Dev})
endfunction()
