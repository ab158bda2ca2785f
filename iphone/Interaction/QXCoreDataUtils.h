// QXCoreDataUtils: stateless helpers over the chat store's main-thread context: fetch, test and
// delete objects of an entity by predicate. Main thread only. A predicate is given as a format
// with its arguments (null format: every object); a format that is refused, like a fetch that
// fails, is logged as "Error : ..." and answered with nothing.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "iphone/Interaction/QXSearchModel.h"
#include "platform/objectstore/context.h"

class QXGroup;
class QXGroupItem;
class QXSysMessageItem;
class TGroupInfoItem;

class QXCoreDataUtils {
 public:
  using Args = std::vector<qx::store::Arg>;
  using Objects = std::vector<qx::store::Object*>;

  /// Every match in store order; nullopt on error.
  static std::optional<Objects> fetchManagedObjects(const std::string& entity, const char* format,
                                                    const Args& args = {});
  static std::optional<Objects> fetchManagedObjects(const std::string& entity) {
    return fetchManagedObjects(entity, nullptr);
  }
  /// The first match, or null (none or error).
  static qx::store::Object* fetchManagedObject(const std::string& entity, const char* format,
                                               const Args& args = {});
  static bool existManagedObject(const std::string& entity, const char* format,
                                 const Args& args = {});
  /// Both delete every match, then save once; nothing is deleted when the format is refused.
  /// Answer how many were deleted.
  static size_t clearManagedObject(const std::string& entity, const char* format,
                                   const Args& args = {});
  static size_t clearManagedObjects(const std::string& entity, const char* format,
                                    const Args& args = {});

  /// Whether a new message of `date` (seconds since 1970) in the conversation of `jid` (chat
  /// type 0 one-to-one, 1 room) shows its send time: yes when no message there shows it yet
  /// (or the store cannot say), else only when `date` is more than 300 s after the latest.
  static bool isRequireSortMsgWithJid(const std::string& jid, int type, double date);

  // ---- Room cache, counts and people (QXCoreDataUtilsQueries.cpp).
  /// Caches the room under its JID (nothing without one) with the record's name, description,
  /// picture, password and id; reset clears the joined mark, otherwise it stays as stored
  /// (only the room's own joined and left reports set it). Its conversation entry follows.
  static void saveGruopCacheFromTGroupInfoItem(const TGroupInfoItem& record, bool resetJoined);
  /// Caches a room named by a notice unless it is cached already.
  static void saveGruopCacheFromSystemMessage(const QXSysMessageItem& notice);
  /// Drops cached rooms the list does not hold, and their conversations on the conference
  /// service (one-to-one and training-class conversations stay).
  static void removeNotExistGroupCache(QXGroup& rooms);
  /// Rooms whose name matches the keyword (ignoring case), or, for a Latin keyword, whose
  /// Chinese name's full pinyin or initials do. Store order; empty for an empty keyword.
  static std::vector<QXGroupItem*> filterGroupCacheWithKeyword(const std::string& keyword);
  static std::vector<QXSearchModel> packageSearchModel(const std::vector<QXGroupItem*>& rooms);
  /// Whether an unanswered, unskipped notice of that number about the room is stored.
  static bool existSystemMessageWithRoomJid(const std::string& roomJid, int type);
  /// The sum of unread over every conversation entry; 0 on error.
  static int fetchUnreadAmount();
  /// Posts "interactcountchange"; the argument is not used.
  static void updateBadgeValueWithTabBar(const void* tabBar);
  /// Rows selected as rooms are by filterGroupCacheWithKeyword, larger manager first; an
  /// empty keyword gives the rows back as they are.
  static std::vector<QXSearchModel> filterContacts(const std::vector<QXSearchModel>& rows,
                                                   const std::string& keyword);
  static void saveGroupMembersWithTContactsItem(const TContactsItem& record,
                                                const std::string& roomId);
  /// The signed-in user's stored profile and one-to-one conversation take the new picture.
  static void updateUserCacheWithIcon(const std::string& url);
  /// The room service's domain (the user default "conferenceHost", else the domain of the
  /// user's own JID); conversations of rooms on "conference.<host>" follow the room list.
  static std::string conferenceHost();
  /// Whether a keyword matches a name as the filters decide.
  static bool nameMatches(const std::string& name, const std::string& keyword, bool chineseKeyword);

  static constexpr const char* kCountChange = "interactcountchange";
  static constexpr int kBatchSize = 200;
  static constexpr double kSendTimeGap = 300;

 private:
  static bool Fetch(const std::string& entity, const char* format, const Args& args, int limit,
                    Objects* out);
};
