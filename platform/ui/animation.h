// Animation helpers on the main run loop and Clock time: a value driven from 0 to 1 over a
// duration (scroll settling, progress, fades drawn by hand). View::animate covers property
// changes.
#pragma once
#include <cstdint>
#include <functional>

namespace qx::ui {

using AnimationId = uint64_t;

enum class Curve { Linear, EaseInOut, EaseIn, EaseOut };

/// Calls step(t) with t rising from 0 to 1 (after the curve) about 60 times a second of
/// Clock time, the last call with exactly 1, then completion(true). The first step runs on
/// the next loop turn. duration <= 0 steps once with 1.
AnimationId Animate(double duration, std::function<void(double t)> step,
                    std::function<void(bool finished)> completion = nullptr,
                    Curve curve = Curve::EaseInOut);
/// Stops an animation: no more steps; its completion runs now with false. Unknown ids (or
/// finished ones) are ignored.
void CancelAnimation(AnimationId id);
bool IsAnimating(AnimationId id);
/// Animations still running (tests wait for none).
int RunningAnimations();

/// Linear interpolation helper.
inline double Lerp(double a, double b, double t) { return a + (b - a) * t; }
double ApplyCurve(Curve c, double t);

}  // namespace qx::ui
