// Mouse and keyboard into touches and keys. Every event goes through the same window entry
// points the test driver uses, then the loop's due work runs, so gestures, scrolling and
// pull-to-refresh behave in the window as they do in headless runs.
#include "platform/ui/window/desktopinput.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/scrollview.h"
#include "platform/ui/window.h"

namespace qx::ui {

namespace {

bool Shown(const View* v) {
  for (const View* p = v; p; p = p->superview())
    if (p->isHidden() || p->alpha() <= 0) return false;
  return true;
}

// Visible windows from the top level down.
std::vector<Window*> TopDown() {
  std::vector<Window*> all = Application::shared().windows();
  std::reverse(all.begin(), all.end());
  all.erase(std::remove_if(all.begin(), all.end(), [](Window* w) { return w->isHidden(); }),
            all.end());
  return all;
}

// A window with no views and no colour of its own shows nothing: a click there is meant for
// what the screen shows, the windows beneath (an overlay's window left behind, emptied).
bool ShowsNothing(const Window* w) {
  return w->subviews().empty() && !w->rootViewController() && w->backgroundColor().isClear();
}

Point InWindow(const Window* w, Point screen) {
  return Point(screen.x - w->frame().x(), screen.y - w->frame().y());
}

// The last navigation bar in painting order is the one on top.
void CollectBars(View* v, std::vector<NavigationBar*>* out) {
  if (v->isHidden() || v->alpha() <= 0) return;
  if (auto* bar = dynamic_cast<NavigationBar*>(v)) out->push_back(bar);
  for (auto& s : v->subviews()) CollectBars(s.get(), out);
}

NavigationController* OwnerOf(NavigationBar* bar) {
  for (View* v = bar; v; v = v->superview())
    if (auto* nc = dynamic_cast<NavigationController*>(v->viewController())) return nc;
  return nullptr;
}

bool CanScroll(const ScrollView& sv, bool vertical) {
  Point lo = sv.minContentOffset(), hi = sv.maxContentOffset();
  return sv.isScrollEnabled() && (vertical ? hi.y > lo.y : hi.x > lo.x);
}

}  // namespace

// Counter-clockwise (Left), the screen's right edge becomes the window's top: (x, y) goes to
// (y, w - x). Clockwise, its left edge does: (x, y) goes to (h - y, x).
Point TurnPoint(Point p, ScreenTurn turn, Size screen) {
  switch (turn) {
    case ScreenTurn::Left: return Point(p.y, screen.width - p.x);
    case ScreenTurn::Right: return Point(screen.height - p.y, p.x);
    case ScreenTurn::Upright: break;
  }
  return p;
}

Point UnturnPoint(Point p, ScreenTurn turn, Size screen) {
  switch (turn) {
    case ScreenTurn::Left: return Point(screen.width - p.y, p.x);
    case ScreenTurn::Right: return Point(p.y, screen.height - p.x);
    case ScreenTurn::Upright: break;
  }
  return p;
}

Rect TurnRect(const Rect& r, ScreenTurn turn, Size screen) {
  if (turn == ScreenTurn::Upright) return r;
  Point a = TurnPoint(r.origin, turn, screen);
  Point b = TurnPoint(Point(r.x() + r.width(), r.y() + r.height()), turn, screen);
  return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

DesktopInput::~DesktopInput() { cancelTouch(); }

View* DesktopInput::FindResponder() {
  Window* key = Application::shared().keyWindow();
  if (key && !key->isHidden() && key->firstResponder()) return key->firstResponder();
  for (Window* w : TopDown())
    if (w->firstResponder()) return w->firstResponder();
  return nullptr;
}

View* DesktopInput::FindBackControl() {
  std::vector<Window*> above;
  for (Window* w : TopDown()) {
    std::vector<NavigationBar*> bars;
    CollectBars(w, &bars);
    if (bars.empty()) {
      above.push_back(w);
      continue;
    }
    NavigationBar* bar = bars.back();
    View* control = nullptr;
    NavigationController* nc = OwnerOf(bar);
    if (bar->backButton() && Shown(bar->backButton())) {
      control = bar->backButton();
    } else if (bar->leftItemView() && Shown(bar->leftItemView()) && nc &&
               (nc->viewControllers().size() > 1 || nc->presentingViewController())) {
      // A left item goes back where there is somewhere to go: a pushed screen, or a presented
      // stack's first screen, which the item closes.
      control = bar->leftItemView();
    }
    // A window above that shows something where the control is (an overlay) hides it: the
    // key is the overlay's, as a click there would be.
    if (control) {
      Point at = control->convertPointTo(control->bounds().center(), nullptr);
      for (Window* over : above) {
        if (ShowsNothing(over)) continue;
        Point local = InWindow(over, Point(at.x + w->frame().x(), at.y + w->frame().y()));
        if (over->hitTest(Point(local.x + over->bounds().x(), local.y + over->bounds().y()))) return nullptr;
      }
    }
    return control;
  }
  return nullptr;
}

bool DesktopInput::handle(const SDL_Event& e) {
  bool changed = false;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) return false;
      changed = mouseDown(toPoints(e.button.x, e.button.y));
      break;
    case SDL_MOUSEMOTION:
      changed = mouseMoved(toPoints(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) return false;
      changed = mouseUp(toPoints(e.button.x, e.button.y));
      break;
    case SDL_MOUSEWHEEL: {
      double dx = e.wheel.preciseX, dy = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
      }
      changed = wheel(toPoints(e.wheel.mouseX, e.wheel.mouseY), dx, dy);
      break;
    }
    case SDL_TEXTINPUT:
      if (View* r = FindResponder()) {
        r->insertText(e.text.text);
        changed = true;
      }
      break;
    case SDL_KEYDOWN:
      changed = key(e.key);
      break;
    case SDL_WINDOWEVENT:
      // While the button is held SDL keeps the mouse, but another window taking the focus
      // ends the touch: the release will never come.
      if (e.window.event != SDL_WINDOWEVENT_FOCUS_LOST || !hasTouch()) return false;
      cancelTouch();
      changed = true;
      break;
    default:
      return false;
  }
  RunLoop::Main().RunPending();
  return changed;
}

bool DesktopInput::mouseDown(Point p) {
  pointer_ = p;
  if (hasTouch()) cancelTouch();
  if (Application::shared().isIgnoringInteractionEvents()) return false;
  for (Window* w : TopDown()) {
    if (ShowsNothing(w)) continue;
    std::shared_ptr<View> keep = w->weak_from_this().lock();
    if (w->sendTouch(TouchPhase::Began, InWindow(w, p))) {
      touchWindow_ = keep;
      return true;
    }
  }
  return false;
}

bool DesktopInput::mouseMoved(Point p) {
  pointer_ = p;
  if (!hasTouch()) return false;
  auto* w = static_cast<Window*>(touchWindow_.get());
  if (!w->hasActiveTouch()) return false;
  w->sendTouch(TouchPhase::Moved, InWindow(w, p));
  return true;
}

bool DesktopInput::mouseUp(Point p) {
  pointer_ = p;
  if (!hasTouch()) return false;
  std::shared_ptr<View> keep = std::move(touchWindow_);
  touchWindow_.reset();
  auto* w = static_cast<Window*>(keep.get());
  if (w->hasActiveTouch()) w->sendTouch(TouchPhase::Ended, InWindow(w, p));
  return true;
}

void DesktopInput::cancelTouch() {
  if (!touchWindow_) return;
  std::shared_ptr<View> keep = std::move(touchWindow_);
  touchWindow_.reset();
  auto* w = static_cast<Window*>(keep.get());
  if (w->hasActiveTouch()) w->sendTouch(TouchPhase::Cancelled, InWindow(w, pointer_));
}

bool DesktopInput::wheel(Point at, double dx, double dy) {
  pointer_ = at;
  if (Application::shared().isIgnoringInteractionEvents() || hasTouch()) return false;
  for (Window* w : TopDown()) {
    if (ShowsNothing(w)) continue;
    Point local = InWindow(w, at);
    View* hit = w->hitTest(Point(local.x + w->bounds().x(), local.y + w->bounds().y()));
    if (!hit) continue;
    // The innermost scroll view that can move along the wheel's axis; a horizontal pager
    // inside a vertical list passes a vertical wheel on to the list.
    bool vertical = std::fabs(dy) >= std::fabs(dx);
    for (View* v = hit; v; v = v->superview()) {
      auto* sv = dynamic_cast<ScrollView*>(v);
      if (!sv || !CanScroll(*sv, vertical)) continue;
      Point lo = sv->minContentOffset(), hi = sv->maxContentOffset();
      Point o = sv->contentOffset();
      // Wheel up (positive) shows what lies above: the offset falls.
      if (vertical) o.y = std::clamp(o.y - dy * kWheelStep, lo.y, hi.y);
      else o.x = std::clamp(o.x + dx * kWheelStep, lo.x, hi.x);
      if (o.x == sv->contentOffset().x && o.y == sv->contentOffset().y) return false;
      sv->setContentOffset(o, false);
      return true;
    }
    return false;
  }
  return false;
}

bool DesktopInput::key(const SDL_KeyboardEvent& k) {
  switch (k.keysym.sym) {
    case SDLK_BACKSPACE:
      if (View* r = FindResponder()) {
        r->deleteBackward();
        return true;
      }
      return false;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (k.repeat) return false;
      if (View* r = FindResponder()) {
        r->returnKey();
        return true;
      }
      return false;
    case SDLK_ESCAPE: {
      if (k.repeat || hasTouch() || Application::shared().isIgnoringInteractionEvents()) return false;
      // What is open over a screen (a note being written, a picture shown full screen) closes
      // before the screen goes back: the views the key reaches are asked first.
      if (sendKey(Key::Escape)) return true;
      View* back = FindBackControl();
      if (!back) return false;
      Window* w = back->window();
      std::shared_ptr<View> keep = w->weak_from_this().lock();
      Point at = back->convertPointTo(back->bounds().center(), nullptr);
      if (!w->sendTouch(TouchPhase::Began, at)) return false;
      w->sendTouch(TouchPhase::Ended, at);
      return true;
    }
    case SDLK_F12:
      if (!k.repeat && onScreenshot_) onScreenshot_();
      return false;
    case SDLK_LEFT: return sendKey(Key::Left);
    case SDLK_RIGHT: return sendKey(Key::Right);
    case SDLK_UP: return sendKey(Key::Up);
    case SDLK_DOWN: return sendKey(Key::Down);
    case SDLK_PAGEUP: return sendKey(Key::PageUp);
    case SDLK_PAGEDOWN: return sendKey(Key::PageDown);
    default:
      return false;
  }
}

bool DesktopInput::sendKey(Key k) {
  // A key held down repeats, as on a desktop; a finger still down keeps the screen.
  if (hasTouch() || Application::shared().isIgnoringInteractionEvents()) return false;
  for (Window* w : TopDown())
    if (w->sendKey(k)) return true;
  return false;
}

}  // namespace qx::ui
