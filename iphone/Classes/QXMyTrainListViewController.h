// QXMyTrainListViewController: the user's training classes.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXViewController.h"

class QXMyTrainListViewController : public QXViewController {
 public:
  const char* className() const override { return "QXMyTrainListViewController"; }
  void viewDidLoad() override;
};
