// The cairo device. Design note: the canvas keeps the clip as a cairo region of whole pixels
// (always within the canvas) and hands it to cairo as rectangles only when something is
// drawn after it changed; cairo recognises pixel-aligned rectangles as a region clip, so
// clipping costs no mask. The context's matrix stays the identity except inside the
// save/restore of rotated image output, and the clip is never applied inside one.
#include "engine/page/device/CCPKSkiaOutputSystem.h"

#include "engine/base/DKGeometry.h"
#include "engine/page/device/CCPKSkiaOutputImage.h"
#include "engine/page/device/CSkiaOutputPath.h"
#include "engine/page/device/CSkiaOutputRegion.h"
#include "engine/page/device/DeviceCanvas.h"
#include "engine/page/device/DeviceConversions.h"
#include "engine/page/device/DeviceRaster.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The minimum is computed in 64 bits, so a huge width cannot overflow it. At 4 bytes a pixel, a
// width of 100 needs at least 400 bytes: 402 is refused as no multiple of 4, 404 passes. As
// callers have checked that width is at least 1, a negative stride fails too.
bool RowBytesFit(const __DK_OUTPUTBITMAP& t) {
  long long minimum = 4LL * t.width;
  return t.rowBytes >= minimum && t.rowBytes % 4 == 0;
}

// Null stands for every path that cannot be drawn: a null pointer, another path class, an empty
// path or one with non-finite coordinates. The answer points into the path object, so it must not
// outlive it.
const CDevicePath* PathData(IDKOutputPath* path) {
  auto* p = dynamic_cast<CSkiaOutputPath*>(path);
  if (!p || p->Data().IsEmpty() || !p->Data().IsFinite()) return nullptr;
  return &p->Data();
}

// The image constructors cannot return an error, so a missing surface is the sign of failure. The
// image is taken over here: it is either handed on to the caller or deleted.
IDKOutputImage* KeepIfDecoded(CCPKSkiaOutputImage* image) {
  if (image->Surface()) return image;
  delete image;
  return nullptr;
}

bool Finite(const __DK_BOX& b) {
  return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

}  // namespace

// Makes the same checks as BeginPage but changes no state, so it can be asked before a device
// exists.
bool CCPKSkiaOutputSystem::SupportDevice(DK_OUTPUTDEV_TYPE type, void* target) {
  if (type != DK_OUTPUTDEV_BITMAP || !target) return false;
  const auto& t = *static_cast<const __DK_OUTPUTBITMAP*>(target);
  return t.width >= 1 && t.height >= 1 && t.resolution >= 1 && t.pixels &&
         (t.format == DK_BITMAP_OPAQUE || t.format == DK_BITMAP_ALPHA) && RowBytesFit(t);
}

CCPKSkiaOutputSystem::CCPKSkiaOutputSystem() {
  // The identity table matches the initial gamma of 1.0. SetTextGamma returns early when asked for
  // the gamma already set, so it would not fill the table for 1.0 itself.
  for (int i = 0; i < 256; ++i) gammaTable_[i] = static_cast<uint8_t>(i);
}

CCPKSkiaOutputSystem::~CCPKSkiaOutputSystem() { EndPage(); }

void CCPKSkiaOutputSystem::DropCanvases() {
  canvas_.reset();
  while (!stack_.empty()) stack_.pop_back();  // most recently pushed first
}

int CCPKSkiaOutputSystem::BeginPage(DK_OUTPUTDEV_TYPE type, void* target, bool printing,
                                    __DK_PRINTEXT* ext, __DK_RENDERINFOSTATUS* status) {
  if (type != DK_OUTPUTDEV_BITMAP || !target) return 0;
  auto& t = *static_cast<__DK_OUTPUTBITMAP*>(target);
  if (t.width < 1 || t.height < 1 || t.resolution < 1 || !t.pixels) return 0;
  resolutionX_ = resolutionY_ = t.resolution;
  if (t.format != DK_BITMAP_OPAQUE && t.format != DK_BITMAP_ALPHA) return 0;
  // A short or misaligned stride would make every drawing call write outside the caller's
  // buffer.
  if (!RowBytesFit(t)) return 0;
  // Cairo draws straight into the caller's pixels, which must therefore stay valid until the page
  // ends. Both formats use the same ARGB32 layout; their difference lives on only in
  // targetFormat_, which UpdateLCDMode reads.
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(t.pixels), CAIRO_FORMAT_ARGB32, t.width, t.height, t.rowBytes);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return 0;
  }
  auto canvas = std::make_unique<Canvas>(s, t.width, t.height);
  if (!canvas->Ok()) return 0;
  // The old canvases go only once the new one is known to work, so a surface or context that fails
  // leaves them in place.
  DropCanvases();
  canvas_ = std::move(canvas);
  targetFormat_ = t.format;
  printing_ = printing;
  KRBReleaseDKPrintExt(printExt_);
  if (ext) printExt_ = KRBCloneDKPrintExt(ext);
  status_.reset();
  // The status is copied, so GetRenderInfoStatus answers with the values of this moment, not with
  // later changes to the caller's struct.
  if (status) status_ = std::make_unique<__DK_RENDERINFOSTATUS>(*status);
  return 1;  // begun (a flag, not a result code)
}

// Also run by the destructor, for a page left open. The smoothing flags and LCD mode start afresh
// with the next page, whereas the pen, brush and text gamma are not reset here.
int CCPKSkiaOutputSystem::EndPage() {
  DropCanvases();
  resolutionX_ = resolutionY_ = 0;
  printing_ = false;
  KRBReleaseDKPrintExt(printExt_);
  smoothFlag_ = 0;
  lcdMode_ = DK_LCDMODE_GRAY;
  status_.reset();
  glyphColours_.reset();
  return 1;  // ended (a flag, not a result code)
}

// Redirects all drawing to a new transparent image until EndDrawOnImage. The canvas in use is
// pushed with its own clip, so calls can nest. Each failure returns before the push and leaves the
// current canvas as it was. The caller gets the image and releases it with DestroyImage.
IDKOutputImage* CCPKSkiaOutputSystem::BeginDrawOnImage(int width, int height) {
  if (!canvas_) return nullptr;
  auto* image = static_cast<CSkiaOutputImage*>(CreateImage(width, height));
  if (!image) return nullptr;
  cairo_surface_t* s = image->Surface();
  if (!s) {
    delete image;
    return nullptr;
  }
  // The extra reference lets canvas and image each hold the surface, so the pixels outlive the
  // canvas when EndDrawOnImage drops it.
  auto canvas = std::make_unique<Canvas>(cairo_surface_reference(s), width, height);
  if (!canvas->Ok()) {
    delete image;
    return nullptr;
  }
  // CLEAR sets every pixel to transparent; OVER must come back afterwards, or later drawing would
  // erase instead of paint.
  cairo_set_operator(canvas->cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(canvas->cr);
  cairo_set_operator(canvas->cr, CAIRO_OPERATOR_OVER);
  stack_.push_back(std::move(canvas_));
  canvas_ = std::move(canvas);
  // Has to follow the push, because the LCD mode depends on whether the stack is empty.
  UpdateLCDMode();
  return image;
}

void CCPKSkiaOutputSystem::EndDrawOnImage() {
  // An empty stack means the page's own canvas is current, and only EndPage or a new BeginPage may
  // drop that one.
  if (stack_.empty()) return;
  // Completes pending drawing so that the image's pixels can be read directly once its canvas is
  // gone.
  cairo_surface_flush(canvas_->surface);
  canvas_ = std::move(stack_.back());
  stack_.pop_back();
  UpdateLCDMode();
}

void CCPKSkiaOutputSystem::GetPixelPerInch(double& x, double& y) {
  if (canvas_) {
    x = resolutionX_;
    y = resolutionY_;
  } else {
    x = y = 96.0;
  }
}

IDKOutputBrush* CCPKSkiaOutputSystem::GetCurBrush() {
  if (!brush_) brush_ = std::make_unique<CSkiaOutputBrush>();
  return brush_.get();
}

IDKOutputPen* CCPKSkiaOutputSystem::GetCurPen() {
  if (!pen_) pen_ = std::make_unique<CSkiaOutputPen>();
  return pen_.get();
}

void CCPKSkiaOutputSystem::SetSmoothFlag(uint32_t flags) {
  smoothFlag_ = flags;
  uint32_t f = 0;
  if (flags & DK_SMOOTH_FIGURE) f |= CDevicePaint::kAntiAlias;
  if (flags & DK_SMOOTH_IMAGE) f |= CDevicePaint::kFilterBitmap;
  imagePaint_.flags = f;
  // Pen and brush are created on demand, so these two calls make sure that both exist before their
  // paints are changed.
  GetCurPen();
  GetCurBrush();
  pen_->Paint().flags = f;
  // A brush may have no fill paint, in which case there is nothing to set.
  if (CDevicePaint* fill = brush_->FillPaint()) fill->flags = f;
  UpdateLCDMode();
}

// Sub-pixel text needs smooth text, an opaque target and the page's own canvas; otherwise the mode
// is grey. RGB wins if both orders are flagged. Call this again whenever the flags or the stack
// change.
void CCPKSkiaOutputSystem::UpdateLCDMode() {
  lcdMode_ = DK_LCDMODE_GRAY;
  uint32_t flags = smoothFlag_;
  if ((flags & DK_SMOOTH_TEXT) && stack_.empty() && targetFormat_ == DK_BITMAP_OPAQUE) {
    if (flags & DK_SMOOTH_LCD_RGB) {
      lcdMode_ = DK_LCDMODE_RGB;
    } else if (flags & DK_SMOOTH_LCD_BGR) {
      lcdMode_ = DK_LCDMODE_BGR;
    }
  }
}

void CCPKSkiaOutputSystem::SetTextGamma(double gamma) {
  if (gamma == gamma_) return;
  // Written as a negated range test so that NaN fails it too and falls back to 1.0, like values
  // outside 0.1 to 10.
  if (!(gamma >= 0.1 && gamma <= 10)) gamma = 1.0;
  gamma_ = gamma;
  for (int i = 0; i < 256; ++i) {
    // Gamma above 1 raises the middle coverages and keeps 0 and 255. With gamma 2, entry 64
    // becomes 255 × √(64/255) ≈ 127.7, stored as 127.
    double v = std::trunc(255 * std::pow(i / 255.0, 1 / gamma));
    gammaTable_[i] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
  }
}

IDKOutputPath* CCPKSkiaOutputSystem::CreatePath(IDKOutputPath* source) {
  auto* path = new CSkiaOutputPath();
  if (source) path->AddPath(source, false);
  return path;
}

// Call this before any cairo_save: a clip applied inside a save would be undone by the restore
// while clipApplied still claimed it was in force.
cairo_t* CCPKSkiaOutputSystem::Ready() {
  if (!canvas_) return nullptr;
  if (cairo_region_is_empty(canvas_->clip)) return nullptr;
  cairo_t* cr = canvas_->cr;
  if (!canvas_->clipApplied) {
    // cairo_clip can only narrow the clip in force, so the old one has to be removed before a
    // wider region can take effect.
    cairo_reset_clip(cr);
    int n = cairo_region_num_rectangles(canvas_->clip);
    cairo_new_path(cr);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(canvas_->clip, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    // The rectangles of a region never overlap, so the fill rule left by an earlier DrawPath makes
    // no difference here.
    cairo_clip(cr);
    canvas_->clipApplied = true;
  }
  return cr;
}

// Cairo errors are sticky: a failed context ignores all further drawing. The replacement starts
// without a clip, hence the cleared flag; the clip itself survives in the region, and Ready
// applies it again.
void CCPKSkiaOutputSystem::Settle() {
  if (!canvas_ || canvas_->Ok()) return;
  cairo_destroy(canvas_->cr);
  canvas_->cr = cairo_create(canvas_->surface);
  canvas_->clipApplied = false;
}

void CCPKSkiaOutputSystem::DrawPath(const CDevicePath& path, const CDevicePaint& paint) {
  cairo_t* cr = Ready();
  if (!cr) return;
  paint.ApplyTo(cr);
  cairo_set_fill_rule(cr, path.fill == CDevicePath::kEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                             : CAIRO_FILL_RULE_WINDING);
  cairo_new_path(cr);
  path.Emit(cr);
  if (paint.stroke) {
    cairo_stroke(cr);
  } else if (paint.Shader() && paint.Alpha() < 255) {
    // A shader is modulated by the paint's alpha.
    cairo_save(cr);
    // cairo_fill takes no extra alpha, so the path becomes a temporary clip and the shader is
    // painted through it: alpha 128 gives a factor of about 0.5. The restore then takes the path
    // out of the clip again.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, paint.Alpha() / 255.0);
    cairo_restore(cr);
  } else {
    cairo_fill(cr);
  }
  Settle();
}

void CCPKSkiaOutputSystem::StrokePath(IDKOutputPath* path) {
  const CDevicePath* data = PathData(path);
  if (!canvas_ || !data) return;
  GetCurPen();
  DrawPath(*data, pen_->Paint());
}

void CCPKSkiaOutputSystem::FillPath(IDKOutputPath* path) {
  const CDevicePath* data = PathData(path);
  if (!canvas_ || !data) return;
  GetCurBrush();
  if (CDevicePaint* fill = brush_->FillPaint()) DrawPath(*data, *fill);
}

// Hands out a copy, so clip changes made on the canvas afterwards do not alter it.
void* CCPKSkiaOutputSystem::GetCurrentClip() {
  if (!canvas_) return nullptr;
  return cairo_region_copy(canvas_->clip);
}

void CCPKSkiaOutputSystem::RestoreClip(void* clip) {
  if (!canvas_ || !clip) return;
  auto* saved = static_cast<cairo_region_t*>(clip);
  Combine(saved, DK_COMBINE_REPLACE);
}

void CCPKSkiaOutputSystem::DestroyClip(void* clip) {
  if (clip) cairo_region_destroy(static_cast<cairo_region_t*>(clip));
}

__DK_BOX CCPKSkiaOutputSystem::GetCurrentClipBounds() {
  if (!canvas_ || cairo_region_is_empty(canvas_->clip)) return {0, 0, 0, 0};
  cairo_rectangle_int_t e;
  cairo_region_get_extents(canvas_->clip, &e);
  // The box is one pixel wider than the clip on each side: a clip at (10, 20) of 30 × 40 pixels
  // gives 9, 19, 41, 61. It can therefore reach beyond the canvas. No canvas or an empty clip
  // gives the zero box instead.
  return {e.x - 1.0, e.y - 1.0, static_cast<double>(e.x) + e.width + 1,
          static_cast<double>(e.y) + e.height + 1};
}

// Needs a current canvas, and takes ownership of shape, which must not be used afterwards.
void CCPKSkiaOutputSystem::Combine(cairo_region_t* shape, DK_COMBINEMODE_TYPE mode) {
  cairo_rectangle_int_t bounds = canvas_->Bounds();
  // Cutting the shape to the canvas first keeps the clip inside it even for the modes that can add
  // pixels, such as union and XOR.
  cairo_region_intersect_rectangle(shape, &bounds);
  cairo_region_t*& clip = canvas_->clip;
  switch (mode) {
    case DK_COMBINE_REPLACE:
      // clip is a reference to the canvas's own pointer, so the swap installs the shape, and the
      // destroy at the end frees the former clip.
      std::swap(clip, shape);
      break;
    case DK_COMBINE_UNION:
      cairo_region_union(clip, shape);
      break;
    case DK_COMBINE_XOR:
      cairo_region_xor(clip, shape);
      break;
    case DK_COMBINE_DIFFERENCE:
      cairo_region_subtract(clip, shape);
      break;
    case DK_COMBINE_REVERSEDIFFERENCE:
      // Reverse difference leaves the pixels of the shape that were not in the clip. The result
      // forms in shape and is then swapped in.
      cairo_region_subtract(shape, clip);
      std::swap(clip, shape);
      break;
    // Intersection also serves any mode value not listed above.
    default:
      cairo_region_intersect(clip, shape);
      break;
  }
  cairo_region_destroy(shape);
  // Only marks the clip as changed; Ready hands it to cairo at the next drawing call, so a run of
  // clip changes costs one update.
  canvas_->clipApplied = false;
}

void CCPKSkiaOutputSystem::ClipPath(IDKOutputPath* path, DK_COMBINEMODE_TYPE mode) {
  // An empty path is a shape of no pixel, not no shape: intersected with, it leaves nothing.
  auto* p = dynamic_cast<CSkiaOutputPath*>(path);
  // PathData would not do here, since it turns empty paths away. A path with non-finite
  // coordinates leaves the clip unchanged.
  if (!canvas_ || !p || !p->Data().IsFinite()) return;
  Combine(RasterizePath(p->Data(), canvas_->Bounds()), mode);
}

void CCPKSkiaOutputSystem::ClipRegion(IDKOutputRegion* region, DK_COMBINEMODE_TYPE mode) {
  auto* r = dynamic_cast<CSkiaOutputRegion*>(region);
  if (!canvas_ || !r) return;
  Combine(r->CopyWithin(canvas_->Bounds()), mode);
}

void CCPKSkiaOutputSystem::ClipRect(__DK_BOX box, DK_COMBINEMODE_TYPE mode) {
  if (!canvas_ || !Finite(box)) return;
  // Non-anti-aliased rectangle clips take the pixels whose centres lie inside: each edge
  // rounds half up. A reversed box holds no pixel.
  auto edge = [](double v) {
    // Clamping comes before the cast because converting a double beyond the integer's range is
    // undefined. Edges 2.6 and 5.5 become 3 and 6, which selects pixels 3 to 5. Boxes sharing an
    // edge round it alike, so they neither overlap nor leave a gap.
    return static_cast<long long>(std::floor(std::clamp(v, -1e9, 1e9) + 0.5));
  };
  long long x0 = edge(box.x0), y0 = edge(box.y0), x1 = edge(box.x1), y1 = edge(box.y1);
  cairo_rectangle_int_t b = canvas_->Bounds();
  x0 = std::max<long long>(x0, b.x);
  y0 = std::max<long long>(y0, b.y);
  x1 = std::min<long long>(x1, b.x + b.width);
  y1 = std::min<long long>(y1, b.y + b.height);
  // Stays empty for a reversed box or one outside the canvas. It is still combined: intersecting
  // with it empties the clip, while a union changes nothing.
  cairo_rectangle_int_t r{0, 0, 0, 0};
  if (x1 > x0 && y1 > y0) {
    r = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
         static_cast<int>(y1 - y0)};
  }
  Combine(cairo_region_create_rectangle(&r), mode);
}

IDKOutputRegion* CCPKSkiaOutputSystem::CreateRegion() { return new CSkiaOutputRegion(); }

IDKOutputImage* CCPKSkiaOutputSystem::CreateImage(int width, int height) {
  // Refuses unsuitable sizes before an image object is made.
  if (!CSkiaOutputImage::SizeAllowed(width, height)) return nullptr;
  return KeepIfDecoded(new CCPKSkiaOutputImage(width, height));
}

IDKOutputImage* CCPKSkiaOutputSystem::CreateImage(__DK_BITMAPINFO* info, void* pixels) {
  if (!info || !pixels) return nullptr;
  return KeepIfDecoded(
      new CCPKSkiaOutputImage(info, static_cast<const unsigned char*>(pixels), false));
}

IDKOutputImage* CCPKSkiaOutputSystem::CreateImage(IEosStream* stream) {
  if (!stream) return nullptr;
  return KeepIfDecoded(new CCPKSkiaOutputImage(stream));
}

IDKOutputImage* CCPKSkiaOutputSystem::CreateImage(const wchar_t* path) {
  if (!path) return nullptr;
  return KeepIfDecoded(new CCPKSkiaOutputImage(path));
}

// Draws the image into box, mapped by the optional matrix. Without rotation or skew the matrix is
// applied to the box corners and the result goes through RasterizeRectangle; otherwise cairo gets
// the matrix itself and the box is left as given.
void CCPKSkiaOutputSystem::OutputImage(IDKOutputImage* image, const __DK_BOX& box, float opacity,
                                       const __DK_MATRIX* matrix) {
  // The negated comparison also refuses a NaN opacity.
  if (!canvas_ || !image || !(opacity >= 0)) return;
  auto* s = static_cast<cairo_surface_t*>(image->GetHandle());
  if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return;
  int iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
  if (iw < 1 || ih < 1) return;
  if (opacity < 1) {
    // The alpha is truncated, not rounded: opacity 0.5 gives 127. It is stored in the shared image
    // paint, and the last line of the method makes that paint opaque again, so no return may be
    // added in between.
    double a = std::clamp(std::trunc(opacity * 255.0), 0.0, 255.0);
    imagePaint_.color = (imagePaint_.color & 0x00FFFFFF) | (static_cast<uint32_t>(a) << 24);
  }
  cairo_t* cr = Ready();
  bool rotated = matrix && IsRotateOrSkewMatrix(*matrix);
  __DK_BOX dst = box;
  cairo_matrix_t cm;
  if (matrix) DK_MATRIX2SkMatrix(*matrix, cm);
  if (matrix && !rotated) {
    // Two opposite corners are enough, because a matrix without rotation or skew keeps the sides
    // parallel to the axes.
    __DK_POS p0{box.x0, box.y0}, p1{box.x1, box.y1};
    TransformPos(*matrix, p0);
    TransformPos(*matrix, p1);
    dst = {p0.x, p0.y, p1.x, p1.y};
  }
  bool drawable = cr && Finite(dst);
  if (drawable && rotated) {
    // cairo_matrix_invert works in place, so a copy is tested. A matrix without an inverse would
    // put the context into its error state once set.
    cairo_matrix_t inv = cm;
    drawable = cairo_matrix_invert(&inv) == CAIRO_STATUS_SUCCESS;
  }
  if (drawable) {
    if (!rotated) RasterizeRectangle(dst);
    DevRect r;
    DK_BOX2SkRect(dst, r);
    double sx = (static_cast<double>(r.right) - r.left) / iw;
    double sy = (static_cast<double>(r.bottom) - r.top) / ih;
    // A scale of zero is not invertible either and would break the context, so a box without width
    // or height draws nothing.
    if (sx != 0 && sy != 0) {
      cairo_save(cr);
      if (rotated) cairo_set_matrix(cr, &cm);
      // From here on one unit is one image pixel, so the clip rectangle and the source both start
      // at (0, 0) and span iw × ih.
      cairo_translate(cr, r.left, r.top);
      cairo_scale(cr, sx, sy);
      bool smooth = (imagePaint_.flags & CDevicePaint::kAntiAlias) != 0;
      cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
      cairo_new_path(cr);
      cairo_rectangle(cr, 0, 0, iw, ih);
      cairo_clip(cr);
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_pattern_t* p = cairo_get_source(cr);
      // With smoothing, samples at the border would otherwise mix in transparent pixels from
      // outside and fade the edges. The clip above stops the padded colour from spreading past the
      // image.
      cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
      bool filter = (imagePaint_.flags & CDevicePaint::kFilterBitmap) != 0;
      cairo_pattern_set_filter(p, filter ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
      cairo_paint_with_alpha(cr, imagePaint_.Alpha() / 255.0);
      cairo_restore(cr);
      Settle();
    }
  }
  if (opacity < 1) imagePaint_.color |= 0xFF000000;
}

void CCPKSkiaOutputSystem::OutputImage(IDKOutputImage* image, const __DK_POS& origin,
                                       float opacity, const __DK_MATRIX* matrix) {
  if (!canvas_ || !image || !image->GetHandle() || !(opacity >= 0)) return;
  // One image pixel covers one unit here; any scaling comes from the matrix.
  __DK_BOX box{origin.x, origin.y, origin.x + image->GetWidth(), origin.y + image->GetHeight()};
  OutputImage(image, box, opacity, matrix);
}

void CCPKSkiaOutputSystem::OutputTextPath(IDKOutputPath* path, bool fill, bool stroke) {
  const CDevicePath* data = PathData(path);
  if (!canvas_ || !data) return;
  GetCurPen();
  GetCurBrush();
  CDevicePaint& penPaint = pen_->Paint();
  CDevicePaint* fillPaint = brush_->FillPaint();
  if (!fillPaint) return;
  // The paints are shared with StrokePath and FillPath, whose smoothing follows the figure flag.
  // Text follows its own flag, so the flags are swapped for this call and put back at the end.
  uint32_t penFlags = penPaint.flags, fillFlags = fillPaint->flags;
  uint32_t f = IsSmoothText() ? uint32_t{CDevicePaint::kAntiAlias} : 0u;
  penPaint.flags = f;
  fillPaint->flags = f;
  // The fill goes first so that the outline lies on top of it.
  if (fill) DrawPath(*data, *fillPaint);
  if (stroke) DrawPath(*data, penPaint);
  penPaint.flags = penFlags;
  fillPaint->flags = fillFlags;
}

