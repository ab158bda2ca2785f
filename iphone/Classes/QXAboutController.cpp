// The about page: icon, name and the version under them.
#include "iphone/Classes/QXAboutController.h"

#include <string>

#include "platform/foundation/bundle.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

const char* QuorbelShortVersionString();

using namespace qx::ui;

void QXAboutController::viewDidLoad() {
  QXViewController::viewDidLoad();
  setTitle(qx::LocalizedString("about"));
  if (titleLabel) titleLabel->setText(title());
  view()->setBackgroundColor(Color::whiteColor());
  const Point c = view()->bounds().center();
  auto icon = View::make<ImageView>(Rect(c.x - 50, c.y - 170 - 52.5, 100, 105));
  icon->setImage(Image::named("icon.png"));
  view()->addSubview(icon);
  const double iconBottom = icon->frame().maxY();
  auto name = View::make<Label>(Rect(50, iconBottom + 10, 220, 30));
  name->setText(qx::LocalizedString("appname"));
  name->setFont(Font::boldSystemFont(27));
  name->setTextAlignment(TextAlignment::Center);
  name->setBackgroundColor(Color::clear());
  view()->addSubview(name);
  versionLabel = View::make<Label>(Rect(50, iconBottom + 100, 220, 25));
  versionLabel->setText(std::string("V") + QuorbelShortVersionString());
  versionLabel->setFont(Font::boldSystemFont(16));
  versionLabel->setTextAlignment(TextAlignment::Center);
  versionLabel->setTextColor(Color::whiteColor());
  versionLabel->setBackgroundColor(Color::rgb255(200, 20, 46));
  view()->addSubview(versionLabel);
}
