// QXKmsQaViewController: the knowledge-base question pages.
// Partial: its class, the settings its openers give and its title; the rest comes with its
// own subsystem.
#pragma once
#include <string>

#include "iphone/Classes/QXViewController.h"

class QXKmsQaViewController : public QXViewController {
 public:
  const char* className() const override { return "QXKmsQaViewController"; }
  void viewDidLoad() override;
  void loadAllQuestion() { pages = "all"; }
  void loadMyQuestion() { pages = "mine"; }
  /// Which pages it opens: "all", "mine" or "" before it is told.
  std::string pages;
};
