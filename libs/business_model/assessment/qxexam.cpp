// The exam handler and the exam's question reader.
//
// Rows of both tables belong to one exam: "examquestion" is keyed by (eid, id) and
// "examoption" by (eid, qid, id), so a question id that two exams share, or a question and
// option id that join into the same text, never lets one exam overwrite the other's answers.
#include "libs/business_model/assessment/qxexam.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <cstring>
#include <string>

#include "libs/business_model/assessment/qxassessread.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"

namespace {

using qxassess::Bind;
using qxassess::Column;
using qxassess::Int;
using qxassess::IntOr0;
using qxassess::Text;

// UNIQUE(eid,id) is what makes the REPLACE in kWriteQuestion overwrite the exam's earlier row
// instead of adding a second one. A table that already exists keeps its shape, since IF NOT EXISTS
// skips it.
const char kCreateQuestions[] =
    "CREATE TABLE IF NOT EXISTS examquestion(_id INTEGER PRIMARY KEY AUTOINCREMENT,eid TEXT NOT NULL,"
    "id TEXT NOT NULL,type INTEGER,question TEXT,value INTEGER,iswrong INTEGER,description TEXT,"
    "rightanswer TEXT,oldanswer TEXT,newanswer TEXT,UNIQUE(eid,id))";
const char kCreateOptions[] =
    "CREATE TABLE IF NOT EXISTS examoption(_id INTEGER PRIMARY KEY AUTOINCREMENT,eid TEXT NOT NULL,"
    "qid TEXT NOT NULL,id INTEGER NOT NULL,description TEXT,rightanswer INTEGER,oldanswer TEXT,"
    "checked INTEGER,UNIQUE(eid,qid,id))";
const char kExamSetExists[] = "SELECT COUNT(*) FROM examquestion WHERE eid=? and id=?";
const char kReadQuestion[] =
    "SELECT iswrong, newanswer FROM examquestion WHERE eid=? and id=?";
const char kReadOption[] =
    "SELECT checked FROM examoption WHERE eid=? and qid=? and id=?";
// The order of the columns is the order of the parameter numbers in DoUpdate, here and in
// kWriteQuestion; a new column needs its bind there too.
const char kWriteOption[] =
    "REPLACE INTO examoption(eid, qid, id, description, rightanswer, oldanswer, checked) VALUES (?,?,?,?,?,?,?)";
const char kWriteQuestion[] =
    "REPLACE INTO examquestion(eid, id, type, question, value, iswrong, description, rightanswer, "
    "oldanswer, newanswer) VALUES (?,?,?,?,?,?,?,?,?,?)";
const char kDeleteQuestions[] = "DELETE FROM examquestion WHERE eid=?";
const char kDeleteOptions[] = "DELETE FROM examoption WHERE eid=?";

}  // namespace

// A missing attribute leaves the texts, type and value as they were, while the flags fall back to
// 0. The type has to be read before the options, because it decides whether they are read.
TQuestion& TQuestion::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  Text(e, "id", m_item.id);
  Int(e, "type", m_item.type);
  Text(e, "question", m_item.question);
  Int(e, "value", m_item.value);
  m_item.iswrong = static_cast<int8_t>(IntOr0(e, "iswrong"));
  Text(e, "description", m_item.description);
  Text(e, "rightanswer", m_item.rightanswer);
  Text(e, "myanswer", m_item.myanswer);
  if (m_item.type == QUESTION_TEXT) return *this;
  QXList<TOption>& options = MakeOptions();
  for (const TiXmlElement* o = e->FirstChildElement("option"); o; o = o->NextSiblingElement("option")) {
    TOption opt;
    Int(o, "id", opt.id);
    Text(o, "description", opt.description);
    opt.rightanswer = static_cast<int8_t>(IntOr0(o, "rightanswer"));
    opt.myanswer = static_cast<int8_t>(IntOr0(o, "myanswer"));
    options.append(opt);
  }
  return *this;
}

QXExam::QXExam() = default;

QXExam::~QXExam() = default;

// Entry points make sure of the tables once; the per-question work takes the connection only.
sqlite3* QXExam::Db() { return CheckTable(kQuestionTable); }

sqlite3* QXExam::Conn() { return CheckTable(); }

bool QXExam::Open(const char* id, bool view) {
  if (IsRunning() || !id || !*id) return false;
  Clear();
  m_bView = view;
  // Must hold the new id before the request goes out: the reply handler binds it as eid for the
  // rows it reads and writes.
  m_setId = id;
  SetTableName(kQuestionTable);
  return GetQuestion(kFetchCommand, id);
}

bool QXExam::StartExam(const char* id) { return Open(id, false); }

bool QXExam::ViewExamQuestion(const char* id) { return Open(id, true); }

// A viewed exam is answered with RESULT_FAILED at once and sends nothing.
void QXExam::DoCommit() {
  if (m_bView) {
    ReportCommit(RESULT_FAILED);  // a finished exam is only looked at
    return;
  }
  Commit(kCommitCommand, QXGlobal::Param("examid", m_setId).c_str());
}

// Viewing uses the direct base's version; taking an exam goes past it to the one of
// QXQuestionhandler.
bool QXExam::SetAnswerItem(TQuestion* question, TiXmlElement* item) {
  if (m_bView) return QXWrongQuestion::SetAnswerItem(question, item);
  return QXQuestionhandler::SetAnswerItem(question, item);
}

// Makes both tables or neither. SQLite refuses a BEGIN inside an open transaction, so the
// autocommit flag decides: 0 means a caller has one open, and that caller's commit or rollback
// settles these statements too.
bool QXExam::DoCreate(sqlite3* db) {
  if (!db) return false;
  // Inside a caller's transaction the statements join it.
  if (!sqlite3_get_autocommit(db)) {
    return sqlite3_exec(db, kCreateQuestions, nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_exec(db, kCreateOptions, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  if (!Exec(db, "BEGIN TRANSACTION", "Failed to begin transaction: %s")) {
    Exec(db, "ROLLBACK TRANSACTION", "Failed to ROLL transaction: %s");
    return false;
  }
  bool ok = true;
  // A failure does not end the loop, so an error in either statement is logged. The flag then
  // keeps the commit from running, and the rollback takes back a table that was made.
  for (const char* sql : {kCreateQuestions, kCreateOptions}) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql, sqlite3_errmsg(db));
      ok = false;
    }
  }
  // A commit that fails also reaches the rollback below, so the connection is not left inside an
  // open transaction.
  if (ok && Exec(db, "COMMIT TRANSACTION", "Failed to commit transaction: %s")) return true;
  Exec(db, "ROLLBACK TRANSACTION", "Failed to ROLL transaction: %s");
  return false;
}

bool QXExam::DoPutItem(TiXmlElement* e, sqlite3* db, TQuestion& item) {
  (void)db;
  // Listed whatever its bytes, so the question can be answered; a commit that could not carry
  // its id back is refused rather than sent without it.
  if (!e || !e->Attribute("id")) return false;
  item = static_cast<const TiXmlElement*>(e);
  return true;
}

bool QXExam::ExamExist(TQuestion& node) { return Exists(Db(), node); }

// COUNT(*) yields a row even when nothing matches, so the number in it decides, not the presence
// of a row. False also stands for no connection or a statement that could not be had.
bool QXExam::Exists(sqlite3* db, const TQuestion& node) {
  sqlite3_stmt* s = db ? Statement(db, kExamSetExists) : nullptr;
  if (!s) return false;
  Bind(s, 1, m_setId);
  Bind(s, 2, node.m_item.id);
  const bool found = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) > 0;
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return found;
}

// Builds the node from two places: the listed question with the same id, if there is one, then the
// saved answers over it. The result tells whether the question was listed, so a node filled from
// its rows alone still returns false, and so does a missing connection.
bool QXExam::DoRefresh(TQuestion& node) {
  bool found = false;
  {
    QXAutoLock lock(m_lock);
    for (int i = 0; i < m_items.size() && !found; ++i) {
      if (m_items.at(i).m_item.id != node.m_item.id) continue;
      node = m_items.at(i);
      found = true;
    }
  }
  sqlite3* db = Conn();
  if (!db) return false;
  // Without a row the node keeps the iswrong and answer it has by now.
  if (sqlite3_stmt* s = Statement(db, kReadQuestion)) {
    Bind(s, 1, m_setId);
    Bind(s, 2, node.m_item.id);
    // The server's wording and type stand; the row gives back what the user did.
    if (sqlite3_step(s) == SQLITE_ROW) {
      node.m_item.iswrong = static_cast<int8_t>(sqlite3_column_int(s, 0));
      node.m_item.answer = Column(s, 1);
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  } else {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", kReadQuestion, sqlite3_errmsg(db));
  }
  QXList<TOption>* options = node.Options();
  if (node.m_item.type == QUESTION_TEXT || !options) return found;
  // One statement serves the options in turn, so it is reset and its bindings cleared before the
  // next round. An option without a row keeps its bcheck.
  for (int k = 0; k < options->size(); ++k) {
    sqlite3_stmt* s = Statement(db, kReadOption);
    if (!s) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", kReadOption, sqlite3_errmsg(db));
      break;
    }
    TOption& o = options->at(k);
    Bind(s, 1, m_setId);
    Bind(s, 2, node.m_item.id);
    sqlite3_bind_int(s, 3, o.id);
    if (sqlite3_step(s) == SQLITE_ROW) o.bcheck = static_cast<int8_t>(sqlite3_column_int(s, 0));
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
  return found;
}

// Hands the node to StoreListed, then writes its options and its question row. Write errors are
// logged but do not change the result, which is that of StoreListed; without a connection it is
// false.
bool QXExam::DoUpdate(const TQuestion& node) {
  const bool found = StoreListed(node);
  sqlite3* db = Conn();
  if (!db) return false;
  const TQuestionItem& q = node.m_item;
  const QXList<TOption>* options = node.Options();
  if (q.type != QUESTION_TEXT && options) {
    for (int k = 0; k < options->size(); ++k) {
      sqlite3_stmt* s = Statement(db, kWriteOption);
      if (!s) {
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", kWriteOption, sqlite3_errmsg(db));
        break;
      }
      const TOption& o = options->at(k);
      // Bind keeps pointers, which works because m_setId and the node outlive the step.
      Bind(s, 1, m_setId);
      Bind(s, 2, q.id);
      sqlite3_bind_int(s, 3, o.id);
      Bind(s, 4, o.description);
      sqlite3_bind_int(s, 5, o.rightanswer);
      // The columns are not named after the fields: myanswer goes to "oldanswer" as 0 or 1, and
      // bcheck goes to "checked", which DoRefresh reads back.
      sqlite3_bind_int(s, 6, o.myanswer ? 1 : 0);
      sqlite3_bind_int(s, 7, o.bcheck);
      if (sqlite3_step(s) != SQLITE_DONE)
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", kWriteOption, sqlite3_errmsg(db));
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  }
  if (sqlite3_stmt* s = Statement(db, kWriteQuestion)) {
    Bind(s, 1, m_setId);
    Bind(s, 2, q.id);
    sqlite3_bind_int(s, 3, q.type);
    Bind(s, 4, q.question);
    sqlite3_bind_int(s, 5, q.value);
    sqlite3_bind_int(s, 6, q.iswrong);
    Bind(s, 7, q.description);
    Bind(s, 8, q.rightanswer);
    // myanswer fills "oldanswer" and answer fills "newanswer". DoRefresh reads "newanswer" back
    // into answer, so these two must not change places.
    Bind(s, 9, q.myanswer);
    Bind(s, 10, q.answer);
    if (sqlite3_step(s) != SQLITE_DONE)
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", kWriteQuestion, sqlite3_errmsg(db));
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  } else {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", kWriteQuestion, sqlite3_errmsg(db));
  }
  return found;
}

void QXExam::DoClear() {
  Clear();
  // Db() rather than Conn(), so the tables are made sure of first: a delete on a missing table
  // could not be prepared.
  sqlite3* db = Db();
  if (!db) return;
  // A failed delete does not keep the other from being tried. Both take the exam id as their one
  // parameter.
  for (const char* sql : {kDeleteQuestions, kDeleteOptions}) {
    sqlite3_stmt* s = Statement(db, sql);
    if (s) Bind(s, 1, m_setId);
    if (!s || sqlite3_step(s) != SQLITE_DONE)
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", sql, sqlite3_errmsg(db));
    if (s) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  }
}

// Copies the answers of one exam's status entry into the node. The walk goes on after a match, so
// of two items with the same id the later one has the last word.
void QXExam::ApplyStatus(TiXmlElement* entry, TQuestion& node) {
  for (TiXmlElement* it = entry->FirstChildElement("item"); it; it = it->NextSiblingElement("item")) {
    const char* id = it->Attribute("id");
    if (!id || node.m_item.id != id) continue;
    if (node.m_item.type == QUESTION_TEXT) {
      const char* text = it->Attribute("answer");
      // Three cases: no attribute clears the answer, valid UTF-8 replaces it, and other bytes
      // leave what was there.
      if (!text) node.m_item.answer.clear();
      else if (IsValidUtf8(text, std::strlen(text))) node.m_item.answer = text;
      continue;
    }
    QXList<TOption>* options = node.Options();
    if (!options) continue;
    for (TiXmlElement* o = it->FirstChildElement("option"); o; o = o->NextSiblingElement("option")) {
      int oid = 0;
      if (o->QueryIntAttribute("id", &oid) != TIXML_SUCCESS) continue;
      for (int k = 0; k < options->size(); ++k) {
        if (options->at(k).id != oid) continue;
        // Options that the entry does not name keep their bcheck. With options 1, 2 and 3 and an
        // entry naming 2 as selected 1 and 3 as selected 0, option 2 is set, 3 is cleared and 1
        // stays as it was.
        options->at(k).bcheck = IntOr0(o, "selected") != 0;
        break;
      }
    }
  }
}

bool QXExam::GetXMLData(TQuestion& node) {
  // The entry points into this document, which therefore has to live until ApplyStatus is done.
  TiXmlDocument doc;
  TiXmlElement* entry = FindStatusEntry(doc);
  if (!entry) return false;
  ApplyStatus(entry, node);
  return true;
}

void QXExam::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  // Other numbers go to OnQuestions, which compares the "no" inside the reply with kFetchCommand.
  if (no == static_cast<unsigned int>(kCommitCommand)) {
    QXQuestionhandler::OnSessionCmd(no, code, doc);
    return;
  }
  OnQuestions(code, doc);
}

void QXExam::OnQuestions(unsigned int code, TiXmlDocument* doc) {
  if (code != 0) {
    NotifyFinish(ResultHandle(code));
    return;
  }
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  // RESULT_OK also means that root is not null, which the loop below relies on.
  if (int result = qxassess::ReplyResult(root, kFetchCommand); result != RESULT_OK) {
    NotifyFinish(result);
    return;
  }
  // The status file is read once for the whole reply.
  TiXmlDocument status;
  TiXmlElement* entry = FindStatusEntry(status);
  sqlite3* db = Db();
  // One transaction spans the reply, so its rows are committed together rather than one by one.
  // Without a connection the questions are still listed.
  if (db) Exec(db, "BEGIN TRANSACTION", "BEGIN TRANSACTION failed.error:%s");
  Clear();
  for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
    TQuestion node;
    if (!DoPutItem(e, db, node)) continue;
    // The exam's own row goes before the status file, which fills in questions that have no row
    // yet. Without a connection Exists is false, so the file's answers are used.
    if (Exists(db, node)) Refresh(node);
    else if (entry) ApplyStatus(entry, node);
    // Written even when the row was just read, so that it takes the wording of the new reply along
    // with the kept answers.
    Update(node);
    // Taken just for the append, because DoRefresh locks m_lock itself.
    QXAutoLock lock(m_lock);
    m_items.append(node);
  }
  if (db && !Exec(db, "COMMIT TRANSACTION", "COMMIT TRANSACTION failed.error:%s"))
    Exec(db, "ROLLBACK TRANSACTION", "ROLLBACK TRANSACTION failed.error:%s");
  // Sent after the transaction has ended, and with RESULT_OK for a reply without items too.
  NotifyFinish(RESULT_OK);
}
