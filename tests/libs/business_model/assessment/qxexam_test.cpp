// The exam handler against the loopback server: fetching (723), restoring answers from the
// tables or the status file, exams that share question ids, and the commit (730) with
// exactly one verdict whatever goes wrong.
#include "libs/business_model/assessment/qxexam.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/fileio.h"
#include "tests/libs/business_model/assessment/questionset.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using assesstest::MixedSet;
using assesstest::QuestionReply;
using assesstest::QuestionSpec;

// Keeps the fetch and commit codes in arrival order in two separate lists, so a test can compare a
// whole list and catch a second verdict as well as a wrong one. Progress calls are dropped.
struct Results : IMUpdateDataListener, IMSimpleResultListener {
  std::vector<int> fetches;
  std::vector<int> commits;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override { fetches.push_back(r); }
  void OnRequestFinish(void*, int r) override { commits.push_back(r); }
};

// Ids of the checked options of question i, in option order. The result is empty for a failed
// GetItem, for a question without options and for one with nothing checked, so a caller that must
// tell these apart has to check GetItem itself. The loop does not touch Options() when
// OptionCount() is 0.
std::vector<int> Selected(QXExam& exam, int i) {
  TQuestion q;
  std::vector<int> out;
  if (!exam.GetItem(i, q)) return out;
  for (int k = 0; k < q.OptionCount(); ++k)
    if (q.Options()->at(k).bcheck) out.push_back(q.Options()->at(k).id);
  return out;
}

std::string Answer(QXExam& exam, int i) {
  TQuestion q;
  return exam.GetItem(i, q) ? q.m_item.answer : "<none>";
}

// Fixture whose handlers all report to one shared results object. A test with several handlers
// therefore counts their verdicts together.
class ExamTest : public bmtest::ServerTest {
 protected:
  // SetListener takes the same object twice, once for the fetch interface and once for the commit
  // interface.
  std::unique_ptr<QXExam> NewExam() {
    auto exam = std::make_unique<QXExam>();
    exam->SetListener(&results, &results);
    return exam;
  }
  // Runs the main loop until n fetch results are there in total, not n new ones. A caller with
  // earlier results must count them in or clear the list first. False means the limit ran out.
  bool WaitFetch(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return results.fetches.size() >= n; }, 10);
  }
  bool WaitCommit(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return results.commits.size() >= n; }, 10);
  }
  // Opens exam id with the reply given; true once the fetch was answered with 0.
  bool Open(QXExam& exam, const char* id, const std::vector<QuestionSpec>& set = MixedSet()) {
    server.SetReply("723", QuestionReply(set));
    // Counted before the request starts, so Open can be called again and again: with 2 results
    // already present it waits for the third and then judges that one through back().
    size_t before = results.fetches.size();
    return exam.StartExam(id) && WaitFetch(before + 1) && results.fetches.back() == 0;
  }
  static sqlite3* Db() { return QXDBHelper::GetInstance(1)->GetConnection(); }
  // First column of the first row as an integer, used for stored flags as well as for count(*). A
  // statement that does not prepare and a query without a row both give -1, so a missing row never
  // looks like a stored 0.
  static int Count(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(Db(), sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    // Reached on the failure path too; SQLite accepts a null statement here.
    sqlite3_finalize(s);
    return n;
  }
  void WriteStatus(const std::string& text) {
    // A failed ASSERT in a helper leaves only the helper, so the test body would carry on after a
    // failed write.
    ASSERT_TRUE(qx::WriteFileAtomically(QXQuestionhandler::StatusPath(), text));
  }
  static std::string ReadStatus() {
    std::string text;
    // The marker keeps an unreadable file apart from an empty one.
    return qx::ReadWholeFile(QXQuestionhandler::StatusPath(), &text) ? text : "<missing>";
  }
  // Handlers hold the address of this member. It lives in the fixture and so outlasts the handlers
  // that the test bodies create as locals.
  Results results;
};

TEST_F(ExamTest, StartExamFetchesTheQuestions) {
  auto exam = NewExam();
  ASSERT_TRUE(Open(*exam, "E1"));
  EXPECT_EQ(server.LastRequest().Command(), "723");
  EXPECT_EQ(server.LastRequest().Param("id"), "E1");
  ASSERT_EQ(exam->GetItemCount(), 4);
  TQuestionItem item;
  ASSERT_TRUE(exam->GetQuestionItem(0, item));
  EXPECT_EQ(item.question, "首都是哪里?");
  ASSERT_TRUE(exam->GetQuestionItem(3, item));
  // Question 3 carries angle brackets, an ampersand and quotes, so it shows that escaped attribute
  // text is read back as plain characters.
  EXPECT_EQ(item.question, "Explain <tags> & \"quotes\"");
  EXPECT_EQ(item.rightanswer, "模型答案");
  TQuestion text;
  ASSERT_TRUE(exam->GetItem(3, text));
  // The text question must report no options at all, since callers choose between option and text
  // answers by this.
  EXPECT_FALSE(text.HasOptions());
  EXPECT_EQ(results.fetches, std::vector<int>{0});
  // An empty id is refused through the return value alone; no wait follows because nothing is
  // expected to arrive.
  EXPECT_FALSE(exam->StartExam("")) << "no id";
}

TEST_F(ExamTest, LongAndHostileIdsTravelWhole) {
  // The id holds the separators of a query string, a percent sequence, a blank and a non-ASCII
  // character. Joined in without escaping, it would break up into id, examid=E2 and a second id.
  const std::string id = std::string(300, 'x') + "&examid=E2&id=%41 中";
  auto exam = NewExam();
  ASSERT_TRUE(Open(*exam, id.c_str()));
  EXPECT_EQ(server.LastRequest().Param("id"), id);
  server.SetReply("730", bmtest::ServerTest::Reply(730, 0));
  exam->Commit();
  ASSERT_TRUE(WaitCommit(1));
  EXPECT_EQ(server.LastRequest().Command(), "730");
  EXPECT_EQ(server.LastRequest().Param("examid"), id);
  // The commit names the exam by examid only. The text "&id=%41" inside the value would show up
  // here as a parameter of its own if the value were not escaped.
  EXPECT_FALSE(server.LastRequest().HasParam("id"));
}

TEST_F(ExamTest, ReplyShapes) {
  // ids lists the expected questions in reply order; firstType and firstOptions describe question
  // 0 and are not looked at when ids is empty.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> ids;
    int firstType;
    int firstOptions;
  };
  const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"723\" errno=\"0\">";
  const Case kCases[] = {
      {"no items", head + "</root>", {}, 0, 0},
      {"an element without id is left out",
       head + "<item type=\"1\" question=\"x\"><option id=\"1\"/></item><item id=\"b\" type=\"4\"/></root>", {"b"}, 4, 0},
      {"a first child not named item is not read; a stale row does not change the type",
       head + "<question id=\"a\" type=\"1\"/><item id=\"b\" type=\"2\"><option id=\"7\"/></item></root>", {"b"}, 2, 1},
      {"an id that is not UTF-8 is listed as the server gave it",
       head + "<item id=\xd6\x8e\xcc\xdd type=\"4\"/><item id=\"d\" type=\"4\"/></root>", {"\xd6\x8e\xcc\xdd", "d"}, 4, 0},
      {"missing attributes: type 0, a choice question with options",
       head + "<item id=\"c\"><option/><option id=\"2\" description=\"Zwei\"/></item></root>", {"c"}, 0, 2},
  };
  // The order of the cases matters, because they all open exam E9. Question b arrives first with
  // type 4 and in the next case with type 2, and the later reply has to decide the type.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto exam = NewExam();
    server.SetReply("723", c.body);
    // The results pile up over the cases, so each round waits for one more than it found.
    size_t before = results.fetches.size();
    ASSERT_TRUE(exam->StartExam("E9"));
    ASSERT_TRUE(WaitFetch(before + 1));
    EXPECT_EQ(results.fetches.back(), 0);
    std::vector<std::string> ids;
    for (int i = 0; i < exam->GetItemCount(); ++i) {
      TQuestionItem item;
      exam->GetQuestionItem(i, item);
      ids.push_back(item.id);
    }
    EXPECT_EQ(ids, c.ids);
    if (!c.ids.empty()) {
      TQuestion q;
      ASSERT_TRUE(exam->GetItem(0, q));
      EXPECT_EQ(q.m_item.type, c.firstType);
      EXPECT_EQ(q.OptionCount(), c.firstOptions);
      // The first option of the last case has no attributes at all, so its recorded answer must
      // read as 0.
      if (q.OptionCount() > 0) { EXPECT_EQ(q.Options()->at(0).myanswer, 0); }
    }
  }
}

TEST_F(ExamTest, FailedFetchesAreReportedOnce) {
  // status 0 means the body is sent as the reply; another value makes the server fail with that
  // HTTP status.
  struct Case {
    const char* name;
    std::string body;  // empty: a fault instead
    int status;
    int expect;
  };
  // A reply carrying another command number gets its own code 7, while a refusal, a missing errno,
  // a missing root and an HTTP error all come out as -1.
  const Case kCases[] = {
      {"server refusal", Reply(723, 3), 0, -1},
      {"reply to another command", Reply(730, 0), 0, 7},
      {"root without errno", "<?xml version=\"1.0\"?><root no=\"723\"/>", 0, -1},
      {"no root", "<?xml version=\"1.0\"?>", 0, -1},
      {"HTTP 500", "", 500, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto exam = NewExam();
    results.fetches.clear();
    // The fault is not cleared before Open fetches again below, so the HTTP 500 case counts on it
    // being used up by the first request.
    if (c.status) server.FailCommand("723", qx::test::Fault::Status(c.status));
    else server.SetReply("723", c.body);
    ASSERT_TRUE(exam->StartExam("E1"));
    ASSERT_TRUE(WaitFetch(1));
    // A second fetch's answer comes after anything the first could still send.
    ASSERT_TRUE(Open(*exam, "E1"));
    // Comparing the whole list proves the count too: a failure reported twice would give three
    // entries. The closing 0 also shows that the same handler can fetch again after a failure.
    EXPECT_EQ(results.fetches, (std::vector<int>{c.expect, 0}));
  }
}

// Option 2 of question 1 and a text answer, saved, the handler gone, the exam reopened.
TEST_F(ExamTest, SavedAnswersComeBackFromTheTables) {
  {
    auto exam = NewExam();
    ASSERT_TRUE(Open(*exam, "E1"));
    // SetAnswer works on the current question, so the index has to be set before each answer.
    exam->SetCurIndex(0);
    // The first argument is the option's position, the second its check mark. Position 1 is the
    // option with id 2, which the query below finds checked.
    exam->SetAnswer(1, 1);
    exam->SetCurIndex(3);
    exam->SetAnswer("北京是首都");
    ASSERT_TRUE(exam->SaveStatus());
  }
  // All four questions get a row, not just the two that were answered.
  EXPECT_EQ(Count("SELECT count(*) FROM examquestion WHERE eid='E1'"), 4);
  EXPECT_EQ(Count("SELECT checked FROM examoption WHERE eid='E1' AND qid='q1' AND id=2"), 1);
  // A status file that says otherwise does not win over the tables.
  WriteStatus(assesstest::StatusFile({assesstest::StatusEntry("E1", 0, 0, {{"q1", 0, "", {3}, {}}})}));
  auto exam = NewExam();
  ASSERT_TRUE(Open(*exam, "E1"));
  EXPECT_EQ(Selected(*exam, 0), std::vector<int>{2});
  EXPECT_EQ(Answer(*exam, 3), "北京是首都");
  // One choice question and one text question are answered, and restored answers count as done.
  EXPECT_EQ(exam->GetDoneCount(), 2);
}

// Update puts a changed copy in place of the listed question with its id, options and all.
TEST_F(ExamTest, UpdateReplacesTheListedQuestionWhole) {
  // One change applied to a copy of question index; listed says whether Update should find the
  // copy's id among the exam's questions.
  struct Case {
    const char* name;
    int index;
    const char* id;  // null: the question's own
    const char* answer;
    int check;  // option id to check, 0 for none
    bool listed;
  };
  const Case kCases[] = {
      {"a text answer", 3, nullptr, "北京是首都", 0, true},
      {"a checked option", 0, nullptr, "", 3, true},
      {"an id not in the set", 0, "q-none", "x", 2, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto exam = NewExam();
    ASSERT_TRUE(Open(*exam, "E1"));
    TQuestion q;
    ASSERT_TRUE(exam->GetItem(c.index, q));
    // Read from the handler instead of assumed blank, since the earlier cases update a question of
    // the same exam.
    const std::vector<int> before = Selected(*exam, c.index);
    const std::string answerBefore = Answer(*exam, c.index);
    if (c.id) q.m_item.id = c.id;
    q.m_item.answer = c.answer;
    // This replaces the check marks of the copy: with check 3 only option 3 stays marked, and 0
    // matches no option id in the set. The handler's question must not change with it, which the
    // refused case shows, as there option 2 is marked in the copy only.
    for (int k = 0; k < q.OptionCount(); ++k) q.Options()->at(k).bcheck = q.Options()->at(k).id == c.check;
    EXPECT_EQ(c.listed, exam->Update(q));
    EXPECT_EQ(Answer(*exam, c.index), c.listed ? c.answer : answerBefore);
    // An accepted update leaves exactly the one option checked, or none for check 0. A refused one
    // leaves the selection as it was.
    EXPECT_EQ(Selected(*exam, c.index), c.listed ? (c.check ? std::vector<int>{c.check} : std::vector<int>{}) : before);
    EXPECT_EQ(exam->GetItemCount(), 4);
  }
}

TEST_F(ExamTest, AnswersComeBackFromAStatusFile) {
  // The E0 entry answers the same question id q1 with option 1, and the E1 entry names a question
  // zz that the exam does not have. Neither may affect what is restored for E1.
  WriteStatus(assesstest::StatusFile(
      {assesstest::StatusEntry("E0", 0, 0, {{"q1", 0, "", {1}, {}}}),
       assesstest::StatusEntry("E1", 2, 1, {{"q1", 1, "", {3}, {1}}, {"q4", 0, "状态文件", {}, {}}, {"zz", 0, "x", {}, {}}})}));
  auto exam = NewExam();
  ASSERT_TRUE(Open(*exam, "E1"));
  EXPECT_EQ(Selected(*exam, 0), std::vector<int>{3});
  EXPECT_EQ(Answer(*exam, 3), "状态文件");
  // Question q2 has no entry in the file and stays unanswered.
  EXPECT_EQ(Selected(*exam, 1), std::vector<int>{});
  // Stored at once: the next opening finds them in the tables.
  EXPECT_EQ(Count("SELECT checked FROM examoption WHERE eid='E1' AND qid='q1' AND id=3"), 1);
}

TEST_F(ExamTest, ExamsSharingQuestionIdsKeepTheirOwnAnswers) {
  auto a = NewExam();
  ASSERT_TRUE(Open(*a, "E1"));
  // No SetCurIndex is needed, as a newly opened exam stands at question 0. Position 0 is option id
  // 1, and position 2 in the other exam is option id 3.
  a->SetAnswer(0, 1);
  ASSERT_TRUE(a->SaveStatus());
  auto b = NewExam();
  ASSERT_TRUE(Open(*b, "E2"));
  b->SetAnswer(2, 1);
  ASSERT_TRUE(b->SaveStatus());

  // One handler opens both exams in turn, so the second opening must also replace the answers held
  // in memory from the first.
  auto again = NewExam();
  ASSERT_TRUE(Open(*again, "E1"));
  EXPECT_EQ(Selected(*again, 0), std::vector<int>{1});
  ASSERT_TRUE(Open(*again, "E2"));
  EXPECT_EQ(Selected(*again, 0), std::vector<int>{3});

  // Clearing one exam leaves the other's rows.
  static_cast<QXHandler<TQuestion>&>(*a).Clear();
  // Clear empties the list in memory and deletes the stored question and option rows of that
  // handler's exam.
  EXPECT_EQ(a->GetItemCount(), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM examquestion WHERE eid='E1'"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM examoption WHERE eid='E1'"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM examquestion WHERE eid='E2'"), 4);
  // The set has 3 + 3 + 2 options, and the text question adds none.
  EXPECT_EQ(Count("SELECT count(*) FROM examoption WHERE eid='E2'"), 8);
}

// Question q1 with option 23 and question q12 with option 3 both join to "q123". A key made by
// joining the two ids would let one row overwrite the other, so question and option must stay
// separate parts of the key.
TEST_F(ExamTest, OptionIdsThatJoinAlikeAreTwoRows) {
  const std::vector<QuestionSpec> set = {
      {"q1", 1, "one", {{23, "A", true, false}}, ""},
      {"q12", 1, "twelve", {{3, "B", true, false}}, ""},
  };
  auto exam = NewExam();
  ASSERT_TRUE(Open(*exam, "E1", set));
  exam->SetCurIndex(1);
  exam->SetAnswer(0, 1);
  ASSERT_TRUE(exam->SaveStatus());
  EXPECT_EQ(Count("SELECT count(*) FROM examoption WHERE eid='E1'"), 2);
  EXPECT_EQ(Count("SELECT checked FROM examoption WHERE qid='q1' AND id=23"), 0);
  // The answer went to q12 at position 0, which is option id 3; the look-alike row for q1 must
  // stay at 0.
  EXPECT_EQ(Count("SELECT checked FROM examoption WHERE qid='q12' AND id=3"), 1);
}

TEST_F(ExamTest, CommitPostsTheAnswersAndPrunesTheStatusOnSuccess) {
  WriteStatus(assesstest::StatusFile({assesstest::StatusEntry("E1", 0, 0, {}), assesstest::StatusEntry("E2", 1, 0, {})}));
  auto exam = NewExam();
  ASSERT_TRUE(Open(*exam, "E1"));
  exam->SetCurIndex(0);
  exam->SetAnswer(1, 1);
  // The posted correct attribute comes from this call and not from the options. q1 goes out with
  // correct 1 although option 2 is the wrong choice, and q2 goes out with 0 although its choices
  // are right.
  exam->setRight();
  exam->SetCurIndex(1);
  exam->SetAnswer(0, 1);
  // On this question a second SetAnswer adds to the first, so the options with ids 1 and 3 are
  // both sent as selected.
  exam->SetAnswer(2, 1);
  exam->SetCurIndex(3);
  exam->SetAnswer("a<b & \"c\"");
  server.SetReply("730", Reply(730, 0));
  exam->Commit();
  ASSERT_TRUE(WaitCommit(1));
  EXPECT_EQ(results.commits, std::vector<int>{0});
  const qx::test::RecordedRequest post = server.LastRequest();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.Param("examid"), "E1");
  const std::string expected =
      "<body>"
      "<item id=\"q1\" type=\"1\" correct=\"1\"><option id=\"1\" selected=\"0\"/><option id=\"2\" selected=\"1\"/>"
      "<option id=\"3\" selected=\"0\"/></item>"
      "<item id=\"q2\" type=\"2\" correct=\"0\"><option id=\"1\" selected=\"1\"/><option id=\"2\" selected=\"0\"/>"
      "<option id=\"3\" selected=\"1\"/></item>"
      "<item id=\"q3\" type=\"3\" correct=\"0\"><option id=\"1\" selected=\"0\"/><option id=\"2\" selected=\"0\"/></item>"
      "<item id=\"q4\" type=\"4\" correct=\"0\" answer=\"a&lt;b &amp; &quot;c&quot;\"/>"
      "</body>";
  EXPECT_EQ(assesstest::CanonicalText(post.body), assesstest::CanonicalText(expected));
  std::string kept;
  ASSERT_TRUE(qx::ReadWholeFile(QXQuestionhandler::CommitPath(), &kept));
  // The file at CommitPath holds the posted body byte for byte, so this compares the raw text and
  // not the canonical form.
  EXPECT_EQ(kept, post.body);
  // The entry of this exam goes, the other stays.
  const std::string status = ReadStatus();
  // The quotes belong to the search text, so only a complete attribute value matches.
  EXPECT_EQ(status.find("\"E1\""), std::string::npos);
  EXPECT_NE(status.find("\"E2\""), std::string::npos);
  // The committed answers are now the recorded ones.
  EXPECT_EQ(Count("SELECT oldanswer FROM examoption WHERE eid='E1' AND qid='q1' AND id=2"), 1);
  exam->SetCurIndex(0);
  // The check reads the recorded answer of the current question, so it depends on the commit
  // having succeeded and on the index set just before. The earlier setRight does not influence it.
  EXPECT_FALSE(exam->isMyAnswerRight()) << "option 2 was recorded, option 1 is right";
  exam->SetCurIndex(1);
  EXPECT_TRUE(exam->isMyAnswerRight()) << "options 1 and 3 were recorded and are right";
  TQuestion q;
  ASSERT_TRUE(exam->GetItem(3, q));
  // The recorded text is the plain answer; the escaping exists only in the posted XML.
  EXPECT_EQ(q.m_item.myanswer, "a<b & \"c\"");
}

// XML cannot carry an id that is not UTF-8 back: the question is listed and answered, and the
// commit is refused with its own code instead of being sent without that answer.
TEST_F(ExamTest, AnAnswerWhoseIdCannotBeSentIsNeverDropped) {
  // A byte sequence that is not valid UTF-8. In the reply below it stands without quotes as an
  // attribute value, which TinyXML accepts.
  const std::string bad = "\xd6\x8e\xcc\xdd";
  WriteStatus(assesstest::StatusFile({assesstest::StatusEntry("E2", 1, 0, {})}));
  auto exam = NewExam();
  server.SetReply("723", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"723\" errno=\"0\">"
                         "<item id=" + bad + " type=\"4\" question=\"x\"/><item id=\"d\" type=\"4\" question=\"y\"/></root>");
  ASSERT_TRUE(exam->StartExam("E1"));
  ASSERT_TRUE(WaitFetch(1));
  ASSERT_EQ(exam->GetItemCount(), 2);
  exam->SetCurIndex(0);
  exam->SetAnswer("mine");
  exam->SetCurIndex(1);
  exam->SetAnswer("also mine");
  // Saving has to work even with such an id, because the stored rows are what keeps the answer
  // after the commit is refused.
  ASSERT_TRUE(exam->SaveStatus());
  // Returns the position of the question that blocks the commit, here the first one.
  EXPECT_EQ(exam->UnsendableQuestion(), 0);
  // The body is empty as a whole. A body holding only question d would silently lose the other
  // answer.
  EXPECT_EQ(exam->CommitBody(), "");

  server.SetReply("730", Reply(730, 0));
  exam->Commit();
  ASSERT_TRUE(WaitCommit(1));
  EXPECT_EQ(results.commits, std::vector<int>{RESULT_ID_NOT_SENDABLE});
  EXPECT_EQ(server.LastRequest().Command(), "723") << "nothing was posted";
  EXPECT_EQ(Answer(*exam, 0), "mine");
  EXPECT_EQ(Answer(*exam, 1), "also mine");
  // Finds the row by its answer text, which avoids putting the odd id into the SQL.
  EXPECT_EQ(Count("SELECT count(*) FROM examquestion WHERE eid='E1' AND newanswer='mine'"), 1);
  EXPECT_NE(ReadStatus().find("\"E2\""), std::string::npos) << "the status file is not pruned";

}

TEST_F(ExamTest, WrongFlagCommitPostsItsAttributesInOrder) {
  // This handler is filled directly, without a question request, and posts extra iswrong and flag
  // attributes that a plain exam commit does not have.
  assesstest::FilledHandler h;
  h.SetListener(&results, &results);
  h.Fill(MixedSet());
  h.SetSet("W1");
  h.Arm();
  h.SetCurIndex(0);
  h.SetAnswer(0, 1);
  h.SetCurIndex(3);
  // Applies to the current question only, so q4 is sent with iswrong 1 and the other three with 0.
  h.SetWrong(1);
  h.SetAnswer("答");
  server.SetReply("730", Reply(730, 0));
  // The temporary string from Param lives until the end of this statement, so its pointer is good
  // only while the call runs.
  h.Commit(QXExam::kCommitCommand, QXGlobal::Param("examid", "W1").c_str());
  ASSERT_TRUE(WaitCommit(1));
  EXPECT_EQ(results.commits, std::vector<int>{0});
  const std::string expected =
      "<body>"
      "<item id=\"q1\" iswrong=\"0\" flag=\"2\" type=\"1\" correct=\"0\"><option id=\"1\" selected=\"1\"/>"
      "<option id=\"2\" selected=\"0\"/><option id=\"3\" selected=\"0\"/></item>"
      "<item id=\"q2\" iswrong=\"0\" flag=\"2\" type=\"2\" correct=\"0\"><option id=\"1\" selected=\"0\"/>"
      "<option id=\"2\" selected=\"0\"/><option id=\"3\" selected=\"0\"/></item>"
      "<item id=\"q3\" iswrong=\"0\" flag=\"2\" type=\"3\" correct=\"0\"><option id=\"1\" selected=\"0\"/>"
      "<option id=\"2\" selected=\"0\"/></item>"
      "<item id=\"q4\" iswrong=\"1\" flag=\"2\" type=\"4\" correct=\"0\" answer=\"答\"/>"
      "</body>";
  EXPECT_EQ(assesstest::CanonicalText(server.LastRequest().body), assesstest::CanonicalText(expected));
  EXPECT_EQ(server.LastRequest().Param("examid"), "W1");
}

TEST_F(ExamTest, EveryFailedCommitIsReportedExactlyOnceAndKeepsTheStatus) {
  // drop takes the place of a reply: the connection is cut and body is not used.
  struct Case {
    const char* name;
    std::string body;        // the 730 reply; empty with a fault
    bool drop;               // connection cut under the request
    int expect;
  };
  // A reply to another command counts as a plain failure, -1, here, unlike the question fetch,
  // which reports 7 for it.
  const Case kCases[] = {
      {"server refusal", Reply(730, 3), false, -1},
      {"reply to another command", Reply(723, 0), false, -1},
      {"root without errno", "<?xml version=\"1.0\"?><root no=\"730\"/>", false, -1},
      {"no root", "<?xml version=\"1.0\"?>", false, -1},
      {"cut connection", "", true, -1},
  };
  // The entry belongs to the exam being committed, so it is the one a successful commit would
  // remove.
  const std::string status = assesstest::StatusFile({assesstest::StatusEntry("E1", 0, 0, {{"q4", 0, "keep", {}, {}}})});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteStatus(status);
    // Cleared for each case so that WaitCommit(1) waits for this commit and cannot be satisfied by
    // an earlier one.
    results.commits.clear();
    auto exam = NewExam();
    ASSERT_TRUE(Open(*exam, "E1"));
    if (c.drop) server.FailCommand("730", qx::test::Fault::Drop(), 100);
    else server.SetReply("730", c.body);
    exam->Commit();
    ASSERT_TRUE(WaitCommit(1));
    server.ClearFaults();
    ASSERT_TRUE(Open(*exam, "E1"));  // anything late from the commit would be here by now
    EXPECT_EQ(results.commits, std::vector<int>{c.expect});
    // The whole text is compared, so even rewriting the file with the same entries in another form
    // would be noticed.
    EXPECT_EQ(ReadStatus(), status);
  }
}

TEST_F(ExamTest, CommitsThatCannotBeSentAreReportedOnce) {
  // Never opened: no session.
  auto fresh = NewExam();
  fresh->Commit();
  // Checked without running the loop: a commit that cannot start reports before Commit returns.
  EXPECT_EQ(results.commits, std::vector<int>{-1});

  // Busy: the question fetch is still in flight.
  auto busy = NewExam();
  server.SetReply("723", QuestionReply(MixedSet()));
  ASSERT_TRUE(busy->StartExam("E1"));
  busy->Commit();
  EXPECT_EQ(results.commits, (std::vector<int>{-1, -1}));
  ASSERT_TRUE(WaitFetch(1));
  // The refused commit must not disturb the fetch in flight, which still ends with its one 0.
  EXPECT_EQ(results.fetches, std::vector<int>{0});

  // Viewing a finished exam.
  auto view = NewExam();
  server.SetReply("723", QuestionReply(MixedSet()));
  ASSERT_TRUE(view->ViewExamQuestion("E1"));
  // The second fetch result counting over all handlers, as the busy one has already delivered the
  // first.
  ASSERT_TRUE(WaitFetch(2));
  view->Commit();
  EXPECT_EQ(results.commits, (std::vector<int>{-1, -1, -1}));
  // Looks through every recorded request, because the last one alone would not show a post made
  // earlier.
  for (const auto& r : server.Requests()) EXPECT_NE(r.Command(), "730");
}

}  // namespace
