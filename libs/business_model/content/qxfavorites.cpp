// The favourites list: never asks the server; the tables are its only source. Memory follows
// the rows, never the other way: a row that could not be written or deleted leaves the list
// as it was.
#include "libs/business_model/content/qxfavorites.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/qxcontenttables.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/tools/qxlogger.h"

namespace {

// Set by GetInstance and reset by the destructor; neither takes a lock, so both belong on one
// thread.
QXFavorites* pTHIS = nullptr;

// After the record's columns: the favourite's own id and flag.
constexpr int kFavoriteSubId = qxcontent::kRecordColumns, kSubFlag = kFavoriteSubId + 1;

// The pointer belongs to SQLite and lasts only until the next step or reset, so callers copy the
// text at once. An SQL NULL comes back as a null pointer.
const char* Text(sqlite3_stmt* s, int col) {
  return reinterpret_cast<const char*>(sqlite3_column_text(s, col));
}

}  // namespace

QXFavorites* QXFavorites::GetInstance() {
  if (!pTHIS) pTHIS = new QXFavorites();
  return pTHIS;
}

QXFavorites::QXFavorites() {
  m_bKeepBareIds = true;
  SetTableName(kTable);
  SetPaging(0);
}

QXFavorites::~QXFavorites() {
  if (pTHIS == this) pTHIS = nullptr;
}

void QXFavorites::DoClear() { DeleteRecords(); }

bool QXFavorites::DoCreate(sqlite3* db) {
  if (!db || m_tableName.empty() || !qxcontent::CreateCourseAll(db, true)) return false;
  const std::string table = QXDBHelper::Quoted(m_tableName);
  // UNIQUE(flag,id) is what makes the REPLACE in DoPutItem drop the old row of a favourite put
  // again, and the growing _id is the order ReadFavorites sorts by.
  const std::string layout = "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT,flag TEXT NOT NULL DEFAULT '',UNIQUE(flag,id))";
  if (!QXDBHelper::TableExists(db, m_tableName))
    return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + table + layout);
  if (QXDBHelper::ColumnExists(db, m_tableName, "flag")) return true;
  // Keyed by id alone: rebuilt in one piece, keeping the order added.
  const std::string next = QXDBHelper::Quoted(m_tableName + "_flagged");
  // A savepoint, unlike BEGIN, also works when a transaction is already open on this connection.
  if (!QXDBHelper::Exec(db, "SAVEPOINT qx_favorites_flag;")) return false;
  // The chain stops at the first failure, and the old table is dropped only after its rows are
  // copied. A row with _id 7 and id "12" whose record has flag "x" becomes (7, "12", "x"); without
  // a record the LEFT JOIN still keeps it, with flag "".
  bool ok = QXDBHelper::Exec(db, "DROP TABLE IF EXISTS " + next) &&
            QXDBHelper::Exec(db, "CREATE TABLE " + next + layout) &&
            QXDBHelper::Exec(db, "INSERT OR IGNORE INTO " + next + "(_id,id,flag) SELECT f._id, f.id, "
                                 "COALESCE(c.flag,'') FROM " + table + " AS f LEFT JOIN courseAll AS c "
                                 "ON c.id = f.id ORDER BY f._id") &&
            QXDBHelper::Exec(db, "DROP TABLE " + table) &&
            QXDBHelper::Exec(db, "ALTER TABLE " + next + " RENAME TO " + table);
  // ROLLBACK TO undoes the steps but leaves the savepoint open, so the RELEASE below is needed on
  // both outcomes.
  if (!ok) QXDBHelper::Exec(db, "ROLLBACK TO qx_favorites_flag;");
  QXDBHelper::Exec(db, "RELEASE qx_favorites_flag;");
  return ok;
}

// Owns the record from the first line: each early return deletes it and leaves item null. A null
// element means the record is already filled, as AddFavorite passes it.
bool QXFavorites::DoPutItem(TiXmlElement* element, sqlite3* db, TBrowserItem*& item) {
  std::unique_ptr<TBrowserItem> record(item);
  item = nullptr;
  if (!record || !db || m_tableName.empty()) return false;
  if (element) *record = static_cast<const TiXmlElement*>(element);
  // REPLACE gives a row put again a new _id: it moves to the end.
  if (!StoreRecord(db, "REPLACE INTO " + QXDBHelper::Quoted(m_tableName) + "(id,flag) VALUES (?,?)",
                   {record->id, record->flag}, *record))
    return false;
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i) {  // the same favourite put again: one entry
    TBrowserItem* old = m_items.at(i);
    if (std::strcmp(old->id, record->id) == 0 && std::strcmp(old->flag, record->flag) == 0) {
      delete old;
      m_items.removeAt(i);
      break;
    }
  }
  // Ownership passes to the list only here, after the rows are stored; the non-null item tells the
  // caller that the record was listed.
  item = record.release();
  (item->isheaditem ? m_headItems : m_items).append(item);
  return true;
}

bool QXFavorites::ReadFavorites(sqlite3* db, int* count) {
  *count = 0;
  const std::string sql = "SELECT " + qxcontent::RecordColumns("main") + ", sub.id, sub.flag FROM " +
                          QXDBHelper::Quoted(m_tableName) + " AS sub LEFT JOIN " + QXDBHelper::Quoted("courseAll") +
                          " AS main ON sub.id = main.id ORDER BY sub._id";
  sqlite3_stmt* stmt = Statement(db, sql.c_str());
  if (!stmt) return false;
  // Reached only with a prepared statement, so a query that cannot be prepared returns before the
  // records are touched.
  DeleteRecords();
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    // The model column picks the kind of record to create. For a favourite without a "courseAll"
    // row it is NULL, which SQLite reads as 0.
    std::unique_ptr<TBrowserItem> record(NewRecord(sqlite3_column_int(stmt, qxcontent::kModelColumn)));
    record->fetchItem(stmt);
    // The record row is shared by every favourite of its id; id and flag are the favourite's.
    if (const char* id = Text(stmt, kFavoriteSubId)) qxcontent::CopyText(record->id, sizeof record->id, id);
    if (const char* flag = Text(stmt, kSubFlag)) qxcontent::CopyText(record->flag, sizeof record->flag, flag);
    record->isheaditem = false;
    // Locked for one row at a time, so another thread may see the list partly filled.
    QXAutoLock lock(m_lock);
    m_items.append(record.release());
    ++*count;
  }
  if (rc != SQLITE_DONE)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  // Resetting ends the read; a statement left in the middle of its rows would keep the table
  // locked. The error text is logged first, while it still describes the failed step.
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE;
}

bool QXFavorites::LoadFromDB() {
  Clear();
  SetTableName(kTable);
  SetPaging(0);
  sqlite3* db = CheckTable(kTable);  // makes "favorites" and "courseAll" when missing
  if (!db) return false;
  int count = 0;
  bool read = ReadFavorites(db, &count);
  m_nTotal = count;
  // Failure is tested before the count: if the read breaks after 3 rows, those 3 stay listed and
  // m_nTotal is 3, yet the listener gets RESULT_FAILED.
  NotifyFinish(!read ? RESULT_FAILED : count > 0 ? RESULT_OK : RESULT_EMPTY);
  return read;
}

int QXFavorites::AddFavorite(const TBrowserItem& item) {
  std::unique_ptr<TBrowserItem> record(NewRecord(item.model));
  *record = item;
  // DoPutItem would otherwise put the record in m_headItems, which IsAdded does not search, and a
  // second add would not be recognised.
  record->isheaditem = false;
  if (m_tableName.empty() || record->id[0] == '\0') return 0;
  // Answered from the list in memory, so a favourite added twice keeps its row and its place.
  if (IsAdded(record->flag, record->id) >= 0) return 2;
  sqlite3* db = CheckTable(m_tableName.c_str());
  if (!db) return 0;
  // DoPutItem takes the record over whether it succeeds or fails, so nothing is deleted here.
  TBrowserItem* put = record.release();
  if (!DoPutItem(nullptr, db, put)) return 0;
  NotifyFinish(RESULT_OK);
  return 1;
}

// Both strings must match exactly, case included. The index holds only until the list next
// changes.
int QXFavorites::IsAdded(const char* flag, const char* id) {
  if (!flag || !id) return -1;
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i) {
    const TBrowserItem* r = m_items.at(i);
    if (std::strcmp(r->flag, flag) == 0 && std::strcmp(r->id, id) == 0) return i;
  }
  return -1;
}

bool QXFavorites::RemoveItem(int index) {
  // Copies, because the lock is released during the database work and the record could be gone by
  // then.
  std::string id, flag;
  {
    QXAutoLock lock(m_lock);
    if (index < 0 || index >= m_items.size()) return false;
    id = m_items.at(index)->id;
    flag = m_items.at(index)->flag;
  }
  if (m_tableName.empty()) return false;
  sqlite3* db = CheckTable(m_tableName.c_str());
  if (!db) return false;
  const std::string sql = "DELETE FROM " + QXDBHelper::Quoted(m_tableName) + " WHERE id = ? AND flag = ?";
  sqlite3_stmt* stmt = Statement(db, sql.c_str());
  if (!stmt) return false;
  BindParam(stmt, 1, id.c_str());
  BindParam(stmt, 2, flag.c_str());
  // A DELETE that matches no row also ends in SQLITE_DONE, so a favourite missing from the table
  // still leaves the list.
  const bool done = sqlite3_step(stmt) == SQLITE_DONE;
  if (!done) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.", sql.c_str());
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (!done) return false;
  {
    QXAutoLock lock(m_lock);
    // Found again by key: the index is the caller's view, the key is the row just deleted.
    for (int i = 0; i < m_items.size(); ++i) {
      TBrowserItem* r = m_items.at(i);
      if (id == r->id && flag == r->flag) {
        // The list holds plain pointers, so the record is deleted before its slot is removed. The
        // loop stops there, since the later indexes have shifted.
        delete r;
        m_items.removeAt(i);
        break;
      }
    }
  }
  // Sent after the lock's scope has closed, so the listener does not run with the lock held here.
  NotifyFinish(RESULT_OK);
  return true;
}
