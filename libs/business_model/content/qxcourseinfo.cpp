// The courseware record and the course entry of the download manager.
#include "libs/business_model/content/qxcourseinfo.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <cstring>
#include <string>

#include "libs/business_model/qxcontenttables.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

// Positions of the courseware's own "courseAll" columns.
enum { kWareSetId = 31, kWareIsLearned = 32, kWareDownloadUrl = 33 };

}  // namespace

// Forwards to the base-record overload, so the self-assignment check and the copying of own fields
// live in one place.
TCoursewareItem& TCoursewareItem::operator=(const TCoursewareItem& other) {
  return operator=(static_cast<const TBrowserItem&>(other));
}

TCoursewareItem& TCoursewareItem::operator=(const TBrowserItem& other) {
  if (this == &other) return *this;
  TBrowserItem::operator=(other);
  // A source that is only a base record fails this cast, and the own fields then keep their
  // earlier values instead of being reset.
  if (const TCoursewareItem* ware = dynamic_cast<const TCoursewareItem*>(&other))
    static_cast<TCoursewareFields&>(*this) = *ware;
  return *this;
}

// A null element leaves the record untouched. The download fields checkstatus, entryfilepath and
// localfilepath are not read here, so a record used before keeps its old ones.
TCoursewareItem& TCoursewareItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  FillBase(e);
  qxcontent::CopyText(setid, sizeof setid, e->Attribute("setid"));
  const char* learned = e->Attribute("islearned");
  islearned = learned && std::strcmp(learned, "1") == 0;
  qxcontent::CopyText(downloadurl, sizeof downloadurl, e->Attribute("zipurl"));
  // Must follow FillBase, which supplies the type compared here. An empty type also counts as
  // having nothing to unpack.
  decompressed = std::strcmp(type, "text/html") != 0;
  return *this;
}

bool TCoursewareItem::operator==(const TBrowserItem& other) const {
  return std::strcmp(id, other.id) == 0;
}

bool TCoursewareItem::DoComment(const char* text, signed char enablesyncqa) {
  if (!text) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "send comment fail!");
    return false;
  }
  if (std::strcmp(flag, "course") != 0) return false;
  // to_string takes the signed char as an int, so a value of 1 is sent as the digit "1" and not as
  // the character with code 1.
  std::string params = QXGlobal::Param("flag", flag) + "&" + QXGlobal::Param("id", setid) +
                       "&enablesyncqa=" + std::to_string(enablesyncqa) + "&" +
                       QXGlobal::Param("cwid", id);
  return PostComment(params, text);
}

// The texts are bound as SQLITE_STATIC: SQLite reads them straight from this record, which must
// stay alive and unchanged until the statement has been stepped.
void TCoursewareItem::bindItem(sqlite3_stmt* s) const {
  BindBase(s);
  sqlite3_bind_text(s, kWareSetId, setid, -1, SQLITE_STATIC);
  sqlite3_bind_int(s, kWareIsLearned, islearned);
  sqlite3_bind_text(s, kWareDownloadUrl, downloadurl, -1, SQLITE_STATIC);
}

// Uses the same positions as bindItem, but result columns count from 0 and parameters from 1, so
// the row needs one extra column ahead of the bound ones.
void TCoursewareItem::fetchItem(sqlite3_stmt* s) {
  FetchBase(s);
  auto text = [s](int col, char* dst, size_t size) {
    // A missing or NULL column leaves the field as it was; islearned below becomes false instead,
    // since SQLite reads NULL as 0.
    if (col < sqlite3_column_count(s) && sqlite3_column_type(s, col) != SQLITE_NULL)
      qxcontent::CopyText(dst, size, reinterpret_cast<const char*>(sqlite3_column_text(s, col)));
  };
  text(kWareSetId, setid, sizeof setid);
  islearned = kWareIsLearned < sqlite3_column_count(s) && sqlite3_column_int(s, kWareIsLearned) != 0;
  text(kWareDownloadUrl, downloadurl, sizeof downloadurl);
}

namespace {

const char kLinkTable[] = "coursewareall";
constexpr int kLinkStatus = qxcontent::kRecordColumns;  // sub.status after the record's columns

// Runs one statement that returns no rows, binding a, n and b in that order and skipping the
// absent ones. (id, -1, null) binds one value, (null, 2, id) binds two. A negative n is skipped
// only when b is null too, so a status before an id keeps its place.
bool RunText(sqlite3* db, const std::string& sql, const char* a, int n, const char* b) {
  sqlite3_stmt* stmt = nullptr;
  bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
  if (ok) {
    int i = 0;
    if (a) sqlite3_bind_text(stmt, ++i, a, -1, SQLITE_STATIC);
    if (n >= 0 || b) sqlite3_bind_int(stmt, ++i, n);
    if (b) sqlite3_bind_text(stmt, ++i, b, -1, SQLITE_STATIC);
    ok = sqlite3_step(stmt) == SQLITE_DONE;
  }
  if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  // Reached on failure as well: a failed prepare leaves stmt null, and finalizing null does
  // nothing.
  sqlite3_finalize(stmt);
  return ok;
}

}  // namespace

// The base is default-constructed rather than copied, so the new entry starts with its own lock
// and session state before CopyFrom fills in the values.
QXCourseInfo::QXCourseInfo(const QXCourseInfo& other) : QXHandler<TCoursewareItem>() { CopyFrom(other); }

QXCourseInfo& QXCourseInfo::operator=(const QXCourseInfo& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

QXCourseInfo::~QXCourseInfo() { m_pRatingListener = nullptr; }

void QXCourseInfo::CopyFrom(const QXCourseInfo& other) {
  m_course = other.m_course;
  m_nStatus = other.m_nStatus;
  m_nCurrentCourseware = other.m_nCurrentCourseware;
  // The list passes through a local so that the two locks are never held together; otherwise a = b
  // and b = a on two threads could wait for each other forever.
  QXList<TCoursewareItem> wares;
  {
    QXAutoLock lock(other.Lock());
    wares = other.m_items;
  }
  QXAutoLock lock(m_lock);
  m_items.clear();
  for (int i = 0; i < wares.size(); ++i) m_items.append(wares.at(i));
}

bool QXCourseInfo::operator==(const QXCourseInfo& other) const {
  return std::strcmp(m_course.id, other.m_course.id) == 0;
}

bool QXCourseInfo::RequestCourseAndClass(const char* id) {
  if (!id || !*id || IsRunning()) return false;
  SetTableName(kLinkTable);
  // Kept because DoGetCacheItems finds the stored course by this id; it has to be set before the
  // request goes out.
  m_courseId = id;
  SetPaging(0);
  SetCacheValidity(0);
  // The whole id, encoded: a cut one would ask for another course.
  return Request(215, QXGlobal::Param("id", id).c_str());
}

// Sorts the reply from the outside in: transport code first, then a readable errno, then its
// value, and only then the course. Each branch sets one result, and the listener is told once, at
// the end.
void QXCourseInfo::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  m_nLastType = m_nRequestType;
  m_nRequestType = m_nFallbackType;
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  int err = 0, replyNo = 0;
  if (root) root->QueryIntAttribute("no", &replyNo);
  if (code != 0) {
    result = code == 711 ? RESULT_NO_NETWORK : code == 719 ? RESULT_OFFLINE : RESULT_TIMEOUT;
  } else if (!root || root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) {
    // Covers a reply with no root as well as an errno that is absent or not a number.
    result = RESULT_OTHER_COMMAND;
  } else if (err == -17 && replyNo == 215) {
    result = -27;  // the user may not open this course
  } else if (err != 0) {
    result = RESULT_FAILED;
  } else if (TiXmlElement* course = root->FirstChildElement("item")) {
    m_course = static_cast<const TiXmlElement*>(course);
    // Set before SaveClassInfo so that the stored record carries the flag too.
    qxcontent::CopyText(m_course.flag, sizeof m_course.flag, "course");
    SaveClassInfo(m_course);
    int current = 0;
    // The reply counts from 1 and the index from 0: 3 becomes 2, while 0 or a negative number
    // becomes 0. Without the attribute the earlier index stays.
    if (root->QueryIntAttribute("currentcourseware", &current) == TIXML_SUCCESS)
      m_nCurrentCourseware = current > 0 ? current - 1 : 0;
    root->QueryIntAttribute("status", &m_nStatus);
    // A course element without child elements never reaches PutCoursewares, so the list in memory
    // and the stored links stay as they were.
    result = course->FirstChildElement() ? (PutCoursewares(course, CheckTable(kLinkTable)) > 0 ? RESULT_OK : RESULT_EMPTY)
                                         : RESULT_EMPTY;
  } else {
    result = RESULT_EMPTY;  // no children, or none that is a course
  }
  NotifyFinish(result);
}

// Replaces the list in memory and, when there is a database, the stored links in one transaction.
// The answer counts the items in memory, so a storage failure does not change it.
int QXCourseInfo::PutCoursewares(TiXmlElement* course, sqlite3* db) {
  ClearCoursewares();
  UpdateCacheTime();
  if (db && !QXDBHelper::Exec(db, "BEGIN TRANSACTION;")) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "BEGIN TRANSACTION failed.error:%s", sqlite3_errmsg(db));
    // From here on a null db means memory only; DoPutItem accepts that and still fills each item.
    db = nullptr;
  }
  // The reply is the whole course: links it no longer lists must not come back offline.
  if (db) RunText(db, "DELETE FROM " + QXDBHelper::Quoted(kLinkTable) + " WHERE browseid = ?", m_course.id, -1, nullptr);
  int count;
  {
    QXAutoLock lock(m_lock);
    for (TiXmlElement* e = course->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
      TCoursewareItem ware;
      // DoPutItem answers true even when storing failed, so the item still shows in the list.
      if (DoPutItem(e, db, ware)) m_items.append(ware);
    }
    count = m_items.size();
  }
  if (db && !QXDBHelper::Exec(db, "COMMIT TRANSACTION;")) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "COMMIT TRANSACTION failed.error:%s", sqlite3_errmsg(db));
    // A failed commit can leave the transaction open, which would make the next BEGIN fail.
    QXDBHelper::Exec(db, "ROLLBACK TRANSACTION;");
  }
  return count;
}

bool QXCourseInfo::DoPutItem(TiXmlElement* element, sqlite3* db, TCoursewareItem& item) {
  if (!element) return false;
  item = static_cast<const TiXmlElement*>(element);
  // The course's own id wins over the element's "setid", so the record and its link name the same
  // course.
  if (m_course.id[0]) qxcontent::CopyText(item.setid, sizeof item.setid, m_course.id);
  item.model = 1;
  // An element without a readable status counts as chosen.
  if (element->QueryIntAttribute("status", &item.checkstatus) != TIXML_SUCCESS) item.checkstatus = 1;
  if (!db) return true;
  // Link and record together, or neither.
  if (!QXDBHelper::Exec(db, "SAVEPOINT qx_courseware;")) return true;
  bool ok = RunText(db, "REPLACE INTO " + QXDBHelper::Quoted(kLinkTable) + "(id,status,browseid) VALUES (?,?,?)",
                    item.id, item.checkstatus, m_course.id) &&
            qxcontent::SaveRecord(db, item);
  // ROLLBACK TO undoes the writes but keeps the savepoint open, so the RELEASE below is needed on
  // both paths.
  if (!ok) QXDBHelper::Exec(db, "ROLLBACK TO qx_courseware;");
  QXDBHelper::Exec(db, "RELEASE qx_courseware;");
  return true;
}

// The link's id is unique across all courses, so REPLACE drops an older row and adds a new one
// with a higher _id. Rows written in reply order therefore come back in that order when sorted by
// _id.
bool QXCourseInfo::DoCreate(sqlite3* db) {
  if (!db) return false;
  return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(kLinkTable) +
                                  "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,status INTEGER,browseid TEXT)") &&
         qxcontent::CreateCourseAll(db, true);
}

bool QXCourseInfo::DoGetCacheItems(sqlite3* db) {
  if (!db || m_nCommand != 215 || !GetClassInfo(m_course, m_courseId.c_str())) return false;
  // The record's columns come first because fetchItem reads by position; the link's status follows
  // them at kLinkStatus. The left join also returns links without a record, with NULL in every
  // record column.
  std::string sql = "SELECT " + qxcontent::RecordColumns("main") + ", sub.status, sub.browseid FROM " +
                    QXDBHelper::Quoted(kLinkTable) + " AS sub LEFT JOIN " + QXDBHelper::Quoted("courseAll") +
                    " AS main ON sub.id = main.id WHERE sub.browseid = ? ORDER BY sub._id";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_prepare_v2 %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return false;
  }
  sqlite3_bind_text(stmt, 1, m_course.id, -1, SQLITE_STATIC);
  QXAutoLock lock(m_lock);
  // Emptied only once the query is prepared, so a failure before this keeps the earlier list.
  m_items.clear();
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    if (sqlite3_column_type(stmt, 1) == SQLITE_NULL) continue;  // its record is gone
    TCoursewareItem ware;
    ware.fetchItem(stmt);
    // The mark is stored with the link and not in the record, so fetchItem cannot supply it.
    ware.checkstatus = sqlite3_column_int(stmt, kLinkStatus);
    m_items.append(ware);
  }
  sqlite3_finalize(stmt);
  m_nTotal = m_items.size();
  return m_nTotal > 0;
}

// Reads the stored mark into the item, then puts the whole item in place of the list entry with
// the same id. When the list has no such entry the answer is false, though the item already holds
// the new mark.
bool QXCourseInfo::DoRefresh(TCoursewareItem& item) {
  sqlite3* db = CheckTable(kLinkTable);
  if (!db) return false;
  std::string sql = "SELECT id, status FROM " + QXDBHelper::Quoted(kLinkTable) + " WHERE id = ?";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return false;
  }
  std::string key = item.id;
  sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_STATIC);
  bool row = sqlite3_step(stmt) == SQLITE_ROW;
  if (row) item.checkstatus = sqlite3_column_int(stmt, 1);
  sqlite3_finalize(stmt);
  if (!row) return false;
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i) {
    if (std::strcmp(m_items.at(i).id, item.id) != 0) continue;
    m_items[i] = item;
    return true;
  }
  return false;
}

// Stores only the mark, while the list entry takes over the whole item. An UPDATE that matches no
// row still succeeds, so the final answer depends on the list: false can follow a table that was
// changed.
bool QXCourseInfo::DoUpdate(const TCoursewareItem& item) {
  sqlite3* db = CheckTable(kLinkTable);
  if (!db || !RunText(db, "UPDATE " + QXDBHelper::Quoted(kLinkTable) + " SET status = ? WHERE id = ?", nullptr,
                      item.checkstatus, item.id))
    return false;
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i) {
    if (std::strcmp(m_items.at(i).id, item.id) != 0) continue;
    m_items[i] = item;
    return true;
  }
  return false;
}

QXCourseInfo& QXCourseInfo::operator=(const TBrowserItem& item) {
  m_course = item;
  return *this;
}

bool QXCourseInfo::GetClassItem(TClassItem& out) const {
  out = m_course;
  return true;
}

bool QXCourseInfo::SaveClassInfo(TClassItem& item) {
  return qxcontent::SaveRecord(qxcontent::OpenCourseAll(), item);
}

bool QXCourseInfo::GetClassInfo(TClassItem& item, const char* id) {
  if (!id || !*id) return false;
  std::string key = id;  // id may be item's own field, which the read overwrites
  return qxcontent::ReadRecord(qxcontent::OpenCourseAll(), key.c_str(), item);
}

int QXCourseInfo::CoursewareCount() const {
  QXAutoLock lock(Lock());
  return m_items.size();
}

// Copies under the lock, so the caller keeps no reference into a list that another thread may
// replace.
bool QXCourseInfo::GetCourseware(int i, TCoursewareItem& out) const {
  QXAutoLock lock(Lock());
  if (i < 0 || i >= m_items.size()) return false;
  out = m_items.at(i);
  return true;
}

int QXCourseInfo::GetCoursewareFlag(int i) {
  QXAutoLock lock(m_lock);
  if (i < 0 || i >= m_items.size()) return -1;
  return m_items.at(i).checkstatus;
}

// Changes the mark in memory only, and an index out of range is ignored; DoUpdate is what stores a
// mark.
void QXCourseInfo::SetCoursewareFlag(int i, int value) {
  QXAutoLock lock(m_lock);
  if (i >= 0 && i < m_items.size()) m_items[i].checkstatus = value;
}

// Stricter than the record's own equality, which compares ids alone: the same id under a changed
// title is reported as absent.
int QXCourseInfo::HaveCourseware(const TCoursewareItem& item) {
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i) {
    const TCoursewareItem& w = m_items.at(i);
    if (std::strcmp(w.id, item.id) == 0 && std::strcmp(w.title, item.title) == 0) return i;
  }
  return -1;
}

// Appends without looking for duplicates. A preceding HaveCourseware call takes the lock
// separately, so the list may change between the two.
void QXCourseInfo::AddCourseware(const TCoursewareItem& item) {
  QXAutoLock lock(m_lock);
  m_items.append(item);
}

void QXCourseInfo::ClearCoursewares() {
  QXAutoLock lock(m_lock);
  m_items.clear();
}
