// Navigation stack and bar. The stack changes at once (viewControllers() is the new one as
// soon as push/pop returns); the views follow in one transition:
//   startTransition: will-disappear(from), will-appear(to), delegate willShow, slide starts
//   finishTransition: from's view leaves, did-disappear(from), did-appear(to), didShow,
//                     popped controllers released (their destructors run here)
// A new push or pop while a slide runs finishes that slide first, so at most one is in flight.
#include "platform/ui/controllers/navigationcontroller.h"

#include <cairo.h>

#include <algorithm>

#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/containerview.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace qx::ui {

// ---- NavigationBar.

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
  translucent_ = Device::systemVersionNumber() >= 7;
  setAutoresizingMask(FlexibleWidth);
  // No title or item views exist yet, so the look lands in the colour and font fields; show() and
  // viewForItem() read those when they build the views.
  applyLook(defaultLook());
}

NavigationBarLook& NavigationBar::defaultLook() {
  // One shared object for the whole process. Changing it does not touch bars that already exist:
  // they take it up when they next enter a window.
  static NavigationBarLook look;
  return look;
}

// Title and item values go through the setters rather than straight into the fields, so that views
// already on the bar are restyled too.
void NavigationBar::applyLook(const NavigationBarLook& look) {
  if (look.barTintColor) barTint_ = *look.barTintColor;
  if (look.backgroundImage) background_ = *look.backgroundImage;
  if (look.titleColor) setTitleColor(*look.titleColor);
  if (look.titleFont) setTitleFont(*look.titleFont);
  if (look.itemColor) setItemColor(*look.itemColor);
}

void NavigationBar::willMoveToWindow(Window* newWindow) {
  // Runs on entering a window, not on leaving one (null window). Each field set in the default
  // look overwrites what was set on this bar before, so a per-bar colour has to be applied after
  // this point to win over it.
  if (newWindow) applyLook(defaultLook());
}

void NavigationBar::setTitleColor(const Color& c) {
  titleColor_ = c;
  // The cast is what tells a text title from other title views. A Label that the item supplied as
  // its own title view passes it too and is recoloured.
  if (auto* l = dynamic_cast<Label*>(titleView_.get())) l->setTextColor(c);
}

void NavigationBar::setTitleFont(const Font& f) {
  titleFont_ = f;
  if (auto* l = dynamic_cast<Label*>(titleView_.get())) l->setFont(f);
  setNeedsLayout();
}

void NavigationBar::setItemColor(const Color& c) {
  itemColor_ = c;
  // Any of the three may be null; dynamic_cast of a null pointer gives null, so absent views drop
  // out along with custom views that are not buttons.
  for (View* v : {leftView_.get(), rightView_.get(), static_cast<View*>(backButton_.get())}) {
    if (auto* b = dynamic_cast<Button*>(v)) b->setTitleColor(c);
  }
}

void NavigationBar::setTranslucent(bool t) {
  translucent_ = t;
  // NavigationController::childFrame() depends on translucency: the child's view either runs under
  // the bar or starts below it. The superview's layout is what moves it.
  if (superview()) superview()->setNeedsLayout();
}

void NavigationBar::clear() {
  for (ViewPtr* v : {&titleView_, &leftView_, &rightView_}) {
    // A title or custom view belongs to its item and may by now sit in another bar. The superview
    // check keeps this bar from pulling it out of there.
    if (*v && (*v)->superview() == this) (*v)->removeFromSuperview();
    v->reset();
  }
  if (backButton_) backButton_->removeFromSuperview();
  backButton_.reset();
  leftItem_.reset();
  rightItem_.reset();
}

void NavigationBar::subviewContentSizeChanged(View& subview) {
  if (&subview == titleView_.get() || &subview == leftView_.get() || &subview == rightView_.get())
    setNeedsLayout();
}

void NavigationBar::itemChanged(const BarButtonItem* item) {
  for (auto [shown, view] : {std::make_pair(&leftItem_, &leftView_), std::make_pair(&rightItem_, &rightView_)}) {
    // The pointer is compared and not dereferenced, so a late call for an item this bar has
    // dropped matches nothing here.
    if (!*shown || shown->get() != item) continue;
    ViewPtr fresh = viewForItem(*shown);
    // An item with a custom view gives back the same view each time. It stays where it is; plain
    // items get a new button, which replaces the old one below.
    if (fresh == *view) continue;
    if (*view && (*view)->superview() == this) (*view)->removeFromSuperview();
    *view = fresh;
    if (fresh) addSubview(fresh);
  }
  setNeedsLayout();
}

ViewPtr NavigationBar::viewForItem(const BarButtonItemPtr& item) {
  if (!item) return nullptr;
  if (item->customView()) {
    ViewPtr v = item->customView();
    // A custom view that already has a size keeps it; an empty one would otherwise be laid out
    // with no area, since layoutSubviews() takes item sizes from their frames.
    if (v->frame().isEmpty()) v->sizeToFit();
    return v;
  }
  auto b = std::make_shared<Button>(Rect(), ButtonType::System);
  b->setTitle(item->title());
  b->setTitleColor(itemColor_);
  b->setTitleColor(itemColor_.withAlpha(0.4), StateDisabled);
  b->titleLabel()->setFont(item->style() == BarButtonItem::Style::Done ? Font::boldSystemFont(17)
                                                                      : Font::systemFont(17));
  if (item->image()) b->setImage(item->image());
  b->setEnabled(item->isEnabled());
  Size s = b->sizeThatFits(Size(160, kHeight));
  // The measured width plus 10 points of padding, capped at 160: a button measuring 70 becomes 80
  // wide, one measuring 158 becomes 160. The height is the bar's full height.
  b->setFrame(Rect(0, 0, std::min(160.0, s.width + 10), kHeight));
  // The button holds its item weakly, so a button that outlives the item does nothing when tapped.
  std::weak_ptr<BarButtonItem> weak = item;
  b->addAction(TouchUpInside, [weak](Control&) {
    if (auto i = weak.lock()) i->trigger();
  });
  return b;
}

void NavigationBar::show(NavigationItem* top, bool showBack, const std::string& backTitle,
                         std::function<void()> onBack) {
  // The old views go first, so a null `top` leaves an empty bar, and a title view shared by the
  // old and new content is detached before it is added again.
  clear();
  if (!top) return;
  if (top->titleView()) {
    titleView_ = top->titleView();
  } else {
    auto l = std::make_shared<Label>();
    l->setText(top->title());
    l->setFont(titleFont_);
    l->setTextColor(titleColor_);
    l->setTextAlignment(TextAlignment::Center);
    l->setBackgroundColor(Color::clear());
    titleView_ = l;
  }
  addSubview(titleView_);
  // An item keeps only a weak way back: a bar that has moved on ignores it.
  std::weak_ptr<View> weak = weak_from_this();
  leftItem_ = top->leftBarButtonItem();
  rightItem_ = top->rightBarButtonItem();
  for (const BarButtonItemPtr& item : {leftItem_, rightItem_}) {
    if (!item) continue;
    item->setChangeHandler([weak, raw = item.get()]() {
      if (auto bar = std::static_pointer_cast<NavigationBar>(weak.lock())) bar->itemChanged(raw);
    });
  }
  leftView_ = viewForItem(leftItem_);
  if (leftView_) {
    addSubview(leftView_);
  } else if (showBack && !top->hidesBackButton()) {
    // Reached when there is no left item: a left item takes the back button's place, whatever
    // `showBack` says.
    backButton_ = std::make_shared<Button>(Rect(), ButtonType::System);
    backButton_->setTitle("\u2039 " + backTitle);
    backButton_->setTitleColor(itemColor_);
    backButton_->titleLabel()->setFont(Font::systemFont(17));
    Size s = backButton_->sizeThatFits(Size(120, kHeight));
    backButton_->setFrame(Rect(0, 0, std::min(120.0, s.width + 10), kHeight));
    backButton_->addAction(TouchUpInside, [onBack](Control&) {
      if (onBack) onBack();
    });
    addSubview(backButton_);
  }
  rightView_ = viewForItem(rightItem_);
  if (rightView_) addSubview(rightView_);
  setNeedsLayout();
  // Laid out at once as well as marked, so the new title and items have their real frames when
  // show() returns.
  layoutSubviews();
}

void NavigationBar::layoutSubviews() {
  const double w = bounds().width(), h = bounds().height();
  const double margin = 5;
  double leftEdge = margin, rightEdge = w - margin;
  // The left item and the back button share one slot; show() creates at most one of them.
  View* left = leftView_ ? leftView_.get() : backButton_.get();
  if (left) {
    Rect f = left->frame();
    left->setFrame(Rect(margin, (h - f.height()) / 2, f.width(), f.height()));
    leftEdge = margin + f.width();
  }
  if (rightView_) {
    Rect f = rightView_->frame();
    rightView_->setFrame(Rect(w - margin - f.width(), (h - f.height()) / 2, f.width(), f.height()));
    rightEdge = w - margin - f.width();
  }
  if (titleView_) {
    Size s;
    if (auto* l = dynamic_cast<Label*>(titleView_.get())) {
      // A label is measured from its text, because its current frame may be left over from an
      // earlier title or be narrowed already. Other title views keep their own size.
      s = Size(l->font().widthOf(l->text()), h);
    } else {
      s = titleView_->frame().size;
    }
    // Centred on the bar; pushed aside (and then narrowed) by the items.
    double room = std::max(0.0, rightEdge - leftEdge - 8);
    // On a bar 320 wide with a left item 60 wide, leftEdge is 65, rightEdge 315 and room 242. A
    // title of 200 would be centred at x = 60, which is under the item, so it moves to 69. A title
    // of 300 is cut to 242 and fills 69 to 311 exactly. The 8 points in `room` are the 4-point
    // gaps kept on each side.
    double width = std::min(s.width, room);
    double x = (w - width) / 2;
    if (x < leftEdge + 4) x = leftEdge + 4;
    if (x + width > rightEdge - 4) x = std::max(leftEdge + 4, rightEdge - 4 - width);
    titleView_->setFrame(Rect(x, (h - s.height) / 2, width, s.height));
  }
}

void NavigationBar::draw(cairo_t* cr, const Rect& rect) {
  (void)rect;
  Rect b = bounds();
  if (background_) {
    DrawImage(cr, *background_, b, ContentMode::ScaleToFill);
  } else {
    cairo_set_source_rgba(cr, barTint_.r(), barTint_.g(), barTint_.b(), barTint_.a());
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    cairo_fill(cr);
  }
  if (shadowLine_) {
    cairo_set_source_rgba(cr, 0.7, 0.7, 0.7, 1);
    cairo_rectangle(cr, b.x(), b.maxY() - 0.5, b.width(), 0.5);
    cairo_fill(cr);
  }
}

// ---- NavigationController.

struct NavigationController::Transition {
  // Either end may be null: `from` when the stack was empty, `to` when it has been emptied.
  ViewControllerPtr from, to;
  // Controllers that left the stack. Holding them here keeps them alive while their views are
  // still sliding.
  std::vector<ViewControllerPtr> released;
  bool push = true;
  bool animated = false;
  // Whether the navigation controller was on screen at the start. It is stored so that the
  // end-appearance calls match the begin calls even if that changes during the slide.
  bool showing = false;
};

NavigationController::NavigationController(ViewControllerPtr root) {
  if (root) replaceChildren({root});
}

NavigationController::~NavigationController() {
  // The animation's callbacks hold this object weakly, and during destruction that reference no
  // longer locks. They therefore cannot finish the transition, which is why the released
  // controllers are let go by hand just below.
  if (animation_) CancelAnimation(animation_);
  if (transition_) {
    for (auto& c : transition_->released) finishLeaving(*c);
  }
  if (isViewLoaded()) {
    // The layout callback captures `this` as a raw pointer, and the root view may be kept alive by
    // someone else, so the link is cut here.
    if (auto* c = dynamic_cast<ContainerView*>(view())) c->onLayout = nullptr;
  }
  for (auto& vc : viewControllers()) vc->navigationItem().setChangeHandler(nullptr);
}

void NavigationController::loadView() {
  auto root = std::make_shared<ContainerView>(Screen::bounds(), "NavigationView");
  root->setBackgroundColor(Color::whiteColor());
  root->setClipsToBounds(true);
  content_ = std::make_shared<View>(root->bounds());
  content_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  content_->setBackgroundColor(Color::clear());
  // Added before the bar, so the bar is drawn over the controllers' views.
  root->addSubview(content_);
  bar_ = std::make_shared<NavigationBar>(Rect(0, 0, root->bounds().width(), NavigationBar::kHeight));
  bar_->owner_ = this;
  bar_->setHidden(barHidden_);
  root->addSubview(bar_);
  // A raw pointer, because a shared one stored in the view's own callback would make the view keep
  // itself alive. The callback uses it to ignore layouts of a root that is not this controller's
  // current view.
  View* raw = root.get();
  root->onLayout = [this, raw]() {
    if (viewPtr().get() != raw) return;
    viewWillLayoutSubviews();
  };
  setView(root);
  // Controllers may have been stacked before the view existed. The top one is put in place now,
  // after setView(), because childFrame() asks for view().
  if (ViewController* top = topViewController()) {
    content_->addSubview(top->viewPtr());
    top->view()->setFrame(childFrame());
  }
  // Earlier updateBar() calls returned early for want of a bar, so this one fills it for the first
  // time.
  updateBar();
}

void NavigationController::viewWillLayoutSubviews() {
  View* root = view();
  bar_->setFrame(Rect(0, statusInset(), root->bounds().width(), NavigationBar::kHeight));
  bar_->setHidden(barHidden_);
  content_->setFrame(root->bounds());
  // During a slide or a drag the transition owns the children's frames, and setting them here
  // would make the screens jump. finishTransition() computes the resting frame afresh, so a size
  // change in the meantime is picked up there.
  if (!isTransitioning()) {
    if (ViewController* top = topViewController()) {
      if (top->isViewLoaded() && top->view()->superview() == content_.get()) top->view()->setFrame(childFrame());
    }
  }
}

View* NavigationController::contentView() {
  // Forces loadView(), which creates content_; navigationBar() does the same for the bar.
  view();
  return content_.get();
}

NavigationBar* NavigationController::navigationBar() {
  view();
  return bar_.get();
}

// How far the status bar reaches into this controller's view. A view at the window's top gets the
// whole status bar height, one that starts 5 points down gets 5 less, and one below the status bar
// gets 0. Without a window it is treated as being at the top.
double NavigationController::statusInset() const {
  if (Application::shared().isStatusBarHidden()) return 0;
  if (Device::systemVersionNumber() < 7) return 0;
  const View* v = const_cast<NavigationController*>(this)->view();
  double y = v->window() ? v->convertPointTo(Point(0, 0), nullptr).y : 0;
  return std::max(0.0, kStatusBarHeight - y);
}

// The resting frame of a child's view. With a hidden or translucent bar it is the whole area. With
// an opaque bar and no status inset, a 320 by 480 view gives a child at y = 44 that is 436 high.
Rect NavigationController::childFrame() const {
  auto* self = const_cast<NavigationController*>(this);
  Rect b = self->view()->bounds();
  b.origin = Point(0, 0);
  if (barHidden_ || bar_->isTranslucent()) return b;
  double top = statusInset() + NavigationBar::kHeight;
  return Rect(0, top, b.width(), std::max(0.0, b.height() - top));
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  (void)animated;
  // Before the view is loaded the flag alone is kept, and loadView() applies it. Afterwards the
  // layout runs at once, whatever `animated` says, because childFrame() depends on the flag.
  barHidden_ = hidden;
  if (isViewLoaded()) {
    bar_->setHidden(hidden);
    view()->setNeedsLayout();
    viewWillLayoutSubviews();
  }
}

ViewController* NavigationController::topViewController() const {
  auto& s = viewControllers();
  return s.empty() ? nullptr : s.back().get();
}

ViewController* NavigationController::visibleViewController() const {
  ViewController* top = topViewController();
  if (!top) return nullptr;
  ViewController* v = top;
  while (v->presentedViewController()) v = v->presentedViewController();
  return v;
}

std::vector<ViewController*> NavigationController::childrenForAppearance() {
  if (transition_ || interactive_) return {};  // the transition tells its two itself
  ViewController* top = topViewController();
  if (!top) return {};
  return {top};
}

bool NavigationController::isShowing() const {
  // Disappearing does not count: a push made while this controller is on its way out sends its
  // children no appearance calls and does not slide.
  return appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
}

void NavigationController::updateBar() {
  if (!bar_) return;
  auto& s = viewControllers();
  if (s.empty()) {
    bar_->show(nullptr, false, "", nullptr);
    return;
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Each controller in the stack gets the handler, not just the top, because the back button's
  // text comes from the one below it. The weak reference makes a handler that outlives this
  // controller harmless.
  for (auto& vc : s) {
    vc->navigationItem().setChangeHandler([weak]() {
      if (auto n = weak.lock()) static_cast<NavigationController*>(n.get())->updateBar();
    });
  }
  ViewController* top = s.back().get();
  std::string backTitle;
  if (s.size() > 1) {
    ViewController* prev = s[s.size() - 2].get();
    // The previous screen's own back item wins, then its title, then the word "Back" if the result
    // is empty. A previous title of "Inbox" gives a button reading "‹ Inbox".
    if (prev->navigationItem().backBarButtonItem()) backTitle = prev->navigationItem().backBarButtonItem()->title();
    else backTitle = prev->navigationItem().title();
    if (backTitle.empty()) backTitle = "Back";
  }
  bar_->show(&top->navigationItem(), s.size() > 1, backTitle, [weak]() {
    if (auto n = weak.lock()) static_cast<NavigationController*>(n.get())->popViewController(true);
  });
}

void NavigationController::stackChanged() {
  if (TabBarController* tab = tabBarController()) tab->updateTabBarVisibility();
}

void NavigationController::pushViewController(const ViewControllerPtr& vc, bool animated) {
  if (!vc || vc.get() == this || vc->parentViewController() || vc->presentingViewController()) return;
  if (interactive_) return;
  // Comes before the stack is read, since ending a slide runs delegate and appearance callbacks
  // that may change the stack.
  if (animation_) CancelAnimation(animation_);
  ViewControllerPtr from = viewControllers().empty() ? nullptr : viewControllers().back();
  std::vector<ViewControllerPtr> stack = viewControllers();
  stack.push_back(vc);
  replaceChildren(stack, true);
  // The bar shows the new screen's item from the start of the slide; it does not wait for the end.
  updateBar();
  stackChanged();
  startTransition(from, vc, true, animated, {});
}

ViewControllerPtr NavigationController::popViewController(bool animated) {
  if (viewControllers().size() < 2 || interactive_) return nullptr;
  if (animation_) CancelAnimation(animation_);
  std::vector<ViewControllerPtr> stack = viewControllers();
  ViewControllerPtr popped = stack.back();
  stack.pop_back();
  replaceChildren(stack, true);
  updateBar();
  stackChanged();
  // For a stack A, B, C this leaves A, B and slides from C to B, with C in the released list until
  // the transition ends.
  startTransition(popped, stack.back(), false, animated, {popped});
  return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(const ViewController* target,
                                                                        bool animated) {
  auto& s = viewControllers();
  auto it = std::find_if(s.begin(), s.end(), [target](const ViewControllerPtr& c) { return c.get() == target; });
  if (it == s.end() || interactive_) return {};
  if (animation_) CancelAnimation(animation_);
  std::vector<ViewControllerPtr> stack(s.begin(), it + 1);
  // Kept in stack order. With A, B, C, D and target B, the stack becomes A, B and the result is C,
  // D; the slide goes straight from D to B and C is not shown.
  std::vector<ViewControllerPtr> popped(it + 1, s.end());
  if (popped.empty()) return {};
  // `s` refers to the live stack, so the old top is taken before replaceChildren() changes it.
  ViewControllerPtr from = s.back();
  replaceChildren(stack, true);
  updateBar();
  stackChanged();
  startTransition(from, stack.back(), false, animated, popped);
  return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewController(bool animated) {
  if (viewControllers().empty()) return {};
  return popToViewController(viewControllers().front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated) {
  if (interactive_) return;
  std::vector<ViewControllerPtr> clean;
  for (auto& c : vcs) {
    // Drops nulls, this controller itself and repeats, of which the first is kept. The next check
    // drops controllers that belong to another container.
    if (!c || c.get() == this || std::find(clean.begin(), clean.end(), c) != clean.end()) continue;
    if (c->parentViewController() && c->parentViewController() != this) continue;
    clean.push_back(c);
  }
  if (animation_) CancelAnimation(animation_);
  std::vector<ViewControllerPtr> old = viewControllers();
  ViewControllerPtr from = old.empty() ? nullptr : old.back();
  std::vector<ViewControllerPtr> released;
  for (auto& c : old) {
    if (std::find(clean.begin(), clean.end(), c) == clean.end()) released.push_back(c);
  }
  replaceChildren(clean, true);
  updateBar();
  stackChanged();
  ViewControllerPtr to = clean.empty() ? nullptr : clean.back();
  // The top screen is unchanged, so nothing slides and there is no will/did show; controllers
  // removed from beneath it leave right away.
  if (to == from) {
    for (auto& c : released) finishLeaving(*c);
    return;
  }
  // A new top that was already in the stack comes back as a pop, an unknown one slides in as a
  // push. From A, B, C, setting A, D is a push with B and C released; setting A, B is a pop with C
  // released.
  bool push = !to || std::find(old.begin(), old.end(), to) == old.end();
  startTransition(from, to, push, animated, released);
}

void NavigationController::startTransition(const ViewControllerPtr& from, const ViewControllerPtr& to,
                                           bool push, bool animated,
                                           std::vector<ViewControllerPtr> released) {
  auto tr = std::make_unique<Transition>();
  tr->from = from;
  tr->to = to;
  tr->push = push;
  tr->released = std::move(released);
  tr->showing = isViewLoaded() && isShowing();
  // A slide needs a visible controller in a window; otherwise the request falls back to an
  // immediate change.
  tr->animated = animated && tr->showing && view()->window() != nullptr;
  if (isViewLoaded() && to) {
    Rect cf = childFrame();
    View* tv = to->view();
    tv->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    double w = cf.width();
    // The starting position, for a width of 320: a pushed screen waits at x = 320, just off the
    // right edge, and a screen uncovered by a pop starts at x = -96, so that it moves more slowly
    // than the one above it.
    tv->setFrame(tr->animated ? cf.offsetBy(push ? w : -0.3 * w, 0) : cf);
    View* fv = from && from->isViewLoaded() ? from->view() : nullptr;
    // Stacking order matters because the screens overlap: the pushed one must cover the old one,
    // and a popped one must cover what it reveals.
    if (fv && fv->superview() == content_.get()) {
      if (push) content_->insertSubviewAbove(to->viewPtr(), fv);
      else content_->insertSubviewBelow(to->viewPtr(), fv);
    } else {
      content_->addSubview(to->viewPtr());
    }
  }
  // Stored before the appearance calls, so that childrenForAppearance() already answers with
  // nothing and the two controllers are not told twice.
  transition_ = std::move(tr);
  Transition* t = transition_.get();
  if (t->showing) {
    if (from) from->beginAppearanceTransition(false, t->animated);
    if (to) to->beginAppearanceTransition(true, t->animated);
  }
  if (delegate_ && to) delegate_->willShowViewController(*this, *to, t->animated);
  // The immediate change ends through the same function, so callbacks come in the same order as
  // with a slide.
  if (!t->animated) {
    finishTransition();
    return;
  }
  // Weak, so a running slide does not keep a dropped navigation controller alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  Rect cf = childFrame();
  animation_ = Animate(
      kTransitionDuration,
      [weak, cf](double p) {
        auto self = weak.lock();
        if (!self) return;
        auto* nav = static_cast<NavigationController*>(self.get());
        Transition* t = nav->transition_.get();
        if (!t) return;
        double w = cf.width();
        View* fv = t->from && t->from->isViewLoaded() ? t->from->view() : nullptr;
        View* tv = t->to ? t->to->view() : nullptr;
        // Halfway through a push (p = 0.5, width 320) the new screen is at x = 160 and the old one
        // at -48. A pop runs the same path backwards.
        if (t->push) {
          if (tv) tv->setFrame(cf.offsetBy(Lerp(w, 0, p), 0));
          if (fv) fv->setFrame(cf.offsetBy(Lerp(0, -0.3 * w, p), 0));
        } else {
          if (fv) fv->setFrame(cf.offsetBy(Lerp(0, w, p), 0));
          if (tv) tv->setFrame(cf.offsetBy(Lerp(-0.3 * w, 0, p), 0));
        }
      },
      [weak](bool) {
        if (auto self = weak.lock()) {
          auto* nav = static_cast<NavigationController*>(self.get());
          // Cleared first, so that isTransitioning() is already false when didShow and did-appear
          // run. The completion ignores its argument: however the animation ended, the transition
          // is finished.
          nav->animation_ = 0;
          nav->finishTransition();
        }
      },
      Curve::EaseInOut);
}

void NavigationController::finishTransition() {
  // Taken out of the member before any callback, so a callback that pushes or pops can store a new
  // transition, and a second call finds nothing to do.
  std::unique_ptr<Transition> t = std::move(transition_);
  if (!t) return;
  // A callback may drop the last outside reference to this controller; this one keeps it alive
  // until the function returns. It also means the controller must be owned by a shared_ptr.
  auto keep = shared_from_this();
  if (isViewLoaded()) {
    Rect cf = childFrame();
    if (t->to && t->to->isViewLoaded()) t->to->view()->setFrame(cf);
    if (t->from && t->from != t->to && t->from->isViewLoaded()) {
      View* fv = t->from->view();
      if (fv->superview() == content_.get()) fv->removeFromSuperview();
      // A slide leaves the old screen's view shifted, at -0.3 of the width after a push. Resetting
      // it keeps the view from coming back in the wrong place later.
      fv->setFrame(cf);
    }
  }
  if (t->showing) {
    if (t->from) t->from->endAppearanceTransition();
    if (t->to) t->to->endAppearanceTransition();
  }
  if (delegate_ && t->to) delegate_->didShowViewController(*this, *t->to, t->animated);
  for (auto& c : t->released) {
    // From here on, title or item changes in a controller that has left no longer rebuild this
    // bar.
    c->navigationItem().setChangeHandler(nullptr);
    finishLeaving(*c);
  }
  // `t` goes here: popped controllers nobody else holds are destroyed now.
}

bool NavigationController::beginInteractivePop() {
  if (viewControllers().size() < 2 || isTransitioning() || !isViewLoaded()) return false;
  auto& s = viewControllers();
  // The stack and the bar stay as they are during the drag, and the released list stays empty;
  // both change in finishInteractivePop() if the pop goes through.
  auto tr = std::make_unique<Transition>();
  tr->from = s.back();
  tr->to = s[s.size() - 2];
  tr->push = false;
  tr->animated = true;
  tr->showing = isShowing();
  Rect cf = childFrame();
  View* tv = tr->to->view();
  tv->setFrame(cf.offsetBy(-0.3 * cf.width(), 0));
  content_->insertSubviewBelow(tr->to->viewPtr(), tr->from->view());
  // While this is set, pushes, pops and setViewControllers() are refused and layout leaves the
  // children's frames alone.
  interactive_ = true;
  transition_ = std::move(tr);
  if (transition_->showing) {
    transition_->from->beginAppearanceTransition(false, true);
    transition_->to->beginAppearanceTransition(true, true);
  }
  return true;
}

void NavigationController::updateInteractivePop(double fraction) {
  if (!interactive_ || !transition_) return;
  // Out-of-range drags are clamped. At 0.25 with a width of 320 the top screen is at x = 80 and
  // the one below at -72, on the same path as an animated pop.
  fraction = std::max(0.0, std::min(1.0, fraction));
  Rect cf = childFrame();
  double w = cf.width();
  transition_->from->view()->setFrame(cf.offsetBy(w * fraction, 0));
  transition_->to->view()->setFrame(cf.offsetBy(-0.3 * w * (1 - fraction), 0));
}

void NavigationController::finishInteractivePop(bool complete) {
  if (!interactive_ || !transition_) return;
  // Cleared before any callback runs, so the delegate or a controller can change the stack again.
  interactive_ = false;
  if (complete) {
    std::vector<ViewControllerPtr> stack = viewControllers();
    ViewControllerPtr popped = stack.back();
    stack.pop_back();
    transition_->released.push_back(popped);
    replaceChildren(stack, true);
    updateBar();
    stackChanged();
    // Sent here and not at the start of the drag, because a cancelled drag shows no new controller
    // and the delegate then hears nothing.
    if (delegate_) delegate_->willShowViewController(*this, *transition_->to, true);
    // Puts both views in their final places at once, with no slide for the remaining distance, and
    // sends the end calls for the appearance changes begun in beginInteractivePop().
    finishTransition();
    return;
  }
  // Cancelled: the top stays; the screen below goes away again.
  std::unique_ptr<Transition> t = std::move(transition_);
  Rect cf = childFrame();
  t->from->view()->setFrame(cf);
  if (t->to->view()->superview() == content_.get()) t->to->view()->removeFromSuperview();
  t->to->view()->setFrame(cf);
  if (t->showing) {
    // Both controllers are in the middle of the opposite change, so each is turned round with a
    // new begin call before its end call. The top finishes as appeared and the one below as
    // disappeared.
    t->from->beginAppearanceTransition(true, true);
    t->to->beginAppearanceTransition(false, true);
    t->from->endAppearanceTransition();
    t->to->endAppearanceTransition();
  }
}

}  // namespace qx::ui
