// QXNewGroupViewController: the create-room screen as the IM tab's add-room menu opens it.
// Partial: its class and its title; the form and the request come with the room screens.
#pragma once
#include "iphone/Classes/QXViewController.h"
#include "platform/ui/label.h"

class QXNewGroupViewController : public QXViewController {
 public:
  const char* className() const override { return "QXNewGroupViewController"; }
  void viewDidLoad() override {
    QXViewController::viewDidLoad();
    if (titleLabel) titleLabel->setText(title());
  }
};
