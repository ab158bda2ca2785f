// The test driver: events go through the same window entry point a device's events would,
// with the loop's due work run between them.
#include "platform/ui/testdriver.h"

#include <cmath>
#include <memory>

#include "platform/foundation/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture.h"
#include "platform/ui/window.h"

namespace qx::ui {

namespace {

// Key window first, then the rest from the top level down.
std::vector<Window*> SearchOrder() {
  std::vector<Window*> all = Application::shared().windows();
  std::vector<Window*> out;
  Window* key = Application::shared().keyWindow();
  // A hidden key window is left out altogether: it is not pushed here, and the loop below skips it
  // by pointer.
  if (key && !key->isHidden()) out.push_back(key);
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (*it != key) out.push_back(*it);
  return out;
}

// Preorder: a view comes before its subviews, and siblings come in subviews() order, back to
// front. Hidden views are collected too, so callers who care ask isVisible.
void Collect(View* v, const std::string& cls, const std::string& text, std::vector<View*>* out) {
  if ((cls.empty() || cls == v->className()) && (text.empty() || v->displayText() == text)) out->push_back(v);
  for (auto& s : v->subviews()) Collect(s.get(), cls, text, out);
}

View* FindIf(View* v, const std::function<bool(View*)>& pred) {
  if (pred(v)) return v;
  for (auto& s : v->subviews())
    if (View* f = FindIf(s.get(), pred)) return f;
  return nullptr;
}

// Sends one event and runs what became due.
View* Send(Window* w, TouchPhase phase, Point p, int fingers = 1, Point other = Point()) {
  View* hit = w->sendTouch(phase, p, fingers, other);
  RunLoop::Main().RunPending();
  return hit;
}

}  // namespace

std::vector<View*> UITestDriver::findAll(const std::string& cls, const std::string& text) {
  // Due work may add or remove views and layout may build them, so both run before the tree is
  // read.
  settle();
  std::vector<View*> out;
  for (Window* w : SearchOrder()) Collect(w, cls, text, &out);
  return out;
}

View* UITestDriver::find(const std::string& cls, const std::string& text) {
  std::vector<View*> all = findAll(cls, text);
  return all.empty() ? nullptr : all.front();
}

View* UITestDriver::findText(const std::string& text, bool contains) {
  settle();
  for (Window* w : SearchOrder()) {
    // An exact search for an empty string matches the first view without text, often the window
    // itself. With `contains`, an empty string matches the first view that has some text.
    View* f = FindIf(w, [&](View* v) {
      std::string t = v->displayText();
      return contains ? (!t.empty() && t.find(text) != std::string::npos) : t == text;
    });
    if (f) return f;
  }
  return nullptr;
}

View* UITestDriver::findTag(int tag) {
  settle();
  for (Window* w : SearchOrder())
    if (View* v = w->viewWithTag(tag)) return v;
  return nullptr;
}

bool UITestDriver::isVisible(const View* v) {
  if (!v) return false;
  Window* w = v->window();
  if (!w) return false;
  bool shown = false;
  for (Window* x : Application::shared().windows()) shown = shown || x == w;
  if (!shown) return false;
  // Alpha is tested view by view, not multiplied down the tree. View::hitTest refuses anything
  // below 0.01, so a view at 0.005 counts as visible here, yet the base hit test passes it over.
  for (const View* p = v; p; p = p->superview())
    if (p->isHidden() || p->alpha() <= 0) return false;
  return true;
}

View* UITestDriver::tap(View* v) { return v ? tapAt(v, v->bounds().center()) : nullptr; }

View* UITestDriver::tapAt(View* v, Point p) {
  settle();
  if (!isVisible(v) || Application::shared().isIgnoringInteractionEvents()) return nullptr;
  // Due work run inside Send may drop the last outside reference to the window between down and
  // up; this one keeps `win` valid for the second Send.
  std::shared_ptr<View> w = v->window()->weak_from_this().lock();
  Window* win = v->window();
  // Converted once, before the down: handlers may move or destroy `v`, so it is not touched again
  // and the lift lands where the finger went down.
  Point wp = v->convertPointTo(p, nullptr);
  View* hit = Send(win, TouchPhase::Began, wp);
  if (!hit) return nullptr;
  Send(win, TouchPhase::Ended, wp);
  return hit;
}

// `p` is already in window coordinates, and only the window's hidden flag is checked, not its
// alpha or its place in the application's list.
View* UITestDriver::tapWindowAt(Window* w, Point p) {
  settle();
  if (!w || w->isHidden() || Application::shared().isIgnoringInteractionEvents()) return nullptr;
  std::shared_ptr<View> keep = w->weak_from_this().lock();
  View* hit = Send(w, TouchPhase::Began, p);
  if (!hit) return nullptr;
  Send(w, TouchPhase::Ended, p);
  return hit;
}

View* UITestDriver::longPress(View* v, double seconds) {
  settle();
  if (!isVisible(v) || Application::shared().isIgnoringInteractionEvents()) return nullptr;
  Window* win = v->window();
  std::shared_ptr<View> keep = win->weak_from_this().lock();
  Point wp = v->convertPointTo(v->bounds().center(), nullptr);
  View* hit = Send(win, TouchPhase::Began, wp);
  if (!hit) return nullptr;
  // The clock moves while the finger is down, so timers started by the down can fire before the
  // lift.
  advance(seconds);
  Send(win, TouchPhase::Ended, wp);
  return hit;
}

View* UITestDriver::drag(View* v, Point from, double dx, double dy, double duration, double hold,
                         int fingers) {
  settle();
  if (!isVisible(v) || Application::shared().isIgnoringInteractionEvents()) return nullptr;
  Window* win = v->window();
  std::shared_ptr<View> keep = win->weak_from_this().lock();
  Point start = v->convertPointTo(from, nullptr);
  const int n = fingers == 2 ? 2 : 1;
  // The offset is added in window coordinates, so the second finger stays to the right on screen
  // even when `v` is turned.
  auto other = [&](Point p) { return n == 2 ? Point(p.x + kSecondFingerOffset, p.y) : Point(); };
  View* hit = Send(win, TouchPhase::Began, start, n, other(start));
  if (!hit) return nullptr;
  // 0.3 s gives 18 steps and 0.1 s gives 6. The minimum of one keeps a zero duration from dividing
  // by zero and still sends one move.
  int steps = std::max(1, static_cast<int>(std::lround(duration * 60)));
  for (int i = 1; i <= steps; ++i) {
    // Time passes before each move, so the last one falls at `duration`, exactly on the end point.
    advance(duration / steps);
    Point p(start.x + dx * i / steps, start.y + dy * i / steps);
    Send(win, TouchPhase::Moved, p, n, other(p));
  }
  // No moves are sent during the hold, so the finger rests before it lifts.
  if (hold > 0) advance(hold);
  Point end(start.x + dx, start.y + dy);
  Send(win, TouchPhase::Ended, end, n, other(end));
  return hit;
}

View* UITestDriver::pinch(View* v, Point center, double fromSpread, double toSpread,
                          double duration) {
  settle();
  if (!isVisible(v) || Application::shared().isIgnoringInteractionEvents()) return nullptr;
  Window* win = v->window();
  std::shared_ptr<View> keep = win->weak_from_this().lock();
  Point c = v->convertPointTo(center, nullptr);
  // The fingers sit half the spread either side of the centre: with c.x 160 and spread 100, at 110
  // and 210. Their midpoint stays put throughout.
  auto send = [&](TouchPhase phase, double spread) {
    return Send(win, phase, Point(c.x - spread / 2, c.y), 2, Point(c.x + spread / 2, c.y));
  };
  View* hit = send(TouchPhase::Began, fromSpread);
  if (!hit) return nullptr;
  int steps = std::max(1, static_cast<int>(std::lround(duration * 60)));
  for (int i = 1; i <= steps; ++i) {
    advance(duration / steps);
    // Linear in the step: from 100 to 200 in 18 steps, step 9 gives 150.
    send(TouchPhase::Moved, fromSpread + (toSpread - fromSpread) * i / steps);
  }
  send(TouchPhase::Ended, toSpread);
  return hit;
}

View* UITestDriver::fling(View* v, double dx, double dy) {
  return v ? drag(v, v->bounds().center(), dx, dy, 0.1) : nullptr;
}

View* UITestDriver::pan(View* v, double dx, double dy, double duration) {
  return v ? drag(v, v->bounds().center(), dx, dy, duration) : nullptr;
}

View* UITestDriver::swipe(View* v, unsigned direction) {
  double dx = 0, dy = 0;
  // One direction wins when several bits are set, in the order right, left, down, up. With none
  // set, the finger goes down, moves by nothing and lifts.
  if (direction & SwipeRight) dx = 120;
  else if (direction & SwipeLeft) dx = -120;
  else if (direction & SwipeDown) dy = 120;
  else if (direction & SwipeUp) dy = -120;
  return pan(v, dx, dy, 0.1);
}

namespace {
// Falls back to the other windows when the key window has no first responder, so typing can reach
// a field outside it.
View* Responder() {
  Window* key = Application::shared().keyWindow();
  if (key && key->firstResponder()) return key->firstResponder();
  for (Window* w : SearchOrder())
    if (w->firstResponder()) return w->firstResponder();
  return nullptr;
}
}  // namespace

bool UITestDriver::pressKey(Key k) {
  settle();
  for (Window* w : SearchOrder()) {
    // SearchOrder drops only a hidden key window; the others are checked here.
    if (w->isHidden()) continue;
    if (w->sendKey(k)) {
      RunLoop::Main().RunPending();
      return true;
    }
  }
  return false;
}

bool UITestDriver::type(const std::string& utf8) {
  View* r = Responder();
  if (!r) return false;
  // The whole string arrives in one insertText call, not character by character.
  r->insertText(utf8);
  RunLoop::Main().RunPending();
  return true;
}

bool UITestDriver::backspace(int times) {
  for (int i = 0; i < times; ++i) {
    // Looked up on each pass, as a deletion may change the responder. If it is lost midway the
    // answer is false, though earlier deletions stand.
    View* r = Responder();
    if (!r) return false;
    r->deleteBackward();
  }
  RunLoop::Main().RunPending();
  return true;
}

bool UITestDriver::pressReturn() {
  View* r = Responder();
  if (!r) return false;
  r->returnKey();
  RunLoop::Main().RunPending();
  return true;
}

void UITestDriver::advance(double seconds) {
  if (seconds > 0) RunLoop::Main().RunFor(seconds);
  else RunLoop::Main().RunPending();
}

bool UITestDriver::waitUntil(const std::function<bool()>& done, double timeout) {
  // A condition that already holds returns without running the loop.
  if (done()) return true;
  return RunLoop::Main().RunUntil(done, timeout);
}

void UITestDriver::settle() {
  // Due work comes first because it may mark views for layout; work that the layout itself queues
  // waits for the next run.
  RunLoop::Main().RunPending();
  for (Window* w : Application::shared().windows()) w->layoutIfNeeded();
}

}  // namespace qx::ui
