# Whole runs from a moment against whole runs from power-on, both programs.
foreach(program intro credits)
  if(TARGET ${program})
    add_test(NAME start_at_${program}
             COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/seek/start_at_check.py $<TARGET_FILE:${program}>
                     --dir ${PROJECT_BINARY_DIR}/${program})
    set_tests_properties(start_at_${program} PROPERTIES TIMEOUT 300)
  endif()
endforeach()
