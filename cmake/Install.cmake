# Installation: the libraries with their SONAMEs, the public headers (the encoder's interface
# and the platform interfaces a caller needs), the command-line tool, a CMake package
# (find_package(jdfencoder) -> jdfencoder::jdfencoder), a pkg-config file and a Debian package.
include(CMakePackageConfigHelpers)

install(TARGETS jdfencoder ticketsettings dustrace persistlib
  EXPORT jdfencoderTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS jdfencode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

install(FILES ${CMAKE_SOURCE_DIR}/ctlrsvc/jdfencoder/encoder/include/jdfencoder/IJDFEncoder.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/jdfencoder COMPONENT development)
install(FILES
  ${CMAKE_SOURCE_DIR}/platform/ticketsettings/include/ticketsettingsi/TicketSettings.h
  ${CMAKE_SOURCE_DIR}/platform/ticketsettings/include/ticketsettingsi/TicketSettingsModel.def
  ${CMAKE_SOURCE_DIR}/platform/ticketsettings/include/ticketsettingsi/SettingsModel.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ticketsettingsi COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/platform/trace/include/dustrace/trace.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dustrace COMPONENT development)
install(FILES ${CMAKE_SOURCE_DIR}/platform/persist/include/persistlib/Resource.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/persistlib COMPONENT development)

set(JDFENC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/jdfencoder)
install(EXPORT jdfencoderTargets NAMESPACE jdfencoder:: DESTINATION ${JDFENC_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/jdfencoderConfig.cmake.in
  ${CMAKE_BINARY_DIR}/jdfencoderConfig.cmake INSTALL_DESTINATION ${JDFENC_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/jdfencoderConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/jdfencoderConfig.cmake ${CMAKE_BINARY_DIR}/jdfencoderConfigVersion.cmake
  DESTINATION ${JDFENC_CMAKE_DIR} COMPONENT development)

configure_file(${CMAKE_SOURCE_DIR}/cmake/jdfencoder.pc.in ${CMAKE_BINARY_DIR}/jdfencoder.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/jdfencoder.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# Debian package of the libraries, headers and tool: cpack -G DEB in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jdfencoder)
set(CPACK_PACKAGE_VENDOR "Controller services")
set(CPACK_PACKAGE_CONTACT "Controller services <controller-services@jdfencoder.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "JDF job-ticket encoder library and jdfencode tool")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
include(CPack)
