# Whole runs from a moment against whole runs from power-on, both programs.
foreach(program intro credits)
  if(TARGET ${program})
    add_test(NAME start_at_${program}
             COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/seek/start_at_check.py $<TARGET_FILE:${program}>
                     --dir ${PROJECT_BINARY_DIR}/${program})
    set_tests_properties(start_at_${program} PROPERTIES TIMEOUT 300)
  endif()
endforeach()

# The window's seek keys under Xvfb, started by the test script itself.
if(TARGET intro)
  add_test(NAME window_seek_intro
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/seek/window_seek_test.sh $<TARGET_FILE:intro>
                   --dir ${PROJECT_BINARY_DIR}/intro)
  set_tests_properties(window_seek_intro PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
