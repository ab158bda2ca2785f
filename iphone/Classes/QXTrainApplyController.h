// QXTrainApplyController: the training application.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXViewController.h"

class QXTrainApplyController : public QXViewController {
 public:
  const char* className() const override { return "QXTrainApplyController"; }
  void viewDidLoad() override;
};
