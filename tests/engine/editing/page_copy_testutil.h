// The page-copy fixture books (A and the two B's), written once per process.
#pragma once
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <string>

namespace page_copy_test {

inline const std::string& Books() {
  static auto* folder = new qx::test::TempDir();
  static const bool made = [] {
    std::string out;
    const int rc = qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                            "/tests/engine/editing/page_copy_books.py " +
                                            folder->path(),
                                        &out);
    EXPECT_EQ(0, rc) << out;
    return rc == 0;
  }();
  EXPECT_TRUE(made);
  return folder->path();
}

}  // namespace page_copy_test
