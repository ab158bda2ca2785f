// The credit rules: the profile's "rankurl", loaded like the title page.
#include "iphone/Classes/QXRuleViewController.h"

#include "iphone/Classes/QXTitleController.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/ui.h"

void QXRuleViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  setTitle(qx::LocalizedString("integralrule"));
  if (titleLabel) titleLabel->setText(title());
  view()->setBackgroundColor(qx::ui::Color::whiteColor());
  QXTitleController::ShowWebPage(*this, QXMyInfo::GetInstance()->GetRankUrl());
}
