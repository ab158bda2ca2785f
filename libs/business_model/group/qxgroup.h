// TGroupInfoItem, one chat room as the learning server describes it, able to send every
// request about that room; QXGroup, the lists of rooms (the user's own, a search).
#pragma once
#include <memory>
#include <string>

#include "libs/business_model/qxhandler.h"

class TiXmlElement;
struct sqlite3_stmt;

/// Join permission of a room.
enum { JOIN_NONE = 0, JOIN_FREE = 1, JOIN_APPROVAL = 2 };
/// The text the room screens show for a join permission; "" outside 0..2.
const char* QXJoinTypeText(int joinType);

/// Result codes beyond the handler's: the server's verdicts a room record passes through.
enum { RESULT_GROUP_DISSOLVED = -26, RESULT_GROUP_REFUSED = -14 };

/// Main thread. Every request that answers true ends with exactly one OnUpdateDataFinish
/// (when a listener is set) unless the record is destroyed first; false means nothing was
/// sent (a request already running, or no id where one is needed).
class TGroupInfoItem : public IMNotifySession {
 public:
  TGroupInfoItem() = default;
  TGroupInfoItem(const TGroupInfoItem& other);
  virtual ~TGroupInfoItem();
  /// The thirteen data fields only; session, listener and user data stay.
  TGroupInfoItem& operator=(const TGroupInfoItem& other);
  /// Fields whose attribute is present (integers only when they parse) from an "item".
  TGroupInfoItem& operator=(const TiXmlElement& item);

  void SetListener(IMUpdateDataListener* listener) { m_pListener = listener; }
  void SetUserData(void* userData) { m_pUserData = userData; }

  /// Parameters 1..13 in field order.
  void bindItem(sqlite3_stmt* stmt) const;
  /// Columns 1..13 of a "groups" row (column 0 is _id).
  void fetchItem(sqlite3_stmt* stmt);

  /// Fills the record from its stored row first, then asks for the details (801).
  bool RequestDetailInfo();
  bool RequestEnterGroup(const char* key);   // 811
  bool ApplyEnterGroup(const char* msg);     // 812
  bool ExitGroup();                          // 813
  bool DisbandGroup();                       // 814
  /// 830 with one "item" per non-empty piece of the comma-separated ids.
  bool GroupManagement(int type, const char* ids, const char* msg);
  bool InviteToGroup(const char* ids) { return GroupManagement(1, ids, nullptr); }
  bool SetGroupAdmin(const char* ids) { return GroupManagement(2, ids, nullptr); }
  bool KickGroupOccupant(const char* ids) { return GroupManagement(3, ids, nullptr); }
  bool RemoveGroupAdmin(const char* ids) { return GroupManagement(4, ids, nullptr); }
  bool AcceptUserApply(const char* ids) { return GroupManagement(5, ids, nullptr); }
  bool RefuseUserApply(const char* ids, const char* msg) { return GroupManagement(6, ids, msg); }
  /// 830 with the value as the "group" element's text.
  bool UpdateGroupInfo(int type, const char* value);
  bool updateGruopInfoWithName(const char* name) { return UpdateGroupInfo(7, name); }
  bool updateGruopInfoWithDesc(const char* desc) { return UpdateGroupInfo(8, desc); }
  bool updateGruopInfoWithPermis(const char* flag) { return UpdateGroupInfo(9, flag); }

  bool IsRunning() const;
  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

  /// The "content" text of an 830 form; public so tests and the fuzz target reach it.
  static std::string GroupManagementForm(int type, const std::string& roomId, const char* ids,
                                         const char* msg);
  static std::string UpdateGroupInfoForm(int type, const std::string& roomId, const char* value);
  /// The result code of a record's reply; 801 fills record (which may be null) from it.
  static int ResultOf(unsigned int code, TiXmlDocument* doc, TGroupInfoItem* record);

  std::string id;
  std::string jid;
  std::string name;
  std::string desc;
  std::string pwd;
  std::string nickname;
  int userCount = 0;
  std::string icon;
  int JoinType = 0;
  std::string roomnumber;
  std::string orginator;
  std::string orginatorId;
  int isOccupant = -2;  // no standing known

 private:
  static constexpr const char* kTable = "groups";
  QXSession* StartSession();
  bool Send(unsigned int no, const std::string& params);
  bool Post(const std::string& content);
  void LoadStored();
  void Store();

  std::unique_ptr<QXSession> m_pSession;
  IMUpdateDataListener* m_pListener = nullptr;
  void* m_pUserData = nullptr;
};

/// The user's rooms (800, table "groups") and a room search (820, nothing stored). Use one
/// instance for each: a reply replaces the list.
class QXGroup : public QXHandler<TGroupInfoItem> {
 public:
  QXGroup() = default;
  ~QXGroup() override;
  bool RequestMyGroup();
  bool SearchGroup(const char* keyword);

  /// The "groups" table statement.
  static const char* CreateSql();

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TGroupInfoItem& item) override;
  bool DoGetCacheItems(sqlite3* db) override { (void)db; return false; }
  bool DoRefresh(TGroupInfoItem& item) override { (void)item; return false; }
  bool DoUpdate(const TGroupInfoItem& item) override { (void)item; return false; }
  void DoClear() override;
};
