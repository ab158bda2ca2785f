// KVPanelShift: moves a form's panel above the keyboard and back, each move starting 0.3
// seconds after the keyboard's notice, as the library's two forms do.
#pragma once
#include <memory>

#include "platform/foundation/runloop.h"
#include "platform/ui/view.h"

/// Main thread. Observes the keyboard notices between start() and stop(); a move still
/// pending when the other notice arrives is replaced by it.
class KVPanelShift {
 public:
  static constexpr double kDelay = 0.3;
  static constexpr double kDuration = 0.3;

  /// `upY` and `upYShort` are the panel's y above the keyboard on a main window taller than
  /// 480 points and on one of 480; `restY` is where it rests.
  KVPanelShift(double restY, double upY, double upYShort);
  ~KVPanelShift();
  KVPanelShift(const KVPanelShift&) = delete;
  KVPanelShift& operator=(const KVPanelShift&) = delete;

  void start(const std::shared_ptr<qx::ui::View>& panel);
  void stop();

 private:
  void moveTo(double y);

  std::weak_ptr<qx::ui::View> panel_;
  double restY_, upY_, upYShort_;
  qx::RunLoop::TimerId timer_{};
  bool observing_ = false;
};
