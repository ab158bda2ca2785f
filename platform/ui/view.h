// View: a rectangle in the tree the renderer paints and touches are delivered through.
// Views are reference counted (std::shared_ptr): a superview, a controller and a bar item
// may all hold the same view, as in the object model the screens were written against.
// Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;

namespace qx::ui {

class GestureRecognizer;
class ViewController;
class Window;
class View;
using ViewPtr = std::shared_ptr<View>;

enum class ContentMode {
  ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center,
  Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight,
};

/// Bits of View::autoresizingMask.
enum Autoresizing : unsigned {
  AutoresizingNone = 0,
  FlexibleLeftMargin = 1 << 0,
  FlexibleWidth = 1 << 1,
  FlexibleRightMargin = 1 << 2,
  FlexibleTopMargin = 1 << 3,
  FlexibleHeight = 1 << 4,
  FlexibleBottomMargin = 1 << 5,
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

/// Keys of a desktop keyboard that type no text. Escape is the back key: a screen whose way
/// back is not a navigation bar's (a full-screen player) takes it.
enum class Key { Left, Right, Up, Down, PageUp, PageDown, Escape };

/// One finger. Locations are in window coordinates; View::locationIn converts.
struct Touch {
  TouchPhase phase = TouchPhase::Began;
  Point location;          // window coordinates, now
  Point previousLocation;  // window coordinates, at the last event
  double timestamp = 0;    // Clock::Now()
  int tapCount = 1;
  int touchCount = 1;      // fingers down in this event (a pinch has two)
  Point otherLocation;     // window coordinates of the second finger when touchCount is 2
  Window* window = nullptr;
  View* view = nullptr;    // the hit-tested view the touch began in
  Point locationIn(const View* v) const;
};

class View : public std::enable_shared_from_this<View> {
 public:
  explicit View(const Rect& frame = Rect());
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  /// Creates a view of any class: View::make<Label>(Rect(0, 0, 100, 20)).
  template <class T, class... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
  }

  /// Class name for dumps and finding ("View", "Label", ...); every subclass overrides.
  virtual const char* className() const { return "View"; }
  /// Text shown in the dump and matched by the test driver (label text, button title).
  virtual std::string displayText() const { return std::string(); }

  // ---- Geometry. The frame is in the superview's bounds coordinates; the transform, when
  // set, turns the view about the frame's centre for drawing, hit testing and conversions,
  // and leaves frame and bounds as they were.
  Rect frame() const { return frame_; }
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return Rect(boundsOrigin_, frame_.size); }
  void setBounds(const Rect& bounds);
  Point center() const { return frame_.center(); }
  void setCenter(Point c);
  AffineTransform transform() const { return transform_; }
  void setTransform(const AffineTransform& t) { transform_ = t; }

  // ---- Tree.
  View* superview() const { return superview_; }
  const std::vector<ViewPtr>& subviews() const { return subviews_; }
  /// The window this view is in, or null. A Window answers itself.
  Window* window() const;
  /// Moves `v` here (from any former superview), on top. Adding an ancestor or itself is
  /// refused (false).
  bool addSubview(const ViewPtr& v);
  bool insertSubview(const ViewPtr& v, size_t index);
  bool insertSubviewBelow(const ViewPtr& v, const View* sibling);
  bool insertSubviewAbove(const ViewPtr& v, const View* sibling);
  void bringSubviewToFront(const View* v);
  void sendSubviewToBack(const View* v);
  void exchangeSubviews(size_t i, size_t j);
  /// Detaches from the superview; the view dies here unless someone else holds it.
  void removeFromSuperview();
  void removeAllSubviews();
  bool isDescendantOf(const View* ancestor) const;  // true for itself
  /// Depth first, this view first; null when none.
  View* viewWithTag(int tag);
  /// The shared pointer to this view (it must be owned by a shared_ptr).
  ViewPtr self() { return shared_from_this(); }

  // ---- Appearance.
  Color backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& c) { backgroundColor_ = c; }
  double alpha() const { return alpha_; }
  void setAlpha(double a);
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool h) { hidden_ = h; }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool o) { opaque_ = o; }
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool c) { clipsToBounds_ = c; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r) { cornerRadius_ = r < 0 ? 0 : r; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w) { borderWidth_ = w < 0 ? 0 : w; }
  Color borderColor() const { return borderColor_; }
  void setBorderColor(const Color& c) { borderColor_ = c; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode m) { contentMode_ = m; }
  Color tintColor() const;  // inherited from the superviews when not set
  void setTintColor(const Color& c) { tintColor_ = c; hasTint_ = true; }

  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  bool isUserInteractionEnabled() const { return userInteraction_; }
  void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
  bool isMultipleTouchEnabled() const { return multipleTouch_; }
  void setMultipleTouchEnabled(bool e) { multipleTouch_ = e; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }

  // ---- Layout. Frame size changes resize subviews per their autoresizing mask and mark
  // the view for layout; layout runs before painting, before every test-driver action, and
  // on the next run-loop turn for views in a window.
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  /// Lays out this view (when marked) and then its subviews, top down.
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  /// The size this view would like within `size`; the base answers its current size.
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  /// The content this view sizes itself to (a label's text or font) changed: tells the
  /// superview, so a container that sizes its subviews to their content lays out again.
  void invalidateIntrinsicContentSize();
  /// The view's picture changed with nothing else on the main loop to say so (a video frame):
  /// the screen showing it paints anew at its next turn. Pictures are painted on demand, so
  /// a headless run has nothing to do.
  void setNeedsDisplay();
  /// The screen's hook that setNeedsDisplay calls (null for none). It may be called on any
  /// thread that may touch the view, so it only marks.
  static void SetDisplayObserver(void (*observer)());

  // ---- Drawing: called by the renderer in bounds coordinates after the background is
  // filled and before the subviews are drawn. The base draws nothing.
  virtual void draw(cairo_t* cr, const Rect& rect);

  // ---- Touches and hit testing (points in this view's bounds coordinates).
  /// The deepest visible, interaction-enabled descendant containing the point, or null.
  virtual View* hitTest(Point p);
  virtual bool pointInside(Point p) const;
  /// The base hands touches on to the superview (the responder chain).
  virtual void touchesBegan(const Touch& t);
  virtual void touchesMoved(const Touch& t);
  virtual void touchesEnded(const Touch& t);
  virtual void touchesCancelled(const Touch& t);

  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
  void removeGestureRecognizer(const GestureRecognizer* g);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return gestures_;
  }

  // ---- Coordinates. `other` null means the window's coordinates.
  Point convertPointTo(Point p, const View* other) const;
  Point convertPointFrom(Point p, const View* other) const;
  Rect convertRectTo(const Rect& r, const View* other) const;
  Rect convertRectFrom(const Rect& r, const View* other) const;
  /// One step up or down the tree: a point in this view's bounds to the superview's bounds
  /// coordinates, and back. Rects convert to the box around their transformed corners.
  Point ToSuperview(Point p) const;
  Point FromSuperview(Point p) const;

  // ---- First responder (text input). The window remembers one; detaching a view that is
  // or holds it resigns it.
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  /// Resigns the first responder if it is this view or inside it; answers whether one was.
  bool endEditing(bool force = true);
  /// Keyboard input for the first responder (text fields and text views override).
  virtual void insertText(const std::string& utf8) { (void)utf8; }
  virtual void deleteBackward() {}
  /// The return key.
  virtual void returnKey() {}
  /// Keys that type no text (Window::sendKey says who is asked); the handler answers whether
  /// it used the key.
  void setKeyHandler(std::function<bool(Key)> handler) { keyHandler_ = std::move(handler); }
  bool handleKey(Key k) const { return keyHandler_ && keyHandler_(k); }

  // ---- Tree notifications, for subclasses.
  virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* v) { (void)v; }
  virtual void willRemoveSubview(View* v) { (void)v; }

  /// The controller whose root view this is (set by the controller layer), borrowed.
  ViewController* viewController() const { return controller_; }
  void setViewController(ViewController* c) { controller_ = c; }

  // ---- Animation. Changes made inside `changes` take effect at once (the model value is
  // final, as the code after the call expects); `completion(true)` runs after delay +
  // duration seconds of Clock time on the main run loop, never before the call returns.
  static void animate(double duration, const std::function<void()>& changes,
                      std::function<void(bool)> completion = nullptr);
  static void animate(double duration, double delay, const std::function<void()>& changes,
                      std::function<void(bool)> completion);
  /// Off: completions run on the next loop turn regardless of duration.
  static void setAnimationsEnabled(bool on);
  static bool animationsEnabled();

 protected:
  /// Called after the frame or bounds size changed (old size given), before layout.
  virtual void boundsSizeChanged(Size oldSize) { (void)oldSize; }
  /// A subview's content size changed (invalidateIntrinsicContentSize); the base ignores it.
  virtual void subviewContentSizeChanged(View& subview) { (void)subview; }

 private:
  friend class Window;
  bool insertAt(const ViewPtr& v, size_t index);
  void detachFromSuperview();
  void notifyWindowChange(Window* from, Window* to);
  void autoresize(Size oldSize);
  static void ScheduleLayoutPass();

  Rect frame_;
  Point boundsOrigin_;
  AffineTransform transform_;
  View* superview_ = nullptr;
  std::vector<ViewPtr> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
  std::function<bool(Key)> keyHandler_;
  Color backgroundColor_;
  Color borderColor_ = Color::black();
  Color tintColor_;
  double alpha_ = 1;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  int tag_ = 0;
  unsigned autoresizingMask_ = AutoresizingNone;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  ViewController* controller_ = nullptr;
  bool hasTint_ = false;
  bool hidden_ = false;
  bool opaque_ = true;
  bool clipsToBounds_ = false;
  bool userInteraction_ = true;
  bool multipleTouch_ = false;
  bool exclusiveTouch_ = false;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
};

}  // namespace qx::ui
