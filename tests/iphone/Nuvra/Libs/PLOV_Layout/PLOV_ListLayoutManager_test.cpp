// The list and grid layout views: columns and origins, content size, the window of laid-out
// items and its reuse, narrow views, reloads with fewer items, and the refreshing variant's
// load-more that scrolls back only after more than one item.
#include "iphone/Nuvra/Libs/PLOV_Layout/PLOV_ListLayoutManager.h"

#include <gtest/gtest.h>

#include <set>

#include "iphone/Nuvra/Libs/PLOV_Layout/PLOV_CollectionViewController.h"
#include "iphone/Nuvra/Libs/PLOV_Layout/PLOV_ListLayoutEGOManager.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/ui.h"
#include "tests/support/testenv.h"

namespace qx::test {
namespace {

using namespace qx::ui;

// Data source and refresh delegate in one, so a refresh or load-more can change the same count
// that the next layout reads.
class Source : public ListDataSourse, public LayoutDelegate {
 public:
  int count = 0;
  double width = 100, height = 50;
  int asked = 0;
  int more = 0;  // what a load-more adds

  int numberOfListItem(PLOV_ListLayoutManager&) override { return count; }
  double itemOfHeight(PLOV_ListLayoutManager&) override { return height; }
  double itemOfWidth(PLOV_ListLayoutManager&) override { return width; }
  // A handed-back view is used before a new one is made. WindowAndReuse depends on this, since its
  // limit on the number of views would not hold if each call made one.
  ViewPtr masterView(PLOV_ListLayoutManager& m, int) override {
    ++asked;
    ViewPtr v = m.dequeueReusableItemView();
    return v ? v : View::make<View>();
  }
  int news = 0;  // what a refresh brings
  bool answersTrigerFreshMore() const override { return true; }
  bool answersTrigerFreshNews() const override { return true; }
  // The count grows before the return, so the new items already exist when the manager learns how
  // many came.
  int trigerFreshNews() override {
    count += news;
    return news;
  }
  int trigerFreshMore() override {
    count += more;
    return more;
  }
};

class PLOV_ListLayoutManagerTest : public LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    // With virtual time the RunFor calls can step to either side of a delay, such as 0.9 and then
    // 0.2 around one second, without depending on the speed of the machine.
    UseVirtualTime();
    host_ = View::make<View>(Rect(0, 0, 320, 480));
  }
  // Builds a manager inside the host and returns it already laid out, so tests can look up item
  // views at once. The source, style and spacing are set before reload() because the layout is
  // worked out from them.
  template <class M>
  std::shared_ptr<M> Make(int style, double width, double height, float ws, float hs) {
    auto m = View::make<M>(Rect(0, 0, width, height));
    m->datasourse = &source_;
    m->style = style;
    m->itemWidthSpace = ws;
    m->itemHeightSpace = hs;
    host_->addSubview(m);
    m->reload();
    m->layoutIfNeeded();
    return m;
  }
  // The indices of the item views under the manager.
  static std::set<int> Shown(PLOV_ListLayoutManager& m) {
    std::set<int> s;
    for (const ViewPtr& v : m.subviews()) {
      // An item view's tag is its index plus kTagBase. Subviews with a smaller tag are not items
      // and are left out.
      if (v->tag() >= PLOV_ListLayoutManager::kTagBase) s.insert(v->tag() - PLOV_ListLayoutManager::kTagBase);
    }
    return s;
  }

  Source source_;
  ViewPtr host_;
};

TEST_F(PLOV_ListLayoutManagerTest, GridColumnsAndOrigins) {
  source_.count = 25;
  // Three columns fill the width exactly: 5 + 3 * 105 = 320, which also gives the x origins 5, 110
  // and 215. The height of 2000 keeps all nine rows inside the window.
  auto m = Make<PLOV_ListLayoutManager>(PLOV_ListLayoutManager::kGrid, 320, 2000, 5, 5);
  EXPECT_EQ(3, m->columns());
  const double kX[] = {5, 110, 215};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    View* v = m->viewWithTag(i + PLOV_ListLayoutManager::kTagBase);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(Rect(kX[i % 3], (i / 3) * 55.0, 100, 50), v->frame());
  }
  // 25 items in 3 columns make 9 rows with 8 gaps between them, 490 in all; no spacing is added
  // above the first row or below the last.
  EXPECT_EQ(Size(320, 9 * 50 + 8 * 5), m->contentSize());
}

TEST_F(PLOV_ListLayoutManagerTest, ColumnsByWidth) {
  struct Case { const char* name; double width; int columns; };
  // Widths too small for an item still give one column, never zero, which would leave the rows
  // undefined.
  const Case kCases[] = {
      {"exactly one item and spacing", 110, 1},
      {"narrower than one item", 60, 1},
      {"zero width", 0, 1},
      {"two", 215, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    source_.count = 4;
    auto m = Make<PLOV_ListLayoutManager>(PLOV_ListLayoutManager::kGrid, c.width, 400, 5, 5);
    EXPECT_EQ(c.columns, m->columns());
    // Rounds up: 4 items in 2 columns make 2 rows and a height of 105, and in 1 column 4 rows and
    // 215.
    const int rows = (4 + c.columns - 1) / c.columns;
    EXPECT_EQ(rows * 50.0 + (rows - 1) * 5, m->contentSize().height);
    View* last = m->viewWithTag(3 + PLOV_ListLayoutManager::kTagBase);
    ASSERT_NE(nullptr, last);
    // Index 3 falls in row 1 of two columns, at y 55, and in row 3 of one column, at y 165.
    EXPECT_EQ((3 / c.columns) * 55.0, last->frame().y());
    m->removeFromSuperview();
  }
}

TEST_F(PLOV_ListLayoutManagerTest, WindowAndReuse) {
  source_.count = 100;
  source_.width = 320;
  auto m = Make<PLOV_ListLayoutManager>(PLOV_ListLayoutManager::kList, 320, 200, 0, 0);
  // 4 visible rows of 50; the window runs one row past the range's end, inclusive.
  EXPECT_EQ((std::set<int>{0, 1, 2, 3, 4, 5}), Shown(*m));
  // Less than one row down: the first row counts as 1, the window still starts at 0.
  m->setContentOffset(Point(0, 20));
  m->layoutIfNeeded();
  EXPECT_EQ(0, *Shown(*m).begin());
  m->setContentOffset(Point(0, 1000));  // rows 20..23 visible
  m->layoutIfNeeded();
  // The offset gives row 1000 / 50 = 20 and the window starts one row before it, at 19. The range
  // ends at 1200 / 50 = 24 and one more row is added, giving 25.
  EXPECT_EQ((std::set<int>{19, 20, 21, 22, 23, 24, 25}), Shown(*m));
  EXPECT_EQ(Rect(0, 20 * 50.0, 320, 50), m->viewWithTag(20 + PLOV_ListLayoutManager::kTagBase)->frame());
  // The views that left were handed back and taken again: no more views than a window's.
  EXPECT_LE(m->subviews().size() + m->reuseableContainer().size(), 8u);
}

TEST_F(PLOV_ListLayoutManagerTest, ReloadWithFewerItemsLeavesNoStaleView) {
  struct Case { const char* name; int style; int before; int after; };
  const Case kCases[] = {
      {"list", PLOV_ListLayoutManager::kList, 6, 2},
      {"grid", PLOV_ListLayoutManager::kGrid, 9, 4},
      {"to none", PLOV_ListLayoutManager::kGrid, 5, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    source_.count = c.before;
    auto m = Make<PLOV_ListLayoutManager>(c.style, 320, 480, 5, 5);
    // The height of 480 holds all the starting items, so the number shown equals the count and a
    // leftover view would be noticed after the reload.
    ASSERT_EQ(static_cast<size_t>(c.before), Shown(*m).size());
    source_.count = c.after;
    m->reload();
    m->layoutIfNeeded();
    std::set<int> shown = Shown(*m);
    EXPECT_EQ(static_cast<size_t>(c.after), shown.size());
    // rbegin() may not be read on an empty set. Together with the size check, a highest index
    // below the new count means exactly the first items are shown.
    if (!shown.empty()) {
      EXPECT_LT(*shown.rbegin(), c.after);
    }
    m->removeFromSuperview();
  }
}

TEST_F(PLOV_ListLayoutManagerTest, DefaultsWhenTheSourceAnswersLittle) {
  // Overrides just the count and the view, so sizes, style and spacing come from the defaults: a
  // list of 40 by 40 items, the third at y 2 * 40 = 80.
  struct Bare : ListDataSourse {
    int numberOfListItem(PLOV_ListLayoutManager&) override { return 3; }
    ViewPtr masterView(PLOV_ListLayoutManager&, int) override { return View::make<View>(); }
  } bare;
  auto m = View::make<PLOV_ListLayoutManager>(Rect(0, 0, 320, 480));
  m->datasourse = &bare;
  host_->addSubview(m);
  m->layoutIfNeeded();
  EXPECT_EQ(Rect(0, 80, 40, 40), m->viewWithTag(2 + PLOV_ListLayoutManager::kTagBase)->frame());
  m->freshAndReload();
  EXPECT_TRUE(m->reuseableContainer().empty());
}

TEST_F(PLOV_ListLayoutManagerTest, LoadMoreScrollsBackOnlyAfterMoreThanOne) {
  struct Case { const char* name; int added; bool back; };
  const Case kCases[] = {{"one item", 1, false}, {"two items", 2, true}, {"none", 0, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    source_.count = 20;
    source_.width = 320;
    source_.more = c.added;
    auto m = Make<PLOV_ListLayoutEGOManager>(PLOV_ListLayoutManager::kList, 320, 200, 0, 0);
    m->layoutDelegate = &source_;
    // The content is 1000 high and the view 200, so the last normal offset is 800 and this one is
    // 870.
    const double pulled = 20 * 50 - 200 + 70;  // 70 points past the end
    m->setContentOffset(Point(0, pulled));
    m->scrollViewDidEndDragging(*m, false);
    EXPECT_TRUE(m->reloading);
    EXPECT_FLOAT_EQ(pulled, m->currentOffsetY);
    // Moving to 300 makes the outcomes differ: a scroll back ends at the remembered 870, and no
    // scroll leaves 300.
    m->setContentOffset(Point(0, 300));  // the content moved meanwhile
    RunLoop::Main().RunFor(0.01);        // the load-more ends at once
    EXPECT_FALSE(m->reloading);
    m->layoutIfNeeded();
    RunLoop::Main().RunFor(1);
    EXPECT_EQ(c.back ? pulled : 300, m->contentOffset().y);
    EXPECT_EQ(0, m->lastFreshNum);
    // The new items count even when nothing scrolls back: one added item gives 21 * 50 = 1050, two
    // give 1100.
    EXPECT_EQ(Size(320, (20.0 + c.added) * 50), m->contentSize());
    EXPECT_TRUE(m->pullDownRefreshView()->superview() == m.get());
    m->removeFromSuperview();
  }
}

TEST_F(PLOV_ListLayoutManagerTest, PullDownRefreshEndsAfterASecond) {
  source_.count = 5;
  source_.width = 320;
  source_.news = 3;
  auto m = Make<PLOV_ListLayoutEGOManager>(PLOV_ListLayoutManager::kList, 320, 200, 0, 0);
  m->layoutDelegate = &source_;
  m->refreshHeaderDidTriggerRefresh(*m->pullDownRefreshView());  // as a release past 65 points does
  EXPECT_TRUE(m->reloading);
  // The source is asked at once, so its count is already 8 here, while the layout still shows the
  // old five until the reload ends.
  EXPECT_EQ(3, m->lastFreshNum);
  m->layoutIfNeeded();
  EXPECT_EQ(5u, Shown(*m).size());  // no layout while reloading
  // The two steps add up to 1.1 seconds and so fall on either side of the one-second end.
  RunLoop::Main().RunFor(0.9);
  EXPECT_TRUE(m->reloading);
  RunLoop::Main().RunFor(0.2);
  EXPECT_FALSE(m->reloading);
  m->layoutIfNeeded();
  EXPECT_EQ((std::set<int>{0, 1, 2, 3, 4, 5}), Shown(*m));  // 8 items, the window of 6
  EXPECT_EQ(0, m->lastFreshNum);
  // Starting over puts the headers back.
  m->freshAndReload();
  m->layoutIfNeeded();
  EXPECT_EQ(m.get(), m->pullDownRefreshView()->superview());
  EXPECT_EQ(m.get(), static_cast<View*>(m->pullUpRefreshView())->superview());
}

TEST_F(PLOV_ListLayoutManagerTest, CollectionScreenShowsTenSquares) {
  auto vc = ViewController::make<PLOV_CollectionViewController>();
  // The frame is set before the reload so that the item positions are worked out for this size.
  vc->view()->setFrame(Rect(0, 0, 320, 480));
  CollectionView* cv = vc->innerCollectionView();
  ASSERT_NE(nullptr, cv);
  cv->reloadData();
  EXPECT_EQ(10, cv->numberOfItemsInSection(0));
  EXPECT_EQ(Rect(20, 20, 80, 80), cv->frameForItemAtIndexPath(IndexPath(0, 0)));
  // The ten squares do not come from items(), which stays empty.
  EXPECT_TRUE(vc->items().empty());
}

}  // namespace
}  // namespace qx::test
