// Sign-ins against the loopback server: the list, details, signing in, the codes that pass
// through to the screens, and ids read from QR codes.
#include "libs/business_model/content/qxtrainsignin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/libs/business_model/content/qxtraintest.h"

namespace {

using traintest::Column;
using traintest::Listeners;

// Sends real requests for the sign-in list, for the details of one record (2111) and for signing
// in (2112), then compares the answers with the record, the train_signin rows and the requests the
// server saw. The same listener object is given to a record for both of its roles, so the prefix
// "update" or "simple" shows which interface was called. Waiting counts the calls held since the
// last clear, so tests clear them before a new step or ask for a higher number.
class TrainSignInTest : public bmtest::ServerTest {
 protected:
  // The request is made while the argument is evaluated, so it has already gone out when the wait
  // begins. A refused request ends here at once instead of using up the waiting time.
  bool Done(bool sent, size_t n = 1) { return sent && traintest::WaitCalls(l, n); }
  Listeners l;
};

TEST_F(TrainSignInTest, TheListIsStoredButServedFromTheServer) {
  QXTrainSignInList list;
  list.SetListener(&l);
  // An empty or null flag is refused before anything is sent, which the request count of 0
  // confirms.
  EXPECT_FALSE(list.RequestTrainSigninList(""));
  EXPECT_FALSE(list.RequestTrainSigninList(nullptr));
  EXPECT_EQ(server.RequestCount(), 0u);
  ASSERT_TRUE(Done(list.RequestTrainSigninList("nosignin")));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(server.LastRequest().Param("flag"), "nosignin");
  ASSERT_EQ(list.GetItemCount(), 2);
  TTrainSignInItem s;
  ASSERT_TRUE(list.GetItem(0, s));
  EXPECT_EQ(s.trainname, "新任经理培训");
  EXPECT_EQ(s.signinnum, 12);
  // Joining three columns into one text lets a single comparison cover the title, mode 0 and count
  // 12.
  EXPECT_EQ(Column("SELECT trainname || '/' || mode || '/' || signinnum FROM train_signin WHERE id = 's-1'"),
            std::vector<std::string>{"新任经理培训/0/12"});

  l.calls.clear();
  EXPECT_FALSE(list.RemoveSuccessItem(2));
  EXPECT_FALSE(list.RemoveSuccessItem(-1));
  EXPECT_TRUE(l.calls.empty());
  ASSERT_TRUE(list.RemoveSuccessItem(0));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(list.GetItemCount(), 1);
  // Removal here is from memory only: one item is left in the list while both rows stay in the
  // table. The class list's removal, in contrast, deletes its row.
  EXPECT_EQ(Column("SELECT count(*) FROM train_signin"), std::vector<std::string>{"2"});

  // Offline there is nothing to show: the rows are never read back.
  l.calls.clear();
  QXGlobal::TheOne()->SetOffline(1);
  QXTrainSignInList offline;
  offline.SetListener(&l);
  ASSERT_TRUE(Done(offline.RequestTrainSigninList("nosignin")));
  // The list reports 1 when offline, while a single record's requests report 8 in the same state.
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:1"});
  EXPECT_EQ(offline.GetItemCount(), 0);
}

TEST_F(TrainSignInTest, DetailsFillTheRecord) {
  TTrainSignInItem s;
  s.id = "s-1";
  // A value no reply uses, so the 13 checked below must have come from the server.
  s.signinnum = 99;
  s.SetListener(&l, &l);
  ASSERT_TRUE(Done(s.RequestInfo()));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(server.LastRequest().Command(), "2111");
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.signinnum, 13);
  EXPECT_EQ(Column("SELECT signinnum FROM train_signin WHERE id = 's-1'"), std::vector<std::string>{"13"});

  struct Case { const char* name; std::string body; std::string expect; };
  const Case kCases[] = {
      {"no sign-in", Reply(2111, 0), "update:4"},
      {"count kept when missing or odd", Reply(2111, 0, "", "<item id='s-1' signinnum='x'/>"), "update:0"},
      {"another command", Reply(2112, 0), "update:7"},
      {"cancelled", Reply(2111, -32), "update:-32"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    l.calls.clear();
    server.SetReply("2111", k.body);
    ASSERT_TRUE(Done(s.RequestInfo()));
    EXPECT_EQ(l.calls, std::vector<std::string>{k.expect});
    // The record is reused, so 13 has to survive all four replies: one without an item, one whose
    // count is not a number, one for another command and one with an error code.
    EXPECT_EQ(s.signinnum, 13);
  }
}

TEST_F(TrainSignInTest, SigningInPassesTheCodesThrough) {
  struct Case { const char* name; std::string body; std::string expect; };
  // The codes -14, -26 and -30 to -33 reach the listener unchanged, while 5 is folded into -1. A
  // reply numbered 2111 gives 7 although its errno is 0.
  const Case kCases[] = {
      {"signed in", Reply(2112, 0), "simple:0"},
      {"signed in already", Reply(2112, -14), "simple:-14"},
      {"code -26", Reply(2112, -26), "simple:-26"},
      {"not started", Reply(2112, -30), "simple:-30"},
      {"time over", Reply(2112, -31), "simple:-31"},
      {"cancelled", Reply(2112, -32), "simple:-32"},
      {"not on the list", Reply(2112, -33), "simple:-33"},
      {"other error", Reply(2112, 5), "simple:-1"},
      {"another command", Reply(2111, 0, "", "<item id='s-1'/>"), "simple:7"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TTrainSignInItem s;
    s.id = "s-1";
    s.SetListener(&l, &l);
    l.calls.clear();
    server.SetReply("2112", k.body);
    ASSERT_TRUE(Done(s.SignInTrain()));
    EXPECT_EQ(l.calls, std::vector<std::string>{k.expect});  // the update listener hears nothing
  }
  TTrainSignInItem s;
  s.SetListener(&l, &l);
  l.calls.clear();
  // An HTTP failure arrives as 2, distinct from the -1 of an unlisted errno.
  server.FailCommand("2112", qx::test::Fault::Status(502));
  s.id = "s-1";
  ASSERT_TRUE(Done(s.SignInTrain()));
  EXPECT_EQ(l.calls, std::vector<std::string>{"simple:2"});
}

TEST_F(TrainSignInTest, TransportFailures) {
  struct Case { const char* name; bool offline; bool noNetwork; std::vector<std::string> expect; };
  const Case kCases[] = {
      {"offline", true, false, {"update:8", "simple:8"}},
      {"no network", false, true, {"update:1", "simple:1"}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // Both switches are set in each round, so the first case's offline mode is undone before the
    // missing network is tried.
    QXGlobal::TheOne()->SetOffline(k.offline ? 1 : 0);
    qx::Reachability::SetStatusForTesting(k.noNetwork ? qx::NetworkStatus::kNone : qx::NetworkStatus::kWiFi);
    l.calls.clear();
    TTrainSignInItem s;
    s.id = "s-1";
    s.SetListener(&l, &l);
    ASSERT_TRUE(Done(s.RequestInfo()));
    // The calls are not cleared between the two requests, so the second wait asks for two in
    // total.
    ASSERT_TRUE(Done(s.SignInTrain(), 2));
    EXPECT_EQ(l.calls, k.expect);
  }
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(TrainSignInTest, ScannedCodes) {
  struct Case { const char* name; const char* code; bool taken; };
  // Must outlive the table below, which keeps only a pointer to its text.
  const std::string tooLong(65, 'a');
  const Case kCases[] = {
      {"plain id", "s-1_2.3,4", true},
      {"parameter smuggled", "s-1&flag=signin", false},
      {"a link", "http://evil.example/s-1", false},
      {"empty", "", false},
      {"too long", tooLong.c_str(), false},
      {"not ASCII", "签到", false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TTrainSignInItem s;
    s.SetListener(&l, &l);
    EXPECT_EQ(s.SetScannedId(k.code), k.taken);
    size_t requests = server.RequestCount();
    // A refused code must leave the new record with no id to send, so signing in is refused as
    // well and the request count stands still.
    EXPECT_EQ(s.SignInTrain(), k.taken);
    if (k.taken) {
      // Clearing after the send loses nothing, because the online answer arrives only once the
      // loop runs in the next line.
      l.calls.clear();
      ASSERT_TRUE(traintest::WaitCalls(l, 1));
      EXPECT_EQ(server.LastRequest().Param("id"), k.code);
    } else {
      EXPECT_EQ(server.RequestCount(), requests);
    }
  }
}

}  // namespace
