// QXViewController: the base screen of the learning, shell and IM subsystems: a back button
// and a centred red title in the navigation bar, the flags the shell sets when it opens a
// screen, the tab bar rule on every appearance, going back, toggling the drawer menu, and
// finding the cell that holds a tapped button. Main thread only.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXRationViewController.h"
#include "platform/ui/controllers/webview.h"
#include "platform/ui/geometry.h"

namespace qx::ui { class Button; class Control; class Label; class TableViewCell; class View; }

class QXViewController : public QXRationViewController, public qx::ui::WebViewDelegate {
 public:
  const char* className() const override { return "QXViewController"; }

  /// Builds the bar content: back button (image "back", action gotoBack) as the left item and
  /// the title label as the title view; sets navigationBar_height and a white background.
  void viewDidLoad() override;
  /// Shows the tab bar when bIsShowTabbar, else hides it (system 7 and later).
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  /// The back button's action: a screen opened from a push stores "0" under "OpenPush";
  /// then the loading view goes and the screen is popped, animated.
  virtual void gotoBack();
  /// Asks the drawer that holds this screen to open or close its menu, animated.
  virtual void leftClickAction();
  /// Image insets of a bar button: (0, -20, 0, 0) left / (0, 0, 0, -20) right on system 7+.
  qx::ui::EdgeInsets itemFitDifferentVersion(bool isLeft) const;
  /// The table cell holding `view`; without one, its third ancestor (second before system 7),
  /// which may be null near the root.
  qx::ui::View* buttonSuperCell(qx::ui::View* view) const;

  // ---- Web pages: a screen that is a web view's delegate shows the loading view while the
  // page loads.
  void webViewDidStartLoad(qx::ui::WebView& wv) override;
  void webViewDidFinishLoad(qx::ui::WebView& wv) override;
  void didFailLoadWithError(qx::ui::WebView& wv, const qx::ui::WebError& error) override;
  /// Action of a control laid on a web view (a "tap to retry"): removes the control, lets the
  /// page scroll again and loads the same request again.
  void reloadPage(qx::ui::Control& sender);

  // Colours of the title and of the navigation bar's tint and title.
  static qx::ui::Color TitleRed();
  static qx::ui::Color BarRed();

  float navigationBar_height = 44;
  bool bAppStateIsBackground = false;
  bool bIsPush = false;
  bool bIsShowTabbar = false;
  std::shared_ptr<qx::ui::Label> titleLabel;
  std::shared_ptr<qx::ui::Button> leftButton;
  /// The base's back button while it is the bar's left item (a screen may replace it).
  std::weak_ptr<qx::ui::View> baseBackButton;
  std::shared_ptr<qx::ui::Button> rightButtton;
  std::shared_ptr<qx::ui::Button> backButton;
};
