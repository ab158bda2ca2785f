// CheckBoxButton: taps toggle through setCheck so the tag and the picture never disagree.
#include "iphone/Classes/CheckBoxButton.h"

#include "iphone/Classes/Common/QXButton.h"

using namespace qx::ui;

// A tap flips the state: the touch-up handler calls setCheck with the opposite of what the tag
// says, which stores the new tag and picks the picture, and draw places picture and title through
// imageFrame and titleFrame.
CheckBoxButton::CheckBoxButton(const Rect& frame) : Button(frame, ButtonType::Custom) {
  titleLabel()->setFont(Font::systemFont(14));
  setColor(Color::black());
  setCheck(false);
  checkType_ = 0;
  addTarget(this, TouchUpInside, [this](Control&) { onCheck(); });
}

void CheckBoxButton::setCheck(bool check) {
  setTag(check ? 1 : 0);
  const char* name = checkType_ == 0 ? (check ? "check_n" : "uncheck_n")
                                     : (check ? "check_n1" : "uncheck_n1");
  setImage(Image::named(name), StateNormal);
}

Rect CheckBoxButton::imageFrame() const {
  Rect r = imageRect();
  return Rect(0, r.y(), r.width(), r.height());
}

Rect CheckBoxButton::titleFrame() const {
  Rect r = titleRect();
  // The gap counts from the picture's width, not its right edge, because imageFrame moves the
  // picture to x = 0: a 20-point picture puts the title at 24.
  return Rect(imageRect().width() + kTitleGap, r.y(), r.width(), r.height());
}

void CheckBoxButton::draw(cairo_t* cr, const Rect&) {
  QXButton::DrawParts(cr, *this, imageFrame(), titleFrame());
}
