// FaceBoard: the chat screens' emoji board: pages of emoji keys and a delete key; a key
// appends its code to the text field or text view it serves. Only the single page the alert
// view's input needs is built so far.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace qx::ui {
class Button;
class TextField;
class TextView;
class TextViewDelegate;
}
class GrayPageControl;

class FaceBoard : public qx::ui::View {
 public:
  /// A zero frame makes an unplaced board (the application keeps one for the chat screens).
  explicit FaceBoard(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "FaceBoard"; }

  /// Borrowed; a key edits the field (preferred when both are set) or the text view.
  void setInputTextField(qx::ui::TextField* tf) { field_ = tf; }
  void setInputTextView(qx::ui::TextView* tv) { textView_ = tv; }
  /// Borrowed; told textViewDidChange only after the board edited the text view.
  void setDelegate(qx::ui::TextViewDelegate* d) { delegate_ = d; }

  /// The emoji codes, in key order ("[微笑]" ...).
  static const std::vector<std::string>& Codes();
  /// Appends one code as a tapped key does.
  void insertFace(const std::string& code);
  /// The delete key: the trailing emoji code as a whole, else the last character.
  void deleteBackward();
  /// `text` less its trailing emoji code, or less its last character.
  static std::string DeleteLast(const std::string& text);

  void layoutSubviews() override;

  static constexpr int kColumns = 7;
  static constexpr int kRows = 3;

 private:
  std::string currentText() const;
  void setCurrentText(const std::string& text);
  std::vector<std::shared_ptr<qx::ui::Button>> keys_;
  std::shared_ptr<qx::ui::Button> deleteKey_;
  std::shared_ptr<GrayPageControl> pageControl_;
  qx::ui::TextField* field_ = nullptr;
  qx::ui::TextView* textView_ = nullptr;
  qx::ui::TextViewDelegate* delegate_ = nullptr;
};
