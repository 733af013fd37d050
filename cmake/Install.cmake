# Installation and Debian packages. Every installed file belongs to one component, and every
# component is one Debian package:
#
#   libraries    libjdfencoder1      the shared libraries with their SONAME links
#   development  libjdfencoder-dev   headers, .so links, CMake package, pkg-config files
#   tool         jdfencode           the command-line tool and its manual page
#   schema       jdfencoder-schema   the JDF schemas by version with their compiled grammars
#
# A further shared library joins the packages with one line below:
#   jdfenc_install_library(<target> HEADERS <its include/<name> folder>... [PKG_CONFIG <summary>])
# and a further package is a component of its own with one jdfenc_debian_package call.
# Packages: cpack --config build/CPackConfig.cmake -B build/packages (or ./build.sh packages).
include(CMakePackageConfigHelpers)

set(JDFENC_MAINTAINER "Controller services <controller-services@jdfencoder.invalid>")
set(JDFENC_DEBIAN_REVISION 1)
set(JDFENC_PACKAGE_VERSION ${PROJECT_VERSION}-${JDFENC_DEBIAN_REVISION})
find_program(JDFENC_GZIP gzip REQUIRED)

# The shared library <target> in libjdfencoder1 (its .so link in libjdfencoder-dev, its line in
# the package's shlibs file) and in the CMake package's targets; each HEADERS folder is installed
# whole into the include directory. PKG_CONFIG gives the library a pkg-config file of its own,
# <target>.pc, with that summary.
function(jdfenc_install_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PKG_CONFIG" "HEADERS")
  set_property(GLOBAL APPEND PROPERTY JDFENC_SHLIBS
    "lib${target} ${PROJECT_VERSION_MAJOR} libjdfencoder1 (= ${JDFENC_PACKAGE_VERSION})")
  install(TARGETS ${target} EXPORT jdfencoderTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(DIRECTORY ${arg_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
  if(arg_PKG_CONFIG)
    jdfenc_pkg_config(${CMAKE_SOURCE_DIR}/cmake/library.pc.in ${target} "${arg_PKG_CONFIG}")
  endif()
endfunction()

# The pkg-config file <name>.pc made of <template>; it finds the prefix from its own place, so
# that an unpacked tree works too.
function(jdfenc_pkg_config template name summary)
  file(RELATIVE_PATH JDFENC_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" JDFENC_PC_TO_PREFIX ${JDFENC_PC_TO_PREFIX})
  set(JDFENC_PC_NAME ${name})
  set(JDFENC_PC_SUMMARY ${summary})
  configure_file(${template} ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()

# <output> (ending in .gz): <source> compressed as Debian wants it (gzip -9n: no name and no
# time stamp, so that the same text gives the same bytes), built with the project.
function(jdfenc_gzip source output)
  string(REGEX REPLACE "\\.gz$" "" uncompressed ${output})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${uncompressed}
    COMMAND ${JDFENC_GZIP} -9nf ${uncompressed}
    DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY JDFENC_GZIPPED ${output})
endfunction()

# The Debian package <name> of <component>: section, description (summary on the first line),
# the packages of other components it depends on (at the same version), further Depends and
# control files; its copyright file and changelog.Debian.gz. CPack makes one package of each.
# COPYRIGHT names another copyright file than the project's.
function(jdfenc_debian_package component name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "SECTION;DESCRIPTION;COPYRIGHT"
                        "COMPONENT_DEPENDS;DEPENDS;CONTROL_EXTRA")
  if(NOT arg_COPYRIGHT)
    set(arg_COPYRIGHT ${CMAKE_BINARY_DIR}/debian/copyright)
  endif()
  string(TOUPPER ${component} upper)
  set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${arg_SECTION} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_DESCRIPTION ${arg_DESCRIPTION} PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DEPENDS ${arg_COMPONENT_DEPENDS} PARENT_SCOPE)
  list(JOIN arg_DEPENDS ", " depends)
  set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA ${arg_CONTROL_EXTRA} PARENT_SCOPE)
  install(FILES ${arg_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name}
    COMPONENT ${component} RENAME copyright)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
endfunction()

# ---- what is installed ----

jdfenc_install_library(jdfencoder
  HEADERS ${CMAKE_SOURCE_DIR}/ctlrsvc/jdfencoder/encoder/include/jdfencoder)
jdfenc_install_library(ticketsettings
  HEADERS ${CMAKE_SOURCE_DIR}/platform/ticketsettings/include/ticketsettingsi)
jdfenc_install_library(dustrace HEADERS ${CMAKE_SOURCE_DIR}/platform/trace/include/dustrace)
jdfenc_install_library(persistlib HEADERS ${CMAKE_SOURCE_DIR}/platform/persist/include/persistlib)
jdfenc_install_library(jdfcheck
  HEADERS ${CMAKE_SOURCE_DIR}/ctlrsvc/jdfencoder/check/include/jdfcheck
  PKG_CONFIG "Checks JDF documents against the JDF schema and the rules it cannot express")
jdfenc_install_library(jdfpackage
  HEADERS ${CMAKE_SOURCE_DIR}/ctlrsvc/jdfencoder/package/include/jdfpackage
  PKG_CONFIG "MIME packages of a JDF ticket and its print file, and their JMF submission")
jdfenc_install_library(jdfpreview
  HEADERS ${CMAKE_SOURCE_DIR}/ctlrsvc/jdfencoder/preview/include/jdfpreview
  PKG_CONFIG "Previews of JDF job tickets as SVG, PNG or PDF")
jdfenc_install_library(jdfin
  HEADERS ${CMAKE_SOURCE_DIR}/ctlrsvc/jdfencoder/jdfin/include/jdfin
  PKG_CONFIG "JDF documents read back into the ticket settings of a print job")

install(TARGETS jdfencode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
install(TARGETS jdfencode-package jdfencode-preview jdfencode-workbench
  LIBRARY DESTINATION ${JDFENC_MODULE_INSTALL_DIR} COMPONENT tool)
jdfenc_gzip(${CMAKE_SOURCE_DIR}/docs/jdfencode.1 ${CMAKE_BINARY_DIR}/man/jdfencode.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/man/jdfencode.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT tool)
# The tickets' JSON Schema, and the example tickets with their "$schema" pointing at it from
# where they are installed (in the checkout they point at schema/ beside them).
set(JDFENC_TICKET_SCHEMA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/jdfencoder)
set(JDFENC_EXAMPLES_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/jdfencode/examples)
install(FILES ${CMAKE_SOURCE_DIR}/schema/ticket.schema.json
  DESTINATION ${JDFENC_TICKET_SCHEMA_INSTALL_DIR} COMPONENT tool)
file(RELATIVE_PATH JDFENC_EXAMPLE_SCHEMA /${JDFENC_EXAMPLES_INSTALL_DIR}
  /${JDFENC_TICKET_SCHEMA_INSTALL_DIR}/ticket.schema.json)
file(GLOB JDFENC_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.json)
foreach(example ${JDFENC_EXAMPLES})
  get_filename_component(name ${example} NAME)
  file(READ ${example} text)
  string(REPLACE "\"$schema\": \"../schema/ticket.schema.json\""
    "\"$schema\": \"${JDFENC_EXAMPLE_SCHEMA}\"" text "${text}")
  file(WRITE ${CMAKE_BINARY_DIR}/examples/${name} "${text}")
  install(FILES ${CMAKE_BINARY_DIR}/examples/${name} DESTINATION ${JDFENC_EXAMPLES_INSTALL_DIR}
    COMPONENT tool)
endforeach()

set(JDFENC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/jdfencoder)
install(EXPORT jdfencoderTargets NAMESPACE jdfencoder:: DESTINATION ${JDFENC_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/jdfencoderConfig.cmake.in
  ${CMAKE_BINARY_DIR}/jdfencoderConfig.cmake INSTALL_DESTINATION ${JDFENC_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/jdfencoderConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/jdfencoderConfig.cmake ${CMAKE_BINARY_DIR}/jdfencoderConfigVersion.cmake
  DESTINATION ${JDFENC_CMAKE_DIR} COMPONENT development)

# The encoder's pkg-config file covers the ticket settings records that its interface takes.
jdfenc_pkg_config(${CMAKE_SOURCE_DIR}/cmake/jdfencoder.pc.in jdfencoder "JDF job-ticket encoder")

# ---- the Debian packages ----

configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
jdfenc_gzip(${CMAKE_BINARY_DIR}/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)

# Shared libraries in the loader's directories update its cache through the ldconfig trigger;
# the shlibs file names the package of each (written here rather than by CPack, which would also
# look for one in the tool's modules, which have no SONAME). The preview library draws its texts
# in DejaVu Sans.
get_property(JDFENC_SHLIBS GLOBAL PROPERTY JDFENC_SHLIBS)
list(SORT JDFENC_SHLIBS)
list(JOIN JDFENC_SHLIBS "\n" JDFENC_SHLIBS)
file(WRITE ${CMAKE_BINARY_DIR}/debian/shlibs "${JDFENC_SHLIBS}\n")
jdfenc_debian_package(libraries libjdfencoder1 SECTION libs DEPENDS fonts-dejavu-core
  CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/triggers ${CMAKE_BINARY_DIR}/debian/shlibs
  DESCRIPTION
  "JDF job-ticket encoder for print controllers (shared libraries)
The encoder turns the ticket settings of one print job into a JDF 1.5 job
ticket (CIP4 Job Definition Format, XML): one Combined node whose resource
pool describes the job's layout, imposition, media, rendering, colour,
printing and finishing.
.
This package holds the shared libraries: the encoder (libjdfencoder), the
ticket settings records (libticketsettings), the trace facility
(libdustrace), the persistence client (libpersistlib), the document checker
(libjdfcheck: JDF schema and rules; the schemas are in jdfencoder-schema),
the packaging library (libjdfpackage: MIME packages of ticket and print
file, JMF submission over HTTP), the job preview library (libjdfpreview:
SVG, PNG and PDF pictures) and the reading library (libjdfin: JDF documents
read back into ticket settings).")
jdfenc_debian_package(development libjdfencoder-dev SECTION libdevel
  COMPONENT_DEPENDS libraries DESCRIPTION
  "JDF job-ticket encoder for print controllers (development files)
The encoder turns the ticket settings of one print job into a JDF 1.5 job
ticket (CIP4 Job Definition Format, XML).
.
This package holds what a program needs to build against the encoder and
its libraries: the headers of the encoder's interface, of the ticket
settings, trace and persistence interfaces and of the checking, packaging,
preview and reading libraries, the libraries' .so links, a CMake package
(find_package(jdfencoder)) and pkg-config files (jdfencoder, jdfcheck,
jdfpackage, jdfpreview, jdfin).")
jdfenc_debian_package(tool jdfencode SECTION utils COMPONENT_DEPENDS libraries DESCRIPTION
  "encode, check, package, submit and preview JDF print-job tickets
jdfencode reads the ticket settings of one print job as a JSON ticket and
writes the JDF 1.5 job ticket (CIP4 Job Definition Format, XML) that the
encoder makes of it. It also:
 - checks a JDF document (or a ticket's) against the JDF schema of its
   version and the rules a schema cannot express (--check; the schemas are
   in jdfencoder-schema);
 - packages the ticket with its print file as a MIME package for a hot
   folder or a JMF endpoint, and submits it to a device over HTTP
   (--package, --submit);
 - draws a preview of the job as SVG, PNG or PDF (--preview);
 - prints the reference of all ticket settings and the JSON Schema of
   tickets.")
# The schema package, when configuring found the CIP4 schemas with their licence; without them
# the other packages are made alone. It holds the JDF schemas that configuring named, one folder
# per version, each with the grammar compiled from it at build time (the build tree's copy,
# which the checker also finds there). Its copyright file carries CIP4's licence, as it is
# beside the schemas (a Debian copyright file indents every line and marks an empty one with a
# point).
file(GLOB JDFENC_SHIPPED_SCHEMAS ${JDFENC_SCHEMA_ROOT}/*/JDF.xsd)
if(JDFENC_SHIPPED_SCHEMAS AND EXISTS ${JDFENC_SCHEMA_ROOT}/LICENSE.md)
  get_property(JDFENC_SCHEMA_STAGE GLOBAL PROPERTY JDFENC_SCHEMA_STAGE)
  install(DIRECTORY ${JDFENC_SCHEMA_STAGE}/ DESTINATION ${JDFENC_SCHEMA_INSTALL_DIR}
    COMPONENT schema)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/schema.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME jdfencoder-schema
    COMPONENT schema)
  file(READ ${JDFENC_SCHEMA_ROOT}/LICENSE.md JDFENC_SCHEMA_LICENSE)
  string(STRIP "${JDFENC_SCHEMA_LICENSE}" JDFENC_SCHEMA_LICENSE)
  string(REGEX REPLACE "[ \t\r]*\n" "\n " JDFENC_SCHEMA_LICENSE " ${JDFENC_SCHEMA_LICENSE}")
  string(REGEX REPLACE "\n \n" "\n .\n" JDFENC_SCHEMA_LICENSE "${JDFENC_SCHEMA_LICENSE}")
  string(REGEX REPLACE "\n \n" "\n .\n" JDFENC_SCHEMA_LICENSE "${JDFENC_SCHEMA_LICENSE}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright-schema.in
    ${CMAKE_BINARY_DIR}/debian/schema/copyright @ONLY)
  set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS jdfencoder-schema)
  jdfenc_debian_package(schema jdfencoder-schema SECTION text
    COPYRIGHT ${CMAKE_BINARY_DIR}/debian/schema/copyright DESCRIPTION
    "CIP4 JDF schemas 1.3 to 1.8 for checking JDF job tickets
The XML Schemas of the JDF standard (CIP4 Job Definition Format) as CIP4
publishes them, one folder per version under /usr/share/jdfencoder/schema,
each with the grammar that the document checker (libjdfcheck, jdfencode
--check) compiled from it, so that a check reads the grammar instead of
compiling the schema. A document is checked against the schema of its own
version; the encoder writes JDF 1.5.")
  set(CPACK_DEBIAN_SCHEMA_PACKAGE_ARCHITECTURE all)
else()
  message(STATUS "No JDF schemas in ${JDFENC_SCHEMA_ROOT}: the schema package is left out")
endif()

get_property(JDFENC_GZIPPED_FILES GLOBAL PROPERTY JDFENC_GZIPPED)
add_custom_target(jdfenc_package_files ALL DEPENDS ${JDFENC_GZIPPED_FILES})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME jdfencoder)
set(CPACK_PACKAGE_VENDOR "Controller services")
set(CPACK_PACKAGE_CONTACT ${JDFENC_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${JDFENC_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool's own libraries are found in the build tree; its package depends on theirs by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
