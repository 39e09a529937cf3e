# What `cmake --install` puts where: the two programs, their pictures and the
# song in the data folder the installed programs look in (bin/../share/...),
# the manual pages and the desktop entries with their icon.
set(demo_data_dir ${CMAKE_INSTALL_DATADIR}/korvex-demo)
install(TARGETS intro credits RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window host and the recorder, loaded by the programs only when they open
# a window or record a video.
install(TARGETS demo_window demo_record LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/korvex-demo)
install(FILES ${PROJECT_BINARY_DIR}/intro/korvex01.dat ${PROJECT_BINARY_DIR}/intro/korvex02.dat ${KORVEX_SONG}
        DESTINATION ${demo_data_dir})

# Manual pages, compressed as Debian keeps them. Debian's own intro(6) (the
# introduction to games, package manpages) owns man6/intro.6: ours is
# intro(6korvex), `man 6korvex intro`.
find_program(GZIP gzip REQUIRED)
set(man_pages)
set(man_section_intro 6korvex)
set(man_section_credits 6)
foreach(program intro credits)
  set(man_section ${man_section_${program}})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${program}.6.in ${PROJECT_BINARY_DIR}/packaging/${program}.${man_section} @ONLY)
  set(page ${PROJECT_BINARY_DIR}/packaging/${program}.${man_section}.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/packaging/${program}.${man_section} > ${page}
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/${program}.${man_section}
    COMMENT "Compressing the manual page ${program}(6)")
  list(APPEND man_pages ${page})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${DEMO_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)

# ./demo package: a Debian package, its dependencies found from the shared
# libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex-demo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korvex quicktro and credits on an emulated VGA PC")
set(CPACK_PACKAGE_DESCRIPTION "A small demo production for the DOS-era PC: an intro and a credits screen\nthat program a VGA card, a mouse driver and a resident music player, on an\nemulated PC of their own, in a window or headless.")
set(CPACK_PACKAGE_CONTACT "Korvex <korvex@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)
