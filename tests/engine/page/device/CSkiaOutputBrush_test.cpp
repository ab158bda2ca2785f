// Brush kinds and colours.
#include "engine/page/device/CSkiaOutputBrush.h"

#include "engine/page/device/CSkiaOutputImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds brushes from colours, images, image cells and gradients and looks at the paints they hand
// out. FillPaint and OutlinePaint answer null where a brush has nothing to paint with, so callers
// test the pointer before use. The first test walks a table of constructors and then recolours
// each brush, which must reach both paints. The second paints through cairo and compares pixels,
// since repeat, offset and clamping show up only there.
TEST(SkiaOutputBrush, KindsAndPaints) {
  __DK_RGBQUAD red{0, 0, 255, 255}, blue{255, 0, 0, 128};
  CSkiaOutputImage image(4, 4);
  CSkiaOutputImage none;
  __DK_MATRIX singular;
  singular.a = 0;
  singular.d = 0;
  struct Case {
    const char* name;
    CSkiaOutputBrush brush;
    int kind;
    bool fill, outline, shader;
  };
  // Zeroing a and d leaves a matrix that cannot be inverted, so no pixel can be traced back to the
  // image and the brush has no paint. An image without pixels, or a gradient of one point, still
  // fills, but with a plain colour and no shader.
  Case kCases[] = {
      {"default", CSkiaOutputBrush(), 0, true, true, false},
      {"colour", CSkiaOutputBrush(red), 0, true, true, false},
      {"image", CSkiaOutputBrush(&image, 0, __DK_MATRIX{}), 0, true, false, true},
      {"image without pixels paints its colour", CSkiaOutputBrush(&none, 0, __DK_MATRIX{}), 0,
       true, false, false},
      {"image under a singular matrix paints nothing", CSkiaOutputBrush(&image, 0, singular), 0,
       false, false, false},
      {"cell", CSkiaOutputBrush(&image, 0, 0.6, 0.4, 2.2, 1.6), 0, true, false, true},
      {"cell of no pixels paints nothing", CSkiaOutputBrush(&image, 0, 0, 0, 0.2, 2), 0, false,
       false, false},
      {"gradient", CSkiaOutputBrush(__DK_POS{0, 0}, __DK_POS{10, 0}, red, blue), 4, true, false,
       true},
      {"gradient of one point", CSkiaOutputBrush(__DK_POS{3, 3}, __DK_POS{3, 3}, red, blue), 5,
       true, false, false},
  };
  for (Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kind, c.brush.GetType());
    EXPECT_EQ(c.fill, c.brush.FillPaint() != nullptr);
    EXPECT_EQ(c.outline, c.brush.OutlinePaint() != nullptr);
    if (c.brush.FillPaint()) {
      EXPECT_EQ(c.shader, c.brush.FillPaint()->Shader() != nullptr);
    }
    c.brush.SetBrushColor(blue);
    EXPECT_EQ(128, c.brush.GetBrushColor().alpha);
    if (c.brush.FillPaint()) {
      // The paint keeps its colour without premultiplying: blue stays 0xFF beside alpha 0x80.
      EXPECT_EQ(0x800000FFu, c.brush.FillPaint()->color);
    }
    if (c.brush.OutlinePaint()) {
      EXPECT_EQ(0x800000FFu, c.brush.OutlinePaint()->color);
    }
  }
  CSkiaOutputBrush white;
  __DK_RGBQUAD w = white.GetBrushColor();
  EXPECT_EQ(255, w.red + 0);
  EXPECT_EQ(255, w.alpha + 0);
}

// Paints a 6 x 2 surface with the brush's fill paint and answers its pixels.
std::vector<uint32_t> PaintRow(CSkiaOutputBrush& brush) {
  // The surface writes directly into px with a stride of 6 x 4 = 24 bytes, so px has to outlive
  // it; both cairo objects are released before the pixels are returned. The brush must have a fill
  // paint.
  std::vector<uint32_t> px(12, 0);
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(px.data()), CAIRO_FORMAT_ARGB32, 6, 2, 24);
  cairo_t* cr = cairo_create(s);
  brush.FillPaint()->ApplyTo(cr);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return px;
}

TEST(SkiaOutputBrush, ShadersPaintInDeviceSpace) {
  // A 2 x 1 image, red then blue, moved one pixel right: it repeats from there.
  CSkiaOutputImage image(2, 1);
  image.SetPixel(0, 0, {0, 0, 255, 255});
  image.SetPixel(1, 0, {255, 0, 0, 255});
  // Red moves from x = 0 to x = 1, and the repeat puts the tile's second pixel, blue, at x = 0.
  __DK_MATRIX shift;
  shift.e = 1;
  CSkiaOutputBrush tiled(&image, 0, shift);
  std::vector<uint32_t> px = PaintRow(tiled);
  const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
  EXPECT_EQ((std::vector<uint32_t>{blue, red, blue, red, blue, red}),
            std::vector<uint32_t>(px.begin(), px.begin() + 6));
  // The brush keeps the pixels after the image is gone.
  auto* temp = new CSkiaOutputImage(1, 1);
  temp->SetPixel(0, 0, {0, 255, 0, 255});
  CSkiaOutputBrush kept(temp, 0, __DK_MATRIX{});
  delete temp;
  EXPECT_EQ(0xFF00FF00u, PaintRow(kept)[5]);
  // A cell of the image's second pixel, scaled to 1 x 1 and repeated.
  CSkiaOutputBrush cell(&image, 0, 1, 0, 1, 1);
  EXPECT_EQ(blue, PaintRow(cell)[3]);
  // A gradient clamps beyond its ends.
  CSkiaOutputBrush gradient(__DK_POS{1, 0}, __DK_POS{5, 0}, {0, 0, 255, 255}, {255, 0, 0, 255});
  px = PaintRow(gradient);
  EXPECT_EQ(red, px[0]);
  EXPECT_EQ(blue, px[5]);
}

}  // namespace
