// QXTitleController: the platform's web page about the user's title, with a bar button to
// the credit rules. Keeps no state. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"

namespace qx::ui { class WebView; }

class QXTitleController : public QXViewController {
 public:
  const char* className() const override { return "QXTitleController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void gotoTitle();

  /// A server-given page address ready to load: "" unless it is http or https; the session
  /// id is added only for the learning host.
  static std::string PageAddress(const char* url);
  /// Makes the page's web view over the view less the bars, loads `url` when it is allowed
  /// and shows the loading view over it.
  static std::shared_ptr<qx::ui::WebView> ShowWebPage(QXViewController& page, const char* url);

  static constexpr const char* kTimedEvent = "MyTitleTime";
};
