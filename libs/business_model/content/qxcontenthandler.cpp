// The content-list handler's storage: ids in the handler's table (in the order stored),
// records in "courseAll", read back joined by position.
#include "libs/business_model/content/qxcontenthandler.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <cstring>
#include <memory>

#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/qxcontenttables.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/tools/qxlogger.h"

namespace {

// Column of the join that repeats the handler table's own id, after the record's columns.
constexpr int kSubId = qxcontent::kRecordColumns;

// A missing or unreadable "model" counts as 0, so NewRecord builds a TClassItem for it.
int ItemModel(const TiXmlElement* e) {
  int model = 0;
  if (e->QueryIntAttribute("model", &model) != TIXML_SUCCESS) model = 0;
  return model;
}

// Takes no lock itself; DeleteRecords holds m_lock around both calls.
void DeleteAll(QXList<TBrowserItem*>& list) {
  for (int i = 0; i < list.size(); ++i) delete list.at(i);
  list.clear();
}

}  // namespace

QXContenthandler::QXContenthandler() = default;

QXContenthandler::~QXContenthandler() {
  DeleteRecords();
  m_pRatingListener = nullptr;
}

// Any value but 0, negative ones included, gives a TCoursewareItem.
TBrowserItem* QXContenthandler::NewRecord(int model) {
  if (model == 0) return new TClassItem();
  return new TCoursewareItem();
}

// Returns the count of the main list, not of the rows written: a record whose store failed still
// sits in its list, and banner items are not in that list.
int QXContenthandler::PutItems(TiXmlElement* root, sqlite3* db) {
  // Lists without a table still keep their records; they need a signed-in user all the same.
  if (!db) db = CheckTable();
  auto put = [&](TiXmlElement* e, bool head) {
    TBrowserItem* record = NewRecord(ItemModel(e));
    // Must be set before DoPutItem, which picks the head or the main list by this flag.
    record->isheaditem = head;
    DoPutItem(e, db, record);
  };
  if (TiXmlElement* banner = root->FirstChildElement("largeimage"))
    for (TiXmlElement* e = banner->FirstChildElement("item"); e; e = e->NextSiblingElement("item"))
      put(e, true);
  for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item"))
    put(e, false);
  return GetItemCount();
}

// One lock spans both lists, so no other holder of m_lock sees one emptied and the other still
// full.
void QXContenthandler::DeleteRecords() {
  QXAutoLock lock(m_lock);
  DeleteAll(m_headItems);
  DeleteAll(m_items);
}

int QXContenthandler::GetHeadItemCount() {
  QXAutoLock lock(m_lock);
  return m_headItems.size();
}

int QXContenthandler::GetItemModel(int i) {
  QXAutoLock lock(m_lock);
  if (i < 0 || i >= m_items.size()) return -1;
  return m_items.at(i)->model;
}

int QXContenthandler::GetHeadItemModel(int i) {
  QXAutoLock lock(m_lock);
  if (i < 0 || i >= m_headItems.size()) return -1;
  return m_headItems.at(i)->model;
}

// The caller supplies the object that out points to. The copy is made under the lock, so the
// listed record cannot be deleted halfway through.
bool QXContenthandler::GetHeadItem(int i, TBrowserItem*& out) {
  if (!out) return false;
  QXAutoLock lock(m_lock);
  if (i < 0 || i >= m_headItems.size()) return false;
  *out = *m_headItems.at(i);
  return true;
}

// Searches the main list alone, then lets the database row overwrite what the list gave. The lock
// is released before the database is opened. With an open database, either source is enough for
// true.
bool QXContenthandler::DoRefresh(TBrowserItem*& item) {
  if (!item) return false;
  bool found = false;
  {
    QXAutoLock lock(m_lock);
    for (int i = 0; i < m_items.size() && !found; ++i) {
      if (std::strcmp(m_items.at(i)->id, item->id) != 0) continue;
      *item = *m_items.at(i);
      found = true;
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "DoRefresh %s success ", item->id);
    }
  }
  sqlite3* db = qxcontent::OpenCourseAll();
  if (!db) return false;
  // ReadRecord fills the same item the id comes from, so the key is copied first and does not
  // change under the query.
  std::string key = item->id;
  return qxcontent::ReadRecord(db, key.c_str(), *item) || found;
}

// The return value is that of the database write alone: a record found in neither list is still
// written.
bool QXContenthandler::DoUpdate(TBrowserItem* const& item) {
  if (!item) return false;
  {
    QXAutoLock lock(m_lock);
    for (QXList<TBrowserItem*>* list : {&m_items, &m_headItems}) {
      for (int i = 0; i < list->size(); ++i) {
        if (std::strcmp(list->at(i)->id, item->id) != 0) continue;
        *list->at(i) = *item;
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "DoRefresh %s success. title: %s  \n", item->id, item->title);
        // Leaves the inner loop only, so the head list is searched as well; at most one record per
        // list is replaced.
        break;
      }
    }
  }
  return item->Update();
}

// _id carries the stored order. Because id is UNIQUE, storing an id again with REPLACE drops its
// old row and adds one with a higher _id: after A (1) and B (2), storing A again gives it 3, and
// ReadCache then returns B, A.
bool QXContenthandler::DoCreate(sqlite3* db) {
  if (!db || m_tableName.empty()) return false;
  return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(m_tableName) +
                                  "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE)") &&
         qxcontent::CreateCourseAll(db, true);
}

// The unique_ptr owns the record until it is released to a list, so both early returns delete it
// and leave item null. After that the list owns it and item merely points to it.
bool QXContenthandler::DoPutItem(TiXmlElement* element, sqlite3* db, TBrowserItem*& item) {
  std::unique_ptr<TBrowserItem> record(item);
  item = nullptr;
  if (!record) return false;
  if (!db) return false;
  if (element) {
    // The kind was chosen by "model"; a courseware keeps whatever non-zero value it gave.
    *record = static_cast<const TiXmlElement*>(element);
  }
  TBrowserItem* kept = record.release();
  item = kept;
  {
    QXAutoLock lock(m_lock);
    (kept->isheaditem ? m_headItems : m_items).append(kept);
  }
  // A handler without a table name has its record in the list by now; false here says that nothing
  // was stored.
  if (m_tableName.empty()) return false;
  // Both rows or neither: an id without its record would come back as an empty item.
  return StoreRecord(db, "REPLACE INTO " + QXDBHelper::Quoted(m_tableName) + "(id) VALUES (?)", {kept->id}, *kept);
}

// Writes the list row first, then the record, and skips the record when the row failed. The
// savepoint lets this run inside a transaction the caller has already opened. The texts in values
// are bound without a copy and must live until the call returns.
bool QXContenthandler::StoreRecord(sqlite3* db, const std::string& rowSql,
                                   std::initializer_list<const char*> values, const TBrowserItem& record) {
  auto run = [&](const char* sql) {
    sqlite3_stmt* stmt = Statement(db, sql);
    bool ok = stmt && sqlite3_step(stmt) == SQLITE_DONE;
    // Statements are kept for reuse, so they are reset here and not finalized.
    if (stmt) sqlite3_reset(stmt);
    return ok;
  };
  if (!run("SAVEPOINT qx_content_put;")) return false;
  bool ok = true;
  if (!rowSql.empty()) {
    sqlite3_stmt* row = Statement(db, rowSql.c_str());
    ok = row != nullptr;
    if (ok) {
      int i = 0;
      // SQLite counts parameters from 1, hence the increment before use.
      for (const char* v : values) sqlite3_bind_text(row, ++i, v, -1, SQLITE_STATIC);
      ok = sqlite3_step(row) == SQLITE_DONE;
      if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", rowSql.c_str(), sqlite3_errmsg(db));
      sqlite3_reset(row);
      // The prepared statement outlives this call while the bound texts may not, so its pointers
      // to them are dropped.
      sqlite3_clear_bindings(row);
    }
  }
  if (ok) {
    sqlite3_stmt* save = Statement(db, qxcontent::SaveRecordSql().c_str());
    ok = save && qxcontent::StepSave(db, save, record);
  }
  if (!ok) run("ROLLBACK TO qx_content_put;");
  // ROLLBACK TO undoes the writes but leaves the savepoint open; RELEASE has to follow in both
  // cases to close it.
  run("RELEASE qx_content_put;");
  return ok;
}

// The LEFT JOIN also returns ids that have no "courseAll" record. Records are appended one by one,
// so those read before a failing step stay in the list and are counted.
bool QXContenthandler::ReadCache(sqlite3* db, int* count) {
  *count = 0;
  if (!db || m_tableName.empty()) return false;
  std::string sql = "SELECT " + qxcontent::RecordColumns("main") + ", sub.id FROM " +
                    QXDBHelper::Quoted(m_tableName) + " AS sub LEFT JOIN " +
                    QXDBHelper::Quoted("courseAll") + " AS main ON sub.id = main.id ORDER BY sub._id";
  if (m_bPaging) sql += " LIMIT ? OFFSET ?";
  // Kept prepared: "load more" asks for the same join page after page.
  sqlite3_stmt* stmt = Statement(db, sql.c_str());
  if (!stmt) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "db fail; %s", sqlite3_errmsg(db));
    return false;
  }
  if (m_bPaging) {
    sqlite3_bind_int(stmt, 1, m_nPageSize);
    // Pages count from 1: page 3 with a size of 20 skips 40 rows.
    sqlite3_bind_int(stmt, 2, (m_nPageNo - 1) * m_nPageSize);
  }
  // A full read or the first page replaces what was listed; later pages are appended to it.
  if (!m_bPaging || m_nPageNo == 1) DeleteRecords();
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    // NULL in this record column is taken to mean that the join found no "courseAll" row.
    bool bare = sqlite3_column_type(stmt, 1) == SQLITE_NULL;
    if (bare && !m_bKeepBareIds) continue;
    // For a bare row the model column is NULL, which SQLite reads as 0, so it becomes a
    // TClassItem.
    std::unique_ptr<TBrowserItem> record(NewRecord(sqlite3_column_int(stmt, qxcontent::kModelColumn)));
    record->fetchItem(stmt);
    if (bare && sqlite3_column_type(stmt, kSubId) != SQLITE_NULL)
      qxcontent::CopyText(record->id, sizeof record->id,
                          reinterpret_cast<const char*>(sqlite3_column_text(stmt, kSubId)));
    QXAutoLock lock(m_lock);
    m_items.append(record.release());
    ++*count;
  }
  if (rc != SQLITE_DONE)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  // Ends the read and makes the kept statement ready for the next page.
  sqlite3_reset(stmt);
  return rc == SQLITE_DONE;
}

// A query that ran but found no rows gives false too.
bool QXContenthandler::DoGetCacheItems(sqlite3* db) {
  int count = 0;
  return ReadCache(db, &count) && count > 0;
}

bool QXContenthandler::DoGetItem(int i, TBrowserItem*& out) {
  if (!out) return false;
  QXAutoLock lock(m_lock);
  if (i < 0 || i >= m_items.size()) return false;
  *out = *m_items.at(i);
  return true;
}

// The lists are emptied even when there is no table to open. The DELETE covers the id table alone;
// the records in "courseAll" stay.
void QXContenthandler::DoClear() {
  DeleteRecords();
  if (m_tableName.empty()) return;
  sqlite3* db = CheckTable(m_tableName.c_str());
  if (db) QXDBHelper::Exec(db, "DELETE FROM " + QXDBHelper::Quoted(m_tableName));
}

bool QXContenthandler::DoSaveTBrowseitem(sqlite3* db, const TBrowserItem& item) {
  return qxcontent::SaveRecord(db, item);
}

bool QXContenthandler::DoGetTBrowseitem(sqlite3* db, const char* id, TBrowserItem& item) {
  return qxcontent::ReadRecord(db, id, item);
}
