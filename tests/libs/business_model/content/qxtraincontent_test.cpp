// Training class detail, sign-up and lecturers against the loopback server.
#include "libs/business_model/content/qxtraincontent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/libs/business_model/content/qxtraintest.h"

namespace {

using traintest::Listeners;

class TrainContentTest : public bmtest::ServerTest {
 protected:
  // The count is the total in l.calls, so a test that does not clear the list has to ask for a
  // higher number. A refused request fails without waiting.
  bool Done(bool sent, size_t n = 1) { return sent && traintest::WaitCalls(l, n); }
  // Writes each arrangement as classid/id:score,credit, for example "t-1/a-1:5,2". A row the
  // getter refuses is left out, so it shows up as a shorter list.
  static std::vector<std::string> Rows(QXTrainContenthandler& h) {
    std::vector<std::string> out;
    for (int i = 0; i < h.GetArrangementItemCount(); ++i) {
      TTrainArrangement a;
      if (h.GetArrangementItem(i, a))
        out.push_back(a.classid + "/" + a.id + ":" + std::to_string(a.score) + "," + std::to_string(a.credit));
    }
    return out;
  }
  Listeners l;
};

TEST_F(TrainContentTest, AClassWithItsArrangement) {
  QXTrainContenthandler h;
  // The same object is given for both listener roles. The recorded prefix tells them apart: class
  // details arrive as "update" and sign-up answers as "simple".
  h.SetListener(&l, &l);
  ASSERT_TRUE(Done(h.GetTrainContent("t-1")));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(server.LastRequest().Param("id"), "t-1");
  TTrainContentItem c;
  ASSERT_TRUE(h.GetTrainContentItem(c));
  EXPECT_EQ(c.purpose, "提升管理能力");
  EXPECT_EQ(c.evaluateid, "ev-1");
  EXPECT_EQ(c.roompwd, "Room-Secret-1");
  EXPECT_EQ(Rows(h), (std::vector<std::string>{"t-1/a-1:5,2", "t-1/a-2:0,0"}));
  // A failed getter must leave the caller's object as it was, which the preset course name makes
  // visible.
  TTrainArrangement untouched;
  untouched.course = "mine";
  EXPECT_FALSE(h.GetArrangementItem(2, untouched));
  EXPECT_FALSE(h.GetArrangementItem(-1, untouched));
  EXPECT_EQ(untouched.course, "mine");
  h.SetEvaluateID("");
  // The change is made to the item held by the handler, so it has to be fetched again to be seen
  // in c.
  h.GetTrainContentItem(c);
  EXPECT_EQ(c.evaluateid, "");

  // Two classes in one reply: the later wins field by field, the rows of both are listed.
  server.SetVariant("1010", "two");
  // The first answer is still in the list, so the second one brings the total to 2.
  ASSERT_TRUE(Done(h.GetTrainContent("t-1"), 2));
  h.GetTrainContentItem(c);
  EXPECT_EQ(c.id, "t-2");
  EXPECT_EQ(c.organizer, "乙");
  EXPECT_EQ(c.address, "上海");
  // Row a-2 of the first reply is gone and a-1 now reads 0,0, so a new reply replaces the earlier
  // rows instead of adding to them.
  EXPECT_EQ(Rows(h), (std::vector<std::string>{"t-1/a-1:0,0", "t-2/b-1:3,0"}));
}

TEST_F(TrainContentTest, SignUpAnswers) {
  struct Case { const char* name; std::string body; std::string expect; };
  // Code 42, signed up before, counts as success. Codes 41 and 43 get results of their own, -19
  // and -43, and 5 becomes the general -1. The command is checked before the code, so 42 in a
  // reply to 2112 gives 7 and not 0.
  const Case kCases[] = {
      {"signed up", Reply(1030, 0), "simple:0"},
      {"no online sign-up", Reply(1030, 41), "simple:-19"},
      {"signed up before", Reply(1030, 42), "simple:0"},
      {"waiting list", Reply(1030, 43), "simple:-43"},
      {"other error", Reply(1030, 5), "simple:-1"},
      {"another command", Reply(1010, 0), "simple:7"},
      {"another command with a sign-up code", Reply(2112, 42), "simple:7"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    QXTrainContenthandler h;
    h.SetListener(&l, &l);
    l.calls.clear();
    server.SetReply("1030", k.body);
    ASSERT_TRUE(Done(h.SignUpTrain("t-1", nullptr, nullptr)));
    EXPECT_EQ(l.calls, std::vector<std::string>{k.expect});
    qx::test::RecordedRequest r = server.LastRequest();
    // Null coordinates are still sent, as parameters with empty values.
    EXPECT_TRUE(r.HasParam("latitude"));
    EXPECT_TRUE(r.HasParam("longitude"));
    EXPECT_EQ(r.Param("latitude"), "");
    EXPECT_EQ(r.Param("longitude"), "");
  }
  QXTrainContenthandler h;
  h.SetListener(&l, &l);
  server.ClearReplies();
  l.calls.clear();
  // The id contains text that looks like a second id parameter. It has to arrive as one value,
  // which requires encoding it.
  ASSERT_TRUE(Done(h.SignUpTrain("t-1&id=t-2", "31.2", "121.5")));
  qx::test::RecordedRequest r = server.LastRequest();
  EXPECT_EQ(r.Param("id"), "t-1&id=t-2");
  EXPECT_EQ(r.Param("latitude"), "31.2");
  EXPECT_EQ(r.Param("longitude"), "121.5");
}

TEST_F(TrainContentTest, RefusedAndFailedRequests) {
  QXTrainContenthandler h;
  h.SetListener(&l, &l);
  // These are tried while online, so it is the empty or null id that gets them refused.
  EXPECT_FALSE(h.GetTrainContent(""));
  EXPECT_FALSE(h.SignUpTrain(nullptr, "", ""));
  QXGlobal::TheOne()->SetOffline(1);
  size_t requests = server.RequestCount();
  // Offline, this handler refuses the call outright and the listener hears nothing. QXRecommend
  // differs: it accepts the request and reports RESULT_OFFLINE.
  EXPECT_FALSE(h.GetTrainContent("t-1"));
  EXPECT_FALSE(h.SignUpTrain("t-1", "", ""));
  EXPECT_EQ(server.RequestCount(), requests);
  QXGlobal::TheOne()->SetOffline(0);

  struct Case { const char* name; std::string body; std::string expect; };
  const Case kCases[] = {
      {"server error", Reply(1010, -1), "update:-1"},
      {"no class", Reply(1010, 0), "update:4"},
      {"another command", Reply(2123, 0, "", "<item id='x'/>"), "update:7"},
  };
  // This good reply leaves two arrangements, which the failing replies below must not remove.
  // New-content notices behave the other way and drop their items on failure.
  ASSERT_TRUE(Done(h.GetTrainContent("t-1")));
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    l.calls.clear();
    server.SetReply("1010", k.body);
    ASSERT_TRUE(Done(h.GetTrainContent("t-1")));
    EXPECT_EQ(l.calls, std::vector<std::string>{k.expect});
    EXPECT_EQ(h.GetArrangementItemCount(), 2);  // what the good reply left
  }
  l.calls.clear();
  server.FailCommand("1010", qx::test::Fault::Status(500));
  ASSERT_TRUE(Done(h.GetTrainContent("t-1")));
  // An HTTP failure is reported as 2, distinct from the -1 for an error code inside a reply.
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:2"});
}

TEST_F(TrainContentTest, Lecturers) {
  // The record sends its own request and fills its own fields, so the object must stay alive until
  // the answer has come.
  TrainLecturerItem lecturer;
  lecturer.SetListener(&l);
  ASSERT_TRUE(Done(lecturer.RequestInfo("l-1")));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(lecturer.name, "张老师");
  EXPECT_EQ(lecturer.rank, "高级讲师");
  TrainLecturerItem copy(lecturer);
  EXPECT_EQ(copy.description, "二十年经验");

  struct Case { const char* name; std::string body; std::string expect; };
  // The reply to another command carries a name, "x", which must not end up in the record. The
  // command is therefore checked before any field is written.
  const Case kCases[] = {
      {"no lecturer", Reply(2123, 0), "update:4"},
      {"server error", Reply(2123, -3), "update:-1"},
      {"another command", Reply(1010, 0, "", "<item name='x'/>"), "update:7"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    l.calls.clear();
    server.SetReply("2123", k.body);
    // The same lecturer is used for all cases, so the name from the first good reply has to
    // outlast three failures in a row.
    ASSERT_TRUE(Done(lecturer.RequestInfo("l-1")));
    EXPECT_EQ(l.calls, std::vector<std::string>{k.expect});
    EXPECT_EQ(lecturer.name, "张老师");  // unchanged
  }
  EXPECT_FALSE(lecturer.RequestInfo(""));
}

}  // namespace
