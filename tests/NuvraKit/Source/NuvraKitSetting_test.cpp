// The kit's book database pair: borrowed as given, each call replacing the last, and read
// whole by a kit thread while the application replaces it.
#include "NuvraKit/Source/NuvraKitSetting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// Makes distinct pointers that are compared and never dereferenced: 1 gives 0x1000 and 2 gives
// 0x2000. Use n from 1 up, because 0 would be the null connection.
sqlite3* FakeConnection(int n) { return reinterpret_cast<sqlite3*>(static_cast<uintptr_t>(0x1000 * n)); }

// The order of the rows matters, as each must fully replace the one before: the second has to
// clear the first connection while bringing in another lock. The last row leaves a null pair, so
// no pointer to these local mutexes remains after the test.
TEST(NuvraKitSetting, TheLastPairHolds) {
  std::mutex a, b;
  struct Case { const char* name; sqlite3* db; std::mutex* lock; };
  const Case kCases[] = {
      {"a connection and its lock", FakeConnection(1), &a},
      {"no file: the lock alone", nullptr, &b},
      {"another connection", FakeConnection(2), &a},
      {"taken back", nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NuvraKitSetting::setDataBase(c.db, c.lock);
    NuvraKitSetting::Shared got = NuvraKitSetting::dataBase();
    EXPECT_EQ(c.db, got.database);
    EXPECT_EQ(c.lock, got.lock);
  }
}

TEST(NuvraKitSetting, AKitThreadNeverSeesHalfAPair) {
  std::mutex a, b;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  // Set before the thread starts; otherwise its first read could find the pair left by an earlier
  // test and count it as torn.
  NuvraKitSetting::setDataBase(FakeConnection(1), &a);
  std::thread kit([&] {
    while (!stop.load()) {
      NuvraKitSetting::Shared got = NuvraKitSetting::dataBase();
      // Two pairs are valid: connection 1 with a, and connection 2 with b. A mix such as
      // connection 1 with b fails both tests and is counted.
      bool first = got.database == FakeConnection(1) && got.lock == &a;
      bool second = got.database == FakeConnection(2) && got.lock == &b;
      if (!first && !second) ++torn;
    }
  });
  // Even rounds store the first pair and odd rounds the second, so every round changes both
  // halves.
  for (int i = 0; i < 20000; ++i)
    NuvraKitSetting::setDataBase(FakeConnection(i % 2 + 1), i % 2 ? &b : &a);
  stop = true;
  // Joining comes before the final count is read and before the mutexes the pairs point to go out
  // of scope. Taking the pair back at the end keeps those addresses from outliving the test.
  kit.join();
  EXPECT_EQ(0, torn.load());
  NuvraKitSetting::setDataBase(nullptr, nullptr);
}

}  // namespace

// ---- Settings and default fonts

#include <vector>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "engine/model/entry/XEKEntry.h"
#include "platform/pdf/dpk.h"

namespace {

const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct RegisteredFace { std::wstring face, path; };
// The hook functions below are free functions with no fixture to write to, so they record into
// this shared list, which SetUp clears for each test.
std::vector<RegisteredFace>& DocumentEngineFaces() {
  static std::vector<RegisteredFace> faces;
  return faces;
}

long StartCatalogue(const wchar_t*) { return 0; }
void StopCatalogue() {}
// Storing the two strings as std::wstring copies them, so the record does not depend on how long
// the caller keeps its buffers.
bool RecordDocumentEngineFace(const wchar_t* face, const wchar_t* path) {
  DocumentEngineFaces().push_back({face, path});
  return true;
}

class NuvraKitSettingFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    XEK_START_HOOK hook;
    hook.start = StartCatalogue;
    hook.stop = StopCatalogue;
    hook.registerFace = RecordDocumentEngineFace;
    XEKAddStartHook(hook);  // false after the first test: the hook is already in
    ASSERT_EQ(0, XEK_Initialize(L"/res/", L""));
    ASSERT_EQ(0, DPK_Initialize(L"/res/"));
    // Cleared after both engines have started, so the counts include neither earlier tests nor any
    // face registered during start-up.
    DocumentEngineFaces().clear();
  }
  void TearDown() override {
    DPK_Destroy();
    XEK_Destroy();
    // Drops the shared setting so that the fonts stored by one test are not seen by the next.
    QXKSettingData::destroy();
  }
};

TEST_F(NuvraKitSettingFonts, ChineseFaceGoesToBothEnginesLatinToTheDocumentEngine) {
  NuvraKitSetting::setGBKFont("\xe5\xae\x8b\xe4\xbd\x93\xf0\x9f\x98\x80", std::string(kFontFile));
  NuvraKitSetting::setAnsiFont("KitSerif", std::string(kFontFile));
  ASSERT_EQ(2u, DocumentEngineFaces().size());
  // Whole code points: the face beyond the basic plane arrives as one character, not two.
  EXPECT_EQ(L"\u5b8b\u4f53\U0001F600", DocumentEngineFaces()[0].face);
  // Three wide characters, two from the basic plane and one beyond it. This relies on the 32-bit
  // wchar_t of Linux; with 16-bit units the last would take two and the size would be 4.
  EXPECT_EQ(3u, DocumentEngineFaces()[0].face.size());
  EXPECT_EQ(L"KitSerif", DocumentEngineFaces()[1].face);
  EXPECT_EQ(kFontFile, DPKLookupFontFace("\xe5\xae\x8b\xe4\xbd\x93\xf0\x9f\x98\x80"));
  // The Latin face was registered with the document engine alone, so the PDF side finds no file
  // for it.
  EXPECT_EQ("", DPKLookupFontFace("KitSerif"));
  auto s = QXKSettingData::sharedSetting();
  EXPECT_EQ("KitSerif", s->defaultAnsiFontFileName);
  EXPECT_EQ(kFontFile, s->defaultGBFontFilePath);
}

// A missing path and an empty one differ. With no path the call leaves the stored face and path
// alone; with an empty string, or with an empty face, the values are stored but no face is
// registered.
TEST_F(NuvraKitSettingFonts, NoPathOrAnEmptyFace) {
  struct Case {
    const char* name;
    bool chinese;
    std::string face;
    std::optional<std::string> path;
    std::string storedFace, storedPath;
    size_t registered;
  };
  const Case kCases[] = {
      {"Chinese face without a path keeps the last", true, "Other", std::nullopt, "Kai",
       kFontFile, 0},
      {"Latin face without a path keeps the last", false, "Other", std::nullopt, "Serif",
       kFontFile, 0},
      {"empty Latin face and path: stored, not registered", false, "", std::string(), "", "", 0},
      {"empty Chinese face with a path: stored, not registered", true, "", std::string(kFontFile),
       "", kFontFile, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Stores known fonts before each case, so that keeping the last has something definite to
    // mean: Kai and Serif with the font file.
    NuvraKitSetting::setGBKFont("Kai", std::string(kFontFile));
    NuvraKitSetting::setAnsiFont("Serif", std::string(kFontFile));
    // The two calls above register faces themselves; without this the counts expected as 0 would
    // include them.
    DocumentEngineFaces().clear();
    if (c.chinese)
      NuvraKitSetting::setGBKFont(c.face, c.path);
    else
      NuvraKitSetting::setAnsiFont(c.face, c.path);
    auto s = QXKSettingData::sharedSetting();
    EXPECT_EQ(c.storedFace, c.chinese ? s->defaultGBFontFileName : s->defaultAnsiFontFileName);
    EXPECT_EQ(c.storedPath, c.chinese ? s->defaultGBFontFilePath : s->defaultAnsiFontFilePath);
    EXPECT_EQ(c.registered, DocumentEngineFaces().size());
  }
}

// Uses no fixture, as only fields of the shared setting are checked and no fonts are set.
TEST(NuvraKitSettingFields, EachSetterWritesItsFields) {
  NuvraKitSetting::setViewBoundryRect(qx::ui::Rect(0, 20, 768, 1004));
  NuvraKitSetting::setLineSpacing(1.25f);
  NuvraKitSetting::setViewVerticalEnabled(true);
  NuvraKitSetting::setPagesBreakInfo({0, 512});
  NuvraKitViewBackground background;
  background.isNightMode = true;
  background.bacgroundColor = qx::ui::Color::black();
  background.imageMapType = 2;
  NuvraKitSetting::setBackground(background);
  NuvraKitSetting::setUnderlineStyle(NuvraKitAnnObjectStyle::initStyleWithRed(1, 0, 0, 1, 2));
  auto s = QXKSettingData::sharedSetting();
  // Only the size of the rectangle ends up here; its origin of 0, 20 is not part of pageSize.
  EXPECT_EQ(qx::ui::Size(768, 1004), s->pageSize);
  EXPECT_FLOAT_EQ(1.25f, s->lineSpace);
  EXPECT_TRUE(s->bEnableVerticalPage);
  EXPECT_TRUE(s->hasPagesBreakInfo());
  EXPECT_TRUE(s->bNightMode);
  EXPECT_EQ(qx::ui::Color::black(), *s->backgroundColor);
  // The background given above never had a text colour, and that absence must be kept and not
  // turned into a default.
  EXPECT_FALSE(s->textColor.has_value());
  EXPECT_EQ(2, s->imageMapType);
  ASSERT_TRUE(s->underlineStyle.has_value());
  EXPECT_EQ(2, s->underlineStyle->lineStyle);
  EXPECT_FLOAT_EQ(2.0f, s->underlineStyle->lineWidth);
  // Without a fixture the test has to drop the shared setting itself, or night mode and the other
  // values would carry over into later tests.
  QXKSettingData::destroy();
}

}  // namespace
