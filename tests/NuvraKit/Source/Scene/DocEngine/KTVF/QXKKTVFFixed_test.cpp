// Fixed KTVF pages: the fitted render with ink only in the text's boxes and the poster in the
// video's box, crops with parity, fit by width, parts without extent, the pixel caps, and
// paging at both ends.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFixed.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/model/document/CXPLDocument.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"

namespace {

using ktvf_test::Open;
using ktvf_test::Page;

class KTVFFixed : public ktvf_test::KtvfTest {};

// Channels are listed in the order the bytes have in memory, blue first, so At can fill the struct
// straight from the buffer.
struct Pixel {
  int b, g, r;
};
Pixel At(const uint8_t* px, int w, int x, int y) {
  // Rows are packed at four bytes a pixel with no padding, and the fourth byte is ignored. With w
  // = 100, pixel (10, 2) starts at byte (200 + 10) * 4 = 840. The cast comes before the
  // multiplication so that the offset is computed in size_t.
  const uint8_t* p = px + (static_cast<size_t>(y) * w + x) * 4;
  return {p[0], p[1], p[2]};
}

// Checks placement without a reference image: each pixel that isn't nearly white must lie in a box
// where the page has content. The text boxes come from the engine's own selection and the other
// two from the book's known layout.
TEST_F(KTVFFixed, RenderFitsTheViewWithInkInTextBoxesAndThePosterInTheVideoBox) {
  qx::ui::Screen::set({768, 1024}, 2);
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_nostructure.ktvf");
  ASSERT_TRUE(engine);
  QXKKTVFFixed* fixed = engine->ktvfFixed();
  QXKKTVFDocPageData page = Page(3, 768, 1024);
  const qx::ui::Size fitted = engine->getPageSizeToView(3, page.rcPage, 0);
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> px = engine->getPageImageBytes(page, &w, &h);
  ASSERT_TRUE(px);
  // The fitted size is in points and the screen scale is 2, so the image has twice as many pixels
  // each way: 2048 high and about 2048 * 2100 / 2970 = 1448 wide.
  EXPECT_NEAR(w, fitted.width * 2, 2);
  EXPECT_NEAR(h, fitted.height * 2, 2);
  EXPECT_EQ(h, 2048);  // A4 in a 768 x 1024 view is bound by the height

  // Where ink may fall: the text's boxes (from the page's own text), the picture and the
  // poster, each in pixels of this image with a pixel of slack.
  __DK_POS a, b;
  std::unique_ptr<QXKPageTextObject> all = fixed->getSelectAllPageTextInfo(page, &a, &b);
  ASSERT_TRUE(all);
  ASSERT_FALSE(all->srcRectArray.empty());
  const qx::ui::Rect image(0, 0, w, h);
  std::vector<qx::ui::Rect> allowed;
  // Page units become pixels of this image; the negative inset then grows each box by two pixels
  // on every side, which leaves room for rounding and soft glyph edges.
  for (const qx::ui::Rect& r : all->srcRectArray)
    allowed.push_back(fixed->logicalToDeviceRect(r, image, 3).insetBy(-2, -2));
  allowed.push_back(fixed->logicalToDeviceRect({200, 1000, 300, 200}, image, 3).insetBy(-2, -2));
  const qx::ui::Rect video = fixed->logicalToDeviceRect({1000, 1500, 400, 300}, image, 3);
  allowed.push_back(video.insetBy(-2, -2));
  int dark = 0, stray = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Pixel p = At(px.get(), w, x, y);
      if (p.r > 250 && p.g > 250 && p.b > 250) continue;
      bool inside = false;
      // Tests the pixel's centre, half a unit in from its corner.
      for (const qx::ui::Rect& r : allowed) inside = inside || r.contains({x + 0.5, y + 0.5});
      if (!inside) ++stray;
      if (p.r < 80 && p.g < 80 && p.b < 80) ++dark;
    }
  }
  // Guards against an empty result: a blank page would have no stray pixels either. The poster's
  // green of 160 keeps it out of this count, so it can't stand in for missing text.
  EXPECT_GT(dark, 1000);
  EXPECT_EQ(stray, 0);
  // The poster (0, 160, 255) fills the video's box.
  Pixel mid = At(px.get(), w, static_cast<int>(video.midX()), static_cast<int>(video.midY()));
  EXPECT_NEAR(mid.r, 0, 8);
  EXPECT_NEAR(mid.g, 160, 8);
  EXPECT_NEAR(mid.b, 255, 8);
  EXPECT_EQ(engine->heldPageCount(), 0);
}

// One engine serves all the cases, so each setCropsInfo replaces the crops of the case before.
// With parity on, even pages take the even rectangle and odd pages the odd one; with parity off,
// an even page takes the odd rectangle too.
TEST_F(KTVFFixed, CropRectanglesByTypeAndParity) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_nostructure.ktvf");
  ASSERT_TRUE(engine);
  struct Case {
    const char* name;
    int type;
    bool parity;
    int page;
    qx::ui::Rect expect;
  };
  const qx::ui::Rect odd(100, 200, 1000, 1500), even(300, 400, 1200, 1600);
  const Case kCases[] = {
      {"no crop: the page", 0, false, 2, {0, 0, 2100, 2970}},
      {"content box", 1, false, 2, {100, 100, 2000, 2870}},
      {"parity on, even page", 2, true, 2, even},
      {"parity on, odd page", 2, true, 3, odd},
      {"parity off, even page", 2, false, 2, odd},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NuvraKitCropsInfo crops;
    crops.eCropsType = c.type;
    crops.isParityEnabled = c.parity;
    crops.rcCropsOdd = odd;
    crops.rcCropsEven = even;
    engine->setCropsInfo(crops);
    engine->getPageSizeToView(c.page, {0, 0, 100, 100}, 0);  // syncs the crops
    qx::ui::Rect r = engine->getPageRect(c.page, c.type);
    EXPECT_DOUBLE_EQ(r.x(), c.expect.x());
    EXPECT_DOUBLE_EQ(r.y(), c.expect.y());
    EXPECT_DOUBLE_EQ(r.width(), c.expect.width());
    EXPECT_DOUBLE_EQ(r.height(), c.expect.height());
  }
}

// In a 1000 x 300 view, fit type 0 is bound by the height and gives a width of about 300 * 2100 /
// 2970 = 212. Fit type 1 fills the width of 1000 and lets the height grow to about 1414, far past
// the view.
TEST_F(KTVFFixed, FitByWidthLetsATallPageOutgrowTheView) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_nostructure.ktvf");
  ASSERT_TRUE(engine);
  const qx::ui::Rect wide(0, 0, 1000, 300);
  qx::ui::Size page = engine->getPageSizeToView(1, wide, 0);
  EXPECT_EQ(page.height, 300);
  EXPECT_LT(page.width, 1000);
  qx::ui::Size byWidth = engine->getPageSizeToView(1, wide, 1);
  EXPECT_EQ(byWidth.width, 1000);
  EXPECT_NEAR(byWidth.height, 1000 * 2970.0 / 2100, 1);
}

TEST_F(KTVFFixed, RequestsThatGiveNoPixels) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_nostructure.ktvf");
  ASSERT_TRUE(engine);
  CXPLDocument* doc = engine->document();
  struct Case {
    const char* name;
    int page;
    qx::ui::Rect view;
    bool part;
    qx::ui::Rect rcPart;
  };
  // The large view would need about 56,566 x 80,000 pixels even at scale 1, over 4.5 billion. The
  // last two cases sit just outside the book's pages 1 to 12.
  const Case kCases[] = {
      {"part of zero width", 7, {0, 0, 300, 400}, true, {10, 10, 0, 50}},
      {"part of negative height", 7, {0, 0, 300, 400}, true, {10, 10, 50, -1}},
      {"past the pixel caps", 8, {0, 0, 60000, 80000}, false, {}},
      {"page 0", 0, {0, 0, 300, 400}, false, {}},
      {"past the last page", 13, {0, 0, 300, 400}, false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKKTVFDocPageData page = Page(c.page, c.view.width(), c.view.height());
    page.bDrawPart = c.part;
    page.rcPart = c.rcPart;
    // Starting at -1 shows that a refused request writes zeros to both sizes and doesn't merely
    // leave them alone.
    int w = -1, h = -1;
    EXPECT_FALSE(engine->getPageImageBytes(page, &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
  // Only the two cases with an empty part use page 7, so its parsed state is evidence about them
  // alone.
  EXPECT_FALSE(doc->IsPageParsed(7));  // a part without extent never fetches its page
  EXPECT_EQ(engine->heldPageCount(), 0);
}

// Direction 0 goes back a page and 1 goes forward. Stepping off either end, or passing another
// direction such as 3, gives null.
TEST_F(KTVFFixed, PagingStopsAtBothEnds) {
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_nostructure.ktvf");
  ASSERT_TRUE(engine);
  EXPECT_FALSE(engine->getDocPageDatafrom(Page(1, 300, 400), 0));
  EXPECT_FALSE(engine->getDocPageDatafrom(Page(12, 300, 400), 1));
  std::unique_ptr<QXKDocPageData> next = engine->getDocPageDatafrom(Page(5, 300, 400), 1);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->nPageNumber, 6);
  // The neighbour must have the KTVF page type, not just the base type.
  EXPECT_TRUE(dynamic_cast<QXKKTVFDocPageData*>(next.get()));
  std::unique_ptr<QXKDocPageData> back = engine->getDocPageDatafrom(Page(5, 300, 400), 0);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->nPageNumber, 4);
  EXPECT_FALSE(engine->getDocPageDatafrom(Page(5, 300, 400), 3));
}

// The view is wider in proportion than the page, so the two fits differ: 768 / 2100 = 0.366 by
// width against 1024 / 2970 = 0.345 by page. A view with the page's own proportions would make the
// comparison fail.
TEST_F(KTVFFixed, ZoomOfARequestFollowsItsFit) {
  qx::ui::Screen::set({768, 1024}, 2);
  std::unique_ptr<QXKKTVFEngine> engine = Open("reader_nostructure.ktvf");
  ASSERT_TRUE(engine);
  QXKKTVFDocPageData page = Page(1, 768, 1024);
  engine->setDocZoomScale(&page);
  const float byPage = page.dDocZoomScale;
  page.nFitType = 1;
  // Changing nFitType alone leaves the old zoom in the request, so the scale is computed again
  // before the comparison and the render.
  engine->setDocZoomScale(&page);
  EXPECT_GT(page.dDocZoomScale, byPage);
  int w = 0, h = 0;
  ASSERT_TRUE(engine->getPageImageBytes(page, &w, &h));
  EXPECT_EQ(w, 1536);  // fitted to the width at scale 2
}

}  // namespace
