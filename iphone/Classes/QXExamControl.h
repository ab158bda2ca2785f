// QXExamControl: the exam screen (my exams, practice, wrong questions).
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "iphone/Classes/QXViewController.h"

class QXExamControl : public QXViewController {
 public:
  const char* className() const override { return "QXExamControl"; }
  void viewDidLoad() override;
};
