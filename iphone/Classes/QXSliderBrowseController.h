// QXSliderBrowseController: the learning and news tab (category strip, search, shake).
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include <string>

#include "iphone/Classes/QXViewController.h"

class QXSliderBrowseController : public QXViewController {
 public:
  const char* className() const override { return "QXSliderBrowseController"; }
  void viewDidLoad() override;
  /// Keeps at most the first 15 bytes, on a character boundary.
  void setFlag(const char* text);
  void scrollToTop();
  /// "course" makes it the learning tab.
  std::string flag;
  int scrollToTopCount = 0;
};
