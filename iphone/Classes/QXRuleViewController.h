// QXRuleViewController: the platform's credit-rules web page. Keeps no state. Main thread only.
#pragma once
#include "iphone/Classes/Common/QXViewController.h"

class QXRuleViewController : public QXViewController {
 public:
  const char* className() const override { return "QXRuleViewController"; }
  void viewDidLoad() override;
};
