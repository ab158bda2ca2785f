// The arrangement card's height is grid + 20 + a bottom space that depends on what lies under
// the grid: the button (100), nothing (50), or an ended class's record text (its spaced height
// + 70). The detail screen fills a card once for the height and once to show it; both give
// the same card because everything comes from the handler.
#include "iphone/Classes/QXTrainContentTableViewCell.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>

#include "iphone/Classes/Common/QXAttributedText.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXNavgateItem.h"
#include "iphone/Classes/QXSurveyControl.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxtraincontent.h"
#include "libs/business_model/qxglobal.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/stringformat.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"

using namespace qx::ui;

namespace {

const Color kTrainContentText = Color::hex(0x585858);

// Measuring and drawing both take their settings from here, so sizeThatFits and draw break the
// text into the same lines as long as the width is the same.
QXAttributedText::DrawStyle Style(const Label& l, double spacing) {
  QXAttributedText::DrawStyle s;
  s.font = l.font();
  s.color = l.textColor();
  s.lineSpacing = spacing;
  s.alignment = l.textAlignment();
  return s;
}

double Bottom(const View& v) { return v.frame().y() + v.frame().height(); }

}  // namespace

// ---- QXSpacedLabel

Size QXSpacedLabel::sizeThatFits(Size size) const {
  // Spacing goes between the lines and not after the last: three lines of 14 points with spacing 5
  // give 42 + 10 = 52, a single line stays at 14. The width returned is that of the longest line,
  // not the width offered.
  QXAttributedText t(text());
  auto lines = t.layout(size.width, Style(*this, lineSpacing));
  double h = 0, w = 0;
  for (const auto& line : lines) {
    h += line.height;
    w = std::max(w, line.width);
  }
  if (lines.size() > 1) h += lineSpacing * static_cast<double>(lines.size() - 1);
  return Size(w, h);
}

void QXSpacedLabel::draw(cairo_t* cr, const Rect&) {
  QXAttributedText(text()).draw(cr, bounds(), Style(*this, lineSpacing));
}

// ---- QXTrainContentTableViewCell

double QXTrainContentTableViewCell::ScreenWidth() { return tool::screenWidth(); }

QXTrainContentTableViewCell::QXTrainContentTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  setBackgroundColor(Color::hex(0xEEEEEE));
  setSelectionStyle(TableViewCellSelectionStyle::None);
  trainContentBackgroundView = View::make<View>();
  trainContentBackgroundView->setBackgroundColor(Color::whiteColor());
  titleLabel = GetLabel(Color::clear(), kTrainContentText, 12);
  titleLabel->setNumberOfLines(0);
  titleContentLabel = View::make<QXSpacedLabel>();
  titleContentLabel->setBackgroundColor(Color::clear());
  titleContentLabel->setTextColor(kTrainContentText);
  titleContentLabel->setFont(Font::systemFont(12));
  titleContentLabel->setNumberOfLines(0);
  cutOffLine = View::make<ImageView>(Image::named("train_cell_sep"));
  signUpBtn = std::make_shared<Button>(Rect(), ButtonType::Custom);
  signUpBtn->titleLabel()->setFont(Font::systemFont(18));
  signUpBtn->setBackgroundImage(Image::named("train_content_signup_n"), StateNormal);
  signUpBtn->setBackgroundImage(Image::named("train_content_signup_p"), StateHighlighted);
  if (!Image::named("train_content_signup_n")) signUpBtn->setBackgroundColor(Color::hex(0xC8142E));  // a theme without it
  signUpBtn->setHidden(true);
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{signUpBtn, titleLabel, cutOffLine, titleContentLabel})
    trainContentBackgroundView->addSubview(v);
  contentView()->addSubview(trainContentBackgroundView);
}

std::shared_ptr<Label> QXTrainContentTableViewCell::GetLabel(const Color& background, const Color& textColor, int fontsize) {
  auto l = View::make<Label>();
  l->setTextAlignment(TextAlignment::Left);
  l->setBackgroundColor(background);
  l->setTextColor(textColor);
  l->setFont(Font::systemFont(fontsize));
  return l;
}

// The text gets 10 points above and 10 below, and the separator takes the card's last point: a
// text 28 high makes a card of 48 with the line at 47. GetCellHeight must come to the same sum, or
// the table's row and the card differ in height.
void QXTrainContentTableViewCell::setcellTitle(const std::string& text) {
  const double s = ScreenWidth(), w = InnerWidth();
  const double h = titleLabel->font().sizeOf(text, Size(w, 0), LineBreakMode::WordWrap).height;
  titleLabel->setText(text);
  titleLabel->setFrame(Rect(8, 10, w, h));
  trainContentBackgroundView->setFrame(Rect(16, 0, s - 32, h + 20));
  cutOffLine->setFrame(Rect(0, h + 20 - 1, s - 32, 1));
}

float QXTrainContentTableViewCell::GetCellHeight(const std::string& text, int) {
  // Size 12 repeats the font the constructor gives titleLabel, since there is no cell here to ask;
  // change both together. On a 320-point screen the text wraps at 272.
  return static_cast<float>(Font::systemFont(12).sizeOf(text, Size(InnerWidth(), 0), LineBreakMode::WordWrap).height + 20);
}

// ---- QXTrainTableCell

QXTrainTableCell::QXTrainTableCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : QXTrainContentTableViewCell(style, reuseIdentifier) {
  signUpBtn->addTarget(this, TouchUpInside, [this](Control&) { btnClick(); });
  formSeparator = View::make<ImageView>(Image::named("train_cell_sep"));
  formSeparator->setHidden(true);
  trainContentBackgroundView->addSubview(formSeparator);
  const double w = InnerWidth();
  matrix = View::make<LabelGrid>(Rect(8, 35, w, 100), std::vector<double>{w / 3, w / 3, w / 3});
  matrix->setDelegate(this);
  trainContentBackgroundView->addSubview(matrix);
}

void QXTrainTableCell::setcellinfo(const std::shared_ptr<QXTrainContenthandler>& handler, const std::string& state,
                                   const std::string& audit) {
  // Held weakly, so a tap that comes after the screen has dropped its handler finds nothing and
  // returns.
  handler_ = handler;
  trainstate = state;
  const double s = ScreenWidth(), w = InnerWidth();
  titleLabel->setText("课程/活动安排:");
  titleLabel->setFrame(Rect(8, 10, w, 20));
  // Cells are reused, so the rows of an earlier filling must go before new ones are added. For the
  // same reason each branch below sets the visibility of the button and of the record text anew.
  matrix->clear();
  matrix->setFrame(Rect(8, 35, w, 0));
  formSeparator->setHidden(true);
  double e = 100;
  TTrainContentItem detail;
  if (handler) handler->GetTrainContentItem(detail);
  const int count = handler ? handler->GetArrangementItemCount() : 0;
  if (state == "train_noapply" || state == "train_apply") {
    signUpBtn->setTitle(state == "train_apply" ? "培训班评估" : "我要报名");
    if (count > 0) {
      matrix->addRow({"时间", "课程", "讲师"}, false);
      // Rows can be tapped only for a class applied for whose audit code is neither "3" nor "4",
      // and then only where the arrangement has an id, because the tap opens the course by that
      // id.
      const bool open = state == "train_apply" && audit != "3" && audit != "4";
      for (int i = 0; i < count; ++i) {
        TTrainArrangement a;
        if (!handler->GetArrangementItem(i, a)) continue;
        matrix->addRow({a.time, a.course, a.lecturer}, open && !a.id.empty());
      }
    } else {
      titleLabel->setText("课程/活动安排: 无");
      // With no arrangements the grid becomes a 5-point strip, so the button, 20 points below it,
      // starts at 35 + 5 + 20 = 60.
      matrix->setFrame(Rect(8, 35, w, 5));
    }
    titleContentLabel->setHidden(true);
    // Without an evaluation id btnClick would have nothing to hand to OpenSurvey, so the button
    // goes and the card gives up half of its bottom space.
    if (state == "train_apply" && detail.evaluateid.empty()) {
      signUpBtn->setHidden(true);
      e = 50;
    } else {
      signUpBtn->setHidden(false);
    }
    signUpBtn->setFrame(Rect(8, Bottom(*matrix) + 20, w, 44));
  } else {
    // Every state other than the two above lands here, an empty one included.
    matrix->addRow({"课程名称", "考试成绩", "积分"}, false);
    for (int i = 0; i < count; ++i) {
      TTrainArrangement a;
      if (!handler->GetArrangementItem(i, a)) continue;
      matrix->addRow({a.course, std::to_string(a.score), std::to_string(a.credit)}, false);
    }
    signUpBtn->setHidden(true);
    formSeparator->setHidden(false);
    formSeparator->setFrame(Rect(0, Bottom(*matrix) + 15, s - 32, 1));
    auto orNone = [](const std::string& v) { return v.empty() ? std::string("无") : v; };
    const std::string record =
        qx::FormatText(qx::LocalizedString("train_record"),
                       {orNone(detail.absenteeismrecord), orNone(detail.missexamrecord), orNone(detail.remarks)});
    const double h = titleContentLabel->font().sizeOf(record, Size(w, 0), LineBreakMode::WordWrap).height;
    // The record's lines are counted at 14 points each and the spacing is added by hand: h = 42
    // gives n = 3 and a height of 42 + 5 * 2 = 52, so e becomes 122. A single line with h = 14
    // gives 9.
    const int n = static_cast<int>(h / 14);
    const double height = n > 1 ? h + 5 * (n - 1) : h - 5;
    // Set before sizeToFit, because sizeThatFits reads it. The card's height keeps to the value
    // computed above, whatever frame the fit gives the label.
    titleContentLabel->lineSpacing = 5;
    titleContentLabel->setText(record);
    titleContentLabel->setFrame(Rect(8, Bottom(*formSeparator) + 10, w, height));
    titleContentLabel->sizeToFit();
    titleContentLabel->setHidden(false);
    e = height + 70;
  }
  // A grid 90 high with the button gives 90 + 20 + 100 = 210. The grid runs from 35 to 125 and the
  // button from 145 to 189, which leaves 21 points below it.
  const double cardHeight = matrix->frame().height() + 20 + e;
  trainContentBackgroundView->setFrame(Rect(16, 0, s - 32, cardHeight));
  cutOffLine->setFrame(Rect(0, cardHeight - 1, s - 32, 1));
}

// Meaningful only after setcellinfo, which lays out the card; the handler passed in is not read.
float QXTrainTableCell::getCellHeight(const QXTrainContenthandler*) const {
  return static_cast<float>(trainContentBackgroundView->frame().height());
}

// Climbs from the cell's parent to the first view that has a controller. The result is null while
// the cell is in no view tree, and the callers then do nothing.
ViewController* QXTrainTableCell::viewController() const {
  for (View* v = superview(); v; v = v->superview())
    if (ViewController* c = v->viewController()) return c;
  return nullptr;
}

void QXTrainTableCell::didClickLabelAtIndex(LabelGrid&, int row) {
  auto handler = handler_.lock();
  TTrainArrangement a;
  // The header takes grid row 0, so grid row 3 asks for arrangement 2. An arrangement without an
  // id has no course to open.
  if (!handler || !handler->GetArrangementItem(row - 1, a) || a.id.empty()) return;
  ViewController* from = viewController();
  if (!from) return;
  TClassItem course;
  std::snprintf(course.id, sizeof course.id, "%s", a.id.c_str());
  std::snprintf(course.flag, sizeof course.flag, "%s", "course");
  QXNavgateItem router;
  router.NavgateItem(from, &course);
}

void QXTrainTableCell::btnClick() {
  if (!QXGlobal::TheOne()->IsExistNetwork()) {
    tool::ShowError(8);
    return;
  }
  auto handler = handler_.lock();
  if (!handler) return;
  TTrainContentItem detail;
  handler->GetTrainContentItem(detail);
  if (trainstate == "train_noapply") {
    // The user's answer may come after the cell was refilled or the screen closed, so the closure
    // holds a weak handler and its own copy of the id, and no pointer to the cell.
    std::weak_ptr<QXTrainContenthandler> weak = handler;
    const std::string id = trainID;
    MessageBox::DoModalWithTitle(
        "", qx::LocalizedString("train_signup"), 3,
        [weak, id] {
          if (auto h = weak.lock()) h->SignUpTrain(id.c_str(), nullptr, nullptr);
        },
        [] {});
    return;
  }
  ViewController* from = viewController();
  NavigationController* nav = from ? from->navigationController() : nullptr;
  if (!nav) return;
  auto survey = ViewController::make<QXSurveyControl>();
  survey->OpenSurvey(trainTitle, detail.evaluateid.c_str());
  nav->pushViewController(survey, true);
}
