# The resources every Windows program carries: the icon, the manifest
# (common controls 6, per-monitor dpi awareness, long paths, asInvoker) and
# a version resource naming the program.
#   telbrix_add_resources(TARGET FILE_NAME DESCRIPTION)
set(TELBRIX_RES_DIR ${CMAKE_CURRENT_LIST_DIR})

function(telbrix_add_resources target file description)
  if(NOT WIN32)
    return()
  endif()
  set(TELBRIX_RES_NAME ${target})
  set(TELBRIX_RES_FILE ${file})
  set(TELBRIX_RES_DESCRIPTION ${description})
  set(v ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
  if(PROJECT_VERSION_PATCH)
    list(APPEND v ${PROJECT_VERSION_PATCH})
  else()
    list(APPEND v 0)
  endif()
  list(APPEND v 0)
  list(JOIN v "," TELBRIX_VERSION_COMMA)
  # The manifest names the program's processor architecture; one that
  # differs from the program's stops Windows from starting it.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(TELBRIX_MANIFEST_ARCH amd64)
  else()
    set(TELBRIX_MANIFEST_ARCH x86)
  endif()
  string(REPLACE "," "." TELBRIX_MANIFEST_VERSION "${TELBRIX_VERSION_COMMA}")
  set(TELBRIX_MANIFEST ${CMAKE_BINARY_DIR}/generated/telbrix.manifest)
  configure_file(${TELBRIX_RES_DIR}/telbrix.manifest.in ${TELBRIX_MANIFEST} @ONLY)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  configure_file(${TELBRIX_RES_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS
               ${TELBRIX_RES_DIR}/telbrix.ico ${TELBRIX_MANIFEST})
endfunction()
