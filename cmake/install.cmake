# What `cmake --install` puts where: the two programs as games, under names that
# carry the demo's (games/korvex-intro, games/korvex-credits), their pictures and
# the song in the data folder the installed programs look in (../share/...),
# the manual pages, the desktop entries and the icon under the same names, and
# the package's copyright and changelog.
set(demo_data_dir ${CMAKE_INSTALL_DATADIR}/korvex-demo)
set(demo_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/korvex-demo)
set(DEMO_PACKAGE_MAINTAINER "Korvex demo <korvex-demo@example.org>" CACHE STRING
    "the Debian package's maintainer, Name <address>")
find_program(GZIP gzip REQUIRED)
foreach(program intro credits)
  # The build's program, installed under its longer name and stripped as
  # install(TARGETS) strips.
  install(PROGRAMS $<TARGET_FILE:${program}> DESTINATION ${DEMO_INSTALL_GAMESDIR} RENAME korvex-${program})
endforeach()
find_program(DEMO_STRIP NAMES ${CMAKE_STRIP} strip)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program korvex-intro korvex-credits)
      execute_process(COMMAND \"${DEMO_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${DEMO_INSTALL_GAMESDIR}/\${program}\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"cannot strip \${program}\")
      endif()
    endforeach()
  endif()")
# The window host and the recorder, loaded by the programs only when they open
# a window or record a video.
install(TARGETS demo_window demo_record LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/korvex-demo)
install(FILES ${PROJECT_BINARY_DIR}/intro/korvex01.dat ${PROJECT_BINARY_DIR}/intro/korvex02.dat ${KORVEX_SONG}
        DESTINATION ${demo_data_dir})

# Manual pages, compressed as Debian keeps them: korvex-intro(6), korvex-credits(6).
set(gzipped)
foreach(program intro credits)
  set(installed_name korvex-${program})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${program}.6.in ${PROJECT_BINARY_DIR}/packaging/${installed_name}.6 @ONLY)
  list(APPEND gzipped packaging/${installed_name}.6)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          RENAME ${installed_name}.desktop)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
list(APPEND gzipped packaging/changelog)
set(gzipped_files)
foreach(file ${gzipped})
  set(gz ${PROJECT_BINARY_DIR}/${file}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/${file} > ${gz}
    DEPENDS ${PROJECT_BINARY_DIR}/${file}
    COMMENT "Compressing ${file}")
  list(APPEND gzipped_files ${gz})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${gzipped_files})
install(FILES ${PROJECT_BINARY_DIR}/packaging/korvex-intro.6.gz ${PROJECT_BINARY_DIR}/packaging/korvex-credits.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${DEMO_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${demo_doc_dir})

# ./demo package: a Debian package, its dependencies found from the shared
# libraries the programs link. packaging/lintian.md lists what lintian still says.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex-demo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korvex quicktro and credits on an emulated VGA PC")
set(CPACK_PACKAGE_DESCRIPTION "A small demo production for the DOS-era PC: an intro and a credits screen\nthat program a VGA card, a mouse driver and a resident music player, on an\nemulated PC of their own, in a window or headless.")
set(CPACK_PACKAGE_CONTACT "${DEMO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
