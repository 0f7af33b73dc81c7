# Installation and packages.
#
# Linux: `cmake --install build --prefix PREFIX` puts pakmak32 and telbrix in
# PREFIX/bin, the stub in PREFIX/lib/telbrix/pakrun32.exe (where pakmak32
# looks for it, beside its own directory), the manual pages (gzipped) in
# PREFIX/share/man/man1, bash completion in
# PREFIX/share/bash-completion/completions and the README in
# PREFIX/share/doc/telbrix; `cpack` in the build directory makes telbrix_<version>_amd64.deb of the same files
# below /usr.
# Windows: the three programs, the README, the licence and the changelog go
# into one folder; `cpack` makes telbrix-<version>-win32.zip (the 32-bit
# build, which every Windows runs) or telbrix-<version>-win64.zip.
#
# The stubs of the other systems go beside the own one, each in a folder
# named after its system (pakmak32 --platform NAME looks there): set
# TELBRIX_WINDOWS_STUB, TELBRIX_WINDOWS_X64_STUB and TELBRIX_LINUX_STUB to
# the built files (scripts/package.sh does). The Linux package then carries
# lib/telbrix/windows/pakrun32.exe and lib/telbrix/windows-x64/pakrun32.exe,
# the Windows zip windows-x64/pakrun32.exe and linux/pakrun32.exe.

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
set(TELBRIX_WINDOWS_STUB "" CACHE FILEPATH "32-bit Windows stub installed in <stub dir>/windows/")
set(TELBRIX_WINDOWS_X64_STUB "" CACHE FILEPATH "64-bit Windows stub installed in <stub dir>/windows-x64/")
set(TELBRIX_LINUX_STUB "" CACHE FILEPATH "Linux stub installed in <stub dir>/linux/")
foreach(other windows windows-x64 linux)
  string(TOUPPER "${other}" variable)
  string(REPLACE "-" "_" variable "TELBRIX_${variable}_STUB")
  if(${variable} AND NOT other STREQUAL TELBRIX_STUB_PLATFORM)
    install(PROGRAMS ${${variable}} DESTINATION ${TELBRIX_INSTALL_STUB}/${other})
  endif()
endforeach()

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          DESTINATION ${TELBRIX_INSTALL_DOCS})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TELBRIX_INSTALL_DOCS} RENAME LICENSE.txt)
else()
  # Debian's places: the licence as copyright, the changelog compressed.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TELBRIX_INSTALL_DOCS})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TELBRIX_INSTALL_DOCS} RENAME copyright)
  set(TELBRIX_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/generated/changelog.gz)
  add_custom_command(
    OUTPUT ${TELBRIX_CHANGELOG_GZ}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > ${TELBRIX_CHANGELOG_GZ}
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md VERBATIM)
  add_custom_target(telbrix_changelog ALL DEPENDS ${TELBRIX_CHANGELOG_GZ})
  install(FILES ${TELBRIX_CHANGELOG_GZ} DESTINATION ${TELBRIX_INSTALL_DOCS})
endif()
if(NOT WIN32)
  # The stub is static on purpose (a self-extractor runs where nothing else
  # is installed): said to lintian.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME telbrix)
endif()
# The manual pages and the bash completion: cmake/shell_integration.cmake.

set(CPACK_PACKAGE_NAME telbrix)
set(CPACK_PACKAGE_VENDOR "TELBRIX")
# The maintainer named in the package: the project's own address, which a
# release build may set to a person's.
set(TELBRIX_MAINTAINER "TELBRIX maintainers <maintainers@users.noreply.c-seed-1b932786.example>"
    CACHE STRING "Maintainer named in the packages (Name <address>)")
set(CPACK_PACKAGE_CONTACT "${TELBRIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TELBRIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting programs from TELBRIX backup archives")
# The long description as Debian wants it: lines of at most 80 characters,
# each shown indented by one blank in the control file.
set(CPACK_PACKAGE_DESCRIPTION
    "pakmak32 turns a TELBRIX backup archive (all volumes of a set) into one\n"
    "self-extracting program, for Linux or for Windows (32-bit or 64-bit); the stub\n"
    "pakrun32.exe restores the files from it on another machine with nothing else\n"
    "installed. telbrix lists, tests, restores and creates archive volumes.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME telbrix-${PROJECT_VERSION}-win32)
  else()
    set(CPACK_PACKAGE_FILE_NAME telbrix-${PROJECT_VERSION}-win64)
  endif()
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
