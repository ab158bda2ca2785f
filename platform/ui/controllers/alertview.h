// AlertView and ActionSheet: modal choices shown in a window of their own at the alert level
// over a dimmed screen; a tapped button answers the delegate and the handler once, with its
// index, and dismisses. Tests can script "tap button N of the next one shown", which also
// answers a screen that waits for the choice in a nested run loop.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace qx::ui {

class Button;
class Label;
class TextField;
class Window;

/// What alerts and sheets share: the buttons, the own window, showing and dismissing.
class ModalChoiceView : public View {
 public:
  using Handler = std::function<void(ModalChoiceView& view, int buttonIndex)>;

  ~ModalChoiceView() override;

  /// Answers the new button's index.
  int addButtonWithTitle(const std::string& title);
  int numberOfButtons() const { return static_cast<int>(titles_.size()); }
  std::string buttonTitleAtIndex(int index) const;
  /// -1 when none.
  int cancelButtonIndex() const { return cancel_; }
  void setCancelButtonIndex(int i) { cancel_ = i; }
  /// The view of a button while shown (null otherwise).
  Button* buttonAtIndex(int index) const;

  /// Called once per tap, after the delegate's clicked call, before dismissal.
  void setHandler(Handler h) { handler_ = std::move(h); }

  bool isVisible() const { return window_ != nullptr; }
  /// The alert's own window while shown.
  Window* choiceWindow() const { return window_.get(); }
  /// What a tap on the button does: clicked (delegate, handler), then dismissal.
  void clickButtonAtIndex(int index);
  /// Dismisses without a clicked call (will/did dismiss are still told the index).
  void dismissWithClickedButtonIndex(int index, bool animated = false);

  /// The shown alerts and sheets, oldest first (they keep themselves alive while shown).
  static std::vector<ModalChoiceView*> visible();
  /// Dismisses every shown one without an answer (tests, between cases).
  static void dismissAll();

 protected:
  ModalChoiceView();
  /// Builds the window, lays out, keeps this view alive and answers scripted taps.
  void present();
  virtual void buildContent() = 0;
  virtual void notifyClicked(int index) = 0;
  virtual void notifyWillPresent() {}
  virtual void notifyDidPresent() {}
  virtual void notifyWillDismiss(int index) { (void)index; }
  virtual void notifyDidDismiss(int index) { (void)index; }
  std::shared_ptr<Button> makeButton(int index);

  std::vector<std::string> titles_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<Window> window_;
  std::weak_ptr<View> previousKey_;
  Handler handler_;
  int cancel_ = -1;
  bool dismissing_ = false;
};

/// Tests: the next alert or sheet shown (in showing order, one answer each) gets a tap on
/// button `index` on the run loop's next turn after it appears — including a loop nested by
/// the screen that waits for the answer. An index it does not have dismisses it unanswered.
void ScriptNextAlertAnswer(int buttonIndex);
void ClearScriptedAlertAnswers();
int PendingScriptedAlertAnswers();

class AlertView;

/// Every call is optional; the delegate is borrowed and must outlive the shown alert.
class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(AlertView& alert, int index) { (void)alert; (void)index; }
  virtual void willPresentAlertView(AlertView& alert) { (void)alert; }
  virtual void didPresentAlertView(AlertView& alert) { (void)alert; }
  virtual void alertViewWillDismiss(AlertView& alert, int index) { (void)alert; (void)index; }
  virtual void alertViewDidDismiss(AlertView& alert, int index) { (void)alert; (void)index; }
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public ModalChoiceView {
 public:
  /// The cancel button, when titled, is index 0; the others follow in order.
  AlertView(const std::string& title, const std::string& message,
            const std::string& cancelButtonTitle = "", const std::vector<std::string>& otherButtonTitles = {});
  static std::shared_ptr<AlertView> create(const std::string& title, const std::string& message,
                                           const std::string& cancelButtonTitle = "",
                                           const std::vector<std::string>& otherButtonTitles = {});
  const char* className() const override { return "AlertView"; }
  std::string displayText() const override { return title_; }

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; }
  const std::string& message() const { return message_; }
  void setMessage(const std::string& m) { message_ = m; }
  /// -1 when there are no other buttons.
  int firstOtherButtonIndex() const;

  AlertViewStyle alertViewStyle() const { return style_; }
  /// Makes the text fields (one, or login and password).
  void setAlertViewStyle(AlertViewStyle s);
  /// Null when the style has no field at that index.
  TextField* textFieldAtIndex(int index) const;

  void setDelegate(AlertViewDelegate* d) { delegate_ = d; }
  AlertViewDelegate* delegate() const { return delegate_; }
  /// Convenience over setHandler with the alert's own type.
  void setCompletion(std::function<void(AlertView&, int)> c);

  /// Shows the alert in its window; the first text field (if any) takes the keyboard.
  virtual void show();

  static constexpr double kWidth = 270;

 protected:
  void buildContent() override;
  void notifyClicked(int index) override;
  void notifyWillPresent() override;
  void notifyDidPresent() override;
  void notifyWillDismiss(int index) override;
  void notifyDidDismiss(int index) override;

 private:
  std::string title_, message_;
  std::vector<std::shared_ptr<TextField>> fields_;
  std::shared_ptr<Label> titleLabel_, messageLabel_;
  AlertViewDelegate* delegate_ = nullptr;
  AlertViewStyle style_ = AlertViewStyle::Default;
};

class ActionSheet;

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) { (void)sheet; (void)index; }
  virtual void willPresentActionSheet(ActionSheet& sheet) { (void)sheet; }
  virtual void didPresentActionSheet(ActionSheet& sheet) { (void)sheet; }
  virtual void actionSheetWillDismiss(ActionSheet& sheet, int index) { (void)sheet; (void)index; }
  virtual void actionSheetDidDismiss(ActionSheet& sheet, int index) { (void)sheet; (void)index; }
};

class ActionSheet : public ModalChoiceView {
 public:
  /// Buttons in order: the destructive one (when titled), the others, the cancel one last.
  ActionSheet(const std::string& title, const std::string& cancelButtonTitle,
              const std::string& destructiveButtonTitle, const std::vector<std::string>& otherButtonTitles);
  static std::shared_ptr<ActionSheet> create(const std::string& title, const std::string& cancelButtonTitle,
                                             const std::string& destructiveButtonTitle,
                                             const std::vector<std::string>& otherButtonTitles);
  const char* className() const override { return "ActionSheet"; }
  std::string displayText() const override { return title_; }

  const std::string& title() const { return title_; }
  int destructiveButtonIndex() const { return destructive_; }
  void setDestructiveButtonIndex(int i) { destructive_ = i; }
  int firstOtherButtonIndex() const;

  void setDelegate(ActionSheetDelegate* d) { delegate_ = d; }
  void setCompletion(std::function<void(ActionSheet&, int)> c);

  /// Shown at the bottom of the screen, whatever view is given (kept for the screens' calls).
  void showInView(View* view);

 protected:
  void buildContent() override;
  void notifyClicked(int index) override;
  void notifyWillPresent() override;
  void notifyDidPresent() override;
  void notifyWillDismiss(int index) override;
  void notifyDidDismiss(int index) override;

 private:
  std::string title_;
  ActionSheetDelegate* delegate_ = nullptr;
  int destructive_ = -1;
};

}  // namespace qx::ui
