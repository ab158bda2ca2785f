// The kit's texts: the table the build puts in the kit bundle answers the kit's keys, the
// application's table fills what the kit's lacks, and a key nobody knows shows as itself.
#include "NuvraKit/Source/Shared/QXKStrings.h"

#include <cstdlib>
#include <fstream>

#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

namespace {

// Looks up texts against two tables: the kit's built bundle, found through an environment
// variable, and a small application table written to a temporary folder. One key is in both tables
// with different wording, which shows which table wins. The bundle folder and the variable are
// process-wide, so TearDown puts them back.
class KitStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("QX_BINARY_DIR");
    ASSERT_NE(nullptr, bin);
    setenv("QX_KIT_RESOURCE_DIR", (std::string(bin) + "/NuvraKitResources.bundle").c_str(), 1);
    oldBundle_ = qx::BundleDir();
    qx::SetBundleDir(app_.path());
    // The unnamed stream closes at the end of the statement, so the table is on disk before any
    // lookup.
    std::ofstream(app_.path() + "/Localizable.strings")
        << "\"STRING_APP_ONLY\" = \"from the app\";\n"
           "\"STRING_GOTOPAGE_PROMPT_LASTPAGE\" = \"app wording\";\n";
  }
  void TearDown() override {
    qx::SetBundleDir(oldBundle_);
    unsetenv("QX_KIT_RESOURCE_DIR");
  }
  qx::test::TempDir app_;
  std::string oldBundle_;
};

TEST_F(KitStrings, LookupOrder) {
  struct Row {
    const char* name;
    const char* key;
    const char* want;
  } rows[] = {
      {"kit table wins over the app's", "STRING_GOTOPAGE_PROMPT_LASTPAGE", "已经是最后一页了"},
      {"first-page prompt", "STRING_GOTOPAGE_PROMPT_FISTPAGE", "已经是第一页了"},
      {"menu title", "STRING_READING_ANNOTATION_TOOL_COPYTEXT", "复制"},
      {"app fills a key the kit lacks", "STRING_APP_ONLY", "from the app"},
      {"unknown key shows as itself", "STRING_NOBODY_HAS_THIS", "STRING_NOBODY_HAS_THIS"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.want, QXKLocalizedString(r.key)) << r.name;
}

TEST_F(KitStrings, MissingKitBundleFallsBackToApp) {
  // Overrides the path from SetUp with a folder that does not exist. The shared key now gives the
  // application's wording, and a key found only in the kit shows as itself.
  setenv("QX_KIT_RESOURCE_DIR", (app_.path() + "/absent").c_str(), 1);
  EXPECT_EQ("app wording", QXKLocalizedString("STRING_GOTOPAGE_PROMPT_LASTPAGE"));
  EXPECT_EQ("STRING_READING_ANNOTATION_TOOL_COPYTEXT",
            QXKLocalizedString("STRING_READING_ANNOTATION_TOOL_COPYTEXT"));
}

}  // namespace
