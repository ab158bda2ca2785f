// QXSysMessageViewController: the list of system messages as the IM tab opens it. Partial:
// its class, the system conversation it is opened for and its title; the messages come with
// the system message screens.
#pragma once
#include "iphone/Classes/QXViewController.h"
#include "platform/ui/label.h"

class QXDialogueItem;

class QXSysMessageViewController : public QXViewController {
 public:
  const char* className() const override { return "QXSysMessageViewController"; }
  void viewDidLoad() override {
    QXViewController::viewDidLoad();
    if (titleLabel) titleLabel->setText(title());
  }
  void setSysDialogueItem(QXDialogueItem* item) { sysDialogueItem = item; }

  QXDialogueItem* sysDialogueItem = nullptr;  // the store's record, borrowed
};
