// The practice set handler against the loopback server: fetched once (721) and served from its
// tables, counters in the practice list's row, wrong-question review in the order last seen,
// clearing for another attempt, a local commit, and sets that share question ids.
#include "libs/business_model/assessment/qxexercise.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libs/business_model/assessment/qxexerciselist.h"
#include "platform/foundation/fileio.h"
#include "tests/libs/business_model/assessment/questionset.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using assesstest::MixedSet;
using assesstest::QuestionReply;

// Fetch and commit answers go into separate vectors, so a test can wait on one kind without the
// other disturbing its count. The vectors grow for the whole test, across all handlers made by
// NewExercise, unless a test clears them.
struct ExerciseResults : IMUpdateDataListener, IMSimpleResultListener {
  std::vector<int> fetches;
  std::vector<int> commits;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override { fetches.push_back(r); }
  void OnRequestFinish(void*, int r) override { commits.push_back(r); }
};

// Joins the ids in item order, so one string compare checks the number of questions, which they
// are and their order. A handler without items gives an empty string.
std::string Ids(QXExercise& ex) {
  std::string out;
  for (int i = 0; i < ex.GetItemCount(); ++i) {
    TQuestionItem item;
    ex.GetQuestionItem(i, item);
    out += (out.empty() ? "" : ",") + item.id;
  }
  return out;
}

class ExerciseTest : public bmtest::ServerTest {
 protected:
  std::unique_ptr<QXExercise> NewExercise() {
    auto ex = std::make_unique<QXExercise>();
    ex->SetListener(&results, &results);
    return ex;
  }
  // n is the total number of fetch answers recorded so far, not the number still to come, so a
  // caller that wants one more passes the present size plus one. False means the loop gave up
  // waiting.
  bool WaitFetch(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return results.fetches.size() >= n; }, 10);
  }
  // Opens set id; true once it was answered with 0.
  bool Open(QXExercise& ex, const char* id) {
    // The size is read before the request because a set found in the tables is answered inside
    // GetExerciseQuestion. With one earlier answer, before is 1, the call itself raises the size
    // to 2, and WaitFetch(2) returns at once; a size read after the call would wait for an answer
    // that had already come.
    const size_t before = results.fetches.size();
    return ex.GetExerciseQuestion(id) && WaitFetch(before + 1) && results.fetches.back() == 0;
  }
  // The practice list row the counters go to, stored as the list handler stores it.
  void ListSet(const std::string& id, int completed = 0) {
    QXExerciseList list;
    // The list handler gets a listener of its own, so its answer does not land in results.fetches
    // and shift the counts that Open and WaitFetch work with.
    struct : IMUpdateDataListener {
      int n = 0;
      void OnUpdateDataProgress(void*, int) override {}
      void OnUpdateDataFinish(void*, int) override { ++n; }
    } done;
    list.SetListener(&done);
    // questioncount is 4 to agree with the four questions of MixedSet, q1 to q4.
    server.SetReply("711", Reply(711, 0, "",
                                 "<item id=\"" + assesstest::Escape(id) + "\" title=\"t\" questioncount=\"4\" "
                                 "usercompletecount=\"" + std::to_string(completed) + "\"/>"));
    ASSERT_TRUE(list.GetList());
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return done.n > 0; }, 10));
  }
  static sqlite3* Db() { return QXDBHelper::GetInstance(1)->GetConnection(); }
  // Reads the first column of the first row. The -1 stays when the statement does not compile or
  // finds no row, which keeps "no such row" apart from a stored 0. sqlite3_finalize accepts the
  // null statement left by a failed prepare.
  static int Int(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(Db(), sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
  }
  // uncompletecount, nwrongcount, usercompletecount, curindex, rightcount of a list row.
  static std::vector<int> Counters(const std::string& id) {
    // Runs one query per column, with the name put into the text because SQLite cannot bind a
    // column name. A set without a list row gives five times -1.
    std::vector<int> out;
    for (const char* c : {"uncompletecount", "nwrongcount", "usercompletecount", "curindex", "rightcount"})
      out.push_back(Int(std::string("SELECT ") + c + " FROM exerciselist WHERE id='" + id + "'"));
    return out;
  }
  // The handlers keep pointers to this object. They are locals of the test bodies and so are
  // destroyed before the fixture and its members.
  ExerciseResults results;
};

TEST_F(ExerciseTest, FetchedOnceThenServedFromTheTables) {
  server.SetReply("721", QuestionReply(MixedSet(), 721));
  {
    // This handler dies at the end of the block. Its answers therefore reach the next handler
    // through the tables and not through memory.
    auto ex = NewExercise();
    ASSERT_TRUE(Open(*ex, "P1"));
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.LastRequest().Command(), "721");
    EXPECT_EQ(server.LastRequest().Param("id"), "P1");
    EXPECT_EQ(Ids(*ex), "q1,q2,q3,q4");
    // SetCurIndex chooses the question that the following SetAnswer works on: first the option at
    // position 1 of q1, then the text of q4 at index 3. Nothing is checked in the tables until
    // SaveStatus has succeeded.
    ex->SetCurIndex(0);
    ex->SetAnswer(1, 1);
    ex->SetCurIndex(3);
    ex->SetAnswer("我的答案");
    ASSERT_TRUE(ex->SaveStatus());
  }
  auto again = NewExercise();
  // There is no wait after this call: the answer has to be in results.fetches when it returns.
  ASSERT_TRUE(again->GetExerciseQuestion("P1"));
  EXPECT_EQ(results.fetches.back(), 0) << "answered at once";
  EXPECT_EQ(server.RequestCount(), 1u) << "nothing sent";
  EXPECT_EQ(Ids(*again), "q1,q2,q3,q4");
  TQuestion q1;
  ASSERT_TRUE(again->GetItem(0, q1));
  ASSERT_EQ(q1.OptionCount(), 3);
  EXPECT_EQ(q1.Options()->at(1).bcheck, 1);
  EXPECT_EQ(q1.m_item.checked, 1);
  TQuestion q4;
  ASSERT_TRUE(again->GetItem(3, q4));
  EXPECT_EQ(q4.m_item.answer, "我的答案");
  EXPECT_FALSE(q4.HasOptions());

  QXGlobal::TheOne()->SetOffline(1);
  auto offline = NewExercise();
  ASSERT_TRUE(offline->GetExerciseQuestion("P1"));
  EXPECT_EQ(results.fetches.back(), 0);
  EXPECT_EQ(offline->GetItemCount(), 4);
  // The handler still holds P1's four questions here. The call is accepted and the miss is
  // reported through the listener as 1, and the old items must be dropped so that P1's questions
  // do not pass for P2's.
  ASSERT_TRUE(offline->GetExerciseQuestion("P2"));
  EXPECT_EQ(results.fetches.back(), 1) << "offline, nothing stored";
  EXPECT_EQ(offline->GetItemCount(), 0);
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(ExerciseTest, ReplyQuestionsAndTheirState) {
  struct Case {
    const char* name;
    std::string items;
    // ids and the two vectors describe the questions that were kept. A skipped element has no
    // entry, so the case with one element lacking an id expects just "b" and one value in each
    // vector.
    std::string ids;
    std::vector<int> right;    // per question
    std::vector<int> checked;
  };
  // The cases fix how the two states are derived. A choice question that is answered counts as
  // right unless iswrong is set, so iscomplete=1 with iswrong=1 gives right 0 and checked 1. A
  // recorded answer in myanswer, on an option or on a text question, has the same effect on
  // checked as iscomplete. Text questions keep right at 0 even when answered.
  const Case kCases[] = {
      {"answered choice, not wrong: right",
       "<item id=\"a\" type=\"1\" iscomplete=\"1\"><option id=\"1\"/></item>", "a", {1}, {1}},
      {"answered choice, wrong: not right",
       "<item id=\"a\" type=\"1\" iscomplete=\"1\" iswrong=\"1\"><option id=\"1\"/></item>", "a", {0}, {1}},
      {"a text question never right from the reply", "<item id=\"a\" type=\"4\" iscomplete=\"1\"/>", "a", {0}, {1}},
      {"a recorded option arrives selected and answers its question",
       "<item id=\"a\" type=\"2\"><option id=\"1\" myanswer=\"1\"/><option id=\"2\"/></item>", "a", {1}, {1}},
      {"a recorded text answers its question", "<item id=\"a\" type=\"4\" myanswer=\"x\"/>", "a", {0}, {1}},
      {"an element without id is skipped, the next still read",
       "<item type=\"1\"/><item id=\"b\" type=\"3\"><option id=\"1\"/></item>", "b", {0}, {0}},
      {"the first element may carry any name", "<question id=\"f\" type=\"4\"/><item id=\"g\" type=\"4\"/>", "f,g",
       {0, 0}, {0, 0}},
      {"an id named twice is read once", "<item id=\"a\" type=\"4\"/><item id=\"a\" type=\"1\"/>", "a", {0}, {0}},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a set id of its own, S0, S1 and so on. With a repeated id the tables would
    // answer and the reply of the new case would not be read.
    const std::string set = "S" + std::to_string(n++);
    server.SetReply("721", Reply(721, 0, "", c.items));
    auto ex = NewExercise();
    ASSERT_TRUE(Open(*ex, set.c_str()));
    EXPECT_EQ(Ids(*ex), c.ids);
    std::vector<int> right, checked;
    for (int i = 0; i < ex->GetItemCount(); ++i) {
      TQuestionItem item;
      ex->GetQuestionItem(i, item);
      right.push_back(item.right);
      checked.push_back(item.checked);
    }
    EXPECT_EQ(right, c.right);
    EXPECT_EQ(checked, c.checked);
    // The tables say the same.
    auto reopened = NewExercise();
    ASSERT_TRUE(Open(*reopened, set.c_str()));
    EXPECT_EQ(Ids(*reopened), c.ids);
    // The expected count is the number of ones in c.right, for example 0 for {0, 0}.
    EXPECT_EQ(reopened->GetRightCountExcise(set.c_str()), std::count(c.right.begin(), c.right.end(), 1));
  }
}

TEST_F(ExerciseTest, FailedFetchesAreReportedOnce) {
  struct Case {
    const char* name;
    std::string body;  // empty: HTTP 500
    int expect;
  };
  // 7 is the code for a reply whose number, 723, differs from the command asked for, 721. The
  // other three failures are reported as -1.
  const Case kCases[] = {
      {"server refusal", Reply(721, 3), -1},
      {"root without errno", "<?xml version=\"1.0\"?><root no=\"721\"/>", -1},
      {"reply to another command", Reply(723, 0, "", "<item id=\"a\" type=\"4\"/>"), 7},
      {"HTTP 500", "", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // WaitFetch(1) looks at the total, so an answer left from the previous case would end the wait
    // before this case had one.
    results.fetches.clear();
    if (c.body.empty()) server.FailCommand("721", qx::test::Fault::Status(500));
    else server.SetReply("721", c.body);
    auto ex = NewExercise();
    ASSERT_TRUE(ex->GetExerciseQuestion("P1"));
    // The second call comes while the first is still running. It is turned down by its return
    // value alone and must not add an answer of its own, which the compare with a one-element
    // vector confirms.
    EXPECT_FALSE(ex->GetExerciseQuestion("P1")) << "busy";
    ASSERT_TRUE(WaitFetch(1));
    // Gives a second callback time to arrive after the first. Without this pause a double report
    // could come too late to be seen.
    qx::RunLoop::Main().RunFor(0.05);
    EXPECT_EQ(results.fetches, std::vector<int>{c.expect});
    EXPECT_EQ(ex->GetItemCount(), 0);
    // This also lets the loop use P1 again: a set stored by one case would be answered from the
    // tables in the next.
    EXPECT_FALSE(ex->CheckExerciseIsExit("P1")) << "nothing stored";
  }
  EXPECT_FALSE(NewExercise()->GetExerciseQuestion(""));
}

TEST_F(ExerciseTest, HostileAndLongIdsTravelWholeAndEncoded) {
  // The first id contains the characters that separate query parameters; unencoded it would end
  // after "1" and add a second no. The second, 300 characters long, would show a cut at some fixed
  // length.
  const std::string kIds[] = {"1&no=730", std::string(300, 'p')};
  for (const std::string& id : kIds) {
    SCOPED_TRACE(id.substr(0, 20));
    server.SetReply("721", QuestionReply(MixedSet(), 721));
    auto ex = NewExercise();
    ASSERT_TRUE(Open(*ex, id.c_str()));
    const qx::test::RecordedRequest r = server.LastRequest();
    EXPECT_EQ(r.Command(), "721");
    EXPECT_EQ(r.Param("id"), id);
    // Param returns the decoded value, so the raw query is searched as well to see that the
    // ampersand was encoded on the way.
    EXPECT_EQ(r.query.find("&no=730"), std::string::npos) << r.query;
    // Neither id contains a single quote, so both can be written straight into the SQL text. The
    // four rows must be stored under the whole id.
    EXPECT_EQ(Int("SELECT count(*) FROM exercisequestion WHERE mid='" + id + "'"), 4);
  }
}

TEST_F(ExerciseTest, CommitIsLocalAndCountsTheAttempt) {
  ListSet("P1", 2);
  server.SetReply("721", QuestionReply(MixedSet(), 721));
  auto ex = NewExercise();
  ASSERT_TRUE(Open(*ex, "P1"));
  const size_t sent = server.RequestCount();
  // The caller hands over the number of finished attempts, here the 2 that ListSet stored, and
  // Commit counts on from it.
  ex->SetCompleteNumber(2);
  ex->SetCurIndex(0);
  ex->SetAnswer(0, 1);  // right
  // The test tells the handler how each answer turned out, with setRight or SetWrong, after moving
  // to the question with SetCurIndex.
  ex->setRight();
  ex->SetCurIndex(2);
  ex->SetAnswer(1, 1);  // wrong
  ex->SetWrong(1);
  // Two of the four questions are answered, which leaves 2 uncompleted. One is wrong and one
  // right, the attempts go from 2 to 3, and the index stays at 2, which makes the row {2, 1, 3, 2,
  // 1}.
  ex->Commit();
  // Read without running the loop, so Commit has to give its answer before it returns. The loop
  // runs afterwards so that a request, if one had been started, would reach the server before the
  // count is compared.
  EXPECT_EQ(results.commits, std::vector<int>{0});
  EXPECT_TRUE(ex->IsComplete());
  qx::RunLoop::Main().RunFor(0.05);
  EXPECT_EQ(server.RequestCount(), sent) << "a practice set is never posted";
  // uncompletecount, nwrongcount, usercompletecount, curindex, rightcount
  EXPECT_EQ(Counters("P1"), (std::vector<int>{2, 1, 3, 2, 1}));
  // Taken off the wrong list in a review: the flag and the list's wrong count follow.
  ex->SetWrong(0);
  // Changes just the wrong count in the list row. The attempts stay at 3, so this save does not
  // count as another commit.
  ASSERT_TRUE(ex->SaveWrongStatus());
  EXPECT_EQ(Counters("P1"), (std::vector<int>{2, 0, 3, 2, 1}));
  EXPECT_EQ(Int("SELECT count(*) FROM exercisequestion WHERE mid='P1' AND iswrong=1"), 0);
}

TEST_F(ExerciseTest, WrongQuestionsAreReviewedInTheOrderLastSeen) {
  std::vector<assesstest::QuestionSpec> set = MixedSet();
  server.SetReply("721", QuestionReply(set, 721));
  {
    auto ex = NewExercise();
    ASSERT_TRUE(Open(*ex, "P1"));
    // The times are not in question order, so the sorting shows: ascending 10, 20, 30 gives q2,
    // q3, q1, whereas set order would give q1, q2, q3.
    const int kTimes[] = {30, 10, 20};  // q1, q2, q3 wrong; q4 right
    for (int i = 0; i < 3; ++i) {
      ex->SetCurIndex(i);
      ex->SetAnswer(0, 1);
      ex->SetWrong(1);
    }
    ASSERT_TRUE(ex->SaveWrongStatus());
    ASSERT_TRUE(ex->SaveExerciseStatus());
    for (int i = 0; i < 3; ++i) {
      ex->SetCurIndex(i);
      // The time goes to the question at the current index, so the index has to be set before each
      // call.
      ASSERT_TRUE(ex->UpdateWrongTime(kTimes[i]));
    }
    ASSERT_TRUE(ex->SaveExerciseStatus()) << "saving again keeps each question's time";
  }
  auto review = NewExercise();
  // Answered before the call returns, from what the first handler saved. q4 was not marked wrong
  // and is left out.
  review->GetWrongQuestion("P1");
  EXPECT_EQ(results.fetches.back(), 0);
  EXPECT_EQ(Ids(*review), "q2,q3,q1");
  for (int i = 0; i < review->GetItemCount(); ++i) {
    TQuestion q;
    ASSERT_TRUE(review->GetItem(i, q));
    // The first option of each of these questions was saved as selected. A review hides that and
    // presents the questions unanswered.
    EXPECT_EQ(q.m_item.checked, 0);
    for (int k = 0; k < q.OptionCount(); ++k) EXPECT_EQ(q.Options()->at(k).bcheck, 0) << q.m_item.id;
  }
  EXPECT_EQ(review->GetWrongCountExcise("P1"), 3);
  // An unknown set counts as 0 wrong questions and not as an error.
  EXPECT_EQ(review->GetWrongCountExcise("none"), 0);
}

TEST_F(ExerciseTest, ClearAnswerLeavesTheCountersOfTheClearedSet) {
  ListSet("P1");
  server.SetReply("721", QuestionReply(MixedSet(), 721));
  auto ex = NewExercise();
  ASSERT_TRUE(Open(*ex, "P1"));
  ex->SetCompleteNumber(1);
  for (int i = 0; i < 3; ++i) {
    ex->SetCurIndex(i);
    ex->SetAnswer(0, 1);
    ex->setRight();
  }
  // The loop leaves the current index at 2, so this marks q3, for which setRight was called as
  // well. The two counts are kept independently: 3 right and 1 wrong over three answers.
  ex->SetWrong(1);  // q3 wrong as well
  // Writes {1, 1, 1, 2, 3}: one of four questions is open, and the attempt number stays at the 1
  // given to SetCompleteNumber. Saving does not add an attempt as Commit does.
  ASSERT_TRUE(ex->SaveExerciseStatus());
  EXPECT_EQ(Counters("P1"), (std::vector<int>{1, 1, 1, 2, 3}));
  // No save follows, so ClearAnswer itself has to bring the list row and both question tables up
  // to date.
  ASSERT_TRUE(ex->ClearAnswer());
  // Every question unanswered, the wrong flag kept, nothing right, back at the start.
  EXPECT_EQ(Counters("P1"), (std::vector<int>{4, 1, 1, 0, 0}));
  EXPECT_EQ(Int("SELECT count(*) FROM exerciseoption WHERE mid='P1' AND (bcheck<>0 OR myanswer<>0)"), 0);
  EXPECT_EQ(Int("SELECT count(*) FROM exercisequestion WHERE mid='P1' AND (checked<>0 OR right<>0)"), 0);
  auto reopened = NewExercise();
  ASSERT_TRUE(Open(*reopened, "P1"));
  EXPECT_EQ(reopened->GetDoneCount(), 0);
}

TEST_F(ExerciseTest, SetsSharingQuestionIdsKeepTheirOwnProgress) {
  ListSet("A");
  server.SetReply("721", QuestionReply(MixedSet(), 721));
  auto a = NewExercise();
  ASSERT_TRUE(Open(*a, "A"));
  auto b = NewExercise();
  ASSERT_TRUE(Open(*b, "B"));
  // The 1u is the 711 sent by ListSet, the 2u are the fetches for A and B. B has to be fetched
  // although questions q1 to q4 are already stored for A.
  EXPECT_EQ(server.RequestCount(), 2u + 1u);
  a->SetCurIndex(0);
  a->SetAnswer(2, 1);
  a->SetWrong(1);
  ASSERT_TRUE(a->SaveExerciseStatus());
  // Called after the save, while the current index is still 0, so the 99 goes to q1 of set A.
  ASSERT_TRUE(a->UpdateWrongTime(99));
  b->SetCurIndex(0);
  b->SetAnswer(0, 1);
  ASSERT_TRUE(b->SaveExerciseStatus());
  b->Clear();
  // The cast picks Clear as QXHandler<TQuestion> declares it, in addition to the one that the
  // plain call finds. The checks below describe the tables after both calls.
  static_cast<QXHandler<TQuestion>&>(*b).Clear();  // B's rows go, A's stay

  EXPECT_EQ(Int("SELECT count(*) FROM exercisequestion WHERE mid='A'"), 4);
  EXPECT_EQ(Int("SELECT count(*) FROM exercisequestion WHERE mid='B'"), 0);
  EXPECT_EQ(Int("SELECT count(*) FROM exerciseoption WHERE mid='B'"), 0);
  EXPECT_EQ(Int("SELECT iswrong FROM exercisequestion WHERE mid='A' AND id='q1'"), 1);
  EXPECT_EQ(Int("SELECT lastupdate FROM exercisequestion WHERE mid='A' AND id='q1'"), 99);
  // Options are counted from 0 in SetAnswer, but their ids start at 1, so SetAnswer(2, 1) appears
  // as id=3. Option id=1 was selected only in set B and must still be 0 here.
  EXPECT_EQ(Int("SELECT bcheck FROM exerciseoption WHERE mid='A' AND qid='q1' AND id=3"), 1);
  EXPECT_EQ(Int("SELECT bcheck FROM exerciseoption WHERE mid='A' AND qid='q1' AND id=1"), 0);
  auto again = NewExercise();
  ASSERT_TRUE(Open(*again, "A"));
  TQuestion q;
  ASSERT_TRUE(again->GetItem(0, q));
  EXPECT_EQ(q.Options()->at(2).bcheck, 1);
  EXPECT_EQ(q.m_item.iswrong, 1);
}

TEST_F(ExerciseTest, AStatusEntryIsTakenOverIntoTheTables) {
  // Three values are followed into the tables: the 2 comes back as the current index, the {1} of
  // q1 as its option with id 1 selected, and the text of q4 as its stored answer.
  const std::string entry = assesstest::StatusEntry("P1", 2, 1, {{"q1", 1, "", {1}, {}}, {"q4", 0, "旧答案", {}, {}}});
  const std::string other = assesstest::StatusEntry("P9", 0, 0, {});
  // The file has to be in place before P1 is opened, since the entry is taken over while the set
  // is being loaded.
  ASSERT_TRUE(qx::WriteFileAtomically(QXQuestionhandler::StatusPath(), assesstest::StatusFile({entry, other})));
  server.SetReply("721", QuestionReply(MixedSet(), 721));
  auto ex = NewExercise();
  ASSERT_TRUE(Open(*ex, "P1"));
  EXPECT_EQ(ex->GetCurIndex(), 2);
  std::string text;
  ASSERT_TRUE(qx::ReadWholeFile(QXQuestionhandler::StatusPath(), &text));
  // The id is searched with its quotes, so a longer id that merely begins with P1 would not match.
  EXPECT_EQ(text.find("\"P1\""), std::string::npos) << "the entry is gone";
  EXPECT_NE(text.find("\"P9\""), std::string::npos) << "others stay";
  EXPECT_EQ(Int("SELECT bcheck FROM exerciseoption WHERE mid='P1' AND qid='q1' AND id=1"), 1);
  EXPECT_EQ(Int("SELECT count(*) FROM exercisequestion WHERE mid='P1' AND id='q4' AND answer='旧答案'"), 1);
}

}  // namespace

namespace {

// The loopback server's own replies (made by make_question_sets.py server): a practice set
// and the lists name each other, as the demo run shows them.
TEST_F(ExerciseTest, TheServersDefaultRepliesFitTogether) {
  QXExerciseList list;
  // The list and the practice set report to the same object. The list's answer is the first entry
  // in results.fetches, and Open counts on from there.
  list.SetListener(&results);
  ASSERT_TRUE(list.GetList());
  ASSERT_TRUE(WaitFetch(1));
  ASSERT_EQ(results.fetches.back(), 0);
  TExerciseListItem p1;
  ASSERT_TRUE(list.GetItem(0, p1));
  auto ex = NewExercise();
  ASSERT_TRUE(Open(*ex, p1.id.c_str()));
  EXPECT_EQ(ex->GetItemCount(), p1.questioncount);
  // Takes the attempt count from the list record, as Commit adds one to what it is given; the 1
  // expected below is that sum.
  ex->SetCompleteNumber(p1.usercompletecount);
  ex->Commit();
  // Fills p1 again from the stored row with its id, so it shows what Commit has just written.
  ASSERT_TRUE(list.Refresh(p1));
  EXPECT_EQ(p1.usercompletecount, 1);
  EXPECT_EQ(p1.uncompletecount, 2) << "two questions arrive answered";
}

}  // namespace
