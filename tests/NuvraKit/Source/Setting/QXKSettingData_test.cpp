// Defaults per device, a fresh set after destroy, and readers on other threads that always
// see one whole set while the main thread keeps changing it.
#include "NuvraKit/Source/Setting/QXKSettingData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"

#include <sys/stat.h>

namespace {

// Checks the settings as their users meet them: sharedSetting() hands out one complete set of
// values, change() puts an edited set in its place, and destroy() drops it so that the next
// request builds defaults again. The settings and the simulated screen are both shared by the
// whole process, so TearDown resets the two after each test and no device or margin leaks into the
// next. The last test runs readers against a writer, using fields tied together by arithmetic to
// reveal a half-written set.
class QXKSettingDataTest : public ::testing::Test {
 protected:
  void TearDown() override {
    QXKSettingData::destroy();
    qx::ui::Screen::reset();
  }
};

TEST_F(QXKSettingDataTest, DefaultsFollowTheDevice) {
  struct Case {
    const char* name;
    bool pad;
    double scale;
    int dpi, marginX, marginY;
    float lineSpace, paraSpace;
  };
  // The dpi grows with the scale from 132 on a pad and 163 on a phone. At scale 1.5 a phone comes
  // to 244.5 and 244 is expected, so the fraction is dropped.
  const Case kCases[] = {
      {"pad at scale 2", true, 2, 264, 40, 50, 1.5f, 1.0f},
      {"pad at scale 1", true, 1, 132, 40, 50, 1.5f, 1.0f},
      {"phone at scale 2", false, 2, 326, 10, 15, 1.0f, 0.5f},
      {"phone at scale 1", false, 1, 163, 10, 15, 1.0f, 0.5f},
      {"phone at scale 1.5", false, 1.5, 244, 10, 15, 1.0f, 0.5f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The set from the previous case has to go first, or its defaults would still be those of the
    // previous device.
    QXKSettingData::destroy();
    if (c.pad)
      qx::ui::Screen::useTablet(c.scale);
    else
      qx::ui::Screen::usePhone(true, c.scale);
    auto s = QXKSettingData::sharedSetting();
    EXPECT_EQ(c.dpi, s->appDPI);
    EXPECT_EQ(c.marginX, s->nMarginX);
    EXPECT_EQ(c.marginY, s->nMarginY);
    EXPECT_FLOAT_EQ(c.lineSpace, s->lineSpace);
    EXPECT_FLOAT_EQ(c.paraSpace, s->paraSpace);
    EXPECT_EQ("DefaultAnsiFontName", s->defaultAnsiFontFileName);
    EXPECT_EQ("DefaultGBKFontName", s->defaultGBFontFileName);
    EXPECT_EQ(3, s->textAlign);
    EXPECT_EQ(1, s->nHyphenationLanguage);
    EXPECT_FLOAT_EQ(2.0f, s->firstLineIndent);
    EXPECT_TRUE(s->bEnableHorizontalPage);
    EXPECT_FALSE(s->bEnableVerticalPage);
    EXPECT_FALSE(s->hasPagesBreakInfo());
  }
}

TEST_F(QXKSettingDataTest, TheCatalogueFolderIsMadeUnderTheDataRoot) {
  auto s = QXKSettingData::sharedSetting();
  EXPECT_EQ(qx::DataRoot() + "/Library/UserData/Outlines", s->directoryOfCatalog);
  struct stat st;
  // Asking for the settings must have created the folder; a correct path string alone would not
  // pass.
  EXPECT_EQ(0, stat(s->directoryOfCatalog.c_str(), &st));
}

TEST_F(QXKSettingDataTest, DestroyBringsDefaultsBack) {
  qx::ui::Screen::usePhone(true, 2);
  QXKSettingData::change([](QXKSettingValues& v) {
    v.lineSpace = 3.0f;
    v.nMarginX = 99;
    v.pagesBreakInfo = {0, 100, 200};
  });
  EXPECT_FLOAT_EQ(3.0f, QXKSettingData::sharedSetting()->lineSpace);
  EXPECT_TRUE(QXKSettingData::sharedSetting()->hasPagesBreakInfo());
  QXKSettingData::destroy();
  auto s = QXKSettingData::sharedSetting();
  EXPECT_FLOAT_EQ(1.0f, s->lineSpace);
  EXPECT_EQ(10, s->nMarginX);
  EXPECT_TRUE(s->pagesBreakInfo.empty());
}

TEST_F(QXKSettingDataTest, PageBreakTables) {
  struct Case { const char* name; std::vector<long long> table; bool has; };
  const Case kCases[] = {
      {"none", {}, false},
      {"first entry -1", {-1, 20, 40}, false},
      {"a table", {0, 20, 40}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKSettingData::change([&](QXKSettingValues& v) { v.pagesBreakInfo = c.table; });
    EXPECT_EQ(c.has, QXKSettingData::sharedSetting()->hasPagesBreakInfo());
  }
}

TEST_F(QXKSettingDataTest, ASnapshotNeverChangesUnderItsReader) {
  // Holding this pointer across the change is the point: 77 is no device's default margin, so it
  // could only appear here if the held set were edited in place.
  auto before = QXKSettingData::sharedSetting();
  QXKSettingData::change([](QXKSettingValues& v) { v.nMarginX = 77; });
  EXPECT_NE(77, before->nMarginX);
  EXPECT_EQ(77, QXKSettingData::sharedSetting()->nMarginX);
}

// Two fields always written together must never be seen apart by a drawing thread.
TEST_F(QXKSettingDataTest, ReadersOnOtherThreadsSeeWholeSets) {
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  // The phone defaults of 10 and 15 differ, so without this matching start the readers would count
  // torn sets before the first write.
  QXKSettingData::change([](QXKSettingValues& v) {
    v.nMarginX = v.nMarginY = 0;
    v.pagesBreakInfo.clear();
  });
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        auto s = QXKSettingData::sharedSetting();
        if (s->nMarginX != s->nMarginY || s->pagesBreakInfo.size() != size_t(s->nMarginX % 7))
          ++torn;
        ++reads;
      }
    });
  }
  // Runs at least 4,999 changes and goes on until 1,000 reads have happened, so threads that start
  // late still overlap the writer. Change 9 writes margins of 9 and a table of 9 % 7 = 2 entries.
  for (int i = 1; i < 5000 || reads.load() < 1000; ++i) {
    QXKSettingData::change([i](QXKSettingValues& v) {
      v.nMarginX = i;
      v.pagesBreakInfo.assign(i % 7, i);
      v.nMarginY = i;
    });
  }
  // The readers loop until they see this, so it has to come before the joins.
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(0, torn.load());
}

}  // namespace
