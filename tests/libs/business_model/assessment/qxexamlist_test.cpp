// The exam list against the loopback server: the user's list (710), a training class's (2125)
// and one exam by id (712), with the remaining time and index carried across refreshes and
// offline answers; and the list records' readers.
#include "libs/business_model/assessment/qxexamlist.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <tinyxml.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "libs/business_model/assessment/qxexerciselist.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/assessment/qxsurveylist.h"
#include "tests/libs/business_model/assessment/questionset.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using bmtest::Finish;

// The returned element belongs to doc, so doc must outlive its use. It is null when the text has
// no root element. The encoding is fixed to UTF-8, so the text needs no XML declaration for that.
TiXmlElement* Parse(TiXmlDocument& doc, const char* xml) {
  doc.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
  return doc.RootElement();
}

// Base fixture with one listener that collects the result codes of the list requests.
class ExamListTest : public bmtest::ServerTest {
 protected:
  // n is the total number of results since the fixture was made, not the number of new ones.
  bool Wait(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return finish.results.size() >= n; }, 10);
  }
  // Lists get the address of this member, which outlives them because they are locals of the test
  // bodies.
  Finish finish;
};

TEST_F(ExamListTest, OneExamByIdComesWholeWithItsRemainingTime) {
  QXExamList list;
  list.SetListener(&finish);
  server.SetReply("712", Reply(712, 0, "", "<item id=\"E1&amp;x\" title=\"考试\" duration=\"30\" iscomplete=\"1\"/>"));
  ASSERT_TRUE(list.GetExamById("E1&x"));
  // Refused through the return value while the first request is in flight. The listener hears
  // nothing of it, so exactly one result is expected below.
  EXPECT_FALSE(list.GetExamById("E2")) << "busy";
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(finish.results, std::vector<int>{0});
  EXPECT_EQ(server.LastRequest().Command(), "712");
  EXPECT_EQ(server.LastRequest().Param("id"), "E1&x");
  TExamListItem item;
  ASSERT_TRUE(list.GetItem(0, item));
  EXPECT_EQ(item.id, "E1&x");
  EXPECT_EQ(item.title, "考试");
  // The duration of 30 minutes gives 30 * 60 = 1800 seconds when no earlier progress is stored.
  EXPECT_EQ(item.remaintime, 1800);
  EXPECT_EQ(item.iscomplete, 1);
}

TEST_F(ExamListTest, RefusedRequests) {
  QXExamList list;
  list.SetListener(&finish);
  EXPECT_FALSE(list.GetExamById(""));
  EXPECT_FALSE(list.GetExamById(nullptr));
  // Empty and null ids are refused before anything starts, so no result is reported for them
  // either.
  EXPECT_TRUE(finish.results.empty());
}

// Builds one item of a list reply. Id and title are escaped, so callers may pass separators and
// quotes; duration is in minutes.
std::string Exam(const std::string& id, int duration, const std::string& title = "exam") {
  return "<item id=\"" + assesstest::Escape(id) + "\" title=\"" + assesstest::Escape(title) + "\" duration=\"" +
         std::to_string(duration) + "\" questioncount=\"20\" passmark=\"60\" fullmark=\"100\"/>";
}

// The listed ids in order, joined with commas. An empty list gives the empty string.
std::string Ids(QXExamList& list) {
  std::string out;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    TExamListItem r;
    list.GetItem(i, r);
    out += (out.empty() ? "" : ",") + r.id;
  }
  return out;
}

class ExamListFlowTest : public ExamListTest {
 protected:
  // Starts a request and returns its result code. Two values stand for the cases without one: -98
  // when the request is refused and -99 when no result arrives within the limit.
  template <typename F>
  int Run(F request) {
    // Taken before the request is made, so a result that arrives during the call itself is counted
    // as new too.
    const size_t before = finish.results.size();
    if (!request()) return -98;
    if (!qx::RunLoop::Main().RunUntil([&] { return finish.results.size() > before; }, 10)) return -99;
    return finish.results.back();
  }
  // First column of the first row, or -1 when the statement fails or finds no row.
  static int Int(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(QXDBHelper::GetInstance(1)->GetConnection(), sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
  }
  // The table's ids in listing order.
  static std::string Rows() {
    sqlite3_stmt* s = nullptr;
    std::string out;
    sqlite3_prepare_v2(QXDBHelper::GetInstance(1)->GetConnection(), "SELECT id FROM examlist ORDER BY _id", -1, &s,
                       nullptr);
    // A failed prepare, for example because the table does not exist, leaves s null and the result
    // empty, which looks the same as a table without rows.
    while (s && sqlite3_step(s) == SQLITE_ROW)
      out += (out.empty() ? "" : ",") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return out;
  }
  // E2 stored by the list and left at 300 seconds, question 4.
  void StoreWithProgress(QXExamList& list) {
    server.SetReply("710", Reply(710, 0, "", Exam("E1", 10) + Exam("E2", 30)));
    ASSERT_EQ(Run([&] { return list.GetList(); }), 0);
    TExamListItem e2;
    // E2 is at position 1 and starts with 30 * 60 = 1800 seconds. The 300 set next can therefore
    // be told apart from a value computed afresh.
    ASSERT_TRUE(list.GetItem(1, e2));
    e2.remaintime = 300;
    e2.nindex = 4;
    // Writes the changed record back by its id, so a later refresh can find the progress.
    ASSERT_TRUE(list.UpdateItem(e2));
  }
};

TEST_F(ExamListFlowTest, ARefreshCarriesRemainingTimeAndIndex) {
  QXExamList list;
  list.SetListener(&finish);
  StoreWithProgress(list);
  // The reply drops E1, adds E3 and E4 and renames E2, which covers leaving, joining and staying
  // exams in one refresh.
  server.SetReply("710", Reply(710, 0, "", Exam("E3", 5) + Exam("E2", 30, "renamed") + Exam("E4", 45)));
  ASSERT_EQ(Run([&] { return list.GetList(); }), 0);
  EXPECT_EQ(Ids(list), "E3,E2,E4");
  EXPECT_EQ(Rows(), "E3,E2,E4") << "exactly the reply's exams, in its order";
  struct Case { int row; const char* id; int remaintime; int nindex; };
  // New exams start from their duration: 5 * 60 = 300 for E3 and 45 * 60 = 2700 for E4. E2 keeps
  // its stored 300 where its duration would give 1800, and only E2 has an index other than 0.
  const Case kCases[] = {{0, "E3", 300, 0}, {1, "E2", 300, 4}, {2, "E4", 2700, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    TExamListItem r;
    ASSERT_TRUE(list.GetItem(c.row, r));
    EXPECT_EQ(r.id, c.id);
    EXPECT_EQ(r.remaintime, c.remaintime);
    EXPECT_EQ(r.nindex, c.nindex);
  }
  TExamListItem renamed;
  ASSERT_TRUE(list.GetItem(1, renamed));
  // Progress is carried over from the stored record, but the other details come from the reply.
  EXPECT_EQ(renamed.title, "renamed");
}

TEST_F(ExamListFlowTest, ByIdAndTrainingRepliesLeaveTheOtherExams) {
  QXExamList list;
  list.SetListener(&finish);
  StoreWithProgress(list);
  server.SetReply("712", Reply(712, 0, "", Exam("E2", 30, "again")));
  ASSERT_EQ(Run([&] { return list.GetExamById("E2"); }), 0);
  // The list in memory holds only the exam asked for, while the table keeps the others.
  EXPECT_EQ(Ids(list), "E2");
  TExamListItem e2;
  ASSERT_TRUE(list.GetItem(0, e2));
  EXPECT_EQ(e2.remaintime, 300);
  EXPECT_EQ(e2.nindex, 4);
  server.SetReply("712", Reply(712, 0, "", Exam("L1", 1)));
  ASSERT_EQ(Run([&] { return list.GetExamById("L1"); }), 0);
  server.SetReply("2125", Reply(2125, 0, "", Exam("T1a", 1) + Exam("T1b", 2)));
  ASSERT_EQ(Run([&] { return list.GetTrainExamList("T1"); }), 0);
  EXPECT_EQ(server.LastRequest().Param("id"), "T1");
  EXPECT_EQ(Ids(list), "T1a,T1b");
  // The second reply for class T1 lacks T1a. Its row must go, but the rows that other requests
  // stored must stay.
  server.SetReply("2125", Reply(2125, 0, "", Exam("T1b", 2)));
  ASSERT_EQ(Run([&] { return list.GetTrainExamList("T1"); }), 0);
  EXPECT_EQ(Int("SELECT count(*) FROM examlist WHERE id IN ('E1','E2','L1','T1b')"), 4);
  EXPECT_EQ(Int("SELECT count(*) FROM examlist WHERE id='T1a'"), 0) << "dropped by its own list";
  EXPECT_EQ(Int("SELECT remaintime FROM examlist WHERE id='E2'"), 300);

  // Offline: a list from the rows of its own list; one exam from its row, whoever stored it.
  QXGlobal::TheOne()->SetOffline(1);
  // Remembered so that the end of the test can show that no offline answer touched the server.
  const size_t sent = server.RequestCount();
  struct Case { const char* name; std::function<bool()> request; int expect; const char* ids; };
  // L1 was fetched by id and still appears in the general list, while T1b shows up only under its
  // class. A lookup that finds no rows ends with 1.
  const Case kCases[] = {
      {"one exam listed by 710 before", [&] { return list.GetExamById("E2"); }, 0, "E2"},
      {"one exam never stored", [&] { return list.GetExamById("E9"); }, 1, ""},
      {"the training class", [&] { return list.GetTrainExamList("T1"); }, 0, "T1b"},
      {"a training class never stored", [&] { return list.GetTrainExamList("T2"); }, 1, ""},
      {"the general list", [&] { return list.GetList(); }, 0, "E1,E2,L1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.request), c.expect);
    // A miss must also empty the list; otherwise the exams of the case before would still be
    // shown.
    EXPECT_EQ(Ids(list), c.ids);
  }
  EXPECT_EQ(server.RequestCount(), sent);
}

TEST_F(ExamListFlowTest, BadRepliesChangeNothing) {
  QXExamList list;
  list.SetListener(&finish);
  StoreWithProgress(list);
  struct Case { const char* name; std::string body; int expect; const char* rows; };
  // The order matters, since the rows carry on from case to case. The last case empties the table,
  // so it has to stay last. It differs from the one before only in having a child element, which
  // is enough for the reply to replace the stored list.
  const Case kCases[] = {
      {"no errno", "<?xml version=\"1.0\"?><root no=\"710\">" + Exam("X", 1) + "</root>", -1, "E1,E2"},
      {"another command", Reply(712, 0, "", Exam("X", 1)), 7, "E1,E2"},
      {"another command refused", Reply(712, -1), 7, "E1,E2"},
      {"refused", Reply(710, -1), -1, "E1,E2"},
      {"a root without children: 4, rows kept", Reply(710, 0), 4, "E1,E2"},
      {"children but no item: 4, the list's rows dropped", Reply(710, 0, "", "<x/>"), 4, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.SetReply("710", c.body);
    EXPECT_EQ(Run([&] { return list.GetList(); }), c.expect);
    EXPECT_EQ(Rows(), c.rows);
  }
  server.FailCommand("710", qx::test::Fault::Status(500));
  EXPECT_EQ(Run([&] { return list.GetList(); }), -1);
  // This has to run out before Run stops waiting, or the outcome would be -99 and not the time-out
  // code 2.
  QXNetConnMgr::Instance()->SetTimeout(1);
  server.FailCommand("710", qx::test::Fault::Silence());
  EXPECT_EQ(Run([&] { return list.GetList(); }), 2) << "time-out";
  server.ReleaseSilent();
  // Still empty from the last case of the table above; neither the HTTP error nor the time-out
  // stores anything.
  EXPECT_EQ(Rows(), "");
}

TEST_F(ExamListFlowTest, HostileAndLongIdsTravelWhole) {
  QXExamList list;
  list.SetListener(&finish);
  // Without escaping, the first id would add a second no parameter naming the commit command. The
  // other one tests length, with a multi-byte character at its end.
  const std::string kIds[] = {"1&no=730", std::string(300, 'e') + "中"};
  for (const std::string& id : kIds) {
    // The trace is cut to 20 bytes to keep the long id out of the output; both ids are plain ASCII
    // that far.
    SCOPED_TRACE(id.substr(0, 20));
    server.SetReply("712", Reply(712, 0, "", Exam(id, 1)));
    ASSERT_EQ(Run([&] { return list.GetExamById(id.c_str()); }), 0);
    EXPECT_EQ(server.LastRequest().Command(), "712");
    EXPECT_EQ(server.LastRequest().Param("id"), id);
    // The raw query is searched as well, because the decoded parameter would not show a stray
    // second no.
    EXPECT_EQ(server.LastRequest().query.find("&no=730"), std::string::npos);
    server.SetReply("2125", Reply(2125, 0, "", Exam("x", 1)));
    ASSERT_EQ(Run([&] { return list.GetTrainExamList(id.c_str()); }), 0);
    EXPECT_EQ(server.LastRequest().Param("id"), id);
  }
}

TEST_F(ExamListFlowTest, ATableWithoutListsIsCarriedOver) {
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  // Sets up a table with no column that ties a row to a list. It must exist before the first
  // request, so that the list meets it with E1's progress inside.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE examlist(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,title TEXT,"
                         "iscomplete INTEGER,requirecount INTEGER,uncompletecount INTEGER,testscores INTEGER,"
                         "ranking INTEGER,desc TEXT,category TEXT,viewanswer INTEGER,usercompletecount INTEGER,"
                         "pubdate TEXT,questioncount INTEGER,duration INTEGER,remaintime INTEGER,nindex INTEGER,"
                         "passmark INTEGER,fullmark INTEGER,rankurl TEXT,completetime TEXT);"
                         "INSERT INTO examlist(id,duration,remaintime,nindex) VALUES('E1',30,120,3);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  QXExamList list;
  list.SetListener(&finish);
  server.SetReply("710", Reply(710, 0, "", Exam("E1", 30) + Exam("E2", 30)));
  ASSERT_EQ(Run([&] { return list.GetList(); }), 0);
  TExamListItem e1;
  ASSERT_TRUE(list.GetItem(0, e1));
  // The stored 120 has to survive; a table dropped and made anew would give 30 * 60 = 1800 and
  // index 0.
  EXPECT_EQ(e1.remaintime, 120);
  EXPECT_EQ(e1.nindex, 3);
  EXPECT_EQ(Rows(), "E1,E2");
}

TEST_F(ExamListFlowTest, UpdateBeforeAnyRequestWritesNothing) {
  QXExamList list;
  TExamListItem r;
  r.id = "E1";
  // With no request made yet there is no stored exam to update, so the call must return false and
  // the exam must not appear afterwards.
  EXPECT_FALSE(list.UpdateItem(r));
  EXPECT_FALSE(list.ExamExistAtList("E1"));
}

TEST(ListRecords, RemainingTimeFromTheDuration) {
  struct Case { const char* name; const char* duration; int remaintime; };
  // The largest integer times 60 does not fit, so the result is held at 2147483647 and does not
  // wrap. Negative durations give 0.
  const Case kCases[] = {
      {"minutes to seconds", "30", 1800},
      {"absent", nullptr, 0},
      {"negative", "-5", 0},
      {"too long to count in seconds", "2147483647", 2147483647},
      {"the lowest integer", "-2147483648", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string xml = "<item id=\"e\"";
    if (c.duration) xml += std::string(" duration=\"") + c.duration + "\"";
    TiXmlDocument doc;
    TExamListItem exam;
    // A leftover index that the assignment has to reset. Reading a record from XML starts its
    // progress anew, so a refresh must bring the old values back itself.
    exam.nindex = 7;
    exam = static_cast<const TiXmlElement*>(Parse(doc, (xml + "/>").c_str()));
    EXPECT_EQ(exam.remaintime, c.remaintime);
    EXPECT_EQ(exam.nindex, 0);
  }
}

TEST(ListRecords, ExamNumbersReadAsTheServerWritesThem) {
  // The same text is read into a 32-bit count and an 8-bit flag, which treat odd input
  // differently.
  struct Case { const char* name; const char* value; int32_t count; int8_t flag; };
  // 300 is 256 + 44, so the flag keeps 44. The oversized number is first held at 2147483647, whose
  // low byte is 255, which reads as -1 in a signed byte.
  const Case kCases[] = {
      {"plain", "12", 12, 12},
      {"blanks and a sign", " +7", 7, 7},
      {"trailing text ignored", "3abc", 3, 3},
      {"no number: the count kept, the flag 0", "x", 99, 0},
      {"past the integer range: held at its bound", "99999999999", 2147483647, -1},
      {"a flag keeps its low byte", "300", 300, 44},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string xml = std::string("<item questioncount=\"") + c.value + "\" iscomplete=\"" + c.value + "\"/>";
    TiXmlDocument doc;
    TExamListItem exam;
    // Both fields start with values of their own, so a kept value can be told from a zeroed one:
    // for "x" the count stays 99 while the flag goes from 5 to 0.
    exam.questioncount = 99;
    exam.iscomplete = 5;
    exam = static_cast<const TiXmlElement*>(Parse(doc, xml.c_str()));
    EXPECT_EQ(exam.questioncount, c.count);
    EXPECT_EQ(exam.iscomplete, c.flag);
  }
}

TEST(ListRecords, AbsentAttributesKeepFieldsAndSurveyTextsCutWhole) {
  TiXmlDocument doc;
  TiXmlElement* e = Parse(doc, "<item id=\"x1\" questioncount=\"5\" questioner_username=\"bob\"/>");
  TExerciseListItem ex;
  ex.title = "kept";
  ex = e;
  EXPECT_EQ(ex.id, "x1");
  // The element has no title, so the assignment must leave the earlier one alone.
  EXPECT_EQ(ex.title, "kept");
  EXPECT_EQ(ex.questioncount, 5);
  TQAItem qa;
  qa = e;
  // With no full name in the element, the user name fills the field.
  EXPECT_EQ(qa.questioner_fullname, "bob");

  std::string longTitle;
  for (int i = 0; i < 40; ++i) longTitle += "题";  // 120 bytes
  TiXmlDocument doc2;
  std::string xml = "<item id=\"s1\" title=\"" + longTitle + "\" invitecount=\"3\"/>";
  TSurveyListItem s;
  QXReadSurveyItem(Parse(doc2, xml.c_str()), s);
  EXPECT_STREQ(s.id, "s1");
  // Each character takes 3 bytes, so 33 of them make 99 and the cut does not split a character.
  EXPECT_EQ(std::strlen(s.title), 99u);  // 33 whole characters
  EXPECT_EQ(s.invitecount, 3);
  // The element has no desc, and the field must then be an empty string.
  EXPECT_EQ(s.desc[0], 0);
}

}  // namespace
