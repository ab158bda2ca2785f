// The room cache, counts and people over the chat store.
//
// The joined mark of a cached room belongs to the XMPP room: only its joined and left reports
// set it. A list refresh leaves it alone, and a log-in (reset) clears it so that the rejoin
// after authentication joins every room. The password and id come from the server each time:
// a room whose password changed must be rejoined with the new one.
//
// Keywords are compared here, in memory, never in SQL: a name matches when it contains the
// keyword ignoring case; a Latin keyword also finds Chinese names through their pinyin.
#include <unordered_set>

#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/group/qxcontacts.h"
#include "libs/business_model/group/qxgroup.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/text.h"
#include "platform/foundation/userdefaults.h"
#include "platform/pinyin/pinyin.h"

namespace {

// Keeps the cached rooms, their conversation entries, members and the user's own picture in step
// with the server, and answers searches and counts from the same store. Each writer takes the
// main-thread context, does nothing without one, changes all objects it touches and then saves
// once. A room and its conversation entry hold separate copies of the picture, password and joined
// mark, so a change to one must be carried to the other. Searches load all rooms and pass each
// name through one shared matching rule, which the row filter also uses.
qx::store::Context* Ctx() {
  return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
}

// Commits a room cache write or takes it back whole; the other writers in this file do not roll
// back when their save fails.
void SaveCacheWrite(qx::store::Context* ctx) {
  std::string error;
  if (ctx->Save(&error)) return;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Unresolved error %s, %s", error.c_str(), "{}");
  ctx->Rollback();  // a half-written room would be rejoined with stale values
}

// The domain of a JID: between '@' and '/', lower case.
std::string Domain(const std::string& jid) {
  size_t at = jid.find('@');
  size_t start = at == std::string::npos ? 0 : at + 1;
  size_t slash = jid.find('/', start);
  return qx::AsciiLower(jid.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
}

template <class T>
std::vector<T*> FetchAll(const char* format, const QXCoreDataUtils::Args& args = {}) {
  std::vector<T*> out;
  // The cast below is unchecked and rests on the entity name coming from the same T. A failed
  // fetch gives an empty vector, just like no matches.
  auto found = QXCoreDataUtils::fetchManagedObjects(T::Desc().name, format, args);
  if (found)
    for (qx::store::Object* o : *found) out.push_back(static_cast<T*>(o));
  return out;
}

}  // namespace

// Finds the room by its exact JID and updates it in place, inserting only when none is stored, so
// repeated list refreshes do not multiply rooms.
void QXCoreDataUtils::saveGruopCacheFromTGroupInfoItem(const TGroupInfoItem& record,
                                                       bool resetJoined) {
  if (record.jid.empty()) return;
  qx::store::Context* ctx = Ctx();
  if (!ctx) return;
  auto* room = static_cast<QXGroupItem*>(
      fetchManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {record.jid}));
  if (!room) {
    room = ctx->Insert<QXGroupItem>();
    room->setRoomJID(record.jid);
    room->setIsJoined(0);  // not joined until the room says so
  } else if (resetJoined) {
    room->setIsJoined(0);
  }
  // An empty id keeps the stored one, while the fields below are overwritten even by empty values,
  // so a record passed here should be complete.
  if (!record.id.empty()) room->setRoomID(record.id);
  room->setRoomName(record.name);
  room->setDesc(record.desc);
  room->setIcon(record.icon);
  room->setPassword(record.pwd);
  // An existing conversation entry is updated but none is created. Its joined mark, like the
  // room's, changes only on a reset.
  if (QXDialogueItem* dialogue =
          XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(record.jid)) {
    if (resetJoined) dialogue->setIsJoined(0);
    dialogue->setPassword(record.pwd);
    dialogue->setIcon(record.icon);
  }
  SaveCacheWrite(ctx);
}

void QXCoreDataUtils::saveGruopCacheFromSystemMessage(const QXSysMessageItem& notice) {
  const std::string jid = notice.roomJID();
  if (jid.empty()) return;
  qx::store::Context* ctx = Ctx();
  // A cached room wins over the notice, so an old notice cannot replace a name or password that a
  // list refresh has stored.
  if (!ctx || existManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {jid})) return;
  QXGroupItem* room = ctx->Insert<QXGroupItem>();
  room->setRoomID(notice.roomID());
  room->setRoomName(notice.roomName());
  room->setRoomJID(jid);
  room->setPassword(notice.password());
  SaveCacheWrite(ctx);
}

std::string QXCoreDataUtils::conferenceHost() {
  std::string host = qx::UserDefaults::Standard().GetString("conferenceHost");
  if (host.empty()) host = Domain(QXSettings::GetInstance()->GetXMPPJid());
  return qx::AsciiLower(host);
}

void QXCoreDataUtils::removeNotExistGroupCache(QXGroup& rooms) {
  qx::store::Context* ctx = Ctx();
  if (!ctx) return;
  // JIDs are compared exactly, case included. An empty list deletes every cached room, and a
  // record that cannot be read counts as not listed, so pass only a list that was fetched
  // completely.
  std::unordered_set<std::string> listed;
  for (int i = 0; i < rooms.GetItemCount(); ++i) {
    TGroupInfoItem record;
    if (rooms.GetItem(i, record)) listed.insert(record.jid);
  }
  for (QXGroupItem* room : FetchAll<QXGroupItem>(nullptr))
    if (!listed.count(room->roomJID())) ctx->Delete(room);
  const std::string conference = "conference." + conferenceHost();
  for (QXDialogueItem* d : FetchAll<QXDialogueItem>("flag == 1")) {
    const std::string jid = d->roomJID();
    if (!listed.count(jid) && jid.find('@') != std::string::npos && Domain(jid) == conference)
      ctx->Delete(d);
  }
  std::string error;
  if (!ctx->Save(&error))
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "removeNotExistGroupCache Error : %s\n", error.c_str());
}

bool QXCoreDataUtils::nameMatches(const std::string& name, const std::string& keyword,
                                  bool chineseKeyword) {
  // A Chinese keyword can only match the written name, and a name without Chinese has no pinyin to
  // try. In the remaining case only the pinyin forms are compared: "beij" finds 北京 through its
  // full pinyin and "bj" through its initials.
  if (chineseKeyword || !qx::pinyin::ContainsChinese(name))
    return qx::pinyin::ContainsIgnoringCase(name, keyword);
  return qx::pinyin::ContainsIgnoringCase(qx::pinyin::FullPinyin(name), keyword) ||
         qx::pinyin::ContainsIgnoringCase(qx::pinyin::Initials(name), keyword);
}

std::vector<QXGroupItem*> QXCoreDataUtils::filterGroupCacheWithKeyword(const std::string& keyword) {
  std::vector<QXGroupItem*> out;
  if (keyword.empty()) return out;
  // The keyword's script is the same for all rooms, so it is tested once outside the loop.
  const bool chinese = qx::pinyin::ContainsChinese(keyword);
  for (QXGroupItem* room : FetchAll<QXGroupItem>(nullptr))
    if (nameMatches(room->roomName(), keyword, chinese)) out.push_back(room);
  return out;
}

std::vector<QXSearchModel> QXCoreDataUtils::packageSearchModel(const std::vector<QXGroupItem*>& rooms) {
  std::vector<QXSearchModel> out;
  out.reserve(rooms.size());
  for (size_t i = 0; i < rooms.size(); ++i)
    out.push_back(QXSearchModel::model().toGModel(*rooms[i], static_cast<int>(i)));
  return out;
}

std::vector<QXSearchModel> QXCoreDataUtils::filterContacts(const std::vector<QXSearchModel>& rows,
                                                           const std::string& keyword) {
  // Returns before the sort too, so clearing the search field restores the caller's own order.
  if (keyword.empty()) return rows;
  const bool chinese = qx::pinyin::ContainsChinese(keyword);
  std::vector<QXSearchModel> out;
  for (const QXSearchModel& row : rows)
    if (nameMatches(row.name, keyword, chinese)) out.push_back(row);
  // Stable, so rows with equal manager values keep their given order: values 0, 2, 0, 1 become 2,
  // 1, 0, 0 with the two zeros as they stood.
  std::stable_sort(out.begin(), out.end(),
                   [](const QXSearchModel& a, const QXSearchModel& b) { return a.manager > b.manager; });
  return out;
}

bool QXCoreDataUtils::existSystemMessageWithRoomJid(const std::string& roomJid, int type) {
  // The sender must be the configured XMPP manager, so a message of the same type from anyone else
  // does not count. Both the skip and state marks must still be 0.
  return existManagedObject(QXMessageItem::Desc().name,
                            "(fromJID == %@ ) AND (type == %d )  AND (SELF.sysmessage.roomJID == %@ ) "
                            "AND (SELF.sysmessage.skip == 0) AND (SELF.sysmessage.state == 0)",
                            {QXSettings::GetInstance()->GetXMPPManager(), type, roomJid});
}

int QXCoreDataUtils::fetchUnreadAmount() {
  qx::store::Context* ctx = Ctx();
  int64_t sum = 0;
  // The null error pointer means a failed sum is not logged and looks like no unread messages.
  if (!ctx || !ctx->Sum(QXDialogueItem::Desc().name, "unread", &sum, nullptr)) return 0;
  return static_cast<int>(sum);
}

void QXCoreDataUtils::updateBadgeValueWithTabBar(const void* tabBar) {
  (void)tabBar;
  qx::NotificationCenter::Default().Post(kCountChange);
}

void QXCoreDataUtils::saveGroupMembersWithTContactsItem(const TContactsItem& record,
                                                        const std::string& roomId) {
  qx::store::Context* ctx = Ctx();
  if (!ctx) return;
  // Inserts without looking for an existing row: saving the same person twice gives two members,
  // so a full reload has to clear the room's members first.
  QXMemberItem* member = ctx->Insert<QXMemberItem>();
  member->setRoomID(roomId);
  member->setIcon(record.icon);
  member->setUid(record.uid);
  member->setJid(record.jid);
  member->setName(record.name);
  member->setType(record.ismanager);
  std::string error;
  if (!ctx->Save(&error)) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Error : %s\n", error.c_str());
}

void QXCoreDataUtils::updateUserCacheWithIcon(const std::string& url) {
  qx::store::Context* ctx = Ctx();
  if (!ctx) return;
  XMPPChatMessageCoreDataStorage* store = XMPPChatMessageCoreDataStorage::sharedInstance();
  const std::string jid = QXSettings::GetInstance()->GetXMPPJid();
  auto* user = static_cast<QXUserItem*>(fetchManagedObject(QXUserItem::Desc().name, "jid == %@", {jid}));
  // An unchanged picture skips the current-user update as well; the conversation entry below is
  // set either way.
  if (user && user->icon() != url) {
    user->setIcon(url);
    store->setCurrUser(user);
  }
  if (QXDialogueItem* d = store->dialogueItemExistForJid(jid)) d->setIcon(url);
  std::string error;
  ctx->Save(&error);  // the picture is shown again from the server on the next load
}
