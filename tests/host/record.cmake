# Recordings read back with Debian's ffmpeg and ffprobe.
if(TARGET intro)
  add_test(NAME record_intro
           COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/host/record_check.py $<TARGET_FILE:intro>
                   --dir ${PROJECT_BINARY_DIR}/intro)
  set_tests_properties(record_intro PROPERTIES TIMEOUT 300)
endif()
if(TARGET intro)
  add_test(NAME record_window_intro
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/host/record_window_test.sh $<TARGET_FILE:intro>
                   --dir ${PROJECT_BINARY_DIR}/intro --stop-after 7)
  set_tests_properties(record_window_intro PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
