// Zoom on virtual time: the sharp part drawn once after a zoom end, at the zoomed scale; a
// newer zoom end cancelling an older one; the reset at the minimum; double taps; and a part
// render dropped when the view moved while it ran.
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "tests/NuvraKit/Source/Scene/DocController/doccontrollertest.h"

namespace doccontroller_test {
namespace {

TEST_F(DocControllerTest, ZoomEndDrawsTheVisiblePartOnceAtTheZoomedScale) {
  Open(MakeBook(3), {768, 1004});
  ZoomEnd(2.0);
  EXPECT_TRUE(controller()->bZoomToRect());
  EXPECT_DOUBLE_EQ(2.0, controller()->dZoomToRectScale());
  // The two steps stand on either side of the 0.7 s delay, at 0.65 s and 0.75 s after the zoom
  // end.
  Advance(0.65);
  EXPECT_EQ(nullptr, PartView()) << "not before 0.7 s";
  Advance(0.1);
  ASSERT_NE(nullptr, PartView());
  qx::ui::ImagePtr part = PartView()->image();
  ASSERT_NE(nullptr, part);
  std::shared_ptr<const QXKDocPageData> d = fixed()->getImageViewFirst()->docPageData();
  ASSERT_NE(nullptr, d);
  EXPECT_DOUBLE_EQ(768, d->rcPart.width()) << "half the zoomed page is in view";
  // Rendered for the zoomed page, two pixels a point: twice the detail of the page image.
  EXPECT_EQ(static_cast<int>(d->rcPart.width() * 2), part->pixelWidth());
  // The reference is the whole page rendered at the same zoomed size and cut to the part. The cut
  // is in pixels, hence the factor 2: a part 768 points wide is 1536 pixels wide.
  QXKDocPageData whole;
  whole.nPageNumber = 1;
  whole.rcPage = d->rcPage;
  auto* engine = static_cast<QXKPDFEngine*>(scene()->getDocEngine());
  qx::ui::ImagePtr full = engine->getPageImage(whole);
  ASSERT_NE(nullptr, full);
  qx::ui::ImagePtr same = full->subImage(
      Rect(d->rcPart.x() * 2, d->rcPart.y() * 2, d->rcPart.width() * 2, d->rcPart.height() * 2));
  ASSERT_NE(nullptr, same);
  qx::ui::PngDiff diff = qx::ui::CompareImages(*part, *same, 40);
  EXPECT_TRUE(diff.ok(0.01)) << diff.error << " differing=" << diff.differing;
  Advance(3);
  ASSERT_NE(nullptr, PartView());
  EXPECT_EQ(part, PartView()->image()) << "drawn once: nothing redraws a resting page";
}

// Successive zooms multiply, so 2.0 and then 1.5 give 3.0. The first check comes 0.8 s after the
// first zoom end but 0.5 s after the second, so a drawing then could only be the older one. At
// 0.75 s after the second the part is there.
TEST_F(DocControllerTest, ANewerZoomEndCancelsTheOlder) {
  Open(MakeBook(3), {768, 1004});
  ZoomEnd(2.0);
  Advance(0.3);
  ZoomEnd(1.5);
  EXPECT_DOUBLE_EQ(3.0, controller()->dZoomToRectScale());
  Advance(0.5);
  EXPECT_EQ(nullptr, PartView()) << "the first zoom end's drawing was cancelled";
  Advance(0.25);
  EXPECT_NE(nullptr, PartView());
}

TEST_F(DocControllerTest, ZoomToTheMinimumResets) {
  Open(MakeBook(3), {768, 1004});
  ZoomEnd(2.0);
  const double minimum = fixed()->minimumZoomScale();
  ASSERT_LT(minimum, 1.0);
  // Reaching the minimum sets the scale to exactly 1.0 instead of multiplying it into the 2.0
  // reached before.
  ZoomEnd(minimum);
  EXPECT_DOUBLE_EQ(1.0, controller()->dZoomToRectScale());
  EXPECT_FALSE(controller()->bZoomToRect());
  EXPECT_DOUBLE_EQ(1.0, fixed()->dScale);
  EXPECT_EQ(0, controller()->getPageAnimationType());
}

TEST_F(DocControllerTest, DoubleTapsZoomInAtTheTapAndBackOut) {
  Open(MakeBook(3), {768, 1004});
  const Point tap(500, 600);
  controller()->doubleTap(tap);
  Advance(0.5);
  EXPECT_TRUE(controller()->bZoomToRect());
  EXPECT_NEAR(2.0, controller()->dZoomToRectScale(), 0.05);
  // The tapped point comes to the middle of the view.
  const Point o = fixed()->contentOffset();
  // A point doubles its distance from the origin at scale 2, and half the view is taken off to
  // centre it: 500 * 2 - 384 = 616 across and 600 * 2 - 502 = 698 down.
  EXPECT_NEAR(tap.x * 2 - 384, o.x, 30);
  EXPECT_NEAR(tap.y * 2 - 502, o.y, 30);

  controller()->doubleTap(tap);
  Advance(0.5);
  EXPECT_FALSE(controller()->bZoomToRect());
  EXPECT_DOUBLE_EQ(1.0, controller()->dZoomToRectScale());

  // A third double tap zooms in again, so zooming out has left no state behind that blocks the
  // next zoom.
  controller()->doubleTap(Point(100, 100));
  Advance(0.5);
  EXPECT_TRUE(controller()->bZoomToRect());
  EXPECT_NEAR(2.0, controller()->dZoomToRectScale(), 0.05);
}

TEST_F(DocControllerTest, APartRenderFinishedAfterAMoveIsDropped) {
  struct Case {
    const char* name;
    double dx, dy;
    bool shown;
  };
  const Case kCases[] = {
      {"moved a point across", 1.0, 0, false},
      {"moved a point down", 0, 1.0, false},
      {"moved half a point", 0.5, 0.5, true},
      {"not moved", 0, 0, true},
  };
  std::string book = MakeBook(3);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(book, {768, 1004});
    ZoomEnd(2.0);
    fixed()->setContentOffset(Point(100, 100));
    Advance(1.0);
    ASSERT_NE(nullptr, PartView());
    qx::ui::ImagePtr before = PartView()->image();
    // The order matters: the render is started and finished on its queue, the view moves, and only
    // then does RunPending let the main loop take the result. Moving earlier or running the loop
    // sooner would not test a result that arrives late.
    controller()->delayDrawingFastMoving();
    controller()->drawPartPageQueue()->waitUntilAllOperationsAreFinished();
    fixed()->setContentOffset(Point(100 + c.dx, 100 + c.dy));
    qx::RunLoop::Main().RunPending();
    ASSERT_NE(nullptr, PartView());
    // A new image object means the late render was accepted. Half a point on both axes is still
    // tolerated, while a whole point on either one drops it.
    EXPECT_EQ(c.shown, before != PartView()->image());
  }
}

}  // namespace
}  // namespace doccontroller_test
