// The ring shows its picture only along the stroked arc from the top, clockwise, up to its
// share; nothing for no share or a share that is not a number.
#include "platform/ui/ringview.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qx::ui {
namespace {

/// Alpha of the ring's drawing at (x, y) of a 235-point ring.
int AlphaAt(double end, int x, int y) {
  RingView ring(Rect(0, 0, 235, 235));
  ring.setImage(Image::withColor(Color::rgb255(255, 0, 0), Size(235, 235)));
  ring.setStrokeEnd(end);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 235, 235);
  cairo_t* cr = cairo_create(s);
  ring.draw(cr, ring.bounds());
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  const int alpha = row[x * 4 + 3];
  cairo_surface_destroy(s);
  return alpha;
}

TEST(RingViewTest, DrawsAlongTheArcUpToItsShare) {
  const int c = 117;  // centre; the arc runs at radius 102
  struct Case { const char* name; double end; int x, y; bool drawn; };
  const Case kCases[] = {
      {"quarter: the top", 0.25, c + 5, c - 102, true},
      {"quarter: the right", 0.25, c + 102, c + 3, true},
      {"quarter: not the bottom", 0.25, c, c + 102, false},
      {"quarter: not the left", 0.25, c - 102, c, false},
      {"quarter: not the centre", 0.25, c, c, false},
      {"whole: the left", 1.0, c - 102, c, true},
      {"over a whole: the left", 1.4, c - 102, c, true},
      {"nothing", 0.0, c + 5, c - 102, false},
      {"not a number", std::nan(""), c + 5, c - 102, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.drawn, AlphaAt(k.end, k.x, k.y) > 128);
  }
}

}  // namespace
}  // namespace qx::ui
