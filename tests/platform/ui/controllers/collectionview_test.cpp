// Collection view grid layout, reuse and selection; page control and switch taps.
#include "platform/ui/controllers/collectionview.h"

#include "platform/ui/controllers/pagecontrol.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

// Lays out a 40-item grid in a window, scrolls it and taps cells, checking frames, cell reuse and
// the reported selection. One Grid object serves as data source and delegate and counts the cells
// its factory makes, so reuse shows as a count that hardly grows. A last test taps a page control
// and a switch and counts their ValueChanged events.
class GridTest : public ControllerTest {};

class Grid : public CollectionViewDataSource, public CollectionViewDelegate {
 public:
  int made = 0;
  std::vector<IndexPath> selected;
  int numberOfItemsInSection(CollectionView&, int) override { return 40; }
  CollectionViewCellPtr cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
    return cv.dequeueReusableCell("book", ip);
  }
  void didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { selected.push_back(ip); }
};

TEST_F(GridTest, ItemsFillRowsBetweenTheInsetsAndCellsAreReused) {
  Grid g;
  auto cv = std::make_shared<CollectionView>(Rect(0, 0, 320, 400));
  cv->setItemSize(Size(90, 120));
  cv->setSectionInset(EdgeInsets(10, 10, 10, 10));
  // This is a minimum. The insets leave 320 - 20 = 300 points, where four items would need 4 * 90
  // + 3 * 10 = 390. Three fit, and the 30 points left over widen the two gaps to 15 each.
  cv->setMinimumInteritemSpacing(10);
  cv->setMinimumLineSpacing(15);
  cv->registerCellFactory("book", [&g] {
    ++g.made;
    return std::make_shared<CollectionViewCell>();
  });
  cv->setDataSource(&g);
  cv->setDelegate(&g);
  window->addSubview(cv);
  cv->reloadData();
  // Three a row in 300 points: 90 + 15 + 90 + 15 + 90.
  EXPECT_EQ(cv->frameForItemAtIndexPath(IndexPath(0, 1)), Rect(115, 10, 90, 120));
  // Item 3 opens the second row, at 10 + 120 + 15 = 145.
  EXPECT_EQ(cv->frameForItemAtIndexPath(IndexPath(0, 3)), Rect(10, 145, 90, 120));
  // 40 items at three a row make 14 rows with 13 gaps: 10 + 1680 + 195 + 10 = 1895.
  EXPECT_EQ(cv->contentSize().height, 10 + 14 * 120 + 13 * 15 + 10);
  int before = g.made;
  for (double y = 0; y < 1600; y += 100) cv->setContentOffset(Point(0, y));
  // Three rows are in view at the start and at most four while scrolling, which calls for one more
  // row of three cells. The limit of 6 leaves room for a second.
  EXPECT_LE(g.made - before, 6) << "cells scrolled out come back";
  cv->setContentOffset(Point(0, 0));
  UITestDriver::settle();
  UITestDriver::tap(cv->cellForItemAtIndexPath(IndexPath(0, 4)));
  EXPECT_EQ(g.selected, (std::vector<IndexPath>{IndexPath(0, 4)}));
}

TEST_F(GridTest, ReplacingTheScrollDelegateThroughTheBaseKeepsTheCellsCurrent) {
  struct Spy : ScrollViewDelegate {
    int scrolled = 0;
    void scrollViewDidScroll(ScrollView&) override { ++scrolled; }
  } spy;
  Grid g;
  auto cv = std::make_shared<CollectionView>(Rect(0, 0, 320, 400));
  cv->setItemSize(Size(90, 120));
  cv->setDataSource(&g);
  cv->setDelegate(&g);
  window->addSubview(cv);
  cv->reloadData();
  ScrollView* base = cv.get();
  // The spy is a plain ScrollViewDelegate, so this call replaces who hears about scrolling. The
  // grid must still update its own cells, and the tap at the end must still reach g.
  base->setDelegate(&spy);
  IndexPath last(0, 39);
  base->setContentOffset(Point(0, base->maxContentOffset().y));
  EXPECT_EQ(spy.scrolled, 1);
  // Read the subviews before any accessor that would bring the cells up to date itself.
  Rect lastFrame = cv->frameForItemAtIndexPath(last);
  bool shown = false;
  // The cell is recognised by its frame alone, since asking the grid for it could create it and
  // hide a missed update.
  for (const ViewPtr& v : cv->subviews()) shown = shown || v->frame() == lastFrame;
  EXPECT_TRUE(shown) << "the item scrolled into view has its cell in the grid";
  ASSERT_NE(cv->cellForItemAtIndexPath(last), nullptr) << "cells follow an offset set through the base";
  EXPECT_EQ(cv->cellForItemAtIndexPath(IndexPath(0, 0)), nullptr);
  UITestDriver::settle();
  UITestDriver::tap(cv->cellForItemAtIndexPath(last));
  EXPECT_EQ(g.selected, (std::vector<IndexPath>{last}));
}

TEST_F(GridTest, PageControlStepsAndSwitchFlipsWithValueChanged) {
  auto pc = std::make_shared<PageControl>(Rect(0, 500, 320, 30));
  pc->setNumberOfPages(3);
  auto sw = std::make_shared<Switch>(Rect(20, 100, 0, 0));
  window->addSubview(pc);
  window->addSubview(sw);
  int pageEvents = 0, switchEvents = 0;
  pc->addAction(ValueChanged, [&](Control&) { ++pageEvents; });
  sw->addAction(ValueChanged, [&](Control&) { ++switchEvents; });
  // A tap near the right end steps forward, so the pages go 0, 1, 2. The third tap changes nothing
  // and must not send an event, which leaves two events for three taps.
  UITestDriver::tapAt(pc.get(), Point(300, 15));
  UITestDriver::tapAt(pc.get(), Point(300, 15));
  UITestDriver::tapAt(pc.get(), Point(300, 15));  // already at the last page
  EXPECT_EQ(pc->currentPage(), 2);
  EXPECT_EQ(pageEvents, 2);
  UITestDriver::tap(sw.get());
  EXPECT_TRUE(sw->isOn());
  // Setting the value from code sends no event, so the count stays at the one tap.
  sw->setOn(false);
  EXPECT_EQ(switchEvents, 1);
}

}  // namespace
}  // namespace qx::ui::test
