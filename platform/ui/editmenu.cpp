// The menu's model lives apart from its picture: tests and screens ask the model which items
// a person could choose, and the picture (a strip of buttons in a window) is built from the
// same answer each time the menu shows, so the two never disagree.
#include "platform/ui/editmenu.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/notificationcenter.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/window.h"

namespace qx::ui {

namespace {
bool gItemsAvailable = true;

// The body and arrow heights make up the strip's full 44 points: showView sizes and places it by
// their sum, and the drawing splits it again.
constexpr double kBodyHeight = 36;
constexpr double kArrowHeight = 8;
constexpr double kArrowHalfWidth = 8;
constexpr double kItemPadding = 12;
constexpr double kFontSize = 14;
constexpr double kMinFontSize = 10;
constexpr double kScreenMargin = 4;
constexpr double kCornerRadius = 6;

// The dark strip and its arrow; the items are buttons laid over it.
class EditMenuView : public View {
 public:
  // `arrowX` is measured from the strip's own left edge, not the window's.
  EditMenuView(const Rect& frame, bool arrowDown, double arrowX)
      : View(frame), arrowDown_(arrowDown), arrowX_(arrowX) {
    // The rounded corners and the band beside the arrow are never painted, so what lies behind
    // must show through.
    setBackgroundColor(Color::clear());
    setOpaque(false);
  }
  const char* className() const override { return "EditMenuView"; }
  void addSeparatorAt(double x) { separators_.push_back(x); }

  // One clockwise path from the top right corner. Cairo joins successive arcs with straight lines,
  // so the arrow's points must come between the arcs of the edge it sits on: right to left along
  // the bottom, left to right along the top.
  void draw(cairo_t* cr, const Rect&) override {
    const double w = bounds().width();
    const double top = arrowDown_ ? 0 : kArrowHeight, bottom = top + kBodyHeight;
    const double r = kCornerRadius;
    cairo_new_path(cr);
    cairo_arc(cr, w - r, top + r, r, -M_PI / 2, 0);
    cairo_arc(cr, w - r, bottom - r, r, 0, M_PI / 2);
    if (arrowDown_) {
      cairo_line_to(cr, arrowX_ + kArrowHalfWidth, bottom);
      cairo_line_to(cr, arrowX_, bottom + kArrowHeight);
      cairo_line_to(cr, arrowX_ - kArrowHalfWidth, bottom);
    }
    cairo_arc(cr, r, bottom - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, top + r, r, M_PI, 3 * M_PI / 2);
    if (!arrowDown_) {
      cairo_line_to(cr, arrowX_ - kArrowHalfWidth, top);
      cairo_line_to(cr, arrowX_, 0);
      cairo_line_to(cr, arrowX_ + kArrowHalfWidth, top);
    }
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.92);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
    cairo_set_line_width(cr, 1);
    for (double x : separators_) {
      // The half point centres the one-point line on a whole column: x = 70.4 gives 70.5, covering
      // 70 to 71.
      cairo_move_to(cr, std::floor(x) + 0.5, top + 6);
      cairo_line_to(cr, std::floor(x) + 0.5, bottom - 6);
    }
    cairo_stroke(cr);
  }

 private:
  bool arrowDown_;
  double arrowX_;
  std::vector<double> separators_;
};

}  // namespace

EditMenu& EditMenu::shared() {
  static EditMenu menu;
  return menu;
}

bool EditMenu::itemsAvailable() { return gItemsAvailable; }
void EditMenu::setItemsAvailable(bool available) { gItemsAvailable = available; }

void EditMenu::reset() {
  // The strip goes first: the weak reference to it is lost when the menu is replaced, while the
  // window would still hold the view.
  shared().removeView();
  shared() = EditMenu();
  // This flag lives outside the menu object, so replacing the object does not restore it.
  gItemsAvailable = true;
}

void EditMenu::setMenuVisible(bool visible, bool animated) {
  (void)animated;  // the menu appears and goes at once; nothing waits on its animation
  // Showing a menu that is already visible rebuilds the strip but does not count as a new showing.
  if (visible && !visible_) ++showCount_;
  const bool hiding = visible_ && !visible;
  if (hiding) qx::NotificationCenter::Default().Post(kEditMenuWillHideNotification, this);
  // Set before showView runs, because visibleItems answers nothing while this is false.
  visible_ = visible;
  removeView();
  if (visible_) showView();
  if (hiding) qx::NotificationCenter::Default().Post(kEditMenuDidHideNotification, this);
}

std::vector<MenuItem> EditMenu::visibleItems() const {
  std::vector<MenuItem> out;
  if (!visible_ || !responder_) return out;
  for (const MenuItem& item : items_) {
    if (responder_->canPerformAction(item.action)) out.push_back(item);
  }
  return out;
}

// When titles repeat, the first allowed item wins.
bool EditMenu::chooseItem(const std::string& title) {
  for (const MenuItem& item : visibleItems()) {
    if (item.title != title) continue;
    // Hidden before the action runs, so a menu shown by that action counts as a new showing and is
    // not taken down here.
    visible_ = false;
    removeView();
    // The responder may show another menu from its action, so copy what it needs first.
    const std::string action = item.action;
    responder_->performAction(action);
    return true;
  }
  return false;
}

void EditMenu::removeView() {
  // The window owns the strip; if it has already gone, only the reference is cleared.
  if (ViewPtr v = view_.lock()) v->removeFromSuperview();
  view_.reset();
}

void EditMenu::showView() {
  const std::vector<MenuItem> items = visibleItems();
  Window* window = targetView_ ? targetView_->window() : nullptr;
  if (!window) window = Application::shared().keyWindow();
  // With nothing to draw, the menu still counts as visible but has no strip.
  if (items.empty() || !window) return;
  const Rect target = targetView_ ? targetView_->convertRectTo(target_, nullptr) : target_;
  const Rect area = window->bounds().insetBy(kScreenMargin, kScreenMargin);

  // Each item as wide as its title and padding; a strip wider than the window gives up
  // padding first, then font size, so every title stays whole.
  double fontSize = kFontSize, padding = kItemPadding;
  std::vector<double> widths;
  double total = 0;
  // Padding falls 12, 10, 8, 6, 4, then the font 14 down to 10, with the widths measured afresh
  // each pass. Three titles 90 wide in an area of 312 need 342, 330, 318, then fit at 306 with
  // padding 6.
  for (;;) {
    const Font font = Font::systemFont(fontSize);
    widths.clear();
    total = 0;
    for (const MenuItem& item : items) {
      widths.push_back(std::ceil(font.widthOf(item.title)) + 2 * padding);
      total += widths.back();
    }
    if (total <= area.width()) break;
    if (padding > 4) {
      padding = std::max(4.0, padding - 2);
    } else if (fontSize > kMinFontSize) {
      fontSize -= 1;
    } else {
      break;
    }
  }
  // If even the smallest setting is too wide, the cap keeps the upper bound of the clamp for `x`
  // from falling below its lower one.
  total = std::min(total, area.width());

  bool down = arrow_ != MenuArrow::Up;
  // Default prefers the strip above the target. In a window whose bounds start at 0, a target top
  // of 48 leaves exactly the 4-point margin and fits; 47 puts the strip below.
  if (arrow_ == MenuArrow::Default) down = target.minY() - kBodyHeight - kArrowHeight >= area.minY();
  const double height = kBodyHeight + kArrowHeight;
  const double x = std::clamp(target.midX() - total / 2, area.minX(), area.maxX() - total);
  double y = down ? target.minY() - height : target.maxY();
  y = std::clamp(y, area.minY(), area.maxY() - height);
  // The arrow follows the target after the strip has been pushed sideways, but stays 14 points
  // from either end, clear of the corners. In a window 320 wide, a 200-wide strip for a target
  // centred at 40 moves from -60 to 4, and its arrow sits at 36.
  const double arrowX = std::clamp(target.midX() - x, kCornerRadius + kArrowHalfWidth,
                                   total - kCornerRadius - kArrowHalfWidth);
  auto strip = View::make<EditMenuView>(Rect(x, y, total, height), down, arrowX);
  double left = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    // Only a capped strip trims here: widths of 200 and 200 in 312 leave the second button 112.
    const double w = std::min(widths[i], total - left);
    auto button = View::make<Button>(Rect(left, down ? 0 : kArrowHeight, w, kBodyHeight));
    button->setTitle(items[i].title);
    button->setTitleColor(Color::whiteColor());
    button->setTitleColor(Color::lightGray(), StateHighlighted);
    button->titleLabel()->setFont(Font::systemFont(fontSize));
    const std::string title = items[i].title;
    // The handler keeps its own copy of the title, and chooseItem asks the responder again at the
    // tap.
    button->addTarget(this, TouchUpInside, [title](Control&) { EditMenu::shared().chooseItem(title); });
    strip->addSubview(button);
    if (i > 0) strip->addSeparatorAt(left);
    left += w;
  }
  window->addSubview(strip);
  view_ = strip;
}

}  // namespace qx::ui
