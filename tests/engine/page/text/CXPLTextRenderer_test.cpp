// Text drawn on the cairo device: ink stays inside the measured run boxes for Latin and CJK
// runs in both reading directions and zooms, large glyphs and printing take the outline road,
// and the renderers' direction and scale switches.
#include "engine/page/text/CXPLTextRenderer.h"

#include "engine/base/CDKRWLock.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/page/device/IDKOutputObjects.h"
#include "tests/engine/page/text/text_fixture.h"

#include <cairo.h>

#include <cstdlib>
#include <memory>

namespace {

using text_test::ExpectGoldenPage;
using text_test::Parsed;
using text_test::RecordingDevice;
using text_test::Res;

// Two units, Latin in DejaVu Sans and CJK in WenQuanYi Zen Hei, in one reading direction:
// one above the other, or side by side climbing from the bottom.
std::string Page(const char* dirs, bool upward = false) {
  // The upward pair starts near the bottom because its runs climb. At zoom 2 a document unit is
  // one pixel, so y 385 lies just inside a device 400 pixels high.
  const char* latin = upward ? "x='60' y='385'" : "x='40' y='100'";
  const char* cjk = upward ? "x='220' y='385'" : "x='40' y='220'";
  return Res(std::string("<Text ID='5' Font='2' Size='12' ") + dirs + "><TextCode " + latin +
             ">Hamburgefonts</TextCode></Text><Text ID='6' Font='3' Size='12' " + dirs +
             "><TextCode " + cjk + ">\u6c49\u5b57\u6392\u7248</TextCode></Text>");
}

void ExpectGolden(RecordingDevice& dev, const std::string& name) {
  ExpectGoldenPage(dev.words, dev.bmp.width, dev.bmp.height,
                   "tests/engine/page/text/goldens/" + name + ".png");
}

__DK_MATRIX Zoom(double z) {
  __DK_MATRIX m;
  m.a = m.d = static_cast<float>(z * 0.5);  // half a pixel per document unit at zoom 1
  return m;
}

TEST(CXPLTextRenderer, InkStaysInsideTheMeasuredRunBoxes) {
  struct Case {
    const char* name;
    const char* dirs;
    double zoom;
    const char* golden;
  };
  const Case kCases[] = {
      {"read 0, zoom 1", "", 1, "read0_zoom1"},
      {"read 0, zoom 2", "", 2, "read0_zoom2"},
      {"read 270, zoom 1", "ReadDirection='270' CharDirection='270'", 1, "read270_zoom1"},
      {"read 270, zoom 2", "ReadDirection='270' CharDirection='270'", 2, "read270_zoom2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The fifth character of the golden name picks the layout: "read270" has a 2 there and "read0"
    // a 0. Renaming a golden can therefore change the page that is drawn.
    Parsed p(Page(c.dirs, c.golden[4] == '2'));
    ASSERT_EQ(0, p.result);
    RecordingDevice dev(600, 400);
    const __DK_MATRIX m = Zoom(c.zoom);
    std::vector<__DK_BOX> boxes;
    for (int t = 0; t < 2; ++t) {
      CXPLText* text = p.Text(t);
      ASSERT_NE(nullptr, text);
      // Drawing comes before the box is read, because the box is of use only on a measured run.
      text->DoDraw(&dev, m, nullptr);
      const XPLTextRun* run = text->GetTextCodeByIndex(0);
      ASSERT_TRUE(run->Measured());
      // The box is mapped with the drawing matrix, so it can be compared with pixels.
      boxes.push_back(TransformBox2Bounding(m, run->box));
    }
    EXPECT_EQ(0, dev.paths);
    // "Hamburgefonts" gives 13 glyphs and the CJK run 4.
    EXPECT_EQ(17u, dev.bitmaps.size());  // one per glyph (no spaces)
    int ink = 0, outside = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 600; ++x) {
        // White is the untouched background; any other value counts as ink.
        if (dev.At(x, y) == 0xFFFFFFFF) continue;
        ++ink;
        // A pixel may lie in either run's box, with one pixel of margin for soft edges: for a box
        // starting at x 40, column 39 still counts as inside.
        bool in = false;
        for (const __DK_BOX& b : boxes)
          in = in || (x + 1 >= b.x0 && x <= b.x1 + 1 && y + 1 >= b.y0 && y <= b.y1 + 1);
        if (!in) ++outside;
      }
    }
    // Without a least amount of ink, a blank page would pass the check for ink outside.
    EXPECT_GT(ink, 150);
    EXPECT_EQ(0, outside);
    ExpectGolden(dev, c.golden);
  }
}

TEST(CXPLTextRenderer, LargeGlyphsAndPrintingTakeOutlines) {
  struct Case {
    const char* name;
    double zoom;
    bool printing;
    bool outlines;
  };
  const Case kCases[] = {
      {"body text on screen", 1, false, false},
      {"zoom 20", 20, false, true},
      {"printing", 1, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parsed p(Page(""));
    RecordingDevice dev(400, 300, c.printing);
    p.Text(0)->DoDraw(&dev, Zoom(c.zoom), nullptr);
    // The two roads exclude each other: outlines mean at least one path and no bitmap, and
    // otherwise no path and some bitmaps.
    EXPECT_EQ(c.outlines, dev.paths > 0);
    EXPECT_EQ(c.outlines, dev.bitmaps.empty());
  }
  // 12 pt at 72 pixels per inch is 12 pixels; twenty times that passes 128 × 128.
  __DK_MATRIX m;
  EXPECT_FALSE(CXPLTextRenderer::PreferOutputAsPath(m, 12));
  // 12 * 20 is 240 pixels a side, well past the limit of 128.
  m.a = m.d = 20;
  EXPECT_TRUE(CXPLTextRenderer::PreferOutputAsPath(m, 12));
}

TEST(CXPLTextRenderer, HorizontalScaleWidensTheFollowingGlyphs) {
  Parsed p(Page(""));
  CXPLText* text = p.Text(0);
  CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(&p.context);
  ASSERT_NE(nullptr, engine);
  RecordingDevice dev(400, 300);
  // The renderer is driven directly here, not through DoDraw, so the test takes the engine's write
  // lock itself. Being declared first, the lock outlives the config and the renderer.
  CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
  CXPLTextRenderConfig config(text);
  // The font has to be loaded before DrawChar; a config without one makes it return a
  // missing-glyph code, as the last test shows.
  engine->LoadFont(config.font);
  __DK_MATRIX m;
  m.a = m.d = 2;
  // The renderer works on the config it is given by pointer, so the scale and direction changes
  // below can be read back from config.
  CXPLTextBitmapRenderer renderer(&config, m, &dev);
  __XPL_GLYPHINFO glyph;
  // Gives the width of the bitmap just drawn, or 0 if there was none, which the check for more
  // than 20 then catches.
  auto width = [&] {
    dev.bitmaps.clear();
    EXPECT_EQ(0, renderer.DrawChar(__DK_POS{20, 80}, L'M', glyph, false));
    return dev.bitmaps.empty() ? 0 : dev.bitmaps.back().w;
  };
  const int plain = width();
  ASSERT_GT(plain, 20);
  // A change this close to 1 is dropped: the scale stays exactly 1.0 and the glyph keeps its
  // width.
  renderer.ChangeHScale(1.00005);
  EXPECT_EQ(1.0, config.hScale);
  EXPECT_EQ(plain, width());
  renderer.ChangeHScale(1.5);
  EXPECT_EQ(1.5, config.hScale);
  // The margin allows for rounding to whole pixels: a plain width of 24 would accept 34 to 38.
  EXPECT_NEAR(plain * 1.5, width(), 2.0);
  // A quarter turn swaps the glyph's extent.
  renderer.ChangeHScale(1.0);
  dev.bitmaps.clear();
  EXPECT_EQ(0, renderer.DrawChar(__DK_POS{20, 80}, L'l', glyph, false));
  const RecordingDevice::Size upright = dev.bitmaps.back();
  renderer.ChangeCharDir(90);
  EXPECT_EQ(90, config.charDirection);
  dev.bitmaps.clear();
  EXPECT_EQ(0, renderer.DrawChar(__DK_POS{20, 80}, L'l', glyph, false));
  const RecordingDevice::Size turned = dev.bitmaps.back();
  EXPECT_LT(upright.w, upright.h);
  EXPECT_GT(turned.w, turned.h);
}

TEST(CXPLTextRenderer, OutlinesGatherInTheCallersPath) {
  Parsed p(Page(""));
  RecordingDevice dev(400, 300);
  std::unique_ptr<IDKOutputPath> path(dev.CreatePath(nullptr));
  ASSERT_NE(nullptr, path);
  __DK_MATRIX m;
  // Without a path to gather in, the call answers 1; with one it answers 0.
  EXPECT_EQ(1, p.Text(0)->CreatePath(nullptr, m));
  EXPECT_EQ(0, p.Text(0)->CreatePath(path.get(), m));
  // Every glyph of "Hamburgefonts" went into the path, none to the device; filled, the path
  // inks the run's box only.
  const XPLTextRun* run = p.Text(0)->GetTextCodeByIndex(0);
  // Checked before FillPath, which is the first call that sends the path to the device.
  EXPECT_EQ(0, dev.paths);
  dev.GetCurBrush()->SetBrushColor({0, 0, 0, 255});
  dev.FillPath(path.get());
  int ink = 0, outside = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      if (dev.At(x, y) == 0xFFFFFFFF) continue;
      ++ink;
      // The matrix is the identity, so the run's box is already in pixels and needs no mapping.
      const __DK_BOX& b = run->box;
      if (!(x + 1 >= b.x0 && x <= b.x1 + 1 && y + 1 >= b.y0 && y <= b.y1 + 1)) ++outside;
    }
  }
  EXPECT_GT(ink, 500);
  EXPECT_EQ(0, outside);

  // A config made without a text unit has no font to draw from. Both renderers must then return
  // their own missing code.
  CXPLTextRenderConfig none;
  CXPLTextBitmapRenderer bitmap(&none, m, &dev);
  __XPL_GLYPHINFO glyph;
  EXPECT_EQ(XPLR_RENDER_BITMAP_MISSING, bitmap.DrawChar(__DK_POS{0, 0}, L'a', glyph, false));
  CXPLTextPathRenderer outline(&none, m, nullptr, path.get(), false);
  EXPECT_EQ(XPLR_RENDER_PATH_MISSING, outline.DrawChar(__DK_POS{0, 0}, L'a', glyph, false));
}

}  // namespace
