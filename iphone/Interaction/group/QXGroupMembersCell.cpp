// QXGroupMembersCell: the five parts are made once; the screens only switch their visibility.
#include "iphone/Interaction/group/QXGroupMembersCell.h"

#include "platform/ui/image.h"

using namespace qx::ui;

// Builds a row's picture, name and three right-hand parts once; a screen then picks a part through
// setCellType and fills the picture through loadHead. The frames centre each part in the 55-point
// row, for example 12.5 + 30 + 12.5 for the button.
QXGroupMembersCell::QXGroupMembersCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  headButton = View::make<QXButton>(Rect(10, 7.5, 40, 40));
  headButton->setImage(Image::named("head.png"));
  addSubview(headButton);

  titlelabel = View::make<Label>(Rect(60, 15, 200, 25));
  titlelabel->setBackgroundColor(Color::clear());
  titlelabel->setFont(Font::systemFont(16));
  addSubview(titlelabel);

  optionButton = View::make<QXButton>(Rect(255, 12.5, 55, 30));
  addSubview(optionButton);

  // Shares the option button's frame, since setCellType shows at most one of the two.
  accessoryLabel = View::make<Label>(Rect(255, 12.5, 55, 30));
  accessoryLabel->setBackgroundColor(Color::clear());
  accessoryLabel->setTextColor(Color::lightGray());
  accessoryLabel->setTextAlignment(TextAlignment::Right);
  accessoryLabel->setFont(Font::systemFont(16));
  addSubview(accessoryLabel);

  markButton = View::make<QXButton>(Rect(280, 15, 25, 25));
  markButton->setImage(Image::named("interact_checkbox_normal"));
  markButton->Button::setImage(Image::named("interact_checkbox_selected"), StateSelected);
  markButton->Button::setImage(Image::named("interact_checkbox_selected"), StateHighlighted);
  markButton->Button::setImage(Image::named("interact_checkbox_disabled"), StateDisabled);
  addSubview(markButton);
}

// Type 2 meets none of the three tests, which hides all three parts. A negative type, like one
// above 4, leaves them as they were.
void QXGroupMembersCell::setCellType(int type) {
  if (type < 0 || type > 4) return;
  optionButton->setHidden(type != 3);
  accessoryLabel->setHidden(type != 0 && type != 1);
  markButton->setHidden(type != 4);
}

void QXGroupMembersCell::loadHead(const std::string& url, const std::string& placeholder) {
  // People's pictures are asked for once a session: member lists redraw their rows.
  ImagePtr cached = head_.Load(url, [this](ImagePtr image) { headButton->setImage(image); }, true);
  // Set on both paths, so a reused cell drops the previous member's picture at once.
  headButton->setImage(cached ? cached : Image::named(placeholder));
}
