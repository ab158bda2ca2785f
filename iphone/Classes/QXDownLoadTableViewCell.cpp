// Laid out from the screen width rather than the cell's own, as the list's other rows are.
#include "iphone/Classes/QXDownLoadTableViewCell.h"

#include <algorithm>

#include "iphone/Classes/Common/tool.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"

using namespace qx::ui;

// Builds the row's subviews once with fonts and colours but no frames, leaving texts and images to
// whoever fills the cell. The static height methods need only a title, so a row can be sized
// before its cell exists. Frames are set in layoutSubviews, which measures the title again to find
// where the count label goes.
QXDownLoadTableViewCell::QXDownLoadTableViewCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
  setSelectionStyle(TableViewCellSelectionStyle::None);
  lbltitle = View::make<Label>();
  lbltitle->setFont(Font::systemFont(kTitleFont));
  lbltitle->setTextColor(Color::rgb255(51, 51, 51));
  lbltitle->setNumberOfLines(2);
  lbltitle->setBackgroundColor(Color::clear());
  lblvalue = View::make<Label>();
  lblvalue->setFont(Font::systemFont(12));
  lblvalue->setTextColor(Color::rgb255(136, 136, 136));
  lblvalue->setBackgroundColor(Color::clear());
  btnstatus = View::make<Button>(Rect(), ButtonType::Custom);
  tagImg = View::make<ImageView>();
  selView = View::make<View>();
  selView->setBackgroundColor(Color::rgb255(219, 219, 219));
  selViewTop = View::make<View>();
  selViewTop->setBackgroundColor(Color::rgb255(253, 253, 253));
  // The explicit ViewPtr conversions give the braced list one element type; with mixed shared
  // pointer types the loop would not compile.
  for (const ViewPtr& v : {ViewPtr(lbltitle), ViewPtr(lblvalue), ViewPtr(btnstatus), ViewPtr(tagImg),
                           selView, selViewTop})
    contentView()->addSubview(v);
}

double QXDownLoadTableViewCell::TitleHeight(const std::string& title, double width) {
  if (title.empty()) return 0;
  Size s = Font::systemFont(kTitleFont).sizeOf(title, Size(width, 0), LineBreakMode::WordWrap);
  return std::min(kMaxTitle, s.height);
}

// The 30 covers 5 above the title, a gap of 1, the 18-high count label and 6 below. A title 22
// high gives a row of 52, an empty one 30.
double QXDownLoadTableViewCell::GetCellHeight(const std::string& title, double) {
  return 30 + TitleHeight(title, tool::screenWidth() - 17);
}

void QXDownLoadTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double W = tool::screenWidth();
  const double h = contentView()->bounds().height();
  lbltitle->setFrame(Rect(10, 5, W - 60, TitleHeight(lbltitle->text(), W - 10)));
  lblvalue->setFrame(Rect(10, lbltitle->frame().maxY() + 1, 150, 18));
  // The right-hand pair follows the content width, so a delete button shown beside the row
  // is never covered by them.
  const double right = std::min(W, contentView()->bounds().width());
  // With right at 320 the button spans 250 to 290 and the arrow 295 to 310; content narrowed to
  // 240 moves both 80 left.
  btnstatus->setFrame(Rect(right - 70, (h - 25) / 2, 40, 25));
  tagImg->setFrame(Rect(right - 25, (h - 15) / 2, 15, 15));
  selView->setFrame(Rect(0, h - 0.5, W, 0.5));
  selViewTop->setFrame(Rect(0, 0, 320, 0.5));
}
