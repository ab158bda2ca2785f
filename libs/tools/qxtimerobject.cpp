// QXTimerObject over RunLoop::AddTimer; see qxtimerobject.h.
#include "libs/tools/qxtimerobject.h"

#include <cassert>

std::unique_ptr<QXTimerObject> QXTimerObject::InitWithCTimer(void* timer, IMNotifyTimer* notify) {
  return std::unique_ptr<QXTimerObject>(new QXTimerObject(timer, notify));
}

QXTimerObject::~QXTimerObject() { Invalidate(); }

void QXTimerObject::Schedule(double interval) {
  assert(qx::RunLoop::Main().IsMainThread());
  Invalidate();
  if (interval <= 0) return;
  // The timer dies with this object (Invalidate), so the pointer it holds never dangles.
  myTimer = qx::RunLoop::Main().AddTimer(interval, [this] { myMethod(); }, interval);
}

void QXTimerObject::myMethod() {
  if (m_pNotify) m_pNotify->OnTimer(m_pTimer);  // last: it may destroy us
}

void QXTimerObject::Invalidate() {
  if (myTimer) qx::RunLoop::Main().CancelTimer(myTimer);
  myTimer = 0;
}
