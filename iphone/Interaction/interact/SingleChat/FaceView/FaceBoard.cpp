// FaceBoard: keys carry bracketed codes, so deleting backwards takes a whole code at once
// rather than leaving a broken "[微" behind.
#include "iphone/Interaction/interact/SingleChat/FaceView/FaceBoard.h"

#include "iphone/Interaction/interact/SingleChat/FaceView/GrayPageControl.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/textfield.h"

using namespace qx::ui;

// Offers a grid of face keys that edit the text of an attached field or text view. This list
// drives both directions: the constructor makes one key per code, in this order, and DeleteLast
// removes a bracketed group whole only if it is listed here. Key presses go through insertFace or
// deleteBackward, which read the whole text with currentText and write it back with
// setCurrentText. The field wins when both targets are attached.
const std::vector<std::string>& FaceBoard::Codes() {
  static const std::vector<std::string> kCodes = {
      "[微笑]", "[撇嘴]", "[色]", "[发呆]", "[得意]", "[流泪]", "[害羞]",
      "[闭嘴]", "[睡]",   "[大哭]", "[尴尬]", "[发怒]", "[调皮]", "[呲牙]",
      "[惊讶]", "[难过]", "[酷]",  "[冷汗]", "[抓狂]", "[吐]",
  };
  return kCodes;
}

FaceBoard::FaceBoard(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgb255(244, 244, 244));
  for (const std::string& code : Codes()) {
    auto key = std::make_shared<Button>(Rect(), ButtonType::Custom);
    key->setTitle(code, StateNormal);
    key->setTitleColor(Color::rgb255(74, 74, 74), StateNormal);
    key->titleLabel()->setFont(Font::systemFont(11));
    // Each action keeps its own copy of the code, so it doesn't depend on the loop variable.
    key->addTarget(this, TouchUpInside, [this, code](Control&) { insertFace(code); });
    keys_.push_back(key);
    addSubview(key);
  }
  deleteKey_ = std::make_shared<Button>(Rect(), ButtonType::Custom);
  deleteKey_->setTitle("\xE2\x8C\xAB", StateNormal);  // ⌫
  deleteKey_->setTitleColor(Color::rgb255(74, 74, 74), StateNormal);
  deleteKey_->addTarget(this, TouchUpInside, [this](Control&) { deleteBackward(); });
  addSubview(deleteKey_);
  pageControl_ = std::make_shared<GrayPageControl>();
  pageControl_->setNumberOfPages(1);
  pageControl_->setCurrentPage(0);
  pageControl_->setUserInteractionEnabled(false);
  addSubview(pageControl_);
}

void FaceBoard::layoutSubviews() {
  Rect b = bounds();
  double dotsHeight = 20;
  double kw = b.width() / kColumns, kh = (b.height() - dotsHeight) / kRows;
  // The loop runs one step past the last key on purpose: that extra slot, index 20 after the 20
  // codes, holds the delete key. Rows share the height left above the 20 points reserved for the
  // dots.
  for (size_t i = 0; i <= keys_.size(); ++i) {
    int row = static_cast<int>(i) / kColumns, col = static_cast<int>(i) % kColumns;
    Rect r(col * kw, row * kh, kw, kh);
    if (i < keys_.size()) keys_[i]->setFrame(r);
    else deleteKey_->setFrame(r);
  }
  pageControl_->setFrame(Rect(0, b.height() - dotsHeight, b.width(), dotsHeight));
}

std::string FaceBoard::currentText() const {
  if (field_) return field_->text();
  if (textView_) return textView_->text();
  return std::string();
}

void FaceBoard::setCurrentText(const std::string& text) {
  if (field_) {
    field_->setText(text);
    return;
  }
  if (!textView_) return;
  textView_->setText(text);
  // Only the text view path informs the delegate; setting the field returns earlier.
  if (delegate_) delegate_->textViewDidChange(*textView_);
}

// The code goes at the end of the text, and without a target nothing happens.
void FaceBoard::insertFace(const std::string& code) {
  if (!field_ && !textView_) return;
  setCurrentText(currentText() + code);
}

void FaceBoard::deleteBackward() {
  std::string t = currentText();
  if (t.empty()) return;
  setCurrentText(DeleteLast(t));
}

std::string FaceBoard::DeleteLast(const std::string& text) {
  if (text.empty()) return text;
  // The last "[" is matched, so "hi[微笑]" becomes "hi", while an unlisted "[abc]" loses just its
  // "]".
  if (text.back() == ']') {
    size_t open = text.rfind('[');
    if (open != std::string::npos) {
      std::string code = text.substr(open);
      for (const std::string& c : Codes()) {
        if (c == code) return text.substr(0, open);
      }
    }
  }
  // One UTF-8 character: back over continuation bytes to its lead byte.
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  // Everything from the lead byte on is dropped: for text ending in "微", three bytes. The loop
  // stops at index 0, so malformed input can't run past the start.
  return text.substr(0, i);
}
