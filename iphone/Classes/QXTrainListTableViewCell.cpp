// Positions are in the card's coordinates; the width is the layout screen's, not the
// table's, as every training list is laid out from the screen's fixed size.
#include "iphone/Classes/QXTrainListTableViewCell.h"

#include <cstdlib>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/content/qxtrainlist.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/stringformat.h"
#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

const Color kTrainCellGrey = Color::hex(0xEEEEEE);
const Color kTrainCellDark = Color::hex(0x333333);
const Color kTrainCellLight = Color::hex(0x999999);
// Fills the badge of a started training when the theme has no picture, and colours the badge's
// text in every other state.
const Color kAccent = Color::hex(0xC8142E);

// The font size must stay that of desLabel, because both the drawn frame and the row height rest
// on this measurement.
double DescriptionHeight(const std::string& text, double width) {
  return Font::systemFont(16).sizeOf(text, Size(width, 0), LineBreakMode::WordWrap).height;
}

}  // namespace

QXTrainListTableViewCell::QXTrainListTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  setBackgroundColor(kTrainCellGrey);
  setSelectionStyle(TableViewCellSelectionStyle::None);
  trainBackgroundView = View::make<ImageView>();
  if (ImagePtr card = Image::named("train_background_normal"))
    trainBackgroundView->setImage(card->resizable(EdgeInsets(10, 10, 10, 10)));
  else
    trainBackgroundView->setBackgroundColor(Color::whiteColor());  // a theme without the card picture
  // Touches are meant for the row, not the card; the badge below is likewise a button for its look
  // only.
  trainBackgroundView->setUserInteractionEnabled(false);
  contentView()->addSubview(trainBackgroundView);

  desTitleLabel = GetLabel(Color::whiteColor(), kTrainCellDark, 18);
  desLabel = GetLabel(Color::clear(), kTrainCellLight, 16);
  desLabel->setNumberOfLines(0);
  exhibitionImageView = View::make<ImageView>();
  exhibitionImageView->setContentMode(ContentMode::ScaleAspectFit);
  trainCutLine = View::make<ImageView>(Image::named("train_cell_sep"));
  stateButton = std::make_shared<Button>(Rect(), ButtonType::Custom);
  stateButton->titleLabel()->setFont(Font::systemFont(9));
  stateButton->setUserInteractionEnabled(false);
  titleLabel = GetLabel(Color::whiteColor(), kTrainCellDark, 18);
  trainDateLabel = GetLabel(Color::whiteColor(), kTrainCellLight, 10);
  addressLabel = GetLabel(Color::whiteColor(), kTrainCellLight, 10);
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{desTitleLabel, desLabel, exhibitionImageView, trainCutLine,
                                                          stateButton, titleLabel, trainDateLabel, addressLabel})
    trainBackgroundView->addSubview(v);
}

std::shared_ptr<Label> QXTrainListTableViewCell::GetLabel(const Color& background, const Color& textColor, int fontsize) {
  auto l = View::make<Label>();
  l->setTextAlignment(TextAlignment::Left);
  l->setBackgroundColor(background);
  l->setTextColor(textColor);
  l->setFont(Font::systemFont(fontsize));
  return l;
}

// A prefix test: "http" and "https" addresses both pass, while an empty or relative path gives the
// text layout.
bool QXTrainListTableViewCell::HasPicture(const TTrainItemList& item) { return item.image.rfind("http", 0) == 0; }

// Shared by setcellinfo and GetCellHeight, so the text that is measured is the text that is drawn.
std::string QXTrainListTableViewCell::Description(const TTrainItemList& item) {
  return qx::FormatText(qx::LocalizedString("train_list_desc"),
                        {item.business, item.category, item.object, item.organizer});
}

// Lays the card out from top to bottom: y is where the upper part ends and the cut line lies, and
// e is the extra height the picture layout needs for its title line. Both layouts set the
// visibility of the views they differ in, as a reused cell may come from the other one. A null
// record is drawn as an empty one.
void QXTrainListTableViewCell::setcellinfo(const TTrainItemList* record) {
  const TTrainItemList empty;
  const TTrainItemList& item = record ? *record : empty;
  const double w = tool::screenWidth(), m = kMargin;
  double y = 0, e = 0;
  if (HasPicture(item)) {
    QXImageLoader::Shared().SetImage(exhibitionImageView, item.image, nullptr);
    // One point wider than the card on either side.
    exhibitionImageView->setFrame(Rect(-1, 0, w - 2 * m + 2, kPictureHeight));
    exhibitionImageView->setHidden(false);
    desLabel->setHidden(true);
    desTitleLabel->setHidden(true);
    y = kPictureHeight;
    e = 20;
  } else {
    QXImageLoader::Shared().SetImage(exhibitionImageView, "", nullptr);  // drops a reused row's picture
    exhibitionImageView->setHidden(true);
    desTitleLabel->setText(item.title);
    desTitleLabel->setFrame(Rect(m, m, w - 4 * m, 20));
    desTitleLabel->setHidden(false);
    const std::string desc = Description(item);
    const double d = DescriptionHeight(desc, w - 4 * m);
    desLabel->setText(desc);
    desLabel->setFrame(Rect(m, desTitleLabel->frame().y() + desTitleLabel->frame().height() + 3, w - 4 * m, d + 7));
    desLabel->setHidden(false);
    y = d + 36 + 15;
  }
  trainCutLine->setFrame(Rect(0, y, w - 2 * m, 1));

  // Empty or non-numeric text becomes 0. Only state 1 gets the started look; all others share the
  // second one.
  const int state = std::atoi(item.state.c_str());
  const char* badge = tool::trainStringFromState(state);
  // A state without a name gives an empty badge, 10 points wide.
  const std::string text = badge ? badge : "";
  const double textWidth = stateButton->titleLabel()->font().widthOf(text);
  const bool started = state == 1;
  if (ImagePtr bg = Image::named(started ? "train_list_state_start" : "train_list_state_will")) {
    stateButton->setBackgroundImage(bg->resizable(EdgeInsets(4, 4, 4, 4)));
  } else {  // a theme without the badge pictures: the accent as fill or as frame
    stateButton->setBackgroundColor(started ? kAccent : Color::whiteColor());
    stateButton->setBorderColor(kAccent);
    stateButton->setBorderWidth(1);
  }
  stateButton->setTitleColor(started ? Color::whiteColor() : kAccent);
  stateButton->setTitle(text);

  titleLabel->setText(item.title);
  titleLabel->setFrame(Rect(m - 2, y + 10, w - 2 * m - 45, 18));
  // With a picture the title takes the first line at y + 10 and the badge moves below it to y +
  // 35. Without one the title already stands at the top of the card, so the badge takes that first
  // line.
  if (HasPicture(item)) {
    stateButton->setFrame(Rect(m - 2, y + 35, textWidth + 10, 15));
    titleLabel->setHidden(false);
  } else {
    stateButton->setFrame(Rect(m - 2, y + 10, textWidth + 10, 15));
    titleLabel->setHidden(true);
  }
  // Two equal columns with 16 points between them. If the screen is 320 wide and the margin 16,
  // the card is 288 and each column 120: the date runs from 16 to 136, the address from 152 to
  // 272.
  const double half = (trainCutLine->frame().width() - 2 * m - 16) / 2;
  const double lineY = stateButton->frame().y() + stateButton->frame().height() + 6;
  trainDateLabel->setText(qx::FormatText("培训时间: %@", {item.traindate}));
  trainDateLabel->setFrame(Rect(m, lineY, half, 16));
  addressLabel->setText(qx::FormatText("培训地点: %@", {item.address}));
  addressLabel->setFrame(Rect(m + half + 16, lineY, half, 16));
  // Only now are y and e final. In the picture layout the date line ends at y + 72 and the card at
  // y + 78; in the text layout these are y + 47 and y + 58.
  trainBackgroundView->setFrame(Rect(m, m, w - 2 * m, y + 58 + e));
}

// Works without a cell, so its sums must be kept in step with setcellinfo by hand. The text is
// measured at width - 64, which matches the drawn width when kMargin is 16 and the caller passes
// the screen width. A description 40 points high gives 40 + 30 + 94 = 164, for a card of 149; a
// picture row is kPictureHeight + 94, for a card of kPictureHeight + 78.
float QXTrainListTableViewCell::GetCellHeight(const TTrainItemList* record, int width) {
  const TTrainItemList empty;
  const TTrainItemList& item = record ? *record : empty;
  double h = kPictureHeight;
  if (!HasPicture(item)) h = DescriptionHeight(Description(item), width - 64) + 30;
  return static_cast<float>(h + 50 + 24 + 20);
}
