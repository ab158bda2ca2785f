// SVG path arcs against a rasterised reference: each case is an ellipse arc given by its
// centre, radii, rotation and angles, written as the endpoint form a path carries; the items
// the path reader makes are filled with cairo and compared with cairo's own arc of the same
// ellipse, so a wrong centre, sweep or large-arc choice shows as a different region.
#include "engine/epub/CEKXMLTagAction.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 200;
constexpr double kPi = 3.14159265358979323846;

struct Arc {
  const char* name;
  double cx, cy, rx, ry, rotation;  // rotation in degrees
  double start, sweep;              // degrees; a negative sweep turns the other way
  enum Form { kAbsolute, kRelative, kCompactFlags, kShortRadii } form;
};

struct Ellipse {
  double x, y;
};

Ellipse PointOn(const Arc& a, double degrees) {
  const double t = degrees * kPi / 180, phi = a.rotation * kPi / 180;
  const double ex = a.rx * std::cos(t), ey = a.ry * std::sin(t);
  return {a.cx + ex * std::cos(phi) - ey * std::sin(phi), a.cy + ex * std::sin(phi) + ey * std::cos(phi)};
}

// The path text of the arc, closed by its chord.
std::wstring PathOf(const Arc& a) {
  const Ellipse p = PointOn(a, a.start), q = PointOn(a, a.start + a.sweep);
  const int large = std::fabs(a.sweep) > 180 ? 1 : 0, positive = a.sweep > 0 ? 1 : 0;
  const double shrink = a.form == Arc::kShortRadii ? 0.5 : 1;  // the reader must scale them up
  char buf[256];
  switch (a.form) {
    case Arc::kRelative:
      std::snprintf(buf, sizeof buf, "M%.6f %.6f a%.6f %.6f %.6f %d %d %.6f %.6f z", p.x, p.y, a.rx, a.ry,
                    a.rotation + 360, large, positive, q.x - p.x, q.y - p.y);
      break;
    case Arc::kCompactFlags:
      std::snprintf(buf, sizeof buf, "M%.6f,%.6f A%.6f,%.6f,%.6f,%d%d%.6f,%.6f Z", p.x, p.y, a.rx, a.ry,
                    a.rotation, large, positive, q.x, q.y);
      break;
    default:
      std::snprintf(buf, sizeof buf, "M %.6f %.6f A %.6f %.6f %.6f %d %d %.6f %.6f Z", p.x, p.y, a.rx * shrink,
                    a.ry * shrink, a.rotation, large, positive, q.x, q.y);
  }
  const std::string narrow = buf;
  return std::wstring(narrow.begin(), narrow.end());
}

cairo_surface_t* NewCanvas() { return cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide); }

// The reference: cairo's arc on the unit circle mapped onto the ellipse.
cairo_surface_t* Reference(const Arc& a) {
  cairo_surface_t* s = NewCanvas();
  cairo_t* cr = cairo_create(s);
  const Ellipse p = PointOn(a, a.start);
  cairo_move_to(cr, p.x, p.y);
  cairo_save(cr);
  cairo_translate(cr, a.cx, a.cy);
  cairo_rotate(cr, a.rotation * kPi / 180);
  cairo_scale(cr, a.rx, a.ry);
  const double t1 = a.start * kPi / 180, t2 = (a.start + a.sweep) * kPi / 180;
  if (a.sweep > 0) cairo_arc(cr, 0, 0, 1, t1, t2);
  else cairo_arc_negative(cr, 0, 0, 1, t1, t2);
  cairo_restore(cr);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  return s;
}

// The reader's items filled as a drawing would fill them.
cairo_surface_t* Drawn(const std::vector<__DKPATHDATA>& items) {
  cairo_surface_t* s = NewCanvas();
  cairo_t* cr = cairo_create(s);
  for (size_t i = 0; i < items.size(); ++i) {
    const __DK_POS& p = items[i].pos;
    switch (items[i].type) {
      case 1: cairo_move_to(cr, p.x, p.y); break;
      case 3: cairo_line_to(cr, p.x, p.y); break;
      case 5:
        if (i + 2 < items.size()) {
          cairo_curve_to(cr, p.x, p.y, items[i + 1].pos.x, items[i + 1].pos.y, items[i + 2].pos.x,
                         items[i + 2].pos.y);
          i += 2;
        }
        break;
      case 7: cairo_close_path(cr); break;
      default: ADD_FAILURE() << "unexpected item type " << items[i].type;
    }
  }
  cairo_fill(cr);
  cairo_destroy(cr);
  return s;
}

struct Difference {
  int worst = 0;     // of one pixel's coverage, out of 255
  long covered = 0;  // pixels the reference covers at all
};

Difference Compare(cairo_surface_t* a, cairo_surface_t* b) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int stride = cairo_image_surface_get_stride(a);
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  Difference d;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int va = pa[y * stride + x], vb = pb[y * stride + x];
      d.worst = std::max(d.worst, std::abs(va - vb));
      if (va) ++d.covered;
    }
  }
  return d;
}

TEST(SvgArcs, FillAsCairoDrawsTheSameEllipse) {
  const Arc kCases[] = {
      {"quarter circle, positive sweep", 100, 100, 60, 60, 0, 0, 90, Arc::kAbsolute},
      {"small arc, negative sweep", 100, 100, 70, 35, -45, 200, -100, Arc::kAbsolute},
      {"large arc, positive sweep, rotated", 100, 100, 80, 40, 30, 20, 250, Arc::kAbsolute},
      {"large arc, negative sweep", 100, 100, 50, 85, 110, 10, -300, Arc::kAbsolute},
      {"nearly whole ellipse", 100, 100, 90, 45, 60, -170, 350, Arc::kAbsolute},
      {"radii too small are scaled up", 100, 100, 70, 40, 15, 30, 180, Arc::kShortRadii},
      {"relative endpoint, rotation past a turn", 100, 100, 80, 40, 30, 20, 250, Arc::kRelative},
      {"flags without separators", 100, 100, 75, 50, -20, 250, -200, Arc::kCompactFlags},
  };
  for (const Arc& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<__DKPATHDATA> items;
    const std::wstring d = PathOf(c);
    ASSERT_GT(CEKSVGTagAction::PathStrToList(d.c_str(), items), 2);
    for (const __DKPATHDATA& item : items) {
      ASSERT_TRUE(std::isfinite(item.pos.x) && std::isfinite(item.pos.y));
    }
    cairo_surface_t* want = Reference(c);
    cairo_surface_t* got = Drawn(items);
    const Difference diff = Compare(want, got);
    cairo_surface_destroy(want);
    cairo_surface_destroy(got);
    EXPECT_GT(diff.covered, 500) << "the reference draws something";
    // Edges may differ by a fraction of a pixel (both approximate the ellipse with curves);
    // a wrong region differs by whole pixels.
    EXPECT_LE(diff.worst, 40);
  }
}

TEST(SvgArcs, EachSegmentSpansAtMostAQuarterTurnAndEndsOnTheEllipse) {
  const Arc c = {"three quarters", 100, 100, 80, 40, 30, 20, 270, Arc::kAbsolute};
  std::vector<__DKPATHDATA> items;
  const std::wstring d = PathOf(c);
  CEKSVGTagAction::PathStrToList(d.c_str(), items);
  std::vector<__DK_POS> ends;
  for (size_t i = 0; i + 2 < items.size(); ++i) {
    if (items[i].type == 5) ends.push_back(items[i + 2].pos);
  }
  ASSERT_EQ(3u, ends.size());
  for (size_t i = 0; i < ends.size(); ++i) {
    SCOPED_TRACE(i);
    const Ellipse on = PointOn(c, c.start + 90.0 * static_cast<double>(i + 1));
    EXPECT_NEAR(on.x, ends[i].x, 1e-4);
    EXPECT_NEAR(on.y, ends[i].y, 1e-4);
  }
}

}  // namespace
