// The IM tab's message intake: every message of the stream is routed here and stored once in
// the chat store, with its sender's profile and its conversation.
//
// Design notes.
// - One intake: several instances may sit on the stream (the home screen's and an IM tab's);
//   the first that receives claims the role and the others stay quiet while it is registered.
// - Who sent a message is what the server vouches for: the stanza's bare JID one-to-one; in a
//   room the real JID the room's presence gave for the occupant (the stream fills it in). A
//   room nickname the room does not vouch for is only a nickname: shown as it is, with no
//   profile, never looked up as a JID, whatever it looks like.
// - A message is finished and saved when it arrives, never left half-made in the context for
//   someone else's save. A sender's name is the platform directory's: each sender is looked up
//   once a session (one request per JID at a time, one user record per JID), and until the
//   answer the JID stands for the name. A JID the directory does not know is shown by its JID,
//   the name its "userinfo" claims beside it in quotation marks; an answer about anyone else is
//   no answer for this JID. A platform id is only ever the directory's, never a message's.
// - Times: a one-to-one message takes its time of receipt; a room message the stamp the room
//   added, never one in anyone else's name, never one later than its arrival.
// - Repeats are recognised: one-to-one and system messages by (sender, id), room messages by
//   (room, nickname, id), or, for id-less history, by (room, nickname, stamp, body).
// - System messages are built, linked and saved before their effect runs; effects that need a
//   room do nothing without one.
// - Whether the user looks at a conversation is asked of the on-screen register, which the chat
//   and system screens keep, wherever they were pushed.
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"

#include <cstdlib>
#include <ctime>
#include <optional>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXContactManager.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/QXParseXmppMessage.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/Intake/QXIntakeReaders.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageViewController.h"
#include "libs/business_model/group/qxcontacts.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/stringformat.h"
#include "platform/ui/application.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/onscreen.h"
#include "platform/ui/window.h"

using qx::xmpp::Message;

namespace {

std::weak_ptr<qx::ui::ViewController>& Claimed() {
  static std::weak_ptr<qx::ui::ViewController> intake;
  return intake;
}

qx::store::Context* Store() {
  return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
}

void Save(const char* what) {
  qx::store::Context* ctx = Store();
  std::string error;
  if (ctx && !ctx->Save(&error))
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "chat store save failed (%s): %s", what, error.c_str());
}

// Stored times are seconds since 1970.
double WallNow() { return static_cast<double>(qx::Clock::WallSeconds()); }

std::string MyJid() { return QXSettings::GetInstance()->GetXMPPJid(); }
// A peer's picture is fetched only from the platform's own host: a "userinfo" address
// anywhere else would have the app ask a stranger's server, again at every redraw.
bool OnPlatformPictureHost(const std::string& url) {
  return url.find("://") != std::string::npos &&
         QXNetConnMgr::SameServer(url, QXSettings::GetInstance()->GetServerUrl());
}
std::string SystemJid() { return QXSettings::GetInstance()->GetXMPPManager(); }

// A share, question or picture is a kind only when the message is not a chat with a body.
template <class M>
void TakeParts(M* msg, const Message& m) {
  if (m.type == "chat" && m.hasBody && !m.body.empty()) return;
  if (m.FindChild("browseitem", "xmpp:tolvane:share")) {
    msg->setType(qx::intake::kKindShare);
    msg->setCoursemessage(QXParseXmppMessage::parseXmppMessageToCourse(m));
  }
  if (m.FindChild("qaitem", "xmpp:tolvane:qa")) {
    msg->setType(qx::intake::kKindQuestion);
    msg->setQamessage(QXParseXmppMessage::parseXmppMessageToQa(m));
  }
  if (m.FindChild("imageitem", "xmpp:tolvane:image")) {
    msg->setType(qx::intake::kKindPicture);
    msg->setImageMessage(QXParseXmppMessage::parseXmppMessageToImage(m));
  }
}

template <class M>
std::string Summary(const M* msg) {
  switch (msg->type()) {
    case qx::intake::kKindShare: {
      QXCourseMessageItem* part = msg->coursemessage();
      return qx::FormatText(
          "%@ %@", {qx::LocalizedString("interact_lastmsg_share"), part ? part->title() : ""});
    }
    case qx::intake::kKindQuestion: {
      QXQaMessageItem* part = msg->qamessage();
      return qx::FormatText(
          "%@ %@", {qx::LocalizedString("interact_lastmsg_share"), part ? part->question() : ""});
    }
    case qx::intake::kKindPicture:
      return qx::LocalizedString("interact_lastmsg_image");
    default:
      return msg->content();
  }
}

// Caches a room named by a notice unless it is cached already.
void CacheRoom(const qx::intake::SystemNotice& n) {
  qx::store::Context* ctx = Store();
  if (!ctx || n.roomJid.empty() ||
      QXCoreDataUtils::existManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {n.roomJid}))
    return;
  auto* g = ctx->Insert<QXGroupItem>();
  g->setRoomID(n.roomId);
  g->setRoomName(n.roomName);
  g->setRoomJID(n.roomJid);
  g->setPassword(n.password);
  Save("room cache");
}

// Sender, time and parts of a one-to-one message; the caller saves.
void FinishMessage(QXMessageItem* msg, QXUserItem* user, const Message& m) {
  if (user) {
    msg->setUID(user->uid());
    msg->setIcon(user->icon());
    msg->setFromName(user->name());
  }
  if (msg->fromName().empty()) msg->setFromName(msg->fromJID());
  msg->setSendTime(WallNow());  // a sender's stamp says only what the sender says
  msg->setIsShowSendTime(QXCoreDataUtils::isRequireSortMsgWithJid(msg->fromJID(), 0, *msg->sendTime()));
  TakeParts(msg, m);
}

void PostCountChange() { QXCoreDataUtils::updateBadgeValueWithTabBar(nullptr); }

}  // namespace

// ---- Routing.

bool QXInteractViewController::isTheIntake() {
  std::shared_ptr<qx::ui::ViewController> claimed = Claimed().lock();
  if (claimed.get() == this) return true;
  auto* other = dynamic_cast<QXInteractViewController*>(claimed.get());
  if (other && other->xmppStream_ && other->xmppStream_->hasDelegate(other)) return false;
  Claimed() = weak_from_this();
  return true;
}

void QXInteractViewController::xmppStreamDidReceiveMessage(const Message& m) {
  if (!isTheIntake()) return;
  switch (qx::intake::Route(m, MyJid(), SystemJid())) {
    case qx::intake::Road::kDrop: return;
    case qx::intake::Road::kRoom: doWithGroupChatMessage(xmppStream_, m); return;
    case qx::intake::Road::kSystem: saveSystemMessage(m); return;
    case qx::intake::Road::kOneToOne: saveNormalMessage(m); return;
    case qx::intake::Road::kBounce: markBounced(m); return;
  }
}

void QXInteractViewController::markBounced(const Message& m) {
  if (!Store() || m.id.empty()) return;
  bool changed = false;
  if (auto msgs = QXCoreDataUtils::fetchManagedObjects(QXMessageItem::Desc().name,
                                                       "(mID == %@) AND (toJID == %@)", {m.id, m.from.bare}))
    for (qx::store::Object* o : *msgs) {
      auto* msg = static_cast<QXMessageItem*>(o);
      if (!msg->isFromMe() || msg->sent().value_or(0) == -1) continue;
      msg->setSent(-1);
      changed = true;
    }
  if (auto msgs = QXCoreDataUtils::fetchManagedObjects(QXGroupMessageItem::Desc().name,
                                                       "(mID == %@) AND (roomJID == %@)", {m.id, m.from.bare}))
    for (qx::store::Object* o : *msgs) {
      auto* msg = static_cast<QXGroupMessageItem*>(o);
      if (!msg->isFromMe() || msg->sent().value_or(0) == -1) continue;
      msg->setSent(-1);
      changed = true;
    }
  if (changed) Save("bounced message");
}

// ---- Senders.

QXUserItem* QXInteractViewController::senderRecord(const std::string& jid,
                                                   const qx::xmpp::Element* info,
                                                   bool* iconChanged) {
  *iconChanged = false;
  qx::store::Context* ctx = Store();
  if (!ctx || jid.empty()) return nullptr;
  qx::intake::UserInfo hint = qx::intake::ReadUserInfo(info);
  if (!OnPlatformPictureHost(hint.icon)) hint.icon.clear();
  auto* user = static_cast<QXUserItem*>(
      QXCoreDataUtils::fetchManagedObject(QXUserItem::Desc().name, "jid == %@", {jid}));
  if (!user) {
    user = ctx->Insert<QXUserItem>();
    user->setJid(jid);
    user->setIcon(hint.icon);
  } else if (!hint.icon.empty() && hint.icon != user->icon()) {
    user->setIcon(hint.icon);
    *iconChanged = true;
  }
  // The message's own name only beside the JID, for a JID the directory said it does not
  // know; its id never (the directory's alone names a platform user).
  auto known = directory_.find(jid);
  if (user->name().empty() && known != directory_.end() && !known->second)
    user->setName(qx::intake::ClaimedName(jid, hint.name));
  return user;
}

bool QXInteractViewController::needsDirectory(const std::string& jid) const {
  // Our own profile is the one the log-in fetched.
  return !jid.empty() && jid != MyJid() && !directory_.count(jid);
}

void QXInteractViewController::lookUpSender(const std::string& jid, const std::string& hintName,
                                            bool fullProfile) {
  if (!needsDirectory(jid) || !lookups_.insert(jid).second) return;
  std::weak_ptr<qx::ui::ViewController> weak = weak_from_this();
  auto manager = QXContactManager::manager();
  // The manager keeps itself until it reports; a failure shows its text and calls nothing,
  // and the JID may be asked for again with the next message.
  // Goes with the request's block, whether it ran or not.
  std::shared_ptr<void> done(nullptr, [weak, jid](void*) {
    if (auto self = std::static_pointer_cast<QXInteractViewController>(weak.lock()))
      self->lookups_.erase(jid);
  });
  manager->doRequestUserInfoWithJid(jid, [weak, jid, hintName, fullProfile, done](QXContacts& contacts) {
    auto self = std::static_pointer_cast<QXInteractViewController>(weak.lock());
    if (!self) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
      return;
    }
    TContactsItem item;
    // A record of someone else is no answer about this JID: the directory does not know it.
    const bool known = contacts.GetItem(0, item) && QXContactManager::isProfileOf(item, jid);
    self->directory_[jid] = known;
    if (!Store()) return;
    auto* user = static_cast<QXUserItem*>(
        QXCoreDataUtils::fetchManagedObject(QXUserItem::Desc().name, "jid == %@", {jid}));
    if (!user) return;
    if (known) {
      if (!item.uid.empty()) user->setUid(item.uid);
      if (!item.name.empty()) user->setName(item.name);
      if (!item.icon.empty() && (fullProfile || user->icon().empty())) user->setIcon(item.icon);
      if (fullProfile) {
        user->setSDep(item.department);
        user->setSPosition(item.position);
        user->setSMobilenumber(item.mobilenumber);
        user->setSEmail(item.email);
        user->setSPhonenumber(item.phonenumber);
      }
    } else {
      user->setName(qx::intake::ClaimedName(jid, hintName));
    }
    const std::string uid = user->uid(), name = user->name();
    // What was stored under the JID until now takes what was decided here; a directory's id
    // replaces one the messages claimed.
    auto takeId = [&](const std::string& had) { return !uid.empty() && (known || had.empty()); };
    if (auto msgs = QXCoreDataUtils::fetchManagedObjects(QXMessageItem::Desc().name,
                                                         "fromJID == %@", {jid}))
      for (qx::store::Object* o : *msgs) {
        auto* msg = static_cast<QXMessageItem*>(o);
        if (takeId(msg->uID())) msg->setUID(uid);
        if (!name.empty()) msg->setFromName(name);
      }
    if (auto msgs = QXCoreDataUtils::fetchManagedObjects(QXGroupMessageItem::Desc().name,
                                                         "fromJID == %@", {jid}))
      for (qx::store::Object* o : *msgs) {
        auto* msg = static_cast<QXGroupMessageItem*>(o);
        if (takeId(msg->fromID())) msg->setFromID(uid);
        if (!name.empty()) msg->setFromName(name);
      }
    if (auto ds = QXCoreDataUtils::fetchManagedObjects(QXDialogueItem::Desc().name,
                                                       "fromJID == %@", {jid}))
      for (qx::store::Object* o : *ds) {
        auto* d = static_cast<QXDialogueItem*>(o);
        if (d->flag() == 0 && takeId(d->fromID())) d->setFromID(uid);
        if (!name.empty()) d->setFromName(name);
      }
    Save("profile");
  });
}

// ---- One-to-one.

void QXInteractViewController::saveNormalMessage(const Message& m) {
  qx::store::Context* ctx = Store();
  if (!ctx) return;
  const std::string from = m.from.bare;
  if (!m.id.empty() && QXCoreDataUtils::existManagedObject(
                           QXMessageItem::Desc().name, "(fromJID == %@) AND (mID == %@)", {from, m.id}))
    return;
  bool iconChanged = false;
  const qx::xmpp::Element* info = m.FindChild("userinfo", "xmpp:tolvane");
  QXUserItem* user = senderRecord(from, info, &iconChanged);
  auto* msg = ctx->Insert<QXMessageItem>();
  msg->setContent(m.body);
  msg->setFromJID(from);
  msg->setMID(m.id);
  msg->setIsFromMe(from == MyJid());
  msg->setToJID(MyJid());
  if (QXUserItem* me = XMPPChatMessageCoreDataStorage::sharedInstance()->currUser())
    msg->setToName(me->name());
  FinishMessage(msg, user, m);
  saveRecentContactInfo(msg);  // one save writes the message and its conversation
  if (user) lookUpSender(from, qx::intake::ReadUserInfo(info).name, false);
}

QXMessageItem* QXInteractViewController::handleMessage(QXMessageItem* msg, QXUserItem* user,
                                                       const Message& m) {
  FinishMessage(msg, user, m);
  Save("message");
  return msg;
}

void QXInteractViewController::saveRecentContactInfo(QXMessageItem* msg) {
  qx::store::Context* ctx = Store();
  if (!ctx || !msg) return;
  const std::string text = Summary(msg);
  const std::string jid = msg->fromJID();
  const bool system = !SystemJid().empty() && jid == SystemJid();
  QXSysMessageItem* part = msg->sysmessage();
  const bool seen = system ? (isSystemFront() || (part && part->skip())) : isChatFront(jid);
  const double when = msg->sendTime() ? *msg->sendTime() : WallNow();
  bool notify = false;
  QXDialogueItem* d = XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid(jid);
  if (d) {
    // A message without a picture or name keeps what the conversation shows.
    if (!msg->icon().empty()) d->setIcon(msg->icon());
    if (!msg->fromName().empty()) d->setFromName(msg->fromName());
    d->setLastMessage(text);
    d->setSendTime(when);
    d->setFlag(0);
    if (!seen) {
      d->setUnread(d->unread() + 1);
      notify = true;
    }
  } else {
    d = ctx->Insert<QXDialogueItem>();
    d->setFromJID(jid);
    d->setFromID(msg->uID());
    d->setIcon(msg->icon());
    d->setFromName(msg->fromName());
    d->setLastMessage(text);
    d->setSendTime(when);
    d->setFlag(0);
    d->setUnread(seen ? 0 : 1);
    notify = true;
  }
  if (system) d->setFromName(qx::LocalizedString("system_message"));
  Save("conversation");
  if (notify) PostCountChange();
}

bool QXInteractViewController::isChatFront(const std::string& jid) const {
  return qx::ui::OnScreen::IsShown(QXChatViewController::kOnScreenKind, jid);
}

bool QXInteractViewController::isSystemFront() const {
  return qx::ui::OnScreen::IsShownKind(QXSysMessageViewController::kOnScreenKind);
}

// ---- Rooms.

void QXInteractViewController::doWithGroupChatMessage(XMPPStream* stream, const Message& m) {
  (void)stream;
  qx::store::Context* ctx = Store();
  if (!ctx) return;
  const std::string room = m.from.bare, nick = m.from.resource;
  const std::string sender = m.occupantJid;  // empty: the room does not vouch for the nickname
  const std::optional<double> stamp = qx::intake::RoomStamp(m, WallNow());
  // Our own messages were stored as sent, under our JID, which is our nickname in rooms.
  if (!m.id.empty()) {
    // Ids are only unique per sender: clients count their own. A sender the room vouches for
    // is matched by who it is (an earlier post under the same nickname may be someone
    // else's); one it does not, by its nickname, which in rooms is a JID for our own posts.
    const bool repeat =
        sender.empty()
            ? QXCoreDataUtils::existManagedObject(
                  QXGroupMessageItem::Desc().name,
                  "(roomJID == %@) AND (mID == %@) AND ((nickName == %@) OR (fromJID == %@))",
                  {room, m.id, nick, nick})
            : QXCoreDataUtils::existManagedObject(
                  QXGroupMessageItem::Desc().name, "(roomJID == %@) AND (mID == %@) AND (fromJID == %@)",
                  {room, m.id, sender});
    if (repeat) return;
  } else if (stamp) {
    // Id-less history comes again on each join: the same sender, stamp and body is a repeat.
    if (auto same = QXCoreDataUtils::fetchManagedObjects(
            QXGroupMessageItem::Desc().name,
            "(roomJID == %@) AND ((nickName == %@) OR (fromJID == %@))", {room, nick, nick}))
      for (qx::store::Object* o : *same) {
        auto* g = static_cast<QXGroupMessageItem*>(o);
        if (g->mID().empty() && g->sendTime() && *g->sendTime() == *stamp && g->content() == m.body)
          return;
      }
  }
  bool iconChanged = false;
  const qx::xmpp::Element* info = m.FindChild("userinfo");
  QXUserItem* user = senderRecord(sender, info, &iconChanged);
  if (user && iconChanged) {
    if (auto* d = static_cast<QXDialogueItem*>(QXCoreDataUtils::fetchManagedObject(
            QXDialogueItem::Desc().name, "(fromJID == %@) AND (flag == 0)", {user->jid()})))
      d->setIcon(user->icon());
    Save("member picture");
    qx::NotificationCenter::Default().Post(kUpdateIcon, user);
  }
  auto* msg = ctx->Insert<QXGroupMessageItem>();
  msg->setContent(m.body);
  msg->setRoomJID(room);
  msg->setFromJID(sender);
  msg->setNickName(nick);
  msg->setMID(m.id);
  handleGroupMessage(msg, user, m);
  if (user) lookUpSender(sender, qx::intake::ReadUserInfo(info).name, true);
}

void QXInteractViewController::handleGroupMessage(QXGroupMessageItem* msg, QXUserItem* user,
                                                  const Message& m) {
  qx::store::Context* ctx = Store();
  if (!ctx || !msg) return;
  if (user) {
    msg->setFromID(user->uid());
    msg->setIcon(user->icon());
    msg->setFromName(user->name());
  }
  if (msg->fromName().empty())
    msg->setFromName(msg->fromJID().empty() ? msg->nickName() : msg->fromJID());
  const bool mine = !msg->fromJID().empty() && msg->fromJID() == MyJid();
  msg->setIsFromMe(mine);
  const double now = WallNow();
  const std::optional<double> stamp = qx::intake::RoomStamp(m, now);
  const double when = stamp ? *stamp : now;
  msg->setSendTime(when);
  // Decided with the time the message will be shown with.
  msg->setIsShowSendTime(QXCoreDataUtils::isRequireSortMsgWithJid(msg->roomJID(), 1, when));
  if (stamp && mine) msg->setSent(1);
  TakeParts(msg, m);
  const std::string text = Summary(msg);

  const std::string room = msg->roomJID();
  const bool seen = isChatFront(room);
  bool notify = false;
  QXDialogueItem* d = XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(room);
  if (d) {
    d->setLastMessage(text);
    d->setSendTime(when);
    if (!seen) {
      d->setUnread(d->unread() + 1);
      notify = true;
    }
  } else {
    auto* cached = static_cast<QXGroupItem*>(
        QXCoreDataUtils::fetchManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {room}));
    d = ctx->Insert<QXDialogueItem>();
    d->setFlag(1);
    d->setRoomJID(room);
    d->setFromJID(msg->fromJID());
    d->setFromName(msg->fromName());
    if (cached) {
      d->setIcon(cached->icon());
      d->setRoomID(cached->roomID());
      d->setRoomName(cached->roomName());
      d->setPassword(cached->password());
    }
    d->setLastMessage(text);
    d->setUnread(seen ? 0 : 1);
    d->setIsJoined(0);
    d->setSendTime(when);
    notify = true;
  }
  Save("room message");  // the message with its conversation, in one transaction
  if (notify) PostCountChange();
}

// ---- System messages.

void QXInteractViewController::saveSystemMessage(const Message& m) {
  qx::store::Context* ctx = Store();
  if (!ctx) return;
  const std::string from = m.from.bare;
  if (!m.id.empty() && QXCoreDataUtils::existManagedObject(
                           QXMessageItem::Desc().name, "(fromJID == %@) AND (mID == %@)", {from, m.id}))
    return;
  const qx::intake::SystemNotice notice = qx::intake::ReadSystemNotice(m);

  // Decided before the new message exists, so it cannot match itself.
  bool skip = false;
  if (notice.code == qx::intake::kInvite) {
    skip = !notice.roomJid.empty() &&
           QXCoreDataUtils::existSystemMessageWithRoomJid(notice.roomJid, notice.code);
  } else if (notice.code == qx::intake::kApply) {
    skip = QXCoreDataUtils::existManagedObject(
        QXMessageItem::Desc().name,
        "(fromJID == %@) AND (type == %d) AND (SELF.sysmessage.roomID == %@) AND "
        "(SELF.sysmessage.rawSenderID == %@) AND (SELF.sysmessage.skip == 0) AND "
        "(SELF.sysmessage.state == 0)",
        {from, notice.code, notice.roomId, notice.senderId});
  }

  auto* msg = ctx->Insert<QXMessageItem>();
  msg->setFromJID(from);
  msg->setMID(m.id);
  msg->setSendTime(WallNow());
  msg->setType(notice.code);
  msg->setContent(notice.text);
  auto* part = ctx->Insert<QXSysMessageItem>();
  part->setRawSenderName(notice.senderName);
  part->setRawSenderID(notice.senderId);
  part->setRoomID(notice.roomId);
  part->setRoomName(notice.roomName);
  part->setRoomJID(notice.roomJid);
  part->setKey(notice.key);
  part->setPassword(notice.password);
  part->setSkip(skip);
  msg->setSysmessage(part);
  Save("system message");

  const std::string roomJid = notice.roomJid, password = notice.password;
  switch (notice.code) {
    case qx::intake::kCreated:
      QXCoreDataUtils::saveGruopCacheFromSystemMessage(*part);
      QXGroupManager::managerDelegate()->joinWithJid(roomJid, password);
      break;
    case qx::intake::kAgreed: {
      if (roomJid.empty() || notice.roomId.empty()) break;
      auto manager = QXGroupManager::manager();
      // The continuation keeps a copy: the notice may be cleared before the answer comes.
      auto copy = notice;
      manager->doRequestEnterGroup(notice.roomId, notice.key.c_str(), [copy] {
        CacheRoom(copy);
        QXGroupManager::managerDelegate()->joinWithJid(copy.roomJid, copy.password);
      }, [](int code) {
        if (code != RESULT_EMPTY) tool::ShowError(code);  // neither cached nor joined
      });
      break;
    }
    case qx::intake::kRemoved:
      if (roomJid.empty()) break;
      QXCoreDataUtils::clearManagedObjects(QXGroupItem::Desc().name, "roomJID == %@", {roomJid});
      QXCoreDataUtils::clearManagedObjects(QXDialogueItem::Desc().name, "roomJID == %@", {roomJid});
      QXGroupManager::managerDelegate()->leaveWithJid(roomJid);
      roomLost(roomJid, notice.code);
      break;
    case qx::intake::kDissolved:
      if (roomJid.empty()) break;
      QXCoreDataUtils::clearManagedObjects(QXGroupItem::Desc().name, "roomJID == %@", {roomJid});
      QXCoreDataUtils::clearManagedObjects(QXDialogueItem::Desc().name, "roomJID == %@", {roomJid});
      QXCoreDataUtils::clearManagedObjects(QXGroupMessageItem::Desc().name, "roomJID == %@", {roomJid});
      roomLost(roomJid, notice.code);
      break;
    default:
      break;
  }
  saveRecentContactInfo(msg);
}

// The chat of a lost room may be open on any stack: the IM tab at the bottom of each stack
// that shows it is told (its notice returns to it).
void QXInteractViewController::roomLost(const std::string& roomJid, int code) {
  std::vector<std::shared_ptr<QXInteractViewController>> tabs;
  std::function<void(qx::ui::ViewController*)> walk = [&](qx::ui::ViewController* vc) {
    if (!vc) return;
    if (auto* nav = dynamic_cast<qx::ui::NavigationController*>(vc)) {
      bool shows = false;
      std::shared_ptr<QXInteractViewController> tab;
      for (const qx::ui::ViewControllerPtr& c : nav->viewControllers()) {
        if (auto* chat = dynamic_cast<QXChatViewController*>(c.get()))
          shows = shows || chat->toJid == roomJid;
        if (!tab) tab = std::dynamic_pointer_cast<QXInteractViewController>(c);
      }
      if (shows && tab) tabs.push_back(tab);
    }
    for (const qx::ui::ViewControllerPtr& c : vc->childViewControllers()) walk(c.get());
    walk(vc->presentedViewController());
  };
  for (qx::ui::Window* w : qx::ui::Application::shared().windows()) walk(w->rootViewController());
  for (const auto& tab : tabs) tab->popRootViewControllerWithKicked(roomJid, code);
}
