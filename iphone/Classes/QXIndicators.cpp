// QXIndicators: a small spinner view (twelve spokes, shaded from the leading one) and a
// notice box (white text on a dark rounded box in the middle of the window) that removes
// itself on a run-loop timer.
#include "iphone/Classes/QXIndicators.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/runloop.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

// Hidden except between start and stop, so an owner can add it once and leave it in place. It
// takes no touches, which keeps it from blocking what lies under it.
class QXSpinnerView : public View {
 public:
  QXSpinnerView(QXSpinnerStyle style, const Rect& frame) : View(frame), style_(style) {
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
    setHidden(true);
  }
  const char* className() const override { return "QXSpinnerView"; }
  void start() {
    animating_ = true;
    setHidden(false);
  }
  void stop() {
    animating_ = false;
    setHidden(true);
  }
  bool animating() const { return animating_; }

  void draw(cairo_t* cr, const Rect& rect) override {
    (void)rect;
    const double kPi = 3.14159265358979323846;
    Rect b = bounds();
    // Everything scales with the shorter side: in a 20 x 20 frame r is 10, the spokes run from 5
    // to 9 points off the centre and the line is 2 wide. Below r = 7.5 the width stays at 1.5.
    double r = std::min(b.width(), b.height()) / 2;
    double shade = style_ == QXSpinnerStyle::Gray ? 0.45 : 1.0;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, std::max(1.5, r / 5));
    for (int i = 0; i < 12; ++i) {
      double a = i * kPi / 6;
      // Opacity falls evenly from the leading spoke: 1.0 for i = 0, 0.625 for i = 6 and 0.3125 for
      // i = 11, so the last one is still visible.
      cairo_set_source_rgba(cr, shade, shade, shade, 0.25 + 0.75 * (12 - i) / 12.0);
      cairo_move_to(cr, b.midX() + std::cos(a) * r * 0.5, b.midY() + std::sin(a) * r * 0.5);
      cairo_line_to(cr, b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9);
      cairo_stroke(cr);
    }
  }

 private:
  QXSpinnerStyle style_;
  bool animating_ = false;
};

class QXNoticeView : public View {
 public:
  explicit QXNoticeView(const std::string& text) {
    setBackgroundColor(Color::black().withAlpha(0.8));
    setCornerRadius(8);
    setUserInteractionEnabled(false);
    label_ = View::make<Label>();
    label_->setText(text);
    label_->setFont(Font::boldSystemFont(16));
    label_->setTextColor(Color::whiteColor());
    label_->setTextAlignment(TextAlignment::Center);
    label_->setNumberOfLines(0);
    addSubview(label_);
  }
  const char* className() const override { return "QXNoticeView"; }
  std::string displayText() const override { return label_->text(); }

  // Measures the text first, then sizes the box around it. In a 320 x 480 area text may be 240
  // wide; text of 100 x 20 gives a 132 x 52 box at (94, 214). Text narrower than 40 still gets a
  // box 72 wide.
  void placeIn(const Rect& area) {
    Size s = label_->font().sizeOf(label_->text(), Size(area.width() - 80, 0));
    double w = std::max(s.width, 40.0) + 2 * kPadding, h = s.height + 2 * kPadding;
    setFrame(Rect(std::floor(area.midX() - w / 2), std::floor(area.midY() - h / 2), w, h));
    label_->setFrame(Rect(kPadding, kPadding, w - 2 * kPadding, s.height));
  }

 private:
  static constexpr double kPadding = 16;
  std::shared_ptr<Label> label_;
};

}  // namespace

// The class is private to this file, so callers hold a plain View and work it through the
// functions below.
std::shared_ptr<View> QXMakeSpinner(QXSpinnerStyle style, const Rect& frame) {
  return std::make_shared<QXSpinnerView>(style, frame);
}

void QXStartSpinner(View* spinner) {
  // The cast gives null for a null pointer or any other kind of view, and the call then does
  // nothing.
  if (auto* s = dynamic_cast<QXSpinnerView*>(spinner)) s->start();
}

void QXStopSpinner(View* spinner) {
  if (auto* s = dynamic_cast<QXSpinnerView*>(spinner)) s->stop();
}

bool QXSpinnerIsAnimating(const View* spinner) {
  auto* s = dynamic_cast<const QXSpinnerView*>(spinner);
  return s && s->animating();
}

// Returns null without a window. Otherwise the window keeps the notice on screen, and the caller
// may ignore the result or use it to hide the notice early.
std::shared_ptr<View> QXShowNotice(Window* window, const std::string& text, double seconds) {
  if (!window) return nullptr;
  auto notice = std::make_shared<QXNoticeView>(text);
  notice->placeIn(window->bounds());
  window->addSubview(notice);
  // Held weakly so that the pending timer does not keep a notice alive that was hidden and
  // released before its time.
  std::weak_ptr<View> weak = notice;
  qx::RunLoop::Main().AddTimer(seconds, [weak] {
    if (auto n = weak.lock()) n->removeFromSuperview();
  });
  return notice;
}

void QXHideNotice(View* notice) {
  if (notice) notice->removeFromSuperview();
}

// Reads the text through the virtual displayText, so no cast is needed; null gives an empty
// string.
std::string QXNoticeText(const View* notice) { return notice ? notice->displayText() : std::string(); }
