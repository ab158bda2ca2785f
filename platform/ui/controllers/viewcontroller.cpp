// View controllers: lazy view loading, the appearance state machine and modal presentation.
//
// Appearance:  Disappeared --begin(true)--> Appearing --end--> Appeared
//              Appeared --begin(false)--> Disappearing --end--> Disappeared
// A begin that asks for the state already reached (or being reached) is dropped, and an end
// with no transition in progress does nothing, so containers may call freely and a screen
// still hears every will/did exactly once per change. Children shown by a controller get the
// same calls right after it (parent first, as the phone orders them).
#include "platform/ui/controllers/viewcontroller.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/animation.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace qx::ui {

// ---- Bar items.

BarButtonItem::BarButtonItem(const std::string& title, Style style, Action action)
    : title_(title), action_(std::move(action)), style_(style) {}
BarButtonItem::BarButtonItem(ImagePtr image, Style style, Action action)
    : image_(std::move(image)), action_(std::move(action)), style_(style) {}
BarButtonItem::BarButtonItem(ViewPtr customView) : customView_(std::move(customView)) {}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const std::string& title, Action action) {
  return std::make_shared<BarButtonItem>(title, Style::Plain, std::move(action));
}
std::shared_ptr<BarButtonItem> BarButtonItem::withImage(ImagePtr image, Action action) {
  return std::make_shared<BarButtonItem>(std::move(image), Style::Plain, std::move(action));
}
std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(ViewPtr view) {
  return std::make_shared<BarButtonItem>(std::move(view));
}

void BarButtonItem::trigger() {
  if (!enabled_ || !action_) return;
  Action a = action_;  // the action may replace itself or drop the item
  a(*this);
}

// Each setter here stores its value before calling changed(), so anything that reads the item back
// during that call gets the new value. The unnamed bool some of them take is ignored.
void NavigationItem::setTitle(const std::string& t) { title_ = t; changed(); }
void NavigationItem::setTitleView(ViewPtr v) { titleView_ = std::move(v); changed(); }
void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr item, bool) { left_ = std::move(item); changed(); }
void NavigationItem::setRightBarButtonItem(BarButtonItemPtr item, bool) { right_ = std::move(item); changed(); }
void NavigationItem::setBackBarButtonItem(BarButtonItemPtr item) { back_ = std::move(item); changed(); }
void NavigationItem::setHidesBackButton(bool h, bool) { hidesBack_ = h; changed(); }

// ---- The controller.

ViewController::ViewController() = default;

// Children, the presented controller and the view point back here with raw pointers and may
// outlive this controller through other owners, so each link is cleared. The view is released only
// if it still names this controller, since another may have taken it over.
ViewController::~ViewController() {
  if (animation_) CancelAnimation(animation_);
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  for (auto& c : children_) c->parent_ = nullptr;
  if (presented_) presented_->presenting_ = nullptr;
}

// Loads on first use. While loadView() runs, loading_ makes a nested view() call return what is
// set so far, possibly null, instead of recursing. It is cleared before viewDidLoad(), which can
// call view() freely because view_ is set by then.
View* ViewController::view() {
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    // An override of loadView() may set nothing; a plain white view stands in, so callers can use
    // the result without a null check.
    if (!view_) {
      auto v = std::make_shared<View>(Screen::applicationFrame());
      v->setBackgroundColor(Color::whiteColor());
      view_ = v;
    }
    view_->setViewController(this);
    loading_ = false;
    viewDidLoad();
  }
  return view_.get();
}

ViewPtr ViewController::viewPtr() {
  view();
  return view_;
}

// Passing null unloads the view: the next view() call runs loadView() and viewDidLoad() again.
void ViewController::setView(ViewPtr v) {
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  view_ = std::move(v);
  if (view_) view_->setViewController(this);
}

void ViewController::loadView() {
  auto v = std::make_shared<View>(Screen::applicationFrame());
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
}

// Also overwrites titles set separately on the navigation item or the tab bar item, so a differing
// one must be set afterwards.
void ViewController::setTitle(const std::string& t) {
  title_ = t;
  navigationItem_.setTitle(t);
  tabBarItem_.setTitle(t);
}

// Counts only children whose view is already loaded and sits somewhere under this one; it loads
// nothing itself. The result keeps the order of children_, and its raw pointers are good only
// while those children are owned elsewhere.
std::vector<ViewController*> ViewController::childrenForAppearance() {
  std::vector<ViewController*> out;
  if (!view_) return out;
  for (auto& c : children_) {
    if (c->view_ && c->view_->isDescendantOf(view_.get())) out.push_back(c.get());
  }
  return out;
}

// A begin in the opposite direction may interrupt a transition: begin(false) during Appearing
// moves to Disappearing, and the next end gives viewDidDisappear, with no viewDidAppear in
// between.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing && (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared)) return;
  if (!appearing && (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared)) return;
  // A hook may drop the last owner, so the controller holds itself until the call returns. Unlike
  // shared_from_this(), this form gives null instead of throwing when no shared_ptr owns it.
  auto keep = weak_from_this().lock();
  // Loading comes before the state change and the hook, so viewDidLoad() always precedes the first
  // viewWillAppear().
  view();
  pendingAnimated_ = animated;
  appearance_ = appearing ? Appearance::Appearing : Appearance::Disappearing;
  if (appearing) viewWillAppear(animated); else viewWillDisappear(animated);
  // The children are gathered after the hook has run, so a child view added in viewWillAppear() is
  // included.
  for (ViewController* c : childrenForAppearance()) c->beginAppearanceTransition(appearing, animated);
}

// The state left by begin chooses the hook, and the animated flag saved there is passed on. A
// child added during viewDidAppear() has no transition open, so the end it receives here does
// nothing.
void ViewController::endAppearanceTransition() {
  auto keep = weak_from_this().lock();
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(pendingAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(pendingAnimated_);
  } else {
    return;
  }
  for (ViewController* c : childrenForAppearance()) c->endAppearanceTransition();
}

// The search skips this controller itself, so a navigation controller asking gets the one
// enclosing it, or null.
NavigationController* ViewController::navigationController() const {
  for (const ViewController* c = this; c; c = c->parent_) {
    if (c != this) {
      if (auto* n = dynamic_cast<NavigationController*>(const_cast<ViewController*>(c))) return n;
    }
  }
  return nullptr;
}

TabBarController* ViewController::tabBarController() const {
  for (const ViewController* c = this; c; c = c->parent_) {
    if (c != this) {
      if (auto* t = dynamic_cast<TabBarController*>(const_cast<ViewController*>(c))) return t;
    }
  }
  return nullptr;
}

// Adopting only links the controllers: the child's view is not added, and only the will-move hook
// is called. A child held by another parent leaves that one first, hearing both of its null moves.
void ViewController::addChildViewController(const ViewControllerPtr& child) {
  if (!child || child.get() == this) return;
  if (child->parent_ == this) return;
  auto keep = child;
  child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = this;
}

// Must be called on a controller owned by a shared_ptr, or shared_from_this() throws. The extra
// reference matters because the erase may drop the last owner while parent_ and the final hook are
// still to come. The view stays where it is.
void ViewController::removeFromParentViewController() {
  ViewController* p = parent_;
  if (!p) return;
  auto keep = shared_from_this();
  willMoveToParentViewController(nullptr);
  auto& v = p->children_;
  v.erase(std::remove_if(v.begin(), v.end(), [this](const ViewControllerPtr& c) { return c.get() == this; }),
          v.end());
  parent_ = nullptr;
  didMoveToParentViewController(nullptr);
}

// Swaps the whole list, calling hooks only for those that change. From [A, B] to [A, C]: B hears
// will-move to null, C will-move to this, the list is replaced, B hears did-move to null, then C
// did-move to this; A hears nothing. With keepLeaversLinked, B keeps its parent until
// finishLeaving() is called for it.
void ViewController::replaceChildren(std::vector<ViewControllerPtr> children, bool keepLeaversLinked) {
  std::vector<ViewControllerPtr> old = children_;  // keeps the leavers alive to the end
  std::vector<ViewControllerPtr> arriving;
  for (auto& c : old) {
    if (std::find(children.begin(), children.end(), c) == children.end()) {
      c->willMoveToParentViewController(nullptr);
    }
  }
  for (auto& c : children) {
    if (std::find(old.begin(), old.end(), c) == old.end()) {
      if (c->parent_ && c->parent_ != this) c->removeFromParentViewController();
      c->willMoveToParentViewController(this);
      c->parent_ = this;
      arriving.push_back(c);
    }
  }
  // The new list must be in place before finishLeaving(), which refuses any child it still finds
  // in children_.
  children_ = children;
  for (auto& c : old) {
    if (std::find(children.begin(), children.end(), c) == children.end() && !keepLeaversLinked) {
      finishLeaving(*c);
    }
  }
  for (auto& c : arriving) c->didMoveToParentViewController(this);
}

// May be called late, so it first checks that the child has not meanwhile gone to another parent
// or been put back.
void ViewController::finishLeaving(ViewController& child) {
  if (child.parent_ != this) return;
  if (std::find_if(children_.begin(), children_.end(),
                   [&child](const ViewControllerPtr& c) { return c.get() == &child; }) != children_.end()) {
    return;  // it came back
  }
  child.parent_ = nullptr;
  child.didMoveToParentViewController(nullptr);
}

// Climbs to the outermost parent, then to the top of what that one presents. A screen inside a
// container therefore presents from the container, or from the modal controller already covering
// it.
ViewController* ViewController::presentationHost() {
  ViewController* h = this;
  while (h->parent_) h = h->parent_;
  while (h->presented_) h = h->presented_.get();
  return h;
}

void ViewController::presentViewController(const ViewControllerPtr& vc, bool animated,
                                           std::function<void()> completion) {
  // A controller that is already presented or has a parent is refused, and completion is not run.
  if (!vc || vc->presenting_ || vc->parent_) return;
  ViewController* host = presentationHost();
  if (host == vc.get()) return;
  host->presented_ = vc;
  vc->presenting_ = host;
  View* hostView = host->view();
  Window* w = hostView->window();
  View* v = vc->view();
  if (w) {
    Rect b = w->bounds();
    // An animated view starts just below the window: in one 480 points high it begins at y = 480
    // and slides up to 0.
    v->setFrame(animated ? Rect(0, b.height(), b.width(), b.height()) : b);
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    w->addSubview(vc->view_);
  }
  vc->beginAppearanceTransition(true, animated);
  host->beginAppearanceTransition(false, animated);
  // With no window there is nothing to slide in, so the transition ends and completion runs before
  // this call returns.
  if (!animated || !w) {
    vc->finishPresent(animated, std::move(completion));
    return;
  }
  // The animation holds the controller weakly, so a slide does not keep it alive.
  std::weak_ptr<ViewController> weak = vc;
  double height = w->bounds().height();
  vc->animation_ = Animate(
      kTransitionDuration,
      [weak, height](double t) {
        if (auto c = weak.lock()) {
          Rect f = c->view_->frame();
          c->view_->setFrame(Rect(f.x(), Lerp(height, 0, t), f.width(), f.height()));
        }
      },
      [weak, completion](bool) {
        if (auto c = weak.lock()) {
          // Cleared before finishPresent(), so a completion that dismisses at once does not try to
          // cancel a slide that has ended.
          c->animation_ = 0;
          c->finishPresent(true, completion);
        }
      });
}

void ViewController::finishPresent(bool animated, std::function<void()> completion) {
  (void)animated;
  auto keep = shared_from_this();
  // The window may have changed size during the slide, for instance by rotating, so the frame is
  // fitted again.
  if (view_ && view_->window()) view_->setFrame(view_->window()->bounds());
  if (presenting_ && presenting_->view_ && presenting_->view_->superview()) {
    presenting_->view_->setHidden(true);  // covered: neither drawn nor touched
  }
  endAppearanceTransition();
  if (presenting_) presenting_->endAppearanceTransition();
  if (completion) completion();
}

// Works from either side. If A presents B and B presents C, calling this on B or on C removes C,
// while calling it on A removes both. With nothing to dismiss, completion still runs.
void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  if (!presented_) {
    if (presenting_) presenting_->dismissViewController(animated, std::move(completion));
    else if (completion) completion();
    return;
  }
  ViewControllerPtr p = presented_;
  if (p->animation_) CancelAnimation(p->animation_);  // finish a present still sliding in
  // Whatever sits on top goes first, without animation. That makes p appear again briefly, so its
  // own will-disappear below is not dropped as a repeat.
  if (p->presented_) p->dismissViewController(false);
  auto keepSelf = shared_from_this();
  // finishPresent() hid this view; it must show again before the slide uncovers it.
  if (view_) view_->setHidden(false);
  p->beginAppearanceTransition(false, animated);
  beginAppearanceTransition(true, animated);
  std::weak_ptr<ViewController> weakHost = keepSelf;
  // Holding p strongly keeps it alive until its last hook, while the host may go away meanwhile.
  // Both links are cleared before completion, so completion may present the same controller again.
  auto finish = [weakHost, p, completion]() {
    if (p->view_) p->view_->removeFromSuperview();
    p->endAppearanceTransition();
    auto host = weakHost.lock();
    if (host) {
      host->endAppearanceTransition();
      if (host->presented_ == p) host->presented_.reset();
    }
    p->presenting_ = nullptr;
    if (completion) completion();
  };
  Window* w = p->view_ ? p->view_->window() : nullptr;
  if (!animated || !w) {
    finish();
    return;
  }
  double height = w->bounds().height();
  p->animation_ = Animate(
      kTransitionDuration,
      [p, height](double t) {
        Rect f = p->view_->frame();
        p->view_->setFrame(Rect(f.x(), Lerp(0, height, t), f.width(), f.height()));
      },
      [p, finish](bool) {
        p->animation_ = 0;
        finish();
      });
}

// ---- Rotation.

namespace {
// The device value is what was last asked for; the interface value follows only when the shown
// screen allows it, so the two can differ.
int g_deviceOrientation = InterfaceOrientationPortrait;
int g_interfaceOrientation = InterfaceOrientationPortrait;
}  // namespace

int ViewController::deviceOrientation() { return g_deviceOrientation; }
int ViewController::interfaceOrientation() { return g_interfaceOrientation; }

// Values outside the range are ignored. The new one is stored before the attempt, so a refused
// turn is remembered and a later attempt can still carry it out.
void ViewController::setDeviceOrientation(int orientation) {
  if (orientation < InterfaceOrientationPortrait || orientation > InterfaceOrientationLandscapeLeft)
    return;
  g_deviceOrientation = orientation;
  attemptRotationToDeviceOrientation();
}

void ViewController::resetOrientation() {
  g_deviceOrientation = g_interfaceOrientation = InterfaceOrientationPortrait;
}

// Walks from the root to the front, preferring a presented controller to children and otherwise
// taking the last shown child. A root showing N showing S gives [root, N, S]; once the root
// presents M it gives [root, M].
std::vector<ViewController*> ViewController::shownChain() {
  std::vector<ViewController*> chain;
  Window* window = Application::shared().keyWindow();
  if (!window) return chain;
  for (ViewController* c = window->rootViewController(); c;) {
    chain.push_back(c);
    if (c->presentedViewController()) {
      c = c->presentedViewController();
      continue;
    }
    std::vector<ViewController*> shown = c->childrenForAppearance();
    c = shown.empty() ? nullptr : shown.back();
  }
  return chain;
}

ViewController* ViewController::decidingController() {
  std::vector<ViewController*> chain = shownChain();
  return chain.empty() ? nullptr : chain.back();
}

// Only the last controller in the chain is asked, but all of them hear the hooks. The mask holds
// one bit per orientation: for a value of 3, bit 8 must be set.
void ViewController::attemptRotationToDeviceOrientation() {
  const int to = g_deviceOrientation;
  const int from = g_interfaceOrientation;
  if (to == from) return;
  Window* window = Application::shared().keyWindow();
  std::vector<ViewController*> chain = shownChain();
  if (chain.empty()) return;
  const ViewController* decider = chain.back();
  if (!decider->shouldAutorotate() || !(decider->supportedInterfaceOrientations() & (1u << to)))
    return;
  for (ViewController* c : chain) c->willRotateToInterfaceOrientation(to, kRotationDuration);
  // Set between the hooks, so will-rotate still reads the old orientation while the layout below
  // reads the new one.
  g_interfaceOrientation = to;
  // Only a turn between portrait and landscape swaps the sides, 320 x 480 becoming 480 x 320; a
  // half turn keeps the frame.
  if (IsLandscape(to) != IsLandscape(from)) {
    const Rect f = window->frame();
    window->setFrame(Rect(f.x(), f.y(), f.height(), f.width()));
    window->layoutIfNeeded();
  }
  // Both hooks run at once, without waiting for the duration they are given.
  for (ViewController* c : chain) c->willAnimateRotationToInterfaceOrientation(to, kRotationDuration);
  for (ViewController* c : chain) c->didRotateFromInterfaceOrientation(from);
}

// ---- The window's root controller (declared by the core's Window).

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
  // Setting the same root again does nothing. Otherwise the old root goes through its whole
  // disappearance before the new one's view is requested.
  if (vc == root_) return;
  std::shared_ptr<ViewController> old = root_;
  if (old) {
    old->beginAppearanceTransition(false, false);
    if (old->view_ && old->view_->superview() == this) old->view_->removeFromSuperview();
    old->endAppearanceTransition();
  }
  root_ = vc;
  if (!vc) return;
  View* v = vc->view();
  v->setFrame(bounds());
  v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // Added before the appearance calls, so the view is already in the window when viewWillAppear()
  // runs.
  addSubview(vc->view_);
  vc->beginAppearanceTransition(true, false);
  vc->endAppearanceTransition();
}

}  // namespace qx::ui
