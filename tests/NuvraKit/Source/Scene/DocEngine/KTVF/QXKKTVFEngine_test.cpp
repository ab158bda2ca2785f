// The KTVF engine over generated reader books: the factory, facts and the strategy the book's
// reading modes and the device choose, reading data by version and subset, the reading modes
// past the last, counted pages handed back to the document, and a page video's file.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFEngine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/model/document/CXPLDocument.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"

namespace {

using ktvf_test::Open;
using ktvf_test::Page;

class KTVFEngine : public ktvf_test::KtvfTest {};

TEST_F(KTVFEngine, FactsStrategyAndReadingDataByBookAndDevice) {
  struct Case {
    const char* name;
    const char* book;
    bool pad;
    QXKStrategyCode strategy;
    bool reflow;       // the book has the reflow strategy
    bool annotations;  // reading data may be kept in the file
    const char* title;
  };
  const Case kCases[] = {
      {"phone reflow mode on a phone", "reader_v12.ktvf", false, QXKStrategyReflow, true, true,
       "Rivers and Stones"},
      {"no mode for the pad: fixed stays", "reader_v12.ktvf", true, QXKStrategyFixed, true,
       true, "Rivers and Stones"},
      {"without structure only fixed", "reader_nostructure.ktvf", false, QXKStrategyFixed,
       false, true, "Rivers and Stones"},
      {"no modes on a phone: reflow", "reader_nooutline.ktvf", false, QXKStrategyReflow, true,
       true, "Rivers and Stones"},
      {"no modes on a pad: fixed", "reader_nooutline.ktvf", true, QXKStrategyFixed, true, true,
       "Rivers and Stones"},
      {"version 1.0: no reading data", "reader_v10.ktvf", false, QXKStrategyFixed, false, false,
       "Plain title"},
      {"another subset: no reading data", "reader_subset_m.ktvf", false, QXKStrategyReflow,
       true, false, "Rivers and Stones"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.pad) qx::ui::Screen::useTablet();
    else qx::ui::Screen::usePhone(true, 2);
    std::unique_ptr<QXKKTVFEngine> engine = Open(c.book);
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->docType(), QXKDocKTVF);
    EXPECT_EQ(engine->getCurrentStrategy(), c.strategy);
    EXPECT_EQ(engine->hasReflowStrategy(), c.reflow);
    EXPECT_TRUE(engine->hasFixedStrategy());
    EXPECT_EQ(engine->enableAnnotation, c.annotations);
    QXKDictionary info;
    engine->getDocInfo(&info);
    EXPECT_EQ(info["title"].string(), c.title);
    EXPECT_EQ(info["number"].integer(), 12);
    engine->closeBook();
  }
}

TEST_F(KTVFEngine, CustomEntriesGiveAuthorAndPublisher) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_v12.ktvf");
  ASSERT_TRUE(engine);
  QXKDictionary info;
  engine->getDocInfo(&info);
  EXPECT_EQ(info["author"].string(), "Ann Writer");  // "Author": names compare lower-cased
  EXPECT_EQ(info["publisher"].string(), "North Press");
}

TEST_F(KTVFEngine, ReadingModeIndexAtCountAnswersInvalidArgument) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_v12.ktvf");
  ASSERT_TRUE(engine);
  CXPLDocument* doc = engine->document();
  ASSERT_EQ(doc->GetReadingModeCount(), 1u);
  XEK_READINGMODE mode;
  ASSERT_EQ(doc->GetReadingModeByIndex(0, mode), 0);
  EXPECT_EQ(mode.m_nScreenSize, 0);
  EXPECT_EQ(mode.m_nType, 1);
  XEK_READINGMODE untouched;
  untouched.m_nScreenSize = 7;
  EXPECT_EQ(doc->GetReadingModeByIndex(1, untouched), 5);
  EXPECT_EQ(untouched.m_nScreenSize, 7);
}

TEST_F(KTVFEngine, EveryFetchIsGivenBackOnTheLastRelease) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_nostructure.ktvf");
  ASSERT_TRUE(engine);
  ASSERT_TRUE(engine->getPage(2));
  ASSERT_TRUE(engine->getPage(2));
  engine->releasePage(2);
  EXPECT_TRUE(engine->isParsedPage(2));  // still used by the other caller
  EXPECT_EQ(engine->heldPageCount(), 1);
  engine->releasePage(2);
  EXPECT_FALSE(engine->isParsedPage(2));
  EXPECT_EQ(engine->heldPageCount(), 0);
  engine->releasePage(2);  // one release too many changes nothing
  EXPECT_EQ(engine->heldPageCount(), 0);
}

TEST_F(KTVFEngine, ManyRendersLeaveNoPageHeld) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_nostructure.ktvf");
  ASSERT_TRUE(engine);
  CXPLDocument* doc = engine->document();
  for (int i = 0; i < 1000; ++i) {
    QXKKTVFDocPageData page = Page(i % 12 + 1, 30, 40);
    int w = 0, h = 0;
    ASSERT_TRUE(engine->getPageImageBytes(page, &w, &h)) << i;
  }
  EXPECT_EQ(engine->heldPageCount(), 0);
  // Pages the kit still held would stay parsed past the cache's capacity of 3.
  int parsed = 0;
  for (unsigned n = 1; n <= 12; ++n) parsed += doc->IsPageParsed(n) ? 1 : 0;
  EXPECT_LE(parsed, 3);
}

TEST_F(KTVFEngine, VideoUnderATapIsWrittenPrivatelyAndGoneAfterClose) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_nostructure.ktvf");
  ASSERT_TRUE(engine);
  // The video's box is (1000, 1500) to (1400, 1800) of a 2100 x 2970 page; shown in a view of
  // 210 x 297 points, its middle lies at (120, 165).
  QXKKTVFDocPageData page = Page(3, 210, 297);
  QXKDictionary object;
  ASSERT_TRUE(engine->hitTestObject(page, qx::ui::Point(120, 165), &object));
  EXPECT_EQ(object["type"].integer(), 2);
  EXPECT_EQ(object["id"].integer(), 70);
  qx::ui::Rect box = engine->hitTestObjectBox(page, qx::ui::Point(120, 165));
  EXPECT_NEAR(box.x(), 1000, 1);
  EXPECT_NEAR(box.width(), 400, 1);
  QXKDictionary nothing;
  EXPECT_FALSE(engine->hitTestObject(page, qx::ui::Point(5, 280), &nothing));

  // The book names its data "clip.../../x": the file still lands inside the folder.
  const std::string path = engine->createVideoDataFile(page, qx::ui::Point(120, 165));
  ASSERT_FALSE(path.empty());
  const std::string folder = engine->videoFolder();
  EXPECT_EQ(path, folder + "/70.mp4");
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(qx::test::ReadFile(path).size(), 96u);
  EXPECT_EQ(engine->createVideoDataFile(page, qx::ui::Point(120, 165)), path);
  EXPECT_EQ(engine->createVideoDataFile(page, qx::ui::Point(5, 280)), "");
  EXPECT_EQ(engine->heldPageCount(), 0);

  engine->closeBook();
  EXPECT_NE(stat(path.c_str(), &st), 0);
  EXPECT_NE(stat(folder.c_str(), &st), 0);
}

}  // namespace
