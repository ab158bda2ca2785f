// Activity indicator, progress bar and the HUD box.
#include "platform/ui/controllers/activityindicator.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/label.h"

namespace qx::ui {

// ---- ActivityIndicatorView.

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style) : style_(style) {
  setBackgroundColor(Color::clear());
  setUserInteractionEnabled(false);
  setStyle(style);
  // Stays hidden until startAnimating shows it.
  setHidden(true);
}

// Keeps the origin but replaces the size and the colour with the style's own, so a size or colour
// set earlier is lost.
void ActivityIndicatorView::setStyle(ActivityIndicatorStyle s) {
  style_ = s;
  double size = s == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
  Rect f = frame();
  setFrame(Rect(f.x(), f.y(), size, size));
  color_ = s == ActivityIndicatorStyle::Gray ? Color::gray() : Color::whiteColor();
}

void ActivityIndicatorView::startAnimating() {
  // A repeated start keeps the first start time, so the spokes do not jump back to the top.
  if (!animating_) startTime_ = Clock::Now();
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
  hidesWhenStopped_ = h;
  // While stopped, the new setting shows or hides the view at once; while animating, it waits for
  // stopAnimating.
  if (!animating_) setHidden(h);
}

void ActivityIndicatorView::draw(cairo_t* cr, const Rect& rect) {
  (void)rect;
  Rect b = bounds();
  double r = std::min(b.width(), b.height()) / 2;
  // The brightest spoke moves on 12 steps, one full turn, for each unit of clock time; a stopped
  // indicator keeps it at spoke 0.
  int lead = animating_ ? static_cast<int>(std::floor((Clock::Now() - startTime_) * 12)) % 12 : 0;
  cairo_set_line_width(cr, std::max(1.5, r / 5));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < 12; ++i) {
    // Spoke 0 points straight up, and the others follow clockwise, 30 degrees apart, because y
    // grows downwards.
    double a = i * M_PI / 6 - M_PI / 2;
    // Counts how many steps ago the lead passed this spoke; the + 12 keeps the remainder from
    // going negative. With lead 3, spoke 1 has age 2 (opacity factor 0.86) and spoke 4 has age 11
    // (0.21), which makes the fading tail.
    int age = (lead - i + 12) % 12;
    cairo_set_source_rgba(cr, color_.r(), color_.g(), color_.b(), color_.a() * (1.0 - age / 14.0));
    cairo_move_to(cr, b.midX() + std::cos(a) * r * 0.45, b.midY() + std::sin(a) * r * 0.45);
    cairo_line_to(cr, b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9);
    cairo_stroke(cr);
  }
}

// ---- ProgressView.

ProgressView::ProgressView(const Rect& frame) : View(frame.isEmpty() ? Rect(frame.origin, Size(150, 2)) : frame) {
  setBackgroundColor(Color::clear());
}

void ProgressView::setProgress(double p, bool animated) {
  (void)animated;
  progress_ = std::max(0.0, std::min(1.0, p));
}

void ProgressView::draw(cairo_t* cr, const Rect& rect) {
  (void)rect;
  Rect b = bounds();
  cairo_set_source_rgba(cr, track_.r(), track_.g(), track_.b(), track_.a());
  cairo_rectangle(cr, 0, 0, b.width(), b.height());
  cairo_fill(cr);
  cairo_set_source_rgba(cr, tint_.r(), tint_.g(), tint_.b(), tint_.a());
  // Drawn over the full-width track from the left edge: progress 0.25 in a 200 wide bar fills 50.
  cairo_rectangle(cr, 0, 0, b.width() * progress_, b.height());
  cairo_fill(cr);
}

// ---- ProgressHUD.

std::shared_ptr<ProgressHUD> ProgressHUD::showIn(View* host, const std::string& text, Mode mode) {
  if (!host) return nullptr;
  // The HUD covers all of the host's bounds, though only the centred box is painted.
  auto hud = std::make_shared<ProgressHUD>(host->bounds());
  hud->setMode(mode);
  hud->setLabelText(text);
  host->addSubview(hud);
  return hud;
}

ProgressHUD::ProgressHUD(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // The subviews must exist before setMode or the text setters run, as those use them without a
  // null check.
  spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
  spinner_->startAnimating();
  addSubview(spinner_);
  label_ = std::make_shared<Label>();
  label_->setFont(Font::boldSystemFont(16));
  label_->setTextColor(Color::whiteColor());
  label_->setTextAlignment(TextAlignment::Center);
  label_->setBackgroundColor(Color::clear());
  addSubview(label_);
  details_ = std::make_shared<Label>();
  details_->setFont(Font::systemFont(12));
  details_->setTextColor(Color::whiteColor());
  details_->setTextAlignment(TextAlignment::Center);
  details_->setNumberOfLines(0);
  details_->setBackgroundColor(Color::clear());
  addSubview(details_);
}

ProgressHUD::~ProgressHUD() {
  if (timer_) RunLoop::Main().CancelTimer(timer_);
}

void ProgressHUD::setMode(Mode m) {
  // Only Indeterminate uses the spinner; for Determinate, draw() paints a pie in the same place.
  // The mode also changes the box size, hence the new layout.
  mode_ = m;
  if (m == Mode::Indeterminate) spinner_->startAnimating();
  else spinner_->stopAnimating();
  setNeedsLayout();
}

void ProgressHUD::setLabelText(const std::string& t) {
  labelText_ = t;
  label_->setText(t);
  setNeedsLayout();
}

void ProgressHUD::setDetailsText(const std::string& t) {
  detailsText_ = t;
  details_->setText(t);
  setNeedsLayout();
}

void ProgressHUD::setProgress(double p) { progress_ = std::max(0.0, std::min(1.0, p)); }

void ProgressHUD::hide(double delay) {
  // A later call replaces a pending delayed hide, so the last delay given wins.
  if (timer_) RunLoop::Main().CancelTimer(timer_);
  timer_ = 0;
  if (delay <= 0) {
    // The superview may hold the last reference, so nothing of the HUD is used after this.
    removeFromSuperview();
    return;
  }
  // The timer holds only a weak reference, so a pending hide does not keep the HUD alive. This
  // needs the HUD to be owned by a shared_ptr, as showIn arranges.
  std::weak_ptr<View> weak = weak_from_this();
  timer_ = RunLoop::Main().AddTimer(delay, [weak]() {
    if (auto v = weak.lock()) {
      // Zeroed before the removal, so that neither the destructor nor a later hide cancels a timer
      // that has already fired.
      static_cast<ProgressHUD*>(v.get())->timer_ = 0;
      v->removeFromSuperview();
    }
  });
}

Size ProgressHUD::boxSize() const {
  // Leaves 20 free on each side of the host: 320 wide gives a box of at most 280, with text of at
  // most 260.
  const double maxW = std::max(0.0, bounds().width() - 40);
  // The height starts with 10 of padding above and 10 below. With a spinner and a label 100 wide
  // and 20 high, h = 20 + 37 + 8 + 20 = 85 and w = 100 + 40, so the box is 140 by 85.
  double w = 0, h = 20;
  if (mode_ != Mode::Text) {
    w = 37;
    h += 37;
  }
  if (!labelText_.empty()) {
    w = std::max(w, std::min(maxW - 20, label_->font().widthOf(labelText_)));
    h += (mode_ != Mode::Text ? 8 : 0) + label_->font().lineHeight();
  }
  if (!detailsText_.empty()) {
    Size s = details_->font().sizeOf(detailsText_, Size(maxW - 20, 0));
    w = std::max(w, s.width);
    h += 4 + s.height;
  }
  w += 40;
  w = std::max(w, h);  // never narrower than tall
  // The width limit comes last, so in a narrow host it overrides the rule above.
  return Size(std::min(w, maxW), h);
}

Rect ProgressHUD::boxFrame() const {
  Size s = boxSize();
  Rect b = bounds();
  return Rect((b.width() - s.width) / 2, (b.height() - s.height) / 2, s.width, s.height);
}

void ProgressHUD::layoutSubviews() {
  Rect box = boxFrame();
  // The steps down from here mirror the heights added up in boxSize; change the two together.
  double y = box.y() + 10;
  if (mode_ != Mode::Text) {
    spinner_->setFrame(Rect(box.midX() - 18.5, y, 37, 37));
    y += 37 + 8;
  }
  label_->setHidden(labelText_.empty());
  label_->setFrame(Rect(box.x() + 10, y, box.width() - 20, label_->font().lineHeight()));
  if (!labelText_.empty()) y += label_->font().lineHeight() + 4;
  details_->setHidden(detailsText_.empty());
  // Measured again at the final inner width, which is never less than the width the text took in
  // boxSize.
  Size s = details_->font().sizeOf(detailsText_, Size(box.width() - 20, 0));
  details_->setFrame(Rect(box.x() + 10, y, box.width() - 20, s.height));
}

void ProgressHUD::draw(cairo_t* cr, const Rect& rect) {
  (void)rect;
  Rect box = boxFrame();
  double r = 10;
  // Starts without a current point, so no stray line leads into the first corner; cairo_arc then
  // joins the corners with straight edges.
  cairo_new_sub_path(cr);
  cairo_arc(cr, box.maxX() - r, box.minY() + r, r, -M_PI / 2, 0);
  cairo_arc(cr, box.maxX() - r, box.maxY() - r, r, 0, M_PI / 2);
  cairo_arc(cr, box.minX() + r, box.maxY() - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, box.minX() + r, box.minY() + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
  cairo_fill(cr);
  if (mode_ == Mode::Determinate) {
    // The centre of the 37 by 37 place that layoutSubviews keeps for the spinner.
    double cx = box.midX(), cy = box.y() + 10 + 18.5;
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, cx, cy, 17, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, cx, cy);
    // The wedge starts at the top and grows clockwise: progress 0.25 ends at angle 0, pointing
    // right. Its radius of 15 leaves a gap of 1 inside the ring, whose stroke covers 16 to 18.
    cairo_arc(cr, cx, cy, 15, -M_PI / 2, -M_PI / 2 + 2 * M_PI * progress_);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

}  // namespace qx::ui
