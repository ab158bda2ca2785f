// QXQaControl: the Q&A home.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXViewController.h"

class QXQaControl : public QXViewController {
 public:
  const char* className() const override { return "QXQaControl"; }
  void viewDidLoad() override;
};
