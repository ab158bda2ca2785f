// QXFindgroupViewController: the room search screen as the IM tab's add-room menu opens it.
// Partial: its class and its title; the search and its results come with the room screens.
#pragma once
#include "iphone/Classes/QXViewController.h"
#include "platform/ui/label.h"

class QXFindgroupViewController : public QXViewController {
 public:
  const char* className() const override { return "QXFindgroupViewController"; }
  void viewDidLoad() override {
    QXViewController::viewDidLoad();
    if (titleLabel) titleLabel->setText(title());
  }
};
