# cmake --install: the plug-in and both platform libraries in lib/, the
# command in bin/ (finding the libraries and the plug-in through ../lib), the
# host headers in include/svgflt/, the man page, a pkg-config file and a
# CMake package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

file(RELATIVE_PATH SVGFLT_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
# Built with the search path they are installed with: left to itself, CMake
# pads a build tree's search path with empty entries to make room for the
# installed one, and an empty entry searches the working directory, where a
# library of anyone's could stand. The command's path also names its own
# folder, where the libraries lie in the build tree.
set_target_properties(basalt tracery svgflt PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(svgflt_cmd PROPERTIES INSTALL_RPATH "$ORIGIN/${SVGFLT_BIN_TO_LIB}:$ORIGIN"
  BUILD_WITH_INSTALL_RPATH ON)
target_compile_definitions(svgflt_hostlib PRIVATE SVGFLT_BIN_TO_LIB="${SVGFLT_BIN_TO_LIB}")

install(TARGETS basalt tracery EXPORT svgfltTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/svgflt)
install(TARGETS svgflt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS svgflt_cmd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Hosts include <svgflt/svgflt.h>, <svgflt/basalt.h> and <svgflt/tracery.h>.
install(FILES include/svgflt/svgflt.h include/svgflt/status.h platform/basalt/basalt.h
  platform/tracery/tracery.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/svgflt)
install(FILES docs/svgflt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

configure_file(cmake/svgflt.pc.in ${CMAKE_CURRENT_BINARY_DIR}/svgflt.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/svgflt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(EXPORT svgfltTargets NAMESPACE svgflt:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/svgflt)
configure_package_config_file(cmake/svgfltConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/svgfltConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/svgflt PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/svgfltConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/svgfltConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/svgfltConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/svgflt)
