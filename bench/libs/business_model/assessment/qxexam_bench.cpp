// Saving an exam's answers: SaveStatus of a 100- and a 500-question exam (four options each,
// half of them answered) through the exam handler, anchored on SQLite in process running the
// same REPLACE statements with nothing around them: prepared once, one transaction, bound
// values. Every run checks both sides hold one row per question and per option, with the
// answers.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <tinyxml.h>

#include <string>

#include "bench/support/ratio.h"
#include "bench/support/storebench.h"
#include "libs/business_model/assessment/qxexam.h"
#include "libs/business_model/qxdbhelper.h"

namespace {

using qx::bench::CountRows;

// Saving is timed on a prepared exam, so the set-up of each benchmark stays outside its loop. One
// side feeds a generated reply to the exam handler, answers half the questions and calls
// SaveStatus repeatedly. The other binds equal values to two prepared statements and commits them
// as one transaction. Both overwrite the same rows on each pass, so the number of passes does not
// change the final tables. One function counts the rows of either database, and a mismatch sets
// the flag that decides the exit code.
bool g_failed = false;
constexpr int kOptions = 4;

std::string Reply(int n) {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"723\" errno=\"0\">";
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(i);
    // Types cycle through 1 to 4, so a quarter of the questions are text questions without
    // options. An exam of 100 has 25 of them and 75 choice questions with 300 options.
    const int type = i % 4 + 1;
    x += "<item id=\"q" + id + "\" type=\"" + std::to_string(type) + "\" question=\"问题 " + id +
         " of the exam\" value=\"2\" description=\"Explained " + id + "\" rightanswer=\"答案\">";
    if (type != QUESTION_TEXT)
      for (int k = 1; k <= kOptions; ++k)
        x += "<option id=\"" + std::to_string(k) + "\" description=\"" + char('A' + k - 1) + " 选项 " +
             std::to_string(k) + "\" rightanswer=\"" + (k == 2 ? "1" : "0") + "\"/>";
    x += "</item>";
  }
  return x + "</root>";
}

// What the anchor stores per question: the same values the exam holds.
struct Row {
  std::string id, question, description, answer;
  int type;
};

// The texts follow the same patterns as Reply, so both databases store strings of equal length and
// content. The exam benchmark also takes its typed answers from here. The values are listed in the
// order of Row's fields, with type last.
Row MakeRow(int i) {
  const std::string id = std::to_string(i);
  return {"q" + id, "问题 " + id + " of the exam", "Explained " + id, "my answer " + id, i % 4 + 1};
}

// The fetch is answered by hand below.
void Root() { qx::bench::SessionRoot("/tmp/qxexambench.XXXXXX", qx::bench::Session::kOffline); }

bool RowsHold(sqlite3* db, const std::string& eid, int n) {
  // Rounding up matters because the first question of each kind is answered and then every second
  // one. For n = 100 there are 75 choice questions, giving 300 options and 38 checked ones, and 25
  // text questions with 13 answers. For n = 500 the figures are 375, 1500, 188, 125 and 63. The
  // formula relies on n being a multiple of 4.
  const int choice = n - n / 4;
  return CountRows(db, "SELECT count(*) FROM examquestion WHERE eid='" + eid + "'") == n &&
         CountRows(db, "SELECT count(*) FROM examoption WHERE eid='" + eid + "'") == choice * kOptions &&
         CountRows(db, "SELECT count(*) FROM examoption WHERE eid='" + eid + "' AND checked=1") == (choice + 1) / 2 &&
         CountRows(db, "SELECT count(*) FROM examquestion WHERE eid='" + eid + "' AND newanswer<>''") == (n / 4 + 1) / 2;
}

void BM_ExamSaveStatus(benchmark::State& state) {
  Root();
  const int n = static_cast<int>(state.range(0));
  // The size is part of the id, so the exams of 100 and 500 questions keep separate rows and can
  // be counted apart in one table.
  const std::string eid = "B" + std::to_string(n);
  QXExam exam;
  exam.StartExam(eid.c_str());
  TiXmlDocument doc;
  doc.Parse(Reply(n).c_str(), nullptr, TIXML_ENCODING_UTF8);
  // The parsed document goes straight to the reply handler, which fills the exam without a request
  // being sent. The answers below need these questions to be in place.
  exam.OnSessionCmd(QXExam::kFetchCommand, 0, &doc);
  // Every other choice question gets option 2, every other text question an answer.
  int choice = 0, text = 0;
  for (int i = 0; i < exam.GetItemCount(); ++i) {
    // SetAnswer takes no question number, so the current question has to be chosen first.
    exam.SetCurIndex(i);
    if (i % 4 + 1 == QUESTION_TEXT) {
      if (text++ % 2 == 0) exam.SetAnswer(MakeRow(i).answer.c_str());
    } else if (choice++ % 2 == 0) {
      exam.SetAnswer(1, 1);
    }
  }
  bool ok = true;
  // The call stands before "&& ok" so that a failed save does not stop later passes from doing the
  // timed work.
  for (auto _ : state) ok = exam.SaveStatus() && ok;
  if (!ok || exam.GetItemCount() != n || !RowsHold(QXDBHelper::GetInstance(1)->GetConnection(), eid, n)) {
    g_failed = true;
    state.SkipWithError("the answers were not stored whole");
  }
}

sqlite3* AnchorDb() {
  // The static initialiser runs once per process, so both sizes share one connection and one set
  // of tables. The UNIQUE constraints are what make REPLACE overwrite a question or option;
  // without them each pass would add another full set of rows.
  static sqlite3* db = [] {
    sqlite3* d = qx::bench::AnchorStore();
    sqlite3_exec(d,
                 "CREATE TABLE IF NOT EXISTS examquestion(_id INTEGER PRIMARY KEY AUTOINCREMENT,eid TEXT NOT NULL,"
                 "id TEXT NOT NULL,type INTEGER,question TEXT,value INTEGER,iswrong INTEGER,description TEXT,"
                 "rightanswer TEXT,oldanswer TEXT,newanswer TEXT,UNIQUE(eid,id));"
                 "CREATE TABLE IF NOT EXISTS examoption(_id INTEGER PRIMARY KEY AUTOINCREMENT,eid TEXT NOT NULL,"
                 "qid TEXT NOT NULL,id INTEGER NOT NULL,description TEXT,rightanswer INTEGER,oldanswer TEXT,"
                 "checked INTEGER,UNIQUE(eid,qid,id))",
                 nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

bool AnchorSave(sqlite3* db, sqlite3_stmt* q, sqlite3_stmt* o, const std::string& eid, int n) {
  bool ok = sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr) == SQLITE_OK;
  int choice = 0, text = 0;
  const std::string letters[kOptions] = {"A 选项 1", "B 选项 2", "C 选项 3", "D 选项 4"};
  for (int i = 0; ok && i < n; ++i) {
    const Row r = MakeRow(i);
    // The conditional advances only the counter of the question's own kind. This picks the same
    // questions as the exam benchmark does, which lets RowsHold serve both sides.
    const bool answered = r.type == QUESTION_TEXT ? text++ % 2 == 0 : choice++ % 2 == 0;
    if (r.type != QUESTION_TEXT) {
      for (int k = 1; k <= kOptions; ++k) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset. On the
        // first use the reset does nothing.
        sqlite3_reset(o);
        // SQLITE_STATIC makes SQLite keep the pointer without copying the text. This works because
        // the id, the row and the letters all outlive the step that reads them, and the next round
        // binds again before it steps.
        sqlite3_bind_text(o, 1, eid.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(o, 2, r.id.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(o, 3, k);
        sqlite3_bind_text(o, 4, letters[k - 1].c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(o, 5, k == 2);
        sqlite3_bind_int(o, 6, 0);
        sqlite3_bind_int(o, 7, answered && k == 2);
        ok = ok && sqlite3_step(o) == SQLITE_DONE;
      }
    }
    sqlite3_reset(q);
    sqlite3_bind_text(q, 1, eid.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 2, r.id.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(q, 3, r.type);
    sqlite3_bind_text(q, 4, r.question.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(q, 5, 2);
    sqlite3_bind_int(q, 6, 0);
    sqlite3_bind_text(q, 7, r.description.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 8, "答案", -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 9, "", -1, SQLITE_STATIC);
    // A choice question leaves this column empty, since its answer is the checked flag of an
    // option row.
    sqlite3_bind_text(q, 10, answered && r.type == QUESTION_TEXT ? r.answer.c_str() : "", -1, SQLITE_STATIC);
    ok = ok && sqlite3_step(q) == SQLITE_DONE;
  }
  // The commit is issued even after a failed step, because a transaction left open would make the
  // next BEGIN fail. The earlier result is joined in afterwards and still reaches the caller.
  return sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

void BM_SqliteSaveStatus(benchmark::State& state) {
  Root();
  const int n = static_cast<int>(state.range(0));
  const std::string eid = "B" + std::to_string(n);
  sqlite3* db = AnchorDb();
  sqlite3_stmt *q = nullptr, *o = nullptr;
  // If the first prepare fails the second is not tried and o stays null, which sqlite3_finalize
  // accepts.
  bool ok = sqlite3_prepare_v2(db,
                               "REPLACE INTO examquestion(eid, id, type, question, value, iswrong, description, "
                               "rightanswer, oldanswer, newanswer) VALUES (?,?,?,?,?,?,?,?,?,?)",
                               -1, &q, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db,
                               "REPLACE INTO examoption(eid, qid, id, description, rightanswer, oldanswer, checked) "
                               "VALUES (?,?,?,?,?,?,?)",
                               -1, &o, nullptr) == SQLITE_OK;
  for (auto _ : state) ok = ok && AnchorSave(db, q, o, eid, n);
  sqlite3_finalize(q);
  sqlite3_finalize(o);
  if (!ok || !RowsHold(db, eid, n)) {
    g_failed = true;
    state.SkipWithError("anchor save failed");
  }
}

// The argument becomes part of the name, as in "BM_ExamSaveStatus/100", and main pairs the two
// sides by it.
BENCHMARK(BM_ExamSaveStatus)->Arg(100)->Arg(500);
BENCHMARK(BM_SqliteSaveStatus)->Arg(100)->Arg(500);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios({
      {"BM_ExamSaveStatus/100", "BM_SqliteSaveStatus/100"},
      {"BM_ExamSaveStatus/500", "BM_SqliteSaveStatus/500"},
  });
  return ok && !g_failed ? 0 : 1;
}
