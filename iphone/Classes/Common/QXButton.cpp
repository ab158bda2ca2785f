// QXButton: the block is copied before it runs, so a listener that replaces itself or
// releases the button finishes safely.
#include "iphone/Classes/Common/QXButton.h"

#include "platform/ui/imageview.h"

using namespace qx::ui;

// Passes the button's own touch-up-inside event through buttonPressed() to one stored listener,
// and paints the parts of any button whose caller supplies the rectangles. The target is
// registered once here, so replacing the listener later needs no new registration.
QXButton::QXButton(const Rect& frame) : Button(frame, ButtonType::Custom) {
  setBackgroundColor(Color::clear());
  addTarget(this, TouchUpInside, [this](Control&) { buttonPressed(); });
}

void QXButton::buttonPressed() {
  if (!onClickListener_) return;
  ClickListener l = onClickListener_;
  l(*this);
}

void QXButton::setIsRound(bool round) {
  if (!round) return;
  isRound_ = true;
  setClipsToBounds(true);
  setCornerRadius(kCornerRadius);
  setBorderColor(Color::lightGray());
  setBorderWidth(kBorderWidth);
}

void QXButton::DrawParts(cairo_t* cr, const Button& b, const Rect& imageRect, const Rect& titleRect) {
  // The background is painted first and fills the whole bounds, so the image and title land on top
  // of it.
  if (ImagePtr bg = b.currentBackgroundImage()) DrawImage(cr, *bg, b.bounds(), ContentMode::ScaleToFill);
  if (ImagePtr img = b.currentImage()) DrawImage(cr, *img, imageRect, ContentMode::ScaleToFill);
  std::string title = b.currentTitle();
  if (title.empty() || titleRect.width() <= 0) return;
  const Label* l = b.titleLabel();
  // The extra half point keeps a title that exactly fills its rectangle from being shortened by
  // rounding.
  TextLayout layout = LayoutText(title, l->font(), titleRect.width() + 0.5, 1, l->lineBreakMode());
  DrawText(cr, layout, l->font(), titleRect, TextAlignment::Center, b.currentTitleColor());
}
