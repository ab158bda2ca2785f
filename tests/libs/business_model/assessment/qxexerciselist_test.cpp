// The practice list against the loopback server: the general list (711), a training class's
// (2126) and one set by id (713); stored progress kept across refreshes while the server's
// texts are taken; progress of new sets from the status file; offline and failed answers.
#include "libs/business_model/assessment/qxexerciselist.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "libs/business_model/assessment/qxquestionhandler.h"
#include "platform/foundation/fileio.h"
#include "tests/libs/business_model/assessment/questionset.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using bmtest::Finish;

// Builds a set that nobody has started: uncompletecount equals the question count and
// usercompletecount is 0. Id and title are escaped because a raw ampersand or quote would break
// the XML.
std::string Item(const std::string& id, const std::string& title, int questions = 10) {
  return "<item id=\"" + assesstest::Escape(id) + "\" title=\"" + assesstest::Escape(title) + "\" questioncount=\"" +
         std::to_string(questions) + "\" uncompletecount=\"" + std::to_string(questions) +
         "\" usercompletecount=\"0\" desc=\"d\" category=\"c\" pubdate=\"2026-12-01\"/>";
}

std::string Ids(QXExerciseList& list) {
  std::string out;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    TExerciseListItem r;
    list.GetItem(i, r);
    out += (out.empty() ? "" : ",") + r.id;
  }
  return out;
}

class ExerciseListTest : public bmtest::ServerTest {
 protected:
  // Runs one request; the listener's answer, or -99 when none came.
  template <typename F>
  int Run(F request) {
    // The size is taken before the request, since an answer may arrive inside the call. -98 means
    // that the request was refused by its return value; neither it nor -99 is a code these tests
    // expect from the handler.
    const size_t before = finish.results.size();
    if (!request()) return -98;
    if (!qx::RunLoop::Main().RunUntil([&] { return finish.results.size() > before; }, 10)) return -99;
    return finish.results.back();
  }
  static sqlite3* Db() { return QXDBHelper::GetInstance(1)->GetConnection(); }
  // Returns void because a fatal gtest assertion can only stand in a void function. The statement
  // is printed when it fails.
  static void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(Db(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  // Declared before list, so it is destroyed after it; list keeps a pointer to this object.
  Finish finish;
  QXExerciseList list;
  void SetUp() override {
    ServerTest::SetUp();
    list.SetListener(&finish);
  }
};

TEST_F(ExerciseListTest, ARefreshKeepsProgressAndTakesTheServersTexts) {
  server.SetReply("711", Reply(711, 0, "", Item("X1", "旧标题") + Item("X2", "two")));
  ASSERT_EQ(Run([&] { return list.GetList(); }), 0);
  // The practice handler's progress in X1.
  Exec("UPDATE exerciselist SET curindex=7, nwrongcount=2, rightcount=4, uncompletecount=3, usercompletecount=5 "
       "WHERE id='X1'");
  // For X1 this reply says 12 uncompleted and 0 attempts, while the row holds 3 and 5. The checks
  // below therefore tell which side wins for each field: title and questioncount come from the
  // server, the progress from the row.
  server.SetReply("711", Reply(711, 0, "", Item("X1", "新标题", 12) + Item("X3", "three")));
  ASSERT_EQ(Run([&] { return list.GetList(); }), 0);
  EXPECT_EQ(Ids(list), "X1,X3");
  TExerciseListItem r;
  ASSERT_TRUE(list.GetItem(0, r));
  EXPECT_EQ(r.title, "新标题");
  EXPECT_EQ(r.questioncount, 12);
  EXPECT_EQ(r.curindex, 7);
  EXPECT_EQ(r.nwrongcount, 2);
  EXPECT_EQ(r.rightcount, 4);
  EXPECT_EQ(r.uncompletecount, 3);
  EXPECT_EQ(r.usercompletecount, 5);
  // A set no longer named keeps its row; the offline list shows all, in first-stored order.
  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_EQ(Run([&] { return list.GetList(); }), 0);
  EXPECT_EQ(Ids(list), "X1,X2,X3");
  TExerciseListItem stored;
  // The id is enough for Refresh to find the row; the remaining fields are filled from it.
  stored.id = "X1";
  ASSERT_TRUE(list.Refresh(stored));
  EXPECT_EQ(stored.title, "新标题");
  EXPECT_EQ(stored.curindex, 7);
}

TEST_F(ExerciseListTest, ANewSetTakesItsProgressFromTheStatusFile) {
  // The wrong count is not an attribute of the entry but is counted from its items: a and c have
  // iswrong=1 and b has 0, which gives 2. The index and the right count are read directly.
  const std::string entry = "<question id=\"N1\" index=\"5\" rightcount=\"3\"><item id=\"a\" iswrong=\"1\"/>"
                            "<item id=\"b\" iswrong=\"0\"/><item id=\"c\" iswrong=\"1\"/></question>";
  ASSERT_TRUE(qx::WriteFileAtomically(QXQuestionhandler::StatusPath(),
                                      assesstest::StatusFile({"<question id=\"N2\" index=\"9\"/>", entry})));
  // The status file names N2 first and the reply names N1 first, so entries have to be matched by
  // id and not by position.
  server.SetReply("711", Reply(711, 0, "", Item("N1", "n") + Item("N2", "m")));
  ASSERT_EQ(Run([&] { return list.GetList(); }), 0);
  TExerciseListItem r;
  ASSERT_TRUE(list.GetItem(0, r));
  EXPECT_EQ(r.curindex, 5);
  EXPECT_EQ(r.nwrongcount, 2);
  EXPECT_EQ(r.rightcount, 3);
  // r still holds N1's values, among them a right count of 3. N2's entry has no rightcount, and
  // the 0 below shows that it is neither taken from N1 nor left over in r.
  ASSERT_TRUE(list.GetItem(1, r));
  EXPECT_EQ(r.curindex, 9);
  EXPECT_EQ(r.rightcount, 0);
  // A broken status file leaves a new set at 0.
  ASSERT_TRUE(qx::WriteFileAtomically(QXQuestionhandler::StatusPath(), "<status><question id=\"N3\" index=\"4\""));
  // Needs an id that has no row yet, because a stored set keeps the progress of its row. The
  // broken file does not fail the request, which still answers 0.
  server.SetReply("711", Reply(711, 0, "", Item("N3", "x")));
  ASSERT_EQ(Run([&] { return list.GetList(); }), 0);
  ASSERT_TRUE(list.GetItem(0, r));
  EXPECT_EQ(r.curindex, 0);
}

TEST_F(ExerciseListTest, TrainingListsAreReadBackApart) {
  server.SetReply("711", Reply(711, 0, "", Item("G1", "general") + Item("S1", "shared")));
  ASSERT_EQ(Run([&] { return list.GetList(); }), 0);
  server.SetReply("2126", Reply(2126, 0, "", Item("T1a", "a") + Item("S1", "shared")));
  ASSERT_EQ(Run([&] { return list.GetTrainExerciseList("T1"); }), 0);
  EXPECT_EQ(server.LastRequest().Param("id"), "T1");
  server.SetReply("2126", Reply(2126, 0, "", Item("T2a", "b")));
  ASSERT_EQ(Run([&] { return list.GetTrainExerciseList("T2"); }), 0);

  QXGlobal::TheOne()->SetOffline(1);
  // Counted after the last online request, so the compare at the end covers all the offline lists.
  const size_t sent = server.RequestCount();
  struct Case { const char* name; const char* train; const char* ids; };
  const Case kCases[] = {
      {"a training class: only its rows; a set first stored by the general list stays there", "T1", "T1a"},
      {"another training class", "T2", "T2a"},
      {"a class never stored: empty, still 0", "T9", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // An offline training list answers 0 even without any row, unlike GetExerciseById, which
    // answers 1 for a set it cannot find.
    EXPECT_EQ(Run([&] { return list.GetTrainExerciseList(c.train); }), 0);
    EXPECT_EQ(Ids(list), c.ids);
  }
  EXPECT_EQ(Run([&] { return list.GetList(); }), 0);
  EXPECT_EQ(Ids(list), "G1,S1");
  EXPECT_EQ(server.RequestCount(), sent);
}

TEST_F(ExerciseListTest, OneSetById) {
  server.SetReply("711", Reply(711, 0, "", Item("A", "a") + Item("B", "b")));
  ASSERT_EQ(Run([&] { return list.GetList(); }), 0);
  server.SetReply("713", Reply(713, 0, "", Item("C", "c")));
  ASSERT_EQ(Run([&] { return list.GetExerciseById("C"); }), 0);
  EXPECT_EQ(Ids(list), "C");
  // Refused by the return value; Run is not needed because no answer is expected.
  EXPECT_FALSE(list.GetExerciseById(""));

  // Offline or failed, a by-id request answers with that set's row alone, whoever stored it.
  QXGlobal::TheOne()->SetOffline(1);
  EXPECT_EQ(Run([&] { return list.GetExerciseById("B"); }), 0);
  EXPECT_EQ(Ids(list), "B");
  // The set is not stored, so the code is 1 and the held list becomes empty; B from the call
  // before must not remain.
  EXPECT_EQ(Run([&] { return list.GetExerciseById("missing"); }), 1);
  EXPECT_EQ(Ids(list), "");
  // Back online, so that 713 is really sent and can fail at the server.
  QXGlobal::TheOne()->SetOffline(0);
  server.FailCommand("713", qx::test::Fault::Status(500));
  // Gives 1 although A's row is found, whereas offline the same find gave 0. A 1 therefore does
  // not tell whether the list has items.
  EXPECT_EQ(Run([&] { return list.GetExerciseById("A"); }), 1);
  EXPECT_EQ(Ids(list), "A");
}

TEST_F(ExerciseListTest, FailuresAndBadReplies) {
  server.SetReply("711", Reply(711, 0, "", Item("A", "a") + Item("B", "b")));
  ASSERT_EQ(Run([&] { return list.GetList(); }), 0);
  struct Case {
    const char* name;
    std::string body;  // empty: the fault
    qx::test::Fault fault;
    int expect;
    const char* ids;
  };
  // A and B stay stored through the whole table of cases. Only a successful reply without items
  // empties the held list, with a code of its own, 4. Its rows remain even then, as the time-out
  // check after the loop reads A and B again.
  const Case kCases[] = {
      {"lost connection: the stored rows with 1", "", qx::test::Fault::Drop(), 1, "A,B"},
      {"server refusal: the stored rows with 1", Reply(711, 5), {}, 1, "A,B"},
      {"no errno: the session refuses it, the stored rows with 1", "<?xml version=\"1.0\"?><root no=\"711\"/>", {}, 1,
       "A,B"},
      {"another command: -1, nothing stored", Reply(712, 0, "", Item("Z", "z")), {}, -1, "A,B"},
      {"no items: 4", Reply(711, 0), {}, 4, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.body.empty()) server.FailCommand("711", c.fault);
    else server.SetReply("711", c.body);
    EXPECT_EQ(Run([&] { return list.GetList(); }), c.expect);
    EXPECT_EQ(Ids(list), c.ids);
    // Only one case sends Z, but none of them may leave it stored.
    EXPECT_FALSE(list.CheckExerciseListIsExit("Z"));
  }
  // A time-out, a second after a silent server: the stored rows with 1.
  QXNetConnMgr::Instance()->SetTimeout(1);
  // The server holds its reply back, so the request can end only by the time-out set above.
  server.FailCommand("711", qx::test::Fault::Silence());
  EXPECT_EQ(Run([&] { return list.GetList(); }), 1);
  EXPECT_EQ(Ids(list), "A,B");
  server.ReleaseSilent();
  list.Clear();
  EXPECT_EQ(list.GetItemCount(), 0);
  // After Clear the list no longer knows A at all; emptying the held items alone would not be
  // enough.
  EXPECT_FALSE(list.CheckExerciseListIsExit("A"));
}

TEST_F(ExerciseListTest, HostileAndLongIdsTravelWhole) {
  // Unencoded, the first id would be cut to "1" and followed by a second no parameter; the second
  // would show a length limit. Both commands that carry an id are tried with each.
  const std::string kIds[] = {"1&no=730", std::string(300, 't')};
  for (const std::string& id : kIds) {
    SCOPED_TRACE(id.substr(0, 20));
    server.SetReply("2126", Reply(2126, 0, "", Item("x", "x")));
    ASSERT_EQ(Run([&] { return list.GetTrainExerciseList(id.c_str()); }), 0);
    EXPECT_EQ(server.LastRequest().Command(), "2126");
    EXPECT_EQ(server.LastRequest().Param("id"), id);
    // The reply names a set y that has nothing to do with the id asked for, and the request still
    // answers 0.
    server.SetReply("713", Reply(713, 0, "", Item("y", "y")));
    ASSERT_EQ(Run([&] { return list.GetExerciseById(id.c_str()); }), 0);
    EXPECT_EQ(server.LastRequest().Command(), "713");
    EXPECT_EQ(server.LastRequest().Param("id"), id);
  }
}

}  // namespace
