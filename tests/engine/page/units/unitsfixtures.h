// The packages units_fixtures.py writes, made once per test binary.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/support/testenv.h"

namespace units_test {

/// The path of fixture `name` ("units.ktvf", "pages.ktvf", "levels.ktvf").
inline std::string UnitsFixture(const std::string& name) {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/page/units/units_fixtures.py " +
                                          made->path(),
                                      &out))
        << out;
    return made;
  }();
  return *dir / name;
}

}  // namespace units_test
