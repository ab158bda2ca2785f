// QXMyFavoriteCell: the title is measured the same way for the row height and for the layout,
// so a long title is cut at three lines in both.
#include "iphone/Classes/QXMyFavoriteCell.h"

#include <algorithm>

#include "libs/business_model/content/qxbrowseritem.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// Sizes and places a favourite's title, date and course mark. GetCellHeight works from the item
// alone, while layoutSubviews works from the texts setcellinfo put into the labels, so the cell
// must be filled before its layout means anything. Both take the title's height from here, which
// keeps row and contents in step.
double TitleHeight(const std::string& title) {
  double h = Font::systemFont(16).sizeOf(title, Size(QXMyFavoriteCell::kTitleWidth, 0), LineBreakMode::WordWrap).height;
  return std::min(h, QXMyFavoriteCell::kMaxTitleHeight);
}

}  // namespace

QXMyFavoriteCell::QXMyFavoriteCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  lbltitle = View::make<Label>();
  lbltitle->setBackgroundColor(Color::clear());
  lbltitle->setNumberOfLines(3);
  lbltitle->setTextAlignment(TextAlignment::Left);
  lbltitle->setFont(Font::systemFont(16));
  lbltitle->setTextColor(Color::rgb255(58, 58, 58));
  contentView()->addSubview(lbltitle);
  lbltime = View::make<Label>();
  lbltime->setFont(Font::systemFont(12));
  lbltime->setTextColor(Color::rgb255(167, 167, 167));
  lbltime->setBackgroundColor(Color::clear());
  lbltime->setTextAlignment(TextAlignment::Left);
  contentView()->addSubview(lbltime);
  typeImageView = View::make<ImageView>();
  typeImageView->setImage(Image::named("classMark"));
  contentView()->addSubview(typeImageView);
}

double QXMyFavoriteCell::GetCellHeight(const TBrowserItem* item, double) {
  // 8 points above the title and 25 for the date line: a title 40 high gives 73, and the 60 cap
  // makes 93 the tallest row.
  return 8 + TitleHeight(item ? item->title : "") + 25;
}

void QXMyFavoriteCell::setcellinfo(const TBrowserItem* item) {
  // A null item leaves the texts and the mark as they were.
  if (!item) return;
  lbltitle->setText(item->title);
  lbltime->setText(item->pubdate);
  // The mark shows for model 0 only.
  typeImageView->setHidden(item->model != 0);
}

void QXMyFavoriteCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  double y = 8;
  double h = TitleHeight(lbltitle->text());
  lbltitle->setFrame(Rect(10, y, kTitleWidth, h));
  y += h;
  double w = lbltime->font().sizeOf(lbltime->text(), Size(150, 0), LineBreakMode::WordWrap).width;
  lbltime->setFrame(Rect(10, y, w, 25));
  ImagePtr image = typeImageView->image();
  // Without the picture the mark gets a zero size instead of a null access.
  Size s = image ? image->size() : Size();
  // The mark follows the date's measured width: a date 70 wide ends at x 80, so the mark starts at
  // 95.
  typeImageView->setFrame(Rect(lbltime->frame().maxX() + 15, y + 5, s.width, s.height));
}
