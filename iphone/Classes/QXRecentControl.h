// QXRecentControl: the learning record.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXViewController.h"

class QXRecentControl : public QXViewController {
 public:
  const char* className() const override { return "QXRecentControl"; }
  void viewDidLoad() override;
};
