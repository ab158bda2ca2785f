// Storing and loading the download queue. An entry is written inside one savepoint, so it
// nests in a caller's transaction (the database upgrade) and a failing row leaves nothing of
// the entry behind.
#include "libs/business_model/content/qxcoursedownload.h"

#include <sqlite3.h>

#include "libs/business_model/qxcontenttables.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxmutex.h"

namespace {

QXMutex g_createLock;
QXCourseDownload* pTHIS = nullptr;

// Columns after the record's in the two joins.
constexpr int kStatus = qxcontent::kRecordColumns;  // course status / courseware mark
constexpr int kDecompressed = kStatus + 1, kEntryFile = kStatus + 2, kLocalFile = kStatus + 3;
constexpr int kClassSubId = kStatus + 1, kWareSubId = kStatus + 4;

struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
  bool Prepare(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) return true;
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "prepare %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
    return false;
  }
  bool Done(sqlite3* db) {
    if (sqlite3_step(s) == SQLITE_DONE) return true;
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sqlite3_sql(s), sqlite3_errmsg(db));
    return false;
  }
};

void ReadText(sqlite3_stmt* s, int col, char* dst, size_t size) {
  if (sqlite3_column_type(s, col) == SQLITE_NULL) return;
  qxcontent::CopyText(dst, size, reinterpret_cast<const char*>(sqlite3_column_text(s, col)));
}

// A record whose "courseAll" row is gone keeps the id of its download row.
void KeepId(sqlite3_stmt* s, int col, TBrowserItem& item) {
  if (item.id[0] == '\0') ReadText(s, col, item.id, sizeof item.id);
}

std::string Join(const char* sub, const std::string& extra, const char* where) {
  return "SELECT " + qxcontent::RecordColumns("main") + ", " + extra + " FROM " +
         QXDBHelper::Quoted(sub) + " AS sub LEFT JOIN " + QXDBHelper::Quoted("courseAll") +
         " AS main ON sub.id = main.id " + where + " ORDER BY sub._id";
}

}  // namespace

QXCourseDownload* QXCourseDownload::GetInstance() {
  if (!pTHIS) {
    QXAutoLock lock(g_createLock);
    if (!pTHIS) pTHIS = new QXCourseDownload();
  }
  return pTHIS;
}

QXCourseDownload::QXCourseDownload() {
  SetTableName(kClassTable);
  SetPaging(0);
}

bool QXCourseDownload::DoCreate(sqlite3* db) {
  return db && qxcontent::CreateDownloadTables(db);
}

bool QXCourseDownload::LoadFromFile() {
  sqlite3* db = CheckTable();
  if (!db) return false;
  if (!DoCreate(db) || !qxcontent::CreateCourseAll(db, true)) return false;
  return DoGetCacheItems(db);
}

void QXCourseDownload::DoClear() {
  QXAutoLock lock(m_lock);
  m_items.clear();
}

bool QXCourseDownload::DoPutItem(TiXmlElement* element, sqlite3* db, QXCourseInfo& entry) {
  (void)element;
  if (!db || !qxcontent::CreateCourseAll(db, true)) return false;
  if (!QXDBHelper::Exec(db, "SAVEPOINT qx_download_put;")) return false;
  const TClassItem& course = entry.ClassItem();
  bool ok;
  {
    Stmt put;
    ok = put.Prepare(db, "REPLACE INTO " + QXDBHelper::Quoted(kClassTable) + "(id,status) VALUES (?,?)");
    if (ok) {
      sqlite3_bind_text(put.s, 1, course.id, -1, SQLITE_STATIC);
      sqlite3_bind_int(put.s, 2, entry.Status());
      ok = put.Done(db);
    }
  }
  ok = ok && qxcontent::SaveRecord(db, course);
  for (int i = 0; ok && i < entry.CoursewareCount(); ++i) {
    TCoursewareItem ware;
    entry.GetCourseware(i, ware);
    qxcontent::CopyText(ware.setid, sizeof ware.setid, course.id);
    ok = PutCourseware(db, ware);
  }
  if (!ok) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "download of %s not stored", course.id);
    QXDBHelper::Exec(db, "ROLLBACK TO qx_download_put;");
  }
  QXDBHelper::Exec(db, "RELEASE qx_download_put;");
  return ok;
}

bool QXCourseDownload::PutCourseware(sqlite3* db, const TCoursewareItem& ware) {
  Stmt put;
  if (!put.Prepare(db, "REPLACE INTO " + QXDBHelper::Quoted(kCoursewareTable) +
                           "(id,checkstatus,setid,decompressed,entryfilepath,localfilepath) "
                           "VALUES (?,?,?,?,?,?)"))
    return false;
  sqlite3_bind_text(put.s, 1, ware.id, -1, SQLITE_STATIC);
  sqlite3_bind_int(put.s, 2, ware.checkstatus);
  sqlite3_bind_text(put.s, 3, ware.setid, -1, SQLITE_STATIC);
  sqlite3_bind_int(put.s, 4, ware.decompressed);
  sqlite3_bind_text(put.s, 5, ware.entryfilepath, -1, SQLITE_STATIC);
  sqlite3_bind_text(put.s, 6, ware.localfilepath, -1, SQLITE_STATIC);
  return put.Done(db) && qxcontent::SaveRecord(db, ware);
}

bool QXCourseDownload::DoGetCacheItems(sqlite3* db) {
  Stmt rows;
  if (!rows.Prepare(db, Join(kClassTable, "sub.status, sub.id", ""))) return false;
  QXList<QXCourseInfo> queue;
  int rc;
  while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
    QXCourseInfo entry;
    TClassItem course;
    course.fetchItem(rows.s);
    KeepId(rows.s, kClassSubId, course);
    entry = course;
    entry.SetStatus(sqlite3_column_int(rows.s, kStatus));
    if (!ReadCoursewares(db, entry)) return false;
    queue.append(entry);
  }
  if (rc != SQLITE_DONE) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sqlite3_sql(rows.s),
          sqlite3_errmsg(db));
    return false;
  }
  QXAutoLock lock(m_lock);
  m_items = queue;
  m_nTotal = queue.size();
  return true;
}

bool QXCourseDownload::ReadCoursewares(sqlite3* db, QXCourseInfo& entry) {
  Stmt rows;
  if (!rows.Prepare(db, Join(kCoursewareTable,
                             "sub.checkstatus, sub.decompressed, sub.entryfilepath, "
                             "sub.localfilepath, sub.id",
                             "WHERE sub.setid = ?")))
    return false;
  sqlite3_bind_text(rows.s, 1, entry.ClassItem().id, -1, SQLITE_STATIC);
  entry.ClearCoursewares();
  int rc;
  while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
    TCoursewareItem ware;
    ware.fetchItem(rows.s);
    KeepId(rows.s, kWareSubId, ware);
    ware.checkstatus = sqlite3_column_int(rows.s, kStatus);
    ware.decompressed = sqlite3_column_int(rows.s, kDecompressed) != 0;
    ReadText(rows.s, kEntryFile, ware.entryfilepath, sizeof ware.entryfilepath);
    ReadText(rows.s, kLocalFile, ware.localfilepath, sizeof ware.localfilepath);
    entry.AddCourseware(ware);
  }
  if (rc == SQLITE_DONE) return true;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sqlite3_sql(rows.s),
        sqlite3_errmsg(db));
  return false;
}
