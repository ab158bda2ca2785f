// What the font-layer tests share: the engine started with the font layer's hook, the
// default face names mapped to Debian's DejaVu and WenQuanYi, and the generated fonts.
#pragma once
#include "engine/font/IFontManager.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontTypes.h"
#include "engine/storage/IEosContainer.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "tests/support/testenv.h"

#include <dirent.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace fontengine_test {

inline const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* const kLiberation =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const char* const kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

inline std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

/// The generated fonts' folder and the values the script chose ("vadv A" -> 1200).
struct Generated {
  std::string folder;
  std::map<std::string, long> values;
};

inline const Generated& Fonts() {
  static Generated* made = [] {
    auto* g = new Generated();
    static qx::test::TempDir dir;
    g->folder = dir.path();
    std::string out;
    int rc = qx::test::RunCommand("/usr/bin/python3 -B " + qx::test::SourceDir() +
                                      "/tests/engine/model/font/font_engine_fixtures.py " +
                                      dir.path(),
                                  &out);
    EXPECT_EQ(0, rc) << out;
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(at, end - at);
      const size_t space = line.rfind(' ');
      if (space != std::string::npos)
        g->values[line.substr(0, space)] = std::stol(line.substr(space + 1));
      at = end + 1;
    }
    return g;
  }();
  return *made;
}

/// Starts the engine with the font layer for one test; the default face names are keys
/// the test maps to installed fonts.
class FontEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XEKAddStartHook(XPLFontStartHook());
    ASSERT_EQ(0, XEK_Initialize(W(res_.path()).c_str(), W(work_.path()).c_str()));
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"Arial", W(kDejaVu).c_str()));
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"SimSun", W(kZenHei).c_str()));
    // The bold face joins its family as the family's bold, as the catalogue records styles.
    const std::wstring bold = W(kDejaVuBold);
    DK_FONTFACEREC rec;
    rec.faceName = L"DejaVu Sans Bold";
    rec.fontPath = bold.c_str();
    rec.familyName = L"DejaVu Sans";
    rec.style = DK_FONT_STYLE_BOLD;
    ASSERT_TRUE(g_pXEKSystemFontManager->AddFaceInFamily(rec));
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"Liberation Sans", W(kLiberation).c_str()));
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei Mono", W(kZenHei).c_str()));
  }
  void TearDown() override {
    while (XEKStartCount() > 0) XEK_Destroy();
  }

  qx::test::TempDir res_;
  qx::test::TempDir work_;
};

/// Fonts the engine unpacked into the temporary folder ("~FONT..." files) and has not removed.
inline int TempFontFiles() {
  const char* tmp = std::getenv("TMPDIR");
  DIR* dir = opendir(tmp && *tmp ? tmp : "/tmp");
  if (!dir) return 0;
  int n = 0;
  while (dirent* e = readdir(dir))
    if (std::string(e->d_name).rfind("~FONT", 0) == 0) ++n;
  closedir(dir);
  return n;
}

/// The engine started as above and a new empty package "doc.ktvf" in the work folder.
class FontPackageTest : public FontEngineTest {
 protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    temp_ = W(work_.path());
    schema_ = W(res_.path() + "/");
    EOS_CONTAINER_PARAM p;
    p.tempFolder = temp_.c_str();
    p.schemaFolder = schema_.c_str();
    IEosContainer* out = nullptr;
    ASSERT_EQ(0, IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &p, out));
    container_.reset(out);
    ASSERT_EQ(0, container_->Create(W(work_.path() + "/doc.ktvf").c_str(), 16, 0x0102, 4, 0));
  }

  std::wstring temp_, schema_;
  std::unique_ptr<IEosContainer> container_;
};

}  // namespace fontengine_test
