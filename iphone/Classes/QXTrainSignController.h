// QXTrainSignController: the sign-in list.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXViewController.h"

class QXTrainSignController : public QXViewController {
 public:
  const char* className() const override { return "QXTrainSignController"; }
  void viewDidLoad() override;
};
