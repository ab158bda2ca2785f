// The answer card, the section title and the expandable button of the answer list. The
// answer cell fits its picture by the question cell's rule, so both lists agree.
#include "iphone/Classes/QXAnswerTableViewCell.h"

#include <cmath>

#include "iphone/Classes/QXQuestionTableViewCell.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/font.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

Color AnswerCellGrey(int n) { return Color::rgb255(n, n, n); }

}  // namespace

// Builds the subviews once per cell; the owner fills them, and layoutSubviews places them on each
// pass, so most are made without a frame and the sizes given here are provisional.
QXAnswerTableViewCell::QXAnswerTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  setBackgroundColor(Color::clear());
  contentView()->setBackgroundColor(Color::whiteColor());
  bg = View::make<View>(Rect(10, 0, 300, contentView()->bounds().height()));
  bg->setBackgroundColor(Color::whiteColor());
  LeftImageView = View::make<ImageView>();
  LeftImageView->setClipsToBounds(true);
  LeftImageView->setContentMode(ContentMode::ScaleAspectFit);
  LeftImageView->setBackgroundColor(Color::clear());
  lbname = QXQuestionTableViewCell::GetLabel("", AnswerCellGrey(167), 13);
  lbpubdate = QXQuestionTableViewCell::GetLabel("", AnswerCellGrey(167), 11);
  btnLike = std::make_shared<Button>(Rect(0, 0, 55, 23), ButtonType::Custom);
  btnLike->setImage(Image::named("qa_like_nor"), StateNormal);
  btnLike->setImage(Image::named("qa_like_sel"), StateHighlighted);
  // The negative left inset draws the icon left of centre, because lblike overlaps the button's
  // right part: in a cell 320 wide the button spans 230 to 285 and the count starts at 263.
  btnLike->setImageEdgeInsets(EdgeInsets(0, -25, 0, 0));
  lblike = QXQuestionTableViewCell::GetLabel("", Color::gray(), 13);
  lbanswer = QXQuestionTableViewCell::GetLabel("", AnswerCellGrey(51), 15);
  // Zero lines means no limit, so the label wraps as far as the height measured in layoutSubviews
  // goes.
  lbanswer->setNumberOfLines(0);
  lbanswer->setLineBreakMode(LineBreakMode::WordWrap);
  showImageView = std::make_shared<Button>(Rect(), ButtonType::Custom);
  showImageView->setBackgroundColor(Color::clear());
  btnSetBest = std::make_shared<Button>(Rect(0, 0, 55, 23), ButtonType::Custom);
  btnSetBest->setBackgroundImage(Image::named("cancelattention_n"), StateNormal);
  btnSetBest->setBackgroundImage(Image::named("cancelattention_p"), StateHighlighted);
  btnSetBest->setImage(Image::named("bestAnswer_icon"), StateNormal);
  btnSetBest->setTitle(qx::LocalizedString("setas_bestanswer"), StateNormal);
  btnSetBest->setTitle(qx::LocalizedString("setas_bestanswer"), StateHighlighted);
  btnSetBest->setTitleColor(Color::gray(), StateNormal);
  btnSetBest->titleLabel()->setFont(Font::systemFont(13));
  separetor2 = View::make<View>();
  separetor2->setBackgroundColor(AnswerCellGrey(231));
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{LeftImageView, lbname, lbpubdate, btnLike, lblike, lbanswer,
                                                         showImageView, btnSetBest})
    bg->addSubview(v);
  contentView()->addSubview(bg);
  // Added after bg and to the content view, so the line is drawn over the card's bottom edge and
  // not under it.
  contentView()->addSubview(separetor2);
}

double QXAnswerTableViewCell::TextWidth() { return Device::isPad() ? 954 : 250; }

// Both branches set the normal image and the enabled flag, since a reused cell may come from an
// answer in the other state.
void QXAnswerTableViewCell::setBtnLikeHighlighted(bool liked) {
  if (liked) {
    btnLike->setImage(Image::named("qa_like_sel"), StateNormal);
    btnLike->setEnabled(false);
  } else {
    btnLike->setImage(Image::named("qa_like_nor"), StateNormal);
    btnLike->setImage(Image::named("qa_like_sel"), StateHighlighted);
    btnLike->setEnabled(true);
  }
}

// Stacks the lower half from the measured text and the fitted picture. With text 40 high and a
// picture 100 high, the answer spans 43 to 83, the picture 90 to 190 and the set-best button 195
// to 218, so the row height the owner gives must cover that sum.
void QXAnswerTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double W = bounds().width();
  const Size text = lbanswer->font().sizeOf(lbanswer->text(), Size(TextWidth(), 0), LineBreakMode::WordWrap);
  // The picture is read back from the button's normal state, so the owner has to set it there;
  // with none, an empty size goes to FitPicture.
  ImagePtr pic = showImageView->imageForState(StateNormal);
  const Size fit = QXQuestionTableViewCell::FitPicture(pic ? pic->size() : Size());
  // Kept in public fields, so the owner can read the fitted size after a layout pass.
  img_width = fit.width;
  img_height = fit.height;
  const double H = text.height;
  const double content = contentView()->bounds().height();
  LeftImageView->setFrame(Rect(10, 8, 30, 30));
  lbname->setFrame(Rect(45, 5, 150, 20));
  lbpubdate->setFrame(Rect(45, 23, 100, 20));
  btnLike->setFrame(Rect(W - 90, 8, 55, 23));
  lblike->setFrame(Rect(W - 57, 11, 60, 16));
  lbanswer->setFrame(Rect(45, 43, text.width, H));
  showImageView->setFrame(Rect(45, 50 + H, fit.width, fit.height));
  btnSetBest->setFrame(Rect(45, 55 + H + fit.height, 100, 23));
  // The row's height can differ from the one at construction, so the card is stretched again here.
  bg->setFrame(Rect(10, 0, 300, content));
  separetor2->setFrame(Rect(10, content - 1, 300, 1));
}

CellAnswerTitleCell::CellAnswerTitleCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  setBackgroundColor(Color::clear());
  setSelectionStyle(TableViewCellSelectionStyle::None);
  strip_ = View::make<ImageView>(Rect(10, 0, 300, 33));
  // If the pattern image can't be loaded, the strip keeps its default background.
  if (ImagePtr pattern = Image::named("cell_title_bg")) strip_->setBackgroundColor(Color::pattern(pattern));
  icon_ = View::make<ImageView>(Rect(10, 6, 21, 21));
  icon_->setBackgroundColor(Color::clear());
  label_ = View::make<Label>(Rect(41, 0, 120, 33));
  label_->setBackgroundColor(Color::clear());
  strip_->addSubview(icon_);
  strip_->addSubview(label_);
  contentView()->addSubview(strip_);
}

// The caption takes four fifths of the width and the arrow starts where it ends: in a frame 100
// wide, the caption is 80 and the arrow spans 80 to 90. The arrow's top is fixed at 12, which
// centres it in a frame 34 high.
AKButton::AKButton(const Rect& frame) : View(frame) {
  const double w = frame.width(), h = frame.height();
  bg_ = View::make<ImageView>(Rect(0, 0, w, h));
  bg_->setImage(Image::named("cancelattention_n"));
  caption_ = View::make<Label>(Rect(0, 0, w * 4 / 5, h));
  caption_->setText(qx::LocalizedString("Letmeanswer"));
  caption_->setFont(Font::systemFont(15));
  caption_->setTextAlignment(TextAlignment::Center);
  caption_->setBackgroundColor(Color::clear());
  arrows_ = View::make<ImageView>(Rect(caption_->frame().maxX(), 12, 10, 10));
  arrows_->setImage(Image::named("myAnswer_arrows"));
  arrows_->setBackgroundColor(Color::clear());
  // The button takes every touch itself.
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{bg_, caption_, arrows_}) {
    v->setUserInteractionEnabled(false);
    addSubview(v);
  }
}

std::string AKButton::displayText() const { return caption_->text(); }

// Sets an absolute angle, not a further turn, so calling it again in the same state leaves the
// arrow where it is. The block holds copies of the arrow and the flag and doesn't need the button
// itself.
void AKButton::TurnArrow() {
  const bool open = isOpen_;
  auto arrow = arrows_;
  View::animate(kTurnDuration, [arrow, open] {
    arrow->setTransform(open ? AffineTransform::rotation(M_PI / 2) : AffineTransform::identity());
  });
}

// Unlike setIsOpen, which only stores the flag, this also turns the arrow.
void AKButton::setAKButtonStatus(bool open) {
  isOpen_ = open;
  TurnArrow();
}

void AKButton::touchesBegan(const Touch&) { bg_->setImage(Image::named("cancelattention_p")); }

void AKButton::touchesEnded(const Touch& t) {
  // The delegate runs first because it may change isOpen_, which TurnArrow then shows. It must
  // leave the button alive, as bg_ and arrows_ are used after the call.
  if (delegate_ && delegate_->respondsToDidSelectButtonControl()) delegate_->didSelectButtonControl(*this, t);
  bg_->setImage(Image::named("cancelattention_n"));
  TurnArrow();
}

// A cancelled touch only restores the background; the delegate isn't told and the arrow stays.
void AKButton::touchesCancelled(const Touch&) { bg_->setImage(Image::named("cancelattention_n")); }
