# What a Linux installation adds for the shell: the manual pages, compressed
# as Debian's policy asks (gzip -9n: no name or time stamp, so that two
# builds give the same bytes), and bash completion for the three programs,
# where bash-completion loads it by the command's name.

if(NOT WIN32)
  include(GNUInstallDirs)
  find_program(TELBRIX_GZIP gzip REQUIRED)
  set(man_pages)
  foreach(page pakmak32.1 pakrun32.1 telbrix.1)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
    set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(
      OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${TELBRIX_GZIP} -9n -c ${source} > ${compressed}
      DEPENDS ${source}
      COMMENT "Compressing ${page}"
      VERBATIM)
    list(APPEND man_pages ${compressed})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(FILES ${PROJECT_SOURCE_DIR}/completions/telbrix ${PROJECT_SOURCE_DIR}/completions/pakmak32
                ${PROJECT_SOURCE_DIR}/completions/pakrun32.exe
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
