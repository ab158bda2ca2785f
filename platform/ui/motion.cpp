// One receiver at a time, as the phone's first responder for motion; destruction resigns.
#include "platform/ui/motion.h"

namespace qx::ui {
namespace {
MotionResponder* g_current = nullptr;
}  // namespace

MotionResponder::~MotionResponder() { resignMotionResponder(); }

void MotionResponder::becomeMotionResponder() { g_current = this; }

void MotionResponder::resignMotionResponder() {
  if (g_current == this) g_current = nullptr;
}

bool MotionResponder::isMotionResponder() const { return g_current == this; }

MotionResponder* MotionResponder::Current() { return g_current; }

bool MotionResponder::Deliver(Phase phase, EventSubtype motion) {
  MotionResponder* r = g_current;
  if (!r) return false;
  switch (phase) {
    case Phase::Began: r->motionBegan(motion); break;
    case Phase::Ended: r->motionEnded(motion); break;
    case Phase::Cancelled: r->motionCancelled(motion); break;
  }
  return true;
}

}  // namespace qx::ui
