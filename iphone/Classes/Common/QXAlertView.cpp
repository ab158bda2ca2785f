// QXAlertView: the card is laid out top-down with a running y (origin_y_); custom content
// takes the place the buttons had and pushes them down. The alert and its window hold each
// other while it is shown; the fade-out's completion breaks that, keeping the alert alive
// until the block has run.
#include "iphone/Classes/Common/QXAlertView.h"

#include <cstdlib>

#include "iphone/Classes/Common/FaceView/FaceBoard.h"
#include "iphone/Classes/Common/QXImageLoader.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

// Shows a card with a title, a message, one or two buttons and optional custom content over a
// dimmed screen, then fades out and hands the pressed button's tag to the completion block. The
// constructor builds the card and leaves origin_y_ at its bottom edge; custom content goes in
// through setCustomView(), and show() puts the alert in its own window. The buttons and a tap on
// the shadow both leave through tappedCancel(). Keyboard notices, the emoji button and the return
// key move the card, the emoji bar and the board by y alone, counted up from ScreenHeight().
void SetFrameY(View& v, double y) {
  Rect f = v.frame();
  v.setFrame(Rect(f.x(), y, f.width(), f.height()));
}

void SetFrameHeight(View& v, double h) {
  Rect f = v.frame();
  v.setFrame(Rect(f.x(), f.y(), f.width(), h));
}

// The title or the message: centred black text 240 wide at y, as tall as its lines need
// within maxHeight.
std::shared_ptr<Label> MakeTextLabel(const std::string& text, const Font& f, double maxHeight, double y) {
  // The measured height stops at maxHeight, and longer text is cut with a truncated last line.
  double h = f.sizeOf(text, Size(240, maxHeight), LineBreakMode::WordWrap).height;
  auto l = View::make<Label>(Rect(20, y, 240, h));
  l->setTextAlignment(TextAlignment::Center);
  l->setTextColor(Color::black());
  l->setFont(f);
  l->setNumberOfLines(0);
  l->setLineBreakMode(LineBreakMode::TruncateTail);
  l->setText(text);
  return l;
}

}  // namespace

// A pad gets a fixed 768 whatever its bounds say; the keyboard and emoji positions are counted
// from this value.
double QXAlertView::ScreenHeight() { return Device::isPad() ? 768 : Screen::bounds().height(); }

QXAlertView::QXAlertView(const std::string& title, const std::string& message,
                         const std::string& cancelButtonTitle, const std::string& otherButtonTitle,
                         CompletionBlock completionBlock)
    : title_(title), message_(message), completionBlock_(std::move(completionBlock)) {
  // Must come first: it sets the alert's frame, makes shadowView_ and starts origin_y_ at 20,
  // which the rest of the constructor uses.
  initWithSubView();
  qx::NotificationCenter& nc = qx::NotificationCenter::Default();
  nc.AddObserver(this, kKeyboardWillShow, [this](const qx::Notification& n) {
    auto it = n.userInfo.find(kKeyboardHeightKey);
    // A notice without a height counts as 0, and so does one whose text is not a number.
    keyboardWillShow(it == n.userInfo.end() ? 0 : std::strtod(it->second.c_str(), nullptr));
  });
  nc.AddObserver(this, kKeyboardWillHide, [this](const qx::Notification&) { dismissKeyboard(); });
  observing_ = true;

  contentView_ = View::make<View>();
  contentView_->setBackgroundColor(Color::rgb255(245, 245, 245));
  contentView_->setCornerRadius(2);
  contentView_->setClipsToBounds(true);

  if (!title_.empty()) {
    titleLabel_ = MakeTextLabel(title_, Font::boldSystemFont(15), 100, origin_y_);
    contentView_->addSubview(titleLabel_);
    origin_y_ += 10 + titleLabel_->frame().height();
  }
  if (!message_.empty()) {
    messageLabel_ = MakeTextLabel(message_, Font::systemFont(14), 200, origin_y_);
    contentView_->addSubview(messageLabel_);
    origin_y_ += messageLabel_->frame().height();
  }
  // With a title 18 high and a message 34 high origin_y_ goes 20, 48, 82 and then 102, where the
  // buttons start. With neither they start at 40.
  origin_y_ += 20;

  if (!cancelButtonTitle.empty()) {
    // The two buttons overlap by a point so their borders make one line between them.
    cancleButton_ = makeButton(cancelButtonTitle, kCancelTag, Rect(-1, origin_y_, 142, kButtonHeight));
    // The confirm button is made in both branches, even for an empty title, so later code uses
    // confirmButton_ unchecked while cancleButton_ may be null.
    confirmButton_ = makeButton(otherButtonTitle, kConfirmTag, Rect(140, origin_y_, 141, kButtonHeight));
  } else {
    confirmButton_ = makeButton(otherButtonTitle, kConfirmTag, Rect(0, origin_y_, 282, kButtonHeight));
  }
  if (cancleButton_) contentView_->addSubview(cancleButton_);
  contentView_->addSubview(confirmButton_);

  origin_y_ += confirmButton_->frame().height();
  contentView_->setFrame(Rect(0, 0, kCardWidth, origin_y_));
  contentView_->setCenter(bounds().center());
  addSubview(contentView_);

  // Only the shadow fades in; the card has its full alpha from the start.
  View::animate(kFade, [this] { shadowView_->setAlpha(1); });
}

QXAlertView::~QXAlertView() {
  // The fade-out normally has removed the observers already; this covers an alert destroyed
  // without one, whose callbacks would still hold this.
  if (observing_) qx::NotificationCenter::Default().RemoveObserver(this);
  if (faceBoard_) {
    // The board was given a raw pointer to the text field and may outlive the alert if someone
    // else holds it.
    faceBoard_->setInputTextField(nullptr);
    faceBoard_->setDelegate(nullptr);
  }
}

void QXAlertView::initWithSubView() {
  alertLevelWindow_ = View::make<Window>(Screen::bounds());
  alertLevelWindow_->setWindowLevel(Window::kLevelAlert);
  alertLevelWindow_->setBackgroundColor(Color::clear());
  setFrame(alertLevelWindow_->bounds());
  setBackgroundColor(Color::clear());
  setUserInteractionEnabled(true);

  shadowView_ = View::make<View>(alertLevelWindow_->bounds());
  shadowView_->setBackgroundColor(Color::rgba(0, 0, 0, 0.4));
  shadowView_->setAlpha(0);
  // The recognizer sits on the shadow, a sibling of the card, so a tap on the card does not
  // dismiss the alert.
  tapGesture_ = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { tappedCancel(); });
  shadowView_->addGestureRecognizer(tapGesture_);
  addSubview(shadowView_);
  origin_y_ = 20;
}

std::shared_ptr<Button> QXAlertView::makeButton(const std::string& title, int tag, const Rect& frame) {
  auto b = std::make_shared<Button>(frame, ButtonType::Custom);
  // buttonPressed() reads this tag back and passes it to the completion block, which tells the
  // buttons apart by it.
  b->setTag(tag);
  b->setTitle(title, StateNormal);
  b->setTitleColor(Color::rgb255(200, 20, 46), StateNormal);
  b->titleLabel()->setFont(Font::systemFont(18));
  b->setBackgroundImage(Image::withColor(Color::rgb255(245, 245, 245)), StateNormal);
  b->setBackgroundImage(Image::withColor(Color::rgb255(225, 225, 225)), StateHighlighted);
  b->setBorderColor(Color::rgb255(220, 220, 220));
  b->setBorderWidth(0.8);
  b->addTarget(this, TouchUpInside, [this](Control& sender) { buttonPressed(static_cast<Button&>(sender)); });
  return b;
}

View* QXAlertView::barView() const { return barView_.get(); }
View* QXAlertView::faceBoardView() const { return faceBoardView_.get(); }

void QXAlertView::show() {
  Window* key = Application::shared().keyWindow();
  // The check against its own window keeps a repeated show() from recording the alert's window as
  // the one to return to.
  if (key && key != alertLevelWindow_.get()) previousKey_ = key->self();
  // self() needs the alert to be owned by a shared_ptr, so show() cannot be used on one that is
  // not.
  alertLevelWindow_->addSubview(self());
  alertLevelWindow_->makeKeyAndVisible();
}

void QXAlertView::setCustomView(const ViewPtr& v) {
  Rect f = v->frame();
  // This is where the buttons started. Without a title and a message that is 40, and the step
  // below brings the content up to 20, the usual top margin.
  double y = origin_y_ - kButtonHeight;
  if (origin_y_ <= 84) y -= 20;  // no title and no message
  v->setFrame(Rect((kCardWidth - f.width()) / 2, y, f.width(), f.height()));
  contentView_->addSubview(v);
  // The buttons go 20 below the content: content 34 high at y 20 puts them at 74. The card then
  // ends at the confirm button's bottom and is centred again for its new height.
  if (cancleButton_) SetFrameY(*cancleButton_, v->frame().maxY() + 20);
  SetFrameY(*confirmButton_, v->frame().maxY() + 20);
  SetFrameHeight(*contentView_, confirmButton_->frame().maxY());
  contentView_->setCenter(bounds().center());
}

// The box is returned without a parent, for the caller to place. Its y of 0 is provisional:
// setCustomView() or the share view sets the real one.
ViewPtr QXAlertView::customTextFieldWithPlaceholder(const std::string& placeholder) {
  auto box = View::make<View>(Rect(10, 0, 260, 34));
  box->setBackgroundColor(Color::rgb255(251, 251, 251));
  box->setUserInteractionEnabled(true);
  box->setClipsToBounds(true);
  box->setCornerRadius(2);
  box->setBorderColor(Color::rgb255(220, 220, 220));
  box->setBorderWidth(0.5);

  textfield_ = View::make<TextField>(Rect(5, 2, 250, 30));
  textfield_->setFont(Font::systemFont(16));
  textfield_->setPlaceholder(placeholder);
  textfield_->setReturnKeyType(ReturnKeyType::Done);
  textfield_->setClearButtonMode(TextFieldViewMode::WhileEditing);
  textfield_->setBackgroundColor(Color::clear());
  textfield_->addTarget(this, EditingDidEndOnExit, [this](Control&) { textfieldreturn(); });
  box->addSubview(textfield_);

  // isAddFaceView_ must be set before this call to get the emoji bar and board. Both start at the
  // screen's bottom edge, out of sight, and are added to the alert and not the box, since they
  // move against the screen and not the card.
  if (isAddFaceView_) {
    double H = ScreenHeight();
    barView_ = View::make<ImageView>(Rect(0, H, 320, kBarHeight));
    barView_->setBackgroundColor(Color::rgb255(251, 251, 251));
    barView_->setUserInteractionEnabled(true);
    avatarBtn_ = std::make_shared<Button>(Rect(10, 5, 25, 25), ButtonType::Custom);
    avatarBtn_->setImage(Image::named("interact_emoji_btn_normal"), StateNormal);
    avatarBtn_->addTarget(this, TouchUpInside, [this](Control&) { avatarBtnPressed(); });
    barView_->addSubview(avatarBtn_);

    faceBoardView_ = View::make<ImageView>(Rect(0, H, 320, kBoardHeight));
    faceBoardView_->setBackgroundColor(Color::red());
    faceBoardView_->setUserInteractionEnabled(true);
    faceBoard_ = View::make<FaceBoard>(faceBoardView_->bounds());
    faceBoard_->setInputTextField(textfield_.get());
    faceBoardView_->addSubview(faceBoard_);
    addSubview(barView_);
    addSubview(faceBoardView_);
  }
  return box;
}

ViewPtr QXAlertView::customShareViewWithTitle(const std::string& title, const std::string& message,
                                              const std::string& imageUrl, bool isQa) {
  auto content = View::make<View>();
  content->setBackgroundColor(Color::clear());
  content->setUserInteractionEnabled(true);

  auto image = View::make<ImageView>(Rect(10, 0, 70, 70));
  if (isQa) image->setImage(Image::named("qashare"));  // whatever the address
  else QXImageLoader::Shared().SetImage(image, imageUrl, Image::named("rvq"));
  content->addSubview(image);

  // The image is 70 wide, so the texts start at x 90 and leave 10 free at the card's right edge.
  double x = image->frame().width() + 20;
  auto titleLabel = View::make<Label>(Rect(x, 0, kCardWidth - x - 10, 18));
  titleLabel->setTextColor(Color::rgb255(74, 74, 74));
  titleLabel->setFont(Font::systemFont(15));
  titleLabel->setText(title);
  content->addSubview(titleLabel);

  Font mf = Font::systemFont(13);
  double w = titleLabel->frame().width();
  // The message begins at y 25 (18 for the title and a gap of 7), so with the limit of 50 it ends
  // by 75, clear of the text box at 90.
  double h = mf.sizeOf(message, Size(w, 50), LineBreakMode::WordWrap).height;
  auto messageLabel = View::make<Label>(Rect(x, titleLabel->frame().maxY() + 7, w, h));
  messageLabel->setTextColor(Color::rgb255(164, 164, 164));
  messageLabel->setFont(mf);
  messageLabel->setNumberOfLines(0);
  messageLabel->setLineBreakMode(LineBreakMode::TruncateTail);
  messageLabel->setText(message);
  content->addSubview(messageLabel);

  // Set before the next call, which reads it to decide whether to build the emoji bar and board.
  isAddFaceView_ = true;
  ViewPtr box = customTextFieldWithPlaceholder("说点什么");
  SetFrameY(*box, image->frame().height() + 20);
  content->addSubview(box);
  // The box is 34 high and starts at 90, which makes the content 124 high.
  content->setFrame(Rect(0, 0, kCardWidth, 90 + box->frame().height()));
  return content;
}

// Works one way: true removes the tap for good, and false changes nothing. The buttons still
// dismiss the alert.
void QXAlertView::setDisabledOutSide(bool disabled) {
  if (!disabled || !tapGesture_) return;
  shadowView_->removeGestureRecognizer(tapGesture_.get());
  tapGesture_.reset();
}

void QXAlertView::buttonPressed(Button& sender) {
  int tag = sender.tag();
  auto keep = std::static_pointer_cast<QXAlertView>(self());
  tappedCancel();
  if (!completionBlock_) return;
  // The block is moved out before it runs, so a second press during the fade finds none and it is
  // called at most once. A tap on the shadow goes straight to tappedCancel() and never reaches it.
  CompletionBlock block = std::move(completionBlock_);
  completionBlock_ = nullptr;
  block(tag, *this);
}

void QXAlertView::tappedCancel() {
  if (textfield_) textfield_->resignFirstResponder();
  // A second dismissal during the fade stops here, so the windows are restored only once.
  if (dismissing_) return;
  dismissing_ = true;
  auto keep = std::static_pointer_cast<QXAlertView>(self());
  View::animate(
      kFade, [this] {
        shadowView_->setAlpha(0);
        contentView_->setAlpha(0);
      },
      [keep](bool) {
        QXAlertView* me = keep.get();
        // Taking the alert out of its window ends the window's hold on it; keep then holds it
        // until this block is released.
        me->removeFromSuperview();
        me->alertLevelWindow_->setWindowLevel(Window::kLevelNormal);
        me->alertLevelWindow_->setHidden(true);
        // The earlier key window is held weakly: if it has gone meanwhile, no window is made key
        // here.
        if (auto prev = std::dynamic_pointer_cast<Window>(me->previousKey_.lock())) prev->makeKeyAndVisible();
        if (me->observing_) qx::NotificationCenter::Default().RemoveObserver(me);
        me->observing_ = false;
      });
}

void QXAlertView::recentreCard() {
  View::animate(kFade, [this] { contentView_->setCenter(bounds().center()); });
}

// Leaves 10 points between the card's bottom and top: for top 264 and a card 180 high, y becomes
// 74.
void QXAlertView::moveCardAbove(double top) {
  SetFrameY(*contentView_, top - 10 - contentView_->frame().height());
}

void QXAlertView::keyboardWillShow(double keyboardHeight) {
  // Kept for avatarBtnPressed(), which needs the height again when it swaps the board for the
  // keyboard.
  keyBoardHieght_ = static_cast<float>(keyboardHeight);
  double H = ScreenHeight();
  View::animate(kFade, [this, H] {
    double top = H - keyBoardHieght_;
    if (barView_) {
      SetFrameY(*barView_, H - keyBoardHieght_ - kBarHeight);
      // With the emoji bar the order from the bottom is keyboard, bar, card, so the card is
      // measured from the bar's new top.
      top = barView_->frame().y();
    }
    moveCardAbove(top);
  });
}

void QXAlertView::dismissKeyboard() {
  // With the emoji bar the board may be taking the keyboard's place: the card stays.
  if (!barView_) recentreCard();
}

void QXAlertView::avatarBtnPressed() {
  if (!avatarBtn_) return;
  // Selected means the board is up and the button offers the keyboard; each press swaps the two.
  bool selected = !avatarBtn_->isSelected();
  avatarBtn_->setSelected(selected);
  double H = ScreenHeight();
  if (selected) {
    avatarBtn_->setImage(Image::named("interact_keyboard_btn_normal"), StateNormal);
    avatarBtn_->setImage(Image::named("interact_keyboard_btn_normal"), StateSelected);
    // The hide notice this brings does not centre the card, because dismissKeyboard() leaves it
    // alone while barView_ exists. The block below then places the board, the bar and the card.
    if (textfield_) textfield_->resignFirstResponder();
    View::animate(kFade, [this, H] {
      SetFrameY(*faceBoardView_, H - kBoardHeight);
      SetFrameY(*barView_, H - kBoardHeight - kBarHeight);
      moveCardAbove(barView_->frame().y());
    });
  } else {
    avatarBtn_->setImage(Image::named("interact_emoji_btn_normal"), StateNormal);
    avatarBtn_->setImage(Image::named("interact_emoji_btn_normal"), StateSelected);
    if (textfield_) textfield_->becomeFirstResponder();
    View::animate(kFade, [this, H] {
      SetFrameY(*faceBoardView_, H);
      // Uses the last height a keyboard notice gave, so the bar returns to where the keyboard had
      // put it.
      SetFrameY(*barView_, H - keyBoardHieght_ - kBarHeight);
      moveCardAbove(barView_->frame().y());
    });
  }
}

void QXAlertView::textfieldreturn() {
  // Sends the board and the bar back below the screen's bottom edge.
  if (barView_) {
    double H = ScreenHeight();
    View::animate(0.3, [this, H] {
      SetFrameY(*faceBoardView_, H);
      SetFrameY(*barView_, H);
    });
  }
  // Needed here because with the emoji bar present dismissKeyboard() does not centre the card when
  // the keyboard goes.
  recentreCard();
  if (textfield_) textfield_->resignFirstResponder();
}
