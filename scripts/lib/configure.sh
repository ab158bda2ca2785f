# Sourced by scripts/test and scripts/fuzz: the one sanitizer configuration both run from.
# With clang it is the fuzz build too (libFuzzer's hooks on the libraries, the fuzz targets
# built beside the tests); without clang it falls back to GCC and leaves the fuzz targets out.

qx_have_fuzzer() {
  command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1 || return 1
  local dir ok=0
  dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$dir/t.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1 || ok=1
  rm -rf "$dir"
  return $ok
}

# qx_configure_asan <build folder>
qx_configure_asan() {
  local build=$1 cc=gcc cxx=g++
  if qx_have_fuzzer; then cc=clang; cxx=clang++; fi
  # A folder configured with the other compiler is configured afresh (CMake keeps the first).
  if [ -f "$build/CMakeCache.txt" ] &&
     ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*/$cxx\$" "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
  CC=$cc CXX=$cxx cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="-O1 -g1" -DCMAKE_CXX_FLAGS="-O1 -g1" -DQX_SANITIZE=ON >/dev/null
}

# Whether a configured folder built the fuzz targets.
qx_has_fuzz() { grep -q '^QX_FUZZ:BOOL=ON' "$1/CMakeCache.txt" 2>/dev/null; }
