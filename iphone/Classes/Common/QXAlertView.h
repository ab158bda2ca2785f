// QXAlertView: the system's own modal alert (IM and training screens): a light-grey card with
// optional title and message, one or two buttons and optional content (a text field with an
// emoji board, a share card, any view), in a window of its own over a dimmed screen.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace qx::ui {
class Button;
class ImageView;
class Label;
class TapGestureRecognizer;
class TextField;
class Window;
}
class FaceBoard;

class QXAlertView : public qx::ui::View {
 public:
  /// Called once, from a button only, after the dismissal has started, with the button's tag
  /// (kCancelTag or kConfirmTag) and the alert; the alert then drops it. Read typed text from
  /// textfield() inside it.
  using CompletionBlock = std::function<void(int buttonTag, QXAlertView& alert)>;

  /// Keyboard notices the alert follows (qx::NotificationCenter); kKeyboardHeightKey carries
  /// the keyboard's final height in points as text.
  static constexpr const char* kKeyboardWillShow = "UIKeyboardWillShowNotification";
  static constexpr const char* kKeyboardWillHide = "UIKeyboardWillHideNotification";
  static constexpr const char* kKeyboardHeightKey = "height";

  static constexpr int kCancelTag = 100;
  static constexpr int kConfirmTag = 101;
  static constexpr double kCardWidth = 280;
  static constexpr double kButtonHeight = 44;
  static constexpr double kBarHeight = 35;
  static constexpr double kBoardHeight = 216;
  static constexpr double kFade = 0.25;

  /// Empty title, message or cancel title: that part is left out. Built but not shown; the
  /// dimming fade-in has started.
  QXAlertView(const std::string& title, const std::string& message,
              const std::string& cancelButtonTitle, const std::string& otherButtonTitle,
              CompletionBlock completionBlock);
  ~QXAlertView() override;
  const char* className() const override { return "QXAlertView"; }

  /// Puts the alert in its window and makes that window key and visible. The window keeps the
  /// alert alive until it has gone.
  void show();
  /// Places `v` between the texts and the buttons and re-lays the card.
  void setCustomView(const qx::ui::ViewPtr& v);
  /// A 260 x 34 box holding a single-line field (kept as textfield()); with isAddFaceView the
  /// emoji bar and board are made too.
  qx::ui::ViewPtr customTextFieldWithPlaceholder(const std::string& placeholder);
  /// The share card: picture, title, message and a "说点什么" field with the emoji board.
  qx::ui::ViewPtr customShareViewWithTitle(const std::string& title, const std::string& message,
                                           const std::string& imageUrl, bool isQa);
  /// true: a tap outside the card no longer closes the alert. false changes nothing.
  void setDisabledOutSide(bool disabled);

  qx::ui::TextField* textfield() const { return textfield_.get(); }
  void setTextfield(std::shared_ptr<qx::ui::TextField> tf) { textfield_ = std::move(tf); }
  const CompletionBlock& completionBlock() const { return completionBlock_; }
  void setCompletionBlock(CompletionBlock b) { completionBlock_ = std::move(b); }
  qx::ui::View* contentView() const { return contentView_.get(); }
  qx::ui::View* shadowView() const { return shadowView_.get(); }
  bool isAddFaceView() const { return isAddFaceView_; }
  void setIsAddFaceView(bool on) { isAddFaceView_ = on; }
  qx::ui::Window* alertLevelWindow() const { return alertLevelWindow_.get(); }
  qx::ui::Button* cancelButton() const { return cancleButton_.get(); }
  qx::ui::Button* confirmButton() const { return confirmButton_.get(); }
  qx::ui::View* barView() const;
  qx::ui::View* faceBoardView() const;
  qx::ui::Button* avatarButton() const { return avatarBtn_.get(); }
  double keyboardHeight() const { return keyBoardHieght_; }
  bool isDismissing() const { return dismissing_; }

  // ---- Actions (buttons, outside tap, Done key, emoji switch, keyboard notices).
  void buttonPressed(qx::ui::Button& sender);
  void tappedCancel();
  void textfieldreturn();
  void avatarBtnPressed();
  void keyboardWillShow(double keyboardHeight);
  void dismissKeyboard();

  /// Screen height the bars move against: 768 on a tablet, the screen's height on a phone.
  static double ScreenHeight();

 private:
  void initWithSubView();
  std::shared_ptr<qx::ui::Button> makeButton(const std::string& title, int tag, const qx::ui::Rect& frame);
  void recentreCard();
  void moveCardAbove(double top);

  std::shared_ptr<qx::ui::Window> alertLevelWindow_;
  std::shared_ptr<qx::ui::View> shadowView_;
  std::shared_ptr<qx::ui::TapGestureRecognizer> tapGesture_;
  std::shared_ptr<qx::ui::View> contentView_;
  std::string title_, message_;
  std::shared_ptr<qx::ui::Label> titleLabel_, messageLabel_;
  std::shared_ptr<qx::ui::Button> cancleButton_, confirmButton_;
  CompletionBlock completionBlock_;
  std::shared_ptr<qx::ui::TextField> textfield_;
  std::shared_ptr<qx::ui::ImageView> barView_;
  std::shared_ptr<qx::ui::Button> avatarBtn_;
  std::shared_ptr<qx::ui::ImageView> faceBoardView_;
  std::shared_ptr<FaceBoard> faceBoard_;
  std::weak_ptr<qx::ui::View> previousKey_;  // the window to hand back to
  float origin_y_ = 20;
  float keyBoardHieght_ = 0;
  bool isAddFaceView_ = false;
  bool dismissing_ = false;
  bool observing_ = false;
};
