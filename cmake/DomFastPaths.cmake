# The document layer's DOM access: through the fast paths of the Xerces DOM's private node
# classes (platform/jdf/src/DomAccessFast.cpp) or through its public API
# (DomAccessPublic.cpp). The node classes change between Xerces versions, so the fast paths are
# used only with the versions they were written and tested against; with any other version, or
# with JDFENC_DOM_FAST_PATHS off, the layer goes through the public API. Both give the same
# documents (.ci/public-dom builds the public path and runs the reference tests on it).
#
# Sets JDFENC_DOM_ACCESS_SOURCE to the source file of the DOM access that the build uses.

# The Xerces-C series that the fast paths were written and tested against (Debian 12: 3.2.4).
set(JDFENC_DOM_FAST_PATHS_XERCES 3.2)

if(XercesC_VERSION VERSION_GREATER_EQUAL ${JDFENC_DOM_FAST_PATHS_XERCES}
   AND XercesC_VERSION VERSION_LESS ${JDFENC_DOM_FAST_PATHS_XERCES}.9999)
  set(fast_paths_fit ON)
else()
  set(fast_paths_fit OFF)
endif()
option(JDFENC_DOM_FAST_PATHS
       "Build the document layer's DOM through the fast paths of Xerces' private node classes (only with Xerces-C ${JDFENC_DOM_FAST_PATHS_XERCES}.x)"
       ${fast_paths_fit})

if(NOT fast_paths_fit)
  set(JDFENC_DOM_ACCESS_SOURCE DomAccessPublic.cpp)
  message(STATUS "Document layer: the public DOM API; the fast paths are written for Xerces-C "
                 "${JDFENC_DOM_FAST_PATHS_XERCES}.x, not for the Xerces-C ${XercesC_VERSION} found")
elseif(JDFENC_DOM_FAST_PATHS)
  set(JDFENC_DOM_ACCESS_SOURCE DomAccessFast.cpp)
  message(STATUS "Document layer: the DOM's fast paths (Xerces-C ${XercesC_VERSION})")
else()
  set(JDFENC_DOM_ACCESS_SOURCE DomAccessPublic.cpp)
  message(STATUS "Document layer: the public DOM API (JDFENC_DOM_FAST_PATHS is OFF)")
endif()
unset(fast_paths_fit)
