// The reader books of the fixture script (12 pages at 1.0 and 1.2, outlines leading to pages
// 1, 5 and 9), which come with the other fixture packages (ktvf_testutil.h), and the 1.0 book
// in a 1.0 container ("reader_v10_pkg10.ktvf"), which a private copy can save again.
#pragma once
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace edit_test {

/// Fails the test when the reader books are missing from the fixture folder.
inline void EnsureReaderBooks() {
  for (const char* name : {"reader_v12.ktvf", "reader_v10_pkg10.ktvf"})
    ASSERT_EQ(0, access((ktvf_test::Fixtures() + "/" + name).c_str(), R_OK)) << name;
}

}  // namespace edit_test
