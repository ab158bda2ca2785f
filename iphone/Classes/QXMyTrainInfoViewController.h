// QXMyTrainInfoViewController: the information screen of one of the user's classes.
// Partial: its class, what its openers set (the class id, whether the sign-in detail opened
// it) and its title; the rest comes with its own screens.
#pragma once
#include <string>

#include "iphone/Classes/QXViewController.h"

class QXMyTrainInfoViewController : public QXViewController {
 public:
  const char* className() const override { return "QXMyTrainInfoViewController"; }
  void viewDidLoad() override;

  void setTrainID(const std::string& id) { trainID_ = id; }
  const std::string& trainID() const { return trainID_; }
  void setIsTrainSigninEnter(bool on) { isTrainSigninEnter_ = on; }
  bool isTrainSigninEnter() const { return isTrainSigninEnter_; }

 private:
  std::string trainID_;
  bool isTrainSigninEnter_ = false;
};
