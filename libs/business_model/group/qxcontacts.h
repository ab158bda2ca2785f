// TContactsItem, one person as the learning server describes them; QXContacts, the one way the
// client looks people up: the staff directory (410), a person by JID (401), a room's members
// (802, kept in "contacts_member" and linked to their rooms) and the recent contacts, which
// live only on the device ("contacts_recent").
#pragma once
#include <string>

#include "libs/business_model/qxhandler.h"

class TiXmlElement;
struct sqlite3_stmt;

/// A plain record; ismanager is -1 when the server did not say.
struct TContactsItem {
  TContactsItem() = default;
  /// Fields whose attribute is present; "id" wins over "uid"; ismanager only when it parses.
  TContactsItem& operator=(const TiXmlElement& e);

  /// Parameters 1..13: the texts in table order (ismanager is never stored).
  void bindItem(sqlite3_stmt* stmt) const;
  /// Columns 1..13 (column 0 is _id); NULL reads as ""; ismanager becomes -1.
  void fetchItem(sqlite3_stmt* stmt);

  std::string uid;
  std::string name;
  std::string icon;
  std::string sex;
  std::string organization;
  std::string department;
  std::string position;
  std::string mobilenumber;
  std::string shortnumber;
  std::string phonenumber;
  std::string email;
  std::string fax;
  std::string jid;
  int ismanager = -1;
};

/// Main thread. One owner; reused for one operation after another, each setting the table it
/// serves ("" for searches and JID look-ups: nothing is stored). A member request fetches every
/// page of the room before it reports, once; offline it answers the room's cached members.
class QXContacts : public QXHandler<TContactsItem> {
 public:
  static constexpr const char* kRecentTable = "contacts_recent";
  static constexpr const char* kMemberTable = "contacts_member";
  static constexpr const char* kLinkTable = "contacts_groupmember";
  static constexpr size_t kMaxKeyBytes = 255;

  explicit QXContacts(IMUpdateDataListener* listener = nullptr);
  ~QXContacts() override;

  /// Paged directory search; false while a request runs.
  bool Search(const char* keyword);
  /// Unpaged directory search; cancels a running request first; false for an empty keyword.
  bool QuickSearch(const char* keyword);
  bool RequestByJid(const char* jid);
  /// False while a request runs, or for a room id that is empty or longer than kMaxKeyBytes.
  bool RequestOccupantsList(const char* roomId);
  /// Every recent contact, newest first, into the item list; the listener hears before this
  /// returns (when the database exists). False without a database.
  bool getRecentContacts();
  /// Stores the person as the newest recent contact (one row per id). No listener call.
  bool addRecentContact(const TContactsItem& item);

  /// The "key=" parameter value of a directory search: the keyword cut at a whole character so
  /// that its percent-encoded form fits kMaxKeyBytes, then encoded.
  static std::string EncodedKeyword(const char* keyword);

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TContactsItem& item) override;
  bool DoGetCacheItems(sqlite3* db) override;
  bool DoRefresh(TContactsItem& item) override { (void)item; return false; }
  bool DoUpdate(const TContactsItem& item) override { (void)item; return false; }
  void DoClear() override;

 private:
  static constexpr int kMembers = 802;
  static constexpr int kMaxMemberPages = 200;  // 6,000 members: far beyond any room
  bool StartSearch(const char* keyword, bool paged);
  void ClearList();
  bool Exec(sqlite3* db, const std::string& sql);
  std::string Select(sqlite3* db, bool count) const;

  std::string m_key;  // the encoded keyword, or the room id of a member request
};
