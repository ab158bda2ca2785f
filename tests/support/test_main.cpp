// main() of every test binary: a private data root for the run, then GoogleTest.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  qx::test::TempDir root;
  qx::SetDataRoot(root.path() + "/data");
  setenv("QX_DATA_ROOT", (root.path() + "/data").c_str(), 1);
  return RUN_ALL_TESTS();
}
