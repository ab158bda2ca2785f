// The ranking page. Its page goes through the URL loading layer like every learning page, so
// the session id it carries stays on the learning server's host.
#include "iphone/Classes/QXExamRankViewController.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXURLPageLoader.h"
#include "iphone/Classes/QXWebView.h"
#include "libs/business_model/account/qxgeneral.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

QXExamRankViewController::~QXExamRankViewController() {
  if (m_pWebView) {
    m_pWebView->setDelegate(nullptr);
    m_pWebView->stopLoading();
  }
}

std::string QXExamRankViewController::RankAddress(const std::string& url) {
  QXGeneral general;
  const char* withSid = general.FormatUrlBySID(url.c_str());
  return withSid ? withSid : "";
}

void QXExamRankViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  view()->setBackgroundColor(Color::whiteColor());
  const bool pad = Device::isPad();
  const double W = pad ? 1024 : 320;
  const double H = pad ? 768 : tool::screenHeight();
  m_pWebView = View::make<QXWebView>(Rect(0, 0, W, H - 44 - 20));
  m_pWebView->setBackgroundColor(Color::whiteColor());
  m_pWebView->setPageLoader(LoadPageThroughURLLayer);
  const std::string address = RankAddress(strURL);
  if (!address.empty()) m_pWebView->loadRequest(address);
  view()->addSubview(m_pWebView);
}
