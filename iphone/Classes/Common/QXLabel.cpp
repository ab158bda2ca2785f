// QXLabel: the coloured copy replaces the platform's attributed text, which this UI layer
// does not have; drawing follows the system version the screens were written for.
#include "iphone/Classes/Common/QXLabel.h"

#include "platform/ui/screen.h"

using namespace qx::ui;

bool QXShowsColorOnThisSystem() {
  double v = Device::systemVersionNumber();
  // The range is half open: 4.3 and 6.0 give true, 5.0 and 5.1 give false.
  return !(v >= 5.0 && v < 6.0);
}

bool QXDrawAttributed(cairo_t* cr, const QXAttributedText* text, const Rect& box,
                      bool isShowColor, bool isLineFeed, const Font& font, const Color& color,
                      TextAlignment alignment, int numberOfLines, bool centerVertically,
                      bool truncateTail) {
  double v = Device::systemVersionNumber();
  // From 6.0 on isShowColor is not consulted; below that, false hands the drawing back to the
  // caller.
  if (!text || (v < 6.0 && !isShowColor)) return false;
  // Empty text counts as drawn, so the caller does not fall back to its plain drawing.
  if (text->length() == 0) return true;
  QXAttributedText::DrawStyle style;
  style.font = font;
  style.color = color;
  if (v >= 6.0) {
    style.alignment = alignment;
    style.maxLines = numberOfLines;
    style.centerVertically = centerVertically;
    style.truncateTail = truncateTail;
  } else {
    style.lineSpacing = QXLabel::kLineSpacing;
    // A box 200 wide cuts the line at 175; one narrower than the margin gives 0, not a negative
    // width.
    if (!isLineFeed) style.truncateWidth = std::max(0.0, box.width() - QXLabel::kTruncateMargin);
  }
  text->draw(cr, box, style);
  return true;
}

QXLabel::QXLabel(const Rect& frame) : Label(frame) {
  isShowColor_ = QXShowsColorOnThisSystem();
  isLineFeed_ = true;
}

void QXLabel::setText(const std::string& utf8) {
  Label::setText(utf8);
  // Building a new copy drops the highlights added before, so key words must be set after the
  // text.
  attriString_ = QXAttributedText::Styled(utf8, font(), textColor());
}

void QXLabel::setText(const std::string& utf8, const Font& f, const Color& color) {
  Label::setText(utf8);
  setFont(f);
  // The colour goes only into the copy; the label's own textColor stays as it was.
  attriString_ = QXAttributedText::Styled(utf8, f, color);
}

void QXLabel::setKeyWordTextArray(const std::vector<std::string>& keys, const Font& f,
                                  const Color& color) {
  if (!attriString_) return;
  attriString_->addStyle(attriString_->firstOccurrences(keys), f, color);
}

void QXLabel::setAllKeyWordTextArray(const std::vector<std::string>& keys, const Font& f,
                                     const Color& color) {
  if (!attriString_) return;
  attriString_->addStyle(attriString_->allOccurrences(keys), f, color);
}

void QXLabel::setKeyWordRange(QXTextRange range, const Font& f, const Color& color) {
  // A range ending exactly at the text's length is accepted; the last test refuses one whose end
  // lies before its start.
  if (!attriString_ || range.end() > attriString_->length() || range.end() < range.location) return;
  attriString_->addStyle({range}, f, color);
}

void QXLabel::draw(cairo_t* cr, const Rect& rect) {
  // Layout uses the whole bounds, not the rect passed in. Label's own drawing runs only when this
  // answers false: no copy yet, or colour switched off below 6.0.
  if (QXDrawAttributed(cr, attriString_.get(), bounds(), isShowColor_, isLineFeed_, font(),
                       textColor(), textAlignment(), numberOfLines(), true,
                       lineBreakMode() == LineBreakMode::TruncateTail)) {
    return;
  }
  Label::draw(cr, rect);
}
