// QXTextView: the key-word logic and the drawing rule are QXLabel's (QXAttributedText,
// QXDrawAttributed); what differs is that a text view starts at the top inside its insets and
// scrolls, and that its all-occurrence highlighting leaves only the newest matches coloured.
#include "iphone/Classes/Common/QXTextView.h"

#include <algorithm>

#include "iphone/Classes/Common/QXLabel.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

QXTextView::QXTextView(const Rect& frame) : TextView(frame) {
  isShowColor_ = QXShowsColorOnThisSystem();
  isLineFeed_ = true;
}

void QXTextView::setText(const std::string& utf8) {
  TextView::setText(utf8);
  attriString_ = QXAttributedText::Styled(utf8, font(), textColor());
}

void QXTextView::setText(const std::string& utf8, const Font& f, const Color& color) {
  TextView::setText(utf8);
  setFont(f);
  attriString_ = QXAttributedText::Styled(utf8, f, color);
}

bool QXTextView::syncWithText() {
  if (!attriString_) return false;
  if (attriString_->text() != text()) attriString_ = QXAttributedText::Styled(text(), font(), textColor());
  return true;
}

void QXTextView::setKeyWordTextArray(const std::vector<std::string>& keys, const Font& f,
                                     const Color& color) {
  if (!syncWithText()) return;
  attriString_->addStyle(attriString_->firstOccurrences(keys), f, color);
}

void QXTextView::setAllKeyWordTextArray(const std::vector<std::string>& keys, const Font& f,
                                        const Color& color) {
  if (!syncWithText()) return;
  std::vector<QXTextRange> ranges = attriString_->allOccurrences(keys);
  if (Device::systemVersionNumber() >= 6.0) attriString_->removeColor({0, attriString_->length()});
  attriString_->addStyle(ranges, f, color);
}

void QXTextView::setKeyWordRange(QXTextRange range, const Font& f, const Color& color) {
  if (!syncWithText() || range.end() > attriString_->length() || range.end() < range.location) return;
  attriString_->addStyle({range}, f, color);
}

void QXTextView::draw(cairo_t* cr, const Rect& rect) {
  syncWithText();
  Rect b = bounds();
  Rect box(0, 0, b.width(), b.height());
  if (Device::systemVersionNumber() >= 6.0) {
    // As the platform's text view: inside the insets, every line, however far it scrolls.
    EdgeInsets in = textContainerInset();
    double w = std::max(0.0, b.width() - in.left - in.right);
    double h = std::max(0.0, b.height() - in.top - in.bottom);
    if (attriString_) {
      QXAttributedText::DrawStyle style;
      style.font = font();
      double laid = 0;
      for (const QXAttributedText::Line& l : attriString_->layout(w, style)) laid += l.height;
      h = std::max(h, laid);
    }
    box = Rect(in.left, in.top, w, h);
  }
  if (QXDrawAttributed(cr, attriString_.get(), box, isShowColor_, isLineFeed_, font(),
                       textColor(), textAlignment(), 0, false)) {
    return;
  }
  TextView::draw(cr, rect);
}
