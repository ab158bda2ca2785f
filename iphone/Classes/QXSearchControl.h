// QXSearchControl: the search results; a category search lists one category's courses.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include <string>

#include "iphone/Classes/QXViewController.h"

class QXSearchControl : public QXViewController {
 public:
  const char* className() const override { return "QXSearchControl"; }
  void viewDidLoad() override;
  std::string type;
  std::string key;
  bool isCategorySearch = false;
};
