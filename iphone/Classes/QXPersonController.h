// QXPersonController: the personal centre, the "mycenter" tab screen.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXViewController.h"

class QXPersonController : public QXViewController {
 public:
  const char* className() const override { return "QXPersonController"; }
  void viewDidLoad() override;
};
