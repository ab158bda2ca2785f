// QXQaSearchControl: the question search for one key.
// Partial: it keeps the key and shows its title; the question list comes with the Q&A screens.
#pragma once
#include <string>

#include "iphone/Classes/QXViewController.h"

class QXQaSearchControl : public QXViewController {
 public:
  const char* className() const override { return "QXQaSearchControl"; }
  void viewDidLoad() override;
  void setKey(const std::string& key) { key_ = key; }
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};
