// QXCourseDetailControl: the course detail.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include "libs/business_model/content/qxbrowseritem.h"

#include "iphone/Classes/QXViewController.h"

class QXCourseDetailControl : public QXViewController {
 public:
  const char* className() const override { return "QXCourseDetailControl"; }
  void viewDidLoad() override;
  /// Copies the record; a caller may fill only its id and flag.
  void setInfo(const TClassItem* item) { if (item) info = *item; }
  TClassItem info;
};
