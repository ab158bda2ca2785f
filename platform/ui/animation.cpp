// Animations stepped by one repeating run-loop timer per animation (60 Hz of Clock time), and
// View::animate's completion timers.
#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/view.h"

namespace qx::ui {

namespace {
// Drives timed animations from a table keyed by id, each entry with its own repeating timer.
// Animate adds an entry, Tick feeds curved progress to its step function, and Finish alone removes
// it, for both a normal end and a cancel. Nothing is locked, so all calls belong on the main
// loop's thread. View::animate bypasses the table: it applies its changes at once and only times
// the completion.
struct Running {
  double start;
  double duration;
  Curve curve;
  std::function<void(double)> step;
  std::function<void(bool)> completion;
  RunLoop::TimerId timer;
};
std::map<AnimationId, Running>& Table() {
  static std::map<AnimationId, Running> t;
  return t;
}
AnimationId g_next = 1;
bool g_enabled = true;

void Finish(AnimationId id, bool finished) {
  auto it = Table().find(id);
  if (it == Table().end()) return;
  // The entry leaves the table before its completion runs, so the completion may start or cancel
  // animations, and a second Finish for this id finds nothing.
  Running r = std::move(it->second);
  Table().erase(it);
  RunLoop::Main().CancelTimer(r.timer);
  if (r.completion) r.completion(finished);
}

void Tick(AnimationId id) {
  auto it = Table().find(id);
  if (it == Table().end()) return;
  Running& r = it->second;
  // Progress follows the clock rather than a tick count, so a late tick jumps ahead: 0.125 s into
  // 0.5 s gives 0.25, which EaseInOut turns into 0.125.
  double t = r.duration <= 0 ? 1 : (Clock::Now() - r.start) / r.duration;
  if (t >= 1) t = 1;
  auto step = r.step;  // the step may cancel this animation
  if (step) step(ApplyCurve(r.curve, t));
  // Goes by id, as r may be gone after the step. If the step cancelled the animation, Finish does
  // nothing and the completion is not run twice.
  if (t >= 1) Finish(id, true);
}
}  // namespace

double ApplyCurve(Curve c, double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (c) {
    case Curve::Linear: return t;
    case Curve::EaseIn: return t * t;
    case Curve::EaseOut: return 1 - (1 - t) * (1 - t);
    // Two parabolas meeting at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    case Curve::EaseInOut: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
  }
  return t;
}

AnimationId Animate(double duration, std::function<void(double)> step,
                    std::function<void(bool)> completion, Curve curve) {
  AnimationId id = g_next++;
  Running r{Clock::Now(), duration, curve, std::move(step), std::move(completion), 0};
  // The first tick comes on the next turn; the rest every 1/60 s until t reaches 1. A loop
  // Reset drops the timer, leaving a table entry that CancelAnimation can still clear.
  r.timer = RunLoop::Main().AddTimer(0, [id] { Tick(id); }, 1.0 / 60);
  Table().emplace(id, std::move(r));
  return id;
}

void CancelAnimation(AnimationId id) { Finish(id, false); }

bool IsAnimating(AnimationId id) {
  auto it = Table().find(id);
  // An entry whose timer was dropped by a loop Reset does not count as running.
  return it != Table().end() && RunLoop::Main().HasTimer(it->second.timer);
}

int RunningAnimations() {
  int n = 0;
  for (auto& [id, r] : Table())
    if (RunLoop::Main().HasTimer(r.timer)) ++n;
  return n;
}

void View::animate(double duration, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
  animate(duration, 0, changes, std::move(completion));
}

void View::animate(double duration, double delay, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
  if (changes) changes();
  if (!completion) return;
  // With animations disabled the completion still goes through a timer, of zero delay, rather than
  // running inside this call.
  double after = g_enabled ? std::max(0.0, duration) + std::max(0.0, delay) : 0;
  RunLoop::Main().AddTimer(after, [c = std::move(completion)] { c(true); });
}

void View::setAnimationsEnabled(bool on) { g_enabled = on; }
bool View::animationsEnabled() { return g_enabled; }

}  // namespace qx::ui
