// The home tab's content comes with the learning screens; until then it greets the user by
// the enterprise's title.
#include "iphone/Classes/QXGetRecommendControl.h"

#include <cstdio>

#include "iphone/Classes/QXAdvertController.h"
#include "libs/business_model/account/qxlogin.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/label.h"

using namespace qx::ui;

void QXGetRecommendControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  navigationItem().setLeftBarButtonItem(nullptr);  // the home tab is a root: no back button
  if (titleLabel) titleLabel->setText(title());
  auto label = View::make<Label>(Rect(20, 80, view()->bounds().size.width - 40, 60));
  label->setTextAlignment(TextAlignment::Center);
  label->setNumberOfLines(0);
  // The enterprise record the last log-in reply left, by the signed-in customer's id.
  QXAdvertLoginListener quiet;
  QXLogin login(&quiet);
  QXEnterpriseInfo info{};
  std::snprintf(info.id, sizeof info.id, "%s", QXSettings::GetInstance()->GetCustomer());
  login.GetEnterpriseInfo(info);
  std::string enterprise = info.title;
  label->setText(enterprise.empty() ? qx::LocalizedString("defaultTitle") : enterprise);
  label->setTag(3001);
  view()->addSubview(label);
}
