// The knowledge-base pages. The token in the address proves the user to that server, so it is
// masked in the log, and pages load through the URL layer without a Referer: following a link
// to another host does not hand the token on. TLS is the layer's, verified.
#include "iphone/Classes/QXKmsQaViewController.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXURLPageLoader.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxmd5.h"
#include "platform/foundation/text.h"
#include "platform/foundation/userdefaults.h"
#include "platform/keychain/keychain.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// Turns the stored base address, the stored suffix and the current user name into one signed
// address and shows it in a web view. loadAllQuestion or loadMyQuestion has to run before the view
// loads, because viewDidLoad reads qaUrl_ once and an address fixed later is not requested. An
// empty qaUrl_ is the shared sign that configuration failed: the web view then stays blank and the
// reason is in the log.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string QXKmsQaViewController::SignedAddress(const std::string& base, const std::string& page,
                                                 const std::string& user, const std::string& suffix) {
  // The test is case-sensitive, and an unset base, which reads as empty, ends here too.
  if (!StartsWith(base, "http://") && !StartsWith(base, "https://")) return "";
  std::string root = base;
  while (!root.empty() && root.back() == '/') root.pop_back();
  // The digest covers the raw user name; percent-encoding applies to the uid parameter alone.
  const std::string signed_ = user + suffix;
  return root + "/kms/ask/webapp/" + page + "?enc=" + MD5Hex(signed_.data(), signed_.size(), true) +
         "&uid=" + qx::UrlQueryEscaped(user);
}

QXKmsQaViewController::~QXKmsQaViewController() {
  // The web view is shared and may outlive this screen, so its pointer back here is cleared before
  // the load is stopped.
  if (webView_) {
    webView_->setDelegate(nullptr);
    webView_->stopLoading();
  }
}

void QXKmsQaViewController::loadAllQuestion() { load("index.jsp"); }

void QXKmsQaViewController::loadMyQuestion() { load("my.jsp"); }

void QXKmsQaViewController::load(const char* page) {
  const std::string base = qx::UserDefaults::Standard().GetString(kBaseKey);
  std::string suffix;
  const int got = qx::Keychain::Default().Get(kSuffixService, kSuffixAccount, &suffix);
  // Cleared before the checks, so a failed second call cannot leave the previous page's address in
  // place.
  qaUrl_.clear();
  if (got != qx::Keychain::kOk || suffix.empty()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "%s", "knowledge base: no sign-on suffix configured");
    return;
  }
  qaUrl_ = SignedAddress(base, page, QXSettings::GetInstance()->GetUserName(), suffix);
  if (qaUrl_.empty()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "%s", "knowledge base: no http(s) base address configured");
    return;
  }
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "knowledge base %s", QXLogger::MaskSecrets(qaUrl_.c_str()).c_str());
}

void QXKmsQaViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  const double W = Device::isPad() ? 1024 : 320;
  const double H = Device::isPad() ? 768 : Screen::bounds().height();
  webView_ = View::make<WebView>(Rect(0, 0, W, H - 64));
  webView_->setBackgroundColor(Color::whiteColor());
  // Set before the first request, so that one already goes through the URL layer.
  webView_->setPageLoader(LoadPageThroughURLLayer);
  webView_->setDelegate(this);
  if (!qaUrl_.empty()) webView_->loadRequest(qaUrl_);
  view()->addSubview(webView_);
}

void QXKmsQaViewController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void QXKmsQaViewController::viewDidDisappear(bool animated) {
  QXViewController::viewDidDisappear(animated);
  if (webView_ && webView_->isLoading()) {
    webView_->stopLoading();
    tool::DisimissActivityIndicator();
  }
}
