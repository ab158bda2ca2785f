// The height and the layout measure the text the same way (16 points, wrapped to 230), so a
// row is as high as its laid-out cell. The head image comes through the shared image loader,
// which never lets a reused cell show its earlier row's picture.
#include "iphone/Classes/QXReplyTableViewCell.h"

#include "iphone/Classes/Common/QXImageLoader.h"
#include "libs/business_model/content/qxcomment.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/font.h"

using namespace qx::ui;

namespace {

// Both calculateCellHeight and layoutSubviews measure through here. The font and wrap mode repeat
// what the constructor gives lblcomment, so a change to one must be made to the other, or the row
// height no longer fits the drawn text.
Size TextSize(const std::string& text) {
  return Font::systemFont(16).sizeOf(text, Size(QXReplyTableViewCell::kTextWidth, 0), LineBreakMode::WordWrap);
}

}  // namespace

QXReplyTableViewCell::QXReplyTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  LeftImageView = View::make<ImageView>();
  // Aspect fill lets a picture that is not square run past its frame; clipping cuts it to the 40
  // by 40 square.
  LeftImageView->setClipsToBounds(true);
  LeftImageView->setContentMode(ContentMode::ScaleAspectFill);
  lblcomment = View::make<Label>();
  lblcomment->setTextAlignment(TextAlignment::Left);
  lblcomment->setFont(Font::systemFont(16));
  lblcomment->setTextColor(Color::gray());
  lblcomment->setBackgroundColor(Color::clear());
  lblcomment->setNumberOfLines(0);
  lblcomment->setLineBreakMode(LineBreakMode::WordWrap);
  lbltime = View::make<Label>();
  lbltime->setFont(Font::systemFont(12));
  lbltime->setTextColor(Color::gray());
  lbltime->setBackgroundColor(Color::clear());
  lbltime->setTextAlignment(TextAlignment::Left);
  addSubview(LeftImageView);
  addSubview(lblcomment);
  addSubview(lbltime);
  setSelectionStyle(TableViewCellSelectionStyle::None);
}

std::string QXReplyTableViewCell::ReplyText(const TRepalymentItem& item) {
  return std::string(item.fullname) + ": " + item.comment;
}

float QXReplyTableViewCell::calculateCellHeight(const std::string& text) {
  // The 50 points are 15 above the text, 10 below it, 12 for the time line and 13 at the bottom. A
  // text 40 high gives a row of 90, with the time from 65 to 77. Pass the result of ReplyText,
  // since the layout measures the name as well.
  return static_cast<float>(TextSize(text).height + 50);
}

void QXReplyTableViewCell::setcellinfo(const TRepalymentItem* item, int sendState) {
  // Null leaves the cell as it was, earlier texts and picture included.
  if (!item) return;
  lblcomment->setText(ReplyText(*item));
  // An empty datetime reads as "justnow"; the send state, checked next, overrides either text.
  std::string time = item->datetime[0] ? item->datetime : qx::LocalizedString("justnow");
  if (sendState == kSending) time = qx::LocalizedString("sending");
  else if (sendState == kSendFailed) time = qx::LocalizedString("sendfail");
  lbltime->setText(time);
  QXImageLoader::Shared().SetImage(LeftImageView, item->headimage, Image::named("head"));
  // A new text can have another height, which moves the time line, so the frames must be worked
  // out again.
  setNeedsLayout();
}

void QXReplyTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  LeftImageView->setFrame(Rect(15, 15, 40, 40));
  Size s = TextSize(lblcomment->text());
  lblcomment->setFrame(Rect(65, 15, s.width, s.height));
  lbltime->setFrame(Rect(65, 15 + s.height + 10, 150, 12));
}
