// Glyph coverage blending on a real target, checked against values worked out by hand:
// grey and both sub-pixel orders, positions and offsets, clipping by the target and by
// the clip region, the colour table's life, and text on transparent layers.
#include "engine/page/device/CCPKSkiaOutputSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Joins a pixel buffer with a device drawing on it, opened in the constructor and used at once.
// The device holds a pointer into words, which is declared before dev and so destroyed after it. A
// copied Page would still point at the old buffer.
struct Page {
  Page(int w, int h, uint32_t fill = 0xFFFFFFFF, int format = DK_BITMAP_OPAQUE)
      : words(static_cast<size_t>(w) * h, fill) {
    bmp.width = w;
    bmp.height = h;
    bmp.format = format;
    bmp.rowBytes = 4 * w;
    bmp.resolution = 96;
    bmp.pixels = words.data();
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_EQ(1, dev.BeginPage(DK_OUTPUTDEV_BITMAP, &bmp, false, nullptr, nullptr));
    dev.GetCurBrush()->SetBrushColor({0, 0, 0, 255});
  }
  uint32_t At(int x, int y) const { return words[static_cast<size_t>(y) * bmp.width + x]; }
  std::vector<uint32_t> words;
  __DK_OUTPUTBITMAP bmp;
  CCPKSkiaOutputSystem dev;
};

// Keeps the coverage bytes alive for the descriptor that points at them, so a Glyph must outlive
// the draw call. The pitch equals the width, so rows follow each other without padding. In the
// sub-pixel modes the width counts sub-pixels, three to a pixel.
struct Glyph {
  Glyph(int mode, int width, int height, std::vector<uint8_t> bytes)
      : data(std::move(bytes)) {
    g.mode = mode;
    g.width = width;
    g.height = height;
    g.pitch = width;
    // Must come from data and not from bytes, which has been moved from by now.
    g.buffer = data.data();
  }
  std::vector<uint8_t> data;
  __DK_BITMAPGRAY8 g;
};

TEST(DeviceGlyphs, GreyCoverageOnWhite) {
  struct Row {
    const char* name;
    uint8_t coverage;
    uint32_t want;
  };
  // Worked for a table entry of 128: the weight is 128 + 1 = 129, the brush's share 255 × 129 >> 8
  // = 128, and white keeps 255 × (256 − 128) >> 8 = 127. The added 1 lets coverage 255 reach the
  // full 256 and wipe out the white.
  const Row kRows[] = {
      {"full coverage is the brush", 255, 0xFF000000},
      {"half coverage is grey 127", 128, 0xFF7F7F7F},
      {"no coverage leaves white", 0, 0xFFFFFFFF},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Page page(4, 4);
    Glyph glyph(DK_LCDMODE_GRAY, 1, 1, {row.coverage});
    page.dev.OutputTextImgData(glyph.g, 1.5, 0.49);  // rounds to (2, 0)
    EXPECT_EQ(row.want, page.At(2, 0));
    EXPECT_EQ(0xFFFFFFFFu, page.At(1, 0));
  }
}

TEST(DeviceGlyphs, GlyphsCutAtTheTargetEdges) {
  Page page(12, 3);
  std::vector<uint8_t> cov(10);
  // A single covered column shows which source byte lands where: at x = −3 the cut must skip three
  // source bytes as well as three target pixels.
  for (int i = 0; i < 10; ++i) cov[i] = static_cast<uint8_t>(i == 3 ? 255 : 0);
  Glyph glyph(DK_LCDMODE_GRAY, 10, 1, cov);
  page.dev.OutputTextImgData(glyph.g, -3, 1);
  EXPECT_EQ(0xFF000000u, page.At(0, 1));  // glyph column 3
  for (int x = 1; x < 12; ++x) EXPECT_EQ(0xFFFFFFFFu, page.At(x, 1)) << x;
  page.dev.OutputTextImgData(glyph.g, 5, -1);  // its one row lies above the target
  // Column 3 would land on x = 12, one past the last pixel, so row 2 stays white until the draw at
  // 6 puts it on 9.
  page.dev.OutputTextImgData(glyph.g, 9, 2);   // columns past 11 dropped
  EXPECT_EQ(0xFFFFFFFFu, page.At(11, 2));
  page.dev.OutputTextImgData(glyph.g, 6, 2);
  EXPECT_EQ(0xFF000000u, page.At(9, 2));
}

TEST(DeviceGlyphs, SubpixelOffsetsAndOrders) {
  struct Row {
    const char* name;
    int mode;
    double x;
    std::vector<uint8_t> coverage;
    int column;
    uint32_t want;
  };
  // With a black brush, coverage takes a channel towards 0, so rgb bytes 255, 128, 0 leave red 0,
  // green 127 and blue 255; bgr assigns them the other way round. At 10.4 the two bytes move on to
  // green and blue of pixel 10. At 10.7 they fall on blue of pixel 10 and red of pixel 11.
  const Row kRows[] = {
      {"rgb (255, 128, 0)", DK_LCDMODE_RGB, 10.0, {255, 128, 0}, 10, 0xFF007FFF},
      {"bgr (255, 128, 0)", DK_LCDMODE_BGR, 10.0, {255, 128, 0}, 10, 0xFFFF7F00},
      {"x 10.4 shifts by one sub-pixel", DK_LCDMODE_RGB, 10.4, {255, 255}, 10, 0xFFFF0000},
      {"x 10.4 second pixel untouched", DK_LCDMODE_RGB, 10.4, {255, 255}, 11, 0xFFFFFFFF},
      {"x 10.7 shifts by two", DK_LCDMODE_RGB, 10.7, {255, 255}, 11, 0xFF00FFFF},
      {"x 10.7 first pixel", DK_LCDMODE_RGB, 10.7, {255, 255}, 10, 0xFFFFFF00},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Page page(16, 2);
    // The same flag serves the bgr row too, so the channel order follows the glyph's own mode.
    page.dev.SetSmoothFlag(DK_SMOOTH_TEXT | DK_SMOOTH_LCD_RGB);
    Glyph glyph(row.mode, static_cast<int>(row.coverage.size()), 1, row.coverage);
    page.dev.OutputTextImgData(glyph.g, row.x, 0);
    EXPECT_EQ(row.want, page.At(row.column, 0));
    EXPECT_EQ(0xFFFFFFFFu, page.At(9, 0));
  }
}

TEST(DeviceGlyphs, SubpixelBufferOnlyGrows) {
  Page page(40, 8);
  // Zero coverage makes the large glyph grow the buffer without marking the page.
  Glyph big(DK_LCDMODE_RGB, 30, 5, std::vector<uint8_t>(150, 0));
  Glyph small(DK_LCDMODE_RGB, 3, 1, {255, 255, 255});
  page.dev.OutputTextImgData(big.g, 0, 0);
  size_t grown = page.dev.SubpixelCapacity();
  // One byte per sub-pixel: 30 × 5 = 150. The smaller glyph then reuses that space and must still
  // be drawn correctly from it.
  EXPECT_EQ(30u * 5, grown);
  page.dev.OutputTextImgData(small.g, 1, 1);
  EXPECT_EQ(grown, page.dev.SubpixelCapacity());
  EXPECT_EQ(0xFF000000u, page.At(1, 1));
}

TEST(DeviceGlyphs, ColourTableFollowsTheBrushNotTheGamma) {
  Page page(4, 1);
  Glyph glyph(DK_LCDMODE_GRAY, 1, 1, {128});
  page.dev.OutputTextImgData(glyph.g, 0, 0);
  EXPECT_EQ(0xFF7F7F7Fu, page.At(0, 0));
  // A gamma change alone keeps the table: the same colour blends the same.
  page.dev.SetTextGamma(2.2);
  page.dev.OutputTextImgData(glyph.g, 1, 0);
  EXPECT_EQ(0xFF7F7F7Fu, page.At(1, 0));
  // A new colour rebuilds it, now through the new gamma: red at gamma[128] + 1 of 256 over
  // white.
  page.dev.GetCurBrush()->SetBrushColor({0, 0, 255, 255});
  page.dev.OutputTextImgData(glyph.g, 2, 0);
  // The expected value reads the device's table, so it holds for whatever entry gamma 2.2 gives.
  // The brush adds to red alone, while green and blue keep just what is left of white; at a weight
  // of 129 that would be 128 + 127 = 255 for red and 127 for the others.
  uint32_t g = page.dev.GammaTable()[128] + 1;
  uint32_t red = (255 * g >> 8) + (255 * (256 - (255 * g >> 8)) >> 8);
  uint32_t other = 255 * (256 - (255 * g >> 8)) >> 8;
  EXPECT_EQ(0xFF000000u | red << 16 | other << 8 | other, page.At(2, 0));
}

TEST(DeviceGlyphs, ClipRegionsLimitTheBlend) {
  Page page(10, 1);
  page.dev.ClipRect({1, 0, 3, 1}, DK_COMBINE_REPLACE);
  // The union leaves two separate spans, columns 1 to 2 and 6 to 7 with exclusive right edges, so
  // one glyph row has to be blended in two pieces.
  page.dev.ClipRect({6, 0, 8, 1}, DK_COMBINE_UNION);
  Glyph glyph(DK_LCDMODE_GRAY, 10, 1, std::vector<uint8_t>(10, 255));
  page.dev.OutputTextImgData(glyph.g, 0, 0);
  const char* want = "wbbwwwbbww";
  for (int x = 0; x < 10; ++x)
    EXPECT_EQ(want[x] == 'b' ? 0xFF000000u : 0xFFFFFFFFu, page.At(x, 0)) << x;
  page.dev.ClipRect({0, 0, 0, 0}, DK_COMBINE_REPLACE);  // empty: nothing at all
  page.dev.OutputTextImgData(glyph.g, 0, 0);
  EXPECT_EQ(0xFFFFFFFFu, page.At(0, 0));
}

TEST(DeviceGlyphs, LayersKeepZeroCoverageTransparent) {
  Page page(8, 2);
  page.dev.SetSmoothFlag(DK_SMOOTH_TEXT | DK_SMOOTH_LCD_RGB);
  EXPECT_EQ(DK_LCDMODE_RGB, page.dev.GetLCDMode());
  std::unique_ptr<IDKOutputImage> layer(page.dev.BeginDrawOnImage(6, 2));
  ASSERT_TRUE(layer);
  // A layer pixel has a single alpha and cannot store three separate coverages, so the mode turns
  // grey while the layer is the target and returns to rgb after EndDrawOnImage.
  EXPECT_EQ(DK_LCDMODE_GRAY, page.dev.GetLCDMode());
  // A renderer that still hands sub-pixel coverage gets a grey blend on the layer.
  Glyph glyph(DK_LCDMODE_RGB, 9, 1, {0, 0, 0, 255, 255, 255, 0, 0, 0});
  page.dev.OutputTextImgData(glyph.g, 0, 0);
  page.dev.EndDrawOnImage();
  EXPECT_EQ(DK_LCDMODE_RGB, page.dev.GetLCDMode());
  auto pixel = [&](int x, int y) {
    __DK_RGBQUAD q;
    layer->GetPixel(x, y, q);
    uint32_t p;
    // Copying the bytes avoids reading the struct through a pointer of another type. On a
    // little-endian machine blue comes out lowest and alpha highest, as in the page's own words.
    std::memcpy(&p, &q, 4);
    return p;
  };
  EXPECT_EQ(0u, pixel(0, 0));
  EXPECT_EQ(0xFF000000u, pixel(1, 0));
  EXPECT_EQ(0u, pixel(2, 0));
  EXPECT_EQ(0u, pixel(1, 1));
}

}  // namespace
