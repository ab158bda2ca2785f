// The packages the fixture scripts of this folder write, each script run once per test binary.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "tests/support/testenv.h"

namespace units_test {

/// The path of package `name` written by `script` (a script of tests/engine/page/units).
inline std::string FixturePackage(const std::string& script, const std::string& name) {
  static std::mutex lock;
  static auto* made = new std::map<std::string, qx::test::TempDir*>();  // kept to the end
  std::lock_guard<std::mutex> guard(lock);
  qx::test::TempDir*& dir = (*made)[script];
  if (!dir) {
    dir = new qx::test::TempDir();
    std::string out;
    EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/page/units/" + script + " " + dir->path(),
                                      &out))
        << out;
  }
  return *dir / name;
}

/// The path of fixture `name` ("units.ktvf", "pages.ktvf", "levels.ktvf").
inline std::string UnitsFixture(const std::string& name) {
  return FixturePackage("units_fixtures.py", name);
}

}  // namespace units_test
