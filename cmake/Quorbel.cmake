# Helpers every folder's CMakeLists.txt uses, so a folder says only what it holds and links.
include_guard(GLOBAL)
set(QX_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# Sources are compiled in batches (one translation unit per batch): the sanitizer build spends
# most of its time generating the same inline and template code once per file. The batch files
# include their sources by a path relative to the source root, so a clean clone elsewhere
# compiles the same text and hits the compiler cache the work tree filled.
option(QX_UNITY "Compile each target's sources in batches" ON)
set(QX_UNITY_BATCH 8 CACHE STRING "Sources per batch when QX_UNITY is on")

# qx_unity_sources(<target> <out-var> source...): the sources to compile for <target>. A source
# with its own compile definitions, or marked QX_NO_UNITY, is compiled alone.
function(qx_unity_sources target out)
  if(NOT QX_UNITY)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result)
  set(batch)
  set(index 0)
  set(flush_code [[
    list(LENGTH batch n)
    if(n EQUAL 1)
      list(APPEND result "${CMAKE_SOURCE_DIR}/${batch}")
    elseif(n GREATER 1)
      set(text "// Generated: one translation unit for several sources of ${target}.\n")
      foreach(rel IN LISTS batch)
        string(APPEND text "#include \"${rel}\"\n")
      endforeach()
      set(unity "${CMAKE_CURRENT_BINARY_DIR}/${target}_batch${index}.cpp")
      file(CONFIGURE OUTPUT "${unity}" CONTENT "${text}" @ONLY)
      list(APPEND result "${unity}")
      math(EXPR index "${index} + 1")
    endif()
    set(batch)
  ]])
  foreach(src IN LISTS ARGN)
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_source_file_property(defs "${abs}" COMPILE_DEFINITIONS)
    get_source_file_property(alone "${abs}" QX_NO_UNITY)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${abs}")
    if(NOT abs MATCHES "\\.(cpp|cc)$" OR rel MATCHES "^\\.\\." OR defs OR alone)
      list(APPEND result "${abs}")
      continue()
    endif()
    list(APPEND batch "${rel}")
    list(LENGTH batch n)
    if(n GREATER_EQUAL QX_UNITY_BATCH)
      cmake_language(EVAL CODE "${flush_code}")
    endif()
  endforeach()
  cmake_language(EVAL CODE "${flush_code}")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Common to every target: the source root for includes (each target takes it itself; none hands
# it on), and no unity batching when the folder asks for NO_UNITY.
function(qx_target_sources target no_unity)
  if(no_unity)
    target_sources(${target} PRIVATE ${ARGN})
  else()
    qx_unity_sources(${target} srcs ${ARGN})
    target_sources(${target} PRIVATE ${srcs})
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# qx_library(<target> SOURCES ... [DEPS ...] [PKG ...] [NO_UNITY])
# One static library per source folder. DEPS are targets or imported libraries linked publicly;
# PKG are pkg-config module names linked publicly (e.g. libcurl sqlite3). A library names its
# own dependencies here, in its own folder: nobody links to it from outside.
function(qx_library target)
  cmake_parse_arguments(A "NO_UNITY" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_library(${target} STATIC)
  qx_target_sources(${target} "${A_NO_UNITY}" ${A_SOURCES})
  if(A_DEPS)
    target_link_libraries(${target} PUBLIC ${A_DEPS})
  endif()
  if(A_PKG)
    qx_pkg_link(${target} PUBLIC ${A_PKG})
  endif()
endfunction()

# qx_pkg_link(<target> <PUBLIC|PRIVATE> module...): link pkg-config modules as imported targets.
function(qx_pkg_link target scope)
  find_package(PkgConfig REQUIRED)
  foreach(mod IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "qxpkg_${mod}" var)
    if(NOT TARGET PkgConfig::${var})
      pkg_check_modules(${var} REQUIRED IMPORTED_TARGET GLOBAL ${mod})
    endif()
    target_link_libraries(${target} ${scope} PkgConfig::${var})
  endforeach()
endfunction()

# Paths compiled into tests and benchmarks are relative to the folder they run in (CTest's
# working directory), so the compile command is the same in every checkout.
function(qx_relative_dirs target)
  file(RELATIVE_PATH src "${CMAKE_CURRENT_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
  file(RELATIVE_PATH bin "${CMAKE_CURRENT_BINARY_DIR}" "${CMAKE_BINARY_DIR}")
  if(src STREQUAL "")
    set(src ".")
  endif()
  if(bin STREQUAL "")
    set(bin ".")
  endif()
  target_compile_definitions(${target} PRIVATE QX_SOURCE_DIR="${src}" QX_BINARY_DIR="${bin}")
endfunction()

# qx_test(<target> SOURCES ... [DEPS ...] [PKG ...] [TIMEOUT s] [SERIAL] [NO_UNITY]
#         [BATCH n])
# A GoogleTest executable. Each test suite becomes a CTest case (split into runs of at most
# BATCH tests, 40 by default), so fonts, the run loop and the sanitizer runtime start once per
# case rather than once per test. Each case gets its own data root under $TMPDIR and the
# C.UTF-8 locale.
function(qx_test target)
  cmake_parse_arguments(A "SERIAL;NO_UNITY" "TIMEOUT;BATCH" "SOURCES;DEPS;PKG" ${ARGN})
  add_executable(${target})
  qx_target_sources(${target} "${A_NO_UNITY}" ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_DEPS} qx_test_main GTest::gtest GTest::gmock)
  if(A_PKG)
    qx_pkg_link(${target} PRIVATE ${A_PKG})
  endif()
  qx_relative_dirs(${target})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(NOT A_BATCH)
    set(A_BATCH 40)
  endif()
  set(env "LC_ALL=C.UTF-8" "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "QX_BINARY_DIR=${CMAKE_BINARY_DIR}"
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(QX_TEST_TMPDIR)
    list(APPEND env "TMPDIR=${QX_TEST_TMPDIR}")
  endif()
  set(exe "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(WRITE "${include_file}"
    "set(QX_EXE [==[${exe}]==])\n"
    "set(QX_TARGET [==[${target}]==])\n"
    "set(QX_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "set(QX_TIMEOUT ${A_TIMEOUT})\n"
    "set(QX_BATCH ${A_BATCH})\n"
    "set(QX_SERIAL \"${A_SERIAL}\")\n"
    "set(QX_ENV [==[${env}]==])\n"
    "include([==[${QX_CMAKE_DIR}/QxTestSuites.cmake]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# qx_bench(<target> SOURCES ... [DEPS ...] [PKG ...]): a Google Benchmark executable; built by
# scripts/test, run by hand (scripts/bench).
function(qx_bench target)
  cmake_parse_arguments(A "NO_UNITY" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_executable(${target})
  qx_target_sources(${target} "${A_NO_UNITY}" ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_DEPS} qx_bench_support benchmark::benchmark)
  if(A_PKG)
    qx_pkg_link(${target} PRIVATE ${A_PKG})
  endif()
  target_compile_definitions(${target} PRIVATE
    QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QX_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# qx_program(<target> SOURCES ... [DEPS ...] [PKG ...]): a command-line program (tools, the app).
function(qx_program target)
  cmake_parse_arguments(A "NO_UNITY" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_executable(${target})
  qx_target_sources(${target} "${A_NO_UNITY}" ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  if(A_PKG)
    qx_pkg_link(${target} PRIVATE ${A_PKG})
  endif()
endfunction()
