# Helpers every folder's CMakeLists.txt uses, so a folder says only what it holds and links.
include_guard(GLOBAL)

# qx_library(<target> SOURCES ... [DEPS ...] [PKG ...])
# One static library per source folder. DEPS are targets or imported libraries linked publicly;
# PKG are pkg-config module names linked publicly (e.g. libcurl sqlite3).
function(qx_library target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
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

# qx_test(<target> SOURCES ... [DEPS ...] [PKG ...] [TIMEOUT s] [SERIAL])
# A GoogleTest executable; each TEST becomes a CTest case. Tests run with a fresh data root
# under the build tree and the C.UTF-8 locale.
function(qx_test target)
  cmake_parse_arguments(A "SERIAL" "TIMEOUT" "SOURCES;DEPS;PKG" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_DEPS} qx_test_main GTest::gtest GTest::gmock)
  if(A_PKG)
    qx_pkg_link(${target} PRIVATE ${A_PKG})
  endif()
  target_compile_definitions(${target} PRIVATE
    QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(props TIMEOUT ${A_TIMEOUT}
      ENVIRONMENT "LC_ALL=C.UTF-8;QX_SOURCE_DIR=${CMAKE_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(A_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props})
endfunction()

# qx_bench(<target> SOURCES ... [DEPS ...] [PKG ...]): a Google Benchmark executable; built by
# scripts/test, run by hand (scripts/bench).
function(qx_bench target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_DEPS} qx_bench_support benchmark::benchmark)
  if(A_PKG)
    qx_pkg_link(${target} PRIVATE ${A_PKG})
  endif()
  target_compile_definitions(${target} PRIVATE
    QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QX_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# qx_program(<target> SOURCES ... [DEPS ...] [PKG ...]): a command-line program (tools, the app).
function(qx_program target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKG" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  if(A_PKG)
    qx_pkg_link(${target} PRIVATE ${A_PKG})
  endif()
endfunction()
