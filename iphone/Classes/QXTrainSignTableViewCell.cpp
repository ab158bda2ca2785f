// Text widths follow the screen: 24 points less than it, and 41 less again beside the badge.
#include "iphone/Classes/QXTrainSignTableViewCell.h"

#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/content/qxtrainsignin.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// Builds the labels, badge and separator once, then setCellInfo refills them each time the row is
// reused. The record's flag alone decides which time is shown, how wide the title is and whether
// the badge appears. Every fill sets all of these again, so nothing of the previous record remains
// in a recycled cell.
QXTrainSignTableViewCell::QXTrainSignTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  const double W = tool::screenWidth();
  titleLab = GetLabel(Color::clear(), Color::hex(0x333333), 15);
  titleLab->setFrame(Rect(12, 14, W - 24, 15));
  dateLab = GetLabel(Color::clear(), Color::hex(0x999999), 11);
  dateLab->setFrame(Rect(12, 39, W - 24, 14));
  stateBtn = std::make_shared<Button>(Rect(250, 10, 35, 26), ButtonType::Custom);
  stateBtn->setBackgroundImage(Image::named("train_list_state_will"), StateNormal);
  stateBtn->setTitle("已签", StateNormal);
  stateBtn->setTitleColor(Color::red(), StateNormal);
  stateBtn->titleLabel()->setFont(Font::systemFont(14));
  // The badge stays hidden until a signed record is filled in.
  stateBtn->setHidden(true);
  if (!Image::named("train_list_state_will")) {  // a theme without the badge picture
    stateBtn->setBorderColor(Color::red());
    stateBtn->setBorderWidth(1);
  }
  separatorLine = View::make<ImageView>(Image::named("learn_cell_sep"));
  separatorLine->setContentMode(ContentMode::ScaleAspectFit);
  // The separator takes the last point of the 67-point row, from 66 to 67, with a 10-point margin
  // on both sides.
  separatorLine->setFrame(Rect(10, kHeight - 1, W - 20, 1));
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{titleLab, dateLab, stateBtn, separatorLine})
    contentView()->addSubview(v);
}

std::shared_ptr<Label> QXTrainSignTableViewCell::GetLabel(const Color& background, const Color& textColor,
                                                          int fontsize) {
  auto l = View::make<Label>();
  l->setBackgroundColor(background);
  l->setTextAlignment(TextAlignment::Left);
  l->setFont(Font::systemFont(fontsize));
  l->setTextColor(textColor);
  return l;
}

void QXTrainSignTableViewCell::setCellInfo(const TTrainSignInItem* item) {
  if (!item) return;
  const double w = tool::screenWidth() - 24;
  // Only the exact text "nosignin" counts as not signed; any other flag, even an empty one, gives
  // the badge and the signing time.
  const bool notSigned = item->flag == "nosignin";
  titleLab->setText(item->title);
  // On a 320-point screen the title is 296 wide, or 255 in a signed row. The frame is set in both
  // cases because a reused cell may still have the other width.
  titleLab->setFrame(Rect(12, 14, notSigned ? w : w - 41, 15));
  dateLab->setText(notSigned ? item->time : item->signintime);
  stateBtn->setHidden(notSigned);
}
