// QXTimerObject: the bridge from the run loop's repeating timer to a business-layer callback;
// each tick hands the business-layer timer it serves to the object to notify.
#pragma once
#include <memory>

#include "platform/foundation/runloop.h"

/// The object to notify; borrowed.
class IMNotifyTimer {
 public:
  /// One tick of the platform timer, with the business-layer timer given at creation.
  virtual void OnTimer(void* timer) = 0;

 protected:
  ~IMNotifyTimer() = default;
};

/// Main thread. The business-layer timer is the caller's and is only handed back; neither it
/// nor the notify object is owned.
class QXTimerObject {
 public:
  /// Holds the timer and the notify object (null: ticks do nothing); no platform timer yet.
  static std::unique_ptr<QXTimerObject> InitWithCTimer(void* timer, IMNotifyTimer* notify);
  /// Stops (invalidates) the platform timer.
  ~QXTimerObject();
  QXTimerObject(const QXTimerObject&) = delete;
  QXTimerObject& operator=(const QXTimerObject&) = delete;

  /// Starts the platform timer: myMethod every `interval` seconds of Clock time, the first
  /// after one interval; a timer started before is stopped. An interval of 0 or below only
  /// stops it.
  void Schedule(double interval);
  /// The platform timer's action. The notify object may destroy this object from its tick.
  void myMethod();
  bool IsScheduled() const { return myTimer != 0; }

 private:
  QXTimerObject(void* timer, IMNotifyTimer* notify) : m_pTimer(timer), m_pNotify(notify) {}
  void Invalidate();

  void* m_pTimer;
  IMNotifyTimer* m_pNotify;
  qx::RunLoop::TimerId myTimer = 0;  // 0: none
};
