// Reader kit start: folders and default settings made once, kept settings untouched, and a
// data root where the temporary folder cannot be made answers false.
#include "NuvraKit/Source/NuvraKit.h"

#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

namespace {

TEST(NuvraKitStart, PreparesFoldersAndKeepsSettings) {
  qx::test::TempDir root;
  qx::SetDataRoot(root.path());
  ASSERT_TRUE(NuvraKit::initialize());
  EXPECT_TRUE(NuvraKit::isInitialized());
  std::string settings = qx::test::ReadFile(NuvraKit::settingsPath());
  EXPECT_NE(std::string::npos, settings.find("fontSize\t18"));
  qx::test::WriteFile(NuvraKit::settingsPath(), "fontSize\t22\n");
  ASSERT_TRUE(NuvraKit::initialize());
  EXPECT_EQ("fontSize\t22\n", qx::test::ReadFile(NuvraKit::settingsPath()));
}

TEST(NuvraKitStart, UnusableTemporaryFolderFails) {
  qx::test::TempDir root;
  qx::SetDataRoot(root.path());
  ASSERT_TRUE(qx::test::WriteFile(root.path() + "/tmp", "a file where the folder goes"));
  EXPECT_FALSE(NuvraKit::initialize());
  EXPECT_FALSE(NuvraKit::isInitialized());
}

}  // namespace
