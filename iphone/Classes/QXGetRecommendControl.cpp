// The home tab's content comes with the learning screens; until then it greets the user by
// the enterprise's title.
#include "iphone/Classes/QXGetRecommendControl.h"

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
  std::string enterprise = QXSettings::GetInstance()->GetEnterpriseTitle();
  label->setText(enterprise.empty() ? qx::LocalizedString("defaultTitle") : enterprise);
  label->setTag(3001);
  view()->addSubview(label);
}
