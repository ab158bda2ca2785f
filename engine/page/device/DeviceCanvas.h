// The device's drawing target: a cairo context over a surface and the whole-pixel clip kept
// beside it. Shared by the device's source files only.
#pragma once
#include "engine/page/device/CCPKSkiaOutputSystem.h"

struct CCPKSkiaOutputSystem::Canvas {
  Canvas(cairo_surface_t* s, int w, int h) : surface(s), width(w), height(h) {
    cr = cairo_create(s);
    cairo_rectangle_int_t all{0, 0, w, h};
    clip = cairo_region_create_rectangle(&all);
  }
  ~Canvas() {
    cairo_destroy(cr);
    cairo_region_destroy(clip);
    cairo_surface_destroy(surface);
  }
  bool Ok() const { return cairo_status(cr) == CAIRO_STATUS_SUCCESS; }
  cairo_rectangle_int_t Bounds() const { return {0, 0, width, height}; }

  cairo_surface_t* surface;  // a reference of our own
  cairo_t* cr;
  cairo_region_t* clip;
  int width, height;
  bool clipApplied = false;
};
