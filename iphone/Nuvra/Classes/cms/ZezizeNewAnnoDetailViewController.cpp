// ZezizeNewAnnoDetailViewController: the address comes from the platform client, which
// escapes the id; the delegate keeps the page on the endpoint's host.
#include "iphone/Nuvra/Classes/cms/ZezizeNewAnnoDetailViewController.h"

#include <cctype>

#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"

using namespace qx::ui;

ZezizeNewAnnoDetailViewController::~ZezizeNewAnnoDetailViewController() {
  if (innerWebView_) {
    // The delegate goes before the load is stopped, so nothing the stop sets off can call back
    // into a controller that is being destroyed. The null test covers a controller whose view
    // never loaded.
    innerWebView_->setDelegate(nullptr);
    innerWebView_->stopLoading();
  }
}

// Lower-casing comes first, so scheme and host compare without regard to case. After an https
// prefix, "Abc:8081/x?y" gives the authority "abc:8081" and then the host "abc"; as the port is
// dropped, two ports of one host count as the same host.
std::string ZezizeNewAnnoDetailViewController::WebHost(const std::string& url) {
  std::string lower;
  for (char c : url) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t start;
  if (lower.rfind("http://", 0) == 0) start = 7;
  else if (lower.rfind("https://", 0) == 0) start = 8;
  else return "";
  size_t end = lower.find_first_of("/?#", start);
  std::string authority = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // With a user part the host is what follows the '@', and some parsers read a backslash as a
  // slash, so the text cut out here could differ from the host really contacted.
  if (authority.find('@') != std::string::npos || authority.find('\\') != std::string::npos) return "";
  std::string host = authority.substr(0, authority.rfind(':') == std::string::npos ? authority.size() : authority.rfind(':'));
  return host;
}

void ZezizeNewAnnoDetailViewController::viewDidLoad() {
  KVNuvraBaseViewController::viewDidLoad();
  configBackItem();
  innerWebView_ = View::make<WebView>(view()->bounds());
  innerWebView_->setDelegate(this);
  innerWebView_->setBackgroundColor(Color::whiteColor());
  view()->addSubview(innerWebView_);
  activityView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  activityView_->setFrame(Rect(0, 0, 320, 480));
  activityView_->setBackgroundColor(Color::clear());
  // Added after the web view, so the indicator lies above the page.
  view()->addSubview(activityView_);
}

void ZezizeNewAnnoDetailViewController::viewDidAppear(bool animated) {
  KVNuvraBaseViewController::viewDidAppear(animated);
  activityView_->startAnimating();
  if (bookid_.empty()) return;
  const std::string url = NuvraPlatform::sharePlatform()->getCMSAnnoDetailUrl(bookid_);
  // Set before the load starts, because shouldStartLoadWithRequest compares addresses with it.
  allowedHost_ = WebHost(url);
  if (allowedHost_.empty()) {
    // No load follows, so no delegate call would come to stop the indicator.
    activityView_->stopAnimating();
    return;
  }
  innerWebView_->loadRequest(url);
}

bool ZezizeNewAnnoDetailViewController::shouldStartLoadWithRequest(WebView&, const std::string& url, WebNavigationType) {
  const std::string host = WebHost(url);
  // The empty test matters: allowedHost_ is empty until an address is made, and an address of
  // another scheme also gives "", so the two would otherwise match.
  return !host.empty() && host == allowedHost_;
}

void ZezizeNewAnnoDetailViewController::webViewDidFinishLoad(WebView&) { activityView_->stopAnimating(); }

void ZezizeNewAnnoDetailViewController::didFailLoadWithError(WebView&, const WebError&) {
  activityView_->stopAnimating();
}
