// The row sits on the view's grey; its button lies under the labels so a tap anywhere on the
// row reaches it, while the labels stay readable over its pressed picture.
#include "iphone/Classes/QXClassInfoCell.h"

#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"

using namespace qx::ui;

namespace {
Color ClassCellGrey(int n) { return Color::rgb255(n, n, n); }
}  // namespace

// Builds the fixed parts once; texts and the icon come from setcellinfo, and every frame from
// layoutSubviews, so the button's empty Rect here is only a placeholder.
QXClassInfoCell::QXClassInfoCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
  setBackgroundColor(ClassCellGrey(236));
  contentView()->setBackgroundColor(ClassCellGrey(236));
  setSelectionStyle(TableViewCellSelectionStyle::None);
  backgroundBtn = View::make<Button>(Rect(), ButtonType::Custom);
  typeImage = View::make<ImageView>();
  className_ = View::make<Label>();
  className_->setFont(Font::systemFont(15));
  className_->setTextColor(ClassCellGrey(46));
  className_->setBackgroundColor(Color::clear());
  className_->setLineBreakMode(LineBreakMode::TruncateTail);
  isLearned = View::make<Label>();
  isLearned->setFont(Font::systemFont(12));
  isLearned->setBackgroundColor(Color::clear());
  isLearned->setTextAlignment(TextAlignment::Right);
  isLearned->setHidden(true);
  // The labels and icon take no touches, so the button under them hears every tap.
  typeImage->setUserInteractionEnabled(false);
  className_->setUserInteractionEnabled(false);
  isLearned->setUserInteractionEnabled(false);
  contentView()->addSubview(backgroundBtn);
  contentView()->addSubview(typeImage);
  contentView()->addSubview(className_);
  contentView()->addSubview(isLearned);
}

// The comparison is exact and audio is the fallback: "video/3mv" gives the video icon, but
// "video/mp4" or an empty type gives "audio_icon".
const char* QXClassInfoCell::TypeIconName(const std::string& type) {
  if (type == "text/html" || type == "text/vnd.wap.wml") return "txt_icon";
  if (type == "video/3mv") return "video_icon";
  return "audio_icon";
}

// Sets every part that varies between rows, including the hidden state of the mark, so a reused
// cell keeps nothing of its former row.
void QXClassInfoCell::setcellinfo(const TCoursewareItem* item) {
  if (!item) return;
  typeImage->setImage(Image::named(TypeIconName(item->type)));
  isLearned->setText(qx::Bundle::Main().LocalizedString("islearned", ""));
  isLearned->setTextColor(ClassCellGrey(167));
  isLearned->setHidden(!item->islearned);
  className_->setText(item->title);
  // The title's width depends on whether the mark is shown, so a change of item needs a new
  // layout.
  setNeedsLayout();
}

void QXClassInfoCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().width();
  const double h = contentView()->bounds().height();
  backgroundBtn->setFrame(Rect(0, 0, w, h));
  typeImage->setFrame(Rect(15, (h - 25) / 2, 25, 25));
  // A hidden mark gives its 60 points to the title. In a row 320 wide the title is 320 - 52 - 15 -
  // 60 = 193 wide with the mark, ending at 245 where the mark begins, and 253 wide without it.
  const double learnedW = isLearned->isHidden() ? 0 : 60;
  className_->setFrame(Rect(52, (h - 20) / 2, w - 52 - 15 - learnedW, 20));
  isLearned->setFrame(Rect(w - 15 - learnedW, (h - 16) / 2, learnedW, 16));
}
