# jdfenc_public_library(<target>): the shared library <target> (add_library(... SHARED ...) in
# its folder) as it ships: versioned like the platform libraries, its folder's include/ as its
# public headers, hidden visibility by default, and exporting only what those headers mark with
# their export macro (cmake/exports.map keeps the rest local).
set(JDFENC_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/exports.map)

function(jdfenc_public_library target)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_options(${target} PRIVATE -Wl,--version-script=${JDFENC_EXPORTS_MAP})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${JDFENC_EXPORTS_MAP})
endfunction()
