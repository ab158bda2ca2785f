// The category content lists. Every item of a reply is stored in a savepoint of its own, so
// an item that cannot be stored is skipped and the reply's transaction goes on.
#include "libs/business_model/content/qxbrowser.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <initializer_list>
#include <memory>

#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/qxcontenttables.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

// The cache queries select the record's columns first and the list table's own after them, so this
// index is isheaditem in QXBrowser and stitle in QXSpecialTopic. A change to the order of either
// SELECT must be matched where the rows are read.
constexpr int kRowColumn = qxcontent::kRecordColumns;  // first column after the record's
const char kBrowserCourseAll[] = "courseAll";
const char kTopicTable[] = "browser_specialtopic";

sqlite3_stmt* PrepareBrowse(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "prepare %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return stmt;
}

// One statement with every value bound as text; true when it completes.
bool Run(sqlite3* db, const std::string& sql, std::initializer_list<const char*> values) {
  // Values are bound without a copy (SQLITE_STATIC), so they must stay alive until the statement
  // is finalized; the callers' strings last for the whole call. A null value is stored as SQL
  // NULL.
  sqlite3_stmt* stmt = PrepareBrowse(db, sql);
  if (!stmt) return false;
  int i = 0;
  for (const char* v : values) sqlite3_bind_text(stmt, ++i, v, -1, SQLITE_STATIC);
  // Only a statement that returns no row counts as success, so this suits INSERT and DELETE but
  // not SELECT.
  bool ok = sqlite3_step(stmt) == SQLITE_DONE;
  if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
  return ok;
}

// The query must have exactly one parameter, the key. A failure gives 0, the same as an empty
// table.
int Count(sqlite3* db, const std::string& sql, const char* key) {
  sqlite3_stmt* stmt = PrepareBrowse(db, sql);
  if (!stmt) return 0;
  sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
  int n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
  sqlite3_finalize(stmt);
  return n;
}

// "pageno"/"pagesize" ride on the cached page's parameters: LIMIT and OFFSET of the query.
std::string Paged(const std::string& sql, bool paging) { return paging ? sql + " LIMIT ? OFFSET ?" : sql; }

// Goes with the deletion of a list's rows, so that cacheinfo does not go on naming a page whose
// rows are gone. Both the table and the parameters must match.
void ForgetCacheEntry(sqlite3* db, const std::string& table, const std::string& params) {
  Run(db, "DELETE FROM cacheinfo WHERE tablename = ? AND cache = ?", {table.c_str(), params.c_str()});
}

}  // namespace

// ---- QXBrowser

QXBrowser::QXBrowser(IMUpdateDataListener* listener) { SetListener(listener, nullptr); }

// The running check comes before the table and paging are set, because a request in flight still
// depends on them. An empty table name means the reply gets no list rows.
bool QXBrowser::Ask(int no, const std::string& params, const char* table, bool paging) {
  if (IsRunning()) return false;
  SetTableName(table);
  SetPaging(paging ? 1 : 0);
  return QXHandlerBase::Request(no, params.c_str());
}

// The category is set before sending, since DoPutItem stores rows under it and DoGetCacheItems
// filters by it. That is why IsRunning is tested here as well as in Ask: a refused call must not
// change the category of the running request. Each flag has its own table, so flag "2" uses
// "browserall_2".
bool QXBrowser::Request(const char* flag, const char* categoryid) {
  if (!flag || !categoryid || IsRunning()) return false;
  m_categoryId = categoryid;
  return Ask(210, QXGlobal::Param("flag", flag) + "&" + QXGlobal::Param("categoryid", categoryid),
             ("browserall_" + std::string(flag)).c_str(), true);
}

// The training id takes the category's place both in the parameters and in the stored rows, so the
// tables and the cache query of Request serve here too.
bool QXBrowser::RequestTrain(const char* flag, const char* trainid) {
  if (!flag || !trainid || IsRunning()) return false;
  m_categoryId = trainid;
  return Ask(2124, QXGlobal::Param("flag", flag) + "&" + QXGlobal::Param("categoryid", trainid),
             ("browserall_" + std::string(flag)).c_str(), true);
}

bool QXBrowser::RequestPisitionCourse() {
  if (IsRunning()) return false;
  // The command carries no category, so its rows are stored and read back under this fixed key.
  m_categoryId = "99";
  return Ask(214, "", "browserall_position", true);
}

bool QXBrowser::RequestMarkClass(const char* categoryid) {
  if (!categoryid) return false;
  // No member is changed before this call, so the running check can be left to Ask.
  return Ask(216, QXGlobal::Param("categoryid", categoryid), "", true);
}

// Sends an unpaged request without a table. The replies to 217 and 218 are read by OnSessionCmd
// directly and do not pass through DoPutItem.
bool QXBrowser::AskById(int no, const char* id) {
  if (!id || !*id || IsRunning()) return false;
  m_categoryId.clear();
  return Ask(no, QXGlobal::Param("id", id), "", false);
}

bool QXBrowser::RequestCoursewareById(const char* id) { return AskById(217, id); }
bool QXBrowser::RequestNewsById(const char* id) { return AskById(218, id); }

bool QXBrowser::DoCreate(sqlite3* db) {
  if (!db) return false;
  // A list without a table has nothing to create, and that counts as success.
  if (m_tableName.empty()) return true;
  // "courseAll" too: the cache is read joined with it.
  return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(m_tableName) +
                                  "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT,isheaditem INTEGER, categoryid TEXT)") &&
         qxcontent::CreateCourseAll(db, true);
}

// Takes ownership of item at once and nulls the caller's pointer, so an early return frees the
// record and leaves no dangling pointer behind. Once appended, the record belongs to the list and
// item only refers to it. It stays in the list even when StoreRecord fails.
bool QXBrowser::DoPutItem(TiXmlElement* element, sqlite3* db, TBrowserItem*& item) {
  std::unique_ptr<TBrowserItem> record(item);
  item = nullptr;
  if (!record || !db || !element) return false;
  *record = static_cast<const TiXmlElement*>(element);
  TBrowserItem* kept = record.release();
  item = kept;
  {
    QXAutoLock lock(m_lock);
    (kept->isheaditem ? m_headItems : m_items).append(kept);
  }
  // Stays empty for a list without a table, so StoreRecord is then given no row statement.
  std::string rowSql;
  if (!m_tableName.empty())
    rowSql = "INSERT INTO " + QXDBHelper::Quoted(m_tableName) + "(id,isheaditem,categoryid) VALUES (?,?,?)";
  return StoreRecord(db, rowSql, {kept->id, kept->isheaditem ? "1" : "0", m_categoryId.c_str()}, *kept);
}

// Reads one page of the category in the order it was stored (by _id). Page 3 with a page size of
// 20 binds LIMIT 20 and OFFSET 40.
bool QXBrowser::DoGetCacheItems(sqlite3* db) {
  if (!db || m_tableName.empty()) return false;
  const std::string table = QXDBHelper::Quoted(m_tableName);
  const std::string sql = Paged("SELECT " + qxcontent::RecordColumns("main") + ", sub.isheaditem, sub.categoryid FROM " +
                                    table + " AS sub LEFT JOIN " + QXDBHelper::Quoted(kBrowserCourseAll) +
                                    " AS main ON sub.id = main.id WHERE sub.categoryid = ? ORDER BY sub._id",
                                m_bPaging);
  sqlite3_stmt* stmt = PrepareBrowse(db, sql);
  if (!stmt) return false;
  sqlite3_bind_text(stmt, 1, m_categoryId.c_str(), -1, SQLITE_STATIC);
  if (m_bPaging) {
    sqlite3_bind_int(stmt, 2, m_nPageSize);
    sqlite3_bind_int(stmt, 3, (m_nPageNo - 1) * m_nPageSize);
  }
  // Only the first page replaces the list; later pages are appended to what is already shown.
  if (!m_bPaging || m_nPageNo == 1) DoClearList();
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    // The LEFT JOIN keeps list rows that have no match in courseAll, with NULL in the record's
    // columns. They are skipped here, yet the total below still counts them.
    if (sqlite3_column_type(stmt, 1) == SQLITE_NULL) continue;  // its record is gone
    // The stored model decides which record type is created, so it has to be read before fetchItem
    // fills the record.
    std::unique_ptr<TBrowserItem> record(NewRecord(sqlite3_column_int(stmt, qxcontent::kModelColumn)));
    record->fetchItem(stmt);
    record->isheaditem = sqlite3_column_int(stmt, kRowColumn) != 0;
    QXAutoLock lock(m_lock);
    (record->isheaditem ? m_headItems : m_items).append(record.get());
    // Released only after the append, so the record is still freed if the append throws.
    record.release();
  }
  sqlite3_finalize(stmt);
  m_nTotal = Count(db, "SELECT COUNT(*) FROM " + table + " WHERE categoryid = ?", m_categoryId.c_str());
  QXAutoLock lock(m_lock);
  // Counts everything in memory, so an empty later page still returns true when earlier pages left
  // items.
  return m_items.size() + m_headItems.size() > 0;
}

// Deletes only the current category's rows, because the table is shared by all categories of the
// same flag. The list in memory is cleared even when there is no table or it cannot be opened.
void QXBrowser::DoClear() {
  DoClearList();
  if (m_tableName.empty()) return;
  sqlite3* db = CheckTable(m_tableName.c_str());
  if (!db) return;
  if (!Run(db, "DELETE FROM " + QXDBHelper::Quoted(m_tableName) + " WHERE categoryid = ?", {m_categoryId.c_str()}))
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.", "DELETE");
  ForgetCacheEntry(db, m_tableName, m_params);
}

// Replies to the two requests by id are handled here in full, without the database; all others go
// to the base class. Each path ends in one NotifyFinish.
void QXBrowser::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  if (no != 217 && no != 218) {
    QXContenthandler::OnSessionCmd(no, code, doc);
    return;
  }
  // The finished request's type must be saved before the next line overwrites it.
  m_nLastType = m_nRequestType;
  m_nRequestType = m_nFallbackType;
  // Runs before the outcome is known, so on failures too.
  Clear();
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (code != 0) {
    // Any non-zero code other than these two is reported as a timeout.
    result = code == 719 ? RESULT_OFFLINE : code == 711 ? RESULT_NO_NETWORK : RESULT_TIMEOUT;
  } else if (!root) {
    result = RESULT_OTHER_COMMAND;
  } else {
    int err = 0;
    // A missing or non-numeric errno is treated like a reply without a root element, not like a
    // refusal by the server.
    if (root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) {
      result = RESULT_OTHER_COMMAND;
    } else if (err != 0) {
      result = RESULT_FAILED;
    } else {
      // The lock ends with this block, before NotifyFinish, so the listener is not called while it
      // is held.
      QXAutoLock lock(m_lock);
      for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
        // Both commands produce courseware records, whatever model the element names; the list
        // takes ownership.
        auto* ware = new TCoursewareItem();
        *ware = static_cast<const TiXmlElement*>(e);
        m_items.append(ware);
      }
      result = m_items.size() > 0 ? RESULT_OK : RESULT_EMPTY;
    }
  }
  NotifyFinish(result);
}

// ---- QXRecentContent

QXRecentContent::QXRecentContent(IMUpdateDataListener* listener) {
  SetListener(listener, nullptr);
  SetPaging(1);
}

bool QXRecentContent::Update() {
  if (IsRunning()) return false;
  // The old records go before the request is sent, so pointers to them must not be used after
  // Update, even if the request later fails.
  DeleteRecords();
  SetPaging(1);
  m_nPageSize = kPageSize;
  return QXHandlerBase::Request(231, "");
}

bool QXRecentContent::RequestMore() { return QXHandlerBase::RequestMore(); }

bool QXRecentContent::IsEnd() const { return QXHandlerBase::IsEnd(); }

// Reports offline at once instead of reading cached rows, and returns true because the listener
// has already been answered.
bool QXRecentContent::DoOffline() {
  NotifyFinish(RESULT_OFFLINE);
  return true;
}

// ---- QXSpecialTopic

QXSpecialTopic::QXSpecialTopic(IMUpdateDataListener* listener) { SetListener(listener, nullptr); }

// A null id or a running request is ignored without telling the listener. The topic id is set
// before sending because the rows are stored, read and deleted by it.
void QXSpecialTopic::GetSpecialTopic(const char* id) {
  if (!id || IsRunning()) return;
  m_topicId = id;
  SetTableName(kTopicTable);
  SetPaging(0);
  QXHandlerBase::Request(211, QXGlobal::Param("id", id).c_str());
}

// Title and image are taken from the root before the base class handles the reply, because
// DoPutItem copies them into every row it stores. Failed replies skip this step and are left to
// the base class to report. An absent attribute keeps the previous value.
void QXSpecialTopic::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  int err = -1;
  if (code == 0 && no == 211 && root && root->QueryIntAttribute("errno", &err) == TIXML_SUCCESS && err == 0) {
    if (const char* t = root->Attribute("title")) qxcontent::CopyText(m_title, sizeof m_title, t);
    if (const char* i = root->Attribute("image")) qxcontent::CopyText(m_image, sizeof m_image, i);
  }
  QXContenthandler::OnSessionCmd(no, code, doc);
}

bool QXSpecialTopic::DoCreate(sqlite3* db) {
  if (!db) return false;
  return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(kTopicTable) +
                                  "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT,stitle TEXT,simage TEXT,parentspecid TEXT)") &&
         qxcontent::CreateCourseAll(db, true);
}

// Ownership passes as in QXBrowser::DoPutItem, but a table name is required here. Title and image
// are repeated in each row, since the topic has no row of its own.
bool QXSpecialTopic::DoPutItem(TiXmlElement* element, sqlite3* db, TBrowserItem*& item) {
  std::unique_ptr<TBrowserItem> record(item);
  item = nullptr;
  if (!record || !db || !element || m_tableName.empty()) return false;
  *record = static_cast<const TiXmlElement*>(element);
  TBrowserItem* kept = record.release();
  item = kept;
  {
    QXAutoLock lock(m_lock);
    (kept->isheaditem ? m_headItems : m_items).append(kept);
  }
  // One row per item, all of it in the topic's table: DoClear removes every one.
  return StoreRecord(db,
                   "INSERT INTO " + QXDBHelper::Quoted(m_tableName) + "(id,stitle,simage,parentspecid) VALUES (?,?,?,?)",
                   {kept->id, m_title, m_image, m_topicId.c_str()}, *kept);
}

bool QXSpecialTopic::DoGetCacheItems(sqlite3* db) {
  if (!db || m_tableName.empty()) return false;
  const std::string table = QXDBHelper::Quoted(m_tableName);
  const std::string sql = Paged("SELECT " + qxcontent::RecordColumns("main") + ", sub.stitle, sub.simage, sub.parentspecid FROM " +
                                    table + " AS sub LEFT JOIN " + QXDBHelper::Quoted(kBrowserCourseAll) +
                                    " AS main ON sub.id = main.id WHERE sub.parentspecid = ? ORDER BY sub._id",
                                m_bPaging);
  sqlite3_stmt* stmt = PrepareBrowse(db, sql);
  if (!stmt) return false;
  sqlite3_bind_text(stmt, 1, m_topicId.c_str(), -1, SQLITE_STATIC);
  if (m_bPaging) {
    sqlite3_bind_int(stmt, 2, m_nPageSize);
    sqlite3_bind_int(stmt, 3, (m_nPageNo - 1) * m_nPageSize);
  }
  // As in the category lists, only an unpaged read or the first page discards the old records.
  if (!m_bPaging || m_nPageNo == 1) DeleteRecords();
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    // SQLite's text pointer is valid only until the next step, so the result must be copied at
    // once, as CopyText does below. NULL becomes an empty string.
    auto text = [stmt](int col) {
      const unsigned char* t = sqlite3_column_text(stmt, col);
      return t ? reinterpret_cast<const char*>(t) : "";
    };
    // Copied before the check for a missing record, so the topic's heading is restored even when
    // none of its records remain in courseAll.
    qxcontent::CopyText(m_title, sizeof m_title, text(kRowColumn));
    qxcontent::CopyText(m_image, sizeof m_image, text(kRowColumn + 1));
    if (sqlite3_column_type(stmt, 1) == SQLITE_NULL) continue;  // its record is gone
    std::unique_ptr<TBrowserItem> record(NewRecord(sqlite3_column_int(stmt, qxcontent::kModelColumn)));
    record->fetchItem(stmt);
    QXAutoLock lock(m_lock);
    // The topic table has no isheaditem column, so cached records all go to m_items.
    m_items.append(record.release());
  }
  sqlite3_finalize(stmt);
  m_nTotal = Count(db, "SELECT COUNT(*) FROM " + table + " WHERE parentspecid = ?", m_topicId.c_str());
  // True even when no row was found, unlike QXBrowser, which then returns false if its lists are
  // empty.
  return true;
}

// Removes only this topic's rows; other topics in the same table stay.
void QXSpecialTopic::DoClear() {
  DeleteRecords();
  if (m_tableName.empty()) return;
  sqlite3* db = CheckTable(m_tableName.c_str());
  if (!db) return;
  if (!Run(db, "DELETE FROM " + QXDBHelper::Quoted(m_tableName) + " WHERE parentspecid = ?", {m_topicId.c_str()}))
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.", "DELETE");
  ForgetCacheEntry(db, m_tableName, m_params);
}

// ---- QXShake

QXShake::QXShake(IMUpdateDataListener* listener) { SetListener(listener, nullptr); }

bool QXShake::Request() {
  if (IsRunning()) return false;
  SetPaging(0);
  // The base class must be named, because this class's own Request hides the one that takes a
  // command and parameters.
  return QXHandlerBase::Request(213, "");
}
