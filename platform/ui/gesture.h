// Gesture recognizers: tap, long press, pan and swipe. A window gives every recognizer on
// the touched view and its ancestors the touch; the first to recognise wins, the others
// fail, and the view's own touches are cancelled (unless cancelsTouchesInView is off).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/view.h"

namespace qx::ui {

class GestureRecognizer {
 public:
  enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
  using Action = std::function<void(GestureRecognizer& g)>;

  GestureRecognizer() = default;
  explicit GestureRecognizer(Action action) { addAction(std::move(action)); }
  virtual ~GestureRecognizer();
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;
  virtual const char* className() const { return "GestureRecognizer"; }

  /// Called on Began, Changed, Ended and Cancelled (continuous) or once on Ended (discrete).
  void addAction(Action action) { actions_.push_back(std::move(action)); }
  State state() const { return state_; }
  View* view() const { return view_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  bool cancelsTouchesInView() const { return cancelsTouches_; }
  void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }
  /// Return false to keep this recognizer from starting (the delegate's should-begin).
  std::function<bool(GestureRecognizer&)> shouldBegin;
  /// Return true to let both recognise at once (should-recognize-simultaneously).
  std::function<bool(GestureRecognizer&, GestureRecognizer&)> shouldRecognizeSimultaneously;

  Point locationIn(const View* v) const;

  // ---- Called by the window; subclasses implement the recognition.
  virtual void touchBegan(const Touch& t);
  virtual void touchMoved(const Touch& t) { (void)t; }
  virtual void touchEnded(const Touch& t) { (void)t; }
  virtual void touchCancelled(const Touch& t);
  /// Back to Possible after a touch sequence ends.
  virtual void reset();
  /// Another recognizer of this touch recognised first.
  void failByOther();
  bool isActive() const { return state_ == State::Began || state_ == State::Changed; }
  bool hasRecognized() const { return recognized_; }

 protected:
  /// Moves to a state and calls the actions when it is a reporting state. Began and a
  /// discrete Ended claim the touch from the other recognizers.
  void setState(State s);
  Touch lastTouch_;

 private:
  friend class View;
  std::vector<Action> actions_;
  View* view_ = nullptr;
  State state_ = State::Possible;
  bool enabled_ = true;
  bool cancelsTouches_ = true;
  bool recognized_ = false;
};

/// Recognised when a finger lifts within kMaxMovement of where it went down; with
/// numberOfTapsRequired > 1, the taps must follow within kMaxInterval of each other.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  const char* className() const override { return "TapGestureRecognizer"; }
  int numberOfTapsRequired() const { return taps_; }
  void setNumberOfTapsRequired(int n) { taps_ = n < 1 ? 1 : n; }
  static constexpr double kMaxMovement = 10;
  static constexpr double kMaxInterval = 0.35;
  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;

 private:
  Point start_;
  int taps_ = 1;
};

/// Begins after the finger has stayed down minimumPressDuration (run-loop timer, Clock
/// time) within allowableMovement; Changed on moves, Ended when lifted.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  ~LongPressGestureRecognizer() override;
  const char* className() const override { return "LongPressGestureRecognizer"; }
  double minimumPressDuration() const { return duration_; }
  void setMinimumPressDuration(double d) { duration_ = d; }
  double allowableMovement() const { return movement_; }
  void setAllowableMovement(double m) { movement_ = m; }
  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;
  void touchCancelled(const Touch& t) override;
  void reset() override;

 private:
  void cancelTimer();
  uint64_t timer_ = 0;
  Point start_;
  double duration_ = 0.5;
  double movement_ = 10;
};

/// Begins once the finger has moved kStartDistance; reports translation (window points
/// since the start, in the given view's orientation) and velocity (points per second).
class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  const char* className() const override { return "PanGestureRecognizer"; }
  static constexpr double kStartDistance = 10;
  Point translationIn(const View* v) const;
  void setTranslation(Point t, const View* v);
  Point velocityIn(const View* v) const;
  /// Movements with more fingers are not followed (a scroll view's pan leaves them to
  /// its pinch). Unlimited by default.
  int maximumNumberOfTouches() const { return maxTouches_; }
  void setMaximumNumberOfTouches(int n) { maxTouches_ = n < 1 ? 1 : n; }
  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;

 private:
  int maxTouches_ = 1 << 20;
  Point start_;
  Point velocity_;
  double lastTime_ = 0;
  Point lastLocation_;
};

/// Two fingers: begins once their distance has changed by kStartDistance; scale() is the
/// distance now over the distance when both were down, velocity() its change per second.
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  const char* className() const override { return "PinchGestureRecognizer"; }
  static constexpr double kStartDistance = 8;
  double scale() const { return scale_; }
  double velocity() const { return velocity_; }
  /// The midpoint of the two fingers.
  Point centerIn(const View* v) const;
  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;

 private:
  double startSpread_ = 0;
  double scale_ = 1;
  double velocity_ = 0;
  double lastTime_ = 0;
};

enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

/// Recognised when the finger travels kMinDistance in an allowed direction within
/// kMaxDuration, staying within half that distance across it.
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  const char* className() const override { return "SwipeGestureRecognizer"; }
  unsigned direction() const { return direction_; }
  void setDirection(unsigned d) { direction_ = d; }
  static constexpr double kMinDistance = 50;
  static constexpr double kMaxDuration = 0.5;
  void touchBegan(const Touch& t) override;
  void touchMoved(const Touch& t) override;
  void touchEnded(const Touch& t) override;

 private:
  bool check(const Touch& t);
  Point start_;
  double startTime_ = 0;
  unsigned direction_ = SwipeRight;
};

}  // namespace qx::ui
