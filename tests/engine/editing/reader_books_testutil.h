// The reader books of the fixture script (12 pages at 1.0 and 1.2, outlines leading to pages
// 1, 5 and 9), written once per test binary beside the other fixture packages, and the 1.0
// book in a 1.0 container ("reader_v10_pkg10.ktvf"), which can be saved again.
#pragma once
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace edit_test {

inline void EnsureReaderBooks() {
  static const bool made = [] {
    std::string out;
    int rc = qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                      "/tests/engine/model/ktvf_fixtures.py " +
                                      ktvf_test::Fixtures() + " --reader",
                                  &out);
    EXPECT_EQ(0, rc) << out;
    if (rc == 0)
      rc = qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                    "/tests/engine/editing/goto_books.py " + ktvf_test::Fixtures(),
                                &out);
    EXPECT_EQ(0, rc) << out;
    return rc == 0;
  }();
  ASSERT_TRUE(made);
}

}  // namespace edit_test
