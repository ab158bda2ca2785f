// CMSAnnoCell: the card's fixed layout for the 320-point screen.
#include "iphone/Nuvra/Classes/cms/CMSAnnoCell.h"

#include "platform/ui/font.h"

using namespace qx::ui;

// Builds the card once per cell, a bordered box holding the two labels, a line and the text view,
// so a reused cell only needs its three texts set again.
CMSAnnoCell::CMSAnnoCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  setBackgroundColor(Color::clear());
  contentView()->setBackgroundColor(Color::clear());
  // Ten points above and below the box make 10 + 100 + 10 = 120, the header's kRowHeight, so the
  // two have to change together.
  bgViews_ = View::make<View>(Rect(10, 10, 300, 100));
  bgViews_->setCornerRadius(8);
  bgViews_->setBorderWidth(1);
  bgViews_->setBorderColor(Color::gray());
  bgViews_->setClipsToBounds(true);
  bgViews_->setBackgroundColor(Color::whiteColor());
  contentView()->addSubview(bgViews_);
  titleLabel_ = View::make<Label>(Rect(0, 0, 180, 22));
  titleLabel_->setFont(Font::systemFont(16));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  timeLabel_ = View::make<Label>(Rect(180, 0, 120, 22));
  timeLabel_->setFont(Font::systemFont(12));
  timeLabel_->setTextAlignment(TextAlignment::Left);
  for (const auto& l : {titleLabel_, timeLabel_}) {
    l->setTextColor(Color::gray());
    l->setBackgroundColor(Color::clear());
    bgViews_->addSubview(l);
  }
  auto line = View::make<View>(Rect(0, 22, 300, 1));
  line->setBackgroundColor(Color::gray());
  bgViews_->addSubview(line);
  // Placed in the box's own coordinates: it starts just under the line at 22 and ends at 25 + 75 =
  // 100, the box's lower edge.
  detailView_ = View::make<TextView>(Rect(0, 25, 300, 75));
  detailView_->setFont(Font::systemFont(14));
  detailView_->setTextColor(Color::gray());
  detailView_->setEditable(false);
  detailView_->setBackgroundColor(Color::clear());
  bgViews_->addSubview(detailView_);
}
