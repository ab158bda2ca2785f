// Search: QXSearch finds content by key or category (command 220) and remembers the user's
// recent keys in "recentkey.xml"; QXSearchHotKey fetches the server's hot keys by type
// (command 221); QXSearchCourse fetches the course categories offered as keys (command 222).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "libs/business_model/content/qxcontenthandler.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsession.h"

/// Main thread. Each search kind (flag) caches its results in its own table "search_<flag>",
/// apart from the category lists of that flag.
class QXSearch : public QXContenthandler {
 public:
  static constexpr int kCommand = 220;
  static constexpr int kMaxRecentKeys = 20;
  static constexpr const char* kRecentKeyFile = "recentkey.xml";

  /// Reads the recent keys of the signed-in user.
  explicit QXSearch(IMUpdateDataListener* listener);
  ~QXSearch() override;

  /// Records the key, clears the results and asks for the first page. False for a null key
  /// or while a search is running (the key is recorded all the same).
  bool Search(const char* flag, const char* key);
  /// The content of one category; false for a null category id or while a search runs.
  bool CategorySearch(const char* flag, const char* categoryid, const char* title);

  /// Reloads the recent keys; a missing file is created empty. False when the file cannot
  /// be read (the list stays empty) or created.
  bool LoadKey();
  /// Puts key first in the file and the list, keeping at most kMaxRecentKeys; a key that is
  /// not UTF-8 is not recorded. The file is written afresh from its keys. A file that
  /// exists but cannot be read is left alone.
  void SaveKey(const char* key);
  int GetRecentKeyCount() const { return static_cast<int>(m_keys.size()); }
  /// Null outside the list; valid until the keys change.
  const char* GetRecentKeyItem(int index) const;

 private:
  std::string KeyFile() const;
  bool SaveFile(class TiXmlDocument& doc) const;
  bool Ask(const char* flag, const std::string& params);

  std::vector<std::string> m_keys;  // most recent first
};

/// A hot-key group: its type (at most 15 bytes) and keys in the server's order.
struct THotKey {
  std::string type;
  std::vector<std::string> keys;
};

/// Process-wide, main thread. GetHotKey ends with one OnUpdateDataFinish: 0 with groups, 4
/// without, 7 a reply without "errno" or to another command, -1 a server error, 1 no
/// connection, 8 offline, 2 any other transport failure.
class QXSearchHotKey : public IMNotifySession {
 public:
  static constexpr int kCommand = 221;
  static constexpr size_t kMaxType = 15;

  static QXSearchHotKey* GetInstance();
  ~QXSearchHotKey();

  void SetListener(IMUpdateDataListener* listener) { m_pListener = listener; }
  void SetUserData(void* userData) { m_pUserData = userData; }
  /// Drops the groups and any request in flight, then asks again. Always true.
  bool GetHotKey();
  /// Keys of the first group of this type; 0 / null when none or out of range.
  int GetItemCount(const char* type) const;
  const char* GetItem(const char* type, int index) const;
  int GetNewsHotKeyItemCount() const { return GetItemCount("news"); }
  const char* GetNewsHotKeyItem(int index) const { return GetItem("news", index); }
  int GetQaHotKeyItemCount() const { return GetItemCount("qa"); }
  const char* GetQaHotKeyItem(int index) const { return GetItem("qa", index); }

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 private:
  QXSearchHotKey() = default;
  void Clear();
  const THotKey* Find(const char* type) const;

  IMUpdateDataListener* m_pListener = nullptr;
  void* m_pUserData = nullptr;
  std::vector<THotKey> m_groups;
  std::unique_ptr<QXSession> m_session;
};

/// One course category offered as a search key.
struct QXcourseSeachitem {
  char id[64];
  char title[40];
  char flag[20];
  QXcourseSeachitem() : id{}, title{}, flag{} {}
};

/// Main thread. Never cached.
class QXSearchCourse : public QXHandler<QXcourseSeachitem> {
 public:
  static constexpr int kCommand = 222;

  QXSearchCourse() = default;
  ~QXSearchCourse() override;

  /// Clears the keys and asks for them unless a request is in flight.
  void GetCourseKey();

 protected:
  bool DoCreate(sqlite3* db) override { (void)db; return true; }
  /// "id", "title" and "flag", cut to whole characters that fit; a missing one stays empty.
  bool DoPutItem(TiXmlElement* element, sqlite3* db, QXcourseSeachitem& item) override;
  bool DoGetCacheItems(sqlite3* db) override { (void)db; return true; }
  bool DoRefresh(QXcourseSeachitem& item) override { (void)item; return true; }
  bool DoUpdate(const QXcourseSeachitem& item) override { (void)item; return true; }
};
