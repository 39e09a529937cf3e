target_link_libraries(trace_tests PRIVATE introlib)
if(TARGET intro_pictures)
  add_dependencies(trace_tests intro_pictures)
endif()
