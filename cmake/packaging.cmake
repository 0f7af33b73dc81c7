# Installation and packages.
#
# Linux: `cmake --install build --prefix PREFIX` puts pakmak32 and telbrix in
# PREFIX/bin, the stub in PREFIX/lib/telbrix/pakrun32.exe (where pakmak32
# looks for it, beside its own directory), the manual pages (gzipped) in
# PREFIX/share/man/man1, bash completion in
# PREFIX/share/bash-completion/completions and the README in
# PREFIX/share/doc/telbrix; `cpack` in the build directory makes telbrix_<version>_amd64.deb of the same files
# below /usr.
# Windows: the three programs, the README and the licence (when the source
# holds one) go into one folder; `cpack` makes telbrix-<version>-win64.zip.

if(WIN32)
  set(TELBRIX_INSTALL_PROGRAMS .)
  set(TELBRIX_INSTALL_STUB .)
  set(TELBRIX_INSTALL_DOCS .)
else()
  include(GNUInstallDirs)
  set(TELBRIX_INSTALL_PROGRAMS ${CMAKE_INSTALL_BINDIR})
  set(TELBRIX_INSTALL_STUB lib/telbrix)
  set(TELBRIX_INSTALL_DOCS ${CMAKE_INSTALL_DOCDIR})
endif()

foreach(program pakmak32 telbrix)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${TELBRIX_INSTALL_PROGRAMS})
  endif()
endforeach()
if(TARGET pakrun32)
  install(TARGETS pakrun32 RUNTIME DESTINATION ${TELBRIX_INSTALL_STUB})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TELBRIX_INSTALL_DOCS})
foreach(licence LICENSE LICENSE.txt COPYING)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${licence})
    install(FILES ${PROJECT_SOURCE_DIR}/${licence} DESTINATION ${TELBRIX_INSTALL_DOCS})
  endif()
endforeach()
# The manual pages and the bash completion: cmake/shell_integration.cmake.

set(CPACK_PACKAGE_NAME telbrix)
set(CPACK_PACKAGE_VENDOR "TELBRIX")
set(CPACK_PACKAGE_CONTACT "TELBRIX maintainers <telbrix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "self-extracting programs from TELBRIX backup archives")
set(CPACK_PACKAGE_DESCRIPTION
    "pakmak32 turns a TELBRIX backup archive (all volumes of a set) into one self-extracting program; the stub pakrun32.exe restores the files from it on another machine; telbrix lists, tests, restores and creates archive volumes.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME telbrix-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # telbrix_<version>_<architecture>.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends: what the dynamically linked programs need (the stub is static),
  # as dpkg-shlibdeps (of dpkg-dev) finds it; without it the same libraries
  # are named.
  find_program(TELBRIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(TELBRIX_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
endif()
include(CPack)
