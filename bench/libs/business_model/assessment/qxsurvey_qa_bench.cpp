// Surveys and Q&A on the device: opening a 50-question survey's answers from "survey.xml"
// after 100 saves (the file keeps one item set, so this stays as cheap as after one save),
// anchored on TinyXML reading the same file; and a 30- and a 300-question Q&A page parsed and
// stored through the Q&A list, anchored on SQLite in process parsing the same reply and storing
// the same rows: prepared once, one transaction, bound values. Every run checks its output.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <tinyxml.h>

#include <string>

#include "bench/support/ratio.h"
#include "bench/support/storebench.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/assessment/qxsurvey.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "platform/foundation/dataroot.h"

namespace {

// Set by the benchmarks on any wrong result and read once at the end of main, so bad output gives
// exit status 1 even when the timing ratios pass.
bool g_failed = false;
constexpr int kSurveyQuestions = 50;
constexpr int kSaves = 100;

// One instance fills both listener arguments of QXSurvey and the first one of the Q&A list. The
// empty bodies keep callback work out of the timings.
struct Quiet : IMUpdateDataListener, IMSimpleResultListener {
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int) override {}
  void OnRequestFinish(void*, int) override {}
};

// Replies are handed over below; nothing is sent.
void Root() { qx::bench::SessionRoot("/tmp/qxsurveyqabench.XXXXXX", qx::bench::Session::kOffline); }

// Types cycle 1, 2, 3, 4 with the index, so q0 has type 1 and q3 has type 4. Type 4 gets no
// options: 12 of the 50 questions (q3, q7 up to q47) are bare and the other 38 carry four options
// each.
std::string SurveyReply() {
  std::string x = "<root no=\"310\" errno=\"0\">";
  for (int i = 0; i < kSurveyQuestions; ++i) {
    const int type = i % 4 + 1;
    x += "<item id=\"q" + std::to_string(i) + "\" type=\"" + std::to_string(type) +
         "\" question=\"问题\">";
    if (type != 4)
      for (int k = 0; k < 4; ++k) x += "<option id=\"" + std::to_string(k) + "\" description=\"选项\"/>";
    x += "</item>";
  }
  return x + "</root>";
}

// Asked for on every call, because the user directory depends on the session that Root() sets up.
// The two parts are joined without a separator, so the directory has to end in a slash.
std::string StatusPath() { return QXGlobal::TheOne()->GetUserDir().Utf8() + "survey.xml"; }

// A survey answered and saved kSaves times; answers every question on the way.
void PrepareSurveyFile(QXSurvey& s, TiXmlDocument& reply) {
  // The survey is requested first and the reply handed over by hand; 310 and 0 repeat the no and
  // errno of the root element in SurveyReply.
  s.GetSurvey("B");
  s.OnSessionCmd(310, 0, &reply);
  for (int save = 0; save < kSaves; ++save) {
    // Option 0 to 3, matching the four option ids in the reply. Both SetAnswer overloads are
    // called on every question, whatever its type.
    s.SetAnswer(save % 4, 1);
    s.SetAnswer("答案");
    // When there is no next question, Prev() is repeated until it refuses, which puts the survey
    // back at its start. With 50 questions, saves 0 to 49 make one pass and saves 50 to 99 a
    // second, so each question is answered twice, q0 with option 0 and then option 2.
    if (!s.Next()) while (s.Prev()) {}
    if (!s.SaveStatus()) g_failed = true;
  }
}

// Counts items across all question elements, so a second item set in the file would give 100
// rather than 50. A file that can't be loaded gives -1, which differs from a loaded file without
// items.
int ItemsInFile() {
  TiXmlDocument doc;
  if (!doc.LoadFile(StatusPath().c_str(), TIXML_ENCODING_UTF8)) return -1;
  int n = 0;
  for (TiXmlElement* q = doc.RootElement()->FirstChildElement("question"); q;
       q = q->NextSiblingElement("question"))
    for (TiXmlElement* i = q->FirstChildElement("item"); i; i = i->NextSiblingElement("item")) ++n;
  return n;
}

void BM_SurveyLoadStatus(benchmark::State& state) {
  Root();
  Quiet quiet;
  QXSurvey s(&quiet, &quiet);
  TiXmlDocument reply;
  reply.Parse(SurveyReply().c_str(), nullptr, TIXML_ENCODING_UTF8);
  PrepareSurveyFile(s, reply);
  // Taken before the loop, to prove afterwards that loading puts the survey back at the position
  // it was saved with.
  const int index = s.GetCurIndex();
  for (auto _ : state) {
    if (!s.LoadStatus()) g_failed = true;
  }
  // Both checks stand after the loop, so the extra file read isn't timed.
  if (ItemsInFile() != kSurveyQuestions || s.GetCurIndex() != index) {
    g_failed = true;
    state.SkipWithError("the status file holds more than one item set");
  }
}

void BM_TinyXmlLoadStatus(benchmark::State& state) {
  Root();
  // A file already present under this session is reused. With none, as when this benchmark is run
  // alone, it is built by the same steps as on the other side, so both read the same content.
  if (ItemsInFile() < 0) {
    Quiet quiet;
    QXSurvey s(&quiet, &quiet);
    TiXmlDocument reply;
    reply.Parse(SurveyReply().c_str(), nullptr, TIXML_ENCODING_UTF8);
    PrepareSurveyFile(s, reply);
  }
  int items = 0;
  // The timed work is building the path, parsing the file and walking its items; the last count is
  // checked below.
  for (auto _ : state) items = ItemsInFile();
  if (items != kSurveyQuestions) {
    g_failed = true;
    state.SkipWithError("anchor read failed");
  }
}

// Items are numbered from 0, so a page of 30 ends with id Q29, which BM_QAPage looks for.
// ReplyHead leaves the root element open and it is closed here.
std::string QAReply(int n) {
  std::string x = qx::bench::ReplyHead(910, n);
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(i);
    x += "<item id=\"Q" + id + "\" question=\"如何申请年假 " + id +
         "？\" questioner_username=\"user" + id + "\" questioner_fullname=\"用户\" "
         "questioner_icon=\"http://h/i.png\" pubdate=\"2026-12-01\" categorytitle=\"人事\" "
         "categoryid=\"C1\" vc=\"3\" pv=\"4\" answercount=\"5\" value=\"6\" attention=\"0\" "
         "isresolved=\"1\"><pic url=\"http://h/p.png\" thumburl=\"http://h/t.png\"/></item>";
  }
  return x + "</root>";
}

// The table name is pasted into the text because SQLite can't bind identifiers. Any failure leaves
// -1, which never equals an expected count, and finalizing a null statement does nothing.
int Rows(sqlite3* db, const char* table) {
  sqlite3_stmt* s = nullptr;
  const std::string sql = std::string("SELECT COUNT(*) FROM ") + table + " WHERE category='all'";
  int n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    n = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  return n;
}

void BM_QAPage(benchmark::State& state) {
  Root();
  const int n = static_cast<int>(state.range(0));
  const std::string text = QAReply(n);
  Quiet quiet;
  QXQAList list;
  list.SetListener(&quiet, nullptr, nullptr);
  list.GetNew();  // offline: names the list and its table
  // Parsing is part of the timed work here and in the anchor. Each pass stores the same page
  // again, so a final count of n also shows that rows are replaced and don't pile up.
  for (auto _ : state) {
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    list.OnSessionCmd(910, 0, &doc);
  }
  TQAItem last;
  // Checks the list in memory by its size and last id, then the table by its row count; with n =
  // 30 that means 30 items, Q29 last, and 30 rows.
  if (list.GetItemCount() != n || !list.GetItem(n - 1, last) || last.id != "Q" + std::to_string(n - 1) ||
      Rows(QXDBHelper::GetInstance(1)->GetConnection(), "qalist") != n) {
    g_failed = true;
    state.SkipWithError("the page was not stored");
  }
}

void BM_SqliteQAPage(benchmark::State& state) {
  Root();
  const int n = static_cast<int>(state.range(0));
  const std::string text = QAReply(n);
  sqlite3* db = nullptr;
  sqlite3_open((qx::DataRoot() + "/anchor.db").c_str(), &db);
  // In WAL mode with synchronous at NORMAL, a commit doesn't sync the log each time, so the loop
  // measures statement work more than disk flushes.
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE IF NOT EXISTS anchorqa(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT,"
               "question TEXT,questioner_username TEXT,questioner_fullname TEXT,questioner_icon TEXT,"
               "pubdate TEXT,vc INTEGER,pv INTEGER,answercount INTEGER,value INTEGER,attention "
               "INTEGER,isresolved INTEGER,category TEXT,pic_url TEXT,thumburl TEXT,categorytitle "
               "TEXT,categoryid TEXT,listcategory TEXT);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "DELETE FROM anchorqa WHERE category='all' AND listcategory=''", -1, &del, nullptr);
  // The category is the constant 'all' and listcategory is empty, matching the DELETE above. That
  // leaves 16 parameters for 18 columns: six texts, six integers, two picture addresses and two
  // category fields.
  sqlite3_prepare_v2(db,
                     "INSERT INTO anchorqa(id,question,questioner_username,questioner_fullname,"
                     "questioner_icon,pubdate,vc,pv,answercount,value,attention,isresolved,category,"
                     "pic_url,thumburl,categorytitle,categoryid,listcategory) VALUES "
                     "(?,?,?,?,?,?,?,?,?,?,?,?,'all',?,?,?,?,'')",
                     -1, &ins, nullptr);
  // The order of these two arrays is the order of the first twelve columns in the INSERT; changing
  // one without the other would store values in the wrong columns.
  const char* texts[] = {"id", "question", "questioner_username", "questioner_fullname",
                         "questioner_icon", "pubdate"};
  const char* ints[] = {"vc", "pv", "answercount", "value", "attention", "isresolved"};
  for (auto _ : state) {
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // One step runs the whole DELETE, and the reset readies the statement for the next pass.
    // Without it the rows would grow by n each time.
    sqlite3_step(del);
    sqlite3_reset(del);
    for (TiXmlElement* e = doc.RootElement()->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
      int c = 1;
      // An absent attribute comes back as a null pointer, which SQLite binds as NULL.
      // SQLITE_TRANSIENT has SQLite take its own copy of the text.
      for (const char* t : texts) sqlite3_bind_text(ins, c++, e->Attribute(t), -1, SQLITE_TRANSIENT);
      for (const char* t : ints) {
        // Stays 0 when the attribute is missing or not a number.
        int v = 0;
        e->QueryIntAttribute(t, &v);
        sqlite3_bind_int(ins, c++, v);
      }
      const TiXmlElement* pic = e->FirstChildElement("pic");
      sqlite3_bind_text(ins, c++, pic ? pic->Attribute("url") : nullptr, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, c++, pic ? pic->Attribute("thumburl") : nullptr, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, c++, e->Attribute("categorytitle"), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, c++, e->Attribute("categoryid"), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) g_failed = true;
      // A reset keeps the old bindings, but all 16 are set again for the next item, so nothing
      // carries over.
      sqlite3_reset(ins);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  const int rows = Rows(db, "anchorqa");
  // Statements go before the connection, since sqlite3_close refuses to close while any are still
  // open.
  sqlite3_finalize(del);
  sqlite3_finalize(ins);
  sqlite3_close(db);
  if (rows != n) {
    g_failed = true;
    state.SkipWithError("anchor store failed");
  }
}

BENCHMARK(BM_SurveyLoadStatus);
BENCHMARK(BM_TinyXmlLoadStatus);
// Each size has to be registered on both sides, because main pairs them by the names this
// produces, such as BM_QAPage/30.
BENCHMARK(BM_QAPage)->Arg(30)->Arg(300);
BENCHMARK(BM_SqliteQAPage)->Arg(30)->Arg(300);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios({
      {"BM_SurveyLoadStatus", "BM_TinyXmlLoadStatus"},
      {"BM_QAPage/30", "BM_SqliteQAPage/30"},
      {"BM_QAPage/300", "BM_SqliteQAPage/300"},
  });
  return ok && !g_failed ? 0 : 1;
}
