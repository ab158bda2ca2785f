// QXGetRecommendControl: the home tab's screen; it also holds the IM tab's screen so the shell
// can reach it.
#pragma once
#include <memory>

#include "iphone/Classes/QXViewController.h"

class QXGetRecommendControl : public QXViewController {
 public:
  const char* className() const override { return "QXGetRecommendControl"; }
  void viewDidLoad() override;
  /// The IM tab's screen, when the main frame has one.
  std::weak_ptr<qx::ui::ViewController> interactController;
};
