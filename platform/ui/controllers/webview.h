// WebView: a stand-in for the phone's web view. It reads file:// pages itself, only below the
// file root its owner sets, and fetches every other page through a page loader (the URL
// loading layer, plugged in by its owner); it keeps the page's title and its text without
// tags, shows the page as its markup gives it (headings, bold, links a tap follows, lists,
// form fields and buttons: a form is sent by GET, its fields in the address, whatever its
// method), and puts every navigation — loads, clicked links, sent forms — to its delegate
// first. Scripts and styles are not applied; the statements it is given are recorded.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controllers/webpage.h"
#include "platform/ui/view.h"

namespace qx::ui {

class ScrollView;
class WebView;

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

/// A failed load: `code` is the HTTP status for an answer outside 200..299, or one of the
/// kError codes below.
struct WebError {
  int code = 0;
  std::string message;
  static constexpr int kErrorUnsupportedURL = -1002;
  static constexpr int kErrorCannotOpen = -1100;
  static constexpr int kErrorCancelled = -999;
};

/// Every call is optional; the delegate is borrowed.
class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool shouldStartLoadWithRequest(WebView& wv, const std::string& url, WebNavigationType type) {
    (void)wv; (void)url; (void)type; return true;
  }
  virtual void webViewDidStartLoad(WebView& wv) { (void)wv; }
  virtual void webViewDidFinishLoad(WebView& wv) { (void)wv; }
  virtual void didFailLoadWithError(WebView& wv, const WebError& error) { (void)wv; (void)error; }
};

/// What a page loader answers: an HTTP status (or a negative WebError code), the body and
/// the URL the page finally came from (empty: the one asked for).
struct WebLoadResult {
  int status = 0;
  std::string body;
  std::string finalURL;
};

class WebView : public View {
 public:
  /// Answers exactly once, on the main run loop: status (200 for a good file), body.
  using LoadDone = std::function<void(int status, const std::string& body)>;
  using Loader = std::function<void(const std::string& url, LoadDone done)>;
  using PageDone = std::function<void(const WebLoadResult& result)>;
  /// Starts loading `url` and answers once through `done` on the main run loop, unless the
  /// canceller it returns (may be null) is called first.
  using PageLoader = std::function<std::function<void()>(const std::string& url, PageDone done)>;

  explicit WebView(const Rect& frame = Rect());
  ~WebView() override;
  const char* className() const override { return "WebView"; }
  /// The page title (for dumps).
  std::string displayText() const override { return title_; }

  /// The page loader every new web view starts with for pages other than file://; null
  /// leaves them unsupported (-1002).
  static void setDefaultPageLoader(PageLoader loader);
  static void setDefaultLoader(Loader loader);
  void setPageLoader(PageLoader loader) { pageLoader_ = std::move(loader); }
  /// A loader that answers status and body only (the final URL is the one asked for).
  void setLoader(Loader loader);
  /// The folder file:// pages are read from; a file elsewhere (or any file while no root is
  /// set) fails with kErrorCannotOpen.
  void setFileRoot(const std::string& dir) { fileRoot_ = dir; }
  const std::string& fileRoot() const { return fileRoot_; }

  void setDelegate(WebViewDelegate* d) { delegate_ = d; }
  WebViewDelegate* delegate() const { return delegate_; }

  /// Asks the delegate (type Other), then loads. A load replaces any in flight.
  void loadRequest(const std::string& url);
  /// Shows the HTML at once (didStart and didFinish follow on the run loop); links resolve
  /// against `baseURL`.
  void loadHTMLString(const std::string& html, const std::string& baseURL);
  void reload();
  /// Drops the load in flight (no finish or fail follows).
  void stopLoading();
  bool isLoading() const { return loading_; }
  bool canGoBack() const { return historyIndex_ > 0; }
  bool canGoForward() const { return historyIndex_ + 1 < static_cast<int>(history_.size()); }
  void goBack();
  void goForward();

  /// The URL of the page shown or being loaded.
  const std::string& url() const { return url_; }
  const std::string& pageTitle() const { return title_; }
  const std::string& pageText() const { return text_; }
  /// The href values of the page's links, as written.
  const std::vector<std::string>& links() const { return links_; }
  /// A user's tap on a link: resolved against the page, put to the delegate as LinkClicked,
  /// loaded when it agrees. Answers whether it was allowed.
  bool clickLink(const std::string& href);
  /// A user's press on a form's button `submit` (an index of the page's controls): the form's
  /// fields as typed, and the button's name and value, go as the query of the form's action,
  /// put to the delegate as FormSubmitted and loaded when it agrees. False when there is no
  /// such button or the delegate refused.
  bool submitForm(int submit);
  /// The page as read for showing it.
  const WebPage& page() const { return page_; }
  /// The view showing control `index` of the page (a TextField, TextView or Button), or null.
  View* controlView(int index) const;

  /// Scripts do not run here: the statement is recorded and the answer is always "".
  std::string stringByEvaluatingJavaScript(const std::string& script) {
    scripts_.push_back(script);
    return "";
  }
  /// The statements given so far, in order.
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  bool scalesPageToFit() const { return scales_; }
  void setScalesPageToFit(bool s) { scales_ = s; }
  ScrollView* scrollView() const { return scroll_.get(); }

  /// Resolves `href` against `base` (absolute URLs, "/path", "path", "#frag", "?q").
  static std::string ResolveURL(const std::string& base, const std::string& href);
  /// Title and text of an HTML document (tags stripped, script/style dropped, entities and
  /// whitespace folded, block elements end lines).
  static void ParseHTML(const std::string& html, std::string* title, std::string* text,
                        std::vector<std::string>* links);

  void layoutSubviews() override;
  /// Points between the page's text and the view's sides (the text's top margin is 8): the
  /// margins of the application's other text, so a page without styles of its own reads so.
  static constexpr double kTextMargin = 15;

 private:
  void startLoad(const std::string& url, WebNavigationType type, bool record);
  void showPage(const std::string& html);
  void cancelPending();
  void pageLoaded(uint64_t gen, const WebLoadResult& result);

  void buildPage();
  double layoutPage(double width);

  std::shared_ptr<ScrollView> scroll_;
  std::vector<std::shared_ptr<View>> blockViews_;  // one a block of page_, in order
  std::vector<View*> controlViews_;                // one a control of page_; null when hidden
  WebPage page_;
  WebViewDelegate* delegate_ = nullptr;
  PageLoader pageLoader_;
  std::function<void()> cancelLoad_;
  std::string fileRoot_;
  std::vector<std::string> scripts_;
  std::string url_, title_, text_, html_;
  std::vector<std::string> links_;
  std::vector<std::string> history_;
  int historyIndex_ = -1;
  uint64_t generation_ = 0;
  bool loading_ = false;
  bool scales_ = false;
};

}  // namespace qx::ui
