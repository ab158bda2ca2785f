// QXLearnRecordCell: the row height and the layout measure the title the same way, so the
// bubble always fits its row.
#include "iphone/Classes/QXLearnRecordCell.h"

#include <algorithm>

#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// Lays out a timeline row from one text measurement and one date comparison. GetCellHeight makes
// both without a cell, and setcellinfo and layoutSubviews make them again for the cell, so the
// table has to pass the same preTime to both or the header no longer matches the row height.
// setcellinfo keeps the header decision in isShowTimeItem_ and asks for a layout, which then
// places the views from that flag and the label's text.
Size TitleSize(const std::string& title) {
  Size s = Font::systemFont(16).sizeOf(title, Size(QXLearnRecordCell::kTitleWidth, 0), LineBreakMode::WordWrap);
  s.height = std::max(s.height, QXLearnRecordCell::kMinTitleHeight);
  return s;
}

// Whole strings are compared, so a difference in the part that ShownDate cuts off also brings a
// header.
bool ShowsHeader(const TBrowserItem& item, const std::string* preTime) {
  return !preTime || *preTime != item.pubdate;
}

ImagePtr Resizable(const char* name, EdgeInsets caps) {
  ImagePtr image = Image::named(name);
  return image ? image->resizable(caps) : nullptr;
}

}  // namespace

QXLearnRecordCell::QXLearnRecordCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  setBackgroundColor(Color::clear());
  contentView()->setBackgroundColor(Color::clear());
  lbltitle = View::make<Label>();
  lbltitle->setNumberOfLines(3);
  lbltitle->setTextAlignment(TextAlignment::Left);
  lbltitle->setFont(Font::systemFont(16));
  lbltitle->setTextColor(Color::rgb255(58, 58, 58));
  lbltitle->setBackgroundColor(Color::clear());
  popBackgroundView = View::make<ImageView>();
  popBackgroundView->setImage(Resizable("learnrecord_pop_bg", EdgeInsets(30, 40, 6, 6)));
  popBackgroundView->setBackgroundColor(Color::clear());
  popBackgroundView->addSubview(lbltitle);
  contentView()->addSubview(popBackgroundView);

  titleView = View::make<View>(Rect(0, 10, tool::screenWidth(), 20));
  titleView->setBackgroundColor(Color::clear());
  auto dot = View::make<ImageView>(Rect(16, 4.5, 11, 11));
  dot->setImage(Image::named("learnrecord_left_item"));
  titleView->addSubview(dot);
  lbltime = View::make<Label>(Rect(46, 0, 250, 20));
  lbltime->setFont(Font::systemFont(12));
  lbltime->setTextColor(Color::rgba(0.6, 0.6, 0.6));
  lbltime->setTextAlignment(TextAlignment::Left);
  lbltime->setBackgroundColor(Color::clear());
  titleView->addSubview(lbltime);
  contentView()->addSubview(titleView);

  leftLineImageView = View::make<ImageView>();
  leftLineImageView->setImage(Resizable("learnrecord_left_line", EdgeInsets(2, 0, 2, 0)));
  leftLineImageView->setBackgroundColor(Color::clear());
  contentView()->addSubview(leftLineImageView);
  typeImageView = View::make<ImageView>();
  typeImageView->setImage(Image::named("classMark"));
  typeImageView->setBackgroundColor(Color::clear());
  contentView()->addSubview(typeImageView);
}

std::string QXLearnRecordCell::ShownDate(const std::string& pubdate) {
  // Characters, not bytes: a date may carry Chinese text.
  size_t at = 0;
  int count = 0;
  for (size_t i = 0; i < pubdate.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx. Skipping them makes count a number of
    // characters and leaves at on the byte where the sixth begins: "2024-05-01" is cut at byte 5
    // and shows "05-01".
    if ((static_cast<unsigned char>(pubdate[i]) & 0xC0) == 0x80) continue;
    if (count == 5) at = i;
    ++count;
  }
  return count > 5 ? pubdate.substr(at) : pubdate;
}

double QXLearnRecordCell::GetCellHeight(const TBrowserItem* item, double, const std::string* preTime) {
  if (!item) return 0;
  // A title measuring 20 is raised to 32, so its row is 48 high without a header and 83 with one.
  return TitleSize(item->title).height + 16 + (ShowsHeader(*item, preTime) ? kHeaderHeight : 0);
}

void QXLearnRecordCell::setcellinfo(const TBrowserItem* item, const std::string* preTime) {
  if (!item) return;
  lbltitle->setText(item->title);
  isShowTimeItem_ = ShowsHeader(*item, preTime);
  lbltime->setText(ShownDate(item->pubdate));
  typeImageView->setHidden(true);
  setNeedsLayout();
}

void QXLearnRecordCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  // With a header the bubble ends 8 points above the row's bottom (35 + height + 8 of height +
  // 51); without one it ends 3 above (5 + height + 8 of height + 16).
  double top = isShowTimeItem_ ? kHeaderHeight : 5;
  titleView->setHidden(!isShowTimeItem_);
  Size s = TitleSize(lbltitle->text());
  popBackgroundView->setFrame(Rect(35, top, s.width + 30, s.height + 8));
  // The line fills the whole row height, so the pieces of neighbouring rows join up.
  leftLineImageView->setFrame(Rect(20, 0, 3, bounds().height()));
  // The title lies inside the bubble, so this frame counts from the bubble's corner: 20 points at
  // the left leave 10 of the extra 30 at the right.
  lbltitle->setFrame(Rect(20, 4, s.width, s.height));
  ImagePtr image = typeImageView->image();
  Size is = image ? image->size() : Size();
  typeImageView->setFrame(Rect(lbltime->frame().maxX() + 15, 8 + s.height + 5, is.width, is.height));
}
