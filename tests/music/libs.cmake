target_link_libraries(music_tests PRIVATE song)
