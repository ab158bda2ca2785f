// EAGLView: frames arrive on the player loop's thread while layout and painting run on the
// main thread, so the copy is made outside the lock into a spare buffer and only the swap
// happens under it; the painter holds the lock while it reads the pixels it paints. Nothing
// else on the main loop says that a frame came, so each frame asks for a repaint there; while
// one request waits, later frames ride on it.
#include "iphone/Classes/EAGLView.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "libs/tools/qxlogger.h"
#include "platform/foundation/runloop.h"

using qx::ui::Rect;

EAGLFit EAGLFitFrame(int frameW, int frameH, int backingW, int backingH) {
  EAGLFit fit;
  if (frameW <= 0 || frameH <= 0 || backingW <= 0 || backingH <= 0) return fit;
  float aspect = float(frameW) / float(frameH);
  int height = backingH;
  int width = int(std::lround(height * aspect)) & ~1;
  if (width > backingW) {
    width = backingW;
    height = int(std::lround(width / aspect)) & ~1;
  }
  fit.width = width;
  fit.height = height;
  fit.x = (backingW - width) / 2;
  fit.y = (backingH - height) / 2;
  return fit;
}

EAGLView::EAGLView(const Rect& frame) : View(frame) {
  setBackgroundColor(qx::ui::Color::black());
}

bool EAGLView::drawView() {
  const int w = drawWidth_, h = drawHeight_;
  if (!drawData_ || w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "frame %dx%d not drawn", w, h);
    return false;
  }
  std::vector<unsigned char> copy;
  {
    std::lock_guard<std::mutex> lock(mu_);
    copy.swap(spare_);
  }
  copy.assign(drawData_, drawData_ + size_t(w) * size_t(h) * 2);
  {
    std::lock_guard<std::mutex> lock(mu_);
    frame_.swap(copy);
    spare_.swap(copy);  // the frame just replaced becomes the next spare
    frameWidth_ = w;
    frameHeight_ = h;
  }
  if (!repaintAsked_.exchange(true)) {
    std::weak_ptr<View> weak = weak_from_this();
    qx::RunLoop::Main().Post([weak] {
      if (std::shared_ptr<View> v = weak.lock()) {
        static_cast<EAGLView*>(v.get())->repaintAsked_ = false;
        v->setNeedsDisplay();
      }
    });
  }
  return true;
}

void EAGLView::shownFrameSize(int* width, int* height) const {
  std::lock_guard<std::mutex> lock(mu_);
  *width = frameWidth_;
  *height = frameHeight_;
}

void EAGLView::draw(cairo_t* cr, const Rect&) {
  std::lock_guard<std::mutex> lock(mu_);
  if (frame_.empty()) return;
  Rect b = bounds();
  EAGLFit fit = EAGLFitFrame(frameWidth_, frameHeight_, int(b.width()), int(b.height()));
  if (fit.width <= 0 || fit.height <= 0) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, frameWidth_, frameHeight_);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return;
  }
  cairo_surface_flush(image);
  unsigned char* dst = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const size_t row = size_t(frameWidth_) * 2;
  for (int y = 0; y < frameHeight_; y++) std::memcpy(dst + size_t(y) * stride, frame_.data() + y * row, row);
  cairo_surface_mark_dirty(image);
  cairo_save(cr);
  cairo_translate(cr, b.x() + fit.x, b.y() + fit.y);
  cairo_rectangle(cr, 0, 0, fit.width, fit.height);
  cairo_clip(cr);
  cairo_scale(cr, double(fit.width) / frameWidth_, double(fit.height) / frameHeight_);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}
