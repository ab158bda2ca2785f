// The practice set handler.
//
// Every statement names the set: "exercisequestion" is keyed by (mid, id) and
// "exerciseoption" by (mid, sumid), so a question id that two sets share never lets one set's
// answers, flags or review times land in the other. The review order is when each question
// was last moved past, so that time is kept per question, not once for the handler.
#include "libs/business_model/assessment/qxexercise.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <cstring>
#include <string>

#include "libs/business_model/assessment/qxassessread.h"
#include "libs/business_model/assessment/qxexerciselist.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"

namespace {

using qxassess::Bind;
using qxassess::Column;
using qxassess::Done;
using qxassess::Int;
using qxassess::IntOr0;
using qxassess::Text;

// UNIQUE(mid,id) is what makes the REPLACE in kSaveQuestion overwrite a stored question instead of
// adding a second row. A replaced row gets a new _id, so it moves to the end of the set's reading
// order; the UPDATE statements leave _id as it was.
const char kCreateExerciseQuestions[] =
    "CREATE TABLE IF NOT EXISTS exercisequestion(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT NOT NULL,"
    "type INTEGER,question TEXT,description TEXT,value INTEGER,iswrong INTEGER,rightanswer TEXT,myanswer TEXT,"
    "answer TEXT,iswrongorig INTEGER,right INTEGER,mid TEXT NOT NULL,checked INTEGER,lastupdate INTEGER,"
    "UNIQUE(mid,id))";
// sumid holds the key that TOption::Key builds from the question id and the option id.
// DoUpdateOption builds the same key again to find the row, so the two must stay in step.
const char kCreateExerciseOptions[] =
    "CREATE TABLE IF NOT EXISTS exerciseoption(_id INTEGER PRIMARY KEY AUTOINCREMENT,sumid TEXT NOT NULL,"
    "qid TEXT,id INTEGER,bcheck INTEGER,description TEXT,rightanswer INTEGER,myanswer INTEGER,"
    "mid TEXT NOT NULL,UNIQUE(mid,sumid))";
// Serves the lookups by set and question in kReadOptions and kRefreshOption, where the unique key
// on (mid,sumid) can narrow the search by set alone.
const char kOptionIndex[] = "CREATE INDEX IF NOT EXISTS exerciseoption_question ON exerciseoption(mid,qid)";

// ReadQuestions fetches these columns by position and runs this statement and kReadWrongs through
// the same code, so a change to one column list must be made in both and in the indexes there.
const char kReadSet[] =
    "SELECT _id,id,type,question,description,value,iswrong,rightanswer,myanswer,answer,iswrongorig,right,mid,"
    "checked,lastupdate from exercisequestion WHERE mid = ? order by _id ASC";
// Puts the question moved past longest ago first. With times 500, 0 and 300 the order is 0, 300,
// 500, so a question not yet reviewed (0) leads, and equal times fall back to stored order.
const char kReadWrongs[] =
    "SELECT _id,id,type,question,description,value,iswrong,rightanswer,myanswer,answer,iswrongorig,right,mid,"
    "checked,lastupdate from exercisequestion WHERE mid = ? and iswrong = ? order by lastupdate ASC, _id ASC";
const char kReadOptions[] =
    "SELECT _id,sumid,qid,id,bcheck,description,rightanswer,myanswer from exerciseoption "
    "WHERE mid = ? and qid = ? order by _id ASC";
// Parameter 12 (mid) and parameter 14 (lastupdate) are filled by SaveQuestion itself, since a
// question carries neither; inserting a column before them shifts both numbers.
const char kSaveQuestion[] =
    "REPLACE INTO exercisequestion(id,type,question,description,value,iswrong,rightanswer,myanswer,answer,"
    "iswrongorig,right,mid,checked,lastupdate) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char kSaveOption[] =
    "REPLACE INTO exerciseoption(sumid,qid,id,bcheck,description,rightanswer,myanswer,mid) values (?,?,?,?,?,?,?,?)";
// An UPDATE rather than a REPLACE, so the row keeps its _id, its question text and iswrongorig
// while the answering state changes.
const char kUpdateQuestion[] =
    "UPDATE exercisequestion SET iswrong=?, myanswer=?, answer=?, right=?, checked=?,lastupdate=? WHERE mid=? "
    "and id=?";
const char kUpdateOption[] = "UPDATE exerciseoption SET bcheck=?, myanswer=? WHERE mid=? and sumid=?";
const char kRefreshQuestion[] =
    "SELECT iswrong, myanswer, answer, right, checked,lastupdate FROM exercisequestion WHERE mid=? and id=?";
const char kRefreshOption[] = "SELECT bcheck, myanswer FROM exerciseoption WHERE mid=? and qid=? and id=?";
const char kSetExists[] = "SELECT COUNT(*) FROM exercisequestion WHERE mid=?";
// The flag comes before the set id in both this statement and kRightCount, because CountSet binds
// them in that order.
const char kWrongCount[] = "SELECT COUNT(*) FROM exercisequestion WHERE iswrong=? and mid=?";
const char kRightCount[] = "SELECT COUNT(*) FROM exercisequestion WHERE right=? and mid=?";
const char kLastUpdate[] = "UPDATE exercisequestion SET lastupdate=? WHERE mid=? and id=?";
const char kUpdateWrong[] = "UPDATE exercisequestion SET iswrong=? WHERE mid=? and id=?";
const char kDeleteExerciseQuestions[] = "DELETE FROM exercisequestion WHERE mid=?";
const char kDeleteExerciseOptions[] = "DELETE FROM exerciseoption WHERE mid=?";
const char kListCounters[] =
    "UPDATE exerciselist SET uncompletecount=?,nwrongcount=?,usercompletecount=?, curindex=?,rightcount=? WHERE id=?";
const char kListWrongCount[] = "UPDATE exerciselist SET nwrongcount=? WHERE id=?";

}  // namespace

QXExercise::QXExercise() { SetTableName(kQuestionTable); }

QXExercise::~QXExercise() = default;

sqlite3* QXExercise::Db() { return CheckTable(m_tableName.c_str()); }

// SQLite leaves autocommit mode while a transaction is open, so a nested call gets false here and
// its End does nothing, leaving the commit to the outermost caller. A null database gives false
// too, which lets callers pair Begin and End without a check.
bool QXExercise::Begin(sqlite3* db) {
  if (!db || !sqlite3_get_autocommit(db)) return false;
  return Exec(db, "BEGIN TRANSACTION;", "BEGIN TRANSACTION failed.error:%s");
}

void QXExercise::End(sqlite3* db, bool started) {
  if (!started) return;
  // When the commit fails the transaction may still be open; without the rollback, later Begin
  // calls would find it and join it instead of starting their own.
  if (!Exec(db, "COMMIT TRANSACTION;", "COMMIT TRANSACTION failed.error:%s"))
    Exec(db, "ROLLBACK TRANSACTION;", "ROLLBACK TRANSACTION failed.error:%s");
}

// For statements that return no rows. True means that the statement ran, not that a row matched:
// an UPDATE that finds nothing also ends in SQLITE_DONE. The error is logged before Done so that
// the message still belongs to this step.
bool QXExercise::Step(sqlite3* db, const char* sql, sqlite3_stmt* s) {
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sql, sqlite3_errmsg(db));
  Done(s);
  return ok;
}

// A question without an entry counts as time 0, which sorts it to the front of a review.
int QXExercise::LastSeen(const std::string& qid) const {
  auto it = m_lastSeen.find(qid);
  return it == m_lastSeen.end() ? 0 : it->second;
}

// Tries the tables before the network: offline they are the sole source, and online a set that has
// rows is answered at once without a request. A fetch goes out only for a set with no rows, and
// OnSessionCmd then ends the request.
bool QXExercise::GetExerciseQuestion(const char* id) {
  if (!id || !*id || IsRunning()) return false;
  Clear();
  m_setId = id;
  m_nCurIndex = 0;
  // The times are keyed by question id alone, so those of the set opened before must go, or a
  // shared question id would pick up the other set's time.
  m_lastSeen.clear();
  if (QXGlobal::TheOne()->IsOffline()) {
    NotifyFinish(LoadFromDB() ? RESULT_OK : RESULT_NO_NETWORK);
    return true;
  }
  if (CheckExerciseIsExit(id)) {
    LoadFromDB();
    NotifyFinish(RESULT_OK);
    return true;
  }
  return GetQuestion(kFetchCommand, id);
}

// Runs all the statements even after one fails, and reports false if any did. IF NOT EXISTS on the
// tables and index declared here lets them run again on an existing database.
bool QXExercise::DoCreate(sqlite3* db) {
  if (!db || m_tableName.empty()) return false;
  bool ok = true;
  // The counters go into the practice list's row: its table must be there to take them.
  for (const char* sql : {kCreateExerciseQuestions, kCreateExerciseOptions, kOptionIndex, QXExerciseList::kCreateTable}) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql, sqlite3_errmsg(db));
      ok = false;
    }
  }
  return ok;
}

bool QXExercise::CheckExerciseIsExit(const char* id) { return CountSet(kSetExists, id, -1) > 0; }

// A negative flag means that the statement has no flag parameter. The set id is then bound at
// position 1, as for kSetExists with -1; with flag 1 the flag takes position 1 and the set id
// position 2. A null id, no database or a failed read gives 0, the same as no matching rows.
int QXExercise::CountSet(const char* sql, const char* id, int flag) {
  sqlite3* db = Db();
  sqlite3_stmt* s = db && id ? Statement(db, sql) : nullptr;
  if (!s) return 0;
  const std::string set = id;
  int i = 1;
  if (flag >= 0) sqlite3_bind_int(s, i++, flag);
  Bind(s, i, set);
  const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
  Done(s);
  return n;
}

// Also overwrites the count held by the handler, so asking about another set replaces the open
// set's number; the right count below works the same way.
int QXExercise::GetWrongCountExcise(const char* id) { return m_nWrongCount = CountSet(kWrongCount, id, 1); }

int QXExercise::GetRightCountExcise(const char* id) { return m_nRightCount = CountSet(kRightCount, id, 1); }

// The transaction makes the questions and their options come from one state of the database. The
// list is emptied first, so it stays empty when there is no database.
bool QXExercise::LoadFromDB() {
  Clear();
  sqlite3* db = Db();
  if (!db) return false;
  const bool started = Begin(db);
  const bool read = DoGetCacheItems(db);
  End(db, started);
  return read;
}

bool QXExercise::DoGetCacheItems(sqlite3* db) { return ReadQuestions(db, kReadSet, false); }

// Builds the questions in a local list and swaps them in at the end, so m_lock is not held during
// the database reads. With wrongOnly the statement must take the flag as its second parameter, and
// the questions come back unchecked with no option selected, ready to be answered again.
bool QXExercise::ReadQuestions(sqlite3* db, const char* sql, bool wrongOnly) {
  sqlite3_stmt* s = db ? Statement(db, sql) : nullptr;
  if (!s) return false;
  const std::string set = m_setId;
  Bind(s, 1, set);
  if (wrongOnly) sqlite3_bind_int(s, 2, 1);
  QXList<TQuestion> nodes;
  while (sqlite3_step(s) == SQLITE_ROW) {
    TQuestion node;
    TQuestionItem& q = node.m_item;
    q.id = Column(s, 1);
    q.type = sqlite3_column_int(s, 2);
    q.question = Column(s, 3);
    q.description = Column(s, 4);
    q.value = sqlite3_column_int(s, 5);
    q.iswrong = static_cast<int8_t>(sqlite3_column_int(s, 6));
    q.rightanswer = Column(s, 7);
    q.myanswer = Column(s, 8);
    q.answer = Column(s, 9);
    q.iswrongorig = static_cast<int8_t>(sqlite3_column_int(s, 10));
    q.right = static_cast<int8_t>(sqlite3_column_int(s, 11));
    q.checked = wrongOnly ? 0 : static_cast<int8_t>(sqlite3_column_int(s, 13));
    // Left holding the time of the last row read. In a review the rows come in ascending time, so
    // that is the latest one; DoClearAnswer later stamps questions with this value.
    m_nLastUpdate = sqlite3_column_int(s, 14);
    m_lastSeen[q.id] = m_nLastUpdate;
    // ReadOptions returns at once for a question without an option list, so the list has to be
    // made here; text questions go without.
    if (q.type != QUESTION_TEXT) node.MakeOptions();
    nodes.append(node);
  }
  Done(s);
  // Options are read once the question statement is reset, so no read stays open under them.
  for (int i = 0; i < nodes.size(); ++i) ReadOptions(db, nodes.at(i), wrongOnly);
  QXAutoLock lock(m_lock);
  m_items.clear();
  for (int i = 0; i < nodes.size(); ++i) m_items.append(nodes.at(i));
  return nodes.size() > 0;
}

// Appends the options in the order they were stored. clearSelection drops the current tick
// (bcheck) but still loads the stored myanswer.
void QXExercise::ReadOptions(sqlite3* db, TQuestion& node, bool clearSelection) {
  QXList<TOption>* options = node.Options();
  if (!options) return;
  sqlite3_stmt* s = Statement(db, kReadOptions);
  if (!s) return;
  const std::string set = m_setId;
  Bind(s, 1, set);
  Bind(s, 2, node.m_item.id);
  while (sqlite3_step(s) == SQLITE_ROW) {
    TOption o;
    o.qid = Column(s, 2);
    o.id = sqlite3_column_int(s, 3);
    o.bcheck = clearSelection ? 0 : static_cast<int8_t>(sqlite3_column_int(s, 4));
    o.description = Column(s, 5);
    o.rightanswer = static_cast<int8_t>(sqlite3_column_int(s, 6));
    o.myanswer = static_cast<int8_t>(sqlite3_column_int(s, 7));
    options->append(o);
  }
  Done(s);
}

// Ends a fetch on each path with one notification. A transport error, a missing document or a bad
// errno goes to the tables; a reply to another command is reported without touching the list or
// the rows; a good reply replaces the set.
void QXExercise::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  // A failed fetch falls back to the tables.
  auto fallback = [this] { NotifyFinish(LoadFromDB() ? RESULT_EMPTY : RESULT_FAILED); };
  if (code != 0) {
    fallback();
    return;
  }
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  int err = 0, replyNo = 0;
  // An errno that is absent or not a number counts as a failure, just like a nonzero one.
  if (!root || root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS || err != 0) {
    fallback();
    return;
  }
  if (root->QueryIntAttribute("no", &replyNo) != TIXML_SUCCESS || replyNo != kFetchCommand) {
    NotifyFinish(RESULT_OTHER_COMMAND);
    return;
  }
  sqlite3* db = Db();
  // One transaction spans the deletes and the inserts, so the old rows and the new ones change
  // over together. Without a database the deletes are skipped and DoPutItem still fills the list.
  const bool started = Begin(db);
  // A set is fetched only while it has no rows; any left by an older copy go with it.
  for (const char* sql : {kDeleteExerciseQuestions, kDeleteExerciseOptions}) {
    sqlite3_stmt* s = db ? Statement(db, sql) : nullptr;
    if (!s) continue;
    Bind(s, 1, m_setId);
    Step(db, sql, s);
  }
  Clear();
  m_lastSeen.clear();
  // DoPutItem takes the whole reply in one call and fills the list itself; this argument just
  // satisfies the signature.
  TQuestion unused;
  DoPutItem(root, db, unused);
  End(db, started);
  // Has to follow the inserts: it stores the status through UPDATE statements, which change
  // nothing for a question that has no row yet. After End, that save can also run in a transaction
  // of its own.
  LoadStatus();
  NotifyFinish(RESULT_OK);
}

bool QXExercise::DoPutItem(TiXmlElement* root, sqlite3* db, TQuestion& node) {
  (void)node;
  if (!root) return false;
  // The first question may carry any name, and so may each question's first option.
  for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement("item")) {
    const char* id = e->Attribute("id");
    // A question with a missing, empty or badly encoded id is passed over together with its
    // options, and the loop goes on with the next one.
    if (!id || !*id || !IsValidUtf8(id, std::strlen(id))) continue;
    bool duplicate = false;
    {
      QXAutoLock lock(m_lock);
      for (int i = 0; i < m_items.size() && !duplicate; ++i) duplicate = m_items.at(i).m_item.id == id;
    }
    if (duplicate) continue;  // its rows would overwrite the first one's
    TQuestion q;
    TQuestionItem& item = q.m_item;
    item.id = id;
    // Comparing with 0 before the cast matters: a value of 256 cast straight to int8_t would
    // become 0, while this way it gives 1. The other flags from the reply are read the same way.
    item.checked = static_cast<int8_t>(IntOr0(e, "iscomplete") != 0);
    Int(e, "type", item.type);
    Text(e, "question", item.question);
    Int(e, "value", item.value);
    Text(e, "description", item.description);
    Text(e, "rightanswer", item.rightanswer);
    Text(e, "myanswer", item.myanswer);
    item.iswrong = static_cast<int8_t>(IntOr0(e, "iswrong") != 0);
    // Keeps the flag as the server sent it. The later UPDATE statements write iswrong but not this
    // column, so it survives the user's practice.
    item.iswrongorig = item.iswrong;
    item.answer = item.myanswer;
    m_nLastUpdate = 0;
    m_lastSeen[item.id] = 0;
    if (!item.answer.empty()) item.checked = 1;
    if (item.type != QUESTION_TEXT) {
      QXList<TOption>& options = q.MakeOptions();
      for (TiXmlElement* o = e->FirstChildElement(); o; o = o->NextSiblingElement("option")) {
        TOption opt;
        opt.qid = item.id;
        Int(o, "id", opt.id);
        Text(o, "description", opt.description);
        opt.rightanswer = static_cast<int8_t>(IntOr0(o, "rightanswer") != 0);
        opt.myanswer = static_cast<int8_t>(IntOr0(o, "myanswer") != 0);
        opt.bcheck = opt.myanswer;
        bool seen = false;
        // The first option with a given id wins. The check comes before SaveOption, as a second
        // one would have the same key and replace the first one's row.
        for (int k = 0; k < options.size() && !seen; ++k) seen = options.at(k).id == opt.id;
        if (seen) continue;  // one key per option
        // A selected option marks the question as answered even when iscomplete is 0, which is why
        // the question is saved after its options.
        if (opt.bcheck) item.checked = 1;
        options.append(opt);
        SaveOption(db, opt);
      }
    }
    // Not being wrong is not enough to be right: a choice question with iswrong 0 and checked 1
    // gives 1, the same question unanswered gives 0, and a text question gives 0 in either case.
    item.right = static_cast<int8_t>(!item.iswrong && item.checked && item.type != QUESTION_TEXT);
    SaveQuestion(db, item);
    QXAutoLock lock(m_lock);
    m_items.append(q);
  }
  return true;
}

// bindItem supplies what the question holds, then the set id and review time are added. The time
// comes from m_lastSeen, so its entry must be set before the call. With no database there is
// nothing to store and the result is true; a statement that can't be had gives false.
bool QXExercise::SaveQuestion(sqlite3* db, const TQuestionItem& q) {
  sqlite3_stmt* s = db ? Statement(db, kSaveQuestion) : nullptr;
  if (!s) return db == nullptr;
  q.bindItem(s);
  Bind(s, 12, m_setId);
  sqlite3_bind_int(s, 14, LastSeen(q.id));
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", kSaveQuestion, sqlite3_errmsg(db));
  Done(s);
  return ok;
}

bool QXExercise::SaveOption(sqlite3* db, const TOption& o) {
  if (m_optionTable.empty()) return true;
  sqlite3_stmt* s = db ? Statement(db, kSaveOption) : nullptr;
  if (!s) return db == nullptr;
  o.bindItem(s);
  Bind(s, 8, m_setId);
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", kSaveOption, sqlite3_errmsg(db));
  Done(s);
  return ok;
}

// The base class applies the saved status to the listed questions first; if it reports false, the
// entry and the tables are left alone. The result tells that a status was applied, not how the
// save went.
bool QXExercise::LoadStatus() {
  if (!QXQuestionhandler::LoadStatus()) return false;
  ClearStatus();
  DoSaveExerciseStatus();
  return true;
}

// The review time is taken from m_lastSeen rather than from m_nLastUpdate, so saving the whole set
// keeps a separate time for each question.
bool QXExercise::WriteQuestionRow(sqlite3* db, const TQuestionItem& q) {
  sqlite3_stmt* s = Statement(db, kUpdateQuestion);
  if (!s) return false;
  sqlite3_bind_int(s, 1, q.iswrong);
  Bind(s, 2, q.myanswer);
  Bind(s, 3, q.answer);
  sqlite3_bind_int(s, 4, q.right);
  sqlite3_bind_int(s, 5, q.checked);
  sqlite3_bind_int(s, 6, LastSeen(q.id));
  Bind(s, 7, m_setId);
  Bind(s, 8, q.id);
  return Step(db, kUpdateQuestion, s);
}

bool QXExercise::DoUpdateOption(sqlite3* db, const TOption& o) {
  sqlite3_stmt* s = Statement(db, kUpdateOption);
  if (!s) return false;
  const std::string key = TOption::Key(o.qid, o.id);
  sqlite3_bind_int(s, 1, o.bcheck);
  sqlite3_bind_int(s, 2, o.myanswer);
  Bind(s, 3, m_setId);
  Bind(s, 4, key);
  return Step(db, kUpdateOption, s);
}

// The list is brought up to date before the table, so without a database the result still tells
// whether the list took the question. The options are written only after the question's own
// statement has run.
bool QXExercise::DoUpdate(const TQuestion& node) {
  if (m_tableName.empty()) return false;
  const bool found = StoreListed(node);
  sqlite3* db = CheckTable();
  if (!db) return found;
  const bool written = WriteQuestionRow(db, node.m_item);
  if (written)
    if (const QXList<TOption>* options = node.Options())
      for (int k = 0; k < options->size(); ++k) DoUpdateOption(db, options->at(k));
  return found || written;
}

// Copies the stored answering state into the question and then into the list. When there is no row
// the question is left as it came; an option without a row keeps its values.
bool QXExercise::DoRefresh(TQuestion& node) {
  sqlite3* db = m_tableName.empty() || node.m_item.id.empty() ? nullptr : CheckTable();
  if (!db) return false;
  sqlite3_stmt* s = Statement(db, kRefreshQuestion);
  if (!s) return false;
  Bind(s, 1, m_setId);
  Bind(s, 2, node.m_item.id);
  const int rc = sqlite3_step(s);
  bool row = rc == SQLITE_ROW;
  if (row) {
    TQuestionItem& q = node.m_item;
    q.iswrong = static_cast<int8_t>(sqlite3_column_int(s, 0));
    q.myanswer = Column(s, 1);
    q.answer = Column(s, 2);
    q.right = static_cast<int8_t>(sqlite3_column_int(s, 3));
    q.checked = static_cast<int8_t>(sqlite3_column_int(s, 4));
    m_nLastUpdate = sqlite3_column_int(s, 5);
    m_lastSeen[q.id] = m_nLastUpdate;
  } else if (rc != SQLITE_DONE) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", kRefreshQuestion, sqlite3_errmsg(db));
  }
  Done(s);
  if (!row) return false;
  if (QXList<TOption>* options = node.Options()) {
    for (int k = 0; k < options->size(); ++k) {
      TOption& o = options->at(k);
      sqlite3_stmt* os = o.qid.empty() ? nullptr : Statement(db, kRefreshOption);
      if (!os) continue;
      Bind(os, 1, m_setId);
      Bind(os, 2, o.qid);
      sqlite3_bind_int(os, 3, o.id);
      if (sqlite3_step(os) == SQLITE_ROW) {
        o.bcheck = static_cast<int8_t>(sqlite3_column_int(os, 0));
        o.myanswer = static_cast<int8_t>(sqlite3_column_int(os, 1));
      }
      Done(os);
    }
  }
  // Both the question and its options now come from the tables: the list takes them whole.
  StoreListed(node);
  return true;
}

// The list and the times go even when there is no database. The set's row in the practice list is
// not touched, so its counters stay until UpDateList runs.
void QXExercise::DoClear() {
  Clear();
  m_lastSeen.clear();
  sqlite3* db = m_tableName.empty() ? nullptr : Db();
  if (!db) return;
  const bool started = Begin(db);
  for (const char* sql : {kDeleteExerciseQuestions, kDeleteExerciseOptions}) {
    sqlite3_stmt* s = Statement(db, sql);
    if (!s) continue;
    Bind(s, 1, m_setId);
    Step(db, sql, s);
  }
  End(db, started);
}

// Mixes two sources: the unanswered count comes from the list (20 questions with 15 done give 5),
// the wrong and right counts from the tables. Changed questions must therefore be written first,
// as DoSaveExerciseStatus does, or the counters would lag behind.
bool QXExercise::UpDateList() {
  sqlite3* db = Db();
  if (!db) return false;
  const int unanswered = GetItemCount() - GetDoneCount();
  const std::string set = m_setId;
  const int wrong = GetWrongCountExcise(set.c_str());
  const int right = GetRightCountExcise(set.c_str());
  sqlite3_stmt* s = Statement(db, kListCounters);
  if (!s) return false;
  sqlite3_bind_int(s, 1, unanswered);
  sqlite3_bind_int(s, 2, wrong);
  sqlite3_bind_int(s, 3, m_nCompleteNumber);
  sqlite3_bind_int(s, 4, m_nCurIndex);
  sqlite3_bind_int(s, 5, right);
  Bind(s, 6, set);
  return Step(db, kListCounters, s);
}

// Counts in the list, not in the tables. A review list is read from the questions flagged wrong,
// so those still flagged are what remains: of 8 read with 3 since unflagged, 5 are written.
bool QXExercise::UpDateExerciseListWrongCount() {
  sqlite3* db = Db();
  if (!db) return false;
  int wrong = 0;
  {
    QXAutoLock lock(m_lock);
    for (int i = 0; i < m_items.size(); ++i)
      if (m_items.at(i).m_item.iswrong) ++wrong;
  }
  sqlite3_stmt* s = Statement(db, kListWrongCount);
  if (!s) return false;
  sqlite3_bind_int(s, 1, wrong);
  Bind(s, 2, m_setId);
  return Step(db, kListWrongCount, s);
}

// Groups the question writes and the counters in one transaction, with the counters last because
// they count the rows just written. True means that there was a database and at least one
// question; a single failed write does not change the result.
bool QXExercise::DoSaveExerciseStatus() {
  sqlite3* db = Db();
  if (!db) return false;
  const bool started = Begin(db);
  const int n = GetItemCount();
  for (int i = 0; i < n; ++i) {
    TQuestion copy;
    if (GetItem(i, copy)) DoUpdate(copy);
  }
  UpDateList();
  End(db, started);
  return n > 0;
}

// Writes the wrong flag alone. A review loads its questions with checked and the selections
// cleared, and a full update would store those cleared values over the user's practice answers.
bool QXExercise::DoUpdateWrongs(sqlite3* db, const TQuestion& node) {
  sqlite3_stmt* s = Statement(db, kUpdateWrong);
  if (!s) return false;
  sqlite3_bind_int(s, 1, node.m_item.iswrong);
  Bind(s, 2, m_setId);
  Bind(s, 3, node.m_item.id);
  return Step(db, kUpdateWrong, s);
}

// The review's counterpart of DoSaveExerciseStatus: it stores the wrong flags and the wrong count,
// and leaves the answers and the other counters as they are.
bool QXExercise::DoSaveWrongStatus() {
  sqlite3* db = Db();
  if (!db) return false;
  const bool started = Begin(db);
  const int n = GetItemCount();
  for (int i = 0; i < n; ++i) {
    TQuestion copy;
    if (GetItem(i, copy)) DoUpdateWrongs(db, copy);
  }
  UpDateExerciseListWrongCount();
  End(db, started);
  return n > 0;
}

void QXExercise::DoCommit() {
  m_bComplete = 1;
  // Raised before the save because UpDateList writes this number into the practice list row: a set
  // completed twice before is stored as 3.
  ++m_nCompleteNumber;
  // Nothing goes to the server; the screen still hears how storing went.
  ReportCommit(DoSaveExerciseStatus() ? RESULT_OK : RESULT_FAILED);
}

// Notes the time in memory under the lock, then writes the row after releasing it, which is why
// the id is copied out. If the write fails, the time stays in m_lastSeen and goes out with the
// next full write of the question.
bool QXExercise::DoLastUpdate(int time) {
  if (m_tableName.empty()) return false;
  std::string qid;
  {
    QXAutoLock lock(m_lock);
    m_nLastUpdate = time;
    TQuestion* q = Current();
    if (!q) return false;
    qid = q->m_item.id;
    m_lastSeen[qid] = time;
  }
  sqlite3* db = Db();
  sqlite3_stmt* s = db ? Statement(db, kLastUpdate) : nullptr;
  if (!s) return false;
  sqlite3_bind_int(s, 1, time);
  Bind(s, 2, m_setId);
  Bind(s, 3, qid);
  return Step(db, kLastUpdate, s);
}

// The question row is written as passed in, so the caller must have reset its answer fields; the
// options are reset here. They are left alone when the question row can't be written.
bool QXExercise::DoClearAnswer(TQuestion& node) {
  if (m_tableName.empty()) return false;
  sqlite3* db = CheckTable();
  if (!db) return false;
  // WriteQuestionRow reads the time from this map. Questions cleared with the same m_nLastUpdate
  // end up with equal times, so a later review shows them in stored order.
  m_lastSeen[node.m_item.id] = m_nLastUpdate;
  // The counters follow once every question is cleared (DoClearAnswerDone).
  if (!WriteQuestionRow(db, node.m_item)) return false;
  if (QXList<TOption>* options = node.Options()) {
    for (int k = 0; k < options->size(); ++k) {
      TOption& o = options->at(k);
      o.bcheck = 0;
      o.myanswer = 0;
      DoUpdateOption(db, o);
    }
  }
  return true;
}

// Reads from the tables alone, online or not, and reports RESULT_OK even when nothing is flagged
// wrong or there is no database; the list is then empty. A null id is treated as the empty set id.
void QXExercise::DoGetWrongQuestion(const char* id) {
  Clear();
  m_setId = id ? id : "";
  m_nCurIndex = 0;
  m_lastSeen.clear();
  sqlite3* db = Db();
  if (db) {
    const bool started = Begin(db);
    ReadQuestions(db, kReadWrongs, true);
    End(db, started);
  }
  NotifyFinish(RESULT_OK);
}
