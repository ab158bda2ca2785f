// Brushes. Shader patterns are cairo patterns in device space: a cairo pattern matrix maps
// device to pattern space, so the image brush installs the inverse of its matrix, and a
// matrix without an inverse leaves the brush unable to paint rather than putting cairo into
// an error state.
#include "engine/page/device/CSkiaOutputBrush.h"

#include "engine/page/device/DeviceConversions.h"
#include "engine/page/device/DeviceRaster.h"

#include <cmath>

// Packs the channels in the order CDevicePaint::color uses: red 255, green 128, blue 0 and alpha
// 255 give 0xFFFF8000.
uint32_t QuadToARGB(const __DK_RGBQUAD& c) {
  return (static_cast<uint32_t>(c.alpha) << 24) | (static_cast<uint32_t>(c.red) << 16) |
         (static_cast<uint32_t>(c.green) << 8) | c.blue;
}

namespace {

// Returns the image's own surface without adding a reference, or null when there is no pixel to
// sample.
cairo_surface_t* SurfaceOf(IDKOutputImage* image) {
  if (!image) return nullptr;
  auto* s = static_cast<cairo_surface_t*>(image->GetHandle());
  if (!s || cairo_image_surface_get_width(s) < 1 || cairo_image_surface_get_height(s) < 1) {
    return nullptr;
  }
  return s;
}

void AddStop(cairo_pattern_t* p, double offset, const __DK_RGBQUAD& c) {
  cairo_pattern_add_color_stop_rgba(p, offset, c.red / 255.0, c.green / 255.0, c.blue / 255.0,
                                    c.alpha / 255.0);
}

}  // namespace

CSkiaOutputBrush::CSkiaOutputBrush()
    : fill_(std::make_unique<CDevicePaint>()), outline_(std::make_unique<CDevicePaint>()) {
  outline_->stroke = true;
  // Width 0 makes CDevicePaint::ApplyTo draw the outline one unit wide.
  outline_->strokeWidth = 0;
  SetBrushColor(color_);
}

CSkiaOutputBrush::CSkiaOutputBrush(const __DK_RGBQUAD& color) : CSkiaOutputBrush() {
  SetBrushColor(color);
}

CSkiaOutputBrush::CSkiaOutputBrush(IDKOutputImage* image, DK_IMAGEPATTERN_TILING_TYPE,
                                   const __DK_MATRIX& m) {
  // Only the fill is created here, so OutlinePaint() returns null for image brushes, as it does
  // for gradient brushes.
  fill_ = std::make_unique<CDevicePaint>();
  fill_->color = QuadToARGB(color_);
  cairo_surface_t* s = SurfaceOf(image);
  cairo_matrix_t cm;
  DK_MATRIX2SkMatrix(m, cm);
  if (!s) return;  // paints its colour, as a brush without a shader does
  // Inverts cm in place. If m doubles the image, device x = 10 then samples image x = 5.
  if (cairo_matrix_invert(&cm) != CAIRO_STATUS_SUCCESS) {
    fill_.reset();
    return;
  }
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_pattern_set_matrix(p, &cm);
  fill_->SetShader(p);
  // SetShader took its own reference, so the one from creation is released here.
  cairo_pattern_destroy(p);
}

CSkiaOutputBrush::CSkiaOutputBrush(IDKOutputImage* image, DK_IMAGEPATTERN_TILING_TYPE, double x,
                                   double y, double width, double height) {
  fill_ = std::make_unique<CDevicePaint>();
  fill_->color = QuadToARGB(color_);
  cairo_surface_t* s = SurfaceOf(image);
  // The cell takes the rounded size, while the source extent below is the difference of two
  // rounded edges. The two can differ by a pixel, which the scaling evens out.
  int w = RoundHalfAway(width), h = RoundHalfAway(height);
  int sx0 = RoundHalfAway(x), sy0 = RoundHalfAway(y);
  int sw = RoundHalfAway(x + width) - sx0, sh = RoundHalfAway(y + height) - sy0;
  constexpr int kMaxCell = 4096;  // a cell is repeated: larger ones are a caller's mistake
  if (!s) return;
  if (w < 1 || h < 1 || w > kMaxCell || h > kMaxCell || sw < 1 || sh < 1) {
    fill_.reset();
    return;
  }
  cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(cell);
  cairo_scale(cr, static_cast<double>(w) / sw, static_cast<double>(h) / sh);
  // Shifts the source so that its pixel (sx0, sy0) lands on the cell's origin. The offset is in
  // source pixels because the scale is already in force.
  cairo_set_source_surface(cr, s, -sx0, -sy0);
  // The filter belongs to the pattern that the previous call made, so it can only be set after it.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  // Copies alpha as it is instead of blending; parts of the cell beyond the image become
  // transparent.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(cell);
  // The pattern keeps the cell alive through its own reference.
  cairo_surface_destroy(cell);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  fill_->SetShader(p);
  cairo_pattern_destroy(p);
}

CSkiaOutputBrush::CSkiaOutputBrush(const __DK_POS& start, const __DK_POS& end,
                                   const __DK_RGBQUAD& first, const __DK_RGBQUAD& second) {
  fill_ = std::make_unique<CDevicePaint>();
  fill_->color = QuadToARGB(color_);
  bool finite = std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(end.x) &&
                std::isfinite(end.y);
  // Coinciding or non-finite ends define no direction. GetType() then reports the failure, and the
  // fill has no shader, only the default colour.
  if (!finite || (start.x == end.x && start.y == end.y)) {
    kind_ = DK_BRUSH_LINEARGRADIENT_FAILED;
    return;
  }
  cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
  AddStop(p, 0, first);
  AddStop(p, 1, second);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  fill_->SetShader(p);
  cairo_pattern_destroy(p);
  kind_ = DK_BRUSH_LINEARGRADIENT;
}

void CSkiaOutputBrush::SetBrushColor(__DK_RGBQUAD color) {
  color_ = color;
  // Either paint may be null. On a brush with a shader the new colour is stored, but ApplyTo
  // paints with the shader.
  if (fill_) fill_->color = QuadToARGB(color);
  if (outline_) outline_->color = QuadToARGB(color);
}
