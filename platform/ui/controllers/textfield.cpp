// Text editing. The caret is a selection of length 0; typing, pasting and deleting all go
// through replace(), which asks the delegate with the UTF-16 range, so a veto or a
// maximum-length rule sees a paste as one change, exactly as typed input.
#include "platform/ui/controllers/textfield.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/notificationcenter.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace qx::ui {

namespace {
// Packs the current KeyboardFrame() into strings, as the notification carries a string map. The
// frame is written as x, y, width, height with single spaces, and KeyboardEndFrame() reads it back
// in that order, so the two must change together.
void PostKeyboard(const char* name) {
  Rect f = KeyboardFrame();
  char frame[96];
  std::snprintf(frame, sizeof frame, "%g %g %g %g", f.origin.x, f.origin.y, f.size.width,
                f.size.height);
  char height[32];
  std::snprintf(height, sizeof height, "%g", f.size.height);
  qx::NotificationCenter::Default().Post(name, nullptr,
                                         {{kKeyboardFrameEndKey, frame}, {kKeyboardHeightKey, height}});
}

// Adds one dot per UTF-16 unit, not per byte. The dot is itself one UTF-16 unit, so the masked
// string has the same UTF-16 length as the text and ranges into one fit the other.
std::string Masked(const std::string& text) {
  std::string out;
  size_t n = Utf16Length(text);
  for (size_t i = 0; i < n; ++i) out += "\u25CF";
  return out;
}
}  // namespace

namespace {
// 0 means no height has been set, and KeyboardFrame() then uses its default for the device.
double g_keyboardHeight = 0;
bool g_onScreenKeyboard = true;
}  // namespace

// Zero or a negative height goes back to the device default. To report no keyboard at all, use
// SetOnScreenKeyboard(false).
void SetKeyboardHeight(double height) { g_keyboardHeight = height > 0 ? height : 0; }

void SetOnScreenKeyboard(bool shown) { g_onScreenKeyboard = shown; }

bool OnScreenKeyboard() { return g_onScreenKeyboard; }

// The frame sits on the bottom edge of the screen. On a pad 1024 high with no height set, h is 264
// and the top is at 760. With the on-screen keyboard off, h is 0 whatever height was set, leaving
// an empty strip at the bottom edge.
Rect KeyboardFrame() {
  Rect s = Screen::bounds();
  double h = !g_onScreenKeyboard ? 0 : g_keyboardHeight > 0 ? g_keyboardHeight : Device::isPad() ? 264 : 216;
  return Rect(0, s.size.height - h, s.size.width, h);
}

// The reverse of PostKeyboard(). A missing key, or a string that does not yield four numbers,
// gives an empty Rect instead of a partly filled one.
Rect KeyboardEndFrame(const std::map<std::string, std::string>& userInfo) {
  auto it = userInfo.find(kKeyboardFrameEndKey);
  double x = 0, y = 0, w = 0, h = 0;
  if (it == userInfo.end() || std::sscanf(it->second.c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h) != 4)
    return Rect();
  return Rect(x, y, w, h);
}

// ---- TextField.

TextField::TextField(const Rect& frame) : Control(frame) { setBackgroundColor(Color::clear()); }

TextField::~TextField() = default;

std::string TextField::displayText() const { return secure_ ? Masked(text_) : text_; }

// Setting text from code asks no delegate and sends no EditingChanged, unlike replace(). The caret
// goes to the end, so the old selection cannot point past a shorter text.
void TextField::setText(const std::string& utf8) {
  text_ = utf8;
  size_t n = Utf16Length(text_);
  selection_ = TextRange(n, 0);
  setNeedsLayout();
}

void TextField::setSelectedRange(TextRange r) { selection_ = ClampRange(r, Utf16Length(text_)); }

void TextField::setLeftView(ViewPtr v) {
  // The old view is removed only while it is still a child of this field, as it may have been
  // moved to another parent since. Passing the same view again works: v keeps it alive while it is
  // taken out and added back.
  if (leftView_ && leftView_->superview() == this) leftView_->removeFromSuperview();
  leftView_ = std::move(v);
  if (leftView_) addSubview(leftView_);
  setNeedsLayout();
}

void TextField::setRightView(ViewPtr v) {
  if (rightView_ && rightView_->superview() == this) rightView_->removeFromSuperview();
  rightView_ = std::move(v);
  if (rightView_) addSubview(rightView_);
  setNeedsLayout();
}

bool TextField::modeShows(TextFieldViewMode m) const {
  switch (m) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::Always: return true;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
  }
  return false;
}

void TextField::layoutSubviews() {
  Rect b = bounds();
  if (leftView_) {
    leftView_->setHidden(!modeShows(leftMode_));
    Rect f = leftView_->frame();
    leftView_->setFrame(Rect(0, (b.height() - f.height()) / 2, f.width(), f.height()));
  }
  double right = b.width();
  if (rightView_) {
    rightView_->setHidden(!modeShows(rightMode_));
    Rect f = rightView_->frame();
    rightView_->setFrame(Rect(b.width() - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()));
    // A hidden right view takes no room, so the clear button moves out to the edge. In a field 200
    // wide with a right view of 30, the button starts at 144 when that view shows and at 174 when
    // it does not.
    if (!rightView_->isHidden()) right -= f.width();
  }
  bool showClear = modeShows(clearMode_) && !text_.empty() && isEnabled();
  if (showClear && !clearButton_) {
    clearButton_ = std::make_shared<Button>(Rect(0, 0, 22, 22), ButtonType::Custom);
    clearButton_->setTitle("\u00D7");
    clearButton_->setTitleColor(Color::gray());
    // The field owns the button and the button owns this action, so capturing a strong pointer
    // would form a cycle and the field would never be freed. The locked pointer also keeps the
    // field alive while clearTapped() runs.
    std::weak_ptr<View> weak = weak_from_this();
    clearButton_->addAction(TouchUpInside, [weak](Control&) {
      if (auto v = weak.lock()) static_cast<TextField*>(v.get())->clearTapped();
    });
    addSubview(clearButton_);
  }
  if (clearButton_) {
    clearButton_->setHidden(!showClear);
    clearButton_->setFrame(Rect(right - 26, (b.height() - 22) / 2, 22, 22));
  }
}

// A side view replaces the border inset when it is wider; the two are not added. The clear
// button's 26 does add. With a rounded border, width 200, no side views and the clear button
// showing, left is 7, right is 33 and the text gets 160.
Rect TextField::textRect() const {
  Rect b = bounds();
  double inset = border_ == TextBorderStyle::None ? 0 : (border_ == TextBorderStyle::RoundedRect ? 7 : 4);
  double left = inset, right = inset;
  if (leftView_ && modeShows(leftMode_)) left = std::max(left, leftView_->frame().width());
  if (rightView_ && modeShows(rightMode_)) right = std::max(right, rightView_->frame().width());
  if (modeShows(clearMode_) && !text_.empty()) right += 26;
  return Rect(left, 0, std::max(0.0, b.width() - left - right), b.height());
}

void TextField::draw(cairo_t* cr, const Rect& rect) {
  (void)rect;
  Rect b = bounds();
  if (border_ == TextBorderStyle::Line || border_ == TextBorderStyle::Bezel) {
    cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 1);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, b.width() - 1, b.height() - 1);
    cairo_stroke(cr);
  } else if (border_ == TextBorderStyle::RoundedRect) {
    // The half-unit offset and the size reduced by 1 centre the one-unit stroke so that it stays
    // inside the bounds. With the edge on 0, half of the line would be cut off.
    double r = 5, w = b.width() - 1, h = b.height() - 1;
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0.5 + w - r, 0.5 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, 0.5 + w - r, 0.5 + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, 0.5 + r, 0.5 + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, 0.5 + r, 0.5 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    // Keeps the path after filling, so the stroke below can outline the same shape.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.8, 0.8, 0.8, 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  Rect tr = textRect();
  bool empty = text_.empty();
  const std::string& shown = empty ? placeholder_ : text_;
  // Only real text is masked; the placeholder stays readable in a secure field.
  std::string s = (!empty && secure_) ? Masked(text_) : shown;
  TextLayout l = LayoutText(s, font_, tr.width(), 1, LineBreakMode::TruncateTail);
  DrawText(cr, l, font_, tr, alignment_, empty ? placeholderColor_ : textColor_);
  if (editing_) {
    // The caret after the text.
    double x = tr.x() + (empty ? 0 : std::min(tr.width(), l.width));
    if (alignment_ == TextAlignment::Center) x = tr.midX() + (empty ? 0 : l.width / 2);
    if (alignment_ == TextAlignment::Right) x = tr.maxX();
    double h = font_.lineHeight();
    cairo_set_source_rgba(cr, 0, 0.48, 1, 1);
    cairo_rectangle(cr, x, tr.midY() - h / 2, 2, h);
    cairo_fill(cr);
  }
}

bool TextField::becomeFirstResponder() {
  if (editing_) return true;
  if (!isEnabled()) return false;
  // Holds a strong reference to the end of the call, since a delegate, observer or action handler
  // may drop the last other owner. The same guard stands in the other methods here that call out.
  auto keep = weak_from_this().lock();
  if (delegate_ && !delegate_->textFieldShouldBeginEditing(*this)) return false;
  if (!Control::becomeFirstResponder()) return false;
  // Set once both the delegate and the base class have agreed, and before the notification goes
  // out, so that observers already find the field editing.
  editing_ = true;
  PostKeyboard(kKeyboardWillShowNotification);
  if (clearsOnBegin_) setText("");
  selection_ = TextRange(Utf16Length(text_), 0);
  setNeedsLayout();
  if (delegate_) delegate_->textFieldDidBeginEditing(*this);
  sendActions(EditingDidBegin);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!editing_) return Control::resignFirstResponder();
  auto keep = weak_from_this().lock();
  // A view leaving its window resigns by force; only a window-attached field may refuse.
  if (window() && delegate_ && !delegate_->textFieldShouldEndEditing(*this)) return false;
  Control::resignFirstResponder();
  editing_ = false;
  PostKeyboard(kKeyboardWillHideNotification);
  setNeedsLayout();
  if (delegate_) delegate_->textFieldDidEndEditing(*this);
  sendActions(EditingDidEnd);
  return true;
}

// The range is clamped before the delegate sees it, and nothing changes if the delegate refuses.
// Replacing range (1, 2) of "abcd" with "X" gives "aXd" with the caret at 2, just after the new
// text.
bool TextField::replace(TextRange range, const std::string& replacement) {
  range = ClampRange(range, Utf16Length(text_));
  auto keep = weak_from_this().lock();
  if (delegate_ && !delegate_->shouldChangeCharactersInRange(*this, range, replacement)) return false;
  text_ = ReplaceUtf16Range(text_, range, replacement);
  selection_ = TextRange(range.location + Utf16Length(replacement), 0);
  setNeedsLayout();
  sendActions(EditingChanged);
  return true;
}

void TextField::insertText(const std::string& utf8) {
  if (!editing_ || utf8.empty()) return;
  replace(selection_, utf8);
}

// Unlike insertText(), this does not need the field to be editing; the text goes in at the stored
// selection.
void TextField::paste(const std::string& utf8) {
  if (utf8.empty()) return;
  replace(selection_, utf8);
}

void TextField::deleteBackward() {
  if (!editing_) return;
  TextRange r = selection_;
  if (r.length == 0) {
    if (r.location == 0) return;
    // With no selection, the character before the caret is deleted. The caret counts UTF-16 units
    // and the string holds UTF-8 bytes, hence the conversion. The prefix starts at 0, so the range
    // found in it is also valid in the whole text.
    std::string before = text_.substr(0, Utf8OffsetOfUtf16(text_, r.location));
    r = LastCharacterRange(before);
  }
  replace(r, "");
}

void TextField::returnKey() {
  if (!editing_) return;
  auto keep = weak_from_this().lock();
  if (delegate_ && !delegate_->textFieldShouldReturn(*this)) return;
  // A handler of did-end-on-exit means "return closes the keyboard".
  bool closes = hasActions(EditingDidEndOnExit);
  sendActions(EditingDidEndOnExit);
  if (closes && keep) resignFirstResponder();
}

// Clearing has its own delegate question and does not pass through replace(), so
// shouldChangeCharactersInRange is not asked.
void TextField::clearTapped() {
  auto keep = weak_from_this().lock();
  if (delegate_ && !delegate_->textFieldShouldClear(*this)) return;
  // Editing starts before the text is cleared, because becomeFirstResponder() puts the caret at
  // the end of the old text. The reset below then brings it back to 0.
  if (!editing_) becomeFirstResponder();
  text_.clear();
  selection_ = TextRange();
  setNeedsLayout();
  sendActions(EditingChanged);
}

void TextField::touchesEnded(const Touch& t) {
  Control::touchesEnded(t);
  if (isEnabled() && bounds().contains(t.locationIn(this))) becomeFirstResponder();
}

// ---- TextView.

TextView::TextView(const Rect& frame) : ScrollView(frame) {
  setBackgroundColor(Color::whiteColor());
  setAlwaysBounceVertical(true);
}

void TextView::setText(const std::string& utf8) {
  text_ = utf8;
  selection_ = TextRange(Utf16Length(text_), 0);
  marked_ = TextRange();
  updateContentSize();
}

void TextView::setFont(const Font& f) {
  font_ = f;
  updateContentSize();
}

void TextView::setTextContainerInset(const EdgeInsets& e) {
  textInset_ = e;
  updateContentSize();
}

void TextView::setSelectedRange(TextRange r) { selection_ = ClampRange(r, Utf16Length(text_)); }

// Counts at least one line, so empty text still has a height: with a line height of 20 and insets
// of 8 above and below, the result is 36.
double TextView::textHeight() const {
  double w = bounds().width() - textInset_.left - textInset_.right;
  TextLayout l = LayoutText(text_, font_, w, 0, LineBreakMode::WordWrap);
  double h = std::max(l.height, font_.lineHeight());
  return h + textInset_.top + textInset_.bottom;
}

void TextView::updateContentSize() { setContentSize(Size(bounds().width(), textHeight())); }

void TextView::scrollToCaret() {
  // The size must be current before maxY is taken from it. With content 300 high in a view of 200,
  // maxY is 100 and an offset of 40 moves to 100. Content that fits gives 0, and nothing moves.
  updateContentSize();
  double maxY = std::max(0.0, contentSize().height - bounds().height());
  if (contentOffset().y < maxY) setContentOffset(Point(contentOffset().x, maxY));
}

void TextView::draw(cairo_t* cr, const Rect& rect) {
  (void)rect;
  double w = bounds().width() - textInset_.left - textInset_.right;
  TextLayout l = LayoutText(text_, font_, w, 0, LineBreakMode::WordWrap);
  Rect box(textInset_.left, textInset_.top, w, l.height);
  DrawText(cr, l, font_, box, alignment_, textColor_);
}

bool TextView::becomeFirstResponder() {
  if (editing_) return true;
  if (!editable_) return false;
  auto keep = weak_from_this().lock();
  if (tvDelegate_ && !tvDelegate_->textViewShouldBeginEditing(*this)) return false;
  if (!ScrollView::becomeFirstResponder()) return false;
  editing_ = true;
  PostKeyboard(kKeyboardWillShowNotification);
  selection_ = TextRange(Utf16Length(text_), 0);
  if (tvDelegate_) tvDelegate_->textViewDidBeginEditing(*this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!editing_) return ScrollView::resignFirstResponder();
  auto keep = weak_from_this().lock();
  // The delegate can refuse only while the view is in a window; one that has left its window must
  // be able to give up the keyboard.
  if (window() && tvDelegate_ && !tvDelegate_->textViewShouldEndEditing(*this)) return false;
  ScrollView::resignFirstResponder();
  editing_ = false;
  PostKeyboard(kKeyboardWillHideNotification);
  if (tvDelegate_) tvDelegate_->textViewDidEndEditing(*this);
  return true;
}

bool TextView::replace(TextRange range, const std::string& replacement) {
  range = ClampRange(range, Utf16Length(text_));
  auto keep = weak_from_this().lock();
  if (tvDelegate_ && !tvDelegate_->shouldChangeTextInRange(*this, range, replacement)) return false;
  text_ = ReplaceUtf16Range(text_, range, replacement);
  selection_ = TextRange(range.location + Utf16Length(replacement), 0);
  updateContentSize();
  if (tvDelegate_) tvDelegate_->textViewDidChange(*this);
  return true;
}

void TextView::insertText(const std::string& utf8) {
  if (!editing_ || utf8.empty()) return;
  if (replace(selection_, utf8)) scrollToCaret();
}

void TextView::paste(const std::string& utf8) {
  if (utf8.empty()) return;
  if (replace(selection_, utf8)) scrollToCaret();
}

void TextView::deleteBackward() {
  if (!editing_) return;
  TextRange r = selection_;
  if (r.length == 0) {
    if (r.location == 0) return;
    r = LastCharacterRange(text_.substr(0, Utf8OffsetOfUtf16(text_, r.location)));
  }
  replace(r, "");
}

// Return is ordinary input here, so the delegate is asked about "\n" like any other typed text.
void TextView::returnKey() { insertText("\n"); }

// Shows text still being composed. Each call replaces the previous marked run, or the selection
// when there is none. With "ab" and the caret at 2, "k" gives "abk" with (2, 1) marked; "ka" then
// replaces that run, giving "abka" with (2, 2) marked. The delegate hears of each change but is
// not asked for permission until unmarkText().
void TextView::setMarkedText(const std::string& utf8) {
  if (!editing_) return;
  const TextRange at = ClampRange(marked_.length ? marked_ : selection_, Utf16Length(text_));
  text_ = ReplaceUtf16Range(text_, at, utf8);
  marked_ = TextRange(at.location, Utf16Length(utf8));
  selection_ = TextRange(at.location + marked_.length, 0);
  updateContentSize();
  auto keep = weak_from_this().lock();
  if (tvDelegate_) tvDelegate_->textViewDidChange(*this);
}

// Ends composition by taking the marked run out and entering it again through replace(), so the
// delegate judges the finished text as one insertion. From "abka" with (2, 2) marked, the text
// becomes "ab" and "ka" is offered at 2. A refusal leaves it out.
void TextView::unmarkText() {
  if (!marked_.length) return;
  const TextRange at = ClampRange(marked_, Utf16Length(text_));
  const size_t from = Utf8OffsetOfUtf16(text_, at.location);
  // Copied before the text is changed below, as both byte offsets belong to the text that still
  // holds the run.
  const std::string composed = text_.substr(from, Utf8OffsetOfUtf16(text_, at.end()) - from);
  text_ = ReplaceUtf16Range(text_, at, "");
  marked_ = TextRange();
  selection_ = TextRange(at.location, 0);
  replace(selection_, composed);
}

void TextView::touchesEnded(const Touch& t) {
  ScrollView::touchesEnded(t);
  if (editable_ && !isDragging()) becomeFirstResponder();
}

}  // namespace qx::ui
