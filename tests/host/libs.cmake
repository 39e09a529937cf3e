# Real windows under Xvfb, started by the test script itself.
foreach(program intro credits)
  if(TARGET ${program})
    set(args)
    if(program STREQUAL intro)
      set(args --dir ${PROJECT_BINARY_DIR}/intro --stop-after 6)
    else()
      set(args --no-player --press esc@4)
    endif()
    add_test(NAME window_${program}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host/window_test.sh $<TARGET_FILE:${program}> ${args})
    set_tests_properties(window_${program} PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
    add_test(NAME window_${program}_paused
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host/window_test.sh --pause $<TARGET_FILE:${program}> ${args})
    set_tests_properties(window_${program}_paused PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  endif()
endforeach()

# The interrupted-run tests run the real credits program as a child process.
if(TARGET credits)
  add_dependencies(host_tests credits)
endif()

# A window whose X server goes away mid-run: exit 3, outputs complete.
if(TARGET credits)
  add_test(NAME lost_display_credits
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host/lost_display_test.sh $<TARGET_FILE:credits> --press esc@100)
  set_tests_properties(lost_display_credits PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/record.cmake)
target_link_libraries(host_tests PRIVATE pcrecorder)
