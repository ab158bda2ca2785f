// QXChatViewController, the input bar and sending. The bar sits at B = H - 64 minus its
// height at rest, on the keyboard, or on a 216-point panel that shows either the emoji board
// or the tools; the list moves up by the distance its last row would otherwise be covered.
// A text goes out as typed; a picture goes out as the file the chat side prepared, whose path
// is passed on and never rebuilt here.
#include <cmath>

#include "iphone/Classes/Common/FLXFluidTextView.h"
#include "iphone/Classes/Common/FaceView/FaceBoard.h"
#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/Common/QXButton.h"
#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatShell.h"
#include "iphone/Interaction/QXFileUtils.h"
#include "iphone/Interaction/QXMsgManager.h"
#include "iphone/Interaction/QXMsgPackageUtils.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The tools button is turned by one degree at rest and by 45 degrees while its panel is open.
const AffineTransform kRestPose = AffineTransform::rotation(kPi / 180);
const AffineTransform kOpenPose = AffineTransform::rotation(kPi / 4);

// Holds the screen for the length of a callback, or logs and gives null when it is gone, so
// callers must test the result.
std::shared_ptr<QXChatViewController> Strong(const std::weak_ptr<ViewController>& weak) {
  auto self = std::static_pointer_cast<QXChatViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

}  // namespace

// The bar grows point for point with the text field, within the field's bounds. With bounds of 29
// and 59, a text of 40 gives 45 + 11 = 56, one of 10 gives 45 and one of 100 gives 45 + 30 = 75.
double QXChatViewController::barHeightForTextHeight(double textHeight) {
  const double h = std::min<double>(std::max<double>(textHeight, kChatInputTextViewMinHeight),
                                    kChatInputTextViewMaxHeight);
  return kBarHeight + (h - kChatInputTextViewMinHeight);
}

// Run from viewDidLoad after the list was added, so that the bar and the panel are drawn over it.
void QXChatViewController::createInputView() {
  const double H = LayoutHeight(), W = LayoutWidth();
  std::weak_ptr<ViewController> weak = weak_from_this();
  inputView = View::make<View>(Rect(0, H - kChrome - kBarHeight, W, kBarHeight));
  inputView->setBackgroundColor(Color::rgb255(239, 239, 239));
  inputView->setUserInteractionEnabled(true);

  commitBtn = std::make_shared<Button>(Rect(255, 8, 55, 29));
  commitBtn->setTitle(qx::Bundle::Main().LocalizedString("menusend", ""));
  commitBtn->titleLabel()->setFont(Font::systemFont(16));
  commitBtn->setTitleColor(Color::whiteColor());
  commitBtn->setTitleColor(Color::darkGray(), StateDisabled);
  commitBtn->setBackgroundImage(Image::named("sendreply_btn_nor"));
  commitBtn->setBackgroundImage(Image::named("sendreply_btn_dis"), StateDisabled);
  commitBtn->addTarget(this, TouchUpInside, [weak](Control&) {
    if (auto self = Strong(weak)) self->sendMessage();
  });
  commitBtn->setEnabled(false);
  inputView->addSubview(commitBtn);

  addToolsButton = std::make_shared<Button>(Rect(8, 10, 25, 25));
  addToolsButton->setImage(Image::named("interact_tools_add_normal"));
  addToolsButton->setAdjustsImageWhenHighlighted(false);
  addToolsButton->setTransform(kRestPose);
  addToolsButton->addTarget(this, TouchUpInside, [weak](Control& c) {
    if (auto self = Strong(weak)) self->toolsButtonPressed(static_cast<Button&>(c));
  });
  inputView->addSubview(addToolsButton);

  inputTextView = View::make<FLXFluidTextView>(Rect(70, 8, 175, kChatInputTextViewMinHeight));
  inputTextView->setTextViewDelegate(this);
  inputTextView->setBackgroundColor(Color::whiteColor());
  inputTextView->setFont(Font::systemFont(15));
  inputTextView->setTextAlignment(TextAlignment::Left);
  inputTextView->setReturnKeyType(ReturnKeyType::Done);
  inputTextView->setTextContainerInset(EdgeInsets(5, 0, 5, 0));
  inputTextView->setMaximumNumberOfLines(3);
  inputTextView->setMinimumNumberOfLines(1);
  inputTextView->setBorderColor(Color::rgb255(133, 133, 133));
  inputTextView->setBorderWidth(0.5);
  inputTextView->setCornerRadius(3);
  inputTextView->setClipsToBounds(true);

  avatarBtn = std::make_shared<Button>(Rect(40, 10, 25, 25));
  avatarBtn->setImage(Image::named("interact_emoji_btn_normal"));
  avatarBtn->addTarget(this, TouchUpInside, [weak](Control& c) {
    if (auto self = Strong(weak)) self->avatarBtnPressed(static_cast<Button&>(c));
  });
  inputView->addSubview(avatarBtn);
  inputView->addSubview(inputTextView);

  // Starts hidden at y H, past the end of the usable area at H - 64, until showFaceView slides it
  // up to H - 64 - 216.
  faceBoardView = View::make<View>(Rect(0, H, W, kPanelHeight));
  faceBoardView->setBackgroundColor(Color::rgb255(230, 230, 230));
  faceBoardView->setHidden(true);
  // A shared board may still be set up for the chat that used it before, so frame, delegate and
  // text view are all set anew. As delegate this screen hears of the board's edits in
  // textViewDidChange and can enable the send button.
  faceBoard->setFrame(faceBoardView->bounds());
  faceBoard->setBackgroundColor(Color::clear());
  faceBoard->setDelegate(this);
  faceBoard->setInputTextView(inputTextView.get());
  faceBoard->setHidden(true);
  toolsView = View::make<ImageView>(faceBoardView->bounds());
  toolsView->setBackgroundColor(Color::clear());
  toolsView->setUserInteractionEnabled(true);
  // The buttons stand at x 15 and 95; the tag, 0 or 1, picks the library or the camera in
  // doButtonPressed.
  for (int i = 0; i < 2; ++i) {
    auto tool = std::make_shared<QXButton>(Rect(15 + i * (50 + 30), 20, 50, 50));
    tool->setTag(i);
    tool->setImage(Image::named("interact_tools_" + std::to_string(i)));
    tool->setOnClickListener([weak](QXButton& b) {
      if (auto self = Strong(weak)) self->doButtonPressed(b.tag());
    });
    toolsView->addSubview(tool);
  }
  view()->addSubview(inputView);
  faceBoardView->addSubview(faceBoard);
  faceBoardView->addSubview(toolsView);
  view()->addSubview(faceBoardView);
}

// Judges by the bar's position, not by the keyboard: true when the bar's lower edge is at H - 64
// or below. A raised emoji or tools panel therefore gives false, and a keyboard of height 0 gives
// true.
bool QXChatViewController::keyBoardHide() const {
  return !inputView || inputView->frame().maxY() >= LayoutHeight() - kChrome;
}

// Tells how far the last row would lie under the raised bar. With H 568, a bar of 45 and a
// keyboard of 216, the free space ends at 568 - 64 - 45 - 216 = 243. A last row ending at 200
// gives 0, one at 300 gives 57, and one at 600 gives the cap of 216. The known keyboard height is
// used even while a panel is up.
double QXChatViewController::keyBoardFromLastCell_distance() {
  const int rows = chatTableViewList->numberOfRowsInSection(0);
  if (rows == 0) return 0;
  const Rect last = chatTableViewList->rectForRowAtIndexPath(IndexPath(0, rows - 1));
  const double barH = inputView ? inputView->frame().height() : kBarHeight;
  const double L = LayoutHeight() - kChrome - barH - keyBoardHieght;
  const double D = L - last.maxY();
  if (D >= 0) return 0;
  if (-D >= keyBoardHieght) return barH - kBarHeight + keyBoardHieght;
  return -D;
}

void QXChatViewController::slideViewToY(View* view, double y) {
  Rect f = view->frame();
  f.origin.y = y;
  view->setFrame(f);
}

void QXChatViewController::moveViewToYIn(double, double y, View* view) {
  if (!view) return;
  View::animate(0.25, [view, y] { slideViewToY(view, y); });
}

void QXChatViewController::setListY(double y) {
  Rect l = chatTableViewList->frame();
  l.origin.y = y;
  chatTableViewList->setFrame(l);
}

bool QXChatViewController::isOnTop() const {
  NavigationController* nav = navigationController();
  if (!nav) return false;
  const ViewController* top = nav->topViewController();
  if (top == this) return true;
  // A chat embedded as a page of another screen counts while that screen is on top and the
  // page is shown.
  return parentViewController() && parentViewController() == top && isViewLoaded() &&
         const_cast<QXChatViewController*>(this)->view()->window() &&
         !const_cast<QXChatViewController*>(this)->view()->isHidden();
}

void QXChatViewController::keyboardWillShow(double height) {
  if (!isOnTop()) return;
  if (currItem && shareAlertHide) return;
  // Stored first, because the bar's new position and the overlap below are both reckoned from it.
  if (height >= 0) keyBoardHieght = static_cast<float>(height);
  const double H = LayoutHeight();
  iskeyBoardShow = true;
  moveViewToYIn(0.25, H - kChrome - inputView->frame().height() - keyBoardHieght, inputView.get());
  const double d = keyBoardFromLastCell_distance();
  if (d != 0) {
    // The block captures locals by reference, so it relies on View::animate running it before
    // returning. The list takes its resting height and is shifted up; a bar that has grown is
    // already counted in d.
    View::animate(0.3, [&] {
      Rect l = chatTableViewList->frame();
      l.origin.y = -std::abs(d);
      l.size.height = H - kChrome - kBarHeight;
      chatTableViewList->setFrame(l);
    });
    scrollToBottomAnimated(false);
  }
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  // Only the first real height is stored; later ones change keyBoardHieght for this screen alone.
  // viewDidLoad reads the stored one for the next chat.
  if (defaults.GetDouble(kKeyBoardHeightKey, 0) == 0 && height > 0) {
    defaults.SetDouble(kKeyBoardHeightKey, keyBoardHieght);
    defaults.Synchronize();
  }
}

// Answers the field's height notice, not each typed letter. The first change after a draft was
// filled in is applied at once; then hasDraft drops and later ones are animated.
void QXChatViewController::textviewdidChange() {
  handlerTextHeightWithAnimations(!hasDraft);
  if (!draft.empty() && hasDraft) hasDraft = false;
}

void QXChatViewController::handlerTextHeightWithAnimations(bool animated) {
  if (animated)
    View::animate(0.3, [this] { handlerTextHeight(); });
  else
    handlerTextHeight();
}

void QXChatViewController::handlerTextHeight() {
  if (!inputView || !inputTextView) return;
  const double H = LayoutHeight(), B = H - kChrome;
  const double textH = std::min<double>(inputTextView->contentSize().height, kChatInputTextViewMaxHeight);
  const double barH = barHeightForTextHeight(textH);
  // Read before the bar's frame changes, since keyBoardHide looks at that frame.
  const bool atRest = keyBoardHide();
  Rect f = inputView->frame();
  f.size.height = barH;
  Rect t = inputTextView->frame();
  t.size.height = std::max<double>(textH, kChatInputTextViewMinHeight);
  // The field scrolled to its caret while it was still short (its height notice arrives
  // after the text changed): what it shows now starts at its top unless the text is taller
  // than the field can grow.
  const double maxOffset = std::max(0.0, inputTextView->contentSize().height - t.size.height);
  const auto fitOffset = [&] {
    const Point o = inputTextView->contentOffset();
    if (o.y > maxOffset) inputTextView->setContentOffset(Point(o.x, maxOffset));
  };
  if (avatarBtn->isSelected()) {
    f.origin.y = B - kPanelHeight - barH;
    inputView->setFrame(f);
    inputTextView->setFrame(t);
    fitOffset();
    const double d = keyBoardFromLastCell_distance();
    // The overlap was reckoned with the keyboard's height. When that is over 216, the list is let
    // down again by 36: a d of 253 gives -217. With 216 or less the list rises by the full d.
    if (d != 0) setListY(keyBoardHieght > kPanelHeight ? kTallKeyboardShift - std::abs(d) : -std::abs(d));
  } else if (!atRest) {
    f.origin.y = B - barH - keyBoardHieght;
    inputView->setFrame(f);
    inputTextView->setFrame(t);
    fitOffset();
    const double d = keyBoardFromLastCell_distance();
    if (d != 0) setListY(-std::abs(d));
  } else {
    f.origin.y = B - barH;
    inputView->setFrame(f);
    inputTextView->setFrame(t);
    fitOffset();
    // Nothing covers the list here; d only tells whether the rows reach down so far that the list
    // must be fitted to end at the bar.
    const double d = keyBoardFromLastCell_distance();
    Rect l = chatTableViewList->frame();
    if (d != 0) {
      l.origin.y = 0;
      l.size.height = H - barH - kChrome;
      chatTableViewList->setFrame(l);
    } else if (l.maxY() < f.y()) {
      // A bar that shrank would leave a band between the list and itself.
      l.size.height = f.y() - l.y();
      chatTableViewList->setFrame(l);
    }
  }
  scrollToBottomAnimated(false);
}

void QXChatViewController::tapPressed() {
  if (!inputView) return;
  const double H = LayoutHeight();
  avatarBtn->setSelected(false);
  addToolsButton->setSelected(false);
  View::animate(0.3, [this] { addToolsButton->setTransform(kRestPose); });
  avatarBtn->setImage(Image::named("interact_emoji_btn_normal"));
  hideFaceView();
  inputTextView->resignFirstResponder();
  iskeyBoardShow = false;
  const double barH = inputView->frame().height();
  // Asked before the bar is moved below, since the answer comes from its position; when the bar
  // was down already, the list is left alone. A long text left in the field keeps the bar tall:
  // with H 568 and a bar of 56 the list becomes 568 - 56 - 64 = 448 high.
  if (!keyBoardHide()) {
    View::animate(0.3, [&] {
      Rect l = chatTableViewList->frame();
      l.origin.y = 0;
      l.size.height = H - barH - kChrome;
      chatTableViewList->setFrame(l);
    });
    scrollToBottomAnimated(false);
  }
  moveViewToYIn(0.25, H - kChrome - barH, inputView.get());
}

bool QXChatViewController::shouldChangeTextInRange(TextView& tv, TextRange, const std::string& replacement) {
  // A lone line break is refused on both paths below, so typing one never adds it to the text. A
  // pasted text that merely contains one does not equal "\n" and is let through.
  if (replacement == "\n") {
    // A desktop keyboard's Enter sends, as desktop chats do, when the send button would; the
    // phone's return key closes the keyboard.
    if (!OnScreenKeyboard()) {
      if (commitBtn && commitBtn->isEnabled()) sendMessage();
      return false;
    }
    tv.endEditing(true);
    tapPressed();
    return false;
  }
  return true;
}

void QXChatViewController::textViewDidBeginEditing(TextView&) {
  avatarBtn->setSelected(false);
  addToolsButton->setSelected(false);
  avatarBtn->setImage(Image::named("interact_emoji_btn_normal"));
  View::animate(0.3, [this] { addToolsButton->setTransform(kRestPose); });
}

// Also called by the emoji board after its own edits, so a tapped emoji enables the button too. A
// text of spaces counts as text.
void QXChatViewController::textViewDidChange(TextView& tv) {
  if (commitBtn) commitBtn->setEnabled(!tv.text().empty());
}

// ---- Panels.

void QXChatViewController::avatarBtnPressed(Button& sender) {
  const bool tools = &sender == addToolsButton.get();
  // Toggled first, so isSelected further down is the new state: true means that this button now
  // opens its panel. The two bar buttons share this method and are told apart by address.
  sender.setSelected(!sender.isSelected());
  auto toolsPose = [this](const AffineTransform& t) {
    View::animate(0.3, [this, t] { addToolsButton->setTransform(t); });
  };
  auto showTools = [&] {
    toolsView->setHidden(false);
    faceBoard->setHidden(true);
  };
  auto showEmoji = [&] {
    toolsView->setHidden(true);
    faceBoard->setHidden(false);
  };
  if (keyBoardHide()) {
    if (tools) {
      showTools();
      toolsPose(kOpenPose);
    } else {
      showEmoji();
      avatarBtn->setImage(Image::named("interact_keyboard_btn_normal"));
    }
    showFaceView();
    return;
  }
  // The panel is raised before the field gives up the keyboard. The hide notice that follows moves
  // nothing, so the bar stays on the panel. The other button is released, as the two share one
  // panel.
  if (sender.isSelected()) {
    showFaceView();
    inputTextView->resignFirstResponder();
    if (tools) {
      showTools();
      avatarBtn->setSelected(false);
      avatarBtn->setImage(Image::named("interact_emoji_btn_normal"));
      toolsPose(kOpenPose);
    } else {
      showEmoji();
      addToolsButton->setSelected(false);
      avatarBtn->setImage(Image::named("interact_keyboard_btn_normal"));
      toolsPose(kRestPose);
    }
    return;
  }
  if (tools) {
    avatarBtn->setSelected(false);
    // Both flags are needed: toolsView is not hidden at creation, and its own flag stays as it was
    // while the whole panel is hidden. If the tools are showing, this press hands back to the
    // keyboard through becomeFirstResponder.
    if (!toolsView->isHidden() && !faceBoardView->isHidden()) {
      inputTextView->becomeFirstResponder();
      toolsPose(kRestPose);
    } else {
      inputTextView->resignFirstResponder();
      showTools();
      avatarBtn->setImage(Image::named("interact_emoji_btn_normal"));
      toolsPose(kOpenPose);
    }
    return;
  }
  addToolsButton->setSelected(false);
  if (!faceBoard->isHidden() && !faceBoardView->isHidden()) {
    inputTextView->becomeFirstResponder();
    avatarBtn->setImage(Image::named("interact_emoji_btn_normal"));
  } else {
    showEmoji();
    toolsPose(kRestPose);
  }
}

void QXChatViewController::showFaceView() {
  const double H = LayoutHeight(), B = H - kChrome;
  // Made visible before it slides. With H 568 the panel's top lands at 288 and a 45-point bar at
  // 243, so the two meet.
  faceBoardView->setHidden(false);
  View::animate(0.3, [&] {
    moveViewToYIn(0.25, B - kPanelHeight - inputView->frame().height(), inputView.get());
    slideViewToY(faceBoardView.get(), B - kPanelHeight);
  });
  const double d = keyBoardFromLastCell_distance();
  if (d != 0) {
    View::animate(0.3, [&] {
      setListY(keyBoardHieght > kPanelHeight ? kTallKeyboardShift - std::abs(d) : -std::abs(d));
    });
    scrollToBottomAnimated(false);
  }
}

void QXChatViewController::hideFaceView() {
  const double H = LayoutHeight();
  // The completion may run after the screen has gone, so it holds the panel weakly and takes H by
  // value.
  std::weak_ptr<View> panel = faceBoardView;
  View::animate(
      0.3,
      [this, H] {
        slideViewToY(faceBoardView.get(), H);
        addToolsButton->setTransform(kRestPose);
      },
      [panel, H](bool) {
        // Brought up again meanwhile: it stays.
        if (auto p = panel.lock(); p && p->frame().origin.y >= H) p->setHidden(true);
      });
}

// ---- Sending.

void QXChatViewController::sendMessage() {
  // Taken before the field is cleared. The button and a desktop Enter both need the button enabled
  // to get here, which keeps empty texts out.
  const std::string text = inputTextView->text();
  inputTextView->setText("");
  commitBtn->setEnabled(false);
  sendMessageWithContent(text);
}

void QXChatViewController::sendMessageWithContent(const std::string& text) {
  // Set even if no message can be made; writeConversationEntry looks at it before it inserts a
  // room's entry. A null message is dropped without a notice.
  didSendMessage_ = true;
  clearInputOnChange_ = true;
  QXBaseItem* message = QXMsgPackageUtils::packageMessageWithContent(text, chatType, toName, toJid);
  if (message) QXMsgManager::manager()->sendMessage(message);
}

namespace {

void SetWindowTint(const Color& c) {
  if (Device::systemVersionNumber() < 7.0) return;
  if (qx::ui::Window* window = QXChatShell::Window()) window->setTintColor(c);
}

}  // namespace

void QXChatViewController::doButtonPressed(int tag) {
  if (tag != 0 && tag != 1) return;
  const auto source = tag == 0 ? ImagePickerSourceType::PhotoLibrary : ImagePickerSourceType::Camera;
  if (tag == 1 && !ImagePickerController::isSourceTypeAvailable(source)) {
    AlertView::create("Error accessing photo library", "Device does not support a photo library", "ok!")
        ->show();
    return;
  }
  auto picker = ViewController::make<ImagePickerController>(source);
  picker->setDelegate(this);
  picker->setAllowsEditing(false);
  if (tag == 0) SetWindowTint(Color::whiteColor());
  // The preview is pushed onto the picker's own stack.
  auto nav = ViewController::make<QXNavigationController>(picker);
  presentViewController(nav, true);
}

void QXChatViewController::imagePickerDidFinishPicking(ImagePickerController& picker,
                                                       const ImagePtr& original) {
  chatTableViewList->reloadData();
  NavigationController* nav = picker.navigationController();
  // A library picture goes to the preview first, which reports back through its delegate, this
  // screen. A camera shot, or a picker without a navigation stack, skips the preview and is sent
  // directly.
  if (picker.sourceType() == ImagePickerSourceType::PhotoLibrary && nav) {
    nav->navigationBar()->setHidden(false);
    nav->navigationBar()->setTranslucent(false);
    auto preview = ViewController::make<QXImagePreviewViewController>();
    preview->selectedImage = original;
    preview->setTitle("预览");
    preview->delegate = std::static_pointer_cast<QXChatViewController>(shared_from_this());
    nav->pushViewController(preview, true);
    return;
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  ImagePtr shot = original;
  // Runs once the picker has been dismissed; the shot is held by its own pointer, as the picker
  // may be destroyed by then.
  auto done = [weak, shot] {
    if (auto self = Strong(weak)) self->didSendMessage(shot);
  };
  ViewController* presented = nav ? static_cast<ViewController*>(nav) : &picker;
  presented->dismissViewController(true, done);
}

void QXChatViewController::imagePickerControllerDidCancel(ImagePickerController& picker) {
  NavigationController* nav = picker.navigationController();
  (nav ? static_cast<ViewController*>(nav) : &picker)->dismissViewController(true);
  SetWindowTint(Color::rgb255(26, 108, 195));
}

void QXChatViewController::didSendMessage(const ImagePtr& image) {
  if (!image) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The file is made first and its path arrives in the callback, which holds the chat weakly
  // because it may be closed by then.
  QXFileUtils::makeAndFetchOriginalWithImage(*image, [weak](const std::string& path, bool vertical) {
    if (auto self = Strong(weak)) self->sendMessageWithImage(path, vertical);
  });
}

void QXChatViewController::sendMessageWithImage(const std::string& path, bool vertical) {
  didSendMessage_ = true;
  QXBaseItem* message =
      QXMsgPackageUtils::packageMessageWithImage(path, chatType, toName, toJid, vertical);
  if (message) QXMsgManager::manager()->sendMessage(message);
}

// The item is chosen as in showShareAlert, currItem first; one of the two must be set.
void QXChatViewController::sendShareWithText(const std::string& words) {
  didSendMessage_ = true;
  QXBaseItem* share =
      currItem ? QXMsgPackageUtils::packageMessageWithCourse(currItem.get(), chatType, toName, toJid)
               : QXMsgPackageUtils::packageMessageWithQa(currQaItem.get(), chatType, toName, toJid);
  if (share) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // States 1 and -1 have a notice each; another state closes the flow in silence.
    QXMsgManager::manager()->sendMessage(share, [weak](int state) {
      auto self = Strong(weak);
      if (!self) return;
      auto shown = [state] {
        if (state == 1) tool::ShowAlert("分享成功");
        else if (state == -1) tool::ShowAlert("分享失败");
      };
      // The share flow was presented as a whole; without a presenter only the notice shows.
      NavigationController* nav = self->navigationController();
      // The notice waits for the end of the dismissal, so it is not taken away with the flow.
      if (nav && nav->presentingViewController())
        nav->dismissViewController(true, shown);
      else
        shown();
    });
  }
  // The words follow at once without waiting for the share's outcome, and go out even if the share
  // could not be made.
  if (!words.empty()) sendMessageWithContent(words);
}
