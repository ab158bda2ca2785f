# Helpers every folder's CMakeLists.txt uses, so a folder says only what it holds and links.
include_guard(GLOBAL)
set(QX_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

# Unity compiles: a target's C++ sources are compiled QX_UNITY_BATCH at a time, each batch one
# translation unit that includes them, so the headers they share are parsed once per batch.
# The batch files name their sources relative to themselves, so a clean clone in another
# folder compiles the same text and reuses the compiler cache. A target whose sources clash
# when joined (two helpers of one name in unnamed namespaces) gives NO_UNITY.
set(QX_SANITIZE_O0_FOLDERS iphone CACHE STRING
    "Source folders whose libraries the sanitizer build compiles without optimisation")

option(QX_UNITY "Compile each target's sources in batches (unity builds)" ON)
option(QX_UNITY_LIBS "Unity builds for libraries too" ON)
set(QX_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

# Common to every target: its sources, and the source root for includes (each target takes it
# itself; none hands it on). UNITY joins the C++ sources into batches.
function(qx_target_sources target)
  cmake_parse_arguments(A "UNITY" "" "" ${ARGN})
  set(srcs ${A_UNPARSED_ARGUMENTS})
  if(A_UNITY AND QX_UNITY)
    set(joined "")
    set(rest "")
    foreach(src IN LISTS srcs)
      if(src MATCHES "\\.cpp$")
        list(APPEND joined "${src}")
      else()
        list(APPEND rest "${src}")
      endif()
    endforeach()
    list(LENGTH joined n)
    if(n GREATER 1)
      math(EXPR batches "(${n} + ${QX_UNITY_BATCH} - 1) / ${QX_UNITY_BATCH}")
      math(EXPR size "(${n} + ${batches} - 1) / ${batches}")
      set(made "")
      set(text "")
      set(k 0)
      set(b 0)
      foreach(src IN LISTS joined)
        get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        file(RELATIVE_PATH rel "${CMAKE_CURRENT_BINARY_DIR}/unity" "${abs}")
        string(APPEND text "#include \"${rel}\"\n")
        math(EXPR k "${k} + 1")
        if(k EQUAL size)
          set(out "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${b}.cpp")
          file(CONFIGURE OUTPUT "${out}" CONTENT "${text}" @ONLY)
          list(APPEND made "${out}")
          set(text "")
          set(k 0)
          math(EXPR b "${b} + 1")
        endif()
      endforeach()
      if(NOT text STREQUAL "")
        set(out "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${b}.cpp")
        file(CONFIGURE OUTPUT "${out}" CONTENT "${text}" @ONLY)
        list(APPEND made "${out}")
      endif()
      # GCC takes an included source for a header and warns of every type in an unnamed
      # namespace that a named one (a test's class) derives from; in a batch that says nothing.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties(${made} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
      set(srcs ${rest} ${made})
      # The joined sources stay in the target for editors, compiled only through their batch.
      set_source_files_properties(${joined} PROPERTIES HEADER_FILE_ONLY ON)
      list(APPEND srcs ${joined})
    endif()
  endif()
  target_sources(${target} PRIVATE ${srcs})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# qx_library(<target> SOURCES ... [DEPS ...] [PKG ...])
# One static library per source folder. DEPS are targets or imported libraries linked publicly;
# PKG are pkg-config module names linked publicly (e.g. libcurl sqlite3). A library names its
# own dependencies here, in its own folder: nobody links to it from outside.
function(qx_library target)
  cmake_parse_arguments(A "NO_UNITY" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_library(${target} STATIC)
  if(A_NO_UNITY OR NOT QX_UNITY_LIBS)
    qx_target_sources(${target} ${A_SOURCES})
  else()
    qx_target_sources(${target} UNITY ${A_SOURCES})
  endif()
  if(QX_LIB_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${QX_LIB_COMPILE_OPTIONS})
  endif()
  # Screens are glue over the UI layer, which does the drawing: in the sanitizer build they
  # compile without optimisation, which takes about a third off their compile, most of the
  # tree's, and costs the screen tests little.
  if(QX_SANITIZE)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    foreach(prefix IN LISTS QX_SANITIZE_O0_FOLDERS)
      if(rel MATCHES "^${prefix}(/|$)")
        target_compile_options(${target} PRIVATE -O0)
      endif()
    endforeach()
  endif()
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

# What every test process finds first in PATH: the python3 the build chose (see the root
# CMakeLists.txt), so scripts the tests run use it too.
set(QX_TEST_ENV_MOD "")
if(Python3_EXECUTABLE)
  get_filename_component(qx_python_dir "${Python3_EXECUTABLE}" DIRECTORY)
  set(QX_TEST_ENV_MOD "PATH=path_list_prepend:${qx_python_dir}")
endif()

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

# Test sources share one precompiled header (GoogleTest and the standard library), built once
# by qx_test_pch and reused by every test target: parsing GoogleTest alone costs about three
# CPU-seconds per translation unit. Its flags match the test targets' (the same options, -fPIE
# as in a program), which a precompiled header must. For the compiler cache the header carries
# no timestamps and the cache accepts it (see the launcher in the root CMakeLists.txt).
option(QX_PCH "Precompile the headers test sources share" ON)
set(QX_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <map> <memory> <set> <sstream> <string> <thread> <utility> <vector>
    CACHE STRING "Headers precompiled for test sources")

# GCC refuses a precompiled header when a macro is defined for the source and not for the
# header: SDL's compile flags define _REENTRANT, so every test source and the header define it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QX_TEST_PCH_DEFINES _REENTRANT)
endif()

# clang's driver finds <header>.pch beside a header given with -include, so the header is
# named the way GCC's is: an option the compiler cache rewrites relative to the source root,
# where CMake's -Xclang form would key every compile with this checkout's path.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()

function(qx_test_pch_target)
  if(NOT QX_PCH OR TARGET qx_test_pch)
    return()
  endif()
  set(src "${CMAKE_BINARY_DIR}/qx_test_pch.cpp")
  file(CONFIGURE OUTPUT "${src}" CONTENT "// Generated: hosts the test sources' precompiled header.\n")
  add_library(qx_test_pch OBJECT "${src}")
  # Programs compile position-independent as executables (-fPIE), which the header must match.
  set_target_properties(qx_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(qx_test_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  target_link_libraries(qx_test_pch PRIVATE GTest::gtest)
  if(QX_TEST_COMPILE_OPTIONS)
    target_compile_options(qx_test_pch PRIVATE ${QX_TEST_COMPILE_OPTIONS})
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(qx_test_pch PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  if(QX_TEST_PCH_DEFINES)
    target_compile_definitions(qx_test_pch PRIVATE ${QX_TEST_PCH_DEFINES})
  endif()
  target_precompile_headers(qx_test_pch PRIVATE ${QX_TEST_PCH_HEADERS})
  # The header embeds this build folder's path, so the cache would miss every test compile in
  # a clone at another path. It hashes <header>.sum instead when there is one: what the header
  # is made of (the compiler, its flags and the headers' preprocessed text), the same in every
  # checkout. The header itself is compiled uncached, so it always names this folder.
  set_target_properties(qx_test_pch PROPERTIES CXX_COMPILER_LAUNCHER "")
  get_target_property(gtest_dirs GTest::gtest INTERFACE_INCLUDE_DIRECTORIES)
  set(probe "${CMAKE_BINARY_DIR}/CMakeFiles/qx_test_pch_text.cpp")
  set(text "")
  foreach(h IN LISTS QX_TEST_PCH_HEADERS)
    string(APPEND text "#include ${h}\n")
  endforeach()
  file(WRITE "${probe}" "${text}")
  set(dirs "")
  foreach(dir IN LISTS gtest_dirs)
    if(dir)
      list(APPEND dirs "-I${dir}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 ${dirs} -E -P "${probe}"
    OUTPUT_VARIABLE headers_text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "QX_PCH: the precompiled headers do not preprocess (${rc})")
  endif()
  string(MD5 sum "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_CXX_FLAGS}
    ${QX_TEST_COMPILE_OPTIONS} ${QX_TEST_PCH_DEFINES} ${QX_SANITIZE} ${QX_TSAN} ${headers_text}")
  foreach(ext pch gch)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/CMakeFiles/qx_test_pch.dir/cmake_pch.hxx.${ext}.sum"
         CONTENT "${sum}\n")
  endforeach()
endfunction()

# qx_test(<target> SOURCES ... [DEPS ...] [PKG ...] [TIMEOUT s] [LOCK name] [BATCH n]
#          [PACK n] [NO_UNITY])
# A GoogleTest executable whose tests become CTest cases, each run in a process of its own
# with its own data root under $TMPDIR and the C.UTF-8 locale. By default suites that follow
# each other share a case of at most 24 tests (PACK n sets the size; a larger suite is split
# into runs of at most n), so fonts, the run loop and the sanitizer runtime start once per
# case rather than once per suite or test: a sanitizer process that loads the media and UI
# libraries costs about a CPU-second before its first test, more than most tests. BATCH n instead makes every suite a case of its own
# (split into runs of at most n): for suites that need a fresh process, or tests so heavy that
# each should be a case. Cases of binaries naming the same LOCK never run at the same time.
function(qx_test target)
  cmake_parse_arguments(A "NO_UNITY" "TIMEOUT;BATCH;PACK;LOCK" "SOURCES;DEPS;PKG" ${ARGN})
  add_executable(${target})
  if(A_NO_UNITY)
    qx_target_sources(${target} ${A_SOURCES})
  else()
    qx_target_sources(${target} UNITY ${A_SOURCES})
  endif()
  target_link_libraries(${target} PRIVATE ${A_DEPS} qx_test_main GTest::gtest GTest::gmock)
  if(A_PKG)
    qx_pkg_link(${target} PRIVATE ${A_PKG})
  endif()
  qx_relative_dirs(${target})
  if(QX_TEST_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${QX_TEST_COMPILE_OPTIONS})
  endif()
  if(TARGET qx_test_pch)
    target_precompile_headers(${target} REUSE_FROM qx_test_pch)
    if(QX_TEST_PCH_DEFINES)
      target_compile_definitions(${target} PRIVATE ${QX_TEST_PCH_DEFINES})
    endif()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(NOT A_PACK AND NOT A_BATCH)
    set(A_PACK 24)
  endif()
  if(A_PACK)
    set(A_BATCH ${A_PACK})
  endif()
  set(env "LC_ALL=C.UTF-8" "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "QX_BINARY_DIR=${CMAKE_BINARY_DIR}"
      # A smaller quarantine than the default 256 MB: screen tests free image buffers of
      # megabytes, and a quarantine that never hands memory back costs them half their time
      # in fresh pages; 64 MB still holds every buffer a test has freed recently.
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:quarantine_size_mb=64"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(QX_TEST_TMPDIR)
    list(APPEND env "TMPDIR=${QX_TEST_TMPDIR}")
  endif()
  if(QX_TSAN)
    list(APPEND env "TSAN_OPTIONS=suppressions=${QX_CMAKE_DIR}/tsan.supp:second_deadlock_stack=1")
  endif()
  set(exe "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(WRITE "${include_file}"
    "set(QX_EXE [==[${exe}]==])\n"
    "set(QX_TARGET [==[${target}]==])\n"
    "set(QX_INCLUDE_FILE [==[${include_file}]==])\n"
    "set(QX_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "set(QX_TIMEOUT ${A_TIMEOUT})\n"
    "set(QX_BATCH ${A_BATCH})\n"
    "set(QX_PACK \"${A_PACK}\")\n"
    "set(QX_LOCK \"${A_LOCK}\")\n"
    "set(QX_ENV [==[${env}]==])\n"
    "set(QX_ENV_MOD [==[${QX_TEST_ENV_MOD}]==])\n"
    "include([==[${QX_CMAKE_DIR}/QxTestSuites.cmake]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  # Listing a sanitizer binary's tests costs it a process start: done after its link, in
  # parallel, rather than one binary after another when CTest starts.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DQX_LIST_ONLY=ON -P "${include_file}" VERBATIM)
endfunction()

# qx_bench(<target> SOURCES ... [DEPS ...] [PKG ...]): a Google Benchmark executable; built by
# scripts/test, run by hand (scripts/bench).
function(qx_bench target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_executable(${target})
  qx_target_sources(${target} ${A_SOURCES})
  target_link_options(${target} PRIVATE ${QX_ALLOCATOR_LINK})
  target_link_libraries(${target} PRIVATE ${A_DEPS} qx_bench_support benchmark::benchmark)
  if(A_PKG)
    qx_pkg_link(${target} PRIVATE ${A_PKG})
  endif()
  target_compile_definitions(${target} PRIVATE
    QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QX_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# The loader looks each symbol up along the process's libraries in the order the program names
# them, and most lookups at start end in libcrypto and SQLite binding their own symbols
# (thousands each), or in the C and C++ runtimes: named first, those walks are short. The
# runtimes keep their order among themselves (libm before libc, which both define a few
# functions), no other library defines a symbol of any of them but the allocator below, which
# stands first among them for that reason, and --as-needed still drops libcrypto and SQLite from
# a program that does not call them. The sanitizer builds keep the driver's order: their
# runtimes must come first.
#
# Outside the sanitizer builds (whatever the build type), the programs and benchmarks allocate
# through jemalloc. A book's open, copy and save make and drop a few hundred thousand small
# objects (texts, names, attribute values, map nodes); with glibc's malloc a fifth of a page
# copy's instructions went to malloc and free, most of them consolidating and re-splitting
# freed chunks. Named before the C runtime, it answers every
# malloc and free of the process, those of the C and C++ runtimes and of every library
# included. The sanitizer builds keep their own allocators, and the tests keep glibc's: they
# read its heap figures (mallinfo2, malloc_usable_size).
set(QX_PROGRAM_LIBRARY_ORDER "")
set(QX_ALLOCATOR_LINK "")
if(NOT QX_SANITIZE AND NOT QX_TSAN)
  find_library(QX_JEMALLOC_LIBRARY NAMES jemalloc)
  if(NOT QX_JEMALLOC_LIBRARY)
    message(FATAL_ERROR "jemalloc not found: scripts/setup installs libjemalloc-dev")
  endif()
  set(QX_ALLOCATOR_LINK -Wl,--push-state,--no-as-needed ${QX_JEMALLOC_LIBRARY} -Wl,--pop-state)
  set(QX_PROGRAM_LIBRARY_ORDER -lcrypto -lsqlite3
      -Wl,--push-state,--no-as-needed ${QX_JEMALLOC_LIBRARY} -l:libm.so.6 -lstdc++
      -l:libgcc_s.so.1 -l:libc.so.6 -Wl,--pop-state)
endif()

# qx_program(<target> SOURCES ... [DEPS ...] [PKG ...]): a command-line program (tools, the app).
# A program needs only the shared libraries its code calls: the static libraries it links name
# every library of theirs, and each one named costs the loader at every start (a reader drawing
# one PDF page would map the media player's two hundred).
function(qx_program target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_executable(${target})
  qx_target_sources(${target} ${A_SOURCES})
  target_link_options(${target} PRIVATE -Wl,--as-needed ${QX_PROGRAM_LIBRARY_ORDER})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  if(A_PKG)
    qx_pkg_link(${target} PRIVATE ${A_PKG})
  endif()
endfunction()
