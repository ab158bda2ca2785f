// The practice list handler and its record.
//
// The row of a set is the user's progress in it: a reply never removes rows, and a set the
// table already holds takes only the server's texts and question count; its counters, current
// question and training id stay as the practice handler and the first list left them. A
// request for one set is answered, when the server cannot be asked, by that set's row alone.
#include "libs/business_model/assessment/qxexerciselist.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <string>

#include "libs/business_model/assessment/qxassessread.h"
#include "libs/business_model/assessment/qxquestionhandler.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxxmlguard.h"
#include "platform/foundation/fileio.h"

namespace {

// The value is 8 times 1,048,576, so 8,388,608; GetExerciseData passes it as the size limit when
// it reads the status file.
constexpr size_t kMaxListStatusFile = 8u << 20;

// REPLACE on a taken id would delete the old row and give the new one a later _id, moving it to
// the end of its list. DoPutItem uses this statement only when ReadRow found no row.
const char kInsertExercise[] =
    "REPLACE INTO exerciselist(id,title,questioncount,uncompletecount,desc,category,usercompletecount,pubdate,"
    "curindex,nwrongcount,rightcount,trainid) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)";
// FromRow reads these columns by position, so their order here and in kReadTrain must match its
// indexes 0 to 11.
const char kReadExercise[] =
    "SELECT id,title,questioncount,uncompletecount,desc,category,usercompletecount,pubdate,curindex,nwrongcount,"
    "rightcount,trainid FROM exerciselist WHERE id = ?";
// Rows come back in the order they were first stored, because an update leaves _id alone. An empty
// trainid selects the general list.
const char kReadTrain[] =
    "SELECT id,title,questioncount,uncompletecount,desc,category,usercompletecount,pubdate,curindex,nwrongcount,"
    "rightcount,trainid FROM exerciselist WHERE trainid=? ORDER BY _id ASC";
const char kCountAll[] = "SELECT COUNT(*) FROM exerciselist";
const char kExerciseExists[] = "SELECT COUNT(*) FROM exerciselist WHERE id=?";
// Parameters 1 to 12 come from bindItem, and the 13th is the id of the row to change. Every column
// is overwritten, so a caller must hand over a record that already carries the progress worth
// keeping.
const char kUpdateExercise[] =
    "UPDATE exerciselist SET id=?, title=?, questioncount=?, uncompletecount=?, desc=?, category=?, "
    "usercompletecount=?, pubdate=?,curindex=?,nwrongcount=?,rightcount=?,trainid=? WHERE id=? ";
const char kDeleteExercises[] = "DELETE FROM exerciselist";

using qxassess::Column;
using qxassess::Done;
using qxassess::Int;
using qxassess::Text;


void FromRow(sqlite3_stmt* s, TExerciseListItem& r) {
  r.id = Column(s, 0);
  r.title = Column(s, 1);
  r.questioncount = sqlite3_column_int(s, 2);
  r.uncompletecount = sqlite3_column_int(s, 3);
  r.desc = Column(s, 4);
  r.category = Column(s, 5);
  r.usercompletecount = sqlite3_column_int(s, 6);
  r.pubdate = Column(s, 7);
  r.curindex = sqlite3_column_int(s, 8);
  r.nwrongcount = sqlite3_column_int(s, 9);
  r.rightcount = sqlite3_column_int(s, 10);
  r.trainid = Column(s, 11);
}


}  // namespace

// The two completion counts are read from the server here as well, which is why DoPutItem has to
// put the stored ones back for a set it already knows.
TExerciseListItem& TExerciseListItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  Text(e, "id", id);
  Text(e, "title", title);
  Int(e, "questioncount", questioncount);
  Int(e, "uncompletecount", uncompletecount);
  Text(e, "desc", desc);
  Text(e, "category", category);
  Int(e, "usercompletecount", usercompletecount);
  Text(e, "pubdate", pubdate);
  return *this;
}

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the text must stay alive and
// unchanged until the statement has been stepped.
void TExerciseListItem::BindParam(sqlite3_stmt* stmt, int index, const char* text) {
  if (text) sqlite3_bind_text(stmt, index, text, -1, SQLITE_STATIC);
  else sqlite3_bind_null(stmt, index);
}

void TExerciseListItem::BindParam(sqlite3_stmt* stmt, int index, int value) { sqlite3_bind_int(stmt, index, value); }

// The insert and the update name their columns in this same order. A new field has to be added to
// the table, both writes, both selects and FromRow together, or values land in the wrong column.
void TExerciseListItem::bindItem(sqlite3_stmt* stmt) const {
  BindParam(stmt, 1, id.c_str());
  BindParam(stmt, 2, title.c_str());
  BindParam(stmt, 3, questioncount);
  BindParam(stmt, 4, uncompletecount);
  BindParam(stmt, 5, desc.c_str());
  BindParam(stmt, 6, category.c_str());
  BindParam(stmt, 7, usercompletecount);
  BindParam(stmt, 8, pubdate.c_str());
  BindParam(stmt, 9, curindex);
  BindParam(stmt, 10, nwrongcount);
  BindParam(stmt, 11, rightcount);
  BindParam(stmt, 12, trainid.c_str());
}

QXExerciseList::QXExerciseList() {
  SetTableName(kTable);
  SetPaging(0);
}

QXExerciseList::~QXExerciseList() = default;

// QXDBHelper::Exec logs a failure with the statement and the database's message.
bool QXExerciseList::Begin(sqlite3* db) {
  // Autocommit is off while a transaction is open. Begin then returns false, and End, given that
  // false, leaves the outer transaction to whoever opened it.
  return db && sqlite3_get_autocommit(db) && QXDBHelper::Exec(db, "BEGIN TRANSACTION;");
}

void QXExerciseList::End(sqlite3* db, bool started) {
  // A commit that fails can leave the transaction open; without the rollback the next Begin would
  // find autocommit off and start nothing.
  if (started && !QXDBHelper::Exec(db, "COMMIT TRANSACTION;")) QXDBHelper::Exec(db, "ROLLBACK TRANSACTION;");
}

// Offline the listener is told before this returns, so callers must have set m_trainId and m_byId
// beforehand.
bool QXExerciseList::Start(int command, const std::string& params) {
  if (!QXGlobal::TheOne()->IsOffline()) return Request(command, params.c_str());
  // Offline nothing is sent: the stored rows answer at once.
  m_nCommand = command;
  if (!m_byId.empty()) {
    // LoadOne returns false both for no database and for no row; testing the table first lets the
    // two give different results.
    if (!CheckTable(m_tableName.c_str())) {
      NotifyFinish(RESULT_OFFLINE);
      return true;
    }
    NotifyFinish(LoadOne(m_byId) ? RESULT_OK : RESULT_NO_NETWORK);
    return true;
  }
  LoadFromDB();
  NotifyFinish(RESULT_OK);
  return true;
}

bool QXExerciseList::GetList() {
  // The test comes before the ids are changed because a running request's reply still uses them:
  // m_trainId is stored with new sets, and m_byId picks the rows shown on a failure.
  if (IsRunning()) return false;
  m_trainId.clear();
  m_byId.clear();
  return Start(711, "");
}

bool QXExerciseList::GetTrainExerciseList(const char* trainId) {
  if (IsRunning()) return false;
  // A null trainId becomes empty, which selects the same stored rows as the general list.
  m_trainId = trainId ? trainId : "";
  m_byId.clear();
  return Start(2126, QXGlobal::Param("id", m_trainId));
}

bool QXExerciseList::GetExerciseById(const char* id) {
  if (IsRunning() || !id || !*id) return false;
  m_byId = id;
  SetPaging(0);
  return Start(713, QXGlobal::Param("id", m_byId));
}

bool QXExerciseList::DoCreate(sqlite3* db) {
  return db && !m_tableName.empty() && QXDBHelper::Exec(db, kCreateTable);
}

// A null db counts as no row, so callers can pass on a failed CheckTable. The record is written
// only when a row was found.
bool QXExerciseList::ReadRow(sqlite3* db, const std::string& id, TExerciseListItem& record) {
  sqlite3_stmt* s = db ? Statement(db, kReadExercise) : nullptr;
  if (!s) return false;
  BindParam(s, 1, id.c_str());
  const bool row = sqlite3_step(s) == SQLITE_ROW;
  if (row) FromRow(s, record);
  Done(s);
  return row;
}

bool QXExerciseList::LoadOne(const std::string& id) {
  // Emptying comes first, so an id without a row leaves an empty list and not the previous one.
  EmptyList();
  sqlite3* db = CheckTable(m_tableName.c_str());
  TExerciseListItem record;
  if (!ReadRow(db, id, record)) return false;
  QXAutoLock lock(m_lock);
  m_items.append(record);
  return true;
}

bool QXExerciseList::LoadFromDB() {
  EmptyList();
  sqlite3* db = CheckTable(m_tableName.c_str());
  if (!db) return false;
  // One transaction lets the row select and the count see the same state of the table. If none
  // could be started, the rows are read all the same.
  const bool started = Begin(db);
  const bool read = DoGetCacheItems(db);
  End(db, started);
  return read;
}

bool QXExerciseList::DoGetCacheItems(sqlite3* db) {
  if (m_tableName.empty() || !db) return false;
  sqlite3_stmt* s = Statement(db, kReadTrain);
  if (!s) return false;
  // The local copy keeps the bound text in place until the statement is done, since BindParam
  // passes only a pointer.
  const std::string train = m_trainId;
  BindParam(s, 1, train.c_str());
  int read = 0;
  {
    QXAutoLock lock(m_lock);
    while (sqlite3_step(s) == SQLITE_ROW) {
      TExerciseListItem r;
      FromRow(s, r);
      m_items.append(r);
      ++read;
    }
  }
  Done(s);
  if (read == 0) return false;
  m_nTotal = 0;
  if (sqlite3_stmt* c = Statement(db, kCountAll)) {
    if (sqlite3_step(c) == SQLITE_ROW) m_nTotal = sqlite3_column_int(c, 0);
    Done(c);
  }
  return true;
}

bool QXExerciseList::CheckExerciseListIsExit(const char* id) {
  sqlite3* db = m_tableName.empty() || !id ? nullptr : CheckTable(m_tableName.c_str());
  sqlite3_stmt* s = db ? Statement(db, kExerciseExists) : nullptr;
  if (!s) return false;
  const std::string key = id;
  BindParam(s, 1, key.c_str());
  const bool found = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) > 0;
  Done(s);
  return found;
}

// An entry with index 3, rightcount 2 and items whose iswrong is 1, 0 and 1 gives curindex 3,
// rightcount 2 and nwrongcount 2. An absent number counts as 0.
bool QXExerciseList::GetExerciseData(const char* id, TExerciseListItem& record) {
  std::string text;
  TiXmlDocument doc;
  if (!id || !qx::ReadWholeFile(QXQuestionhandler::StatusPath(), &text, kMaxListStatusFile) ||
      !qx::ParseXml(&doc, text.c_str()) || !doc.RootElement())
    return false;
  bool found = false;
  for (const TiXmlElement* q = doc.RootElement()->FirstChildElement("question"); q;
       q = q->NextSiblingElement("question")) {
    const char* qid = q->Attribute("id");
    if (!qid || std::string(qid) != id) continue;
    int index = 0, right = 0;
    if (q->QueryIntAttribute("index", &index) != TIXML_SUCCESS) index = 0;
    if (q->QueryIntAttribute("rightcount", &right) != TIXML_SUCCESS) right = 0;
    int wrong = 0;
    for (const TiXmlElement* it = q->FirstChildElement("item"); it; it = it->NextSiblingElement("item")) {
      int flag = 0;
      if (it->QueryIntAttribute("iswrong", &flag) == TIXML_SUCCESS && flag == 1) ++wrong;
    }
    record.curindex = index;
    record.rightcount = right;
    record.nwrongcount = wrong;
    found = true;  // a later entry overrides an earlier one
  }
  return found;
}

// True means the record belongs in the list. Without a database it is still listed, only not
// stored; a failed write returns false and keeps it out.
bool QXExerciseList::DoPutItem(TiXmlElement* e, sqlite3* db, TExerciseListItem& record) {
  if (!e) return false;
  record = e;
  if (record.id.empty()) return false;  // it could never be opened or updated
  record.curindex = 0;
  record.nwrongcount = 0;
  record.rightcount = 0;
  record.trainid = m_trainId;
  if (m_tableName.empty() || !db) return true;
  TExerciseListItem stored;
  const bool known = ReadRow(db, record.id, stored);
  const char* sql = known ? kUpdateExercise : kInsertExercise;
  // With a stored curindex of 7 and usercompletecount of 5, a reply saying usercompletecount 0 and
  // questioncount 40 leaves 7 and 5 and changes the question count to 40.
  if (known) {
    record.uncompletecount = stored.uncompletecount;
    record.usercompletecount = stored.usercompletecount;
    record.curindex = stored.curindex;
    record.nwrongcount = stored.nwrongcount;
    record.rightcount = stored.rightcount;
    // A set that two lists share stays among the stored rows of the list that stored it first.
    record.trainid = stored.trainid;
  } else {
    GetExerciseData(record.id.c_str(), record);
  }
  sqlite3_stmt* s = Statement(db, sql);
  if (!s) return false;
  record.bindItem(s);
  if (known) BindParam(s, 13, record.id.c_str());
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql, sqlite3_errmsg(db));
  Done(s);
  return ok;
}

bool QXExerciseList::DoRefresh(TExerciseListItem& record) {
  sqlite3* db = m_tableName.empty() ? nullptr : CheckTable();
  if (!db) return false;
  TExerciseListItem stored;
  if (!ReadRow(db, record.id, stored)) return false;
  // The record is filled before the list is searched, so it holds the stored row even when false
  // is returned because the list lacks the set.
  record = stored;
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i) {
    if (m_items.at(i).id != record.id) continue;
    m_items.at(i) = record;
    return true;
  }
  return false;
}

bool QXExerciseList::DoUpdate(const TExerciseListItem& record) {
  if (m_tableName.empty()) return false;
  bool found = false;
  {
    QXAutoLock lock(m_lock);
    for (int i = 0; i < m_items.size() && !found; ++i) {
      if (m_items.at(i).id != record.id) continue;
      // The caller may pass the list's own entry, which needs no copy onto itself.
      if (&m_items.at(i) != &record) m_items.at(i) = record;
      found = true;
    }
  }
  sqlite3* db = CheckTable(m_tableName.c_str());
  sqlite3_stmt* s = db ? Statement(db, kUpdateExercise) : nullptr;
  if (!s) return found;
  record.bindItem(s);
  BindParam(s, 13, record.id.c_str());
  // An UPDATE that matches no row also ends in SQLITE_DONE, so ok says the statement ran, not that
  // a row changed.
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", kUpdateExercise, sqlite3_errmsg(db));
  Done(s);
  return found || ok;
}

// Rows of every training id go, not just the current one's.
void QXExerciseList::DoClear() {
  EmptyList();
  sqlite3* db = m_tableName.empty() ? nullptr : CheckTable(m_tableName.c_str());
  if (db) QXDBHelper::Exec(db, kDeleteExercises);
}

void QXExerciseList::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  const std::string byId = m_byId;
  // A failure shows what is stored: that set's row for a by-id request, else the list's rows.
  auto fallback = [&] {
    if (byId.empty()) LoadFromDB();
    else LoadOne(byId);
    NotifyFinish(RESULT_NO_NETWORK);
  };
  if (code != 0) {
    fallback();
    return;
  }
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  int err = 0, replyNo = 0;
  if (!root || root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) {
    NotifyFinish(RESULT_FAILED);
    return;
  }
  if (err != 0) {
    fallback();
    return;
  }
  // After GetList the command is 711, so a reply numbered 713 is refused here, before the list is
  // emptied.
  if (root->QueryIntAttribute("no", &replyNo) != TIXML_SUCCESS || replyNo != m_nCommand) {
    NotifyFinish(RESULT_FAILED);
    return;
  }
  sqlite3* db = CheckTable(m_tableName.c_str());
  EmptyList();
  // The whole reply is stored under one commit instead of one per set. With no database the sets
  // are still listed.
  const bool started = Begin(db);
  for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
    // A set named twice is listed and stored as the first naming has it.
    const char* id = e->Attribute("id");
    bool listed = false;
    {
      QXAutoLock lock(m_lock);
      // An element without an id is never found here; DoPutItem then refuses it for its empty id.
      for (int i = 0; id && i < m_items.size() && !listed; ++i) listed = m_items.at(i).id == id;
    }
    TExerciseListItem record;
    if (listed || !DoPutItem(e, db, record)) continue;
    QXAutoLock lock(m_lock);
    m_items.append(record);
  }
  // The commit comes before the notification, so a listener that reads the table finds the new
  // rows and no transaction left open by this reply.
  End(db, started);
  // Only sets that were kept count: a reply whose items all lack an id is reported as empty.
  NotifyFinish(GetItemCount() > 0 ? RESULT_OK : RESULT_EMPTY);
}
