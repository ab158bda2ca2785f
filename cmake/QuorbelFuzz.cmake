# The fuzz targets (QX_FUZZ, on in the clang sanitizer build): the libraries already carry
# libFuzzer's coverage hooks, AddressSanitizer and UBSan, and each qx_fuzz target is a
# libFuzzer program. Its seed corpus lives in fuzz/corpus/<target>/ (and the large seeds the
# build makes in <build>/fuzz-large/<target>/), the inputs that once crashed it in
# fuzz/regressions/<target>/; one CTest case per target runs it over all of them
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

# The large seeds (tens to hundreds of KB) are made by the build, never kept in the tree:
# fuzz/make_corpus.sh --large writes <build>/fuzz-large/<target>/ from the tests' generators
# (python3 alone), again whenever one of them changes.
set(QX_FUZZ_LARGE_DIR "${CMAKE_BINARY_DIR}/fuzz-large")
file(GLOB_RECURSE qx_fuzz_seed_makers CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/tests/*.py" "${CMAKE_SOURCE_DIR}/tools/*.py" "${CMAKE_SOURCE_DIR}/fuzz/*.py")
add_custom_command(OUTPUT "${QX_FUZZ_LARGE_DIR}/.made"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${QX_FUZZ_LARGE_DIR}"
  COMMAND bash "${CMAKE_SOURCE_DIR}/fuzz/make_corpus.sh" --large "${QX_FUZZ_LARGE_DIR}"
  COMMAND ${CMAKE_COMMAND} -E touch "${QX_FUZZ_LARGE_DIR}/.made"
  DEPENDS "${CMAKE_SOURCE_DIR}/fuzz/make_corpus.sh" ${qx_fuzz_seed_makers}
  COMMENT "Making the large fuzz seeds"
  VERBATIM)
add_custom_target(qx_fuzz_large_seeds ALL DEPENDS "${QX_FUZZ_LARGE_DIR}/.made")
add_dependencies(qx_fuzz_all qx_fuzz_large_seeds)

# qx_fuzz(<target> SOURCES ... [DEPS ...] [PKG ...] [MALLOC_FLOOR_MB n])
# A libFuzzer program over one reader of outside bytes. A dictionary of the format's keywords
# sits beside its source as <target>.dict; scripts/fuzz hands it over. Every run of it has a
# bound on a single allocation (fuzz/malloc_limit.sh): proportional to its largest input, at
# least MALLOC_FLOOR_MB (32 by default) for a target whose libraries allocate large fixed
# buffers of their own.
function(qx_fuzz target)
  cmake_parse_arguments(A "" "MALLOC_FLOOR_MB" "SOURCES;DEPS;PKG" ${ARGN})
  if(NOT A_MALLOC_FLOOR_MB)
    set(A_MALLOC_FLOOR_MB 32)
  endif()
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
  # scripts/fuzz finds each target's program here, and its allocation floor on the next line.
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzz_targets/${target}"
       CONTENT "$<TARGET_FILE:${target}>\n${A_MALLOC_FLOOR_MB}\n")
  add_test(NAME fuzz.${target}
    COMMAND ${CMAKE_SOURCE_DIR}/fuzz/run_inputs.sh $<TARGET_FILE:${target}>
            ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target} ${QX_FUZZ_LARGE_DIR}/${target}
            ${CMAKE_SOURCE_DIR}/fuzz/regressions/${target})
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT 170
    ENVIRONMENT "LC_ALL=C.UTF-8;QX_FUZZ_INPUT_TIMEOUT=${QX_FUZZ_INPUT_TIMEOUT};QX_FUZZ_MALLOC_FLOOR_MB=${A_MALLOC_FLOOR_MB};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
