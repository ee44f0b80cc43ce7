# vantrel_man_page(PAGE SECTION): fills in PAGE's @VARIABLES@ and installs it gzipped (gzip -9n:
# no name or time stamp, so the package builds the same each time), as Debian ships manuals.
find_program(GZIP gzip REQUIRED)
function(vantrel_man_page page section)
  configure_file(${page} ${page} @ONLY)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/${page} > ${gz}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${page} VERBATIM)
  string(MAKE_C_IDENTIFIER "man_${page}" target)
  add_custom_target(${target} ALL DEPENDS ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
