// The user's profile (command 600): one row stored and restored offline, every request
// answered, a failed write keeping the old row; the push alias and tags compared with the
// row of the preceding log-in.
#include "libs/business_model/account/qxmyinfo.h"

#include <sqlite3.h>

#include <string>

#include "tests/libs/business_model/account/accounttest.h"

namespace {

using accounttest::UpdateListener;
using qx::test::Fault;

// Takes QXMyInfo through its round trip: a request to the test server, one answer to the listener,
// a row in the user's database, and the same values read back offline. SetUp signs in first, as
// the requests and the database belong to a user. Deleting the singleton stands for a restart: the
// next GetInstance builds a new object, and with SetOffline(1) its values can come only from the
// stored row. The push test uses the same restart but calls UpdatePushInfo directly, without a
// profile request.
class AccountMyInfo : public accounttest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    SignedIn();
  }
  // Gives -1 when there is no connection or the query cannot be prepared, so a missing table is
  // not mistaken for an empty one.
  int RowCount() {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* st = nullptr;
    if (!db || sqlite3_prepare_v2(db, "SELECT count(*) FROM myinfo", -1, &st, nullptr) != SQLITE_OK) return -1;
    int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  }
  /// Asks for the profile and waits for the one answer.
  int Update(UpdateListener& l) {
    QXMyInfo* info = QXMyInfo::GetInstance();
    // Set on every call, since tests delete the instance between calls and a new one has no
    // listener yet.
    info->SetListener(&l, nullptr);
    // The listener is reused and its results pile up, so the answer is counted from here.
    size_t before = l.results.size();
    // Codes outside the real results: 9999 for a refused request, 9998 for no answer, 9997 for
    // more than one.
    if (!info->UpdateData()) return 9999;
    if (!Wait(l.results, before + 1)) return 9998;
    // Leaves time for a stray second answer to show up before the count is compared.
    Settle();
    return l.results.size() == before + 1 ? l.results.back().result : 9997;
  }
};

TEST_F(AccountMyInfo, ProfileIsStoredAsOneRowAndRestoredOffline) {
  UpdateListener l;
  ASSERT_EQ(Update(l), 0);
  EXPECT_EQ(server.LastRequest().Command(), "600");
  EXPECT_EQ(server.LastRequest().path, "/learn");
  QXMyInfo* info = QXMyInfo::GetInstance();
  EXPECT_STREQ(info->GetTitle(), "Engineer");
  EXPECT_STREQ(info->GetFullName(), "林 小明");
  EXPECT_STREQ(info->GetDep(), "R&D");
  EXPECT_EQ(info->GetLevel(), 3);
  EXPECT_EQ(info->GetValue(), 1200);
  EXPECT_EQ(info->GetNextvalue(), 1500);
  EXPECT_EQ(RowCount(), 1) << "the second item is not stored";

  delete info;  // a new process
  QXGlobal::TheOne()->SetOffline(1);
  // With the log emptied, a count of 0 below proves that the result 0 came without the network.
  server.ClearRequests();
  ASSERT_EQ(Update(l), 0);
  EXPECT_EQ(server.RequestCount(), 0u);
  // The old pointer was deleted above and must be fetched again.
  info = QXMyInfo::GetInstance();
  EXPECT_STREQ(info->GetTitle(), "Engineer");
  EXPECT_STREQ(info->GetHeadimage(), (server.BaseUrl() + "/files/head.png").c_str());
  EXPECT_EQ(info->GetUndoExam(), 2);
  EXPECT_EQ(info->GetWrongQa(), 11);
  EXPECT_EQ(info->GetCredit(), 45);
}

TEST_F(AccountMyInfo, AMissingAttributeKeepsItsValueInMemoryAndInTheRow) {
  UpdateListener l;
  ASSERT_EQ(Update(l), 0);
  // This reply raises the level from 3 to 4 but has no title and an unreadable value, so the
  // stored row must blend both replies.
  server.SetVariant("600", "notitle");
  ASSERT_EQ(Update(l), 0);
  QXMyInfo* info = QXMyInfo::GetInstance();
  EXPECT_STREQ(info->GetTitle(), "Engineer");
  EXPECT_EQ(info->GetLevel(), 4);
  EXPECT_EQ(info->GetValue(), 1200) << "a non-numeric value keeps the old one";
  delete info;
  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_EQ(Update(l), 0);
  EXPECT_STREQ(QXMyInfo::GetInstance()->GetTitle(), "Engineer");
  EXPECT_EQ(QXMyInfo::GetInstance()->GetLevel(), 4);
  EXPECT_EQ(RowCount(), 1);
}

TEST_F(AccountMyInfo, EveryRequestIsAnswered) {
  struct Case {
    const char* name;
    const char* variant;
    std::string reply;
    Fault fault;
    int expect;
  };
  // A reply without a profile and a server error both give 4, an answer to another command 7, and
  // a transport or parsing failure -1.
  const Case kCases[] = {
      {"no profile in the reply", "empty", "", {}, 4},
      {"server error", "", Reply(600, -1, "", "<item title='x'/>"), {}, 4},
      {"reply to another command", "", Reply(601, 0, "", "<item title='x'/>"), {}, 7},
      {"HTTP 500", "", "", Fault::Status(500), -1},
      {"connection dropped", "", "", Fault::Drop(), -1},
      {"not XML", "", "", Fault::Body("<root"), -1},
  };
  UpdateListener l;
  // A good answer first puts in place the title and the row that each failure must leave alone.
  ASSERT_EQ(Update(l), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Replies and faults stay set on the server until cleared, so without this one row's setup
    // would leak into the next.
    server.ClearReplies();
    server.ClearFaults();
    server.SetVariant("600", c.variant);
    if (!c.reply.empty()) server.SetReply("600", c.reply);
    // The fault is used only by rows with neither variant nor reply; elsewhere its empty value is
    // a filler.
    if (c.variant[0] == '\0' && c.reply.empty()) server.FailCommand("600", c.fault);
    EXPECT_EQ(Update(l), c.expect);
    EXPECT_STREQ(QXMyInfo::GetInstance()->GetTitle(), "Engineer");
    EXPECT_EQ(RowCount(), 1);
  }
  // Offline, another user of the device has nothing cached yet.
  QXGlobal::TheOne()->SetOffline(1);
  // Without the delete, the object would still hold the first user's profile when the name
  // changes.
  delete QXMyInfo::GetInstance();
  QXSettings::GetInstance()->SetUserName("nobody-here");
  EXPECT_EQ(Update(l), 1);
}

TEST_F(AccountMyInfo, AFailedWriteKeepsThePreviousRow) {
  UpdateListener l;
  ASSERT_EQ(Update(l), 0);
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON myinfo BEGIN SELECT RAISE(ABORT,'full'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  server.SetReply("600", Reply(600, 0, "", "<item title='Manager'/>"));
  // The answer is still 0: the new profile is in memory, and the failed write is not reported to
  // the listener.
  ASSERT_EQ(Update(l), 0);
  EXPECT_STREQ(QXMyInfo::GetInstance()->GetTitle(), "Manager");
  EXPECT_EQ(RowCount(), 1);
  delete QXMyInfo::GetInstance();
  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_EQ(Update(l), 0);
  // Memory had "Manager", but the refused insert left the earlier row as it was.
  EXPECT_STREQ(QXMyInfo::GetInstance()->GetTitle(), "Engineer");
}

TEST_F(AccountMyInfo, ASecondRequestWhileOneRunsSendsNothing) {
  // The delay keeps the first request open while the second is tried. Update is not used here
  // because it waits for the answer.
  server.FailCommand("600", Fault::Delay(300));
  UpdateListener l;
  QXMyInfo* info = QXMyInfo::GetInstance();
  info->SetListener(&l, nullptr);
  ASSERT_TRUE(info->UpdateData());
  EXPECT_FALSE(info->UpdateData());
  ASSERT_TRUE(Wait(l.results, 1));
  Settle();
  EXPECT_EQ(l.results.size(), 1u);
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(AccountMyInfo, WrongQuestionCountIsWrittenBack) {
  UpdateListener l;
  ASSERT_EQ(Update(l), 0);
  QXMyInfo* info = QXMyInfo::GetInstance();
  // A negative count is refused and the server's 11 stays, while 0 is a valid count and has to be
  // stored.
  EXPECT_FALSE(info->SetWrongQa(-1));
  EXPECT_EQ(info->GetWrongQa(), 11);
  EXPECT_TRUE(info->SetWrongQa(0));
  delete info;
  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_EQ(Update(l), 0);
  EXPECT_EQ(QXMyInfo::GetInstance()->GetWrongQa(), 0);
}

TEST_F(AccountMyInfo, PushComparisonsFollowTheStoredRow) {
  struct Step {
    const char* name;
    bool newProcess;
    const char* tags;
    const char* uid;
    bool sameTags;
    bool sameAlias;
  };
  // The steps form a chain, each compared with the row the previous one left. With no row both
  // comparisons are false, but stored empty values do count as a row, so the last step matches.
  const Step kSteps[] = {
      {"first log-in on the device", false, "a|b", "1", false, false},
      {"same again", false, "a|b", "1", true, true},
      {"new process, same values", true, "a|b", "1", true, true},
      {"tags changed", true, "a|c", "1", false, true},
      {"alias changed", false, "a|c", "2", true, false},
      {"both empty after values", false, "", "", false, false},
      {"empty again", true, "", "", true, true},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    if (s.newProcess) delete QXMyInfo::GetInstance();
    QXMyInfo* info = QXMyInfo::GetInstance();
    EXPECT_TRUE(info->UpdatePushInfo(s.tags, s.uid));
    EXPECT_STREQ(info->GetTags(), s.tags);
    EXPECT_STREQ(info->GetUid(), s.uid);
    // The comparison still refers to the preceding log-in, although UpdatePushInfo has already put
    // the new values in place.
    EXPECT_EQ(info->CompareTags(), s.sameTags);
    EXPECT_EQ(info->CompareAlias(), s.sameAlias);
  }
}

}  // namespace
