// Font wrapper: names read from real Debian fonts and from fonts crafted with fontTools
// (a symbol family that stops the reading, name strings pointing outside the table).
#include "NuvraKit/Source/Shared/ZFont.h"

#include <gtest/gtest.h>

#include "tests/support/testenv.h"

namespace {

// Reads names and metrics through the font wrapper, from fonts installed on the system and from
// crafted ones. A Python script writes the crafted fonts into a temporary folder once for the
// whole suite, and the tests only read them. The installed fonts cover real mixtures of languages,
// the crafted ones the fallbacks and damaged tables.
class ZFontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new qx::test::TempDir();
    std::string out;
    // The -B option keeps Python from writing bytecode files into the source tree, and the
    // script's output is kept to explain a failure.
    int rc = qx::test::RunCommand("/usr/bin/python3 -B " + qx::test::SourceDir() +
                                      "/tests/NuvraKit/Source/Shared/zfont_fixtures.py " +
                                      dir_->path(),
                                  &out);
    ASSERT_EQ(0, rc) << out;
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string crafted(const char* name) { return dir_->path() + "/" + name; }
  static qx::test::TempDir* dir_;
};
qx::test::TempDir* ZFontTest::dir_ = nullptr;

// Fixed paths: the tests that use them need these font packages installed, and .ttc files are
// collections holding several faces.
const char kZenHei[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kIPAGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char kUMing[] = "/usr/share/fonts/truetype/arphic/uming.ttc";

// A Chinese name is preferred for display where there is one, otherwise the English name. A
// Japanese name does not count as Chinese, so the third font still shows its English one.
TEST_F(ZFontTest, NamesOfInstalledFonts) {
  struct Case {
    const char* name;
    const char* path;
    const char* display;
    bool chinese;
    bool english;
  };
  const Case kCases[] = {
      {"WenQuanYi: its Chinese full name", kZenHei, "文泉驿正黑", true, true},
      {"DejaVu: English only", kDejaVu, "DejaVu Sans", false, true},
      {"IPAGothic: Japanese and English names give English", kIPAGothic, "IPAGothic", false,
       true},
      {"AR PL UMing: English name", kUMing, "AR PL UMing CN", false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ZFont> font = ZFont::fontWithURL(c.path, "key", "uiName", 12.0f);
    ASSERT_TRUE(font);
    EXPECT_EQ(c.display, font->displayName());
    EXPECT_EQ(c.chinese, font->hasChnFontInfo());
    EXPECT_EQ(c.english, font->hasEngFontInfo());
    EXPECT_FALSE(font->isSymbol());
    EXPECT_FALSE(font->familyName().empty());
    EXPECT_FALSE(font->postScriptName().empty());
  }
}

// A font with a Chinese name sorts before one without, and swapping the two flips the sign. For a
// font without such a name getChnFontName gives empty text, with no fallback to English.
TEST_F(ZFontTest, ChineseNameOrdersFirst) {
  auto zenhei = ZFont::fontWithURL(kZenHei, "", "", 12.0f);
  auto dejavu = ZFont::fontWithURL(kDejaVu, "", "", 12.0f);
  ASSERT_TRUE(zenhei && dejavu);
  EXPECT_LT(zenhei->compare(*dejavu), 0);
  EXPECT_GT(dejavu->compare(*zenhei), 0);
  EXPECT_EQ("文泉驿正黑", ZFont::getChnFontName(kZenHei));
  EXPECT_EQ("", ZFont::getChnFontName(kDejaVu));
}

TEST_F(ZFontTest, CraftedNameTables) {
  struct Case {
    const char* name;
    const char* file;
    bool symbol;
    const char* family;
    const char* postScript;
    const char* chinese;
    const char* notNull;
  };
  // The flag changes how much is read. The emoji font keeps its family name but has no PostScript
  // name, since reading stops there. With no usable names at all, the last resort for display is
  // the word "Symbol".
  const Case kCases[] = {
      {"plain: Chinese name shown", "plain.ttf", false, "Crafted Plain", "CraftedPlain-Regular",
       "方正测试", "方正测试"},
      {"Emoji family: symbol, nothing read after it", "emoji.ttf", true, "Crafted Emoji", "", "",
       "Crafted Emoji"},
      {"offsets outside the table: no names", "badoffsets.ttf", true, "", "", "", "Symbol"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto font = ZFont::fontWithURL(crafted(c.file), "", "", 10.0f);
    ASSERT_TRUE(font);
    EXPECT_EQ(c.symbol, font->isSymbol());
    EXPECT_EQ(c.family, font->familyName());
    EXPECT_EQ(c.postScript, font->postScriptName());
    EXPECT_EQ(c.chinese, font->chnFontName());
    EXPECT_EQ(c.notNull, font->getNotNullDisplayName());
  }
}

// When the file supplies no name, the caller's platform name comes first and the key name second.
// The longer description joins display name and PostScript name with a colon, and leaves the colon
// out when there is no PostScript name.
TEST_F(ZFontTest, DisplayNameFallsBackToPlatformThenKeyName) {
  auto withUi = ZFont::fontWithURL(crafted("badoffsets.ttf"), "Key", "UIName", 10.0f);
  auto withKey = ZFont::fontWithURL(crafted("badoffsets.ttf"), "Key", "", 10.0f);
  ASSERT_TRUE(withUi && withKey);
  EXPECT_EQ("UIName", withUi->displayName());
  EXPECT_EQ("Key", withKey->displayName());
  EXPECT_EQ("Key", withKey->getDisplayNameWithDiscription());
  auto plain = ZFont::fontWithURL(crafted("plain.ttf"), "", "", 10.0f);
  EXPECT_EQ("方正测试:CraftedPlain-Regular", plain->getDisplayNameWithDiscription());
}

// Metrics are scaled to the point size and the descender is negative, below the baseline. Doubling
// the size from 10 to 20 doubles the ascender from 8 to 16.
TEST_F(ZFontTest, MetricsAtPointSize) {
  auto font = ZFont::fontWithURL(crafted("plain.ttf"), "", "", 10.0f);
  ASSERT_TRUE(font);
  EXPECT_FLOAT_EQ(0.01f, font->ratio());
  EXPECT_EQ(8, font->ascender());
  EXPECT_EQ(-2, font->descender());
  EXPECT_EQ(10, font->leading());
  EXPECT_EQ(7, font->capHeight());
  EXPECT_EQ(5, font->xHeight());
  // Asking for the size the font already has gives null, not a copy, so a caller has to go on
  // using the original.
  EXPECT_EQ(nullptr, font->fontWithSize(10.0f));
  auto bigger = font->fontWithSize(20.0f);
  ASSERT_TRUE(bigger);
  EXPECT_EQ(16, bigger->ascender());
  EXPECT_FALSE(bigger->isEqual(*font));
  EXPECT_TRUE(font->isEqual(*font));
}

// An empty path, a missing file and bytes that are no font all end in a null result.
TEST_F(ZFontTest, NotAFont) {
  EXPECT_EQ(nullptr, ZFont::fontWithURL("", "", "", 12.0f));
  EXPECT_EQ(nullptr, ZFont::fontWithURL(crafted("missing.ttf"), "", "", 12.0f));
  EXPECT_EQ(nullptr, ZFont::fontWithData("not a font at all", 12.0f));
}

}  // namespace
