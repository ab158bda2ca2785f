// The height operations and the layout share one set of measures (the comment in 17 points
// wrapped to the width less 58, each brief reply in 14 points wrapped to 230), so a row is
// exactly as high as the cell laid out in it. A reused cell drops its old brief before taking
// the new record's.
#include "iphone/Classes/QXCommentTableViewCell.h"

#include <cairo.h>

#include <cmath>

#include "iphone/Classes/Common/QXImage.h"
#include "libs/business_model/content/qxcomment.h"
#include "libs/network/qxwebimage.h"
#include "platform/ui/font.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

Color CommentCellGrey(int n) { return Color::rgb255(n, n, n); }

// The background is clear so that a label placed on the brief lets the drawn bubble show through.
std::shared_ptr<Label> MakeLabel(double size, int grey, TextAlignment align = TextAlignment::Left) {
  auto l = View::make<Label>();
  l->setFont(Font::systemFont(size));
  l->setTextColor(CommentCellGrey(grey));
  l->setTextAlignment(align);
  l->setBackgroundColor(Color::clear());
  return l;
}

// Both the height sum and initReplyView measure a reply through this function, so a change of font
// or width here must also be made to the label that shows the text.
double BriefReplyHeight(const TCommentItem& reply) {
  return Font::systemFont(14)
      .sizeOf(QXCommentTableViewCell::ReplyText(reply), Size(QXCommentTableViewCell::kBriefTextWidth, 0),
              LineBreakMode::WordWrap)
      .height;
}

double CommentHeight(const char* text, double width, double limit) {
  return Font::systemFont(17).sizeOf(text, Size(width, limit), LineBreakMode::WordWrap).height;
}

// Paints one image into r, clipped to it, and paints nothing when the image is missing or either
// size is empty. A missing piece therefore leaves a transparent gap in the brief rather than
// stopping the drawing.
void DrawInto(cairo_t* cr, const ImagePtr& img, const Rect& r, bool repeat) {
  if (!img || !img->cairoSurface() || r.width() <= 0 || r.height() <= 0) return;
  Size s = img->size();
  if (s.width <= 0 || s.height <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(img->cairoSurface());
  cairo_matrix_t m;
  // The pattern maps user space to the image's pixels: repeated at its own size, or stretched.
  double sx = repeat ? img->scale() : img->pixelWidth() / r.width();
  double sy = repeat ? img->scale() : img->pixelHeight() / r.height();
  // Cairo applies the translation first and the scale second, so the corner of r lands on pixel
  // 0,0. Stretching an image 40 pixels wide over 20 points gives sx = 2, and the point 10 to the
  // right of r's left edge reads pixel 20.
  cairo_matrix_init_scale(&m, sx, sy);
  cairo_matrix_translate(&m, -r.x(), -r.y());
  cairo_pattern_set_matrix(p, &m);
  if (repeat) cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  // The context holds its own reference to the pattern, so ours can be dropped here. The restore
  // then lifts the clip, without which the next piece would be cut to this rectangle.
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

// Builds the bubble from a cap of 7 points, a repeated middle and a foot of 3. The middle gets h -
// 10, which stays positive because a brief with one reply is already 46 points plus its text. The
// bitmap has two pixels to the point, and its height is rounded up so that a fractional last row
// is kept: 67.2 points need 134.4 pixels and get 135.
ImagePtr BriefBackground(double h) {
  const double scale = 2;
  const double w = QXCommentTableViewCell::kBriefWidth;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w * scale),
                                                  static_cast<int>(std::ceil(h * scale)));
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  DrawInto(cr, Image::named("replybrief_up"), Rect(0, 0, w, 7), false);
  DrawInto(cr, Image::named("replybrief_mid"), Rect(0, 7, w, h - 10), true);
  DrawInto(cr, Image::named("replybrief_down"), Rect(0, h - 3, w, 3), false);
  cairo_destroy(cr);
  // Cairo must finish its pending drawing before the pixels are used outside it. The surface is
  // handed to the image and is not destroyed here.
  cairo_surface_flush(s);
  return Image::adoptSurface(s, scale);
}

}  // namespace

QXCommentTableViewCell::QXCommentTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  sep = View::make<ImageView>(Image::named("replybrief_sep"));
  btnLike = std::make_shared<Button>(Rect(0, 0, 55, 23), ButtonType::Custom);
  btnLike->setImage(Image::named("like_nor"), StateNormal);
  btnLike->setImage(Image::named("like_sel"), StateHighlighted);
  btnLike->setImage(Image::named("like_sel"), StateSelected);
  btnLike->setAdjustsImageWhenHighlighted(false);
  // The negative left inset moves the icon left, leaving the right part of the button for the
  // count label that layoutSubviews places over it. The comment button does the same.
  btnLike->setImageEdgeInsets(EdgeInsets(0, -25, 0, 0));
  btnLike->setTag(kLikeTag);
  btnComment = std::make_shared<Button>(Rect(0, 0, 55, 23), ButtonType::Custom);
  btnComment->setTag(kCommentTag);
  btnComment->setImage(Image::named("comment_nor"), StateNormal);
  btnComment->setImage(Image::named("comment_sel"), StateHighlighted);
  btnComment->setAdjustsImageWhenHighlighted(false);
  btnComment->setImageEdgeInsets(EdgeInsets(0, -25, 0, 0));

  LeftImageView = View::make<ImageView>();
  LeftImageView->setClipsToBounds(true);
  LeftImageView->setContentMode(ContentMode::ScaleAspectFill);
  lblauthor = MakeLabel(15, 157);
  lblcomment = MakeLabel(17, 51);
  lblcomment->setNumberOfLines(0);
  lblcomment->setLineBreakMode(LineBreakMode::WordWrap);
  lbltime = MakeLabel(12, 136, TextAlignment::Right);
  lblpv = MakeLabel(12, 136);
  lblpv->setTag(kLikeCountTag);
  lblreplycount = MakeLabel(12, 136);
  lblsepview = View::make<View>();
  lblsepview->setBackgroundColor(CommentCellGrey(203));
  // The order matters: the count labels come after the buttons they overlap, so they are drawn on
  // top. Frames are left to layoutSubviews, since they depend on the record's text.
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{btnComment, btnLike, LeftImageView, lblauthor,
                                                         lblcomment, lbltime, lblpv, lblreplycount, lblsepview})
    addSubview(v);
  setSelectionStyle(TableViewCellSelectionStyle::None);
  setAccessoryType(TableViewCellAccessory::None);
}

// The height measurement and the visible label both take their string from here; a different text
// in either would make the bubble too tall or too short.
std::string QXCommentTableViewCell::ReplyText(const TCommentItem& reply) {
  return std::string(reply.fullname) + ": " + reply.comment;
}

// Adds up the steps that initReplyView walks through, so the two must change together. At most two
// replies count. Texts 17 and 34 high give 46 + 17 = 63 for the first and 34 + 34 = 68 for the
// second, 131 in all. No item or no replies gives 0, which is also when initReplyView makes no
// view.
float QXCommentTableViewCell::calculateReplyBriefViewHeight(const TCommentItem* item) {
  if (!item || item->GetChildItemCount() == 0) return 0;
  TCommentItem first;
  item->GetChildItem(0, first);
  double h = 7 + 17 + BriefReplyHeight(first) + 5 + 12 + 5;
  TCommentItem second;
  if (item->GetChildItem(1, second)) h += 5 + 2 + 5 + BriefReplyHeight(second) + 5 + 12 + 5;
  return static_cast<float>(h);
}

float QXCommentTableViewCell::GetCellHeight(const TCommentItem* item, QXWebImage*, int width) {
  if (!item) return 0;
  double t = item->comment[0] ? CommentHeight(item->comment, width - 58, 0) : 0;
  double b = calculateReplyBriefViewHeight(item);
  // The 48 and 20 cover what layoutSubviews puts around the text and brief: 35 above, then buttons
  // that end 28 further down, then about 5 to the row's edge. Text of 21.5 without a brief gives
  // floor(69.5) + 20 = 89, with the buttons ending at 84.5 and the separator at 88.
  return static_cast<float>(std::floor(t + 48 + b) + 20);
}

// Lays the replies out downwards with y as the running position. For texts 17 and 34 high, the
// first text starts at 24 and its time at 46, the divider sits at 63, the second text starts at 70
// and its time at 109. That time ends at 121, leaving 10 points of the 131 as the lower margin.
std::shared_ptr<ImageView> QXCommentTableViewCell::initReplyView(const TCommentItem* item) {
  if (!item || item->GetChildItemCount() == 0) return nullptr;
  double h = calculateReplyBriefViewHeight(item);
  auto brief = View::make<ImageView>(BriefBackground(h));
  brief->setFrame(Rect(0, 0, kBriefWidth, h));
  double y = 7;
  auto count = MakeLabel(12, 168, TextAlignment::Right);
  count->setFrame(Rect(120, y + 4, 100, 12));
  // This is the record's own reply total, which can exceed the one or two replies shown below it.
  count->setText(std::to_string(item->reply) + "条回复");
  brief->addSubview(count);
  y += 12;

  // Adds one reply's text at textY and hands back its bottom edge through timeY, from which the
  // caller places the time label.
  auto replyLabels = [&](const TCommentItem& r, double textY, double& timeY) {
    double rh = BriefReplyHeight(r);
    auto text = MakeLabel(14, 0);
    text->setTextColor(Color::black());
    text->setNumberOfLines(0);
    text->setLineBreakMode(LineBreakMode::WordWrap);
    text->setFrame(Rect(10, textY, kBriefTextWidth, rh));
    text->setText(ReplyText(r));
    brief->addSubview(text);
    timeY = textY + rh;
    return rh;
  };
  auto timeLabel = [&](const TCommentItem& r, double ty) {
    auto time = MakeLabel(12, 168);
    time->setFrame(Rect(10, ty, 100, 12));
    time->setText(r.datetime);
    brief->addSubview(time);
  };

  TCommentItem first;
  item->GetChildItem(0, first);
  double end = 0;
  replyLabels(first, y + 5, end);
  y = end;
  timeLabel(first, y + 5);
  y += 12 + 10;

  TCommentItem second;
  if (item->GetChildItem(1, second)) {
    // One divider image per cell; a new brief takes it over from the old one.
    auto divider = View::make<ImageView>(Image::named("replybrief_sep"));
    divider->setFrame(Rect(10, y, kBriefTextWidth, 2));
    divider->setTag(1);
    brief->addSubview(divider);
    y += 2 + 5;
    replyLabels(second, y, end);
    y = end + 5;
    timeLabel(second, y);
  }
  return brief;
}

// Fills a new or reused cell from one record. A null item leaves the earlier contents untouched.
void QXCommentTableViewCell::setcellinfo(const TCommentItem* item, QXWebImage* webimage) {
  if (!item) return;
  ImagePtr head;
  if (webimage && item->headimage[0] && webimage->GetFromUrl(0, item->headimage)) {
    if (const char* path = webimage->GetFilePath(item->headimage))
      head = QXImage::imageWithContentsOfResolutionIndependentFile(path);
  }
  // The stock head is set whenever the download, the file path or the decoding gives nothing, so a
  // reused cell does not keep the previous author's face.
  LeftImageView->setImage(head ? head : Image::named("head"));
  lblauthor->setText(item->fullname);
  lbltime->setText(item->datetime);
  lblpv->setText(std::to_string(item->pv));
  lblreplycount->setText(std::to_string(item->reply));
  lblcomment->setText(item->comment);
  setAccessoryType(TableViewCellAccessory::None);

  // The tag is how the old brief is found among the subviews. Without this removal, a reused cell
  // would stack briefs, or show one under a comment that has no replies.
  if (View* old = viewWithTag(kBriefTag)) old->removeFromSuperview();
  replyBriefView = initReplyView(item);
  if (replyBriefView) {
    replyBriefView->setTag(kBriefTag);
    addSubview(replyBriefView);
  }
  // A reused cell may keep the same bounds, yet the new text and brief move nearly everything
  // below them, so a layout has to be requested.
  setNeedsLayout();
}

void QXCommentTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double w = bounds().width(), h = bounds().height();
  const double limit = Device::isPad() ? 768 : Screen::bounds().height();
  Size text = Font::systemFont(17).sizeOf(lblcomment->text(), Size(w - 58, limit), LineBreakMode::WordWrap);
  // Empty text counts as 0 high, matching GetCellHeight; otherwise the buttons would sit lower
  // than the row height allows for.
  const double th = lblcomment->text().empty() ? 0 : text.height;
  const double tw = lblcomment->text().empty() ? 0 : text.width;
  const double briefH = replyBriefView ? replyBriefView->frame().height() : 0;
  const double y = 35 + th + briefH;
  LeftImageView->setFrame(Rect(8, 5, 40, 40));
  lblauthor->setFrame(Rect(58, 5, w - 58, 18));
  lbltime->setFrame(Rect(163, 5, 150, 15));
  lblcomment->setFrame(Rect(58, 30, tw, th));
  lblsepview->setFrame(Rect(0, h - 1, w, 1));
  // Only the brief's position changes here; its size was fixed when its background was drawn for
  // that height.
  if (replyBriefView) replyBriefView->setFrame(Rect(60, 35 + th, replyBriefView->frame().width(), briefH));
  btnLike->setFrame(Rect(188, y + 5, 55, 23));
  btnComment->setFrame(Rect(258, y + 5, 55, 23));
  lblpv->setFrame(Rect(223, y + 10, 30, 15));
  lblreplycount->setFrame(Rect(293, y + 10, 30, 15));
}

// Touches at or beyond the like button's left and top edges are not passed to the base class. That
// corner also holds the comment button and both counts, so a near miss on a button is not handled
// as a touch on the row.
void QXCommentTableViewCell::touchesBegan(const Touch& t) {
  Point p = t.locationIn(this);
  if (p.x >= btnLike->frame().x() && p.y >= btnLike->frame().y()) return;
  TableViewCell::touchesBegan(t);
}
