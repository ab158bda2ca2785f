// The layout keeps a running y from the top; the height operation walks the same steps with
// the description in the font the cell sets it in and the same picture rule, so a row is
// always exactly as high as its card and series bar.
#include "iphone/Classes/QXClassTableViewCell.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/font.h"

using namespace qx::ui;

namespace {

const Color kText = Color::rgb255(89, 89, 89);
const Color kSeries = Color::rgb255(111, 111, 111);
const Color kCounter = Color::rgb255(167, 167, 167);
const Color kCount = Color::rgb255(252, 151, 102);

std::shared_ptr<Label> CounterLabel() {
  auto l = View::make<Label>();
  l->setFont(Font::systemFont(12));
  l->setTextColor(kCounter);
  l->setBackgroundColor(Color::clear());
  return l;
}

}  // namespace

// The lead byte gives each character's length: in "课件" the first byte 0xE8 gives (0xE8 >> 4) ==
// 14, so 3 bytes are taken and a count of 1 returns "课". A byte that starts no valid sequence
// counts as one character of its own, and std::min stops at the end of the text when the last
// sequence is cut short.
std::string QXFirstCharacters(const std::string& text, size_t count) {
  size_t i = 0, chars = 0;
  while (i < text.size() && chars < count) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    i = std::min(text.size(), i + len);
    ++chars;
  }
  return text.substr(0, i);
}

QXClassTableViewCell::QXClassTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  View* content = contentView();
  seriesView = std::make_shared<Button>(Rect(), ButtonType::Custom);
  seriesView->setBackgroundImage(Image::named("serier_bg_normal"), StateNormal);
  seriesView->setBackgroundImage(Image::named("serier_bg_select"), StateHighlighted);
  subtitleView = std::make_shared<Button>(Rect(), ButtonType::Custom);
  const EdgeInsets caps(10, 10, 10, 10);
  if (ImagePtr i = Image::named("class_normal")) subtitleView->setBackgroundImage(i->resizable(caps), StateNormal);
  if (ImagePtr i = Image::named("class_select")) subtitleView->setBackgroundImage(i->resizable(caps), StateHighlighted);
  lbltitle = View::make<QXLabel>();
  lbltitle->setTextAlignment(TextAlignment::Left);
  lbltitle->setBackgroundColor(Color::clear());
  lbltitle->setFont(Font::boldSystemFont(30));
  lbltitle->setTextColor(kText);
  btnproject = std::make_shared<Button>(Rect(), ButtonType::Custom);
  btnproject->setBackgroundColor(Color::clear());
  btnproject->titleLabel()->setFont(Font::systemFont(15));
  showImageView = View::make<ImageView>();
  showImageView->setContentMode(ContentMode::ScaleAspectFit);
  lbsubtitle = View::make<QXLabel>();
  lbsubtitle->setFont(Font::systemFont(16));
  lbsubtitle->setTextColor(kText);
  lbsubtitle->setNumberOfLines(3);
  lbsubtitle->setBackgroundColor(Color::clear());
  lbseries = View::make<QXLabel>();
  lbseries->setBackgroundColor(Color::clear());
  lbseries->setFont(Font::systemFont(16));
  lbseries->setTextColor(kSeries);
  pointImageView = View::make<ImageView>(Image::named("point_right"));
  viewImageView = View::make<ImageView>(Image::named("view"));
  likeImageView = View::make<ImageView>(Image::named("reply"));
  lblplay = CounterLabel();
  lbllike = CounterLabel();
  lbltime = CounterLabel();
  lbltime->setTextAlignment(TextAlignment::Right);
  // Subviews added later draw over earlier ones, so the series bar and the card come first and the
  // texts and pictures lie on top of them.
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{
           seriesView, subtitleView, lbltitle, btnproject, showImageView, lbsubtitle, lbseries,
           pointImageView, viewImageView, likeImageView, lblplay, lbllike, lbltime})
    content->addSubview(v);
  setSelectionStyle(TableViewCellSelectionStyle::Gray);
  setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
  setBackgroundColor(Color::clear());
}

int QXClassTableViewCell::MarkId(const char* text) {
  if (!text || !*text) return 0;
  // strtol reports an overflow through errno and never resets it, so it is cleared first. Where
  // long is wider than int a value may still be too large for the cast, which the INT_MAX and
  // INT_MIN tests catch. "12" gives 12; "12a" stops at the "a" and gives 0.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || end == text || v > INT_MAX || v < INT_MIN) return 0;
  // strtol skips leading blanks; a whole number has none.
  if (text[0] == ' ' || text[0] == '\t' || text[0] == '\n') return 0;
  return static_cast<int>(v);
}

std::string QXClassTableViewCell::MarkText(const char* title) {
  return QXFirstCharacters(title ? title : "", 1);
}

bool QXClassTableViewCell::HasPicture(const TBrowserItem& item) {
  return (std::strcmp(item.flag, "course") == 0 || std::strcmp(item.flag, "news") == 0) &&
         item.image[0] != '\0';
}

double QXClassTableViewCell::DescriptionHeight(const std::string& text) {
  // An empty description takes no height at all. Longer text is held to kDescriptionMax, and since
  // the layout calls this too, the label and the row height share the limit.
  if (text.empty()) return 0;
  double h = Font::systemFont(kDescriptionFont)
                 .sizeOf(text, Size(kDescriptionWidth, 0), LineBreakMode::WordWrap)
                 .height;
  return std::min(h, kDescriptionMax);
}

double QXClassTableViewCell::GetCellHeight(const TBrowserItem* item, QXWebImage*, double) {
  if (!item) return 0;
  // 55 is the layout's start of 5 plus its steps of 45 and 5. A record with a 34-point
  // description, a picture and model 0 gives 55 + 34 + 5 + 216 + 45 + 5 = 360; with another model
  // the last 5 becomes the series bar's 47.5, so 402.5. A step changed here must change in
  // layoutSubviews as well, or rows overlap or leave gaps.
  double h = 55 + DescriptionHeight(item->description);
  if (HasPicture(*item)) h += 5 + kPictureHeight;
  h += 20 + 25;
  h += item->model == 0 ? 5 : kSeriesHeight;
  return h;
}

void QXClassTableViewCell::setcellinfo(const TBrowserItem* item, QXWebImage*) {
  if (!item) return;
  hasPicture_ = HasPicture(*item);
  // Every record sets the picture, so a reused cell never keeps another row's.
  QXImageLoader::Shared().SetImage(showImageView, hasPicture_ ? item->image : "",
                                   hasPicture_ ? Image::named("rvq") : nullptr);
  lblplay->setText(std::to_string(item->vc));
  lbllike->setText(std::to_string(item->commentcount));
  setTag(std::strcmp(item->flag, "news") == 0 ? 1 : 2);
  lbltitle->setText(item->title, Font::boldSystemFont(20), kText);
  lbltitle->setIsLineFeed(false);

  int markId = MarkId(item->markid);
  if (markId != 0) {
    btnproject->setHidden(false);
    // The old pictures go before the new one is asked for, so a reused cell does not show another
    // record's mark while the load runs. Load either returns a picture, shown at once, or the
    // callback shows it later.
    btnproject->setBackgroundImage(nullptr, StateNormal);
    btnproject->setBackgroundImage(nullptr, StateHighlighted);
    ImagePtr cached = markPicture_.Load(item->markpicurl, [this](ImagePtr image) { ShowMarkPicture(image); });
    if (cached) ShowMarkPicture(cached);
    isShowMark_ = true;
    btnproject->setTag(markId);
    btnproject->setTitle(MarkText(item->markcontent), StateNormal);
  } else {
    // ShowMarkPicture unhides the button, so a load still under way for the previous record is
    // cancelled before the button is hidden; otherwise its answer would bring the mark back.
    markPicture_.Cancel();
    btnproject->setHidden(true);
    btnproject->setBackgroundImage(nullptr, StateNormal);
    btnproject->setBackgroundImage(nullptr, StateHighlighted);
    btnproject->setTag(0);
    btnproject->setTitle("", StateNormal);
    isShowMark_ = false;
  }

  lbsubtitle->setText(item->description, Font::systemFont(kDescriptionFont), kText);
  lbltime->setHidden(false);
  if (item->model != 0) {
    std::string count = std::to_string(item->coursewarecount);
    // The count takes the place of "%d", so with 12 coursewares "%d parts" would read "12 parts".
    // A text without "%d" is replaced by the bare count, which keeps the label non-empty:
    // layoutSubviews shows the series bar by that text, while GetCellHeight goes by model.
    std::string text = qx::Bundle::Main().LocalizedString("coursewarecount_int", "");
    size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, count);
    else text = count;
    lbseries->setText(text, Font::systemFont(16), kSeries);
    lbseries->setKeyWordTextArray({count}, Font::systemFont(16), kCount);
  } else {
    lbseries->setText("", Font::systemFont(16), kSeries);
  }
  setNeedsLayout();
}

void QXClassTableViewCell::ShowMarkPicture(const ImagePtr& image) {
  btnproject->setHidden(false);
  btnproject->setBackgroundImage(image, StateNormal);
  btnproject->setBackgroundImage(image, StateHighlighted);
}

void QXClassTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double W = tool::screenWidth();
  double y = 5;
  lbltitle->setFrame(Rect(15, 15, isShowMark_ ? 250 : 290, 30));
  btnproject->setFrame(Rect(W - 40, y + 1, 29, 29));
  y += 45;
  y += 5;
  double d = DescriptionHeight(lbsubtitle->text());
  // The description starts at 50, 5 below the title's bottom at 45, while the running y is already
  // 55; that difference leaves a gap of 5 under the text.
  lbsubtitle->setFrame(Rect(15, lbltitle->frame().maxY() + 5, kDescriptionWidth, d));
  y += d;
  if (hasPicture_) {
    y += 5;
    showImageView->setFrame(Rect(15, y, 288, kPictureHeight));
    y += kPictureHeight;
  } else {
    showImageView->setFrame(Rect());
  }
  y += 20;
  viewImageView->setFrame(Rect(15, y + 5, 12, 9));
  // The play count takes its text's width, up to 150, and the next icon follows it: a count 30
  // wide spans 32 to 62, the icon starts at 77 and its number at 93.
  double playW = std::min(150.0, lblplay->font().widthOf(lblplay->text()));
  lblplay->setFrame(Rect(viewImageView->frame().maxX() + 5, y, playW, 20));
  likeImageView->setFrame(Rect(lblplay->frame().maxX() + 15, y + 5, 11, 11));
  lbllike->setFrame(Rect(likeImageView->frame().maxX() + 5, y, 150, 20));
  lbltime->setFrame(lbltime->isHidden() ? Rect() : Rect(W - 167, y, 150, 20));
  y += 25;
  subtitleView->setFrame(Rect(5, 5, 310, y - 5));
  if (!lbseries->text().empty()) {
    // The bar starts 1 point above the card's bottom edge, so the two meet without a gap. It ends
    // at y + 46.5, and the row's y + 47.5 leaves 1 point below it.
    seriesView->setFrame(Rect(5, y - 1, 310, kSeriesHeight));
    lbseries->setFrame(Rect(15, y + 7.5, 250, 30));
    pointImageView->setFrame(Rect(W - 22, seriesView->frame().center().y - 6, 12, 12));
    laidOutHeight_ = y + kSeriesHeight;
  } else {
    seriesView->setFrame(Rect());
    lbseries->setFrame(Rect());
    pointImageView->setFrame(Rect());
    laidOutHeight_ = y + 5;
  }
}
