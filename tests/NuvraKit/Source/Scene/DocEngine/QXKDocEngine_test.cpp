// Engine base with a small engine of its own: positions from a page or a percentage, the fixed
// page mapping both ways, strategy switching, text merging, the factory, and the outline build
// on its thread reporting once.
#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

namespace {

// The page's origin is deliberately not zero, so the mapping tests fail if the offset of 10, 20 is
// forgotten in either direction.
class PageRectFixed : public QXKDocFixed {
 public:
  qx::ui::Rect getPageRectByPageNumber(int, int) override { return {10, 20, 600, 800}; }
  bool switchStrategy(QXKDocPageData*) override { return true; }
};

// A catalogue made without a book: pages 1 to 49 are titled "One", 50 to 100 "Two", with a single
// outline node. It fills the base class's containers and leaves the result to the base getOutline.
class TitledCatalog : public QXKDocCatalog {
 public:
  const QXKArray& getOutline() override {
    setNTotalPageNumber(100);
    for (int page = 1; page <= 100; ++page) titlesDictionary()[page] = page < 50 ? "One" : "Two";
    QXKDictionary node;
    node["title"] = "One";
    node["page"] = 1;
    arrayOfCatalog().push_back(node);
    // The one progress report of a build, which the delegate's count of 1 is checked against.
    if (delegate()) delegate()->generatingProcess(1.0f);
    return QXKDocCatalog::getOutline();
  }
};

// The flags choose which strategies exist, and a null one means the engine lacks it. The page
// count is set directly, so position and mapping tests need no open book.
class SmallEngine : public QXKDocEngine {
 public:
  SmallEngine(bool fixed, bool flow, unsigned pages) {
    setStrategies(fixed ? std::make_unique<PageRectFixed>() : nullptr,
                  flow ? std::make_unique<QXKDocFlow>() : nullptr);
    setNTotalPageNumber(pages);
  }
  // The hook through which the base engine obtains its catalogue, so an outline build on this
  // engine runs TitledCatalog.
  void createDocCatalog() override { setDocCatalog(std::make_unique<TitledCatalog>()); }
};

// The counters are atomic because the outline build reports from its own thread while the test
// reads them.
class CountingDelegate : public QXKDocEngineDelegate {
 public:
  void completedCatalog() override { ++completed; }
  void generatingProcess(float) override { ++progress; }
  std::atomic<int> completed{0}, progress{0};
};

TEST(QXKDocEngine, PositionFromPercent) {
  struct Case {
    const char* name;
    float percent;
    long long page;
    double expectPercent;
  };
  // With 100 pages, 0.5 gives page 50. 0.001 gives 0.1 of a page, which is raised to page 1 and
  // reported as 0, and 1.2 is held to page 100 with a share of 1.
  const Case kCases[] = {
      {"a sliver is page 1 at 0", 0.001f, 1, 0.0},
      {"half", 0.5f, 50, 0.5},
      {"beyond the end is the last page", 1.2f, 100, 1.0},
  };
  SmallEngine engine(true, false, 100);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKDictionary pos;
    ASSERT_TRUE(engine.getPosfromPercent(c.percent, &pos));
    EXPECT_EQ(c.page, pos["page"].integer());
    EXPECT_DOUBLE_EQ(c.expectPercent, pos["percent"].number());
  }
  // Without pages there is no position to give: the call fails and must leave the caller's
  // dictionary as it was.
  SmallEngine empty(true, false, 0);
  QXKDictionary untouched;
  EXPECT_FALSE(empty.getPosfromPercent(0.5f, &untouched));
  EXPECT_TRUE(untouched.empty());
}

TEST(QXKDocEngine, PositionFromPageData) {
  struct Case {
    const char* name;
    bool flow;
    int page;
    double percent;
  };
  // Without reflow page 1 counts as the very start, 0. With reflow the share is page over total,
  // 25 / 100 = 0.25, and only then does the position carry a flowScale entry.
  const Case kCases[] = {
      {"first page is 0 without reflow", false, 1, 0.0},
      {"page 25 of 100 with reflow", true, 25, 0.25},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SmallEngine engine(true, c.flow, 100);
    QXKDocPageData page;
    page.nPageNumber = c.page;
    QXKDictionary pos;
    ASSERT_TRUE(engine.getPositionfromData(&page, &pos));
    EXPECT_EQ(c.page, pos["page"].integer());
    EXPECT_DOUBLE_EQ(c.percent, pos["percent"].number());
    EXPECT_EQ(c.flow, pos.count("flowScale") == 1);
  }
}

TEST(QXKDocEngine, FixedMappingBothWays) {
  SmallEngine engine(true, false, 10);
  qx::ui::Rect view(0, 0, 300, 300);
  // The page is 600 wide and the view 300, a scale of 0.5 used for both axes: x is (110 - 10) *
  // 0.5 = 50 and y is (220 - 20) * 0.5 = 100. The view's height of 300 against 800 does not enter
  // into it.
  qx::ui::Point device = engine.logicalToDevicePoint({110, 220}, view, 1);
  EXPECT_DOUBLE_EQ(50, device.x);
  EXPECT_DOUBLE_EQ(100, device.y);
  qx::ui::Point page = engine.deviceToLogicalPoint({50, 100}, view, 1);
  EXPECT_DOUBLE_EQ(110, page.x);
  EXPECT_DOUBLE_EQ(220, page.y);
  // A size is only scaled and takes no offset: 40 by 60 becomes 20 by 30. Mapping the result back
  // must restore both origin and size.
  qx::ui::Rect rc = engine.logicalToDeviceRect({110, 220, 40, 60}, view, 1);
  EXPECT_DOUBLE_EQ(20, rc.size.width);
  EXPECT_DOUBLE_EQ(30, rc.size.height);
  qx::ui::Rect back = engine.deviceToLogicalRect(rc, view, 1);
  EXPECT_DOUBLE_EQ(110, back.origin.x);
  EXPECT_DOUBLE_EQ(60, back.size.height);
  // A view without extent maps nowhere rather than dividing by zero.
  qx::ui::Point none = engine.logicalToDevicePoint({110, 220}, qx::ui::Rect(), 1);
  EXPECT_DOUBLE_EQ(0, none.x);
}

TEST(QXKDocEngine, StrategySwitching) {
  SmallEngine both(true, true, 10), flowOnly(false, true, 10);
  // Fixed is the starting strategy when the engine has it; an engine with reflow alone starts
  // there.
  EXPECT_EQ(QXKStrategyFixed, both.getCurrentStrategy());
  EXPECT_EQ(QXKStrategyReflow, flowOnly.getCurrentStrategy());
  QXKDocPageData page;
  EXPECT_TRUE(both.switchStrategy(&page));
  EXPECT_EQ(QXKStrategyReflow, both.getCurrentStrategy());
  // With a single strategy there is nothing to switch to, so the call answers false and the
  // current one stays.
  EXPECT_FALSE(flowOnly.switchStrategy(&page));
  flowOnly.setCurrentStrategy(QXKStrategyFixed);  // it has none: nothing changes
  EXPECT_EQ(QXKStrategyReflow, flowOnly.getCurrentStrategy());
  // 7 is neither strategy, and an unknown code is ignored like a missing one.
  both.setCurrentStrategy(static_cast<QXKStrategyCode>(7));
  EXPECT_EQ(QXKStrategyReflow, both.getCurrentStrategy());
  // Reflow coordinates are view coordinates already.
  qx::ui::Point p = both.logicalToDevicePoint({3, 4}, {0, 0, 10, 10}, 1);
  EXPECT_DOUBLE_EQ(3, p.x);
}

TEST(QXKDocEngine, MergeKeepsBothHalves) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    const char* merged;
  };
  const Case kCases[] = {
      {"both halves", "abc", "def", "abcdef"},
      {"selection starts at the page's end", "", "def", "def"},
      {"selection ends at the page's start", "abc", "", "abc"},
  };
  SmallEngine engine(true, false, 10);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKPageTextObject first, second;
    first.strContent = c.first;
    // Only the first half gets a rectangle, enough to show that the merged object joins the text
    // but carries no rectangles over.
    first.textRectArray.push_back({1, 1, 1, 1});
    second.strContent = c.second;
    auto merged = engine.mergeTextInfo(first, second);
    ASSERT_TRUE(merged);
    EXPECT_EQ(c.merged, merged->strContent);
    EXPECT_TRUE(merged->textRectArray.empty());
  }
}

TEST(QXKDocEngine, FactoryAndStrings) {
  // Kinds read from outside (a book record) may be none of ours.
  EXPECT_EQ(nullptr, QXKDocEngine::createEngineWithType(static_cast<QXKDocFormat>(4)));
  EXPECT_EQ(nullptr, QXKDocEngine::createEngineWithType(static_cast<QXKDocFormat>(-1)));
  // The maker is stored statically and outlives this test. SmallEngine never sets its own kind, so
  // the docType checked below must come from the factory.
  QXKDocEngine::registerEngineMaker(QXKDocEPUB, [] {
    return std::make_unique<SmallEngine>(false, true, 3);
  });
  auto engine = QXKDocEngine::createEngineWithType(QXKDocEPUB);
  ASSERT_TRUE(engine);
  EXPECT_EQ(QXKDocEPUB, engine->docType());
  wchar_t* wide = QXKDocEngine::allocWCharWithString("a文");
  EXPECT_EQ(L'a', wide[0]);
  // The three UTF-8 bytes of the second character become one wide character, U+6587, so the
  // terminator is at index 2.
  EXPECT_EQ(static_cast<wchar_t>(0x6587), wide[1]);
  EXPECT_EQ(0, wide[2]);
  QXKDocEngine::deallocWChar(wide);
  char* narrow = QXKDocEngine::allocCharWithString("文");
  EXPECT_STREQ("\xe6\x96\x87", narrow);
  QXKDocEngine::deallocChar(narrow);
}

TEST(QXKDocEngine, OpenKeepsFirstPathAndOutlineReportsOnce) {
  qx::test::TempDir root;
  qx::SetDataRoot(root.path());
  SmallEngine engine(true, false, 100);
  CountingDelegate delegate;
  engine.setDelegate(&delegate);
  EXPECT_EQ(QXKOpenOK, engine.openBookfromPath(root.path() + "/a.ktvf"));
  // A second open on the same engine still answers OK, but the engine stays with the first path.
  EXPECT_EQ(QXKOpenOK, engine.openBookfromPath(root.path() + "/b.ktvf"));
  EXPECT_EQ(root.path() + "/a.ktvf", engine.filePath());
  engine.performOutlineInBackground();
  // The build runs on another thread, so the counts, the state and the outline may be read only
  // after this wait.
  engine.waitForOutline();
  EXPECT_EQ(1, delegate.completed.load());
  EXPECT_EQ(1, delegate.progress.load());
  EXPECT_EQ(QXKOutlineBuilt, engine.eGenerateOutLine());
  ASSERT_TRUE(engine.getOutline());
  EXPECT_EQ(1u, engine.getOutline()->size());
  EXPECT_EQ("Two", engine.getCatalogTextByNumber(60));
  QXKDictionary pos;
  // 0.25 of 100 pages is page 25, below 50 and therefore under the title "One".
  ASSERT_TRUE(engine.getPosfromPercent(0.25f, &pos));
  EXPECT_EQ("One", pos["catalogInfo"].string());
  // A second build replaces the catalogue and reports once more.
  engine.performOutlineInBackground();
  engine.waitForOutline();
  EXPECT_EQ(2, delegate.completed.load());
  EXPECT_TRUE(engine.closeBook());
  // Closing the book also drops its annotation holder, so a pointer fetched earlier must not be
  // used after this.
  EXPECT_EQ(nullptr, engine.annotation());
}

}  // namespace
