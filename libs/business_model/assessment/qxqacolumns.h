// Reading and binding columns of the Q&A cache tables, and the small pieces the Q&A handlers
// share around them.
#pragma once
#include <sqlite3.h>
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsession.h"
#include "libs/tools/qxlogger.h"

namespace qx_qa {

inline std::string Text(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return t ? reinterpret_cast<const char*>(t) : "";
}

inline void Bind(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

inline void Bind(sqlite3_stmt* s, int index, int value) { sqlite3_bind_int(s, index, value); }

/// Binds a page's LIMIT and OFFSET at index and index + 1.
inline void BindPage(sqlite3_stmt* s, int index, int pageSize, int pageNo) {
  Bind(s, index, pageSize);
  Bind(s, index + 1, (pageNo - 1) * pageSize);
}

/// A request's own transfer failure as the result its listener hears.
inline int TransportResult(unsigned int code) {
  return code == SESSION_NO_NETWORK ? RESULT_NO_NETWORK
         : code == SESSION_OFFLINE  ? RESULT_OFFLINE
                                    : RESULT_TIMEOUT;
}

/// The attribute into field when the element has it (as a number: when it is one); the
/// field is kept otherwise.
inline void Attr(const TiXmlElement* e, const char* name, std::string& field) {
  if (const char* v = e->Attribute(name)) field = v;
}

inline void Attr(const TiXmlElement* e, const char* name, int32_t& field) {
  int v = 0;
  if (e->QueryIntAttribute(name, &v) == TIXML_SUCCESS) field = v;
}

/// The root of a reply to a request on a handler's own session, its "errno" in err (-1 when
/// absent). Null for a transfer failure (then in result) or a reply without a root.
inline TiXmlElement* ActionRoot(unsigned int code, TiXmlDocument* doc, int& err, int& result) {
  if (code != 0) {
    result = TransportResult(code);
    return nullptr;
  }
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  err = -1;
  if (root) root->QueryIntAttribute("errno", &err);
  return root;
}

/// Where the item with id is in items, or -1; the caller holds the list's lock.
template <class List>
int IndexOf(const List& items, const std::string& id) {
  for (int i = 0; i < items.size(); ++i)
    if (items.at(i).id == id) return i;
  return -1;
}

/// Whether table exists without one of the columns (then it is an older cache to remake).
inline bool LacksColumns(sqlite3* db, const char* table, const char* const* columns, int n) {
  const std::string sql = std::string("PRAGMA table_info(") + table + ")";
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return false;
  }
  std::string names = ",";
  bool exists = false;
  while (sqlite3_step(s) == SQLITE_ROW) {
    exists = true;
    names += Text(s, 1) + ",";
  }
  sqlite3_finalize(s);
  if (!exists) return false;
  for (int i = 0; i < n; ++i)
    if (names.find(std::string(",") + columns[i] + ",") == std::string::npos) return true;
  return false;
}

/// Creates table from create, first dropping an older layout that lacks one of the columns:
/// it is only a cache, and when it was filled is forgotten with it.
inline bool CreateTable(sqlite3* db, const char* table, const char* const* columns, int n, const char* create) {
  if (LacksColumns(db, table, columns, n)) {
    QXDBHelper::Exec(db, "DROP TABLE IF EXISTS " + QXDBHelper::Quoted(table) + ";");
    QXDBHelper::Exec(db, std::string("DELETE FROM cacheinfo WHERE tablename = '") + table + "';");
  }
  if (!QXDBHelper::Exec(db, create)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", create, sqlite3_errmsg(db));
    return false;
  }
  return true;
}

/// Steps a write once, logging a failure, and readies the statement for its next use.
inline void StepWrite(sqlite3* db, sqlite3_stmt* s, const char* sql) {
  if (sqlite3_step(s) != SQLITE_DONE)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sql, sqlite3_errmsg(db));
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
}

/// The count a bound "SELECT COUNT(*)" gives (0 when it fails); the statement is ready for
/// its next use afterwards.
inline int ReadCount(sqlite3_stmt* c) {
  const int n = sqlite3_step(c) == SQLITE_ROW ? sqlite3_column_int(c, 0) : 0;
  sqlite3_reset(c);
  sqlite3_clear_bindings(c);
  return n;
}

/// Reads the one row a bound select finds into item; false when there is none (a failed
/// step is logged). The statement is ready for its next use afterwards.
template <class Item>
bool ReadOne(sqlite3* db, sqlite3_stmt* s, const char* sql, Item& item, void (*read)(sqlite3_stmt*, Item&)) {
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) read(s, item);
  else if (rc != SQLITE_DONE)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sql, sqlite3_errmsg(db));
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc == SQLITE_ROW;
}

}  // namespace qx_qa
