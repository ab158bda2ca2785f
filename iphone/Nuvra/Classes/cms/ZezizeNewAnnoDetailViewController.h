// ZezizeNewAnnoDetailViewController: one announcement's page of the content-management
// endpoint in the web view, reloaded each time the screen shows.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Classes/Base/KVNuvraBaseViewController.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/webview.h"

/// Main thread. The page may move only within the host it was loaded from, over http or
/// https; a link anywhere else is refused.
class ZezizeNewAnnoDetailViewController : public KVNuvraBaseViewController,
                                          public qx::ui::WebViewDelegate {
 public:
  ~ZezizeNewAnnoDetailViewController() override;
  const char* className() const override { return "ZezizeNewAnnoDetailViewController"; }

  const std::string& bookid() const { return bookid_; }
  void setBookid(const std::string& id) { bookid_ = id; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  bool shouldStartLoadWithRequest(qx::ui::WebView& wv, const std::string& url, qx::ui::WebNavigationType type) override;
  void webViewDidFinishLoad(qx::ui::WebView& wv) override;
  void didFailLoadWithError(qx::ui::WebView& wv, const qx::ui::WebError& error) override;

  qx::ui::WebView* innerWebView() const { return innerWebView_.get(); }
  qx::ui::ActivityIndicatorView* activityView() const { return activityView_.get(); }

  /// The lower-cased host of an http or https address; "" for anything else (other schemes,
  /// a user part, no host).
  static std::string WebHost(const std::string& url);

 private:
  std::string bookid_;
  std::string allowedHost_;
  std::shared_ptr<qx::ui::WebView> innerWebView_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> activityView_;
};
