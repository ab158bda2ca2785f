// The readers test for a one-to-one message first, then a room message; anything else gets
// the fixed values.
#include "iphone/Interaction/QXMsgBlock.h"

#include "platform/foundation/clock.h"

namespace {

// Fills a table of std::function members, one per message field, that callers use without knowing
// which entity they hold. The constructor builds the readers once; each call then finds the entity
// by dynamic_cast, which gives null for a null message and so leads to the fallback.
const QXMessageItem* One(QXMsgBlock::Msg m) { return dynamic_cast<const QXMessageItem*>(m); }
const QXGroupMessageItem* Room(QXMsgBlock::Msg m) { return dynamic_cast<const QXGroupMessageItem*>(m); }

// The deleter does nothing, so the pointer is good only as long as the store keeps the part. A
// null part gives a pointer that tests false, which callers must check.
template <class T>
std::shared_ptr<T> Borrowed(T* part) {
  return std::shared_ptr<T>(part, [](T*) {});
}

// Reads the same-named field of either entity, or gives the fallback.
template <class R, class F, class G>
std::function<R(QXMsgBlock::Msg)> Reader(F one, G room, R fallback) {
  // Captured by value, since the reader outlives the constructor that builds it.
  return [one, room, fallback](QXMsgBlock::Msg m) -> R {
    if (const QXMessageItem* a = One(m)) return one(a);
    if (const QXGroupMessageItem* b = Room(m)) return room(b);
    return fallback;
  };
}

// A macro because the field name has to be pasted into two lambdas over unrelated types.
#define QX_SAME(R, field, fallback)                                             \
  Reader<R>([](const QXMessageItem* a) -> R { return a->field(); },            \
            [](const QXGroupMessageItem* b) -> R { return b->field(); }, fallback)

}  // namespace

QXMsgBlock* QXMsgBlock::sharedInstance() {
  static QXMsgBlock* instance = new QXMsgBlock();
  return instance;
}

QXMsgBlock::QXMsgBlock() {
  type = QX_SAME(int, type, 0);
  isFromMe = QX_SAME(bool, isFromMe, false);
  isShowSendTime = QX_SAME(bool, isShowSendTime, false);
  content = QX_SAME(std::string, content, std::string());
  icon = QX_SAME(std::string, icon, std::string());
  fromName = QX_SAME(std::string, fromName, std::string());
  mid = QX_SAME(std::string, mID, std::string());
  sent = QX_SAME(std::optional<int64_t>, sent, std::optional<int64_t>(1));
  isGroup = [](Msg m) { return !One(m) && Room(m); };
  // Written out because the entities name this field differently: the peer's address in one, the
  // room's in the other.
  toJid = Reader<std::string>([](const QXMessageItem* a) { return a->toJID(); },
                              [](const QXGroupMessageItem* b) { return b->roomJID(); }, std::string());
  uid = Reader<std::string>([](const QXMessageItem* a) { return a->uID(); },
                            [](const QXGroupMessageItem* b) { return b->fromID(); }, std::string());
  // Not built with Reader, which would fix the fallback time once, when the table is made.
  sendTime = [](Msg m) -> std::optional<double> {
    if (const QXMessageItem* a = One(m)) return a->sendTime();
    if (const QXGroupMessageItem* b = Room(m)) return b->sendTime();
    return static_cast<double>(qx::Clock::WallSeconds());  // the time of the call
  };
  // The fallback is made anew on each call, so callers never share one empty part.
  coursemessage = [](Msg m) {
    if (const QXMessageItem* a = One(m)) return Borrowed(a->coursemessage());
    if (const QXGroupMessageItem* b = Room(m)) return Borrowed(b->coursemessage());
    return std::make_shared<QXCourseMessageItem>();
  };
  qamessage = [](Msg m) {
    if (const QXMessageItem* a = One(m)) return Borrowed(a->qamessage());
    if (const QXGroupMessageItem* b = Room(m)) return Borrowed(b->qamessage());
    return std::make_shared<QXQaMessageItem>();
  };
  imagemessage = [](Msg m) {
    if (const QXMessageItem* a = One(m)) return Borrowed(a->imageMessage());
    if (const QXGroupMessageItem* b = Room(m)) return Borrowed(b->imageMessage());
    return std::make_shared<QXImageMessageItem>();
  };
  chatTypeStr = [](int chatType) -> std::string {
    if (chatType == 0) return QXMessageItem::Desc().name;
    if (chatType == 1) return QXGroupMessageItem::Desc().name;
    return std::string();
  };
}
