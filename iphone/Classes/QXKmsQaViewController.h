// QXKmsQaViewController: the knowledge-base question pages (all questions, or the user's own)
// in a web view, signed in by the user name and a digest of it with a suffix the server knows.
// The base address is a setting and the suffix a keychain secret; neither is in the source.
// Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"

class QXKmsQaViewController : public QXViewController {
 public:
  /// User-defaults key of the knowledge-base server's base address ("https://host:port").
  static constexpr const char* kBaseKey = "kmsbaseurl";
  /// Keychain service and account of the sign-on suffix.
  static constexpr const char* kSuffixService = "kms";
  static constexpr const char* kSuffixAccount = "signonsuffix";

  ~QXKmsQaViewController() override;
  const char* className() const override { return "QXKmsQaViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  /// Fix the address before the view loads; it stays empty (nothing loads) while the base
  /// address or the suffix is not configured.
  void loadAllQuestion();
  void loadMyQuestion();

  const std::string& qaUrl() const { return qaUrl_; }
  void setQaUrl(const std::string& url) { qaUrl_ = url; }
  qx::ui::WebView* webView() const { return webView_.get(); }
  void setWebView(std::shared_ptr<qx::ui::WebView> w) { webView_ = std::move(w); }

  /// The signed page address for `page` ("index.jsp", "my.jsp"): base + path + "?enc=" +
  /// lower-case MD5 of user + suffix + "&uid=" + the percent-encoded user; "" when the base
  /// is not an http(s) address.
  static std::string SignedAddress(const std::string& base, const std::string& page, const std::string& user,
                                   const std::string& suffix);

 private:
  void load(const char* page);

  std::string qaUrl_;
  std::shared_ptr<qx::ui::WebView> webView_;
};
