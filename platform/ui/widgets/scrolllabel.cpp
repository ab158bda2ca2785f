// ScrollLabel: a run moves the text left by its own width plus a gap, so at the end the
// second copy stands exactly where the first began and the next run starts seamlessly. Runs
// only happen while the label is in a window: a label nobody can see costs no timer ticks.
#include "platform/ui/widgets/scrolllabel.h"

#include <cairo.h>

#include "platform/foundation/runloop.h"
#include "platform/ui/label.h"

namespace qx::ui {

ScrollLabel::ScrollLabel(const Rect& frame, double duration, double fadeLength)
    : View(frame), duration_(duration > 0 ? duration : 1), fade_(fadeLength > 0 ? fadeLength : 0) {
  setClipsToBounds(true);
}

ScrollLabel::~ScrollLabel() { stop(); }

void ScrollLabel::setText(const std::string& utf8) {
  if (utf8 == text_) return;
  text_ = utf8;
  restartLabel();
}

void ScrollLabel::setFont(const Font& f) {
  font_ = f;
  restartLabel();
}

bool ScrollLabel::needsScrolling() const { return font_.widthOf(text_) > bounds().width(); }

void ScrollLabel::stop() {
  if (animation_) CancelAnimation(animation_);
  animation_ = 0;
  if (timer_) RunLoop::Main().CancelTimer(timer_);
  timer_ = 0;
  offset_ = 0;
}

void ScrollLabel::restartLabel() {
  stop();
  scheduleRun();
}

void ScrollLabel::scheduleRun() {
  if (!window() || !needsScrolling()) return;
  timer_ = RunLoop::Main().AddTimer(kPauseSeconds, [this] {
    timer_ = 0;
    run();
  });
}

void ScrollLabel::run() {
  ++runs_;
  const double distance = font_.widthOf(text_) + kGap;
  animation_ = Animate(
      duration_, [this, distance](double t) { offset_ = distance * t; },
      [this](bool finished) {
        animation_ = 0;
        if (!finished) return;  // stopped: whoever stopped it decides what follows
        offset_ = 0;
        scheduleRun();
      },
      curve_);
}

void ScrollLabel::didMoveToWindow() {
  if (window()) restartLabel();
  else stop();
}

void ScrollLabel::boundsSizeChanged(Size oldSize) {
  (void)oldSize;
  restartLabel();
}

void ScrollLabel::draw(cairo_t* cr, const Rect& rect) {
  (void)rect;
  if (text_.empty()) return;
  const Rect box = bounds();
  const TextLayout layout = LayoutText(text_, font_, 0, 1, LineBreakMode::Clip);
  const bool scrolling = needsScrolling();
  if (fade_ > 0 && scrolling) cairo_push_group(cr);
  if (!scrolling) {
    DrawText(cr, layout, font_, box, alignment_, textColor_);
  } else {
    const double w = layout.width;
    for (double x : {box.x() - offset_, box.x() - offset_ + w + kGap})
      DrawText(cr, layout, font_, Rect(x, box.y(), w, box.height()), TextAlignment::Left, textColor_);
  }
  if (fade_ > 0 && scrolling) {
    cairo_pop_group_to_source(cr);
    // Opaque in the middle, clear at both edges.
    cairo_pattern_t* mask = cairo_pattern_create_linear(box.x(), 0, box.x() + box.width(), 0);
    const double f = fade_ / box.width() < 0.5 ? fade_ / box.width() : 0.5;
    cairo_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(mask, f, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(mask, 1 - f, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, 0);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
  }
}

}  // namespace qx::ui
