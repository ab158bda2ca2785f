// Heights and layout measure the question with the same font and width, so a row is exactly
// as high as its laid-out content. The thumbnail comes through the cell's image slot: a
// refilled cell never takes an old picture.
#include "iphone/Classes/QXQuestionTableViewCell.h"

#include <cstdlib>

#include "iphone/Classes/Common/QXImage.h"
#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/QXPictureFit.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/network/qxwebimage.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/font.h"

using namespace qx::ui;

namespace {

// Draws one question as a list row or, in hideimage mode, as a header without avatar, name,
// category or solved mark. setcellinfo copies a record into the labels and starts the thumbnail;
// layoutSubviews then places everything from the label texts and the current picture, because the
// cell keeps no pointer to the record. Set the mode before filling: setcellinfo reads it for the
// avatar, the date prefix and the solved mark, while setHideimage only asks for a new layout.
// GetCellHeight repeats the layout's sums without a cell, so the offsets in both places must
// change together.
Color QuestionCellGrey(int n) { return Color::rgb255(n, n, n); }

// Used by both GetCellHeight and layoutSubviews. Size 15 has to stay equal to the font given to
// lbquestion in the constructor and in setcellinfo, or the text gets a frame of the wrong height.
double TextHeight(const std::string& text, double width) {
  return Font::systemFont(15).sizeOf(text, Size(width, 0), LineBreakMode::WordWrap).height;
}

// Size 13 is the font of lbpv and lbanswercount. If both counts take the full 75, the solved label
// in a list row ends at 50 + 75 + 7 + 75 + 5 + 55 = 267, still left of the reward icon at 278.
double CountWidth(const std::string& text) {
  return Font::systemFont(13).sizeOf(text, Size(75, 10), LineBreakMode::WordWrap).width;
}

}  // namespace

std::shared_ptr<Label> QXQuestionTableViewCell::GetLabel(const std::string& text, const Color& color,
                                                         double size) {
  auto l = View::make<Label>();
  l->setBackgroundColor(Color::clear());
  l->setTextAlignment(TextAlignment::Left);
  l->setFont(Font::systemFont(size));
  l->setTextColor(color);
  l->setText(text);
  return l;
}

// Creates the subviews once, for the life of the cell. Most get no frame here, because their
// positions depend on the text and picture that layoutSubviews measures.
QXQuestionTableViewCell::QXQuestionTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  setBackgroundColor(Color::clear());
  setSelectionStyle(TableViewCellSelectionStyle::Gray);
  setAccessoryType(TableViewCellAccessory::None);
  LeftImageView = View::make<ImageView>();
  LeftImageView->setClipsToBounds(true);
  LeftImageView->setBackgroundColor(Color::clear());
  lbname = GetLabel("", QuestionCellGrey(167), 13);
  lbqcategory = View::make<QXLabel>();
  lbqcategory->setBackgroundColor(Color::clear());
  lbpubdate = GetLabel("", QuestionCellGrey(167), 13);
  lbpubdate->setTextAlignment(TextAlignment::Right);
  lbquestion = View::make<QXLabel>();
  lbquestion->setFont(Font::systemFont(15));
  lbquestion->setTextColor(QuestionCellGrey(51));
  lbquestion->setNumberOfLines(0);
  // The same wrap mode as in TextHeight; another mode would break lines elsewhere than the
  // measured height assumes.
  lbquestion->setLineBreakMode(LineBreakMode::WordWrap);
  lbquestion->setBackgroundColor(Color::clear());
  showImageView = std::make_shared<Button>(Rect(), ButtonType::Custom);
  showImageView->setBackgroundColor(Color::clear());
  lbpv = GetLabel("", QuestionCellGrey(167), 13);
  lbpv->setTextAlignment(TextAlignment::Center);
  lbanswercount = GetLabel("", QuestionCellGrey(167), 13);
  lbanswercount->setTextAlignment(TextAlignment::Center);
  lbsolve = GetLabel("", QuestionCellGrey(167), 13);
  valueImageView = View::make<ImageView>(Rect());
  valueImageView->setImage(Image::named("gold"));
  lbvalue = GetLabel("", QuestionCellGrey(141), 15);
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{LeftImageView, lbname, lbqcategory, lbpubdate, lbquestion,
                                                         showImageView, lbpv, lbanswercount, lbsolve,
                                                         valueImageView, lbvalue})
    contentView()->addSubview(v);
}

QXQuestionTableViewCell::~QXQuestionTableViewCell() = default;

Size QXQuestionTableViewCell::FitPicture(Size p) { return qx_fit::RowPicture(p); }

// For a list row with text 36 high and a picture: 36 + 70 + 75 + 5 = 186. The layout agrees: the
// counts start at 55 + 36 + 75 = 166 and are 20 high. A null record gives 0.
float QXQuestionTableViewCell::GetCellHeight(const TQAItem* item, QXWebImage*, QXWebImage*, int, bool hideimage) {
  if (!item) return 0;
  // The full picture height is reserved as soon as there is an address, so the answer is the same
  // before and after the download.
  const double p = item->thumburl.empty() ? 0 : kPictureHeight;
  // These widths are those of the question's frame in layoutSubviews, 300 with hideimage and 260
  // without.
  const double t = TextHeight(item->question, hideimage ? 300 : 260);
  return static_cast<float>(t + (hideimage ? 80 : 70) + p + 5);
}

// A null record leaves the cell as it was, including the content of an earlier row.
void QXQuestionTableViewCell::setcellinfo(const TQAItem* item, QXWebImage* webimage, QXWebImage*) {
  if (!item) return;
  if (!hideimage_) {
    ImagePtr head;
    const char* icon = item->questioner_icon.c_str();
    // A null loader, an empty address, a refused request or an unreadable file all leave head
    // null, and the stock avatar is shown. No callback is passed for a late avatar; filling the
    // cell again looks it up anew.
    if (webimage && *icon && webimage->GetFromUrl(0, icon)) {
      if (const char* path = webimage->GetFilePath(icon))
        head = QXImage::imageWithContentsOfResolutionIndependentFile(path);
    }
    LeftImageView->setImage(head ? head : Image::named("head.png"));
  }
  // With hideimage the date stands third on the counts line and needs a separator; in a list row
  // it stands alone at the top right.
  const std::string prefix = hideimage_ ? "|  " : "";
  lbname->setText(item->questioner_fullname);
  lbqcategory->setText(item->categorytitle, Font::systemFont(10), Color::rgb255(27, 111, 179));
  lbquestion->setText(item->question, Font::systemFont(15), QuestionCellGrey(51));
  ShowThumbnail(item->thumburl);
  lbpv->setText(qx::LocalizedString("attention") + " " + std::to_string(item->pv));
  lbanswercount->setText("|  " + qx::LocalizedString("answer") + " " +
                         std::to_string(item->answercount));
  // layoutSubviews parses this text back to decide whether the reward is shown, so it must begin
  // with the bare number.
  lbvalue->setText(std::to_string(item->value));
  lbpubdate->setText(prefix + item->pubdate);
  lbsolve->setText("|  已解决");
  // layoutSubviews can hide this label but never shows it again, so a cell that leaves hideimage
  // mode has to be refilled to get its solved mark back.
  lbsolve->setHidden(hideimage_ || !item->isresolved);
  setNeedsLayout();
}

// Shows a cached picture at once, otherwise a placeholder until the loader calls back. The address
// is stored first because layoutSubviews gives the picture no room while it is empty.
void QXQuestionTableViewCell::ShowThumbnail(const std::string& url) {
  thumbUrl_ = url;
  // Called for an empty address too, ahead of the early return, so that the slot learns the cell
  // has moved on from its previous picture.
  ImagePtr cached = thumb_.Load(url, [this](ImagePtr image) {
    showImageView->setImage(image, StateNormal);
    setNeedsLayout();
    qx::NotificationCenter::Default().Post(kReloadNotice);  // last: the reload may drop this cell
  });
  if (url.empty()) {
    showImageView->setImage(nullptr, StateNormal);
    showImageView->setFrame(Rect());
    return;
  }
  // The placeholder has a size of its own, so the layout already keeps room for the picture while
  // it loads.
  showImageView->setImage(cached ? cached : Image::named("placeholder_loading"), StateNormal);
}

// Stacks question, picture and counts from the top, with R as the top of the counts line. In a
// list row with H = 36 and a picture 75 high, the question spans 45 to 81, the picture 86 to 161,
// and R is 166; without a picture R is 91.
void QXQuestionTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  ImagePtr pic = showImageView->imageForState(StateNormal);
  const Size fit = FitPicture(pic && !thumbUrl_.empty() ? pic->size() : Size());
  img_width = fit.width;
  img_height = fit.height;
  const double H = TextHeight(lbquestion->text(), hideimage_ ? 300 : 260);
  const double pvW = CountWidth(lbpv->text());
  const double ansW = CountWidth(lbanswercount->text());
  double R = 0;
  if (!hideimage_) {
    // A cell can change mode between layouts, so this branch undoes the hiding done by the other
    // one. The date's alignment is set in both branches for the same reason.
    lbname->setHidden(false);
    lbqcategory->setHidden(false);
    LeftImageView->setFrame(Rect(5, 5, 40, 40));
    lbname->setFrame(Rect(50, 5, 165, 20));
    lbqcategory->setFrame(Rect(50, 28, 165, 14));
    lbpubdate->setTextAlignment(TextAlignment::Right);
    lbpubdate->setFrame(Rect(204, 5, 105, 20));
    lbquestion->setFrame(Rect(50, 45, 260, H));
    showImageView->setFrame(Rect(50, 50 + H, fit.width, fit.height));
    R = 55 + H + fit.height;
    lbpv->setFrame(Rect(50, R, pvW, 20));
    lbanswercount->setFrame(Rect(lbpv->frame().maxX() + 7, R, ansW, 20));
    lbsolve->setFrame(Rect(lbanswercount->frame().maxX() + 5, R, 55, 20));
  } else {
    lbname->setHidden(true);
    lbqcategory->setHidden(true);
    lbsolve->setHidden(true);
    lbquestion->setFrame(Rect(10, 5, 300, H));
    showImageView->setFrame(Rect(10, 10 + H, fit.width, fit.height));
    R = 22 + H + fit.height;
    lbpv->setFrame(Rect(10, R, pvW, 20));
    lbanswercount->setFrame(Rect(lbpv->frame().maxX() + 7, R, ansW, 20));
    lbpubdate->setTextAlignment(TextAlignment::Left);
    lbpubdate->setFrame(Rect(lbanswercount->frame().maxX() + 7, R, 105, 20));
  }
  // Text that is empty or not a number parses as 0, so the reward is hidden for it as well as for
  // zero and negative values.
  if (std::atoi(lbvalue->text().c_str()) >= 1) {
    const ImagePtr& gold = valueImageView->image();
    // Without the icon a 16 by 16 size stands in, which puts the value at 278 + 16 + 2 = 296.
    const Size g = gold ? gold->size() : Size(16, 16);
    valueImageView->setHidden(false);
    lbvalue->setHidden(false);
    valueImageView->setFrame(Rect(278, R + 5, g.width, g.height));
    lbvalue->setFrame(Rect(valueImageView->frame().maxX() + 2, R + 5, 30, g.height + 1));
  } else {
    valueImageView->setHidden(true);
    lbvalue->setHidden(true);
  }
}
