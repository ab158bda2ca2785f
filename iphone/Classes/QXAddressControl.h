// QXAddressControl: the contacts directory.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXViewController.h"

class QXAddressControl : public QXViewController {
 public:
  const char* className() const override { return "QXAddressControl"; }
  void viewDidLoad() override;
};
