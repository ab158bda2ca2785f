// The list side both training-class lists share. Only a successful page touches the cache,
// inside one transaction; a first page (or an unpaged reply) replaces the list's rows first.
#include "libs/business_model/content/qxtraincachedlist.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <algorithm>

#include "libs/business_model/content/qxmytrainlist.h"
#include "libs/business_model/content/qxtrainlist.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"

// Turns list replies into rows shown in memory and stored in SQLite, for two record types.
// RequestList sends the first page. OnSessionCmd checks the reply, then DoPutItem parses each
// element, remembers its password and writes the row through DoUpdate before the item joins
// m_items. Offline, or after a failed transfer, LoadFromDB fills m_items from the derived class's
// DoGetCacheItems instead. Both routes end in NotifyFinish, and both change m_items under m_lock.
template <class Item>
QXTrainCachedList<Item>::QXTrainCachedList(const char* table, const char* columns, const char* schema)
    : m_columns(columns), m_schema(schema) {
  this->SetTableName(table);
  this->SetPaging(1);
}

template <class Item>
bool QXTrainCachedList<Item>::RequestList(int no, const std::string& params) {
  // LoadFromDB's return value is ignored here, so an empty cache also reports RESULT_OK, and
  // NotifyFinish is called before this method returns.
  if (QXGlobal::TheOne()->IsOffline()) {
    LoadFromDB();
    this->NotifyFinish(RESULT_OK);
    return true;
  }
  this->SetPaging(1);
  return this->Request(no, params.c_str());
}

template <class Item>
bool QXTrainCachedList<Item>::LoadFromDB() {
  {
    QXAutoLock lock(this->m_lock);
    this->m_items.clear();
  }
  sqlite3* db = this->CheckTable(this->m_tableName.c_str());
  if (!db) return false;
  bool found;
  {
    qxtrain::Transaction t(db);
    found = this->DoGetCacheItems(db);
  }
  // Must follow the read: DoGetCacheItems may set m_nTotal, from which the page number is worked
  // out.
  qxtrain::WholeCacheListed(this->m_nTotal, this->m_nPageSize, this->m_nPageNo, this->m_bEnd);
  return found;
}

template <class Item>
bool QXTrainCachedList<Item>::DoCreate(sqlite3* db) {
  if (!db || this->m_tableName.empty()) return false;
  const std::string table = QXDBHelper::Quoted(this->m_tableName);
  return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + table + "(" + m_schema + ")") &&
         qxtrain::ForgetStoredPasswords(db, table);
}

template <class Item>
bool QXTrainCachedList<Item>::DoPutItem(TiXmlElement* element, sqlite3* db, Item& item) {
  (void)db;
  item = static_cast<const TiXmlElement*>(element);
  // The row is written with a blank password, so this map is the one place a later cache read can
  // get it back from.
  if (!item.roompwd.empty()) m_roomPwds[item.id] = item.roompwd;
  return this->m_tableName.empty() || DoUpdate(item);
}

template <class Item>
bool QXTrainCachedList<Item>::DoUpdate(const Item& item) {
  if (this->m_tableName.empty()) return false;
  sqlite3* db = this->CheckTable();
  if (!db) return false;
  const std::string columns = m_columns;
  std::string marks = "?";
  // One mark to start with and one more per comma: "id,title,flag" has two commas and gives
  // "?,?,?". A column added to the list therefore needs a matching bind in bindItem.
  for (long i = std::count(columns.begin(), columns.end(), ','); i > 0; --i) marks += ",?";
  const std::string sql =
      "REPLACE INTO " + QXDBHelper::Quoted(this->m_tableName) + "(" + columns + ") values(" + marks + ")";
  sqlite3_stmt* stmt = this->Statement(db, sql.c_str());
  if (!stmt) return false;
  item.bindItem(stmt);
  return qxtrain::StepWrite(db, stmt, sql);
}

template <class Item>
void QXTrainCachedList<Item>::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  this->m_nLastType = this->m_nRequestType;
  this->m_nRequestType = this->m_nFallbackType;
  int result = RESULT_FAILED;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  const int command = this->m_nCommand;
  int err = 0, replyNo = 0;
  // Any non-zero transfer code is reported as RESULT_NO_NETWORK, whether or not the cache had rows
  // to show.
  if (code != 0) {
    LoadFromDB();
    result = RESULT_NO_NETWORK;
  } else if (root && root->QueryIntAttribute("errno", &err) == TIXML_SUCCESS && err == 0 &&
             root->QueryIntAttribute("no", &replyNo) == TIXML_SUCCESS && Commanded(command) &&
             replyNo == command && static_cast<int>(no) == command) {
    const bool paging = this->m_bPaging;
    // Has to run before the clear below, which depends on the page number read here: page 1
    // replaces the list, page 2 is appended to it.
    if (paging) qxtrain::ReadPaging(root, this->m_nPageSize, this->m_nTotal, this->m_nPageNo, this->m_bEnd);
    sqlite3* db = this->CheckTable(this->m_tableName.c_str());
    int count;
    {
      qxtrain::Transaction t(db);
      if (!paging || this->m_nPageNo == 1) this->DoClear();
      this->UpdateCacheTime();
      // Taken only after DoClear, which in QXTrainList locks m_lock itself. Being declared after
      // t, it is released before the commit runs.
      QXAutoLock lock(this->m_lock);
      for (TiXmlElement* e = QXFirstItem(root); e; e = QXNextItem(e)) {
        Item item;
        // An item whose row could not be written is left out of the list as well, which keeps list
        // and table in step.
        if (DoPutItem(e, db, item)) this->m_items.append(item);
      }
      // Counts the whole list, not this page: an empty page 2 after 20 listed classes still gives
      // RESULT_OK.
      count = this->m_items.size();
    }
    result = count > 0 ? RESULT_OK : RESULT_EMPTY;
  }
  // Anything else (no root, no "errno", a server error, another command) leaves the list and
  // the cache as they were.
  this->NotifyFinish(result);
}

// The member definitions are visible only in this file, so a further record type needs its own
// line here or it will not link.
template class QXTrainCachedList<TTrainItemList>;
template class QXTrainCachedList<TMyTrainItem>;
