# The fuzz targets (QX_FUZZ, on in the clang sanitizer build): the libraries already carry
# libFuzzer's coverage hooks, AddressSanitizer and UBSan, and each qx_fuzz target is a
# libFuzzer program. Its seed corpus lives in fuzz/corpus/<target>/ and the inputs that once
# crashed it in fuzz/regressions/<target>/; one CTest case per target runs it over both
# (scripts/fuzz --regression), so every input ever kept stays checked.
include_guard(GLOBAL)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT QX_SANITIZE)
  message(FATAL_ERROR "QX_FUZZ needs the clang sanitizer build (CC=clang CXX=clang++ "
                      "-DQX_SANITIZE=ON): libFuzzer is part of clang")
endif()
enable_testing()

# Every input a regression case runs must finish within this (a hang counts as a failure).
set(QX_FUZZ_INPUT_TIMEOUT 10)
add_custom_target(qx_fuzz_all)

# qx_fuzz(<target> SOURCES ... [DEPS ...] [PKG ...])
# A libFuzzer program over one reader of outside bytes. A dictionary of the format's keywords
# sits beside its source as <target>.dict; scripts/fuzz hands it over.
function(qx_fuzz target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${QX_LIB_COMPILE_OPTIONS})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  if(A_PKG)
    qx_pkg_link(${target} PRIVATE ${A_PKG})
  endif()
  target_compile_definitions(${target} PRIVATE QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(qx_fuzz_all ${target})
  # scripts/fuzz finds each target's program here.
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzz_targets/${target}" CONTENT "$<TARGET_FILE:${target}>\n")
  add_test(NAME fuzz.${target}
    COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run_inputs.sh $<TARGET_FILE:${target}>
            ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target} ${CMAKE_SOURCE_DIR}/fuzz/regressions/${target})
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT 170
    ENVIRONMENT "LC_ALL=C.UTF-8;QX_FUZZ_INPUT_TIMEOUT=${QX_FUZZ_INPUT_TIMEOUT};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
