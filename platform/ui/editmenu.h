// EditMenu: the one shared edit menu (copy, select all, colour ...) shown over a target
// rectangle with its arrow up or down. Items carry an action name that goes to the menu's
// first responder when chosen. Showing a menu replaces whatever menu was visible. While it is
// visible it is drawn in the target view's window (else the key window): a dark strip of the
// items the responder allows, which a tap chooses. Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace qx::ui {

class View;

struct MenuItem {
  std::string title;
  std::string action;  // e.g. "copyTextMenuItem:"
};

enum class MenuArrow { Default, Up, Down };

/// What answers the actions of the edit menu. The object that is first responder while a
/// menu is shown decides which items may be chosen.
class EditMenuResponder {
 public:
  virtual ~EditMenuResponder() = default;
  virtual bool canPerformAction(const std::string& action) = 0;
  virtual void performAction(const std::string& action) = 0;
};

/// Posted on the default notification centre as a shown menu starts to hide, and once it has.
constexpr const char* kEditMenuWillHideNotification = "UIMenuControllerWillHideMenuNotification";
constexpr const char* kEditMenuDidHideNotification = "UIMenuControllerDidHideMenuNotification";

class EditMenu {
 public:
  static EditMenu& shared();
  /// Whether the platform offers edit-menu items at all (tests switch it off).
  static bool itemsAvailable();
  static void setItemsAvailable(bool available);
  /// Back to a hidden, empty menu with no responder (tests).
  static void reset();

  void setMenuItems(std::vector<MenuItem> items) { items_ = std::move(items); }
  const std::vector<MenuItem>& menuItems() const { return items_; }
  void setArrowDirection(MenuArrow a) { arrow_ = a; }
  MenuArrow arrowDirection() const { return arrow_; }
  /// The rectangle the arrow points at, in `view`'s coordinates (borrowed; null: window).
  void setTargetRect(const Rect& r, View* view) { target_ = r; targetView_ = view; }
  Rect targetRect() const { return target_; }
  View* targetView() const { return targetView_; }
  void setMenuVisible(bool visible, bool animated = false);
  bool isMenuVisible() const { return visible_; }
  /// How many times the menu was shown; lets tests tell a fresh showing from a stale one.
  int showCount() const { return showCount_; }

  /// The responder is borrowed; it must resign (or the menu be reset) before it goes.
  void becomeFirstResponder(EditMenuResponder* r) { responder_ = r; }
  void resignFirstResponder(EditMenuResponder* r) {
    if (responder_ == r) responder_ = nullptr;
  }
  EditMenuResponder* firstResponder() const { return responder_; }
  bool isFirstResponder(const EditMenuResponder* r) const { return r && responder_ == r; }

  /// The items the first responder can perform now: what a person sees.
  std::vector<MenuItem> visibleItems() const;
  /// The strip drawn while the menu is visible (it lives in a window, which owns it); null
  /// when hidden or when no item is allowed.
  View* menuView() const { return view_.lock().get(); }
  /// Chooses the visible item titled `title` as a tap would: the menu hides and the action goes
  /// to the first responder. False when no such item is shown.
  bool chooseItem(const std::string& title);

 private:
  void showView();
  void removeView();

  std::vector<MenuItem> items_;
  Rect target_;
  View* targetView_ = nullptr;
  EditMenuResponder* responder_ = nullptr;
  MenuArrow arrow_ = MenuArrow::Default;
  bool visible_ = false;
  int showCount_ = 0;
  std::weak_ptr<View> view_;
};

}  // namespace qx::ui
