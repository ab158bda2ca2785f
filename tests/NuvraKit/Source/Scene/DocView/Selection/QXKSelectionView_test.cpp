// The selection overlay's geometry and touch rules, the search-hit overlay, and where the
// magnifier and its glass sit over the finger.
#include "NuvraKit/Source/Scene/DocView/Selection/QXKSelectionView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocView/Selection/MagnifyView.h"
#include "NuvraKit/Source/Scene/DocView/Selection/QXKSearchResultView.h"
#include "platform/ui/screen.h"
#include "tests/platform/ui/uitest.h"

namespace {

using qx::ui::Point;
using qx::ui::Rect;

// Keeps the names of the calls in order, so a test can compare a whole touch sequence at once. The
// two points are kept for the latest start or end call; remove, cancelled and menu leave them as
// they were.
class Recorder : public ReadingSelectViewDelegate {
 public:
  void beginChangeSelectStartPoint(Point s, Point e) override { add("beginStart", s, e); }
  void beginChangeSelectEndPoint(Point s, Point e) override { add("beginEnd", s, e); }
  void changingSelectStartPoint(Point s, Point e) override { add("changingStart", s, e); }
  void changingSelectEndPoint(Point s, Point e) override { add("changingEnd", s, e); }
  void didChangedSelectStartPoint(Point s, Point e) override { add("didStart", s, e); }
  void didChangedSelectEndPoint(Point s, Point e) override { add("didEnd", s, e); }
  void removeSelectionView(QXKSelectionView*) override { calls.push_back("remove"); }
  void selectCancelled(Point) override { calls.push_back("cancelled"); }
  void showSelectionMenu() override { calls.push_back("menu"); }
  void add(const char* what, Point s, Point e) {
    calls.push_back(std::string(what));
    last = {s, e};
  }
  std::vector<std::string> calls;
  std::pair<Point, Point> last;
};

qx::ui::Touch TouchAt(Point p, qx::ui::TouchPhase phase) {
  qx::ui::Touch t;
  t.phase = phase;
  // Both locations are equal, so the touch by itself reports no movement.
  t.location = t.previousLocation = p;
  return t;
}

class SelectionViewTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    host_ = qx::ui::View::make<qx::ui::View>(Rect(0, 0, 320, 480));
    view_ = qx::ui::View::make<QXKSelectionView>(Rect(0, 0, 320, 480));
    host_->addSubview(view_);
    view_->setSelectDelegate(&rec_);
    // The numbers in the tests below follow from this one line of text, which spans x 10 to 110
    // and y 20 to 36.
    view_->setRectArray({Rect(10, 20, 100, 16)});
  }
  std::shared_ptr<qx::ui::View> host_;
  std::shared_ptr<QXKSelectionView> view_;
  Recorder rec_;
};

TEST_F(SelectionViewTest, OneRectanglePlacesEndsAndGrips) {
  EXPECT_EQ(Point(10, 20), view_->ptStart());
  EXPECT_EQ(Point(110, 36), view_->ptEnd());
  // Each grip is a 10-point square centred on its end's x. The start grip stands above the text,
  // from 20 - 10 = 10, and the end grip hangs below it from 36. The grip views are centred 8
  // points out: 20 - 8 = 12 and 36 + 8 = 44.
  EXPECT_EQ(Rect(5, 10, 10, 10), view_->rcStartRect());
  EXPECT_EQ(Rect(105, 36, 10, 10), view_->rcEndRect());
  ASSERT_NE(nullptr, view_->startPointView());
  EXPECT_EQ(Point(10, 12), view_->startPointView()->center());
  EXPECT_EQ(Point(110, 44), view_->endPointView()->center());
}

TEST_F(SelectionViewTest, TouchesOnGripsDragAndTapsKeepOrDrop) {
  struct Case { const char* name; Point p; bool pad; std::vector<std::string> calls; };
  // Off the grips, a tap near the text asks for the menu and one further away drops the selection.
  // The text ends at y = 36, so y = 50 is outside the phone's margin (36 + 10 = 46) but inside the
  // pad's (36 + 20 = 56).
  const Case kCases[] = {
      {"inside the start grip's square", Point(10, 30), false, {"beginStart", "didStart"}},
      {"below the start grip's square", Point(10, 40), false, {"menu"}},
      {"on the square's edge counts as outside", Point(-15, 20), false, {"remove"}},
      {"end grip", Point(110, 50), false, {"beginEnd", "didEnd"}},
      {"tap on the text (phone)", Point(60, 30), false, {"menu"}},
      {"tap far below", Point(60, 60), false, {"remove"}},
      {"phone margin is 10 points", Point(60, 50), false, {"remove"}},
      {"pad margin is 20 points", Point(60, 50), true, {"menu"}},
  };
  for (const Case& c : kCases) {
    // The device kind is set before the touches because the margin depends on it.
    SCOPED_TRACE(c.name);
    if (c.pad) qx::ui::Screen::useTablet();
    else qx::ui::Screen::usePhone();
    rec_.calls.clear();
    view_->touchesBegan(TouchAt(c.p, qx::ui::TouchPhase::Began));
    view_->touchesEnded(TouchAt(c.p, qx::ui::TouchPhase::Ended));
    EXPECT_EQ(c.calls, rec_.calls);
  }
}

TEST_F(SelectionViewTest, DragsCarryTheOtherEnd) {
  // This lands on the end grip, so the drag moves the end while the start stays at (10, 20).
  view_->touchesBegan(TouchAt(Point(110, 45), qx::ui::TouchPhase::Began));
  view_->touchesMoved(TouchAt(Point(150, 80), qx::ui::TouchPhase::Moved));
  EXPECT_EQ("changingEnd", rec_.calls.back());
  EXPECT_EQ(Point(10, 20), rec_.last.first);
  EXPECT_EQ(Point(150, 80), rec_.last.second);
  // A cancelled touch closes the drag as a lifted finger does, with a didEnd call, so the delegate
  // is not left in the middle of a change.
  view_->touchesCancelled(TouchAt(Point(150, 80), qx::ui::TouchPhase::Cancelled));
  EXPECT_EQ("didEnd", rec_.calls.back());
  EXPECT_TRUE(view_->isInCurrentRect());
}

TEST_F(SelectionViewTest, SearchHitShownTwiceLeavesOneView) {
  QXKSearchResultObject::showSearchResult({Rect(10, 10, 20, 10)}, Rect(10, 10, 20, 10), host_.get(), true);
  QXKSearchResultObject::showSearchResult({Rect(40, 40, 20, 10)}, Rect(40, 40, 20, 10), host_.get(), true);
  int hits = 0;
  // Adds 1 for a subview with the hit tag and 0 for others.
  for (const auto& v : host_->subviews()) hits += v->tag() == QXKSearchResultObject::kTag;
  EXPECT_EQ(1, hits);
  // The survivor is the second hit, not the first one left in place.
  EXPECT_EQ(host_->subviews().back()->frame(), Rect(40, 40, 20, 10));
  QXKSearchResultObject::removeSearchResult(host_.get());
  EXPECT_EQ(nullptr, host_->viewWithTag(QXKSearchResultObject::kTag));
}

TEST_F(SelectionViewTest, LensAndGlassSitAboveTheFinger) {
  auto lens = qx::ui::View::make<MagnifyView>(Rect(5, 5, 200, 200));
  // The frame asked for is ignored: the lens starts at the origin with its own size of 57.
  EXPECT_EQ(Rect(0, 0, 57, 57), lens->frame());
  lens->setFrame(Rect(0, 0, 115, 115));
  lens->setTouchPoint(Point(100, 300));
  // The centre is 97.5 above the finger, so half the height (57.5) leaves the lens's lower edge 40
  // points clear of it. The glass below has its centre 97 above and half a height of 60, which
  // leaves 37.
  EXPECT_EQ(Point(100, 300 - 97.5), lens->center());
  auto glass = qx::ui::View::make<MagnifyGlass>();
  glass->setFrame(Rect(0, 0, 120, 120));
  glass->setTouchPoint(Point(100, 300));
  EXPECT_EQ(Point(100, 203), glass->center());
}

}  // namespace
