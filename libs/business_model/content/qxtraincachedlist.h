// QXTrainCachedList<Item>: what the class lists and the user's class list share: the cache
// read back whole when offline or after a failed transfer, rows written without their room
// password, and a reply that touches the cache only when it is this list's success reply.
#pragma once
#include <string>

#include "libs/business_model/content/qxtraincommon.h"
#include "libs/business_model/qxhandler.h"

class TiXmlElement;
struct sqlite3;

/// Item: has id and roompwd, operator=(const TiXmlElement*), bindItem and fetchItem. Its
/// definitions sit in qxtraincachedlist.cpp, instantiated for the two list records.
template <class Item>
class QXTrainCachedList : public QXHandler<Item> {
 public:
  /// 0 with the reply's classes, 4 when the first page is empty, 1 after a failed transfer
  /// with the cached ones; -1 for a server error or a reply to a command this list did not
  /// ask, which leave the list and the cache as they were.
  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  /// columns: the cache query's and the writes' column list, in bindItem's order; schema:
  /// the table's column definitions. Both must outlive the list (string literals).
  QXTrainCachedList(const char* table, const char* columns, const char* schema);

  /// Offline: the cached classes and 0, at once. Otherwise the first page of command no.
  bool RequestList(int no, const std::string& params);
  /// Empties the list and reads the cached classes back; true when there were some.
  bool LoadFromDB();
  bool DoCreate(sqlite3* db) override;
  bool DoPutItem(TiXmlElement* element, sqlite3* db, Item& item) override;
  bool DoUpdate(const Item& item) override;
  /// Whether no is a list command of this handler.
  virtual bool Commanded(int no) const = 0;

  qxtrain::RoomPasswords m_roomPwds;  // of the last reply, by class id

 private:
  const char* const m_columns;
  const char* const m_schema;
};
