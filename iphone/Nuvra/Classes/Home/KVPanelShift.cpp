// KVPanelShift: the keyboard notices move the panel on a timer of the main loop, so a screen
// that goes away cancels the move with it.
#include "iphone/Nuvra/Classes/Home/KVPanelShift.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/textfield.h"

using namespace qx::ui;

// Turns the keyboard's show and hide notices into delayed, animated changes of a panel's y. Both
// observers registered by start() end in moveTo(), which keeps a single timer, so the last notice
// decides where the panel goes. The observers and the timer hold a bare `this`, which is why the
// destructor runs stop().
KVPanelShift::KVPanelShift(double restY, double upY, double upYShort)
    : restY_(restY), upY_(upY), upYShort_(upYShort) {}

KVPanelShift::~KVPanelShift() { stop(); }

void KVPanelShift::start(const std::shared_ptr<View>& panel) {
  panel_ = panel;
  // A second start() only swaps the panel; registering again would run each move twice.
  if (observing_) return;
  observing_ = true;
  qx::NotificationCenter& nc = qx::NotificationCenter::Default();
  nc.AddObserver(this, kKeyboardWillShowNotification, [this](const qx::Notification&) {
    moveTo(kvtheme::MainWindowHeight() > 480 ? upY_ : upYShort_);
  });
  nc.AddObserver(this, kKeyboardWillHideNotification,
                 [this](const qx::Notification&) { moveTo(restY_); });
}

void KVPanelShift::stop() {
  if (observing_) qx::NotificationCenter::Default().RemoveObserver(this);
  observing_ = false;
  if (timer_) qx::RunLoop::Main().CancelTimer(timer_);
  timer_ = {};
}

void KVPanelShift::moveTo(double y) {
  if (timer_) qx::RunLoop::Main().CancelTimer(timer_);
  timer_ = qx::RunLoop::Main().AddTimer(kDelay, [this, y] {
    // The id is spent once the timer fires, so it is cleared before a later stop() or moveTo()
    // could cancel it.
    timer_ = {};
    std::shared_ptr<View> panel = panel_.lock();
    if (!panel) return;
    View::animate(kDuration, [&] {
      Rect f = panel->frame();
      panel->setFrame(Rect(f.x(), y, f.width(), f.height()));
    });
  });
}
