# Installing and packing: on Windows a ZIP of the five programs and the
# README; elsewhere the programs, their manual pages and the licence in the
# usual places, and a Debian package of them.
set(CPACK_PACKAGE_VENDOR "The RetroText project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert text files between CP/M, MSX, DOS and Unix")
if(WIN32)
  install(TARGETS ${RETROTEXT_PROGRAMS} RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  include(GNUInstallDirs)
  include(doc/manual_pages.cmake)
  install(TARGETS ${RETROTEXT_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(program IN LISTS RETROTEXT_PROGRAMS)
    install(FILES ${CMAKE_BINARY_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  install(FILES doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME changelog)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_CONTACT "The RetroText project <retrotext@users.noreply.codeberg.org>")
  set(CPACK_PACKAGE_DESCRIPTION "RECPAD turns DOS text into the CP/M Turbo Pascal 3 text format, CRADD
Unix text into DOS text, ZTRIM MSX Turbo Pascal text into DOS text, and
CRSTRIP DOS text into Unix text. Each converts one file in place and keeps
the original under a fixed backup name; the file's name holds the original
or the whole converted text at every moment.
.
retrotext converts between Unix, DOS and CP/M text in one pass, in place
over many files at once or from standard input to standard output. It
detects each file's format, leaves files in the target format unwritten,
skips binary files, and with --check reports what each file holds.")
  set(CPACK_RETROTEXT_CHANGELOG ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian_staging.cmake)
endif()
include(CPack)
