// QXSysMessageViewController: the list of system messages as the IM tab opens it. Partial:
// its class, the system conversation it is opened for and its title; the messages come with
// the system message screens.
#pragma once
#include "iphone/Classes/QXViewController.h"
#include "platform/ui/label.h"
#include "platform/ui/onscreen.h"

class QXDialogueItem;

class QXSysMessageViewController : public QXViewController {
 public:
  ~QXSysMessageViewController() override { qx::ui::OnScreen::Hide(this); }
  const char* className() const override { return "QXSysMessageViewController"; }
  // While visible, new system messages count as read.
  void viewWillAppear(bool animated) override {
    QXViewController::viewWillAppear(animated);
    qx::ui::OnScreen::Show(this, kOnScreenKind, "");
  }
  void viewDidDisappear(bool animated) override {
    qx::ui::OnScreen::Hide(this);
    QXViewController::viewDidDisappear(animated);
  }
  static constexpr const char* kOnScreenKind = "system";
  void viewDidLoad() override {
    QXViewController::viewDidLoad();
    if (titleLabel) titleLabel->setText(title());
  }
  void setSysDialogueItem(QXDialogueItem* item) { sysDialogueItem = item; }

  QXDialogueItem* sysDialogueItem = nullptr;  // the store's record, borrowed
};
