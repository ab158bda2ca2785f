// Tab bar and its controller. Switching tabs: will-disappear(old), will-appear(new),
// views swapped, did-disappear(old), did-appear(new) — the order the phone uses.
#include "platform/ui/controllers/tabbarcontroller.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/controllers/containerview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

namespace qx::ui {

// ---- Buttons and bar.

TabBarButton::TabBarButton(TabBar* bar, int index) : bar_(bar), index_(index) {
  setBackgroundColor(Color::clear());
}

// The button stores an index and looks the item up in the bar at each call, so a changed title is
// seen without a rebuild. An index outside the items gives an empty text.
std::string TabBarButton::displayText() const {
  if (index_ < 0 || index_ >= static_cast<int>(bar_->items_.size())) return "";
  return bar_->items_[index_]->title();
}

void TabBarButton::draw(cairo_t* cr, const Rect& rect) {
  (void)rect;
  if (index_ < 0 || index_ >= static_cast<int>(bar_->items_.size())) return;
  const TabBarItem& item = *bar_->items_[index_];
  bool sel = bar_->selected_ == index_;
  Rect b = bounds();
  Color c = sel ? bar_->selectedColor_ : bar_->normalColor_;
  if (!item.isEnabled()) c = c.withAlpha(0.4);
  // An item without a selected image keeps its normal one when selected.
  ImagePtr img = sel && item.selectedImage() ? item.selectedImage() : item.image();
  double titleH = item.title().empty() ? 0 : 12;
  if (img) {
    Size s = img->size();
    // Images shrink to fit but are not enlarged. In a button 49 high with a title there is room
    // for 31, so an image of 40 by 62 is drawn at 20 by 31.
    double h = std::min(s.height, b.height() - titleH - 6);
    double w = s.height > 0 ? s.width * h / s.height : 0;
    DrawImage(cr, *img, Rect((b.width() - w) / 2, (b.height() - titleH - h) / 2, w, h),
              ContentMode::ScaleAspectFit);
  }
  if (!item.title().empty()) {
    Font f = Font::systemFont(10);
    TextLayout l = LayoutText(item.title(), f, b.width() - 2, 1, LineBreakMode::TruncateTail);
    // In a button 49 high the title starts at 35 under an image, or at 18.5, centred, without one.
    double y = img ? b.height() - titleH - 2 : (b.height() - titleH) / 2;
    DrawText(cr, l, f, Rect(1, y, b.width() - 2, titleH), TextAlignment::Center, c);
  }
  if (!item.badgeValue().empty()) {
    Font f = Font::systemFont(12);
    // The minimum width equals the height of 18, so a short badge comes out as a circle of radius
    // 9.
    double w = std::max(18.0, f.widthOf(item.badgeValue()) + 10);
    Rect badge(b.midX() + 6, 2, w, 18);
    // A wide badge on the last tab would run off the screen: keep it inside the bar.
    double limit = bar_->bounds().width() - frame().x() - 2;
    // The limit is in the button's own coordinates. With a bar 320 wide and the last button at 240
    // it is 78; a badge 40 wide starting at 46 would end at 86, so it moves to 38.
    if (badge.maxX() > limit) badge.origin.x = std::max(0.0, limit - w);
    double r = 9;
    cairo_new_sub_path(cr);
    cairo_arc(cr, badge.minX() + r, badge.midY(), r, M_PI / 2, 3 * M_PI / 2);
    cairo_arc(cr, badge.maxX() - r, badge.midY(), r, -M_PI / 2, M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 0.23, 0.19, 1);
    cairo_fill(cr);
    TextLayout l = LayoutText(item.badgeValue(), f, 0, 1, LineBreakMode::Clip);
    DrawText(cr, l, f, badge, TextAlignment::Center, Color::whiteColor());
  }
}

TabBar::TabBar(const Rect& frame) : View(frame) {
  setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
}

// Replaces all buttons and keeps the item pointers without owning them: the items must live until
// the next rebuild. A selected index of -1 highlights none.
void TabBar::rebuild(const std::vector<TabBarItem*>& items, int selected) {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  items_ = items;
  selected_ = selected;
  for (size_t i = 0; i < items.size(); ++i) {
    auto b = std::make_shared<TabBarButton>(this, static_cast<int>(i));
    b->setEnabled(items[i]->isEnabled());
    int index = static_cast<int>(i);
    b->addAction(TouchUpInside, [this, index](Control&) {
      // The owner is looked up at tap time. With a controller the tap goes through its checks and
      // delegate; without one the bar handles its own items.
      if (owner_) {
        owner_->userSelectIndex(index);
      } else {
        selectOwnItem(index);
      }
    });
    buttons_.push_back(b);
    addSubview(b);
  }
  setNeedsLayout();
  // Run at once so that the new buttons have frames before the next layout pass.
  layoutSubviews();
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
  // This may destroy the former items while items_ still points at them, so rebuild() has to
  // follow before anything reads items_.
  ownItems_ = std::move(items);
  std::vector<TabBarItem*> borrowed;
  for (auto& i : ownItems_) borrowed.push_back(i.get());
  rebuild(borrowed, -1);
}

void TabBar::selectOwnItem(int index) {
  if (index < 0 || index >= static_cast<int>(ownItems_.size())) return;
  std::shared_ptr<TabBarItem> item = ownItems_[index];  // the delegate may replace the items
  // Set before the delegate is told. A tap on the item already selected is reported as well.
  selected_ = index;
  if (delegate_) delegate_->didSelectItem(*this, *item);
}

void TabBar::layoutSubviews() {
  if (buttons_.empty()) return;
  // Equal shares, fractions kept: 320 points over 5 buttons gives 64 each, the third starting at
  // 128.
  double w = bounds().width() / buttons_.size();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFrame(Rect(i * w, 0, w, bounds().height()));
  }
}

void TabBar::draw(cairo_t* cr, const Rect& rect) {
  (void)rect;
  Rect b = bounds();
  if (background_) {
    DrawImage(cr, *background_, b, ContentMode::ScaleToFill);
  } else {
    cairo_set_source_rgba(cr, barTint_.r(), barTint_.g(), barTint_.b(), barTint_.a());
    cairo_rectangle(cr, 0, 0, b.width(), b.height());
    cairo_fill(cr);
  }
  cairo_set_source_rgba(cr, 0.7, 0.7, 0.7, 1);
  cairo_rectangle(cr, 0, 0, b.width(), 0.5);
  cairo_fill(cr);
}

// ---- Controller.

TabBarController::TabBarController() = default;

// The bar, the children's items and the root view can be held elsewhere and outlive the
// controller, so each link back to it is cut here.
TabBarController::~TabBarController() {
  if (bar_) bar_->owner_ = nullptr;
  for (auto& vc : viewControllers()) vc->tabBarItem().setChangeHandler(nullptr);
  if (isViewLoaded()) {
    if (auto* c = dynamic_cast<ContainerView*>(view())) c->onLayout = nullptr;
  }
}

void TabBarController::loadView() {
  auto root = std::make_shared<ContainerView>(Screen::bounds(), "TabBarView");
  root->setBackgroundColor(Color::whiteColor());
  Rect b = root->bounds();
  bar_ = std::make_shared<TabBar>(Rect(0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight));
  bar_->owner_ = this;
  bar_->setHidden(barHidden_);
  root->addSubview(bar_);
  View* raw = root.get();
  // Captures the root as a raw pointer, since a shared one would make the view own itself. The
  // comparison ignores layout of a root that is not the controller's view.
  root->onLayout = [this, raw]() {
    if (view() == raw) viewWillLayoutSubviews();
  };
  setView(root);
  // Children may have been set before the view existed; their buttons are made now that there is a
  // bar.
  rebuildBar();
  if (ViewController* s = selectedViewController()) {
    root->insertSubviewBelow(s->viewPtr(), bar_.get());
    s->view()->setFrame(childFrame());
  }
}

void TabBarController::viewWillLayoutSubviews() {
  Rect b = view()->bounds();
  bar_->setFrame(Rect(0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight));
  bar_->setHidden(barHidden_);
  if (ViewController* s = selectedViewController()) {
    // Asking isViewLoaded() first keeps a layout pass from loading the child's view, and a view
    // that now sits in another parent is not resized.
    if (s->isViewLoaded() && s->view()->superview() == view()) s->view()->setFrame(childFrame());
  }
}

// The area for the selected child in the root's own coordinates, hence the zero origin. A visible
// bar takes its height off the bottom, and a root shorter than the bar gives 0, not a negative
// height.
Rect TabBarController::childFrame() {
  Rect b = view()->bounds();
  b.origin = Point(0, 0);
  if (!barHidden_) b.size.height = std::max(0.0, b.height() - TabBar::kHeight);
  return b;
}

TabBar* TabBarController::tabBar() {
  // Called for its effect: loading the view is what creates bar_.
  view();
  return bar_.get();
}

void TabBarController::setTabBarHidden(bool hidden) {
  // Stored even while no view is loaded; loadView() applies it to the bar later.
  barHidden_ = hidden;
  if (isViewLoaded()) {
    bar_->setHidden(hidden);
    viewWillLayoutSubviews();
  }
}

bool TabBarController::isTabBarHidden() const { return barHidden_; }

// Hides the bar if any controller above the stack's root asks for it, not just the top one: with
// root, A (hides) and B (does not), it stays hidden. When the selected child is not a navigation
// controller, the bar is left as it is.
void TabBarController::updateTabBarVisibility() {
  auto* nav = dynamic_cast<NavigationController*>(selectedViewController());
  if (!nav) return;
  bool hide = false;
  auto& s = nav->viewControllers();
  for (size_t i = 1; i < s.size(); ++i) hide = hide || s[i]->hidesBottomBarWhenPushed();
  setTabBarHidden(hide);
}

std::vector<ViewController*> TabBarController::childrenForAppearance() {
  if (ViewController* s = selectedViewController()) return {s};
  return {};
}

ViewController* TabBarController::selectedViewController() const {
  auto& v = viewControllers();
  if (selected_ < 0 || selected_ >= static_cast<int>(v.size())) return nullptr;
  return v[selected_].get();
}

void TabBarController::rebuildBar() {
  std::vector<TabBarItem*> items;
  // An item can outlive this controller, so its handler holds a weak reference and does nothing
  // once the controller is gone.
  std::weak_ptr<ViewController> weak = weak_from_this();
  for (auto& vc : viewControllers()) {
    items.push_back(&vc->tabBarItem());
    vc->tabBarItem().setChangeHandler([weak]() {
      if (auto t = weak.lock()) {
        auto* tab = static_cast<TabBarController*>(t.get());
        if (tab->bar_) tab->bar_->setNeedsLayout();
      }
    });
  }
  // Before the view is loaded there is no bar, and just the change handlers are set.
  if (bar_) bar_->rebuild(items, selected_);
}

void TabBarController::setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated) {
  (void)animated;
  ViewControllerPtr oldSel;
  // A strong reference, because replaceChildren() below may drop the last other one.
  if (ViewController* s = selectedViewController()) oldSel = s->shared_from_this();
  std::vector<ViewControllerPtr> clean;
  for (auto& c : vcs) {
    // Drops nulls, this controller itself and repeats, keeping the first place: A, null, B, A
    // becomes A, B.
    if (!c || c.get() == this || std::find(clean.begin(), clean.end(), c) != clean.end()) continue;
    clean.push_back(c);
  }
  // Children that leave must not keep a handler; rebuildBar() sets it again for those that stay.
  for (auto& c : viewControllers()) c->tabBarItem().setChangeHandler(nullptr);
  // Take the old selection away first so it hears its disappearance while still a child.
  bool showing = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  auto it = std::find(clean.begin(), clean.end(), oldSel);
  // The selection follows the controller, not the index: if C was third and the new list is C, D,
  // index 0 is selected. If the old one is missing the first is taken, and an empty list gives -1.
  int newSel = it != clean.end() ? static_cast<int>(it - clean.begin()) : (clean.empty() ? -1 : 0);
  bool same = oldSel && newSel >= 0 && clean[newSel] == oldSel;
  if (oldSel && !same) {
    if (showing) oldSel->beginAppearanceTransition(false, false);
    // The inner check avoids loading this controller's view just for the comparison.
    if (oldSel->isViewLoaded() && oldSel->view()->superview() == (isViewLoaded() ? view() : nullptr)) {
      oldSel->view()->removeFromSuperview();
    }
    if (showing) oldSel->endAppearanceTransition();
  }
  replaceChildren(clean);
  // Must come after the children are replaced and before rebuildBar(), which reads both the
  // children and this index.
  selected_ = newSel;
  rebuildBar();
  // A selection that stayed the same keeps its view in place and hears no appearance calls.
  if (!same && newSel >= 0) {
    ViewController* s = selectedViewController();
    if (isViewLoaded()) {
      view()->insertSubviewBelow(s->viewPtr(), bar_.get());
      s->view()->setFrame(childFrame());
    }
    if (showing) {
      s->beginAppearanceTransition(true, false);
      s->endAppearanceTransition();
    }
  }
}

void TabBarController::setSelectedIndex(int index) {
  // Choosing the tab already shown does nothing, so its child is not told to disappear and appear
  // again.
  if (index < 0 || index >= static_cast<int>(viewControllers().size()) || index == selected_) return;
  int old = selected_;
  selected_ = index;
  showSelected(old);
}

void TabBarController::setSelectedViewController(const ViewController* vc) {
  auto& v = viewControllers();
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].get() == vc) setSelectedIndex(static_cast<int>(i));
  }
}

// The path of a tap, unlike setSelectedIndex(): a disabled item or a refusing delegate stops it,
// and the delegate is told afterwards even when the tab was already selected.
void TabBarController::userSelectIndex(int index) {
  if (index < 0 || index >= static_cast<int>(viewControllers().size())) return;
  auto keep = shared_from_this();
  // Held by value, since the delegate or an appearance callback may replace the children while
  // this method still needs the controller.
  ViewControllerPtr vc = viewControllers()[index];
  if (!vc->tabBarItem().isEnabled()) return;
  if (delegate_ && !delegate_->shouldSelectViewController(*this, *vc)) return;
  if (index == selected_) {
    // A second tap on the shown tab takes a navigation stack back to its root.
    if (auto* nav = dynamic_cast<NavigationController*>(vc.get())) nav->popToRootViewController(true);
  } else {
    setSelectedIndex(index);
  }
  if (delegate_) delegate_->didSelectViewController(*this, *vc);
}

// Expects selected_ to hold a valid new index already; old may be out of range, in which case
// nothing is taken away.
void TabBarController::showSelected(int old) {
  auto keep = shared_from_this();
  auto& v = viewControllers();
  // Both controllers are copied out as owning pointers before any callback runs, so a change to
  // the children cannot destroy them midway.
  ViewControllerPtr from = old >= 0 && old < static_cast<int>(v.size()) ? v[old] : nullptr;
  ViewControllerPtr to = v[selected_];
  bool showing = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  if (bar_) {
    bar_->selected_ = selected_;
    bar_->setNeedsLayout();
  }
  if (showing) {
    if (from) from->beginAppearanceTransition(false, false);
    to->beginAppearanceTransition(true, false);
  }
  if (isViewLoaded()) {
    if (from && from->isViewLoaded() && from->view()->superview() == view()) from->view()->removeFromSuperview();
    // Inserted below the bar so that the bar stays on top of the child's content.
    view()->insertSubviewBelow(to->viewPtr(), bar_.get());
    to->view()->setFrame(childFrame());
  }
  if (showing) {
    if (from) from->endAppearanceTransition();
    to->endAppearanceTransition();
  }
  // The new tab's stack may want the bar hidden or shown; a change here also lays the child out
  // again at its new height.
  updateTabBarVisibility();
}

}  // namespace qx::ui
