# demo_embed(OUTPUT source NAME symbol INPUT file [COMMENT text]): the C++ source
# `source`, made at build time from `file`'s bytes as `const unsigned char
# symbol[]` and `symbol_size` (cmake/embed.cmake writes it).
function(demo_embed)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;NAME;INPUT;COMMENT" "")
  if(NOT arg_COMMENT)
    get_filename_component(file ${arg_INPUT} NAME)
    set(arg_COMMENT "Embedding ${file}")
  endif()
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${arg_INPUT} -DOUTPUT=${arg_OUTPUT} -DNAME=${arg_NAME}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${arg_INPUT} ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    COMMENT ${arg_COMMENT}
    VERBATIM)
endfunction()
