#include "platform/ui/editmenu.h"

#include "platform/foundation/notificationcenter.h"

namespace qx::ui {

namespace {
bool gItemsAvailable = true;
}

EditMenu& EditMenu::shared() {
  static EditMenu menu;
  return menu;
}

bool EditMenu::itemsAvailable() { return gItemsAvailable; }
void EditMenu::setItemsAvailable(bool available) { gItemsAvailable = available; }

void EditMenu::reset() {
  shared() = EditMenu();
  gItemsAvailable = true;
}

void EditMenu::setMenuVisible(bool visible, bool animated) {
  (void)animated;  // the menu appears and goes at once; nothing waits on its animation
  if (visible && !visible_) ++showCount_;
  const bool hiding = visible_ && !visible;
  if (hiding) qx::NotificationCenter::Default().Post(kEditMenuWillHideNotification, this);
  visible_ = visible;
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

bool EditMenu::chooseItem(const std::string& title) {
  for (const MenuItem& item : visibleItems()) {
    if (item.title != title) continue;
    visible_ = false;
    // The responder may show another menu from its action, so copy what it needs first.
    const std::string action = item.action;
    responder_->performAction(action);
    return true;
  }
  return false;
}

}  // namespace qx::ui
