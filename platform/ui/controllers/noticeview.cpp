// Transient notices: one shown at a time, removed by a run-loop timer on Clock time.
#include "platform/ui/controllers/noticeview.h"

#include <algorithm>

#include "platform/foundation/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

namespace qx::ui {

namespace {
// The slot is weak, so it does not keep a notice alive; the host's subview list or a caller does.
// Once the last of them lets go, lock() gives null and no stale pointer remains.
std::weak_ptr<NoticeView>& Current() {
  static std::weak_ptr<NoticeView> c;
  return c;
}
}  // namespace

NoticeView::NoticeView(const std::string& text) : text_(text) {
  setBackgroundColor(Color::black().withAlpha(0.8));
  setCornerRadius(8);
  setUserInteractionEnabled(false);  // touches reach the screen below
  label_ = std::make_shared<Label>();
  label_->setText(text);
  label_->setFont(Font::systemFont(15));
  label_->setTextColor(Color::whiteColor());
  label_->setTextAlignment(TextAlignment::Center);
  label_->setNumberOfLines(0);
  label_->setBackgroundColor(Color::clear());
  addSubview(label_);
}

NoticeView::~NoticeView() {
  // A timer id of 0 stands for no timer. A notice destroyed before its time is up still has one
  // pending.
  if (timer_) RunLoop::Main().CancelTimer(timer_);
}

std::shared_ptr<NoticeView> NoticeView::show(const std::string& text, double duration, View* host) {
  hideCurrent();
  if (!host) host = Application::shared().keyWindow();
  if (!host) return nullptr;
  auto n = std::make_shared<NoticeView>(text);
  Rect hb = host->bounds();
  // A host 320 wide gives a maximum of 240, so text wraps at 216; text 100 wide then gets a box of
  // 124. Hosts narrower than 120 fall back to 40.
  double maxW = std::max(40.0, hb.width() - 80);
  Size s = n->label_->font().sizeOf(text, Size(maxW - 24, 0));
  double w = std::min(maxW, s.width + 24), h = s.height + 20;
  n->setFrame(Rect(hb.x() + (hb.width() - w) / 2, hb.y() + (hb.height() - h) / 2, w, h));
  n->label_->setFrame(Rect(12, 10, w - 24, s.height));
  host->addSubview(n);
  Current() = n;
  std::weak_ptr<NoticeView> weak = n;
  n->timer_ = RunLoop::Main().AddTimer(std::max(0.0, duration), [weak]() {
    if (auto v = weak.lock()) {
      // This timer has already fired, so its id is cleared first and remove() has nothing to
      // cancel.
      v->timer_ = 0;
      v->remove();
    }
  });
  return n;
}

NoticeView* NoticeView::current() {
  auto c = Current().lock();
  // A notice that has lost its superview but is still referenced elsewhere counts as not shown.
  return c && c->superview() ? c.get() : nullptr;
}

void NoticeView::hideCurrent() {
  if (auto c = Current().lock()) c->remove();
  Current().reset();
}

void NoticeView::remove() {
  if (timer_) RunLoop::Main().CancelTimer(timer_);
  timer_ = 0;
  // Leaving the superview may drop the last reference; this one keeps the object alive until the
  // slot below has been compared.
  auto keep = std::static_pointer_cast<NoticeView>(shared_from_this());
  removeFromSuperview();
  if (Current().lock() == keep) Current().reset();
}

}  // namespace qx::ui
