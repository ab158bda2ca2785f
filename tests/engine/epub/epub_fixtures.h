// The sample books and sheets the EPUB kit tests generate with the scripts beside them, and
// the wide paths the kit takes.
#pragma once
#include "engine/base/DKCodeConvert.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace epub_test {

/// A UTF-8 path as the kit's wide string.
inline std::wstring Widen(const std::string& s) {
  std::unique_ptr<wchar_t[]> w(dk::CharToWChar(s.c_str(), 0));
  return w.get();
}

/// Runs tests/engine/epub/<script> to write its files into dir, args after dir; the test
/// fails when the script does not exit 0.
inline void MakeFixtures(const char* script, const std::string& dir, const std::string& args = "") {
  const std::string cmd = "python3 -B " + qx::test::SourceDir() + "/tests/engine/epub/" + script + " " +
                          dir + args;
  ASSERT_EQ(0, std::system(cmd.c_str()));
}

/// A fresh folder with what `script` writes into it; a suite makes one for all its tests.
inline std::unique_ptr<qx::test::TempDir> FixtureDir(const char* script, const std::string& args = "") {
  auto dir = std::make_unique<qx::test::TempDir>();
  MakeFixtures(script, dir->path(), args);
  return dir;
}

}  // namespace epub_test
