// The title page. Its address comes from the server, so only web addresses are loaded.
#include "iphone/Classes/QXTitleController.h"

#include <strings.h>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXRuleViewController.h"
#include "libs/business_model/account/qxgeneral.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

// Checks a page address, shows the page in a web view and opens the credit rules from the bar
// button. viewDidLoad takes the address from QXMyInfo and gives it to ShowWebPage, which passes it
// through PageAddress before loading; an empty result leaves the web view without a request.
// Appearing and disappearing bracket one timed analytics event.
std::string QXTitleController::PageAddress(const char* url) {
  if (!url || (strncasecmp(url, "http://", 7) != 0 && strncasecmp(url, "https://", 8) != 0))
    return "";
  QXGeneral general;
  const char* withSid = general.FormatUrlBySID(url);
  // The text is copied into the returned string before `general` is destroyed, so the result does
  // not depend on that object's lifetime.
  return withSid ? withSid : "";
}

std::shared_ptr<WebView> QXTitleController::ShowWebPage(QXViewController& page, const char* url) {
  Rect bounds = page.view()->bounds();
  // Leaves 64 points for the bars: a view 480 high gets a web view 416 high.
  bounds.size.height -= 64;
  auto web = View::make<WebView>(bounds);
  // Set before the request starts, so the page is already listening when loading begins.
  web->setDelegate(&page);
  const std::string address = PageAddress(url);
  if (!address.empty()) web->loadRequest(address);
  page.view()->addSubview(web);
  tool::ShowActivityIndicator(web.get());
  if (address.empty()) tool::DisimissActivityIndicator();  // nothing will load
  return web;
}

void QXTitleController::viewDidLoad() {
  QXViewController::viewDidLoad();
  setTitle(qx::LocalizedString("mytitle"));
  if (titleLabel) titleLabel->setText(title());
  view()->setBackgroundColor(Color::whiteColor());
  auto rules = View::make<Button>(Rect(0, 0, 45, 44));
  rules->setImage(Image::named("integralDetail"));
  rules->setTitleColor(Color::whiteColor());
  rules->setTitleColor(Color::lightGray(), StateHighlighted);
  rules->addTarget(this, TouchUpInside, [this](Control&) { gotoTitle(); });
  rightButtton = rules;
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(rules));
  ShowWebPage(*this, QXMyInfo::GetInstance()->GetDetailUrl());
}

void QXTitleController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  qx::analytics::Analytics::Shared().BeginEvent(kTimedEvent);
}

void QXTitleController::viewWillDisappear(bool animated) {
  // The event name is what pairs this with BeginEvent, so both must use the same constant.
  qx::analytics::Analytics::Shared().EndEvent(kTimedEvent);
  QXViewController::viewWillDisappear(animated);
}

void QXTitleController::gotoTitle() {
  if (NavigationController* nav = navigationController())
    nav->pushViewController(ViewController::make<QXRuleViewController>(), true);
}
