// The ranking page. Its page goes through the URL loading layer like every learning page, so
// the session id it carries stays on the learning server's host.
#include "iphone/Classes/QXExamRankViewController.h"

#include "iphone/Classes/QXWebView.h"
#include "iphone/Classes/tool.h"
#include "libs/business_model/account/qxgeneral.h"
#include "libs/network/urlload/urlloader.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

std::function<void()> LoadThroughLayer(const std::string& address, WebView::PageDone done) {
  auto load = qx::url::URLLoader::Load(address, [done](const qx::url::URLLoadResult& r) {
    WebLoadResult w;
    w.status = r.error.code ? r.error.code : r.response.statusCode();
    w.body = r.body;
    w.finalURL = r.response.url();
    done(w);
  });
  std::weak_ptr<qx::url::URLLoad> weak = load;
  return [weak] {
    if (auto l = weak.lock()) l->cancel();
  };
}

}  // namespace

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
  m_pWebView->setPageLoader(LoadThroughLayer);
  const std::string address = RankAddress(strURL);
  if (!address.empty()) m_pWebView->loadRequest(address);
  view()->addSubview(m_pWebView);
}
