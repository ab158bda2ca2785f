// Window: the root of a view tree shown on the screen, at a level (normal, status bar,
// alert); it delivers touches (hit testing, gesture recognizers, the responder chain) and
// remembers the first responder.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace qx::ui {

class ViewController;

class Window : public View {
 public:
  static constexpr double kLevelNormal = 0;
  static constexpr double kLevelStatusBar = 1000;
  static constexpr double kLevelAlert = 2000;

  /// A window starts hidden, with the screen's bounds when `frame` is empty.
  explicit Window(const Rect& frame = Rect());
  ~Window() override;
  const char* className() const override { return "Window"; }

  double windowLevel() const { return level_; }
  void setWindowLevel(double l) { level_ = l; }
  /// Shows the window in front of the others of its level, registers it with the
  /// application and makes it the key window.
  void makeKeyAndVisible();
  void makeKey();
  bool isKeyWindow() const;
  void setHidden(bool h) override;

  /// The controller whose view fills the window; the window keeps it alive. Defined by the
  /// controller layer (it loads the view and sends the appearance calls).
  void setRootViewController(std::shared_ptr<ViewController> vc);
  ViewController* rootViewController() const { return root_.get(); }

  View* firstResponder() const { return firstResponder_; }

  /// Delivers one touch event at `location` (window coordinates) with the current Clock time.
  /// Began hit-tests and starts a touch; Moved/Ended/Cancelled continue it. Answers the view
  /// the touch belongs to (null when Began hit nothing or no touch is in progress).
  /// With `touchCount` 2 the event carries a second finger at `other` (window coordinates).
  View* sendTouch(TouchPhase phase, Point location, int touchCount = 1, Point other = Point());
  bool hasActiveTouch() const { return touchActive_; }
  /// Offers a key that types no text to the first responder and its superviews, or, with no
  /// first responder, to the view at the window's centre (what the screen shows) and its
  /// superviews. Answers the view that used it, or null.
  View* sendKey(Key k);

 private:
  friend class View;
  friend class GestureRecognizer;
  friend class ScrollView;
  void deliverToView(TouchPhase phase);
  /// A recognizer of the current touch claimed it: the others fail, the view is cancelled.
  void gestureRecognized(GestureRecognizer* winner);
  /// The current touch stopped `container`'s scrolling, so it is no touch for its content:
  /// recognizers inside it fail, and the touched view, when it is `container` or inside it,
  /// hears no more (cancelled if it already heard the touch begin). The container's own
  /// recognizers go on, so the finger can still drag.
  void withholdTouchFrom(const View* container);

  std::shared_ptr<ViewController> root_;
  View* firstResponder_ = nullptr;
  double level_ = kLevelNormal;

  // The touch in progress: its view (kept alive while the finger is down) and recognizers.
  bool touchActive_ = false;
  bool touchCancelledInView_ = false;
  bool touchBeganInView_ = false;  // the view has heard touchesBegan of the current touch
  ViewPtr touchView_;
  std::vector<std::shared_ptr<GestureRecognizer>> touchGestures_;
  Touch touch_;
  Point lastTapLocation_;
  double lastTapTime_ = -1;
  int tapCount_ = 0;
};

}  // namespace qx::ui
