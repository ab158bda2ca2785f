// QXGroupMembersCell: the five parts are made once; the screens only switch their visibility.
#include "iphone/Interaction/group/QXGroupMembersCell.h"

#include "iphone/Classes/QXImageLoader.h"
#include "platform/ui/image.h"

using namespace qx::ui;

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

void QXGroupMembersCell::setCellType(int type) {
  if (type < 0 || type > 4) return;
  optionButton->setHidden(type != 3);
  accessoryLabel->setHidden(type != 0 && type != 1);
  markButton->setHidden(type != 4);
}

void QXGroupMembersCell::loadHead(const std::string& url, const std::string& placeholder) {
  const uint64_t ticket = ++headTicket_;
  headButton->setImage(Image::named(placeholder));
  if (url.empty()) return;
  QXImageLoader& loader = QXImageLoader::Shared();
  if (ImagePtr cached = loader.CachedImage(url)) {
    headButton->setImage(cached);
    return;
  }
  std::weak_ptr<View> self = shared_from_this();
  loader.Download(url, [self, ticket](ImagePtr image) {
    auto cell = std::static_pointer_cast<QXGroupMembersCell>(self.lock());
    if (!cell || cell->headTicket_ != ticket || !image) return;
    cell->headButton->setImage(image);
  });
}
