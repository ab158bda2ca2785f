// Practice and exam lists on the device: ClearAnswer of a 500-question practice set (each
// question's row and its options cleared, then the set's counters written once) through the
// practice handler, and a 500-exam list reply stored through the exam list (each exam's stored
// progress carried over, the list's older rows dropped) and read back offline. Anchored on
// SQLite in process running the same statements: prepared once, one transaction, bound values.
// Every run checks both sides: the cleared answers and counters, the exams with their progress.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "bench/support/storebench.h"
#include "libs/business_model/assessment/qxexamlist.h"
#include "libs/business_model/assessment/qxexercise.h"
#include "libs/business_model/assessment/qxexerciselist.h"
#include "libs/business_model/qxdbhelper.h"

namespace {

using qx::bench::CountRows;

// Two handlers are timed against plain SQLite doing equivalent work. Each handler benchmark parses
// a generated reply once, hands it over in place of a server answer, and then repeats one
// operation: clearing a practice set, or storing and rereading an exam list. The matching anchor
// creates its tables, prepares its statements before the loop and runs them in a single
// transaction per pass. All four set up the offline session first and check the database or the
// list afterwards. Failures, including a statement that does not prepare, collect in one flag that
// decides the exit code.
bool g_failed = false;
constexpr int kQuestions = 500;
constexpr int kExams = 500;
constexpr int kOptions = 4;

struct Quiet : IMUpdateDataListener, IMSimpleResultListener {
  // Starts at a value other than 0, so a list that never reports a result is not mistaken for one
  // that finished with success.
  int last = -99;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override { last = r; }
  void OnRequestFinish(void*, int) override {}
};

// Replies are handed over below; nothing is sent.
void Root() { qx::bench::SessionRoot("/tmp/qxpracticebench.XXXXXX", qx::bench::Session::kOffline); }

sqlite3* AnchorDb() { return qx::bench::AnchorStore(); }

// A failure is recorded in g_failed and null is returned, so callers need no check of their own.
// The anchors start from "ok = !g_failed", which turns it into a skipped benchmark. The flag is
// never cleared, so an earlier failure counts there too.
sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) g_failed = true;
  return s;
}

bool Step(sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  // The reset makes the statement ready for its next bindings, and the result code is saved before
  // it. Column values are gone after this, so queries whose results are needed are stepped by hand
  // elsewhere.
  sqlite3_reset(s);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// ---- ClearAnswer ----

std::string PracticeReply() {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"721\" errno=\"0\">";
  for (int i = 0; i < kQuestions; ++i) {
    const std::string id = std::to_string(i);
    const int type = i % 4 + 1;
    // Every third question is marked wrong, from 0 to 498, which makes 167 of the 500. The mark is
    // left out of the other items altogether instead of being sent as 0.
    x += "<item id=\"q" + id + "\" type=\"" + std::to_string(type) + "\" question=\"问题 " + id +
         "\" value=\"2\" description=\"Explained " + id + "\" rightanswer=\"答案\"" +
         (i % 3 == 0 ? " iswrong=\"1\"" : "") + ">";
    if (type != QUESTION_TEXT)
      for (int k = 1; k <= kOptions; ++k)
        x += "<option id=\"" + std::to_string(k) + "\" description=\"" + char('A' + k - 1) + " 选项\" rightanswer=\"" +
             (k == 2 ? "1" : "0") + "\" myanswer=\"" + (k == 1 ? "1" : "0") + "\"/>";
    x += "</item>";
  }
  return x + "</root>";
}

void BM_PracticeClearAnswer(benchmark::State& state) {
  Root();
  Quiet quiet;
  QXExercise ex;
  ex.SetListener(&quiet, &quiet);
  // Names the set before its reply is handed over; the rows are later looked up under this same
  // id, 'B'.
  ex.GetExerciseQuestion("B");
  TiXmlDocument doc;
  doc.Parse(PracticeReply().c_str(), nullptr, TIXML_ENCODING_UTF8);
  ex.OnSessionCmd(721, 0, &doc);
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  // The checks below read the set's counters from this row of the list table, which the question
  // reply does not describe.
  sqlite3_exec(db, "REPLACE INTO exerciselist(id,title) VALUES('B','bench')", nullptr, nullptr, nullptr);
  // The count is taken before clearing, because clearing must keep the wrong marks: the list's
  // counter has to equal it afterwards, while answers and checks go back to zero.
  const int wrong = CountRows(db, "SELECT count(*) FROM exercisequestion WHERE mid='B' AND iswrong=1");
  for (auto _ : state) ex.ClearAnswer();
  if (ex.GetItemCount() != kQuestions || CountRows(db, "SELECT uncompletecount FROM exerciselist WHERE id='B'") != kQuestions ||
      CountRows(db, "SELECT nwrongcount FROM exerciselist WHERE id='B'") != wrong ||
      CountRows(db, "SELECT count(*) FROM exerciseoption WHERE mid='B' AND (bcheck<>0 OR myanswer<>0)") != 0 ||
      CountRows(db, "SELECT count(*) FROM exercisequestion WHERE mid='B' AND (checked<>0 OR right<>0)") != 0) {
    g_failed = true;
    state.SkipWithError("the set was not cleared");
  }
}

void FillAnchorSet(sqlite3* db) {
  sqlite3_exec(db,
               "CREATE TABLE IF NOT EXISTS exercisequestion(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT NOT NULL,"
               "type INTEGER,question TEXT,description TEXT,value INTEGER,iswrong INTEGER,rightanswer TEXT,"
               "myanswer TEXT,answer TEXT,iswrongorig INTEGER,right INTEGER,mid TEXT NOT NULL,checked INTEGER,"
               "lastupdate INTEGER,UNIQUE(mid,id));"
               "CREATE TABLE IF NOT EXISTS exerciseoption(_id INTEGER PRIMARY KEY AUTOINCREMENT,sumid TEXT NOT NULL,"
               "qid TEXT,id INTEGER,bcheck INTEGER,description TEXT,rightanswer INTEGER,myanswer INTEGER,"
               "mid TEXT NOT NULL,UNIQUE(mid,sumid));"
               "CREATE INDEX IF NOT EXISTS exerciseoption_question ON exerciseoption(mid,qid);",
               nullptr, nullptr, nullptr);
  // The list table is created with the handler's own statement, so the anchor updates a table of
  // the same shape.
  sqlite3_exec(db, QXExerciseList::kCreateTable, nullptr, nullptr, nullptr);
  // The library may call a benchmark function several times while it looks for a suitable number
  // of iterations. A set that is already complete is kept and not written again.
  if (CountRows(db, "SELECT count(*) FROM exercisequestion WHERE mid='B'") == kQuestions) return;
  // One transaction spans the 500 question rows and the 1500 option rows; otherwise each insert
  // would be committed on its own.
  sqlite3_exec(db, "BEGIN; REPLACE INTO exerciselist(id,title) VALUES('B','bench');", nullptr, nullptr, nullptr);
  // The same rows the handler stores from PracticeReply, texts and all.
  sqlite3_stmt* q = Prepare(db,
                            "REPLACE INTO exercisequestion(id,type,question,description,value,iswrong,rightanswer,"
                            "myanswer,answer,iswrongorig,right,mid,checked,lastupdate) "
                            "VALUES(?,?,?,?,2,?,'答案','','',?,0,'B',1,0)");
  sqlite3_stmt* o = Prepare(db,
                            "REPLACE INTO exerciseoption(sumid,qid,id,bcheck,description,rightanswer,myanswer,mid) "
                            "VALUES(?,?,?,?,?,?,?,'B')");
  for (int i = 0; i < kQuestions; ++i) {
    const std::string n = std::to_string(i), id = "q" + n, question = "问题 " + n, description = "Explained " + n;
    // These strings end with the loop round, so SQLITE_TRANSIENT has SQLite take its own copy.
    sqlite3_bind_text(q, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(q, 2, i % 4 + 1);
    sqlite3_bind_text(q, 3, question.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(q, 4, description.c_str(), -1, SQLITE_TRANSIENT);
    // The current mark and the original mark start equal, following the same every-third rule as
    // the reply.
    sqlite3_bind_int(q, 5, i % 3 == 0);
    sqlite3_bind_int(q, 6, i % 3 == 0);
    Step(q);
    if (i % 4 + 1 == QUESTION_TEXT) continue;
    for (int k = 1; k <= kOptions; ++k) {
      // The update benchmark builds its keys with the same function, so its WHERE clause finds the
      // rows written here.
      const std::string key = TOption::Key(id, k), text = std::string(1, char('A' + k - 1)) + " 选项";
      sqlite3_bind_text(o, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(o, 2, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(o, 3, k);
      sqlite3_bind_int(o, 4, k == 1);
      sqlite3_bind_text(o, 5, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(o, 6, k == 2);
      sqlite3_bind_int(o, 7, k == 1);
      Step(o);
    }
  }
  sqlite3_finalize(q);
  sqlite3_finalize(o);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_SqliteClearAnswer(benchmark::State& state) {
  Root();
  sqlite3* db = AnchorDb();
  FillAnchorSet(db);
  sqlite3_stmt* q = Prepare(db,
                            "UPDATE exercisequestion SET iswrong=?, myanswer=?, answer=?, right=?, checked=?,"
                            "lastupdate=? WHERE mid=? and id=?");
  sqlite3_stmt* o = Prepare(db, "UPDATE exerciseoption SET bcheck=?, myanswer=? WHERE mid=? and sumid=?");
  sqlite3_stmt* wrong = Prepare(db, "SELECT COUNT(*) FROM exercisequestion WHERE iswrong=? and mid=?");
  sqlite3_stmt* right = Prepare(db, "SELECT COUNT(*) FROM exercisequestion WHERE right=? and mid=?");
  sqlite3_stmt* list = Prepare(db,
                               "UPDATE exerciselist SET uncompletecount=?,nwrongcount=?,usercompletecount=?, "
                               "curindex=?,rightcount=? WHERE id=?");
  std::vector<std::string> ids, keys;
  for (int i = 0; i < kQuestions; ++i) {
    ids.push_back("q" + std::to_string(i));
    // Four keys are stored for every question, even for text questions that have no options. This
    // keeps the position simple to compute: option index 2 of question 10 is at 10 * 4 + 2 = 42.
    // Building the strings here also keeps that cost out of the timed loop.
    for (int k = 1; k <= kOptions; ++k) keys.push_back(TOption::Key(ids.back(), k));
  }
  bool ok = !g_failed;
  // A pass issues 500 question updates and 1500 option updates, then two counts and one list
  // update. From the second pass on the rows already hold these values, but the statements still
  // run in full.
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kQuestions; ++i) {
      // The wrong mark is written back with its original value and not zeroed, so 167 questions
      // stay marked.
      sqlite3_bind_int(q, 1, i % 3 == 0);
      sqlite3_bind_text(q, 2, "", -1, SQLITE_STATIC);
      sqlite3_bind_text(q, 3, "", -1, SQLITE_STATIC);
      sqlite3_bind_int(q, 4, 0);
      sqlite3_bind_int(q, 5, 0);
      sqlite3_bind_int(q, 6, 0);
      sqlite3_bind_text(q, 7, "B", -1, SQLITE_STATIC);
      sqlite3_bind_text(q, 8, ids[i].c_str(), -1, SQLITE_STATIC);
      ok = Step(q) && ok;
      // Text questions have no option rows to update.
      if (i % 4 + 1 == QUESTION_TEXT) continue;
      for (int k = 0; k < kOptions; ++k) {
        sqlite3_bind_int(o, 1, 0);
        sqlite3_bind_int(o, 2, 0);
        sqlite3_bind_text(o, 3, "B", -1, SQLITE_STATIC);
        sqlite3_bind_text(o, 4, keys[i * kOptions + k].c_str(), -1, SQLITE_STATIC);
        ok = Step(o) && ok;
      }
    }
    // The counts are read inside the transaction and after the updates, so they reflect the new
    // values: 167 wrong and 0 right. They then go into the list row, which therefore has to be
    // written last.
    int counts[2] = {0, 0};
    sqlite3_stmt* reads[2] = {wrong, right};
    for (int r = 0; r < 2; ++r) {
      sqlite3_bind_int(reads[r], 1, 1);
      sqlite3_bind_text(reads[r], 2, "B", -1, SQLITE_STATIC);
      // The column must be read before the reset, which is why Step is not used here.
      if (sqlite3_step(reads[r]) == SQLITE_ROW) counts[r] = sqlite3_column_int(reads[r], 0);
      sqlite3_reset(reads[r]);
    }
    // After clearing, all 500 questions count as not completed.
    sqlite3_bind_int(list, 1, kQuestions);
    sqlite3_bind_int(list, 2, counts[0]);
    sqlite3_bind_int(list, 3, 0);
    sqlite3_bind_int(list, 4, 0);
    sqlite3_bind_int(list, 5, counts[1]);
    sqlite3_bind_text(list, 6, "B", -1, SQLITE_STATIC);
    ok = Step(list) && ok;
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  for (sqlite3_stmt* s : {q, o, wrong, right, list}) sqlite3_finalize(s);
  if (!ok || CountRows(db, "SELECT uncompletecount FROM exerciselist WHERE id='B'") != kQuestions ||
      CountRows(db, "SELECT count(*) FROM exerciseoption WHERE mid='B' AND bcheck<>0") != 0) {
    g_failed = true;
    state.SkipWithError("anchor clear failed");
  }
}

// ---- exam list reply ----

std::string ExamReply() {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"710\" errno=\"0\">";
  for (int i = 0; i < kExams; ++i) {
    const std::string id = std::to_string(i);
    // The duration is 30, and an exam without stored progress is expected to have 30 * 60 = 1800
    // left. That is the starting value checked for e8 and used by the anchor.
    x += "<item id=\"e" + id + "\" title=\"考试 " + id +
         "\" iscomplete=\"0\" requirecount=\"1\" uncompletecount=\"1\" testscores=\"-1\" ranking=\"0\" desc=\"说明 " +
         id + "\" category=\"安全\" viewanswer=\"1\" usercompletecount=\"0\" pubdate=\"2026-12-01\" "
         "questioncount=\"20\" duration=\"30\" passmark=\"60\" fullmark=\"100\" rankurl=\"http://127.0.0.1/r/" +
         id + "\" completetime=\"\"/>";
  }
  return x + "</root>";
}

class BenchExamList : public QXExamList {
 public:
  // Puts the list in the state of one that has just asked for its exams: table name, command 710
  // and no parameters. The benchmark repeats this before each reply it hands over.
  void Arm() {
    SetTableName(kTable);
    m_nCommand = 710;
    m_params.clear();
  }
  bool ReadBack() { return DoOffline(); }
};

void BM_ExamListReply(benchmark::State& state) {
  Root();
  Quiet quiet;
  BenchExamList list;
  list.SetListener(&quiet);
  TiXmlDocument doc;
  doc.Parse(ExamReply().c_str(), nullptr, TIXML_ENCODING_UTF8);
  list.Arm();
  // This first reply creates the rows, so that the update below has an exam e7 to put progress on.
  list.OnSessionCmd(710, 0, &doc);
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  // Gives one exam progress that no reply contains. If a later reply overwrote the row without
  // carrying it over, e7 would lose its 300 and 4.
  sqlite3_exec(db, "UPDATE examlist SET remaintime=300, nindex=4 WHERE id='e7'", nullptr, nullptr, nullptr);
  for (auto _ : state) {
    list.Arm();
    list.OnSessionCmd(710, 0, &doc);
    list.ReadBack();
  }
  TExamListItem e7, e8;
  // e7 must have kept its progress while e8, which never had any, shows the starting value. The
  // row count proves that repeated replies neither add nor lose exams.
  if (quiet.last != 0 || list.GetItemCount() != kExams || !list.GetItem(7, e7) || !list.GetItem(8, e8) ||
      e7.remaintime != 300 || e7.nindex != 4 || e8.remaintime != 1800 || CountRows(db, "SELECT count(*) FROM examlist") != kExams) {
    g_failed = true;
    state.SkipWithError("the exams or their progress were lost");
  }
}

struct Exam {
  std::string id, title, desc, rankurl;
};

void BM_SqliteExamListReply(benchmark::State& state) {
  Root();
  sqlite3* db = AnchorDb();
  sqlite3_exec(db,
               "CREATE TABLE IF NOT EXISTS examlist(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,title TEXT,"
               "iscomplete INTEGER,requirecount INTEGER,uncompletecount INTEGER,testscores INTEGER,ranking INTEGER,"
               "desc TEXT,category TEXT,viewanswer INTEGER,usercompletecount INTEGER,pubdate TEXT,"
               "questioncount INTEGER,duration INTEGER,remaintime INTEGER,nindex INTEGER,passmark INTEGER,"
               "fullmark INTEGER,rankurl TEXT,completetime TEXT,trainid TEXT DEFAULT '');"
               "CREATE TABLE IF NOT EXISTS cacheinfo(tablename TEXT, cache TEXT, time TEXT, "
               "PRIMARY KEY(tablename, cache));",
               nullptr, nullptr, nullptr);
  // The insert and the read-back share this list of 21 columns, so its order must match the
  // bindings below and its length the number passed to ReadRows.
  const char* cols =
      "id,title,iscomplete,requirecount,uncompletecount,testscores,ranking,desc,category,viewanswer,"
      "usercompletecount,pubdate,questioncount,duration,remaintime,nindex,passmark,fullmark,rankurl,completetime,"
      "trainid";
  // On an empty table MAX gives NULL, which COALESCE turns into 0, so the first pass has no older
  // rows to drop.
  sqlite3_stmt* maxRow = Prepare(db, "SELECT COALESCE(MAX(_id), 0) FROM examlist");
  sqlite3_stmt* one = Prepare(db, "SELECT remaintime, nindex, trainid FROM examlist WHERE id = ?");
  sqlite3_stmt* write = Prepare(db, (std::string("REPLACE INTO examlist(") + cols +
                                     ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)").c_str());
  sqlite3_stmt* drop = Prepare(db, "DELETE FROM examlist WHERE trainid = ? AND _id <= ?");
  sqlite3_stmt* stamp = Prepare(db, "INSERT OR REPLACE INTO cacheinfo(tablename,cache,time) VALUES(?,?,?)");
  sqlite3_stmt* fresh = Prepare(db, "SELECT time FROM cacheinfo WHERE tablename = ? AND cache = ?");
  sqlite3_stmt* all = Prepare(db, (std::string("SELECT ") + cols + " FROM examlist WHERE trainid = ? ORDER BY _id ASC").c_str());
  std::vector<Exam> exams;
  for (int i = 0; i < kExams; ++i) {
    const std::string id = std::to_string(i);
    exams.push_back({"e" + id, "考试 " + id, "说明 " + id, "http://127.0.0.1/r/" + id});
  }
  int read = 0, carried = 0;
  bool ok = !g_failed;
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_bind_text(stamp, 1, "examlist", -1, SQLITE_STATIC);
    sqlite3_bind_text(stamp, 2, "", -1, SQLITE_STATIC);
    sqlite3_bind_text(stamp, 3, "1765670400", -1, SQLITE_STATIC);
    ok = Step(stamp) && ok;
    // This has to be read before any exam is written, as it separates old rows from new. From an
    // empty table the first pass reads 0 and writes rows 1 to 500. The second reads 500 and writes
    // 501 to 1000, because AUTOINCREMENT does not reuse numbers. The delete up to 500 then removes
    // exams the new reply no longer lists.
    const int before = sqlite3_step(maxRow) == SQLITE_ROW ? sqlite3_column_int(maxRow, 0) : 0;
    sqlite3_reset(maxRow);
    carried = 0;
    for (const Exam& e : exams) {
      // Used when the exam has no stored row yet, as on the first pass over an empty table.
      int remain = 1800, index = 0;
      sqlite3_bind_text(one, 1, e.id.c_str(), -1, SQLITE_STATIC);
      // The stored progress must be fetched before the write, because REPLACE deletes the old row
      // along with its remaining time and index.
      if (sqlite3_step(one) == SQLITE_ROW) {
        remain = sqlite3_column_int(one, 0);
        index = sqlite3_column_int(one, 1);
        carried += index;
      }
      sqlite3_reset(one);
      // The position moves on with each binding, so the order of the statements below is the order
      // of the columns. The groups take 2, 5, 2, 2, 1, 6 and 3 values, which makes 21.
      int p = 1;
      for (const std::string* t : {&e.id, &e.title}) sqlite3_bind_text(write, p++, t->c_str(), -1, SQLITE_STATIC);
      for (int v : {0, 1, 1, -1, 0}) sqlite3_bind_int(write, p++, v);
      sqlite3_bind_text(write, p++, e.desc.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(write, p++, "安全", -1, SQLITE_STATIC);
      for (int v : {1, 0}) sqlite3_bind_int(write, p++, v);
      sqlite3_bind_text(write, p++, "2026-12-01", -1, SQLITE_STATIC);
      // These fill positions 13 to 18, with the carried time and index at 15 and 16 between the
      // fixed values of the reply.
      for (int v : {20, 30, remain, index, 60, 100}) sqlite3_bind_int(write, p++, v);
      sqlite3_bind_text(write, p++, e.rankurl.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(write, p++, "", -1, SQLITE_STATIC);
      sqlite3_bind_text(write, p++, "", -1, SQLITE_STATIC);
      ok = Step(write) && ok;
    }
    sqlite3_bind_text(drop, 1, "", -1, SQLITE_STATIC);
    sqlite3_bind_int(drop, 2, before);
    ok = Step(drop) && ok;
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Read back as the offline list does: its cache entry, then its rows.
    sqlite3_bind_text(fresh, 1, "examlist", -1, SQLITE_STATIC);
    sqlite3_bind_text(fresh, 2, "", -1, SQLITE_STATIC);
    // Only the presence of the cache entry is tested. The step comes before "&& ok", so the read
    // still runs after an earlier failure.
    ok = sqlite3_step(fresh) == SQLITE_ROW && ok;
    sqlite3_reset(fresh);
    sqlite3_bind_text(all, 1, "", -1, SQLITE_STATIC);
    // The number of rows from the last pass is checked after the loop. Older rows that had
    // survived would push it above 500.
    read = qx::bench::ReadRows(all, 21);
    sqlite3_reset(all);
  }
  for (sqlite3_stmt* s : {maxRow, one, write, drop, stamp, fresh, all}) sqlite3_finalize(s);
  if (!ok || read != kExams) {
    g_failed = true;
    state.SkipWithError("anchor store or read failed");
  }
  (void)carried;
}

// No iteration count or argument is set, so the names stay bare and main can pair them as they
// are.
BENCHMARK(BM_PracticeClearAnswer);
BENCHMARK(BM_SqliteClearAnswer);
BENCHMARK(BM_ExamListReply);
BENCHMARK(BM_SqliteExamListReply);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios({
      {"BM_PracticeClearAnswer", "BM_SqliteClearAnswer"},
      {"BM_ExamListReply", "BM_SqliteExamListReply"},
  });
  // Both the ratio run and the stored results have to pass for an exit code of 0.
  return ok && !g_failed ? 0 : 1;
}
