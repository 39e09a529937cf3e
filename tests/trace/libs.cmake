target_link_libraries(trace_tests PRIVATE introlib creditslib korvex_music)
if(TARGET intro_pictures)
  add_dependencies(trace_tests intro_pictures)
endif()
