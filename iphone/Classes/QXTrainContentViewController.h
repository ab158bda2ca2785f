// QXTrainContentViewController: the training class detail.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXTrainBaseItem.h"

#include "iphone/Classes/QXViewController.h"

class QXTrainContentViewController : public QXViewController {
 public:
  const char* className() const override { return "QXTrainContentViewController"; }
  void viewDidLoad() override;
  QXTrainBaseItem item;
};
