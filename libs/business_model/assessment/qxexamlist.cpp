// The exam list handler.
//
// The remaining time and question index of an exam live only in its row, so no reply may
// take a row that it does not name: a list reply writes its exams (each carrying its stored
// state) and then drops the rows of the same list written before it, found by their older
// row numbers; a by-id reply touches its one row. Offline, a list answers from the rows of
// its own list once that list was stored, and a by-id request from that exam's row.
#include "libs/business_model/assessment/qxexamlist.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "libs/business_model/assessment/qxassessread.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

// An integer attribute as TinyXML's query reads one (blanks, a sign, digits, anything after
// ignored), held within int; false when it holds no number.
bool ParseInt(const char* text, int32_t* out) {
  // strtoll holds a number beyond long long at its limit, and the clamp below brings it into int:
  // "3000000000" gives 2147483647, " 12abc" gives 12.
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // Nothing was read, so *out keeps its value and a field with a bad attribute stays as it was.
  if (end == text) return false;
  *out = static_cast<int32_t>(std::min<long long>(std::max<long long>(v, INT32_MIN), INT32_MAX));
  return true;
}

// These are the case labels of the switch in TExamListItem::operator=. A new attribute needs a
// value here, an entry in Fields() and a case there.
enum Field {
  kId, kTitle, kIsComplete, kRequireCount, kUncompleteCount, kTestScores, kRanking, kDesc, kCategory,
  kViewAnswer, kUserCompleteCount, kPubdate, kQuestionCount, kDuration, kPassmark, kFullmark, kRankUrl,
  kCompleteTime,
};

// A list reply names every field of hundreds of exams: one look-up per attribute present.
const std::unordered_map<std::string_view, Field>& Fields() {
  // Built on first use. The keys are views of string literals, which live as long as the program,
  // so the map holds no copies of the names.
  static const std::unordered_map<std::string_view, Field> fields = {
      {"id", kId}, {"title", kTitle}, {"iscomplete", kIsComplete}, {"requirecount", kRequireCount},
      {"uncompletecount", kUncompleteCount}, {"testscores", kTestScores}, {"ranking", kRanking},
      {"desc", kDesc}, {"category", kCategory}, {"viewanswer", kViewAnswer},
      {"usercompletecount", kUserCompleteCount}, {"pubdate", kPubdate}, {"questioncount", kQuestionCount},
      {"duration", kDuration}, {"passmark", kPassmark}, {"fullmark", kFullmark}, {"rankurl", kRankUrl},
      {"completetime", kCompleteTime},
  };
  return fields;
}

// The pointer belongs to the statement and goes stale at its next step or reset, so callers copy
// the text into a string at once.
const char* ColumnText(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// id is unique over the whole table, so an exam has one row and belongs to one trainid at a time.
// AUTOINCREMENT keeps a row number from being used again, even after the highest row was deleted.
const char kCreate[] =
    "CREATE TABLE IF NOT EXISTS examlist(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,title TEXT,"
    "iscomplete INTEGER,requirecount INTEGER,uncompletecount INTEGER,testscores INTEGER,ranking INTEGER,"
    "desc TEXT,category TEXT,viewanswer INTEGER,usercompletecount INTEGER,pubdate TEXT,questioncount INTEGER,"
    "duration INTEGER,remaintime INTEGER,nindex INTEGER,passmark INTEGER,fullmark INTEGER,rankurl TEXT,"
    "completetime TEXT,trainid TEXT DEFAULT '')";
// One order for reading and writing: FromRow reads and WriteRow binds by position in this list, so
// a new column has to go to the same place in both, with one more ? in kWrite.
#define QX_EXAM_COLUMNS                                                                                   \
  "id,title,iscomplete,requirecount,uncompletecount,testscores,ranking,desc,category,viewanswer,"          \
  "usercompletecount,pubdate,questioncount,duration,remaintime,nindex,passmark,fullmark,rankurl,completetime," \
  "trainid"
// REPLACE deletes the row with the same id and inserts a new one under a higher _id. Progress
// therefore has to be read before the write, and a rewritten exam moves to the end of the order of
// kReadList.
const char kWrite[] = "REPLACE INTO examlist(" QX_EXAM_COLUMNS ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char kReadOne[] = "SELECT " QX_EXAM_COLUMNS " FROM examlist WHERE id = ?";
const char kReadList[] = "SELECT " QX_EXAM_COLUMNS " FROM examlist WHERE trainid = ? ORDER BY _id ASC";
#undef QX_EXAM_COLUMNS
const char kProgress[] = "SELECT remaintime, nindex, trainid FROM examlist WHERE id = ?";
const char kExists[] = "SELECT COUNT(*) FROM examlist WHERE id=?";
// COALESCE makes an empty table give 0, where MAX alone would give NULL.
const char kMaxRow[] = "SELECT COALESCE(MAX(_id), 0) FROM examlist";
const char kDropOlder[] = "DELETE FROM examlist WHERE trainid = ? AND _id <= ?";
const char kDeleteAll[] = "DELETE FROM examlist";
const char kDeleteCache[] = "DELETE FROM cacheinfo WHERE tablename = ?";

void FromRow(sqlite3_stmt* s, TExamListItem& r) {
  int i = 0;
  r.id = ColumnText(s, i++);
  r.title = ColumnText(s, i++);
  r.iscomplete = static_cast<int8_t>(sqlite3_column_int(s, i++));
  r.requirecount = sqlite3_column_int(s, i++);
  r.uncompletecount = sqlite3_column_int(s, i++);
  r.testscores = sqlite3_column_int(s, i++);
  r.ranking = sqlite3_column_int(s, i++);
  r.desc = ColumnText(s, i++);
  r.category = ColumnText(s, i++);
  r.viewanswer = static_cast<int8_t>(sqlite3_column_int(s, i++));
  r.usercompletecount = sqlite3_column_int(s, i++);
  r.pubdate = ColumnText(s, i++);
  r.questioncount = sqlite3_column_int(s, i++);
  r.duration = sqlite3_column_int(s, i++);
  r.remaintime = sqlite3_column_int(s, i++);
  r.nindex = sqlite3_column_int(s, i++);
  r.passmark = sqlite3_column_int(s, i++);
  r.fullmark = sqlite3_column_int(s, i++);
  r.rankurl = ColumnText(s, i++);
  r.completetime = ColumnText(s, i++);
  r.trainid = ColumnText(s, i++);
}

using qxassess::Done;

}  // namespace

// Goes through the attributes present and looks each one up by name; unknown names are skipped,
// and a field without an attribute keeps its value. The two flags, remaintime and nindex are the
// exceptions: they are set anew whenever there is an element.
TExamListItem& TExamListItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  int32_t complete = 0, view = 0;  // flags: 0 unless a number is given
  const auto& fields = Fields();
  for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
    auto it = fields.find(a->Name());
    if (it == fields.end()) continue;
    const char* v = a->Value();
    switch (it->second) {
      case kId: id = v; break;
      case kTitle: title = v; break;
      case kIsComplete: ParseInt(v, &complete); break;
      case kRequireCount: ParseInt(v, &requirecount); break;
      case kUncompleteCount: ParseInt(v, &uncompletecount); break;
      case kTestScores: ParseInt(v, &testscores); break;
      case kRanking: ParseInt(v, &ranking); break;
      case kDesc: desc = v; break;
      case kCategory: category = v; break;
      case kViewAnswer: ParseInt(v, &view); break;
      case kUserCompleteCount: ParseInt(v, &usercompletecount); break;
      case kPubdate: pubdate = v; break;
      case kQuestionCount: ParseInt(v, &questioncount); break;
      case kDuration: ParseInt(v, &duration); break;
      case kPassmark: ParseInt(v, &passmark); break;
      case kFullmark: ParseInt(v, &fullmark); break;
      case kRankUrl: rankurl = v; break;
      case kCompleteTime: completetime = v; break;
    }
  }
  iscomplete = static_cast<int8_t>(complete);
  viewanswer = static_cast<int8_t>(view);
  // Minutes from outside: a time that cannot be a remaining time is held at its bound.
  const int64_t seconds = static_cast<int64_t>(duration) * 60;
  // A duration of 90 gives 5400 seconds, -1 gives 0, and 40000000 gives 2400000000, held at
  // 2147483647. The product is formed in 64 bits because it could overflow int32_t.
  remaintime = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(seconds, 0), INT32_MAX));
  // The start of an exam without a row; for a stored one CarryProgress puts the saved values over
  // this and remaintime.
  nindex = 0;
  return *this;
}

QXExamList::QXExamList() { SetPaging(0); }

// False without a connection, inside a transaction that is already open, or when BEGIN fails. The
// caller passes the answer on to End, so an outer transaction is left for its owner to finish.
bool QXExamList::Begin(sqlite3* db) {
  return db && sqlite3_get_autocommit(db) && QXDBHelper::Exec(db, "BEGIN TRANSACTION;");
}

void QXExamList::End(sqlite3* db, bool started) {
  // After a failed commit the rollback keeps the connection from staying inside the transaction.
  if (started && !QXDBHelper::Exec(db, "COMMIT TRANSACTION;")) QXDBHelper::Exec(db, "ROLLBACK TRANSACTION;");
}

// Common start of the three requests. The running check comes first so that a refused call leaves
// m_trainId and m_byId alone: the reply under way is stored by them.
bool QXExamList::Start(int command, const std::string& trainId, const std::string& byId) {
  if (IsRunning()) return false;
  SetTableName(kTable);
  SetPaging(0);
  m_trainId = trainId;
  m_byId = byId;
  // Ids come from links, pushes and QR codes: always encoded, never cut.
  std::string params;
  // The exam id and the train id travel under the same name, "id"; command 710 has neither and
  // sends no parameter.
  if (!byId.empty()) params = QXGlobal::Param("id", byId);
  else if (command != 710) params = QXGlobal::Param("id", trainId);
  return Request(command, params.c_str());
}

// The rows of this list carry an empty trainid.
bool QXExamList::GetList() { return Start(710, "", ""); }

bool QXExamList::GetTrainExamList(const char* trainId) { return Start(2125, trainId ? trainId : "", ""); }

bool QXExamList::GetExamById(const char* id) {
  if (!id || !*id) return false;
  return Start(712, "", id);
}

// Answers from the stored rows. It returns true on both paths, as NotifyFinish has been called on
// both, and the result code tells them apart: RESULT_OFFLINE when the table cannot be had,
// RESULT_NO_NETWORK when it holds nothing for this request.
bool QXExamList::DoOffline() {
  EmptyList();
  sqlite3* db = CheckTable();
  if (!db) {
    NotifyFinish(RESULT_OFFLINE);
    return true;
  }
  // One exam needs only its row; a list needs its own list to have been stored.
  const bool found = (!m_byId.empty() || GetCacheTime() != 0) && GetCacheItems(db);
  NotifyFinish(found ? RESULT_OK : RESULT_NO_NETWORK);
  return true;
}

bool QXExamList::DoCreate(sqlite3* db) {
  if (!db || m_tableName.empty() || !QXDBHelper::Exec(db, kCreate)) return false;
  // A table made before rows knew their list gets the column, every old row in the general list.
  sqlite3_stmt* probe = nullptr;
  // Preparing is enough to learn whether the column exists: compiling the SELECT fails without it,
  // and the statement is not stepped.
  const bool has = sqlite3_prepare_v2(db, "SELECT trainid FROM examlist LIMIT 0", -1, &probe, nullptr) == SQLITE_OK;
  // After a failed prepare the pointer is null, and finalizing null does nothing.
  sqlite3_finalize(probe);
  return has || QXDBHelper::Exec(db, "ALTER TABLE examlist ADD COLUMN trainid TEXT DEFAULT ''");
}

bool QXExamList::ReadRow(sqlite3* db, const std::string& id, TExamListItem& item) {
  sqlite3_stmt* s = db ? Statement(db, kReadOne) : nullptr;
  if (!s) return false;
  BindParam(s, 1, id.c_str());
  const int rc = sqlite3_step(s);
  // SQLITE_DONE means there is no such row: the item stays as it was and nothing is logged. Other
  // codes are errors.
  if (rc == SQLITE_ROW) FromRow(s, item);
  else if (rc != SQLITE_DONE)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", kReadOne, sqlite3_errmsg(db));
  Done(s);
  return rc == SQLITE_ROW;
}

// False keeps an exam off the list: no element, an empty id or a row that could not be written.
// Without a table or a connection the exam is accepted for the list in memory alone.
bool QXExamList::DoPutItem(TiXmlElement* e, sqlite3* db, TExamListItem& item) {
  if (!e) return false;
  item = static_cast<const TiXmlElement*>(e);
  if (item.id.empty()) return false;  // it could never be opened or updated
  item.trainid = m_trainId;
  if (m_tableName.empty() || !db) return true;
  // Has to come before WriteRow, whose REPLACE removes the row that holds the progress.
  CarryProgress(db, item);
  return WriteRow(db, item);
}

// With a duration of 60 the reply has set remaintime 3600 and nindex 0; if the stored row says
// 1500 and 7, the item leaves here with 1500 and 7. Without a row it is unchanged.
void QXExamList::CarryProgress(sqlite3* db, TExamListItem& item) {
  sqlite3_stmt* s = Statement(db, kProgress);
  if (!s) return;
  BindParam(s, 1, item.id.c_str());
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    item.remaintime = sqlite3_column_int(s, 0);
    item.nindex = sqlite3_column_int(s, 1);
    // Keeps the exam in its list when a by-id reply, for which m_trainId is empty, writes the row
    // again.
    item.trainid = ColumnText(s, 2);
  } else if (rc != SQLITE_DONE) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", kProgress, sqlite3_errmsg(db));
  }
  Done(s);
}

// Stores the item's remaintime and nindex as they are, so a caller that must keep the saved ones
// runs CarryProgress first. DoUpdate does not, which is how new progress gets into the row.
bool QXExamList::WriteRow(sqlite3* db, const TExamListItem& item) {
  sqlite3_stmt* s = Statement(db, kWrite);
  if (!s) return false;
  int i = 1;
  BindParam(s, i++, item.id.c_str());
  BindParam(s, i++, item.title.c_str());
  BindParam(s, i++, item.iscomplete);
  BindParam(s, i++, item.requirecount);
  BindParam(s, i++, item.uncompletecount);
  BindParam(s, i++, item.testscores);
  BindParam(s, i++, item.ranking);
  BindParam(s, i++, item.desc.c_str());
  BindParam(s, i++, item.category.c_str());
  BindParam(s, i++, item.viewanswer);
  BindParam(s, i++, item.usercompletecount);
  BindParam(s, i++, item.pubdate.c_str());
  BindParam(s, i++, item.questioncount);
  BindParam(s, i++, item.duration);
  BindParam(s, i++, item.remaintime);
  BindParam(s, i++, item.nindex);
  BindParam(s, i++, item.passmark);
  BindParam(s, i++, item.fullmark);
  BindParam(s, i++, item.rankurl.c_str());
  BindParam(s, i++, item.completetime.c_str());
  BindParam(s, i++, item.trainid.c_str());
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", kWrite, sqlite3_errmsg(db));
  Done(s);
  return ok;
}

// Replaces the list by stored rows: the one exam of a by-id request, otherwise those of m_trainId
// in row order. False when none was found, so a list stored without exams looks like one that was
// not stored.
bool QXExamList::DoGetCacheItems(sqlite3* db) {
  if (!db || m_tableName.empty()) return false;
  QXAutoLock lock(m_lock);
  m_items.clear();
  if (!m_byId.empty()) {
    TExamListItem r;
    if (ReadRow(db, m_byId, r)) m_items.append(r);
  } else if (sqlite3_stmt* s = Statement(db, kReadList)) {
    const std::string train = m_trainId;
    BindParam(s, 1, train.c_str());
    while (sqlite3_step(s) == SQLITE_ROW) {
      // The row is read straight into the new last element, which spares copying its texts from a
      // temporary record.
      m_items.append(TExamListItem());
      FromRow(s, m_items.at(m_items.size() - 1));
    }
    Done(s);
  }
  m_nTotal = m_items.size();
  return m_items.size() > 0;
}

// Asks the table and not the loaded list, so an exam stored under another list is found too.
bool QXExamList::ExamExistAtList(const char* id) {
  sqlite3* db = m_tableName.empty() || !id ? nullptr : CheckTable();
  sqlite3_stmt* s = db ? Statement(db, kExists) : nullptr;
  if (!s) return false;
  const std::string key = id;
  BindParam(s, 1, key.c_str());
  const bool found = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) > 0;
  Done(s);
  return found;
}

// Takes the listed copy if there is one, then lays the stored progress over it. The result tells
// whether the exam was listed: false for one known from its row alone, although its progress has
// been filled in.
bool QXExamList::DoRefresh(TExamListItem& item) {
  bool found = false;
  {
    QXAutoLock lock(m_lock);
    for (int i = 0; i < m_items.size() && !found; ++i) {
      if (m_items.at(i).id != item.id) continue;
      item = m_items.at(i);
      found = true;
    }
  }
  sqlite3* db = m_tableName.empty() ? nullptr : CheckTable();
  if (!db) return false;
  CarryProgress(db, item);
  return found;
}

// Changes the first listed exam with this id and writes the row. Either one is enough for true,
// but without a table name or an id the result is false even when the list was changed.
bool QXExamList::DoUpdate(const TExamListItem& item) {
  bool found = false;
  {
    QXAutoLock lock(m_lock);
    for (int i = 0; i < m_items.size() && !found; ++i) {
      if (m_items.at(i).id != item.id) continue;
      // The caller may pass an element of the list itself, and then there is nothing to copy.
      if (&m_items.at(i) != &item) m_items.at(i) = item;
      found = true;
    }
  }
  if (m_tableName.empty() || item.id.empty()) return false;
  sqlite3* db = CheckTable(m_tableName.c_str());
  return (db && WriteRow(db, item)) || found;
}

void QXExamList::DoClear() {
  sqlite3* db = m_tableName.empty() ? nullptr : CheckTable(m_tableName.c_str());
  if (!db) return;
  // Takes the rows of every list, with the progress in them; m_items is not touched here.
  QXDBHelper::Exec(db, kDeleteAll);
  // Without rows no entry may claim a list was stored.
  if (sqlite3_stmt* s = Statement(db, kDeleteCache)) {
    BindParam(s, 1, m_tableName.c_str());
    sqlite3_step(s);
    Done(s);
  }
}

// -1 says that the number could not be read, which is kept apart from 0 for an empty table;
// OnSessionCmd then drops no rows.
int QXExamList::MaxRowId(sqlite3* db) {
  sqlite3_stmt* s = Statement(db, kMaxRow);
  if (!s) return -1;
  const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
  Done(s);
  return n;
}

void QXExamList::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  if (code != 0) {
    NotifyFinish(ResultHandle(code));
    return;
  }
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (int result = qxassess::ReplyResult(root, m_nCommand); result != RESULT_OK) {
    NotifyFinish(result);
    return;
  }
  // Comes after the checks, so a reply that is turned down leaves the list as it is.
  EmptyList();
  sqlite3* db = m_tableName.empty() ? nullptr : CheckTable(m_tableName.c_str());
  // Begin takes a null connection and gives false, and End then does nothing, so the list is still
  // filled in memory.
  const bool started = Begin(db);
  if (db) UpdateCacheTime();
  // A root without children neither writes nor drops rows.
  if (root->FirstChild()) {
    // Rows written now get numbers above every older one (AUTOINCREMENT).
    const int before = db ? MaxRowId(db) : -1;
    std::unordered_set<std::string> listed;
    for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
      const char* id = e->Attribute("id");
      TExamListItem item;
      // An exam named twice: the first naming stands.
      if ((id && listed.count(id)) || !DoPutItem(e, db, item)) continue;
      // Noted after DoPutItem has accepted the exam, so a naming that failed does not shut out a
      // later one.
      listed.insert(item.id);
      QXAutoLock lock(m_lock);
      m_items.append(item);
    }
    // Say the highest row is 40 and the reply names the exams in rows 12 and 38 of this list: they
    // are written again above 40, and the delete up to 40 takes the list's other old rows. A by-id
    // reply drops nothing, since it says nothing about the rest of a list.
    if (db && m_byId.empty() && before >= 0) {
      if (sqlite3_stmt* s = Statement(db, kDropOlder)) {
        const std::string train = m_trainId;
        BindParam(s, 1, train.c_str());
        sqlite3_bind_int(s, 2, before);
        if (sqlite3_step(s) != SQLITE_DONE)
          QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "exec %s failed.error:%s", kDropOlder, sqlite3_errmsg(db));
        Done(s);
      }
    }
  }
  End(db, started);
  // Sent after the commit, so the new rows are in place when the listener looks them up.
  NotifyFinish(GetItemCount() > 0 ? RESULT_OK : RESULT_EMPTY);
}
