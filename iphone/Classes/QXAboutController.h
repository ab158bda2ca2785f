// QXAboutController: the about page: the application's icon, name and version. Keeps no
// state. Main thread only.
#pragma once
#include <memory>

#include "iphone/Classes/QXViewController.h"

namespace qx::ui { class Label; }

class QXAboutController : public QXViewController {
 public:
  const char* className() const override { return "QXAboutController"; }
  void viewDidLoad() override;

  /// "V" and the bundle's short version.
  std::shared_ptr<qx::ui::Label> versionLabel;
};
