// QXGetNewControl: the screen a push notification opens: it is told the pushed item's type
// and id and will load and open the item by its kind. Leaving it marks the push as seen.
#pragma once
#include <string>

#include "iphone/Classes/QXViewController.h"

class QXGetNewControl : public QXViewController {
 public:
  const char* className() const override { return "QXGetNewControl"; }
  void viewDidLoad() override;
  /// Stores "0" under "OpenPush", then goes back.
  void gotoBack() override;

  std::string sType;
  std::string sId;
};
