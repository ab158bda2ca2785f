// ImageRightButton: title, then the arrow picture "PopupArrow".
#include "iphone/Classes/ImageRightButton.h"

#include "iphone/Classes/Common/QXButton.h"

using namespace qx::ui;

// The arrow's place is derived from titleFrame, so a change to the title's width or position moves
// both parts together.
ImageRightButton::ImageRightButton(const Rect& frame) : Button(frame, ButtonType::Custom) {
  titleLabel()->setFont(Font::systemFont(18));
  setImage(Image::named("PopupArrow"), StateNormal);
}

Rect ImageRightButton::titleFrame() const {
  Rect r = titleRect();
  // With centre x 160 and a title 60 wide, x is 160 - 30 - 13 - 6 = 111, and the arrow starts at
  // 171.
  double x = center().x - r.width() / 2 - kArrowSize - kArrowGap;
  return Rect(x, r.y(), r.width(), r.height());
}

Rect ImageRightButton::imageFrame() const {
  Rect t = titleFrame();
  return Rect(t.x() + t.width(), kArrowTop, kArrowSize, kArrowSize);
}

void ImageRightButton::draw(cairo_t* cr, const Rect&) {
  QXButton::DrawParts(cr, *this, imageFrame(), titleFrame());
}
