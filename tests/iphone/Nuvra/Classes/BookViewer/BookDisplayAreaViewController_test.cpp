// The page-crop editor: fitting the page, dragging handles and the area, and the record it
// reports (parity, mirror, a PDF's upward y).
#include "iphone/Nuvra/Classes/BookViewer/BookDisplayAreaViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/renderer.h"
#include "platform/ui/testdriver.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Shows the page-crop editor in a window, changes the marked area by dragging or by setting it,
// and checks the area on screen and the record handed to the delegate. Two measures are in play:
// page units, such as a 612 by 792 page, and points inside the editor's page box. AreaFor turns
// the first into the second, and confirming turns it back. Show builds a fresh editor and TearDown
// removes it; tests with several cases call TearDown themselves at the end of each.
struct Saver : SettingDisplayAreaDeleagte {
  void saveBookCrops(const BookCropsInfo& crops) override { got.push_back(crops); }
  std::vector<BookCropsInfo> got;
};

// The editor is given the address of saver, which is declared before it and so is destroyed after
// it.
class CropEditorTest : public qx::ui::test::UITest {
 protected:
  // The page rectangle, the crops and the PDF flag go in before setCurrentPage, which supplies the
  // image last. The tests read the laid-out rectangles right after this returns.
  void Show(Size image, const Rect& page, const Rect& crops, int pageNo, bool pdf, bool withDelegate = true) {
    window = ShowWindow();
    editor = std::make_shared<BookDisplayAreaViewController>();
    if (withDelegate) editor->setDelegate(&saver);
    editor->setRectPageOriginal(page);
    editor->setRectPageCrops(crops);
    editor->setIsPDFFile(pdf);
    window->addSubview(editor->viewPtr());
    editor->setCurrentPage(pageNo, Image::withColor(Color::whiteColor(), image));
  }
  // Runs again after a test that called it in its loop, when the editor and window are already
  // null, hence the check before the view is touched.
  void TearDown() override {
    if (editor && editor->isViewLoaded()) editor->view()->removeFromSuperview();
    editor.reset();
    window.reset();
    UITest::TearDown();
  }
  // The area as page units would show it: a frame in page-box points for a rectangle of the page.
  Rect AreaFor(const Rect& inPage, const Rect& page) {
    Rect p = editor->rectBackground();
    // Page units per point. If a 612-unit page is shown 306 points wide, kx is 2, so a rectangle
    // at x = 100 and 300 wide lands 50 points into the page and is 150 wide. The editor must be
    // shown first, as its fitted page rectangle is needed.
    double kx = page.width() / p.width(), ky = page.height() / p.height();
    return Rect(p.x() + (inPage.x() - page.x()) / kx, p.y() + (inPage.y() - page.y()) / ky, inPage.width() / kx,
                inPage.height() / ky);
  }
  Saver saver;
  std::shared_ptr<BookDisplayAreaViewController> editor;
  std::shared_ptr<Window> window;
};

// The tolerance allows for rounding on the way from page units to points and back.
void ExpectRect(const Rect& want, const BookRect& got) {
  EXPECT_NEAR(want.x(), got.x, 0.05);
  EXPECT_NEAR(want.y(), got.y, 0.05);
  EXPECT_NEAR(want.width(), got.width, 0.05);
  EXPECT_NEAR(want.height(), got.height, 0.05);
}

TEST_F(CropEditorTest, PageFitsWithTwentyPointMargins) {
  struct Case { const char* name; Size image; bool wide; };
  // The wide image is limited by the box's width and the tall one by its height. The limiting
  // direction gets the 20-point margins and the other is centred.
  const Case kCases[] = {{"wide page image", Size(1000, 200), true}, {"tall page image", Size(100, 1000), false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Show(c.image, Rect(0, 0, 612, 792), Rect(0, 0, 612, 792), 1, false);
    Rect box = editor->pageBox()->bounds();
    Rect p = editor->rectBackground();
    if (c.wide) {
      EXPECT_EQ(20, p.x());
      EXPECT_EQ(box.width() - 20, p.maxX());
      EXPECT_NEAR((box.height() - p.height()) / 2, p.y(), 0.01);
    } else {
      EXPECT_EQ(20, p.y());
      EXPECT_EQ(box.height() - 20, p.maxY());
      EXPECT_NEAR((box.width() - p.width()) / 2, p.x(), 0.01);
    }
    // The whole page marked: no mask shows.
    for (int m = 0; m < 4; ++m) {
      Rect f = editor->mask(m)->frame();
      // A mask counts as hidden when either side is under half a point, since a strip without
      // thickness may still be long.
      EXPECT_TRUE(f.width() < 0.5 || f.height() < 0.5) << "mask " << m;
    }
    TearDown();
  }
}

TEST_F(CropEditorTest, TopLeftHandlePastBottomRightStopsAtTheMinimum) {
  Show(Size(612, 792), Rect(0, 0, 612, 792), Rect(100, 100, 300, 400), 1, false);
  Rect before = editor->rectDisplayArea();
  UIAnchor* handle = editor->anchor(0);
  Point from(handle->bounds().width() / 2, handle->bounds().height() / 2);
  // Pulls the top left corner 150 points beyond the opposite one. With an area from x = 60 to 260,
  // the left edge would be asked to go to 410 and must stop at 160, leaving the right edge where
  // it was.
  UITestDriver::drag(handle, from, before.width() + 150, before.height() + 150);
  Rect after = editor->rectDisplayArea();
  EXPECT_NEAR(100, after.width(), 0.01);
  EXPECT_NEAR(100, after.height(), 0.01);
  EXPECT_NEAR(before.maxX(), after.maxX(), 0.01);
  EXPECT_NEAR(before.maxY(), after.maxY(), 0.01);
  // The handles follow the area.
  EXPECT_EQ(Point(after.x(), after.y()), editor->anchor(0)->center());
  // Handle 0 is the top left corner and handle 7 the bottom right one.
  EXPECT_EQ(Point(after.maxX(), after.maxY()), editor->anchor(7)->center());
}

TEST_F(CropEditorTest, AreaMovesOnlyWhenTouchedInside) {
  Show(Size(612, 792), Rect(0, 0, 612, 792), Rect(100, 100, 300, 300), 1, false);
  Rect before = editor->rectDisplayArea();
  View* box = editor->pageBox();
  // Outside the area (and away from its handles): nothing.
  Rect p = editor->rectBackground();
  // Starts 3 points inside the page's corner, while the area begins 100 page units in, so the
  // touch is on the page but not on the area.
  UITestDriver::drag(box, Point(p.x() + 3, p.y() + 3), 8, 0);
  EXPECT_EQ(before, editor->rectDisplayArea());
  // Inside: moved by the finger.
  UITestDriver::drag(box, Point(before.x() + 50, before.y() + 50), 10, 20);
  Rect after = editor->rectDisplayArea();
  EXPECT_NEAR(before.x() + 10, after.x(), 0.01);
  EXPECT_NEAR(before.y() + 20, after.y(), 0.01);
  // An unchanged width tells a move from a resize.
  EXPECT_NEAR(before.width(), after.width(), 0.01);
}

TEST_F(CropEditorTest, ReportedRecord) {
  const Rect page(0, 0, 612, 792);
  const Rect marked(100, 100, 300, 200);
  // Mirrored left to right: the marked area leaves 612 - 100 - 300 = 212 units on its right, and
  // that becomes the mirror's x. The y stays.
  const Rect mirror(612 - 100 - 300, 100, 300, 200);
  struct Case {
    const char* name;
    int pageNo;
    bool parity, pdf;
    Rect odd, even;
  };
  // With parity on, the marked area goes to the side of the current page: page 4 puts it in even
  // and the mirror in odd. With parity off it goes to odd whatever the page. In a PDF y counts
  // from the bottom, so the area's lower edge gives 792 - 100 - 200 = 492.
  const Case kCases[] = {
      {"odd page, parity on", 3, true, false, marked, mirror},
      {"even page, parity on", 4, true, false, mirror, marked},
      {"even page, parity off", 4, false, false, marked, mirror},
      {"PDF turns y upwards", 3, false, true, Rect(100, 492, 300, 200), Rect(212, 492, 300, 200)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The saver outlives each case's editor, so the records of the case before have to go.
    saver.got.clear();
    Show(Size(612, 792), page, page, c.pageNo, c.pdf);
    // The editor was opened with the whole page as its crops, so the record can match only if it
    // is made from the area set here.
    editor->setDisplayArea(AreaFor(marked, page));
    editor->paritySwitch()->setOn(c.parity);
    editor->actionConfirm();
    ASSERT_EQ(1u, saver.got.size());
    const BookCropsInfo& r = saver.got[0];
    EXPECT_EQ(2, r.eCropsType());
    EXPECT_EQ(c.parity, r.isParityEnabled());
    ExpectRect(c.odd, r.rcCropsOdd());
    ExpectRect(c.even, r.rcCropsEven());
    // The test still holds the editor, so its view can be asked for a parent after closing.
    EXPECT_EQ(nullptr, editor->view()->superview()) << "the editor closes";
    TearDown();
  }
}

TEST_F(CropEditorTest, AutoAndOriginalReportZeroRectangles) {
  struct Case { const char* name; int action; int type; };
  const Case kCases[] = {{"no crop", 0, 0}, {"automatic", 1, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    saver.got.clear();
    // Starts with real crops, a PDF and parity on, so none of these may leak into the record. A
    // zero rectangle must also stay zero, not have its y turned to 792.
    Show(Size(612, 792), Rect(0, 0, 612, 792), Rect(50, 50, 300, 300), 3, true);
    editor->paritySwitch()->setOn(true);
    if (c.action == 0) editor->actionOriginal();
    else editor->actionAuto();
    ASSERT_EQ(1u, saver.got.size());
    EXPECT_EQ(c.type, saver.got[0].eCropsType());
    EXPECT_FALSE(saver.got[0].isParityEnabled());
    EXPECT_EQ(BookRect(), saver.got[0].rcCropsOdd());
    EXPECT_EQ(BookRect(), saver.got[0].rcCropsEven());
    EXPECT_EQ(nullptr, editor->view()->superview());
    TearDown();
  }
}

TEST_F(CropEditorTest, WithoutADelegateTheEditorOnlyCloses) {
  Show(Size(612, 792), Rect(0, 0, 612, 792), Rect(50, 50, 300, 300), 3, false, false);
  editor->actionConfirm();
  EXPECT_EQ(nullptr, editor->view()->superview());
}

TEST_F(CropEditorTest, RotationKeepsTheAreaOnTheSamePartOfThePage) {
  Show(Size(612, 792), Rect(0, 0, 612, 792), Rect(100, 100, 300, 200), 3, false);
  Rect p0 = editor->rectBackground(), a0 = editor->rectDisplayArea();
  Rect box = editor->pageBox()->frame();
  // Stretches the box unevenly, so the fitted page changes its place and size. The recalculation
  // is called by hand, as no real rotation takes place.
  editor->pageBox()->setFrame(Rect(box.x(), box.y(), box.width() * 1.5, box.height() * 0.8));
  editor->reCalculateViewPosition();
  Rect p1 = editor->rectBackground(), a1 = editor->rectDisplayArea();
  // Compared as shares of the page, since the points themselves change: 100 units in from the left
  // is about 0.163 of 612 in both layouts.
  EXPECT_NEAR((a0.x() - p0.x()) / p0.width(), (a1.x() - p1.x()) / p1.width(), 0.001);
  EXPECT_NEAR((a0.y() - p0.y()) / p0.height(), (a1.y() - p1.y()) / p1.height(), 0.001);
  EXPECT_NEAR(a0.width() / p0.width(), a1.width() / p1.width(), 0.001);
}

TEST_F(CropEditorTest, Golden) {
  Show(Size(612, 792), Rect(0, 0, 612, 792), Rect(100, 120, 350, 450), 3, false);
  ImagePtr img = RenderView(*window, 2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "crop_editor.png");
}

}  // namespace
