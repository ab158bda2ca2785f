// QXApplicationControl: the drawer menu: one row per child of the "app" top category, acting
// by the item's key.
#pragma once
#include <string>
#include <vector>

#include "iphone/Classes/QXViewController.h"

class QXApplicationControl : public QXViewController {
 public:
  const char* className() const override { return "QXApplicationControl"; }
  void viewDidLoad() override;
  /// The index of the top category whose children fill the menu.
  void setParentid(int index) { parentId_ = index; }
  int parentid() const { return parentId_; }
  /// Acts on a menu key: "logout" signs out and returns to the log-in screen; keys whose
  /// screens are not here yet show the "configerror" text.
  void actOnKey(const std::string& key);
  /// Signs out: settings logged out, pending pushes dropped, XMPP offline, back to the log-in
  /// screen with "loginstate" "2".
  static void logout();

  static constexpr double kWidth = 220;

 private:
  int parentId_ = -1;
};
