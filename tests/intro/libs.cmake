target_link_libraries(intro_tests PRIVATE introlib korvex_music)
if(TARGET intro_pictures)
  add_dependencies(intro_tests intro_pictures)
endif()
