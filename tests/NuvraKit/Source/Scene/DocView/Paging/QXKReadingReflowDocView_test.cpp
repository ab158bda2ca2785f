// The reflow view over the paging tests' document: zoom held at 1 with wide limits, both halves
// numbered alike with the left half's rectangle, neighbour cells that fetch their page data
// only when loaded (and stay empty past the last page), clear backgrounds, and the reading
// background shown after the last page.
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingReflowDocView.h"

#include <gtest/gtest.h>

#include "tests/NuvraKit/Source/Scene/DocView/Paging/pagingtest.h"

namespace paging_test {
namespace {

class ReflowController : public TestController {
 public:
  using TestController::TestController;
  QXKStrategyCode getDocStrategy() override { return QXKStrategyReflow; }
};

class ReflowDocViewTest : public PagingTest {
 protected:
  void OpenReflow(int pages, int layout, int page) {
    if (view) {
      view->waitingOperation();
      view->removeFromSuperview();
      view.reset();
    }
    const Rect area(0, 0, 320, 568);
    controller = std::make_unique<ReflowController>(pages);
    reflow = qx::ui::View::make<QXKReadingReflowDocView>(area);
    view = reflow;
    controller->attach(view.get());
    if (!window) window = ShowWindow();
    window->addSubview(view);
    controller->setViewlayout(area, layout);
    controller->show(page);
  }
  std::shared_ptr<QXKReadingReflowDocView> reflow;
};

TEST_F(ReflowDocViewTest, ZoomReturnsToOneWithWideLimits) {
  OpenReflow(5, 0, 2);
  EXPECT_EQ(0, reflow->nDisOfTwoPage);
  EXPECT_DOUBLE_EQ(0.1, reflow->minimumZoomScale());
  EXPECT_DOUBLE_EQ(6.0, reflow->maximumZoomScale());
  reflow->scrollViewWillBeginZooming();
  reflow->setZoomScale(2.5);
  reflow->resetZoomScale();
  reflow->scrollViewDidEndZooming();
  EXPECT_DOUBLE_EQ(1.0, reflow->zoomScale());
  EXPECT_FALSE(reflow->getIsZooming());
  reflow->resetScrollViewSize(Rect(5, 5, 300, 500));
  EXPECT_EQ(Rect(0, 0, 300, 500), reflow->frame());
  EXPECT_DOUBLE_EQ(1.0, reflow->zoomScale());
  EXPECT_DOUBLE_EQ(6.0, reflow->maximumZoomScale());
}

TEST_F(ReflowDocViewTest, BothHalvesCarryOnePageNumber) {
  struct Case {
    const char* name;
    int layout, page;
  };
  const Case kCases[] = {{"layout 2", 2, 4}, {"layout 3", 3, 1}, {"layout 0", 0, 7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenReflow(8, c.layout, 1);
    EXPECT_EQ(c.page, reflow->setPageCustomLayoutPageNumber(c.page, Rect(1, 2, 3, 4)));
    for (QXKDocPageView* half : {view->getImageViewFirst(), view->getImageViewSecond()}) {
      if (!half) continue;
      ASSERT_NE(nullptr, half->docPageData());
      EXPECT_EQ(c.page, half->docPageData()->nPageNumber);
      EXPECT_EQ(view->getIntialDocPageRect(), half->docPageData()->rcPage);
    }
    if (c.layout == 2) {
      EXPECT_EQ(Rect(0, 0, 160, 568), view->getIntialDocPageRect());
    }
  }
}

TEST_F(ReflowDocViewTest, NeighbourCellsFetchTheirPagesWhenLoaded) {
  struct Case {
    const char* name;
    int pages, page;
    int next;  // page in the next cell once loaded; 0 none
  };
  const Case kCases[] = {
      {"a page follows", 5, 2, 3},
      {"no page follows", 5, 5, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenReflow(c.pages, 0, c.page);
    std::shared_ptr<QXKDocPageGroupView> cell = reflow->createNextPageView();
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(nullptr, cell->imageViewLeft()->docPageData()) << "no data before loading";
    FinishLoads();
    EXPECT_EQ(c.next, PageOf(cell->imageViewLeft()));
    EXPECT_EQ(qx::ui::Color::clear(), cell->backgroundColor());
    if (c.next) {
      EXPECT_EQ(qx::ui::Color::clear(), cell->imageViewLeft()->backgroundColor());
    }
  }
}

TEST_F(ReflowDocViewTest, NeighboursPageOnFromTheCurrentPageAsQueued) {
  // The controller replaces the current cell's data while a load waits; the load must neither
  // read the freed data nor pick up the replacement.
  struct Case {
    const char* name;
    int layout;
    bool next;
    int left, right;  // pages in the loaded cell
  };
  const Case kCases[] = {
      {"next, one page", 0, true, 5, 0},
      {"previous, one page", 0, false, 3, 0},
      {"next, two pages", 2, true, 6, 7},
      {"previous, two pages", 2, false, 2, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenReflow(9, c.layout, 4);
    QXKDocPageGroupView* current = view->getCurrentReadingPageView();
    auto setPage = [](QXKDocPageView* half, int page) {
      half->changeDocPageData([page](QXKDocPageData& d) { d.nPageNumber = page; });
    };
    if (c.layout >= 2) setPage(current->imageViewRight(), 5);
    // A few rounds, so that some swaps land before the load starts and some while it runs.
    for (int round = 0; round < 20; ++round) {
      std::shared_ptr<QXKDocPageGroupView> cell =
          c.next ? reflow->createNextPageView() : reflow->createPreviousPageView();
      for (QXKDocPageView* half : {current->imageViewLeft(), current->imageViewRight()}) {
        if (!half) continue;
        auto replaced = std::make_unique<QXKDocPageData>();
        replaced->nPageNumber = 8;
        half->setDocPageData(std::move(replaced));
      }
      FinishLoads();
      EXPECT_EQ(c.left, PageOf(cell->imageViewLeft()));
      if (c.layout >= 2) {
        EXPECT_EQ(c.right, PageOf(cell->imageViewRight()));
      }
      setPage(current->imageViewLeft(), 4);
      if (c.layout >= 2) setPage(current->imageViewRight(), 5);
    }
  }
}

TEST_F(ReflowDocViewTest, TheLastPageShowsTheReadingBackground) {
  QXKSettingData::change([](QXKSettingValues& v) { v.backgroundColor = qx::ui::Color::red(); });
  OpenReflow(5, 0, 5);
  controller->show(6);  // past the last page: nothing follows
  EXPECT_EQ(qx::ui::Color::red(), reflow->backgroundColor());
}

}  // namespace
}  // namespace paging_test
