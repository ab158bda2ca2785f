// QXPlayerControl: the courseware player; navigation controllers refuse the swipe-back over it.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXViewController.h"

class QXPlayerControl : public QXViewController {
 public:
  const char* className() const override { return "QXPlayerControl"; }
  void viewDidLoad() override;
};
