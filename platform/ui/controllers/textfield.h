// TextField (one line) and TextView (many lines, scrolling): editable text that takes the
// keyboard as the window's first responder. Every change — typed, pasted or deleted — is put
// to the delegate first as a UTF-16 range and its replacement, as the phone's delegates see it.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/font.h"
#include "platform/ui/scrollview.h"

namespace qx::ui {

class Button;
class TextField;
class TextView;

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
/// Plain values kept for the screens; there is no on-screen keyboard.
enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, EmailAddress };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done };

/// Keyboard notices on qx::NotificationCenter::Default(): will-show when a text field or text
/// view takes first responder, will-hide when it gives it up. Both carry the keyboard's end
/// frame in screen points (kKeyboardFrameEndKey, read back with KeyboardEndFrame) and its
/// height alone (kKeyboardHeightKey), so screens that only move a bar need not parse a frame.
inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardFrameEndKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardHeightKey = "height";
/// Where the keyboard rests when shown: along the bottom of the main screen, 216 points high on
/// a phone and 264 on a tablet (portrait), unless SetKeyboardHeight chose another height or
/// SetOnScreenKeyboard(false) none.
Rect KeyboardFrame();
/// The height later notices carry (another keyboard, a test); 0 goes back to the default.
void SetKeyboardHeight(double height);
/// A desktop window is typed into with a real keyboard: with false, the notices carry an empty
/// frame along the bottom of the screen (height 0), so screens keep their layout. True again
/// goes back to the phone's keyboard.
void SetOnScreenKeyboard(bool shown);
/// Whether typing comes from the phone's keyboard on the screen (false in a desktop window).
bool OnScreenKeyboard();
/// The end frame a keyboard notice carries; an empty rect when it carries none.
Rect KeyboardEndFrame(const std::map<std::string, std::string>& userInfo);

/// Every call is optional; the delegate is borrowed.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField& tf) { (void)tf; return true; }
  virtual void textFieldDidBeginEditing(TextField& tf) { (void)tf; }
  virtual bool textFieldShouldEndEditing(TextField& tf) { (void)tf; return true; }
  virtual void textFieldDidEndEditing(TextField& tf) { (void)tf; }
  /// `range` in UTF-16 units of the current text; `replacement` empty for a deletion.
  virtual bool shouldChangeCharactersInRange(TextField& tf, TextRange range, const std::string& replacement) {
    (void)tf; (void)range; (void)replacement; return true;
  }
  virtual bool textFieldShouldClear(TextField& tf) { (void)tf; return true; }
  virtual bool textFieldShouldReturn(TextField& tf) { (void)tf; return true; }
};

class TextField : public Control {
 public:
  explicit TextField(const Rect& frame = Rect());
  ~TextField() override;
  const char* className() const override { return "TextField"; }
  /// The text as shown (bullets when secure); the placeholder is not shown here.
  std::string displayText() const override;

  const std::string& text() const { return text_; }
  /// Sets the text without asking the delegate (as code does); the caret goes to the end.
  void setText(const std::string& utf8);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p) { placeholder_ = p; }
  Color placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(const Color& c) { placeholderColor_ = c; }
  Font font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool s) { secure_ = s; }
  TextBorderStyle borderStyle() const { return border_; }
  void setBorderStyle(TextBorderStyle s) { border_ = s; }
  KeyboardType keyboardType() const { return keyboard_; }
  void setKeyboardType(KeyboardType k) { keyboard_ = k; }
  ReturnKeyType returnKeyType() const { return returnKey_; }
  void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
  bool clearsOnBeginEditing() const { return clearsOnBegin_; }
  void setClearsOnBeginEditing(bool c) { clearsOnBegin_ = c; }

  /// A view at the left edge (an icon), shown per the mode.
  const ViewPtr& leftView() const { return leftView_; }
  void setLeftView(ViewPtr v);
  TextFieldViewMode leftViewMode() const { return leftMode_; }
  void setLeftViewMode(TextFieldViewMode m) { leftMode_ = m; setNeedsLayout(); }
  const ViewPtr& rightView() const { return rightView_; }
  void setRightView(ViewPtr v);
  TextFieldViewMode rightViewMode() const { return rightMode_; }
  void setRightViewMode(TextFieldViewMode m) { rightMode_ = m; setNeedsLayout(); }
  /// The clear button (an "×" button at the right) while the mode allows and there is text.
  TextFieldViewMode clearButtonMode() const { return clearMode_; }
  void setClearButtonMode(TextFieldViewMode m) { clearMode_ = m; setNeedsLayout(); }
  Button* clearButton() const { return clearButton_.get(); }

  void setDelegate(TextFieldDelegate* d) { delegate_ = d; }
  TextFieldDelegate* delegate() const { return delegate_; }

  bool isEditing() const { return editing_; }
  /// The selection in UTF-16 units; typing replaces it. Clamped to the text.
  TextRange selectedRange() const { return selection_; }
  void setSelectedRange(TextRange r);
  /// Replaces the selection with `utf8` as one change (one delegate question).
  void paste(const std::string& utf8);

  /// The area the text is drawn in, after the border, left/right views and clear button.
  Rect textRect() const;

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void insertText(const std::string& utf8) override;
  void deleteBackward() override;
  void returnKey() override;

  void touchesEnded(const Touch& t) override;
  void layoutSubviews() override;
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  /// Asks the delegate, applies, moves the caret after the replacement, sends EditingChanged.
  bool replace(TextRange range, const std::string& replacement);
  bool modeShows(TextFieldViewMode m) const;
  void clearTapped();

  std::string text_, placeholder_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  Color placeholderColor_ = Color::rgba(0.7, 0.7, 0.74);
  TextAlignment alignment_ = TextAlignment::Left;
  ViewPtr leftView_, rightView_;
  std::shared_ptr<Button> clearButton_;
  TextFieldDelegate* delegate_ = nullptr;
  TextRange selection_;
  TextBorderStyle border_ = TextBorderStyle::None;
  TextFieldViewMode leftMode_ = TextFieldViewMode::Never;
  TextFieldViewMode rightMode_ = TextFieldViewMode::Never;
  TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
  KeyboardType keyboard_ = KeyboardType::Default;
  ReturnKeyType returnKey_ = ReturnKeyType::Default;
  bool secure_ = false;
  bool editing_ = false;
  bool clearsOnBegin_ = false;
};

class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView& tv) { (void)tv; return true; }
  virtual void textViewDidBeginEditing(TextView& tv) { (void)tv; }
  virtual bool textViewShouldEndEditing(TextView& tv) { (void)tv; return true; }
  virtual void textViewDidEndEditing(TextView& tv) { (void)tv; }
  /// `range` in UTF-16 units; the return key asks with "\n".
  virtual bool shouldChangeTextInRange(TextView& tv, TextRange range, const std::string& replacement) {
    (void)tv; (void)range; (void)replacement; return true;
  }
  /// After every accepted change made by the user (not by setText).
  virtual void textViewDidChange(TextView& tv) { (void)tv; }
};

class TextView : public ScrollView {
 public:
  explicit TextView(const Rect& frame = Rect());
  const char* className() const override { return "TextView"; }
  std::string displayText() const override { return text_; }

  const std::string& text() const { return text_; }
  void setText(const std::string& utf8);
  Font font() const { return font_; }
  void setFont(const Font& f);
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  bool isEditable() const { return editable_; }
  void setEditable(bool e) { editable_ = e; }
  EdgeInsets textContainerInset() const { return textInset_; }
  void setTextContainerInset(const EdgeInsets& e);
  KeyboardType keyboardType() const { return keyboard_; }
  void setKeyboardType(KeyboardType k) { keyboard_ = k; }
  ReturnKeyType returnKeyType() const { return returnKey_; }
  void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }

  void setTextViewDelegate(TextViewDelegate* d) { tvDelegate_ = d; }
  TextViewDelegate* textViewDelegate() const { return tvDelegate_; }

  bool isEditing() const { return editing_; }
  TextRange selectedRange() const { return selection_; }
  void setSelectedRange(TextRange r);
  void paste(const std::string& utf8);
  /// Scrolls so the end of the text (where typing goes) is in view.
  void scrollToCaret();
  /// Height of the laid-out text plus the insets.
  double textHeight() const;

  // ---- Input-method composition. The marked text sits in the text while being composed;
  // only the committed result goes through the delegate's change question.
  /// Puts `utf8` in place of the marked text (or of the selection when none is marked) and
  /// marks it; didChange follows. Empty ends the composition without a result.
  void setMarkedText(const std::string& utf8);
  /// Commits the marked text: it leaves the text and comes back as one asked change.
  void unmarkText();
  bool hasMarkedText() const { return marked_.length > 0; }
  /// The marked range in UTF-16 units; length 0 when nothing is marked.
  TextRange markedTextRange() const { return marked_; }

  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void insertText(const std::string& utf8) override;
  void deleteBackward() override;
  void returnKey() override;

  void touchesEnded(const Touch& t) override;
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  bool replace(TextRange range, const std::string& replacement);
  void updateContentSize();

  std::string text_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  EdgeInsets textInset_{8, 5, 8, 5};
  TextViewDelegate* tvDelegate_ = nullptr;
  TextRange selection_;
  TextRange marked_;
  KeyboardType keyboard_ = KeyboardType::Default;
  ReturnKeyType returnKey_ = ReturnKeyType::Default;
  bool editable_ = true;
  bool editing_ = false;
};

}  // namespace qx::ui
