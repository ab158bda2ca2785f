// The cairo device on a real bitmap: page state, smoothing and gamma, the target checks of
// BeginPage, clips in every combine mode checked pixel by pixel against sets this test
// computes itself, clip handles, drawing on images, image output and text outlines.
#include "engine/page/device/CCPKSkiaOutputSystem.h"

#include "engine/page/device/CSkiaOutputImage.h"
#include "engine/page/device/CSkiaOutputPath.h"
#include "engine/page/device/CSkiaOutputRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

/// A caller's bitmap with a guard band after it that no drawing may touch.
struct Target {
  // Fills the whole buffer with guard words, then zeroes the h * w pixels in front of the band. A
  // rowBytes of 0 means tightly packed rows of 4 * w bytes. bmp.pixels points into words, so a
  // copied Target would still refer to the buffer of the first one.
  Target(int w, int h, int format = DK_BITMAP_OPAQUE, int ppi = 96, int rowBytes = 0)
      : words(static_cast<size_t>(h) * w + kGuard, kGuardWord) {
    bmp.width = w;
    bmp.height = h;
    bmp.format = format;
    bmp.rowBytes = rowBytes ? rowBytes : 4 * w;
    bmp.resolution = ppi;
    bmp.pixels = words.data();
    std::fill(words.begin(), words.end() - kGuard, 0u);
  }
  // Steps by bmp.width and not by rowBytes, so it reads the right pixel only when rows are tightly
  // packed. It goes through words, which keeps it usable after a test has set bmp.pixels to null.
  uint32_t At(int x, int y) const { return words[static_cast<size_t>(y) * bmp.width + x]; }
  bool GuardIntact() const {
    for (size_t i = words.size() - kGuard; i < words.size(); ++i) {
      if (words[i] != kGuardWord) return false;
    }
    return true;
  }
  // Counted in words, so it is 256 further rows of a 16-pixel target. A fill that ran on to row 94
  // of such a target would end near word 1600, well inside the 256 + 4096 words allocated.
  static constexpr size_t kGuard = 4096;
  static constexpr uint32_t kGuardWord = 0x5A5A5A5A;
  std::vector<uint32_t> words;
  __DK_OUTPUTBITMAP bmp;
};

struct Device {
  // The device draws straight into the target's words, so tests declare the Target first and it
  // outlives the Device.
  explicit Device(Target& t) {
    EXPECT_EQ(1, dev.BeginPage(DK_OUTPUTDEV_BITMAP, &t.bmp, false, nullptr, nullptr));
  }
  /// Fills the whole target with opaque green through the clip.
  void FillAll(int w, int h) {
    // The initialiser order is blue, green, red, alpha.
    dev.GetCurBrush()->SetBrushColor({0, 255, 0, 255});
    std::unique_ptr<IDKOutputPath> p(dev.CreatePath(nullptr));
    // Reaches one unit past every side, so no edge of the rectangle falls on the target and
    // whatever stays unpainted was held back by the clip.
    p->AddRectangle(-1, -1, w + 2, h + 2);
    dev.FillPath(p.get());
  }
  CCPKSkiaOutputSystem dev;
};

constexpr uint32_t kGreen = 0xFF00FF00;

TEST(SkiaOutputSystem, ResolutionFollowsThePage) {
  Target t(8, 8, DK_BITMAP_OPAQUE, 300);
  CCPKSkiaOutputSystem dev;
  double x = 0, y = 0;
  struct Step {
    const char* name;
    std::function<void()> act;
    double want;
  };
  // The steps share one device and run in order; the last one shows that EndPage returns to the 96
  // ppi used before a page.
  const Step kSteps[] = {
      {"before any page", [] {}, 96},
      {"on a 300 ppi page", [&] { dev.BeginPage(1, &t.bmp, false, nullptr, nullptr); }, 300},
      {"after the page", [&] { dev.EndPage(); }, 96},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    s.act();
    dev.GetPixelPerInch(x, y);
    EXPECT_EQ(s.want, x);
    EXPECT_EQ(s.want, y);
  }
}

TEST(SkiaOutputSystem, BeginPageChecksTheTarget) {
  struct Case {
    const char* name;
    std::function<void(__DK_OUTPUTBITMAP&)> edit;
    int type;
    int want;
  };
  // With 16 pixels a row needs 64 bytes: 63 and 32 are too short, and 66 is long enough but not a
  // multiple of the 4-byte pixel.
  const Case kCases[] = {
      {"good target", [](__DK_OUTPUTBITMAP&) {}, 1, 1},
      {"type 2", [](__DK_OUTPUTBITMAP&) {}, 2, 0},
      {"format 3", [](__DK_OUTPUTBITMAP& b) { b.format = 3; }, 1, 0},
      {"row bytes 4 x width - 1", [](__DK_OUTPUTBITMAP& b) { b.rowBytes = 4 * 16 - 1; }, 1, 0},
      {"row bytes 4 x width + 2", [](__DK_OUTPUTBITMAP& b) { b.rowBytes = 4 * 16 + 2; }, 1, 0},
      {"row bytes of half a row", [](__DK_OUTPUTBITMAP& b) { b.rowBytes = 32; }, 1, 0},
      {"negative row bytes", [](__DK_OUTPUTBITMAP& b) { b.rowBytes = -64; }, 1, 0},
      {"null pixels", [](__DK_OUTPUTBITMAP& b) { b.pixels = nullptr; }, 1, 0},
      {"zero height", [](__DK_OUTPUTBITMAP& b) { b.height = 0; }, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Target t(16, 16);
    c.edit(t.bmp);
    CCPKSkiaOutputSystem dev;
    EXPECT_EQ(c.want, dev.BeginPage(c.type, &t.bmp, false, nullptr, nullptr));
    // Drawing after a refused page does nothing; after an accepted one it stays inside.
    dev.GetCurBrush()->SetBrushColor({0, 255, 0, 255});
    std::unique_ptr<IDKOutputPath> p(dev.CreatePath(nullptr));
    p->AddRectangle(-5, -5, 100, 100);
    dev.FillPath(p.get());
    EXPECT_TRUE(t.GuardIntact());
    // (15, 15) is the last pixel of the target, so green here shows that an accepted page is
    // painted up to its far corner.
    EXPECT_EQ(c.want == 1 ? kGreen : 0u, t.At(15, 15));
  }
  EXPECT_EQ(0, CCPKSkiaOutputSystem().BeginPage(1, nullptr, false, nullptr, nullptr));
}

TEST(SkiaOutputSystem, TextGammaTable) {
  CCPKSkiaOutputSystem dev;
  EXPECT_EQ(1.0, dev.GetTextGamma());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(i, dev.GammaTable()[i]);
  dev.SetTextGamma(2.2);
  EXPECT_EQ(2.2, dev.GetTextGamma());
  // An entry is 255 × (i / 255)^(1 / gamma): for 128 and 2.2 that is 255 × 0.731 = 186.4, stored
  // as 186. The ends 0 and 255 map to themselves for any gamma.
  EXPECT_EQ(186, dev.GammaTable()[128]);
  EXPECT_EQ(0, dev.GammaTable()[0]);
  EXPECT_EQ(255, dev.GammaTable()[255]);
  struct Case {
    const char* name;
    double gamma;
  };
  for (const Case& c : {Case{"above 10", 20}, Case{"below 0.1", 0.05}, Case{"NaN", NAN}}) {
    SCOPED_TRACE(c.name);
    // Starts from 2.2 so that falling back to 1.0 and the identity table is visible; otherwise a
    // setter that ignored the bad value would pass as well. NaN has its own case because it
    // compares false with both limits.
    dev.SetTextGamma(2.2);
    dev.SetTextGamma(c.gamma);
    EXPECT_EQ(1.0, dev.GetTextGamma());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(i, dev.GammaTable()[i]);
  }
  // The gamma outlives the page.
  Target t(4, 4);
  dev.SetTextGamma(2.2);
  dev.BeginPage(1, &t.bmp, false, nullptr, nullptr);
  dev.EndPage();
  EXPECT_EQ(186, dev.GammaTable()[128]);
}

TEST(SkiaOutputSystem, SmoothFlagsAndLCDMode) {
  struct Case {
    const char* name;
    int format;  // 0: no page
    bool onImage;
    uint32_t flags;
    int lcd;
  };
  // Flag 8 turns on smooth text, 16 asks for RGB order and 32 for BGR. An LCD mode needs smooth
  // text, an order, a page on an opaque target and drawing that goes to the page itself; lacking
  // one of these the mode is 0, though the flags are still reported as set.
  const Case kCases[] = {
      {"RGB order on an opaque target", 1, false, 8 | 16, 1},
      {"BGR order on an opaque target", 1, false, 8 | 32, 2},
      {"both orders prefer RGB", 1, false, 8 | 16 | 32, 1},
      {"no smooth text", 1, false, 16, 0},
      {"target with alpha", 2, false, 8 | 16, 0},
      {"drawing on an image", 1, true, 8 | 16, 0},
      {"no page yet", 0, false, 8 | 16, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Target t(8, 8, c.format ? c.format : 1);
    CCPKSkiaOutputSystem dev;
    if (c.format) {
      ASSERT_EQ(1, dev.BeginPage(1, &t.bmp, false, nullptr, nullptr));
    }
    std::unique_ptr<IDKOutputImage> image;
    if (c.onImage) image.reset(dev.BeginDrawOnImage(4, 4));
    dev.SetSmoothFlag(c.flags);
    EXPECT_EQ(c.lcd, dev.GetLCDMode());
    EXPECT_EQ(c.flags, dev.GetSmoothFlag());
    EXPECT_EQ((c.flags & 8) != 0, dev.IsSmoothText());
    // Ends the drawing while the image is alive: image is declared after dev and so is destroyed
    // before it.
    if (c.onImage) dev.EndDrawOnImage();
  }
  CCPKSkiaOutputSystem dev;
  // Flags 2 and 4 stand for smooth images and smooth figures. They reach the image paint, the pen
  // and the brush alike, even without a page.
  dev.SetSmoothFlag(2 | 4);
  EXPECT_TRUE(dev.IsSmoothImage());
  EXPECT_TRUE(dev.IsSmoothFigure());
  EXPECT_FALSE(dev.IsSmoothText());
  EXPECT_EQ(CDevicePaint::kAntiAlias | CDevicePaint::kFilterBitmap, dev.ImagePaint().flags);
  EXPECT_EQ(CDevicePaint::kAntiAlias | CDevicePaint::kFilterBitmap,
            static_cast<CSkiaOutputPen*>(dev.GetCurPen())->Paint().flags);
  EXPECT_EQ(CDevicePaint::kAntiAlias | CDevicePaint::kFilterBitmap,
            static_cast<CSkiaOutputBrush*>(dev.GetCurBrush())->FillPaint()->flags);
}

TEST(SkiaOutputSystem, PageStateComesAndGoes) {
  Target t(8, 8);
  CCPKSkiaOutputSystem dev;
  EXPECT_EQ(nullptr, dev.GetRenderInfoStatus());
  __DK_RENDERINFOSTATUS status{2, 3, 90};
  __DK_PRINTEXT ext;
  ext.option1 = 7;
  ASSERT_EQ(1, dev.BeginPage(1, &t.bmp, true, &ext, &status));
  ASSERT_NE(nullptr, dev.GetRenderInfoStatus());
  // The device keeps its own copy of the status, so the pointer it answers differs from the
  // caller's.
  EXPECT_NE(&status, dev.GetRenderInfoStatus());
  EXPECT_EQ(3, dev.GetRenderInfoStatus()->zoomY);
  EXPECT_TRUE(dev.IsPrinting());
  EXPECT_TRUE(dev.PreferOutputTextAsPath());
  dev.SetSmoothFlag(8 | 16);
  EXPECT_EQ(1, dev.EndPage());
  EXPECT_EQ(nullptr, dev.GetRenderInfoStatus());
  EXPECT_FALSE(dev.IsPrinting());
  // Unlike the text gamma, the smoothing flags belong to the page and are cleared with it.
  EXPECT_EQ(0u, dev.GetSmoothFlag());
  EXPECT_EQ(0, dev.GetLCDMode());
  EXPECT_EQ(dev.SaveDevState(&t), static_cast<void*>(&t));
}

// Point in polygon by the fill rule, and the distance to its nearest edge.
struct Polygon {
  std::vector<__DK_POS> pts;
  bool evenOdd;
  // Follows a ray to the right from the point and counts the edges it meets. The half-open test on
  // y counts a shared vertex once and skips horizontal edges, so the division never has a zero
  // divisor. At the centre of the star two edges are crossed in the same direction: winding 2 is
  // inside by the non-zero rule, while 2 crossings are outside by even-odd.
  bool Inside(double x, double y) const {
    int winding = 0, crossings = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const __DK_POS& a = pts[i];
      const __DK_POS& b = pts[(i + 1) % pts.size()];
      if ((a.y <= y) != (b.y <= y)) {
        double xc = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (xc > x) {
          ++crossings;
          winding += b.y > a.y ? 1 : -1;
        }
      }
    }
    return evenOdd ? crossings % 2 == 1 : winding != 0;
  }
  // Projects the point on each edge and clamps t to 0..1, so that beyond an end the distance runs
  // to the vertex. Neighbouring points must differ, or the division becomes 0 / 0.
  double EdgeDistance(double x, double y) const {
    double best = 1e9;
    for (size_t i = 0; i < pts.size(); ++i) {
      const __DK_POS& a = pts[i];
      const __DK_POS& b = pts[(i + 1) % pts.size()];
      double dx = b.x - a.x, dy = b.y - a.y;
      double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      best = std::min(best, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
    }
    return best;
  }
};

TEST(SkiaOutputSystem, ClipCombineModesLeaveExactPixelSets) {
  const int W = 40, H = 40;
  Polygon rectB{{{15, 12}, {36, 12}, {36, 33}, {15, 33}}, false};
  Polygon star{{}, false};
  for (int i = 0; i < 5; ++i) {
    // Starts at the top and turns 144 degrees a step, which skips every other corner and makes the
    // outline cross itself. With radius 17.3 around (20, 21) it stays inside the 40 x 40 target.
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star.pts.push_back({20 + 17.3 * std::cos(a), 21 + 17.3 * std::sin(a)});
  }
  Polygon starEvenOdd = star;
  starEvenOdd.evenOdd = true;
  struct Shape {
    const char* name;
    const Polygon* poly;
  };
  const Shape kShapes[] = {{"overlapping rectangle", &rectB},
                           {"self-crossing star, non-zero", &star},
                           {"self-crossing star, even-odd", &starEvenOdd}};
  struct Mode {
    int mode;
    bool (*combine)(bool a, bool b);
  };
  // Each mode is paired with the set operation it must perform; a is membership in the clip so far
  // and b in the new path. Modes 4 and 5 are the two differences, old minus new and new minus old.
  const Mode kModes[] = {
      {0, [](bool, bool b) { return b; }},
      {1, [](bool a, bool b) { return a && b; }},
      {2, [](bool a, bool b) { return a || b; }},
      {3, [](bool a, bool b) { return a != b; }},
      {4, [](bool a, bool b) { return a && !b; }},
      {5, [](bool a, bool b) { return b && !a; }},
      {9, [](bool a, bool b) { return a && b; }},  // unknown modes intersect
  };
  for (const Shape& s : kShapes) {
    for (const Mode& m : kModes) {
      SCOPED_TRACE(std::string(s.name) + ", mode " + std::to_string(m.mode));
      Target t(W, H);
      Device d(t);
      // A pixel belongs to the clip when its centre does: 4.5 lies left of 4.7 and 5.5 does not,
      // and on the right 23.5 is inside while 24.5 is past 24.4.
      d.dev.ClipRect({4.7, 5.2, 24.4, 25.6}, DK_COMBINE_REPLACE);  // pixels 5..23 x 5..25
      std::unique_ptr<IDKOutputPath> p(d.dev.CreatePath(nullptr));
      for (size_t i = 0; i < s.poly->pts.size(); ++i) {
        if (i == 0) p->MoveTo(s.poly->pts[i].x, s.poly->pts[i].y);
        else p->Line(s.poly->pts[i].x, s.poly->pts[i].y);
      }
      p->CloseSubPath();
      p->SetFillMode(s.poly->evenOdd ? DK_FILLMODE_EVENODD : DK_FILLMODE_WINDING);
      d.dev.ClipPath(p.get(), m.mode);
      d.FillAll(W, H);
      int checked = 0, wrong = 0;
      for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
          double cx = x + 0.5, cy = y + 0.5;
          if (s.poly->EdgeDistance(cx, cy) < 0.02) continue;  // on an edge: either is right
          // Repeats by hand the pixel range left by the first ClipRect, so the expected result
          // does not depend on the device's own clip code.
          bool a = x >= 5 && x <= 23 && y >= 5 && y <= 25;
          bool want = m.combine(a, s.poly->Inside(cx, cy));
          ++checked;
          if ((t.At(x, y) == kGreen) != want) {
            ++wrong;
            ADD_FAILURE() << "pixel " << x << "," << y << " expected " << want;
            // Stops after six wrong pixels; the same test after the inner loop leaves the outer
            // one, so a broken mode does not flood the log.
            if (wrong > 5) break;
          }
          // A pixel that is not full green must be untouched, which rules out partly covered
          // pixels along the clip edge.
          if (t.At(x, y) != kGreen) {
            EXPECT_EQ(0u, t.At(x, y));
          }
        }
        if (wrong > 5) break;
      }
      // Skipping pixels near an edge must not hollow out the test: more than 1440 of the 1600 have
      // to be compared.
      EXPECT_GT(checked, W * H * 9 / 10);
    }
  }
}

TEST(SkiaOutputSystem, ClipRegionAndRectEdges) {
  Target t(20, 20);
  Device d(t);
  std::unique_ptr<IDKOutputRegion> r(d.dev.CreateRegion());
  // A new region is the whole plane, so the first box has to be intersected; a union would leave
  // the plane as it is. The second box is then added beside it.
  r->Intersect(__DK_BOX{2, 2, 6, 6});
  r->Union(__DK_BOX{10, 10, 12, 12});
  d.dev.ClipRegion(r.get(), DK_COMBINE_INTERSECT);
  d.FillAll(20, 20);
  struct Case {
    const char* name;
    int x, y;
    bool in;
  };
  // Boxes leave out their right and bottom ends: {2, 2, 6, 6} covers pixels 2 to 5, and {10, 10,
  // 12, 12} stops at 11.
  const Case kCases[] = {{"first box", 2, 2, true},  {"first box corner", 5, 5, true},
                         {"between", 7, 7, false},   {"second box", 11, 11, true},
                         {"past the second", 12, 12, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.in ? kGreen : 0u, t.At(c.x, c.y));
  }
  // The whole plane as a region clips to the target; a reversed box clips everything away.
  Target t2(10, 10);
  Device d2(t2);
  CSkiaOutputRegion whole;
  d2.dev.ClipRegion(&whole, DK_COMBINE_REPLACE);
  __DK_BOX b = d2.dev.GetCurrentClipBounds();
  // The bounds are the clip's pixel box grown by one, so 0..10 reads as -1..11.
  EXPECT_EQ(-1, b.x0);
  EXPECT_EQ(11, b.x1);
  d2.dev.ClipRect({8, 8, 2, 2}, DK_COMBINE_INTERSECT);
  b = d2.dev.GetCurrentClipBounds();
  // An empty clip answers zeros and is not grown, which tells it apart from a clip of one pixel.
  EXPECT_EQ(0, b.x0);
  EXPECT_EQ(0, b.x1);
  d2.FillAll(10, 10);
  EXPECT_EQ(0u, t2.At(5, 5));
}

TEST(SkiaOutputSystem, NestedClipsRoundTrip) {
  Target t(40, 40);
  Device d(t);
  auto bounds = [&] { return d.dev.GetCurrentClipBounds(); };
  struct Level {
    __DK_BOX rect;
    __DK_BOX wantBounds;  // integer bounds grown by one pixel
  };
  // Sides are rounded before the bounds grow: in the second level 5.4, 5.6, 20.2 and 20.5 become
  // 5, 6, 20 and 21, and one pixel more on each side gives 4, 5, 21 and 22.
  const Level kLevels[] = {
      {{2, 3, 30, 31}, {1, 2, 31, 32}},
      {{5.4, 5.6, 20.2, 20.5}, {4, 5, 21, 22}},
      {{10, 10, 12, 14}, {9, 9, 13, 15}},
  };
  std::vector<void*> handles;
  std::vector<__DK_BOX> before;
  for (const Level& l : kLevels) {
    // Taken before the level narrows the clip, so handles[i] and before[i] both describe the state
    // outside level i.
    handles.push_back(d.dev.GetCurrentClip());
    before.push_back(bounds());
    d.dev.ClipRect(l.rect, DK_COMBINE_INTERSECT);
    __DK_BOX b = bounds();
    EXPECT_EQ(l.wantBounds.x0, b.x0);
    EXPECT_EQ(l.wantBounds.y0, b.y0);
    EXPECT_EQ(l.wantBounds.x1, b.x1);
    EXPECT_EQ(l.wantBounds.y1, b.y1);
  }
  // Goes from the innermost level outwards. The decrement sits in the condition because i is
  // unsigned and would never fall below zero.
  for (size_t i = handles.size(); i-- > 0;) {
    SCOPED_TRACE(i);
    d.dev.RestoreClip(handles[i]);
    __DK_BOX b = bounds();
    EXPECT_EQ(before[i].x0, b.x0);
    EXPECT_EQ(before[i].y1, b.y1);
  }
  EXPECT_EQ(-1, bounds().x0);
  EXPECT_EQ(41, bounds().x1);
  d.FillAll(40, 40);
  EXPECT_EQ(kGreen, t.At(0, 0));
  EXPECT_EQ(kGreen, t.At(39, 39));
  // A handle that is not going to be restored is given back through DestroyClip, which also
  // accepts null.
  d.dev.DestroyClip(d.dev.GetCurrentClip());
  d.dev.DestroyClip(nullptr);
}

TEST(SkiaOutputSystem, FillAndStrokePixels) {
  Target t(40, 40);
  Device d(t);
  std::unique_ptr<IDKOutputPath> p(d.dev.CreatePath(nullptr));
  p->AddRectangle(2.3, 2.3, 5, 5);  // centres 2.5 .. 6.5 inside
  d.dev.GetCurBrush()->SetBrushColor({0, 0, 255, 128});  // half-transparent red
  d.dev.FillPath(p.get());
  // The brush colour is not premultiplied but the bitmap is: red 255 at alpha 128 is stored as
  // 0x80.
  EXPECT_EQ(0x80800000u, t.At(2, 2));  // premultiplied
  EXPECT_EQ(0x80800000u, t.At(6, 6));
  EXPECT_EQ(0u, t.At(7, 7));
  EXPECT_EQ(0u, t.At(1, 2));

  IDKOutputPen* pen = d.dev.GetCurPen();
  // Width 4 around y = 20 covers 18 to 22, so the centres of rows 18 to 21 are painted and 17 and
  // 22 are not.
  pen->SetPenWidth(4);
  pen->SetPenColor({255, 0, 0, 255});
  std::unique_ptr<IDKOutputPath> line(d.dev.CreatePath(nullptr));
  line->MoveTo(10, 20);
  line->Line(30, 20);
  d.dev.StrokePath(line.get());
  EXPECT_EQ(0xFF0000FFu, t.At(20, 18));
  EXPECT_EQ(0xFF0000FFu, t.At(20, 21));
  EXPECT_EQ(0u, t.At(20, 22));
  EXPECT_EQ(0u, t.At(20, 17));
  EXPECT_EQ(0u, t.At(30, 20));  // flat cap

  // Dash lengths are plain units and not multiples of the pen width, which is still 4: dashes
  // cover x 0..4 and 8..12, so the centres 1.5 and 9.5 are painted and 5.5 falls in the gap.
  double dashes[] = {4, 4};
  pen->SetDashPatternAndOffset(dashes, 2, 0);
  pen->SetDashStyle(DK_DASHSTYLE_CUSTOM);
  pen->SetPenColor({0, 255, 0, 255});
  std::unique_ptr<IDKOutputPath> dashed(d.dev.CreatePath(nullptr));
  dashed->MoveTo(0, 30);
  dashed->Line(40, 30);
  d.dev.StrokePath(dashed.get());
  EXPECT_EQ(kGreen, t.At(1, 30));
  EXPECT_EQ(0u, t.At(5, 30));
  EXPECT_EQ(kGreen, t.At(9, 30));
  EXPECT_TRUE(t.GuardIntact());

  // Nothing for a null or empty path or one with a NaN.
  std::unique_ptr<IDKOutputPath> bad(d.dev.CreatePath(nullptr));
  d.dev.FillPath(bad.get());
  d.dev.FillPath(nullptr);
  d.dev.StrokePath(nullptr);
  bad->AddRectangle(0, 0, NAN, 5);
  d.dev.FillPath(bad.get());
  EXPECT_EQ(0u, t.At(0, 0));
  // The copy of a path draws the same.
  std::unique_ptr<IDKOutputPath> copy(d.dev.CreatePath(p.get()));
  EXPECT_TRUE(static_cast<CSkiaOutputPath*>(copy.get())->PendingStart());
  EXPECT_TRUE(copy->IsVisible({3, 3}));
}

TEST(SkiaOutputSystem, DrawingOnImagesNests) {
  Target t(20, 20);
  Device d(t);
  d.dev.ClipRect({0, 0, 5, 5}, DK_COMBINE_REPLACE);
  std::unique_ptr<IDKOutputImage> outer(d.dev.BeginDrawOnImage(10, 10));
  ASSERT_NE(nullptr, outer);
  EXPECT_EQ(1u, d.dev.CanvasDepth());
  // Preset to 9 so that a GetPixel that wrote nothing would not look like a cleared pixel.
  __DK_RGBQUAD px{9, 9, 9, 9};
  outer->GetPixel(3, 3, px);
  EXPECT_EQ(0, px.alpha + px.red);  // cleared, and the page's clip does not apply
  // Goes to the innermost open image, here outer, and reaches (9, 9), which the page's 5 x 5 clip
  // would have kept out.
  d.FillAll(10, 10);
  outer->GetPixel(9, 9, px);
  EXPECT_EQ(255, px.green + 0);
  std::unique_ptr<IDKOutputImage> inner(d.dev.BeginDrawOnImage(4, 4));
  ASSERT_NE(nullptr, inner);
  EXPECT_EQ(2u, d.dev.CanvasDepth());
  // Ends inner first and then outer; the images themselves live on in their unique_ptrs.
  d.dev.EndDrawOnImage();
  d.dev.EndDrawOnImage();
  d.dev.EndDrawOnImage();  // nothing left to end
  EXPECT_EQ(0u, d.dev.CanvasDepth());
  EXPECT_EQ(0u, t.At(2, 2));  // the page saw none of it
  d.FillAll(20, 20);
  EXPECT_EQ(kGreen, t.At(2, 2));
  EXPECT_EQ(0u, t.At(6, 6));  // its clip is back

  // EndPage unwinds what is left; the images stay the caller's.
  std::unique_ptr<IDKOutputImage> left(d.dev.BeginDrawOnImage(3, 3));
  d.dev.EndPage();
  EXPECT_EQ(0u, d.dev.CanvasDepth());
  EXPECT_EQ(3, left->GetWidth());
  EXPECT_EQ(nullptr, d.dev.BeginDrawOnImage(3, 3));  // no page
}

TEST(SkiaOutputSystem, ImageSizesAreChecked) {
  Target t(4, 4);
  Device d(t);
  struct Case {
    const char* name;
    int w, h;
    bool made;
  };
  // 20000 x 20000 needs 1.6 billion bytes, which still fits in 32 bits, so a separate ceiling has
  // to refuse it. In the last two rows 4 x width alone leaves the range of a signed 32-bit
  // integer: 4 x 0x40000000 is 2^32 and would wrap to 0.
  const Case kCases[] = {
      {"one pixel", 1, 1, true},
      {"zero width", 0, 5, false},
      {"negative height", 5, -1, false},
      {"byte count past the ceiling", 20000, 20000, false},
      {"width whose byte count overflows 32 bits", 0x7FFFFFFF, 2, false},
      {"both sides huge", 0x40000000, 0x40000000, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<IDKOutputImage> a(d.dev.CreateImage(c.w, c.h));
    EXPECT_EQ(c.made, a != nullptr);
    std::unique_ptr<IDKOutputImage> b(d.dev.BeginDrawOnImage(c.w, c.h));
    EXPECT_EQ(c.made, b != nullptr);
    if (b) d.dev.EndDrawOnImage();
  }
  // The cast picks the stream overload, since a bare nullptr does not name the type.
  EXPECT_EQ(nullptr, d.dev.CreateImage(static_cast<IEosStream*>(nullptr)));
}

// w and h must be sizes that CreateImage accepts, because the pixels are written straight away.
// The caller owns the result.
std::unique_ptr<IDKOutputImage> RedImage(ICPKOutputSystem& dev, int w, int h) {
  std::unique_ptr<IDKOutputImage> img(dev.CreateImage(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img->SetPixel(x, y, {0, 0, 255, 255});
  return img;
}

TEST(SkiaOutputSystem, ImageOutput) {
  // A point maps to (20 - y, x), so the box 0..4 x 0..6 lands on x 14..20 and y 0..4, that is
  // pixels 14 to 19 by 0 to 3.
  __DK_MATRIX turn;  // 90 degrees, then 20 to the right
  turn.a = 0;
  turn.b = 1;
  turn.c = -1;
  turn.d = 0;
  turn.e = 20;
  __DK_MATRIX scale2;
  scale2.a = 2;
  scale2.d = 2;
  struct Case {
    const char* name;
    __DK_BOX box;
    float opacity;
    const __DK_MATRIX* matrix;
    std::vector<std::pair<int, int>> in, out;
    uint32_t alpha;
  };
  // The snapped box rounds 2.3 to 2 and 5.6 to 6 and fills pixels 2 to 5. Under scale2 the box
  // 1..3 becomes 2..6 and fills the same range.
  const Case kCases[] = {
      {"snapped box", {2.3, 2.3, 5.6, 5.6}, 1, nullptr, {{2, 2}, {5, 5}}, {{1, 2}, {6, 6}}, 255},
      {"half opacity", {0, 0, 4, 4}, 0.5f, nullptr, {{0, 0}, {3, 3}}, {{4, 4}}, 127},
      {"negative opacity draws nothing", {0, 0, 4, 4}, -0.1f, nullptr, {}, {{0, 0}, {3, 3}}, 0},
      {"scaled by a matrix", {1, 1, 3, 3}, 1, &scale2, {{2, 2}, {5, 5}}, {{1, 1}, {6, 6}}, 255},
      {"rotated by a matrix", {0, 0, 4, 6}, 1, &turn, {{14, 0}, {19, 3}}, {{13, 1}, {20, 1}, {15, 4}},
       255},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Target t(24, 24, DK_BITMAP_ALPHA);
    Device d(t);
    std::unique_ptr<IDKOutputImage> img = RedImage(d.dev, 2, 3);
    d.dev.OutputImage(img.get(), c.box, c.opacity, c.matrix);
    // The opacity passes through the shared image paint, which has to be back at 255 so that the
    // next image is not drawn faded.
    EXPECT_EQ(255, d.dev.ImagePaint().Alpha());
    for (auto [x, y] : c.in) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      uint32_t px = t.At(x, y);
      // Half opacity is 127.5, so 127 and 128 are both accepted.
      EXPECT_NEAR(static_cast<int>(c.alpha), static_cast<int>(px >> 24), 1);
      EXPECT_EQ(px >> 24, (px >> 16) & 0xFF);  // premultiplied red
    }
    for (auto [x, y] : c.out) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_EQ(0u, t.At(x, y));
    }
  }
  Target t(8, 8);
  Device d(t);
  std::unique_ptr<IDKOutputImage> img = RedImage(d.dev, 2, 2);
  // A position without a box draws the image at its own size: 2 x 2 pixels from (3, 4) end at (4,
  // 5).
  d.dev.OutputImage(img.get(), __DK_POS{3, 4}, 1, nullptr);
  EXPECT_EQ(0xFFFF0000u, t.At(3, 4));
  EXPECT_EQ(0xFFFF0000u, t.At(4, 5));
  EXPECT_EQ(0u, t.At(5, 5));
  d.dev.OutputImage(nullptr, __DK_POS{0, 0}, 1, nullptr);
}

TEST(SkiaOutputSystem, TextOutlines) {
  Target t(20, 20);
  Device d(t);
  d.dev.SetSmoothFlag(4);
  std::unique_ptr<IDKOutputPath> p(d.dev.CreatePath(nullptr));
  p->AddRectangle(2, 2, 6, 6);
  d.dev.GetCurBrush()->SetBrushColor({0, 0, 255, 255});
  // With both switches off nothing may be painted; the later call with the first one on fills the
  // outline with the brush.
  d.dev.OutputTextPath(p.get(), false, false);
  EXPECT_EQ(0u, t.At(4, 4));
  auto* pen = static_cast<CSkiaOutputPen*>(d.dev.GetCurPen());
  auto* brush = static_cast<CSkiaOutputBrush*>(d.dev.GetCurBrush());
  EXPECT_EQ(uint32_t{CDevicePaint::kAntiAlias}, pen->Paint().flags);
  d.dev.OutputTextPath(p.get(), true, false);
  EXPECT_EQ(0xFFFF0000u, t.At(4, 4));
  // Drawing a text outline must leave the flags of the shared pen and brush as they were, or later
  // figures would be drawn with other smoothing.
  EXPECT_EQ(uint32_t{CDevicePaint::kAntiAlias}, pen->Paint().flags);
  EXPECT_EQ(uint32_t{CDevicePaint::kAntiAlias}, brush->FillPaint()->flags);
}

}  // namespace
