// Regions of whole pixels over cairo regions.
#include "engine/page/device/CSkiaOutputRegion.h"

#include "engine/page/device/CSkiaOutputPath.h"
#include "engine/page/device/DeviceRaster.h"
#include "engine/base/DKGeometry.h"

#include <climits>

// Edges are rounded separately, so the size depends on position: 0.4 to 2.5 covers pixels 0 to 2
// (width 3), while 0.6 to 1.4 rounds to 1 and 1 and holds none.
bool BoxToPixelRect(__DK_BOX box, cairo_rectangle_int_t& out) {
  NormalizeBox(box);
  // Held in 64 bits so that subtracting two far-apart int coordinates cannot overflow.
  long long x0 = RoundHalfAway(box.x0), y0 = RoundHalfAway(box.y0);
  long long x1 = RoundHalfAway(box.x1), y1 = RoundHalfAway(box.y1);
  // cairo keeps widths as ints: halve a span too wide for one from the far side.
  if (x1 - x0 > INT_MAX) x1 = x0 + INT_MAX;
  if (y1 - y0 > INT_MAX) y1 = y0 + INT_MAX;
  out = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
         static_cast<int>(y1 - y0)};
  return out.width > 0 && out.height > 0;
}

CSkiaOutputRegion::CSkiaOutputRegion() : region_(cairo_region_create()) {}

CSkiaOutputRegion::~CSkiaOutputRegion() { cairo_region_destroy(region_); }

void CSkiaOutputRegion::Reset() {
  cairo_region_destroy(region_);
  // An empty region stands in while whole_ is set, so region_ can be destroyed without a null
  // case.
  region_ = cairo_region_create();
  whole_ = true;
}

void CSkiaOutputRegion::Intersect(__DK_BOX box) {
  cairo_rectangle_int_t r;
  // A box without pixels must empty the region, so it goes on as an empty rectangle instead of
  // returning early.
  if (!BoxToPixelRect(box, r)) r = {0, 0, 0, 0};
  if (whole_) {
    cairo_region_destroy(region_);
    region_ = cairo_region_create_rectangle(&r);
    whole_ = false;
  } else {
    cairo_region_intersect_rectangle(region_, &r);
  }
}

void CSkiaOutputRegion::Intersect(IDKOutputPath* path) {
  auto* p = dynamic_cast<CSkiaOutputPath*>(path);
  // A path of another class leaves the region alone, while one that covers no pixels empties it.
  if (!p) return;
  cairo_rectangle_int_t limit;
  if (!PathPixelBounds(p->Data(), limit)) limit = {0, 0, 0, 0};
  // Narrows the raster area to what can survive: a path over 0 to 100 and a region over 90 to 120
  // need only 90 to 100 rasterized.
  if (!whole_) {
    cairo_rectangle_int_t ext;
    cairo_region_get_extents(region_, &ext);
    cairo_region_t* l = cairo_region_create_rectangle(&limit);
    cairo_region_intersect_rectangle(l, &ext);
    cairo_region_get_extents(l, &limit);
    cairo_region_destroy(l);
  }
  cairo_region_t* cover = RasterizePath(p->Data(), limit);
  // The cover is owned here: it either becomes region_ or is destroyed after the intersection.
  if (whole_) {
    cairo_region_destroy(region_);
    region_ = cover;
    whole_ = false;
  } else {
    cairo_region_intersect(region_, cover);
    cairo_region_destroy(cover);
  }
}

void CSkiaOutputRegion::Intersect(IDKOutputRegion* region) {
  auto* o = dynamic_cast<CSkiaOutputRegion*>(region);
  // Intersecting with the whole plane or with itself changes nothing. The whole plane must be
  // caught here because its region_ is only a placeholder.
  if (!o || o->whole_ || o == this) return;
  if (whole_) {
    cairo_region_destroy(region_);
    // A copy, so later changes to the other region do not reach this one.
    region_ = cairo_region_copy(o->region_);
    whole_ = false;
  } else {
    cairo_region_intersect(region_, o->region_);
  }
}

bool CSkiaOutputRegion::IsVisible(__DK_BOX box) {
  cairo_rectangle_int_t r;
  // Tested before whole_: a box without pixels is not visible even in the whole plane.
  if (!BoxToPixelRect(box, r)) return false;
  if (whole_) return true;
  // A partial overlap is enough here; ContainsRect asks for every pixel of the box.
  return cairo_region_contains_rectangle(region_, &r) != CAIRO_REGION_OVERLAP_OUT;
}

bool CSkiaOutputRegion::IsVisible(__DK_POS p) {
  if (whole_) return true;
  return cairo_region_contains_point(region_, RoundHalfAway(p.x), RoundHalfAway(p.y));
}

bool CSkiaOutputRegion::ContainsRect(__DK_BOX box) {
  cairo_rectangle_int_t r;
  if (!BoxToPixelRect(box, r)) return false;
  if (whole_) return true;
  return cairo_region_contains_rectangle(region_, &r) == CAIRO_REGION_OVERLAP_IN;
}

void CSkiaOutputRegion::Union(__DK_BOX box) {
  cairo_rectangle_int_t r;
  if (whole_ || !BoxToPixelRect(box, r)) return;
  cairo_region_union_rectangle(region_, &r);
}

void CSkiaOutputRegion::Union(IDKOutputPath* path) {
  auto* p = dynamic_cast<CSkiaOutputPath*>(path);
  cairo_rectangle_int_t limit;
  // Here a path without pixels is simply nothing to add, whereas in Intersect it empties the
  // region.
  if (whole_ || !p || !PathPixelBounds(p->Data(), limit)) return;
  cairo_region_t* cover = RasterizePath(p->Data(), limit);
  cairo_region_union(region_, cover);
  cairo_region_destroy(cover);
}

void CSkiaOutputRegion::Union(IDKOutputRegion* region) {
  auto* o = dynamic_cast<CSkiaOutputRegion*>(region);
  if (!o || whole_ || o == this) return;
  if (o->whole_) {
    // Reset makes this the whole plane, the result of a union with it.
    Reset();
    return;
  }
  cairo_region_union(region_, o->region_);
}

__DK_BOX CSkiaOutputRegion::GetBounds() {
  // The right edge below the left marks the whole plane and keeps it distinct from the empty
  // region's all-zero box.
  if (whole_) return {0, 0, -1, -1};
  if (cairo_region_is_empty(region_)) return {0, 0, 0, 0};
  cairo_rectangle_int_t e;
  cairo_region_get_extents(region_, &e);
  // Right and bottom edges are exclusive, and the sums are done in double so that they cannot
  // overflow an int.
  return {static_cast<double>(e.x), static_cast<double>(e.y),
          static_cast<double>(e.x) + e.width, static_cast<double>(e.y) + e.height};
}

cairo_region_t* CSkiaOutputRegion::CopyWithin(const cairo_rectangle_int_t& limit) const {
  // The whole plane becomes limit itself, since its region_ holds no pixels to copy. The caller
  // must destroy the result.
  cairo_region_t* r = whole_ ? cairo_region_create_rectangle(&limit) : cairo_region_copy(region_);
  cairo_region_intersect_rectangle(r, &limit);
  return r;
}
