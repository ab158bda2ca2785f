// One of the user's training classes in detail: particulars and activity rows, against the
// loopback server.
#include "libs/business_model/content/qxmytrainhandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/libs/business_model/content/qxtraintest.h"

namespace {

using traintest::Listeners;

class MyTrainDetailTest : public bmtest::ServerTest {
 protected:
  bool Done(bool sent, size_t n = 1) { return sent && traintest::WaitCalls(l, n); }
  Listeners l;
};

TEST_F(MyTrainDetailTest, RowsOfTheLastReply) {
  QXMyTrainhandler h;
  h.SetListener(&l);
  ASSERT_TRUE(Done(h.GetTrainContent("m-1")));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  ASSERT_EQ(h.GetActivityItemCount(), 2);
  MyTrainActivityItem a;
  ASSERT_TRUE(h.GetActivityItem(1, a));
  EXPECT_EQ(a.classid, "m-1");
  EXPECT_EQ(a.lecturerid, "");
  EXPECT_EQ(a.score, 0);
  EXPECT_FALSE(h.GetActivityItem(-1, a));
  EXPECT_FALSE(h.GetActivityItem(2, a));

  server.SetVariant("2121", "second");
  ASSERT_TRUE(Done(h.GetTrainContent("m-1"), 2));
  ASSERT_EQ(h.GetActivityItemCount(), 1);
  ASSERT_TRUE(h.GetActivityItem(0, a));
  EXPECT_EQ(a.courseid, "c-3");
  MyTrainContentItem c;
  h.GetTrainContentItem(c);
  EXPECT_EQ(c.evaluateid, "ev-1");  // kept from the first reply
  EXPECT_EQ(c.tablist, "info,course");

  struct Case { const char* name; std::string body; std::string expect; };
  const Case kCases[] = {
      {"server error", Reply(2121, -31), "update:-1"},
      {"no class", Reply(2121, 0), "update:4"},
      {"another command", Reply(2120, 0, "", "<item id='x'/>"), "update:7"},
      // Whose reply it is comes first, as in every handler: an error in it is not ours.
      {"another command's error", Reply(2120, -31), "update:7"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    l.calls.clear();
    server.SetReply("2121", k.body);
    ASSERT_TRUE(Done(h.GetTrainContent("m-1")));
    EXPECT_EQ(l.calls, std::vector<std::string>{k.expect});
    EXPECT_EQ(h.GetActivityItemCount(), 1);
  }
  QXGlobal::TheOne()->SetOffline(1);
  EXPECT_FALSE(h.GetTrainContent("m-1"));
}

}  // namespace
