// QXChatViewController, setup and life: the table, the title and room joining on every
// appearance, the share alert, the right bar button, and the conversation entry written back
// whenever the screen stops being on top. The training room's password goes to the join and
// never into a log line.
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"

#include <cstdlib>

#include "iphone/Classes/Common/FLXFluidTextView.h"
#include "iphone/Classes/Common/FaceView/FaceBoard.h"
#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXChatShell.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/SingleChat/QXPersonDetailyViewController.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/onscreen.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// Gives the text field's height range: 29 to 59 points from system 7.0 on, 32 to 68 before. The
// field can thus grow by 30 or 36 points, and barHeightForTextHeight adds that growth to the bar.
int InputHeightFor(bool min) {
  const bool seven = Device::systemVersionNumber() >= 7.0;
  return min ? (seven ? 29 : 32) : (seven ? 59 : 68);
}

qx::store::Context* Ctx() {
  return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
}

void SaveContext() {
  if (qx::store::Context* ctx = Ctx()) {
    std::string error;
    ctx->Save(&error);  // a failed save leaves the entry as it was; nothing more to do
  }
}

}  // namespace

// Both bounds are computed during program start-up, so a static initialiser in another source file
// must not rely on them: it could still read 0.
const int kChatInputTextViewMinHeight = InputHeightFor(true);
const int kChatInputTextViewMaxHeight = InputHeightFor(false);

double QXChatViewController::LayoutHeight() {
  return Device::isPad() ? 768 : Screen::bounds().height();
}
double QXChatViewController::LayoutWidth() { return Device::isPad() ? 1024 : 320; }

QXChatViewController::QXChatViewController() {
  const double W = LayoutWidth(), H = LayoutHeight();
  // The list ends where the resting input bar begins: with a height of 568 it is 568 - 45 - 64 =
  // 459 points tall, and createInputView puts the bar at y 459.
  chatTableViewList = View::make<TableView>(Rect(0, 0, W, H - kBarHeight - kChrome), TableViewStyle::Plain);
  chatTableViewList->setBackgroundColor(Color::rgb255(236, 238, 238));
  chatTableViewList->setDataSource(this);
  chatTableViewList->setDelegate(this);
  chatTableViewList->setSeparatorStyle(TableViewSeparatorStyle::None);
  faceBoard = QXChatShell::SharedFaceBoard();
  // Each chat borrows its text view to the board; without a shared board it has its own.
  if (!faceBoard) faceBoard = View::make<FaceBoard>();
  mcount = kPageSize;
}

// The table, text view and emoji board are given this screen as a bare pointer and may be kept
// alive by others, so each link is cut here before the members go. The application's shared board
// does outlive the chat. The notice handlers capture a bare this as well and must not stay
// registered.
QXChatViewController::~QXChatViewController() {
  OnScreen::Hide(this);
  qx::NotificationCenter::Default().RemoveObserver(this);
  if (fetched_) fetched_->SetDelegate(nullptr);
  if (chatTableViewList) {
    chatTableViewList->setDataSource(nullptr);
    chatTableViewList->setDelegate(nullptr);
  }
  if (tv) tv->setDelegate(nullptr);
  if (faceBoard) {
    faceBoard->setDelegate(nullptr);
    faceBoard->setInputTextView(nullptr);
  }
  if (inputTextView) inputTextView->setTextViewDelegate(nullptr);
}

void QXChatViewController::initWithTBrowserItem(const TBrowserItem* item) {
  currItem = item ? std::make_unique<TBrowserItem>(*item) : nullptr;
}

void QXChatViewController::initWithTQaItem(const TQAItem* item) {
  currQaItem = item ? std::make_unique<TQAItem>(*item) : nullptr;
}

// ---- Life.

void QXChatViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  // A stored 0 means that no keyboard height has been seen yet; the panel's 216 points then stand
  // in until keyboardWillShow learns a real one.
  const double stored = qx::UserDefaults::Standard().GetDouble(kKeyBoardHeightKey, 0);
  keyBoardHieght = stored > 0 ? static_cast<float>(stored) : static_cast<float>(kPanelHeight);
  view()->addSubview(chatTableViewList);
  // The list is raised above the board and the keyboard by moving it up: what goes above the
  // screen's own area would be drawn over the bars.
  view()->setClipsToBounds(true);
  // Counting one past the page tells whether anything older exists without counting everything.
  // With exactly 20 messages no header is made; with 21 or more the count stops at 21 and the
  // header goes in just above the first row.
  if (countUpTo(kPageSize + 1) > kPageSize) {
    const double h = chatTableViewList->frame().height();
    tv = View::make<RefreshHeaderView>(Rect(0, -h, chatTableViewList->frame().width(), h));
    tv->setBackgroundColor(Color::clear());
    tv->setDelegate(this);
    chatTableViewList->addSubview(tv);
  }
  createInputView();
  if (currItem || currQaItem) showShareAlert();
  scrollToBottomAnimated(false);

  // A weak pointer, since tap_ belongs to this screen and a strong capture would keep both alive
  // for ever. It is taken here because weak_from_this gives nothing during construction.
  std::weak_ptr<ViewController> weak = weak_from_this();
  tap_ = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
    if (auto self = std::static_pointer_cast<QXChatViewController>(weak.lock())) self->tapPressed();
  });
  // Buttons inside the cells keep their taps.
  tap_->shouldBegin = [](GestureRecognizer& g) {
    // The touched view can lie inside a button, so the walk goes up through its parents as far as
    // the list. One Button on the way refuses the tap; touching nothing lets it begin.
    View* v = g.view() ? g.view()->hitTest(g.locationIn(g.view())) : nullptr;
    for (View* p = v; p && p != g.view(); p = p->superview())
      if (dynamic_cast<Button*>(p)) return false;
    return true;
  };
  tap_->setCancelsTouchesInView(false);
  chatTableViewList->addGestureRecognizer(tap_);

  auto right = std::make_shared<Button>(Rect(0, 10, 40, 24));
  right->setImageEdgeInsets(EdgeInsets(0, 18, 0, 0));
  const bool room = chatType == 1;
  right->setImage(Image::named(room ? "interact_group_btn_normal" : "interact_person_btn_normal"));
  right->setImage(Image::named(room ? "interact_group_btn_highlight" : "interact_person_btn_highlight"),
                  StateHighlighted);
  right->addTarget(this, TouchUpInside, [weak](Control&) {
    if (auto self = std::static_pointer_cast<QXChatViewController>(weak.lock())) self->gotoAddGroupPage();
  });
  rightButtton = right;
  if (!isTrainChat) navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(right));
  if (room) iconDictionary = std::make_unique<std::map<std::string, std::string>>();
}

// Needs currItem or currQaItem to be set, as viewDidLoad checks. When both are, currItem is shown,
// and sendShareWithText makes the same choice, so the card and the message agree.
void QXChatViewController::showShareAlert() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto alert = View::make<QXAlertView>("", "", "取消", "发送", [weak](int tag, QXAlertView& a) {
    auto self = std::static_pointer_cast<QXChatViewController>(weak.lock());
    if (!self) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
      return;
    }
    // Cancelling leaves the chat as well as the alert and sends nothing; any other tag sends.
    if (tag == QXAlertView::kCancelTag) {
      if (NavigationController* nav = self->navigationController()) nav->popViewController(true);
      return;
    }
    self->sendShareWithText(a.textfield() ? a.textfield()->text() : std::string());
  });
  alert->setDisabledOutSide(true);
  ViewPtr card;
  if (currItem) {
    card = alert->customShareViewWithTitle(currItem->title, currItem->description, currItem->thumbs,
                                           false);
  } else {
    card = alert->customShareViewWithTitle(currQaItem->questioner_fullname + "的问题",
                                           currQaItem->question, currQaItem->thumburl, true);
  }
  alert->setCustomView(card);
  alert->show();
  shareAlert = alert;
  // Despite its name the flag says that the alert has been put up. It keeps viewWillAppear from
  // filling in a draft and, together with currItem, stops keyboardWillShow from moving the bar for
  // the alert's own keyboard.
  shareAlertHide = true;
}

void QXChatViewController::joinRoomOnAppear() {
  if (chatType == 1 && isTrainChat) {
    if (!password.empty() && !toJid.empty())
      QXGroupManager::managerDelegate()->joinWithJid(toJid, password, [](const std::string&) {});
    if (titleLabel) titleLabel->setText(toName);
    return;
  }
  if (chatType == 1) {
    auto* room = static_cast<QXGroupItem*>(QXCoreDataUtils::fetchManagedObject(
        QXGroupItem::Desc().name, "roomJID == %@", {toJid}));
    // Besides the join data the stored room supplies its name, which then also goes into outgoing
    // messages and the conversation entry.
    if (room) {
      // An unset joined mark counts as 0, not joined. A room stored without a password is not
      // joined from here.
      if (!room->isJoined().value_or(0) && !room->password().empty() && !room->roomJID().empty())
        QXGroupManager::managerDelegate()->joinWithJid(room->roomJID(), room->password());
      // A room missing from the cache keeps the opener's name.
      toName = room->roomName();
    }
    if (titleLabel) titleLabel->setText(toName);
    return;
  }
  if (titleLabel) titleLabel->setText(toName);
}

// observing_ pairs with viewWillDisappear, which removes the handlers and clears it. Two
// appearances without a disappearance between them would otherwise register each handler twice.
void QXChatViewController::registerNotices() {
  if (observing_) return;
  observing_ = true;
  auto& nc = qx::NotificationCenter::Default();
  nc.AddObserver(this, kKeyboardWillShowNotification, [this](const qx::Notification& n) {
    // A frame of height 0 is a keyboard that covers nothing (a desktop's), not a missing one.
    double h = -1;
    // The end frame is preferred to the height sent as text. When the notice has neither, h stays
    // at -1 and keyboardWillShow keeps the height it knew.
    if (n.userInfo.count(kKeyboardFrameEndKey)) {
      h = KeyboardEndFrame(n.userInfo).height();
    } else if (auto it = n.userInfo.find(kKeyboardHeightKey); it != n.userInfo.end()) {
      h = std::atof(it->second.c_str());
    }
    keyboardWillShow(h);
  });
  // dismissKeyboard has an empty body, so a hide notice moves nothing. That lets avatarBtnPressed
  // trade the keyboard for a panel while the bar stays up; tapPressed is what brings it down.
  nc.AddObserver(this, kKeyboardWillHideNotification, [this](const qx::Notification&) { dismissKeyboard(); });
  nc.AddObserver(this, kUpdateIcon, [this](const qx::Notification& n) { updateUserIcon(n.object); });
  nc.AddObserver(this, FLXFluidTextView::kHeightConstraintDidChangeNotification,
                 [this](const qx::Notification& n) {
                   if (n.object == inputTextView.get()) textviewdidChange();
                 });
}

void QXChatViewController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  joinRoomOnAppear();
  // Registered before the draft is put in, so the height change that a draft of several lines
  // causes reaches textviewdidChange.
  registerNotices();
  OnScreen::Show(this, kOnScreenKind, toJid);
  if (!hasDraft && !draft.empty() && !shareAlertHide && inputTextView) {
    // Set before setText, so that textviewdidChange resizes the bar without animation and then
    // clears the flag.
    hasDraft = true;
    inputTextView->setText(draft);
    commitBtn->setEnabled(true);
  }
}

void QXChatViewController::viewDidDisappear(bool animated) {
  OnScreen::Hide(this);
  QXViewController::viewDidDisappear(animated);
}

void QXChatViewController::updateUserIcon(const void* userItem) {
  if (!iconDictionary || !userItem) return;
  // The intake posts the stored profile itself; only its address and picture are read.
  auto* user = static_cast<const QXUserItem*>(userItem);
  auto it = iconDictionary->find(user->jid());
  if (it != iconDictionary->end()) it->second = user->icon();
}

void QXChatViewController::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  // Puts the bar and panels back but leaves the typed text in the field, where
  // writeConversationEntry then finds the draft.
  tapPressed();
  qx::NotificationCenter::Default().RemoveObserver(this);
  observing_ = false;
  writeConversationEntry();
}

// Shares get a label, a space and their title or question, so a course titled "Unit 3" gives the
// share label followed by " Unit 3". If the part is null, the label and the space remain. A
// picture gives a label alone, and other types give their content.
std::string QXChatViewController::lastMessageSummary(const qx::store::Object* message) {
  if (!message) return std::string();
  QXMsgBlock& b = *QXMsgBlock::sharedInstance();
  switch (b.type(message)) {
    case 10: {
      auto part = b.coursemessage(message);
      return qx::LocalizedString("interact_lastmsg_share") + " " +
             (part ? part->title() : std::string());
    }
    case 12: {
      auto part = b.qamessage(message);
      return qx::LocalizedString("interact_lastmsg_share") + " " +
             (part ? part->question() : std::string());
    }
    case 11:
      return qx::LocalizedString("interact_lastmsg_image");
    default:
      return b.content(message);
  }
}

void QXChatViewController::writeConversationEntry() {
  qx::store::Context* ctx = Ctx();
  if (!ctx || (chatType != 0 && chatType != 1)) return;
  const int total = countUpTo(1);
  // Called for its effect: it makes the query again if resetQuery dropped it, so that rows_ is
  // filled. The last row is then the newest message.
  fetchedResultsController();
  qx::store::Object* last = rows_.empty() ? nullptr : rows_.back();
  const std::string summary = lastMessageSummary(last);
  const std::string text = inputTextView ? inputTextView->text() : std::string();
  XMPPChatMessageCoreDataStorage* storage = XMPPChatMessageCoreDataStorage::sharedInstance();
  const double now = static_cast<double>(qx::Clock::WallSeconds());

  // The send time is first that of the last message, then the present when a draft is waiting. An
  // empty field and no stored messages delete the entry; an empty field with messages clears the
  // old draft.
  auto updateExisting = [&](QXDialogueItem* entry) {
    entry->setUnread(0);
    if (last) {
      entry->setLastMessage(summary);
      entry->setSendTime(QXMsgBlock::sharedInstance()->sendTime(last));
    }
    if (text.empty() && total == 0) {
      ctx->Delete(entry);
    } else {
      if (!text.empty()) entry->setSendTime(now);
      entry->setDraft(text);
    }
    SaveContext();
    QXCoreDataUtils::updateBadgeValueWithTabBar(nullptr);
  };

  if (chatType == 0) {
    QXDialogueItem* entry = storage->dialogueItemExistForJid(toJid);
    if (entry) return updateExisting(entry);
    if (text.empty() && !last) return;
    auto* d = ctx->Insert<QXDialogueItem>();
    d->setFromJID(toJid);
    d->setFromName(toName);
    d->setIcon(icon);
    d->setFlag(0);
    d->setFromID(toUid);
    if (last) d->setLastMessage(summary);
    d->setDraft(text);
    d->setSendTime(now);
    SaveContext();
    return;
  }

  if (!isTrainChat &&
      !QXCoreDataUtils::existManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {toJid})) {
    // The user is no longer in the room: nothing is written, but what was read is read.
    QXDialogueItem* entry = storage->dialogueItemExistForRoomJid(toJid);
    if (entry && entry->unread() != 0) {
      entry->setUnread(0);
      SaveContext();
      QXCoreDataUtils::updateBadgeValueWithTabBar(nullptr);
    }
    return;
  }
  QXDialogueItem* entry = storage->dialogueItemExistForRoomJid(toJid);
  if (entry) {
    entry->setRoomName(toName);
    if (isTrainChat) {
      entry->setRoomJID(toJid);
      entry->setPassword(password);
    }
    return updateExisting(entry);
  }
  // A room gets a new entry only after this screen sent something; reading it or typing a draft is
  // not enough.
  if (!didSendMessage_ || (text.empty() && !last)) return;
  auto* d = ctx->Insert<QXDialogueItem>();
  d->setRoomName(toName);
  d->setRoomJID(toJid);
  d->setFromJID(QXSettings::GetInstance()->GetXMPPJid());
  d->setFlag(1);
  if (auto* room = static_cast<QXGroupItem*>(QXCoreDataUtils::fetchManagedObject(
          QXGroupItem::Desc().name, "roomJID == %@", {toJid}))) {
    d->setRoomID(room->roomID());
    d->setPassword(room->password());
    d->setIcon(room->icon());
  }
  // Comes after the lookup, so that the opener's password wins over a stored one.
  if (isTrainChat) d->setPassword(password);
  d->setDraft(text);
  if (last) d->setLastMessage(summary);
  d->setSendTime(now);
  SaveContext();
}

void QXChatViewController::gotoBack() {
  // Taken before the pop, which may drop the stack's hold on this screen while the method is still
  // running.
  auto self = std::static_pointer_cast<QXChatViewController>(shared_from_this());
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
  // The timer keeps the screen until it has posted.
  qx::RunLoop::Main().AddTimer(kStopSendDelay, [self] { self->delayStopAllSending(); });
}

void QXChatViewController::delayStopAllSending() {
  qx::NotificationCenter::Default().Post(kStopSend);
}

void QXChatViewController::gotoAddGroupPage() {
  if (QXGlobal::TheOne()->IsOffline()) {
    tool::ShowError(-1);
    return;
  }
  NavigationController* nav = navigationController();
  if (!nav) return;
  if (chatType == 1) {
    if (const auto& room = QXChatShell::Openers().room) room(toUid, toJid, *nav);
    return;
  }
  auto person = ViewController::make<QXPersonDetailyViewController>();
  person->setJid(toJid);
  person->setTitle(toName);
  person->isFromChat = true;
  nav->pushViewController(person, true);
}
