// Motion events: the device's shake reaches the one object that asked to receive motions
// (the phone's first responder for motion). Nothing on a desktop produces a shake; the shell
// or a test delivers one. Main thread only.
#pragma once

namespace qx::ui {

enum class EventSubtype { None, MotionShake };

class MotionResponder {
 public:
  MotionResponder() = default;
  /// Stops receiving: a responder that goes is never called again.
  virtual ~MotionResponder();
  MotionResponder(const MotionResponder&) = delete;
  MotionResponder& operator=(const MotionResponder&) = delete;

  virtual void motionBegan(EventSubtype motion) { (void)motion; }
  virtual void motionEnded(EventSubtype motion) { (void)motion; }
  virtual void motionCancelled(EventSubtype motion) { (void)motion; }

  /// Makes this the receiver of motions, replacing the previous one.
  void becomeMotionResponder();
  /// Stops receiving when this is the receiver; otherwise nothing.
  void resignMotionResponder();
  bool isMotionResponder() const;

  /// The receiver now, or null.
  static MotionResponder* Current();
  enum class Phase { Began, Ended, Cancelled };
  /// Hands one motion event to the receiver; false when there is none.
  static bool Deliver(Phase phase, EventSubtype motion = EventSubtype::MotionShake);
};

}  // namespace qx::ui
