// Brush kinds and colours.
#include "engine/page/device/CSkiaOutputBrush.h"

#include "engine/page/device/CSkiaOutputImage.h"

#include <gtest/gtest.h>

namespace {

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

}  // namespace
