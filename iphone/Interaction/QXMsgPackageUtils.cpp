// The builders insert, fill and save in one call so a screen never holds a half-made message;
// a failed save drops the insert again, so nothing half-made is left for a later save to write.
#include "iphone/Interaction/QXMsgPackageUtils.h"

#include <cstdio>
#include <random>

#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/clock.h"

namespace {

qx::store::Context* PackageStore() {
  return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
}

QXUserItem* Me() { return XMPPChatMessageCoreDataStorage::sharedInstance()->currUser(); }

// A new message of ours, stamped now; `address` sets what differs between the chat types (the
// addressee and our id, given as `uid`) before the stamp, which looks at earlier messages.
template <class Item, class Address>
Item* InsertOwn(const std::string& toJid, int chatType, Address address) {
  qx::store::Context* ctx = PackageStore();
  if (!ctx) return nullptr;
  QXUserItem* me = Me();
  auto* m = ctx->Insert<Item>();
  m->setFromJID(QXSettings::GetInstance()->GetXMPPJid());
  m->setFromName(me ? me->name() : std::string());
  m->setIsFromMe(true);
  m->setMID(QXMsgPackageUtils::newMessageId());
  address(m, me ? me->uid() : std::string());
  m->setIcon(me ? me->icon() : std::string());
  m->setSent(0);
  double now = static_cast<double>(qx::Clock::WallSeconds());
  m->setSendTime(now);
  m->setIsShowSendTime(QXCoreDataUtils::isRequireSortMsgWithJid(toJid, chatType, now));
  return m;
}

// Saves a new message; on failure the message and its part leave the context again.
QXBaseItem* SaveNew(qx::store::Context* ctx, QXBaseItem* message, qx::store::Object* part) {
  std::string error;
  if (ctx->Save(&error)) return message;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Unresolved error %s, %s", error.c_str(), ctx->Path().c_str());
  if (part) ctx->Delete(part);
  ctx->Delete(message);
  return nullptr;
}

// The base object of either chat type, or null for any other (nothing inserted).
QXBaseItem* Base(int chatType, const std::string& toName, const std::string& toJid) {
  if (chatType == 0) return QXMsgPackageUtils::packageMessageWithToName(toName, toJid, chatType);
  if (chatType == 1) return QXMsgPackageUtils::packageGroupMessageWithToName(toName, toJid, chatType);
  return nullptr;
}

template <class Part>
void Link(QXBaseItem* message, Part* part);
template <>
void Link(QXBaseItem* m, QXCourseMessageItem* p) {
  if (auto* a = dynamic_cast<QXMessageItem*>(m)) a->setCoursemessage(p);
  else static_cast<QXGroupMessageItem*>(m)->setCoursemessage(p);
}
template <>
void Link(QXBaseItem* m, QXQaMessageItem* p) {
  if (auto* a = dynamic_cast<QXMessageItem*>(m)) a->setQamessage(p);
  else static_cast<QXGroupMessageItem*>(m)->setQamessage(p);
}
template <>
void Link(QXBaseItem* m, QXImageMessageItem* p) {
  if (auto* a = dynamic_cast<QXMessageItem*>(m)) a->setImageMessage(p);
  else static_cast<QXGroupMessageItem*>(m)->setImageMessage(p);
}

void SetContent(QXBaseItem* m, const std::string& content) {
  if (auto* a = dynamic_cast<QXMessageItem*>(m)) a->setContent(content);
  else static_cast<QXGroupMessageItem*>(m)->setContent(content);
}

void SetType(QXBaseItem* m, int type) {
  if (auto* a = dynamic_cast<QXMessageItem*>(m)) a->setType(type);
  else static_cast<QXGroupMessageItem*>(m)->setType(type);
}

// A kind with a part: base, kind, part, save.
template <class Part, class Make>
QXBaseItem* WithPart(int chatType, const std::string& toName, const std::string& toJid, int type,
                     Make make, const std::string* content = nullptr) {
  qx::store::Context* ctx = PackageStore();
  if (!ctx || (chatType != 0 && chatType != 1)) return nullptr;
  QXBaseItem* m = Base(chatType, toName, toJid);
  if (!m) return nullptr;
  if (content) SetContent(m, *content);
  SetType(m, type);
  Part* part = make();
  if (!part) {
    ctx->Delete(m);
    return nullptr;
  }
  Link(m, part);
  return SaveNew(ctx, m, part);
}

qx::xmpp::Element Item(const char* name, const char* ns,
                       std::vector<std::pair<std::string, std::string>> attributes) {
  qx::xmpp::Element e;
  e.name = name;
  e.xmlns = ns;
  e.attributes = std::move(attributes);
  return e;
}

}  // namespace

std::string QXMsgPackageUtils::newMessageId() {
  static std::mt19937_64 gen{std::random_device{}()};
  uint64_t hi = gen(), lo = gen();
  hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
  lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // RFC 4122 variant
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX",
                static_cast<unsigned>(hi >> 32), static_cast<unsigned>((hi >> 16) & 0xFFFF),
                static_cast<unsigned>(hi & 0xFFFF), static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return text;
}

QXMessageItem* QXMsgPackageUtils::packageMessageWithToName(const std::string& toName,
                                                           const std::string& toJid, int chatType) {
  return InsertOwn<QXMessageItem>(toJid, chatType, [&](QXMessageItem* m, const std::string& uid) {
    m->setToName(toName);
    m->setToJID(toJid);
    m->setUID(uid);
  });
}

QXGroupMessageItem* QXMsgPackageUtils::packageGroupMessageWithToName(const std::string& toName,
                                                                     const std::string& toJid,
                                                                     int chatType) {
  return InsertOwn<QXGroupMessageItem>(toJid, chatType, [&](QXGroupMessageItem* m, const std::string& uid) {
    m->setFromID(uid);
    m->setRoomName(toName);
    m->setRoomJID(toJid);
  });
}

QXCourseMessageItem* QXMsgPackageUtils::packageCourseMessageWithCourse(const TBrowserItem* course) {
  qx::store::Context* ctx = PackageStore();
  if (!ctx || !course) return nullptr;
  auto* p = ctx->Insert<QXCourseMessageItem>();
  p->setSID(course->id);
  p->setFlag(course->flag);
  p->setTitle(course->title);
  p->setIcon(course->thumbs);
  p->setDesc(course->description);
  p->setModel(std::to_string(course->model));
  return p;
}

QXQaMessageItem* QXMsgPackageUtils::packageQaMessageWithQa(const TQAItem* qa) {
  qx::store::Context* ctx = PackageStore();
  if (!ctx || !qa) return nullptr;
  auto* p = ctx->Insert<QXQaMessageItem>();
  p->setSID(qa->id);
  p->setQuestion(qa->question);
  p->setName(qa->questioner_fullname.empty() ? qa->questioner_username : qa->questioner_fullname);
  p->setImage(qa->thumburl);
  return p;
}

QXImageMessageItem* QXMsgPackageUtils::packageImageMessageWithVertical(bool vertical) {
  qx::store::Context* ctx = PackageStore();
  if (!ctx) return nullptr;
  auto* p = ctx->Insert<QXImageMessageItem>();
  p->setIsVertical(vertical ? 1 : 0);
  return p;
}

QXBaseItem* QXMsgPackageUtils::packageMessageWithContent(const std::string& content, int chatType,
                                                         const std::string& toName,
                                                         const std::string& toJid) {
  qx::store::Context* ctx = PackageStore();
  if (!ctx) return nullptr;
  QXBaseItem* m = Base(chatType, toName, toJid);
  if (!m) return nullptr;
  SetContent(m, content);
  return SaveNew(ctx, m, nullptr);
}

QXBaseItem* QXMsgPackageUtils::packageMessageWithImage(const std::string& path, int chatType,
                                                       const std::string& toName,
                                                       const std::string& toJid, bool vertical) {
  return WithPart<QXImageMessageItem>(
      chatType, toName, toJid, kTypeImage, [&] { return packageImageMessageWithVertical(vertical); },
      &path);
}

QXBaseItem* QXMsgPackageUtils::packageMessageWithCourse(const TBrowserItem* course, int chatType,
                                                        const std::string& toName,
                                                        const std::string& toJid) {
  if (!course) return nullptr;
  return WithPart<QXCourseMessageItem>(chatType, toName, toJid, kTypeCourse,
                                       [&] { return packageCourseMessageWithCourse(course); });
}

QXBaseItem* QXMsgPackageUtils::packageMessageWithQa(const TQAItem* qa, int chatType,
                                                    const std::string& toName,
                                                    const std::string& toJid) {
  if (!qa) return nullptr;
  return WithPart<QXQaMessageItem>(chatType, toName, toJid, kTypeQa,
                                   [&] { return packageQaMessageWithQa(qa); });
}

qx::xmpp::Message QXMsgPackageUtils::packageXmppMessage(const qx::store::Object* message) {
  QXMsgBlock* b = QXMsgBlock::sharedInstance();
  qx::xmpp::Message m;
  m.type = b->isGroup(message) ? "groupchat" : "chat";
  m.to = b->toJid(message);
  m.id = b->mid(message);
  m.body = b->content(message);
  m.hasBody = true;
  m.children.push_back(Item(kUserInfo, kUserInfoNs,
                            {{"id", b->uid(message)},
                             {"name", b->fromName(message)},
                             {"icon", b->icon(message)}}));
  int type = b->type(message);
  if (type == kTypeCourse) {
    if (auto c = b->coursemessage(message)) {
      m.hasBody = false;
      m.body.clear();
      m.children.push_back(Item(kBrowseItem, kBrowseItemNs,
                                {{"model", c->model()},
                                 {"title", c->title()},
                                 {"desc", c->desc()},
                                 {"icon", c->icon()},
                                 {"id", c->sID()},
                                 {"flag", c->flag()}}));
    }
  } else if (type == kTypeQa) {
    if (auto q = b->qamessage(message)) {
      m.hasBody = false;
      m.body.clear();
      m.children.push_back(Item(kQaItem, kQaItemNs,
                                {{"qaname", q->name()},
                                 {"question", q->question()},
                                 {"qaimage", q->image()},
                                 {"id", q->sID()}}));
    }
  }
  return m;
}

qx::xmpp::Element QXMsgPackageUtils::packageImageXMLElement(const QXImageMessageItem* part) {
  bool vertical = part && part->isVertical().value_or(0) != 0;
  return Item(kImageItem, kImageItemNs,
              {{"vertical", vertical ? "1" : "0"},
               {"url", part ? part->url() : std::string()},
               {"thumb_url", part ? part->thumb_url() : std::string()}});
}
