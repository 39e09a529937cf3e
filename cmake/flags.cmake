# What every target of ours compiles and links with, as interface targets that
# each target links PRIVATE: the warnings (demo::warnings), the code generation
# (demo::codegen: the sanitizers, the fuzzer's instrumentation, the web's
# exception catching), and the stand-ins for what a toolchain's standard
# library lacks (demo::compat). demo::defaults is the three.

add_library(demo_warnings INTERFACE)
add_library(demo::warnings ALIAS demo_warnings)
target_compile_options(demo_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers
                       $<$<BOOL:${DEMO_WERROR}>:-Werror>)
if(DEMO_SANITIZE)
  # GCC's flow analysis gives false "maybe uninitialized" warnings under the
  # sanitizers (in the standard library's own headers); they stay errors in
  # the plain build.
  target_compile_options(demo_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
endif()
if(DEMO_FUZZ OR EMSCRIPTEN)
  target_compile_options(demo_warnings INTERFACE -Wno-unused-const-variable)
endif()

add_library(demo_codegen INTERFACE)
add_library(demo::codegen ALIAS demo_codegen)
if(DEMO_SANITIZE)
  target_compile_options(demo_codegen INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                         -fno-omit-frame-pointer)
  target_link_options(demo_codegen INTERFACE -fsanitize=address,undefined)
endif()
if(DEMO_FUZZ)
  target_compile_options(demo_codegen INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(demo_codegen INTERFACE -fsanitize=address,undefined)
endif()
if(EMSCRIPTEN)
  # Only the session's host::run (run/session.cpp) catches (the program's end,
  # the switch-off and a seek back are thrown to it), and host::showLength
  # (seek/length.cpp), which runs the program once to its end; elsewhere no
  # call pays for exception handling. The names are their mangled signatures:
  # they change with them (the page's tests then fail).
  set(catchers "_ZN4host3runEiPKPKcRKNS_7ProgramE,_ZN4host10showLengthERKNS_7ProgramERKN2pc10PcSettingsE")
  target_compile_options(demo_codegen INTERFACE "SHELL:-s EXCEPTION_CATCHING_ALLOWED=[${catchers}]")
  target_link_options(demo_codegen INTERFACE "SHELL:-s EXCEPTION_CATCHING_ALLOWED=[${catchers}]")
endif()

# Clang before 15 (the fuzz build's, Emscripten's) has no std::source_location:
# where <source_location> gives none, compat/ holds one in its place.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <source_location>
int main() { return int(std::source_location::current().line()) - __LINE__; }
]] DEMO_HAS_SOURCE_LOCATION)
add_library(demo_compat INTERFACE)
add_library(demo::compat ALIAS demo_compat)
if(NOT DEMO_HAS_SOURCE_LOCATION)
  target_include_directories(demo_compat INTERFACE ${PROJECT_SOURCE_DIR}/compat)
endif()

add_library(demo_defaults INTERFACE)
add_library(demo::defaults ALIAS demo_defaults)
target_link_libraries(demo_defaults INTERFACE demo_warnings demo_codegen demo_compat)

# What the two programs (intro, credits) link with besides: the C++ run-time
# inside them where DEMO_STATIC_CXX_RUNTIME asks for it (not under the
# sanitizers or the fuzzer, whose run-times are shared, nor on the web). The
# window and recorder modules keep the shared one: nothing they and the
# program exchange depends on which copy made it (the strings' and objects'
# memory is the C library's; one unwinder, libgcc_s, for both).
add_library(demo_program INTERFACE)
add_library(demo::program ALIAS demo_program)
if(DEMO_STATIC_CXX_RUNTIME AND NOT DEMO_SANITIZE AND NOT DEMO_FUZZ AND NOT EMSCRIPTEN)
  target_link_options(demo_program INTERFACE -static-libstdc++)
endif()
