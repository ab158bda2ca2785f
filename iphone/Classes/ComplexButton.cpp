// ComplexButton: stacks the picture over the title.
#include "iphone/Classes/ComplexButton.h"

#include "iphone/Classes/Common/QXButton.h"

using namespace qx::ui;

ComplexButton::ComplexButton(const Rect& frame) : Button(frame, ButtonType::Custom) {
  titleLabel()->setFont(Font::systemFont(12));
  titleLabel()->setTextAlignment(TextAlignment::Center);
}

// Only the size comes from the stock layout; x is recomputed from the button's width, so a
// 30-point picture in an 80-point button sits at x 25.
Rect ComplexButton::imageFrame() const {
  Rect r = imageRect();
  return Rect((bounds().width() - r.width()) / 2, kImageTop, r.width(), r.height());
}

Rect ComplexButton::titleFrame() const {
  Rect r = titleRect();
  // The top uses the picture's height without kImageTop: a 30-point picture puts the title at y
  // 35.
  return Rect((bounds().width() - r.width()) / 2, imageRect().height() + kTitleOffset, r.width(),
              r.height());
}

void ComplexButton::draw(cairo_t* cr, const Rect&) {
  QXButton::DrawParts(cr, *this, imageFrame(), titleFrame());
}
