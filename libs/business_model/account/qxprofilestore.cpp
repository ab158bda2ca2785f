// Rows are replaced inside a savepoint so a failing insert never leaves an empty table, and so
// the helpers also work inside a caller's transaction.
#include "libs/business_model/account/qxprofilestore.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include "libs/business_model/qxdbhelper.h"
#include "libs/tools/qxlogger.h"

namespace QXProfileStore {
namespace {

// Reads profile items from XML and keeps the profile and the push identity as single rows in
// SQLite. Each replacement deletes and inserts inside a savepoint, using a prepared statement that
// is bound, stepped once and finalized before the savepoint is released. The column list here sets
// the order for inserting and loading, and the UPDATE text repeats it, so a new column has to be
// added at the same position in this list, the bind and load arrays, the placeholders and the
// UPDATE, and also to the CREATE statement.
const char kColumns[] =
    "jobnumber,headimage,fullname,organization,department,position,title,rankurl,detailurl,"
    "level,value,credit,studyrecord,positioncoursecount,currentminvalue,nextvalue,undoexam,wrongqa";

// The caller owns the returned statement and must finalize it, directly or through StepDone. Null
// means there is nothing to finalize; a null database gives null without a log line.
sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (!db) return nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return nullptr;
  }
  return st;
}

// Takes over the statement and finalizes it on success and failure alike, so callers must not use
// it afterwards. It suits statements that return no rows, because a result row would count as
// failure. The error text is fetched before finalizing, while it still belongs to the step.
bool StepDone(sqlite3* db, sqlite3_stmt* st, const std::string& sql) {
  bool done = sqlite3_step(st) == SQLITE_DONE;
  if (!done)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  sqlite3_finalize(st);
  return done;
}

// Fills parameters 1 to 9 with the texts and 10 to 18 with the integers. Both the INSERT and the
// UPDATE rely on this order; swapping two entries of the same type would store them in each
// other's columns without an error.
void BindProfile(sqlite3_stmt* st, const QXProfile& p) {
  const std::string* texts[] = {&p.jobNumber, &p.headImage, &p.fullName, &p.organization, &p.department,
                                &p.position,  &p.title,     &p.rankUrl,  &p.detailUrl};
  const int ints[] = {p.level,     p.value,           p.credit,    p.studyRecord, p.positionCourseCount,
                      p.currentMinValue, p.nextValue, p.undoExam, p.wrongQa};
  int i = 1;
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the bound strings need not outlive the
  // statement.
  for (const std::string* t : texts) sqlite3_bind_text(st, i++, t->c_str(), -1, SQLITE_TRANSIENT);
  for (int v : ints) sqlite3_bind_int(st, i++, v);
}

// An SQL NULL becomes an empty string. The text is copied because SQLite's pointer ends with the
// next step or finalize.
std::string ColumnText(sqlite3_stmt* st, int col) {
  const unsigned char* t = sqlite3_column_text(st, col);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// Runs body between a savepoint and its release; rolls back to it when body fails.
template <typename Body>
bool InSavepoint(sqlite3* db, const char* name, Body body) {
  // A null database or a refused savepoint answers false before the body runs, so nothing has to
  // be undone.
  if (!db || !QXDBHelper::Exec(db, std::string("SAVEPOINT ") + name)) return false;
  if (body()) return QXDBHelper::Exec(db, std::string("RELEASE ") + name);
  QXDBHelper::Exec(db, std::string("ROLLBACK TO ") + name);
  // ROLLBACK TO undoes the changes but leaves the savepoint open; without this release, the
  // transaction it started would stay open too.
  QXDBHelper::Exec(db, std::string("RELEASE ") + name);
  return false;
}

}  // namespace

// Overwrites only what the item carries, so the caller decides the fallback by what the profile
// holds beforehand.
void ReadItem(const TiXmlElement* item, QXProfile* p) {
  if (!item) return;
  struct TextField { const char* attr; std::string* field; };
  const TextField texts[] = {{"title", &p->title},         {"fullname", &p->fullName},
                             {"department", &p->department}, {"jobnumber", &p->jobNumber},
                             {"headimage", &p->headImage},   {"position", &p->position},
                             {"organization", &p->organization}, {"rankurl", &p->rankUrl},
                             {"detailurl", &p->detailUrl}};
  for (const TextField& t : texts)
    if (const char* v = item->Attribute(t.attr)) *t.field = v;
  struct IntField { const char* attr; int* field; };
  const IntField ints[] = {{"rank", &p->level},
                           {"value", &p->value},
                           {"credit", &p->credit},
                           {"studyrecord", &p->studyRecord},
                           {"positioncoursecount", &p->positionCourseCount},
                           {"currentminvalue", &p->currentMinValue},
                           {"nextvalue", &p->nextValue},
                           {"undoexam", &p->undoExam},
                           {"wrongqa", &p->wrongQa}};
  for (const IntField& f : ints) {
    // The local value protects the field: with level 3, rank="5" stores 5, while rank="x" fails
    // the query and leaves 3.
    int v = 0;
    if (item->QueryIntAttribute(f.attr, &v) == TIXML_SUCCESS) *f.field = v;
  }
}

bool CreateProfileTable(sqlite3* db) {
  if (!db) return false;
  // An existing table is left as it is, so a column added here doesn't reach databases that
  // already have the table, and statements naming that column would fail there.
  return QXDBHelper::Exec(
      db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(kProfileTable) +
              "(_id INTEGER PRIMARY KEY AUTOINCREMENT,jobnumber TEXT,headimage TEXT,fullname TEXT,"
              "organization TEXT,department TEXT,position TEXT,title TEXT,rankurl TEXT,detailurl TEXT,"
              "level INTEGER,value INTEGER,credit INTEGER,studyrecord INTEGER,positioncoursecount INTEGER,"
              "currentminvalue INTEGER,nextvalue INTEGER, undoexam INTEGER, wrongqa INTEGER)");
}

bool ReplaceProfile(sqlite3* db, const QXProfile& profile) {
  return InSavepoint(db, "qx_profile", [&] {
    // The delete comes first so that the table ends with one row. A failure from here on returns
    // false, and the savepoint brings the deleted row back.
    if (!QXDBHelper::Exec(db, "DELETE FROM " + QXDBHelper::Quoted(kProfileTable))) return false;
    std::string sql = "INSERT INTO " + QXDBHelper::Quoted(kProfileTable) + "(" + kColumns +
                      ") values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    sqlite3_stmt* st = Prepare(db, sql);
    if (!st) return false;
    BindProfile(st, profile);
    return StepDone(db, st, sql);
  });
}

// A failed prepare, for example because the table doesn't exist, answers false just as an empty
// table does.
bool LoadProfile(sqlite3* db, QXProfile* p) {
  std::string sql = "SELECT " + std::string(kColumns) + " from " + QXDBHelper::Quoted(kProfileTable) +
                    " order by _id ASC";
  sqlite3_stmt* st = Prepare(db, sql);
  if (!st) return false;
  bool found = sqlite3_step(st) == SQLITE_ROW;
  if (found) {
    std::string* texts[] = {&p->jobNumber, &p->headImage, &p->fullName, &p->organization, &p->department,
                            &p->position,  &p->title,     &p->rankUrl,  &p->detailUrl};
    int* ints[] = {&p->level,           &p->value,     &p->credit,   &p->studyRecord, &p->positionCourseCount,
                   &p->currentMinValue, &p->nextValue, &p->undoExam, &p->wrongQa};
    // Result columns count from 0 while bound parameters count from 1: level is column 9 here but
    // parameter 10 in BindProfile. A NULL integer reads as 0.
    int col = 0;
    for (std::string* t : texts) *t = ColumnText(st, col++);
    for (int* v : ints) *v = sqlite3_column_int(st, col++);
  }
  sqlite3_finalize(st);
  return found;
}

// There is no WHERE clause because the table holds at most one row. On an empty table the
// statement changes nothing and still answers true, so a first profile has to go through
// ReplaceProfile.
bool UpdateProfile(sqlite3* db, const QXProfile& profile) {
  std::string sql = "UPDATE " + QXDBHelper::Quoted(kProfileTable) +
                    " SET jobnumber=?, headimage=?, fullname=?, organization=?, department=?, position=?, "
                    "title=?, rankurl=?, detailurl=?, level=?, value=?, credit=?, studyrecord=?, "
                    "positioncoursecount=?, currentminvalue=?, nextvalue=?, undoexam=?, wrongqa=?";
  sqlite3_stmt* st = Prepare(db, sql);
  if (!st) return false;
  BindProfile(st, profile);
  return StepDone(db, st, sql);
}

bool CreatePushTable(sqlite3* db) {
  if (!db) return false;
  return QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(kPushTable) +
                                  "(_id INTEGER PRIMARY KEY AUTOINCREMENT,uid TEXT,tags TEXT)");
}

// Both outputs are written together or not at all, so a caller can keep its earlier pair when this
// answers false.
bool LoadPush(sqlite3* db, std::string* uid, std::string* tags) {
  sqlite3_stmt* st = Prepare(db, "SELECT uid,tags from " + QXDBHelper::Quoted(kPushTable) + " order by _id ASC");
  if (!st) return false;
  bool found = sqlite3_step(st) == SQLITE_ROW;
  if (found) {
    *uid = ColumnText(st, 0);
    *tags = ColumnText(st, 1);
  }
  sqlite3_finalize(st);
  return found;
}

// If the insert fails, the old pair is restored and remains what the next LoadPush returns. The
// values are bound, not joined into the SQL, so quotes in an alias or tag need no escaping.
bool ReplacePush(sqlite3* db, const std::string& uid, const std::string& tags) {
  return InSavepoint(db, "qx_push", [&] {
    if (!QXDBHelper::Exec(db, "DELETE FROM " + QXDBHelper::Quoted(kPushTable))) return false;
    std::string sql = "INSERT INTO " + QXDBHelper::Quoted(kPushTable) + "(uid,tags) VALUES (?,?)";
    sqlite3_stmt* st = Prepare(db, sql);
    if (!st) return false;
    sqlite3_bind_text(st, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, tags.c_str(), -1, SQLITE_TRANSIENT);
    return StepDone(db, st, sql);
  });
}

}  // namespace QXProfileStore
