// QXChatMessageCell. Frames follow the message's kind and side; own pictures and cards keep
// their places for a 320-point screen on every device, own text bubbles and the own sender's
// picture follow the screen width. A picture message's `content` is a path only for the
// user's own messages and only inside the caches folder: a received one carries the sender's
// text there, which must never name a file we open.
#include "iphone/Interaction/interact/SingleChat/FaceView/BubbleCell/QXChatMessageCell.h"

#include "iphone/Classes/Common/FaceView/MessageView.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/QXMsgManager.h"
#include "iphone/Interaction/interact/SingleChat/FaceView/BubbleCell/QXChatTimeText.h"
#include "platform/foundation/clock.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// Builds and lays out one chat bubble from a stored message, reading its fields through the shared
// message block returned here. The constructor picks the views from the message's side, type and
// sent state; setMessageItem then fills them, passing the type to layoutText, layoutPicture or
// layoutCard, which use that type's views without null checks, so both calls need a message of the
// same kind. Avatar, sending marks and group title are placed afterwards from the bubble's frame.
// getCellHeight comes last, since it reads the time label's visibility and the text size that the
// fill left behind. Taps and long presses go to the delegate.
QXMsgBlock& Block() { return *QXMsgBlock::sharedInstance(); }

const qx::ui::Color kUnvouchedNameColor = qx::ui::Color::rgb255(176, 96, 0);

// A message without a picture part, or without the flag, counts as horizontal, so layoutPicture
// and getCellHeight fall back to the same shape.
bool IsVertical(QXChatMessageCell::Msg item) {
  auto part = Block().imagemessage(item);
  return part && part->isVertical().value_or(0) != 0;
}

std::string ThumbUrl(QXChatMessageCell::Msg item) {
  auto part = Block().imagemessage(item);
  return part ? part->thumb_url() : std::string();
}

// The insets mark the borders that keep their size while the middle stretches to the bubble. A
// missing image gives null instead of being dereferenced.
ImagePtr Stretched(const char* name, const EdgeInsets& insets) {
  ImagePtr img = Image::named(name);
  return img ? img->resizable(insets) : nullptr;
}

}  // namespace

double QXChatMessageCell::ScreenWidth() { return Device::isPad() ? 1024 : 320; }

QXChatMessageCell::QXChatMessageCell(TableViewCellStyle style, const std::string& reuseIdentifier,
                                     Msg item)
    : TableViewCell(style, reuseIdentifier) {
  const bool own = Block().isFromMe(item);
  const int type = Block().type(item);
  View* content = contentView();

  messageBtn_ = View::make<Button>(Rect(0, 0, 10, 10), ButtonType::Custom);
  messageBtn_->setBackgroundColor(Color::clear());
  if (own) {
    // The 5 and 10 swap places on the other side's bubble, matching layoutText, which leaves 10
    // points on the edge facing the avatar and 5 on the opposite one.
    EdgeInsets in(25, 5, 5, 10);
    messageBtn_->setBackgroundImage(Stretched("myMessageBtn_nor", in), StateNormal);
    messageBtn_->setBackgroundImage(Stretched("myMessageBtn_sel", in), StateHighlighted);
    // An absent state counts as 0, still sending. Of the two marks at most one is created: -1
    // brings the button, 0 the spinner, and any other value neither, so later code tests both
    // pointers.
    int64_t sent = Block().sent(item).value_or(0);
    if (sent == -1) {
      afreshButton_ = View::make<Button>(Rect(0, 0, 20, 20), ButtonType::Custom);
      afreshButton_->setBackgroundImage(Image::named("interact_send_again_btn"), StateNormal);
      content->addSubview(afreshButton_);
    } else if (sent == 0) {
      indicatorView_ = View::make<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
      indicatorView_->startAnimating();
      content->addSubview(indicatorView_);
    }
  } else {
    EdgeInsets in(25, 10, 5, 5);
    messageBtn_->setBackgroundImage(Stretched("messageBtn_nor", in), StateNormal);
    messageBtn_->setBackgroundImage(Stretched("messageBtn_sel", in), StateHighlighted);
    if (Block().isGroup(item)) {
      groupTitleLabel_ = View::make<Label>();
      groupTitleLabel_->setBackgroundColor(Color::clear());
      groupTitleLabel_->setTextColor(Color::darkGray());
      groupTitleLabel_->setFont(Font::systemFont(12));
      content->addSubview(groupTitleLabel_);
    }
  }
  content->addSubview(messageBtn_);
  // The recognizer reports several states during one press; only whether it has just begun is
  // passed on, so the handler can ignore the rest.
  auto press = std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& g) {
    longGestureRecognizerPressed(g.state() == GestureRecognizer::State::Began);
  });
  press->setMinimumPressDuration(kLongPressSeconds);
  messageBtn_->addGestureRecognizer(press);
  messageBtn_->addGestureRecognizer(
      std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { singleTapGestureRecognizerPressed(); }));

  if (type == kTypeShare || type == kTypeQuestion) {
    shareView_ = View::make<View>(Rect(10, 10, 195, 80));
    shareView_->setBackgroundColor(Color::clear());
    titleLabel_ = View::make<Label>(Rect(0, 0, 195, 15));
    titleLabel_->setBackgroundColor(Color::clear());
    titleLabel_->setTextColor(Color::black());
    titleLabel_->setFont(Font::systemFont(14));
    imageview_ = View::make<ImageView>(Rect(0, 20, 60, 60));
    imageview_->setBackgroundColor(Color::clear());
    descLabel_ = View::make<Label>(Rect(65, 20, 130, 60));
    descLabel_->setBackgroundColor(Color::clear());
    descLabel_->setTextColor(Color::darkGray());
    descLabel_->setFont(Font::systemFont(12));
    descLabel_->setNumberOfLines(0);
    descLabel_->setLineBreakMode(LineBreakMode::TruncateTail);
    shareView_->addSubview(titleLabel_);
    shareView_->addSubview(imageview_);
    shareView_->addSubview(descLabel_);
    messageBtn_->addSubview(shareView_);
  } else if (type == kTypePicture) {
    // The picture fills its frame and the overflow is clipped, so thumbnails of any proportion fit
    // the two fixed sizes of layoutPicture. The bundled image set here stays for a received
    // message that has no thumbnail address.
    pImageView_ = View::make<ImageView>();
    pImageView_->setBackgroundColor(Color::clear());
    pImageView_->setContentMode(ContentMode::ScaleAspectFill);
    pImageView_->setClipsToBounds(true);
    pImageView_->setCornerRadius(3);
    pImageView_->setImage(Image::named("interact_sendimage_default"));
    if (own && Block().sent(item).value_or(0) == 0) {
      // The dimming layer is a child of the picture, so it shares its rounded clipping. It exists
      // only if the message was unsent when the cell was built.
      shadowView_ = View::make<ImageView>();
      shadowView_->setBackgroundColor(Color::white(0.1, 0.6));
      pImageView_->addSubview(shadowView_);
    }
    messageBtn_->addSubview(pImageView_);
  } else {
    messageLbl_ = View::make<MessageView>();
    messageBtn_->addSubview(messageLbl_);
  }

  iconImgView_ = View::make<Button>(Rect(), ButtonType::Custom);
  iconImgView_->setCornerRadius(2);
  iconImgView_->setClipsToBounds(true);
  iconImgView_->setImage(Image::named("headbig"), StateNormal);
  iconImgView_->addTarget(this, TouchUpInside, [this](Control&) { iconButtonPreesd(); });
  content->addSubview(iconImgView_);

  // A button serves as the label because it draws a stretched background behind its title; with
  // interaction off it takes no touches.
  timeLabel_ = View::make<Button>(Rect(0, 15, 100, 20), ButtonType::Custom);
  timeLabel_->setUserInteractionEnabled(false);
  timeLabel_->setTitleColor(Color::rgba(0.2, 0.2, 0.2, 1), StateNormal);
  timeLabel_->titleLabel()->setFont(Font::systemFont(10));
  timeLabel_->setBackgroundColor(Color::clear());
  timeLabel_->setBackgroundImage(Stretched("interact_time_bg", EdgeInsets(5, 15, 5, 15)), StateNormal);
  timeLabel_->setHidden(true);
  content->addSubview(timeLabel_);
}

// The button's action captures this cell, and the button is held by shared pointer, so the action
// is withdrawn before the cell goes away.
QXChatMessageCell::~QXChatMessageCell() { iconImgView_->removeTarget(this); }

void QXChatMessageCell::setMessageItem(Msg item) {
  const double W = ScreenWidth();
  const bool own = Block().isFromMe(item);
  const int type = Block().type(item);
  double offset = 0;
  if (Block().isShowSendTime(item)) {
    std::string text = qx::chat::ChatTimeText(Block().sendTime(item).value_or(0),
                                              static_cast<double>(qx::Clock::WallSeconds()));
    timeLabel_->setTitle(text, StateNormal);
    // The width adds 8 points of padding on each side: text 44 wide gives a 60-point label, which
    // starts at 130 on a 320-point screen. The frame must be set before centring, because the
    // centre's y is read back from it.
    Size s = Font::systemFont(10).sizeOf(text, Size(150, 15));
    timeLabel_->setFrame(Rect(0, 15, s.width + 16, 20));
    timeLabel_->setCenter(Point(W / 2, timeLabel_->center().y));
    timeLabel_->setHidden(false);
    offset = 40;
  } else {
    timeLabel_->setHidden(true);
  }
  // Top edge of bubble and avatar: 15 without a time stamp, 55 with one. getCellHeight adds the
  // same 40 when the label is visible.
  const double y0 = 15 + offset;

  if (type == kTypeShare || type == kTypeQuestion) layoutCard(item, y0, own, type);
  else if (type == kTypePicture) layoutPicture(item, y0, own);
  else layoutText(item, y0, own);

  // On a 320-point screen the own avatar starts at 270 and an own text bubble ends at 265, a
  // 5-point gap; on the other side the avatar ends at 50 and text bubbles start at 55.
  iconImgView_->setFrame(own ? Rect(W - 50, y0, 40, 40) : Rect(10, y0, 40, 40));

  // Read after the layout call, which sets this frame. The later shift for group titles can't
  // disturb the marks placed from it, since they exist only on own messages and the shift is only
  // for others'.
  const Rect b = messageBtn_->frame();
  const Point beside(b.x() - 20, b.midY());
  const int64_t sent = Block().sent(item).value_or(0);
  if (indicatorView_) {
    indicatorView_->setCenter(beside);
    if (sent == 0) indicatorView_->startAnimating();
    else indicatorView_->stopAnimating();
  }
  if (afreshButton_) {
    afreshButton_->setCenter(beside);
    afreshButton_->setHidden(sent != -1);
  }
  if (shadowView_) {
    // Only state 1 lifts the dimming, so a failed picture stays dimmed. The bounds are valid here
    // because layoutPicture has already sized the picture.
    shadowView_->setHidden(sent == 1);
    if (sent != 1) shadowView_->setFrame(pImageView_->bounds());
  }

  if (!own && groupTitleLabel_) {
    // The bubble moves from offset + 15 to offset + 30 to make room for the name, which occupies
    // offset + 10 to offset + 25. getCellHeight adds the matching 15.
    Rect moved = messageBtn_->frame();
    messageBtn_->setFrame(Rect(moved.x(), offset + 30, moved.width(), moved.height()));
    groupTitleLabel_->setFrame(Rect(moved.x(), offset + 10, 200, 15));
    // A nickname the room did not vouch for is only a nickname, however much it reads like
    // someone's JID: marked and coloured apart from the senders the room vouched for.
    const auto* g = dynamic_cast<const QXGroupMessageItem*>(item);
    // The cast yields null for an item of another class, which then takes the ordinary name below.
    if (g && g->fromJID().empty() && !g->nickName().empty()) {
      groupTitleLabel_->setText("~" + g->nickName() + ":");
      groupTitleLabel_->setTextColor(kUnvouchedNameColor);
    } else {
      groupTitleLabel_->setText(Block().fromName(item) + ":");
      // The colour is set again because an earlier fill of this same label may have left the
      // unvouched one.
      groupTitleLabel_->setTextColor(Color::darkGray());
    }
  }
}

void QXChatMessageCell::layoutText(Msg item, double y0, bool own) {
  std::string text = Block().content(item);
  messageLbl_->setText(text);
  // The measured size drives the bubble's frame and is kept for getCellHeight, which doesn't
  // measure again. Text of 100 by 20 gives a bubble of 115 by 30.
  Size s = messageLbl_->getContentSizeWithMessage(&text);
  bubbleSize_ = s;
  if (own) {
    messageBtn_->setFrame(Rect(ScreenWidth() - s.width - 70, y0, s.width + 15, s.height + 10));
    messageLbl_->setFrame(Rect(5, 5, s.width, s.height));
  } else {
    messageBtn_->setFrame(Rect(55, y0, s.width + 15, s.height + 10));
    messageLbl_->setFrame(Rect(10, 5, s.width, s.height));
  }
}

void QXChatMessageCell::layoutPicture(Msg item, double y0, bool own) {
  const bool vertical = IsVertical(item);
  const double bw = vertical ? 114 : 154, bh = vertical ? 134 : 94;
  const double pw = vertical ? 104 : 144, ph = vertical ? 130 : 90;
  // Own pictures end at 265 in both shapes: a vertical one starts at 151, a horizontal one at 111.
  messageBtn_->setFrame(Rect(own ? 320 - 55 - bw : 55, y0, bw, bh));
  pImageView_->setFrame(Rect(own ? 2 : 8, 2, pw, ph));

  ImagePtr error = Image::named("interact_sendimage_error");
  // The local file is tried only while the thumbnail isn't cached, and the side is tested first,
  // so a received message never gets as far as its content. The path check runs before the file is
  // opened; a refused or unreadable path shows the error image.
  if (own && !hasCache(item)) {
    std::string path = Block().content(item);
    ImagePtr local = QXMsgManager::isUploadablePath(path) ? Image::fromFile(path) : nullptr;
    pImageView_->setImage(local ? local : error);
  }
  std::string thumb = ThumbUrl(item);
  // Runs after the local attempt, so the user's own file can be on show while the thumbnail is
  // requested. A cached thumbnail implies a non-empty address, so an own picture that skipped the
  // step above is served here.
  if (!thumb.empty()) {
    if (!manager_) manager_ = QXMsgManager::manager();
    manager_->setImageView(pImageView_, thumb, error);
  }
}

void QXChatMessageCell::layoutCard(Msg item, double y0, bool own, int type) {
  if (type == kTypeShare) {
    messageBtn_->setFrame(Rect(own ? 50 : 55, y0, 215, 100));
    shareView_->setFrame(Rect(own ? 10 : 15, 10, 195, 80));
    auto part = Block().coursemessage(item);
    titleLabel_->setText(part ? part->title() : std::string());
    descLabel_->setText(part ? part->desc() : std::string());
    // The bundled icon goes in first and remains when the card has no icon address.
    imageview_->setImage(Image::named("rvq"));
    std::string icon = part ? part->icon() : std::string();
    if (!icon.empty()) {
      if (!manager_) manager_ = QXMsgManager::manager();
      manager_->setImageView(imageview_, icon, nullptr);
    }
  } else {
    // Question cards use one position for both sides, unlike course cards, which move 5 points to
    // the right when received.
    messageBtn_->setFrame(Rect(50, y0, 215, 100));
    shareView_->setFrame(Rect(10, 10, 195, 80));
    auto part = Block().qamessage(item);
    titleLabel_->setText((part ? part->name() : std::string()) + "的问题");
    descLabel_->setText(part ? part->question() : std::string());
    imageview_->setImage(Image::named("qashare"));
  }
  // The label shrinks to its text within 130 by 60; starting at 65, the widest one ends at 195,
  // the card's inner width.
  Size d = Font::systemFont(12).sizeOf(descLabel_->text(), Size(130, 60), LineBreakMode::WordWrap);
  descLabel_->setFrame(Rect(65, 20, d.width, d.height));
}

// Sums the same offsets the layout used, so a changed bubble size must be changed here too. A
// vertical picture without a time stamp gives 40 + 124 = 164: the bubble runs from 15 to 149 and
// leaves 15 below. Text bubbles also leave 15, cards 25.
double QXChatMessageCell::getCellHeight(Msg item) const {
  double h = (timeLabel_->isHidden() ? 0 : 40) + 40;
  const int type = Block().type(item);
  if (type == kTypeShare || type == kTypeQuestion) h += 100;
  else if (type == kTypePicture) h += IsVertical(item) ? 124 : 84;
  else h += bubbleSize_.height;
  // Same condition under which the constructor creates the group title, so the extra height goes
  // with the shifted bubble.
  if (!Block().isFromMe(item) && Block().isGroup(item)) h += 15;
  return h;
}

bool QXChatMessageCell::hasCache(Msg item) {
  std::string thumb = ThumbUrl(item);
  return !thumb.empty() && QXMsgManager::cachedImage(thumb) != nullptr;
}

void QXChatMessageCell::longGestureRecognizerPressed(bool began) {
  if (!began) return;
  // Set before the delegate call, because taps and long presses arrive through the same method and
  // the delegate can tell them apart only by this value.
  pressedState_ = 1;
  if (delegate_) delegate_->didSelectedAtIndex(*this, messageBtn_->tag());
}

void QXChatMessageCell::singleTapGestureRecognizerPressed() {
  pressedState_ = 0;
  if (delegate_) delegate_->didSelectedAtIndex(*this, messageBtn_->tag());
}

void QXChatMessageCell::iconButtonPreesd() {
  // The index is the avatar button's own tag, separate from the bubble's; whoever uses the cell
  // has to set both through the accessors.
  if (delegate_) delegate_->didSelectedIconAtIndex(*this, iconImgView_->tag());
}
