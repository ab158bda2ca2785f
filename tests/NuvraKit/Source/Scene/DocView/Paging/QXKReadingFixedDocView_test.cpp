// The fixed-page view with a five-page document: numbering per layout, zoom limits, the
// neighbour cells rendered ahead on the loading queue (and dropped when the queue runs long),
// images reaching the views on the main loop, zooming by pinch, and pictures of the cells.
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"

#include <gtest/gtest.h>

#include "platform/ui/renderer.h"
#include "tests/NuvraKit/Source/Scene/DocView/Paging/pagingtest.h"

namespace paging_test {
namespace {

using qx::ui::UITestDriver;

// Runs the whole loading path of the fixed-page view: Open shows a page and queues its neighbours,
// a worker renders them, and the images are posted to the main loop. FinishLoads completes both
// halves of that path, while waiting for the queue alone leaves the images undelivered. The
// controller supplies the pages, counts and records renders, and can hold them so that the queue's
// state can be inspected. Tests that change the page size or the controller's flags let the first
// loads finish before they do so.
class FixedDocViewTest : public PagingTest {};

TEST_F(FixedDocViewTest, PagesAreNumberedPerLayout) {
  struct Case {
    const char* name;
    int layout, page;
    int left, right;  // 0: no such half
    int result;
  };
  // Layout 2 pairs an odd page with the even one after it, and layout 3 pairs an even page with
  // the odd one after it, leaving page 1 alone on the right. Asking for either page of a pair
  // returns its lower number, so page 4 in layout 2 answers 3. Pages below 1 count as 1. The blank
  // left half beside page 1 carries -1 here, whereas a cell prepared as a neighbour carries 0
  // there.
  const Case kCases[] = {
      {"layout 3, page 1 alone on the right", 3, 1, -1, 1, 1},
      {"layout 3, page 2", 3, 2, 2, 3, 2},
      {"layout 3, page 3 joins 2", 3, 3, 2, 3, 2},
      {"layout 2, page 3", 2, 3, 3, 4, 3},
      {"layout 2, page 4 joins 3", 2, 4, 3, 4, 3},
      {"layout 2, page 5", 2, 5, 5, 6, 5},
      {"layout 2, page 0 is page 1", 2, 0, 1, 2, 1},
      {"layout 3, a negative page is page 1", 3, -4, -1, 1, 1},
      {"layout 0, page 0 is page 1", 0, 0, 1, 0, 1},
      {"layout 1, page 7", 1, 7, 7, 0, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(8, c.layout, 1);
    EXPECT_EQ(c.result, view->setPageCustomLayoutPageNumber(c.page, Rect(1, 2, 3, 4)));
    EXPECT_EQ(c.left, PageOf(view->getImageViewFirst()));
    EXPECT_EQ(c.right, PageOf(view->getImageViewSecond()));
    EXPECT_EQ(view->getImageViewFirstRect(), view->getImageViewFirst()->docPageData()->rcPage);
  }
}

TEST_F(FixedDocViewTest, ZoomLimitsFollowThePageSize) {
  struct Case {
    const char* name;
    const char* machine;  // the device's machine identifier
    int layout;
    Size page;
    double dScale;
    double minimum;
    double longSideAtMaximum;  // along the width in layout 1
  };
  const Case kCases[] = {
      {"phone, one page: 4096 points", "iPhone5,2", 0, Size(300, 400), 1, 1, 4096},
      {"the first iPad: 2048 points", "iPad1,1", 0, Size(300, 400), 1, 1, 2048},
      {"a later iPad: 4096 points", "iPad2,1", 0, Size(300, 400), 1, 1, 4096},
      {"a pad not in the table: 4096 points", "iPad3,4", 0, Size(300, 400), 1, 1, 4096},
      {"the desktop: 4096 points", "x86_64", 0, Size(300, 400), 1, 1, 4096},
      {"layout 1 counts the width alone", "iPhone5,2", 1, Size(300, 800), 1, 1, 4096},
      {"zoomed twice: may shrink to fit", "iPhone5,2", 0, Size(300, 400), 2, 0.5, 4096},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rect area(0, 0, 320, 568);
    qx::ui::Device::setMachine(c.machine);
    // A tablet also needs its own screen and a larger area. Both are set before Open, which lays
    // the page out in that area.
    if (std::string(c.machine).compare(0, 4, "iPad") == 0) {
      qx::ui::Screen::useTablet();
      area = Rect(0, 0, 768, 1024);
    } else {
      qx::ui::Screen::usePhone(true, 2);
    }
    Open(5, c.layout, 1, area);
    FinishLoads();  // the neighbours Open queued read the page size
    controller->pageSize = c.page;
    // Open has already shown the page at the default size, so it is shown again to pick up the new
    // one.
    controller->show(1);
    view->dScale = c.dScale;
    view->resetZoomScale();
    // The limit is checked as a product, so the table need not know how the page was fitted. The
    // zoomed frame already includes dScale: a long side of 800 at dScale 2 may grow by 4096 / 800
    // = 5.12. The minimum is 1 / dScale, which is 0.5 there and leads back to the fitted size.
    const Rect z = view->getZoomedFrameFromOriginal(view->getCurrentReadingPageView()->rcCellOriginal());
    const double side = c.layout == 1 ? z.width() : std::max(z.width(), z.height());
    EXPECT_NEAR(c.longSideAtMaximum, side * view->maximumZoomScale(), 1e-6);
    EXPECT_NEAR(c.minimum, view->minimumZoomScale(), 1e-6);
    EXPECT_DOUBLE_EQ(1.0, view->zoomScale());
  }
  qx::ui::Device::setMachine("");
}

// The model name of a machine identifier; one not in the table is answered as it is.
TEST_F(FixedDocViewTest, DeviceStringNamesTheModel) {
  struct Case {
    const char* machine;
    const char* model;
  };
  const Case kCases[] = {
      {"iPhone1,1", "iPhone 1G"},       {"iPhone1,2", "iPhone 3G"},     {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4"},        {"iPhone4,1", "iPhone 4S"},     {"iPhone5,2", "iPhone 5"},
      {"iPhone3,2", "Verizon iPhone 4"}, {"iPod1,1", "iPod Touch 1G"},  {"iPod2,1", "iPod Touch 2G"},
      {"iPod3,1", "iPod Touch 3G"},     {"iPod4,1", "iPod Touch 4G"},   {"iPad1,1", "iPad"},
      {"iPad2,1", "iPad 2 (WiFi)"},     {"iPad2,2", "iPad 2 (GSM)"},    {"iPad2,3", "iPad 2 (CDMA)"},
      {"i386", "Simulator"},            {"x86_64", "Simulator"},        {"iPad3,4", "iPad3,4"},
      {"aarch64", "aarch64"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.machine);
    qx::ui::Device::setMachine(c.machine);
    // Several identifiers share one name, as both desktop ones do, so the name cannot be turned
    // back into an identifier.
    EXPECT_EQ(c.model, QXKDocView::deviceString());
  }
  qx::ui::Device::setMachine("");
  EXPECT_FALSE(qx::ui::Device::machine().empty()) << "the system's own machine name";
}

TEST_F(FixedDocViewTest, NeighbourCellsAreRenderedAhead) {
  struct Half {
    int left, right;  // page numbers, 0 for a half without a page; {-1, -1}: no cell
  };
  struct Case {
    const char* name;
    int layout, page;
    Half previous, next;
  };
  const Half kNone{-1, -1};
  // The document has five pages, so in layout 2 the last cell holds page 5 with an empty right
  // half, and in layout 3 the pairs are 2 with 3 and 4 with 5.
  const Case kCases[] = {
      {"last page: no next cell", 0, 5, {4, 0}, kNone},
      {"first page: no previous cell", 0, 1, kNone, {2, 0}},
      {"layout 3: before 2 and 3 is page 1 on the right", 3, 2, {0, 1}, {4, 5}},
      {"layout 3: page 1 alone has no previous", 3, 1, kNone, {2, 3}},
      {"layout 2: the last pair has no next", 2, 5, {3, 4}, kNone},
      {"layout 2: 5 alone after 3 and 4", 2, 3, {1, 2}, {5, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(5, c.layout, c.page);
    FinishLoads();
    const std::pair<QXKDocPageGroupView*, Half> cells[] = {
        {view->getPreviousPageView(), c.previous}, {view->getNextPageView(), c.next}};
    for (const auto& [cell, want] : cells) {
      if (want.left == -1) {
        EXPECT_EQ(nullptr, cell);
        continue;
      }
      ASSERT_NE(nullptr, cell);
      EXPECT_EQ(want.left, PageOf(cell->imageViewLeft()));
      EXPECT_EQ(want.right, PageOf(cell->imageViewRight()));
      EXPECT_EQ(nullptr, cell->superview()) << "a prepared cell waits outside the view";
      for (QXKDocPageView* page : {cell->imageViewLeft(), cell->imageViewRight()}) {
        // A half without a page has nothing to render, so it is left out of the image checks.
        if (!page || PageOf(page) < 1) continue;
        EXPECT_NE(nullptr, page->image()) << "rendered on the loading queue";
        EXPECT_EQ(page->frame(), page->docPageData()->rcPage);
      }
    }
    // One worker fill is expected per neighbour cell, however many pages it holds. The current
    // cell is not counted, so a fill of it on the worker would show up as one too many.
    int prepared = (c.previous.left != -1) + (c.next.left != -1);
    EXPECT_EQ(prepared, controller->filledOffMain.load());
  }
}

TEST_F(FixedDocViewTest, ImagesOfAQueuedCellReachItOnTheMainLoop) {
  Open(5, 0, 1);
  // This waits for the worker without running the main loop, which keeps the moment between
  // rendering and delivery visible.
  view->getPageLoadingQueue()->waitUntilAllOperationsAreFinished();
  QXKDocPageGroupView* next = view->getNextPageView();
  ASSERT_NE(nullptr, next);
  EXPECT_EQ(1, controller->filledOffMain.load());
  EXPECT_EQ(nullptr, next->imageViewLeft()->image()) << "posted, not set on the worker";
  qx::RunLoop::Main().RunPending();
  EXPECT_NE(nullptr, next->imageViewLeft()->image());
  EXPECT_EQ(next->imageViewLeft()->frame(), next->imageViewLeft()->docPageData()->rcPage);
}

TEST_F(FixedDocViewTest, ALongQueueIsDroppedForTheNewestLoad) {
  controller = nullptr;
  Open(5, 0, 1);
  FinishLoads();
  // Renders are held only after the first loads are done, or FinishLoads above would wait for a
  // render that cannot go on. The record is then cleared of those loads.
  controller->holdRenders();
  controller->rendered.clear();
  std::vector<std::shared_ptr<QXKDocPageGroupView>> cells;
  cells.push_back(view->createNextPageView());  // starts running and waits
  // The first load must be running, not just queued, before more are added. Otherwise a newer one
  // could be placed ahead of it and the order checked below would depend on timing.
  controller->waitUntilRenderStarted();
  for (int i = 0; i < 3; ++i) cells.push_back(view->createNextPageView());
  // The copy keeps the operations alive, so their cancelled state can still be read after the
  // queue lets go of them.
  std::vector<std::shared_ptr<QXKOperation>> ops = view->getPageLoadingQueue()->operations();
  ASSERT_EQ(4u, ops.size());
  // The newest waits first at the highest priority; an older one dropped to normal.
  EXPECT_EQ(QXKReadingFixedDocView::kPriorityVeryHigh, ops[1]->priority());
  EXPECT_EQ(QXKReadingFixedDocView::kPriorityNormal, ops.back()->priority());
  // The queue already holds four loads, the running one and three waiting, and that is the length
  // at which a new load cancels what is there. Cancelling does not interrupt the render in
  // progress, so cells[0] still appears in the record, followed only by cells[4].
  cells.push_back(view->createNextPageView());  // four in the queue: all are cancelled
  for (size_t i = 1; i < 4; ++i) EXPECT_TRUE(ops[i]->isCancelled()) << "waiting load " << i;
  controller->releaseRenders();
  FinishLoads();
  std::vector<const QXKDocPageGroupView*> want{cells[0].get(), cells[4].get()};
  EXPECT_EQ(want, controller->rendered) << "the one running finishes, then only the newest";
}

TEST_F(FixedDocViewTest, ClosingStopsLoadsAndClearingDropsTheNeighbours) {
  Open(5, 0, 3);
  FinishLoads();
  ASSERT_NE(nullptr, view->getNextPageView());
  controller->closing = true;
  controller->rendered.clear();
  view->clearCachePages();
  EXPECT_EQ(nullptr, view->getNextPageView());
  EXPECT_EQ(nullptr, view->getPreviousPageView());
  // Closing does not stop the neighbour cells from being created. Only their rendering is skipped,
  // so the next cell exists below but has no image.
  view->setEdgeViewImage();
  FinishLoads();
  EXPECT_TRUE(controller->rendered.empty()) << "the controller no longer wants pages";
  EXPECT_NE(nullptr, view->getNextPageView());
  EXPECT_EQ(nullptr, view->getNextPageView()->imageViewLeft()->image());
}

TEST_F(FixedDocViewTest, APinchZoomsTheCellAndItsNeighbours) {
  Open(5, 0, 2);
  FinishLoads();
  QXKDocPageGroupView* cell = view->getCurrentReadingPageView();
  const Rect original = cell->rcCellOriginal();
  // The fingers go from 100 to 200 apart, a factor of 2. When the pinch ends, that factor moves
  // into dScale and the scroll's own zoom returns to 1, so the next pinch multiplies dScale again.
  UITestDriver::pinch(view.get(), Point(160, 284), 100, 200);
  EXPECT_FALSE(view->getIsZooming());
  EXPECT_NEAR(2.0, view->dScale, 1e-9);
  EXPECT_DOUBLE_EQ(1.0, view->zoomScale()) << "the zoom lives in the cells, not the scroll";
  EXPECT_EQ(view->getZoomedFrameFromOriginal(original), cell->frame());
  EXPECT_EQ(cell->frame().size, view->contentSize());
  EXPECT_EQ(Rect(0, 0, 640, 854), view->getImageViewFirstRect());  // 320 x 426.7 twice
  EXPECT_TRUE(view->bDrawPart) << "a page larger than the view both ways is drawn in parts";
  QXKDocPageGroupView* next = view->getNextPageView();
  ASSERT_NE(nullptr, next);
  // The height is 856 and not 854 because the cell was rounded out to 428 before doubling, while
  // the page doubles its exact 426.67 and rounds afterwards.
  EXPECT_EQ(Size(640, 856), next->bounds().size) << "the neighbour follows the zoom";

  // From 200 to 50 is a factor of 0.25, which would make dScale 0.5. It is held at 1, and the cell
  // returns to its original frame.
  UITestDriver::pinch(view.get(), Point(160, 284), 200, 50);
  EXPECT_DOUBLE_EQ(1.0, view->dScale) << "pinched below the minimum: back to fit";
  EXPECT_EQ(original, cell->frame());
}

TEST_F(FixedDocViewTest, SelectionHitTestFindsThePageUnderThePoint) {
  Open(5, 2, 3);
  int page = 0;
  Point start;
  Rect rect;
  // The view pointers start with a value that is not null, so the test can tell an output that was
  // left alone from one that was set to null.
  qx::ui::View* untouched = view.get();
  qx::ui::View* current = untouched;
  qx::ui::View* animation = untouched;
  // The point is taken in the cell's coordinates, not the window's: y stays 50, and only the left
  // page's 160 points come off x, 200 - 160 = 40.
  EXPECT_TRUE(view->getSelectInfoByPoint(Point(200, 50), &page, &current, &animation, &start, &rect));
  EXPECT_EQ(4, page);
  EXPECT_EQ(Point(40, 50), start);
  EXPECT_EQ(view->getImageViewSecondRect(), rect);
  EXPECT_EQ(untouched, current);
  EXPECT_EQ(untouched, animation);
}

TEST_F(FixedDocViewTest, CellsMatchTheirPictures) {
  struct Case {
    const char* name;
    int layout, page;
    const char* golden;
  };
  const Case kCases[] = {
      {"one page", 0, 1, "docview_one_page.png"},
      {"two pages", 2, 3, "docview_two_pages.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(5, c.layout, c.page);
    // Page images are delivered through the main loop, so the picture is taken only once the loads
    // have been completed.
    FinishLoads();
    qx::ui::ImagePtr img = qx::ui::RenderView(*window, 2);
    ASSERT_TRUE(img);
    qx::ui::test::ExpectMatchesGolden(*img, c.golden);
  }
}

TEST_F(FixedDocViewTest, PartImagesCoverTheVisiblePartOfEachPage) {
  struct Case {
    const char* name;
    int layout, page;
    Point offset;
    Rect left, right;  // the part views' frames; empty: none
  };
  const Case kCases[] = {
      {"spread across the spine", 2, 1, Point(480, 100), Rect(480, 100, 160, 568), Rect(0, 100, 160, 568)},
      {"one page", 0, 1, Point(200, 300), Rect(200, 300, 320, 568), Rect()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(5, c.layout, c.page);
    view->dScale = 4;
    view->setEdgeViewImage();
    view->setContentOffset(c.offset);
    // The visible parts are worked out from the offset here, so this has to follow
    // setContentOffset and come before the part images are placed.
    view->setDrawPartStatus();
    // The images are 10 x 10 while the expected frames are up to 320 x 568, which shows that a
    // part view takes its frame from the page's visible part and not from the size of its image.
    view->setPartViewImage(PageImage(1, Size(10, 10)), PageImage(2, Size(10, 10)));
    QXKDocPageView* pages[2] = {view->getImageViewFirst(), view->getImageViewSecond()};
    const Rect want[2] = {c.left, c.right};
    for (int i = 0; i < 2; ++i) {
      if (want[i].isEmpty()) {
        // In a one-page layout there may be no second page view at all, and that counts as having
        // no part.
        EXPECT_TRUE(!pages[i] || !pages[i]->partView()) << i;
        continue;
      }
      ASSERT_NE(nullptr, pages[i]->partView()) << i;
      EXPECT_EQ(want[i], pages[i]->partView()->frame()) << i;
    }
    view->removePartView();
    EXPECT_EQ(nullptr, view->getImageViewFirst()->partView());
  }
}

}  // namespace
}  // namespace paging_test
