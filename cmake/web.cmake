# The web page's build (emcmake, web/build.sh): the build-time tools run
# natively, so DEMO_TOOLS_OUTPUT is a native build folder holding the intro's
# pictures and the song; LIBXMP_PREFIX is libxmp built for WebAssembly
# (web/libxmp.sh).
set(DEMO_TOOLS_OUTPUT "" CACHE PATH "a native build folder with intro/*.dat and music/korvex.mod")
set(LIBXMP_PREFIX "" CACHE PATH "libxmp built for WebAssembly")
foreach(file intro/korvex01.dat intro/korvex02.dat music/korvex.mod)
  if(NOT EXISTS ${DEMO_TOOLS_OUTPUT}/${file})
    message(FATAL_ERROR "web: ${DEMO_TOOLS_OUTPUT}/${file} is missing (build the native tools first)")
  endif()
endforeach()
if(NOT EXISTS ${LIBXMP_PREFIX}/lib/libxmp.a)
  message(FATAL_ERROR "web: no libxmp for WebAssembly in '${LIBXMP_PREFIX}' (web/libxmp.sh builds it)")
endif()

# libxmp's header includes <emscripten.h> inside its extern "C": included
# first, it is there already.
add_library(demo_libxmp INTERFACE)
target_include_directories(demo_libxmp INTERFACE ${LIBXMP_PREFIX}/include)
target_compile_options(demo_libxmp INTERFACE "SHELL:-include emscripten.h")
target_link_libraries(demo_libxmp INTERFACE ${LIBXMP_PREFIX}/lib/libxmp.a)

# The frame hash's header from libxxhash, compiled in (the sysroot has none).
add_library(demo_xxhash INTERFACE)
if(EXISTS /usr/include/xxhash.h)
  file(COPY /usr/include/xxhash.h DESTINATION ${CMAKE_BINARY_DIR}/xxhash)
  target_include_directories(demo_xxhash INTERFACE ${CMAKE_BINARY_DIR}/xxhash)
endif()

# The programs are JavaScript modules beside their .wasm.
set(CMAKE_EXECUTABLE_SUFFIX .js)
