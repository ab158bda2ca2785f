// QXAboutController: the about page: the application's icon, name and version. Keeps no
// state. Main thread only.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/image.h"

namespace qx::ui { class ImageView; class Label; }

class QXAboutController : public QXViewController {
 public:
  const char* className() const override { return "QXAboutController"; }
  void viewDidLoad() override;

  /// "V" and the bundle's short version.
  std::shared_ptr<qx::ui::Label> versionLabel;
  /// The badge under the name: text width + 40 points wide, 25 high, the label inside.
  std::shared_ptr<qx::ui::ImageView> badgeView;
  /// The badge picture of `width` points from its left, repeated middle and right pieces.
  static qx::ui::ImagePtr BadgeImage(double width);
};
