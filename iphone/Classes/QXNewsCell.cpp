// The row lays out against the device class's width, not the table's, so a pad's picture
// sits at the same place whatever table holds the row.
#include "iphone/Classes/QXNewsCell.h"

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXClassTableViewCell.h"
#include "libs/business_model/content/qxbrowseritem.h"

using namespace qx::ui;

namespace {

const Color kNewsGrey = Color::rgba(0.4, 0.4, 0.4, 1.0);

std::shared_ptr<Label> CountLabel() {
  auto l = View::make<Label>();
  l->setBackgroundColor(Color::clear());
  l->setTextColor(kNewsGrey);
  l->setFont(Font::systemFont(12));
  return l;
}

// Measures the text against a width of 150, so the caller can make a label as wide as its number
// and place the next subview right behind it.
double TextWidth(const Label& l) {
  return l.font().sizeOf(l.text(), Size(150, 0), LineBreakMode::CharWrap).width;
}

}  // namespace

QXNewsCell::QXNewsCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  LeftImageView = View::make<ImageView>();
  lbltitle = View::make<QXLabel>();
  lbltitle->setBackgroundColor(Color::clear());
  lbltitle->setFont(Font::systemFont(15));
  lbltitle->setLineBreakMode(LineBreakMode::WordWrap);
  contentLabel = View::make<QXLabel>();
  contentLabel->setBackgroundColor(Color::clear());
  contentLabel->setNumberOfLines(1);
  contentLabel->setFont(Font::systemFont(12));
  contentLabel->setTextColor(kNewsGrey);
  contentLabel->setLineBreakMode(LineBreakMode::WordWrap);
  viewCountLabel = CountLabel();
  commentCountLabel = CountLabel();
  viewImageView = View::make<ImageView>(Image::named("view"));
  likeImageView = View::make<ImageView>(Image::named("reply"));
  // The list type is spelled out because the subviews are shared pointers to different classes,
  // from which a plain braced list could not deduce one element type.
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{LeftImageView, lbltitle, contentLabel,
                                                         viewCountLabel, commentCountLabel,
                                                         viewImageView, likeImageView})
    contentView()->addSubview(v);
}

// The limit turns on widths above 320: a screen of exactly 320 shows 14 characters of the title, a
// wider one 17.
size_t QXNewsCell::TitleLength() { return tool::screenWidth() > 320 ? 17 : 14; }
size_t QXNewsCell::SummaryLength() { return tool::screenWidth() > 320 ? 21 : 17; }

// A null record returns early and leaves the row with what it showed before, so a reused row keeps
// its old content.
void QXNewsCell::setcellinfo(const TBrowserItem* item) {
  if (!item) return;
  std::string image = item->image;
  // Must be set from the new record before the next layout pass, which reads it to decide whether
  // the text gives up room for a picture.
  hasPicture_ = !image.empty();
  QXImageLoader::Shared().SetImage(LeftImageView, image, hasPicture_ ? Image::named("rvq") : nullptr);
  lbltitle->setText(QXFirstCharacters(item->title, TitleLength()), Font::systemFont(15),
                    Color::rgba(0, 0, 0, 1.0));
  lbltitle->setIsLineFeed(false);
  contentLabel->setText(QXFirstCharacters(item->brief, SummaryLength()), Font::systemFont(12),
                        kNewsGrey);
  viewCountLabel->setText(std::to_string(item->vc));
  commentCountLabel->setText(std::to_string(item->commentcount));
  // The count labels are as wide as their numbers and the text depends on the picture, so new
  // content needs a new layout even when the row's size is unchanged.
  setNeedsLayout();
}

void QXNewsCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double W = tool::screenWidth();
  const double margin = 10;
  // The picture's place follows whether the row has one, not whether it has arrived.
  if (hasPicture_) LeftImageView->setFrame(Rect(W - margin - 80, 10, 80, 60));
  else LeftImageView->setFrame(Rect());
  // Reads the picture's frame set just above, so the order matters. With W = 320 and a picture at
  // x = 230, the text is 320 - 20 - 80 = 220 wide and ends at 230, where the picture begins;
  // without one it is 300 wide.
  double textW = W - 2 * margin - LeftImageView->frame().width();
  lbltitle->setFrame(Rect(margin, 10, textW, 20));
  contentLabel->setFrame(Rect(margin, lbltitle->frame().maxY(), textW, 25));
  // Title 10 to 30, summary 30 to 55, so the counts start at y = 55 and end at 75, inside the row
  // height of 80.
  double y = contentLabel->frame().maxY();
  viewImageView->setFrame(Rect(margin, y + 5, 12, 9));
  // Each frame starts from the one before it, left to right. If the view count measures 14 wide,
  // its label spans 27 to 41, the reply picture starts at 56 and the comment count at 72.
  viewCountLabel->setFrame(Rect(viewImageView->frame().maxX() + 5, y, TextWidth(*viewCountLabel), 20));
  likeImageView->setFrame(Rect(viewCountLabel->frame().maxX() + 15, y + 5, 11, 11));
  commentCountLabel->setFrame(Rect(likeImageView->frame().maxX() + 5, y, TextWidth(*commentCountLabel), 20));
}
