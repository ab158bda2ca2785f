/*
 * Builds the bar, moves it and judges a text before it is sent. The builder hands the text field
 * back through `*field` and runs the caller's onSend on a tap without looking at the text, so that
 * callback has to read the field and ask CommentTextSendable itself. Frames inside the bar are
 * fixed points, and neither the builder nor the slide changes whether the bar is hidden.
 */
#include "iphone/Classes/QXCommentInputBar.h"

#include <algorithm>
#include <utility>

#include "iphone/Classes/Common/tool.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

std::shared_ptr<ImageView> MakeCommentInputBar(const Rect& frame, std::shared_ptr<TextField>* field,
                                               std::function<void()> onSend) {
  auto bar = View::make<ImageView>(Image::named("bottombk"));
  bar->setFrame(frame);
  bar->setUserInteractionEnabled(true);
  bar->setBackgroundColor(Color::rgb255(240, 240, 240));  // under the bar's picture; never see-through
  auto back = View::make<ImageView>(Image::named("replayback"));
  back->setFrame(Rect(8, 8, 240, 29));
  bar->addSubview(back);
  *field = View::make<TextField>(Rect(10, 10, 235, 25));
  (*field)->setBackgroundColor(Color::clear());
  (*field)->setFont(Font::systemFont(17));
  bar->addSubview(*field);
  auto send = std::make_shared<Button>(Rect(255, 6, 55, 33), ButtonType::Custom);
  send->setBackgroundImage(Image::named("sendreply_btn_nor"), StateNormal);
  send->setBackgroundImage(Image::named("submit_select"), StateHighlighted);
  send->setAdjustsImageWhenHighlighted(false);
  send->addAction(TouchUpInside, [onSend = std::move(onSend)](Control&) { onSend(); });
  auto sendText = View::make<Label>();
  sendText->setText(qx::LocalizedString("menusend"));
  sendText->setFont(Font::boldSystemFont(16));
  sendText->setTextColor(Color::whiteColor());
  sendText->setBackgroundColor(Color::clear());
  // The label is centred by hand in the 55 by 33 button: a text 32 wide and 19 high goes to x 11.5
  // and y 7.
  Size s = Font::boldSystemFont(16).sizeOf(sendText->text());
  s.height = std::min(s.height, 33.0);
  sendText->setFrame(Rect((55 - s.width) / 2, (33 - s.height) / 2, s.width, s.height));
  send->addSubview(sendText);
  bar->addSubview(send);
  return bar;
}

void SlideCommentBar(View* bar, double y) {
  if (!bar) return;
  Rect f = bar->frame();
  View::animate(0.25, [bar, f, y] { bar->setFrame(Rect(f.x(), y, f.width(), f.height())); });
}

bool CommentTextSendable(const std::string& text, size_t maxChars, const std::string& overLimitFormat) {
  const char* ws = " \t\r\n\v\f";
  const size_t b = text.find_first_not_of(ws);
  const std::string trimmed = b == std::string::npos ? "" : text.substr(b, text.find_last_not_of(ws) - b + 1);
  if (trimmed.empty() || trimmed == qx::LocalizedString("addcommentunderlimit") ||
      trimmed == qx::LocalizedString("replycommentunderlimit")) {
    tool::ShowAlert(qx::LocalizedString("commitempty"));
    return false;
  }
  // The trimmed copy serves the emptiness test alone; the limit is measured on the full text,
  // blanks included, in UTF-16 units, so an emoji outside the basic plane counts as two. With
  // maxChars 200 and a length of 205, the alert's "%d" or "%@" becomes 5.
  const size_t length = Utf16Length(text);
  if (length <= maxChars) return true;
  std::string message = overLimitFormat;
  size_t at = message.find("%d");
  if (at == std::string::npos) at = message.find("%@");
  if (at != std::string::npos) message.replace(at, 2, std::to_string(length - maxChars));
  tool::ShowAlert(message);
  return false;
}
