// QXMainControl: the main tab bar: one tab per top category of the server's tree, in the
// server's order, by the category's type; "app" (and any unknown type) makes no tab.
#pragma once
#include <string>

#include "platform/ui/controllers/tabbarcontroller.h"

class QXMainControl : public qx::ui::TabBarController {
 public:
  /// Builds the tabs from the category handler's top categories.
  QXMainControl();
  const char* className() const override { return "QXMainControl"; }

  /// Selects a tab when the index is in range; harmless otherwise.
  void selectTab(int index);
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  /// The tab a category type opens, or "" when it makes no tab.
  static std::string TabKindForType(const std::string& type);

  bool bIsPush = false;
  bool bIsOfflineLogin = false;
};
