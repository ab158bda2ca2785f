// CSkiaOutputRegion: a set of whole pixels. cairo regions cannot hold the whole 32-bit plane
// (their widths are ints), so a new or reset region is a flag that the first intersection
// replaces; unions with the whole plane stay the whole plane.
#pragma once
#include "engine/page/device/IDKOutputObjects.h"

#include <cairo.h>

class CSkiaOutputRegion : public IDKOutputRegion {
 public:
  CSkiaOutputRegion();
  CSkiaOutputRegion(const CSkiaOutputRegion&) = delete;
  CSkiaOutputRegion& operator=(const CSkiaOutputRegion&) = delete;
  ~CSkiaOutputRegion() override;

  void Reset() override;
  void Intersect(__DK_BOX box) override;
  void Intersect(IDKOutputPath* path) override;
  void Intersect(IDKOutputRegion* region) override;
  bool IsVisible(__DK_BOX box) override;
  bool IsVisible(__DK_POS p) override;
  bool ContainsRect(__DK_BOX box) override;
  void Union(__DK_BOX box) override;
  void Union(IDKOutputPath* path) override;
  void Union(IDKOutputRegion* region) override;
  __DK_BOX GetBounds() override;

  bool IsWholePlane() const { return whole_; }
  /// The pixels within limit, as a new region (the caller's).
  cairo_region_t* CopyWithin(const cairo_rectangle_int_t& limit) const;

 private:
  cairo_region_t* region_;  // meaningful only when not whole_
  bool whole_ = true;
};

/// The box normalised and rounded half away from zero; false when it holds no pixel.
bool BoxToPixelRect(__DK_BOX box, cairo_rectangle_int_t& out);
