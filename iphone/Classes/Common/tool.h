// tool: the static helpers every screen calls: the loading view and small indicator, the text
// of a result code and transient notices, the waiting alert and overlay, the empty-list
// placeholder, process-wide flags, text mappings and the reachability check. WaitingView and
// MessageBox, the self-contained waiting box and the OK/cancel question, go with it.
// Main thread only. Each kind of indicator is single: a show replaces the one shown.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

namespace qx::ui {
class AlertView;
class AlertViewDelegate;
class Button;
class ImageView;
class Label;
class View;
class Window;
}  // namespace qx::ui

class CustomBGAlert;

class tool {
 public:
  tool() = delete;

  // ---- Loading view: a box with logo, turning circle and "正在为您加载..." over a host.
  /// Over `host` (nothing when null); a tap anywhere on it fades it away.
  static void ShowActivityIndicator(qx::ui::View* host);
  /// The same box, untappable, always 20 points above the host's centre.
  static void ShowLoadingView(qx::ui::View* host);
  static void startAnimating();
  static void stopAnimating();
  /// Removes the loading view at once.
  static void removeAllChildView();
  /// Fades the loading view out over 0.3 s, then removes it.
  static void dismissCustomeButtonView();
  /// A 20x20 grey indicator with its top-left corner at `p` in `view`, replacing the last one.
  static void ShowActivityIndicatorAt(qx::ui::View* view, qx::ui::Point p);
  /// Stops the small indicator and fades the loading view; harmless when nothing is shown.
  static void DisimissActivityIndicator();

  // ---- Result codes and notices.
  /// The strings-table key of a result code; "unknownerror" for codes not in the table.
  static const char* ErrorKey(int code);
  /// The text shown for a result code (the key's entry, or the key itself).
  static std::string ErrorText(int code);
  /// Shows ErrorText(code) as a transient notice. Listeners call it only for results other
  /// than 0 and 4.
  static void ShowError(int code);
  /// A transient notice in the main window for 1 second, replacing the one shown.
  static void ShowAlert(const std::string& text);
  /// Hears the text of every notice ShowAlert shows, so a scripted run can log what a user
  /// would have read; an empty function stops it.
  static void SetNoticeObserver(std::function<void(const std::string&)> observer);

  // ---- Waiting alert (a CustomBGAlert) and the full-screen waiting overlay.
  static void Wait();
  static void CancelWait();
  /// Dismisses `alert`; nothing here sets it, so it does nothing unless a screen does.
  static void dimissAlertView();
  /// Lays out an alert whose delegate is the tool (a one-line hint on the hint background).
  static void willPresentAlertView(qx::ui::AlertView& alert);
  /// The delegate that makes an alert "delegated to the tool": it answers willPresentAlertView
  /// as above and nothing else. Lives for the process.
  static qx::ui::AlertViewDelegate* alertDelegate();
  static void ShowBeforeBack();
  static void DismissAtEnd();

  // ---- Empty-list placeholder: the "nodata" text in grey 15-point type; null with data.
  static std::shared_ptr<qx::ui::Label> generatePlaceholderView(bool hasData);
  /// The same, centred at (width / 2, height / 2 - 50) of `view`; the caller adds it.
  static std::shared_ptr<qx::ui::Label> generatePlaceholderView(bool hasData, qx::ui::View* view);

  // ---- Flags.
  /// Set while the user has left the loading screen; late log-in answers are dropped.
  static bool GetIsBack();
  static void SetIsBack(bool back);
  /// The companion-app entry of the menu was seen (user default "jqtool").
  static bool hasClickedJQ();
  static void clickedJQ();
  static void revertJQ();

  // ---- Text mappings.
  /// The text of a training-class state 1..6; null for any other.
  static const char* trainStringFromState(int state);
  static qx::ui::TextAlignment TextAlignment(int value);
  static qx::ui::LineBreakMode TextBreakMode(int value);

  /// Reachable by Wi-Fi or cellular data.
  static bool isExistNetwork();

  /// The layout screen: 1024 x 768 on a tablet (the landscape figures the layouts were drawn
  /// for), 320 x the main screen's height on a phone.
  static double screenWidth();
  static double screenHeight();

  // ---- What is shown now (null when nothing), for screens that decorate and for tests.
  static qx::ui::Button* loadingView();
  static qx::ui::ImageView* loadingCircle();
  static qx::ui::View* smallIndicator();
  static qx::ui::View* currentNotice();
  static CustomBGAlert* waitingAlert();
  static qx::ui::View* waitingOverlay();

  /// The window the application shows its screens in: the key window of the normal level,
  /// else the lowest visible window; null before any is shown.
  static qx::ui::Window* mainWindow();

  // Layout numbers of the loading view.
  static constexpr double kBoxWidth = 140;
  static constexpr double kBoxHeight = 120;
  static constexpr double kNoticeSeconds = 1.0;
};

/// A second, self-contained waiting box in the main window that removes itself after 20 s.
class WaitingView {
 public:
  WaitingView() = delete;
  static void WaitingStart();
  static void WaitingStop();
  /// The box's timer action: stops a box that is shown and not hidden.
  static void WaitingFail();
  static qx::ui::View* box();
  static constexpr double kTimeoutSeconds = 20;
};

/// An OK (and cancel) question: modal, answering the tapped button, or with blocks.
class MessageBox {
 public:
  using Block = std::function<void()>;
  MessageBox() = delete;
  /// Shows the alert and runs the main loop in place until a button is tapped; true for the
  /// button at index 0 ("OK"). Modes 1 and 3 add "cancel" at index 1; other modes show "OK"
  /// alone so the wait always has a button to end it.
  static bool DoModalWithTitle(const std::string& title, const std::string& message, int mode);
  /// Shows the alert and returns at once; `confirm` runs for index 0, `cancel` for index 1.
  static void DoModalWithTitle(const std::string& title, const std::string& message, int mode,
                               Block confirm, Block cancel);
  static void dimissAlertView() {}
};
