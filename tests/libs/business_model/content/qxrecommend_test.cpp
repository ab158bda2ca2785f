// Recommendations against the loopback server: the groups by kind and course category, the
// getters the home tab reads, and every failure leaving no groups.
#include "libs/business_model/content/qxrecommend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/libs/business_model/bmtest.h"

namespace {

using bmtest::Finish;

// Tests create their QXRecommend as a local, so it is destroyed before the fixture's finish, to
// which it holds a pointer.
class RecommendTest : public bmtest::ServerTest {
 protected:
  bool Ask(QXRecommend& r, const char* variant) {
    server.SetVariant("201", variant);
    r.SetListener(&finish);
    // The count is taken before Request so that a result reported during the call itself is also
    // noticed. Results pile up over several calls, which is why callers look at the last one or
    // compare the whole list.
    size_t before = finish.results.size();
    return r.Request() && qx::RunLoop::Main().RunUntil([&] { return finish.results.size() > before; }, 10);
  }
  // Writes the groups in order as type/categoryname:ids, so a course group A with entries c1 and
  // c2 becomes "course/A:c1,c2". A kind without a category leaves nothing after the slash, as in
  // "train/:t1".
  static std::string Describe(QXRecommend& r) {
    std::string out;
    for (int i = 0; i < r.GetItemCount(); ++i) {
      TRootItem group;
      TRootItem* g = &group;
      if (!r.GetItem(i, g)) return "<missing group>";
      out += (i ? " " : "") + g->type + "/" + g->categoryname + ":";
      for (int j = 0; j < g->GetItemCount(); ++j) {
        TRecommendItem e;
        g->GetItem(j, e);
        out += (j ? "," : "") + e.id;
      }
    }
    return out;
  }
  Finish finish;
};

TEST_F(RecommendTest, EntriesAreGroupedByKindAndCourseCategory) {
  QXRecommend r;
  ASSERT_TRUE(Ask(r, ""));
  EXPECT_EQ(finish.results, std::vector<int>{RESULT_OK});
  EXPECT_EQ(server.LastRequest().Command(), "201");
  // A course category named like a news category stays a course group of its own.
  EXPECT_EQ(Describe(r),
            "news/Hot:n1,n2 course/A:c1,c2 course/B:c3 course/Hot:c4 train/:t1 survey/:s1 exam/:e1 Course/A:c5");
  struct Case { const char* name; int got; int expect; };
  // The three course groups are A, B and Hot; "Course/A" differs in case and is not counted. The
  // survey count is 3 although its group lists the single entry s1, so it is not the number of
  // entries. An exam group without a count gives 0.
  const Case kCases[] = {
      {"course groups (exact type)", r.GetCourseItemCount(), 3},
      {"first news group", r.GetNewsItemIndex(0), 0},
      {"no second news group", r.GetNewsItemIndex(1), -1},
      {"train group", r.GetTrainItemIndex(), 4},
      {"survey count", r.GetSurveyItemCount(), 3},
      {"exam without a count", r.GetExamItemCount(), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expect);
  }

  // GetItem fills the object that g points to, so the results are read from group afterwards.
  TRootItem group;
  TRootItem* g = &group;
  ASSERT_TRUE(r.GetItem(4, g));
  EXPECT_EQ(group.type, "train");
  TRecommendItem t;
  ASSERT_TRUE(group.GetItem(0, t));
  const std::vector<std::string> fields = {t.organizer, t.object, t.business, t.category, t.state,
                                           t.flag, t.address, t.roomjid, t.roomid, t.roompwd};
  EXPECT_EQ(fields, (std::vector<std::string>{"HR", "all staff", "sales", "skills", "1", "train", "Room 1",
                                               "t1@conference.example", "r1", "pw1"}));
  ASSERT_TRUE(r.GetItem(1, g));
  EXPECT_EQ(group.categoryid, "k1");
  ASSERT_TRUE(group.GetItem(0, t));
  EXPECT_EQ(t.title, "领导力");
  EXPECT_EQ(t.image, "http://img.example/c1.png");
  // Group 1 holds c1 and c2, so index 2 is past its end. As group held the train entry before,
  // this also shows that a refill replaces old entries rather than adding to them.
  EXPECT_FALSE(group.GetItem(2, t));

  TRootItem* none = nullptr;
  EXPECT_FALSE(r.GetItem(0, none));
  // There are eight groups, so 8 is the first index out of range.
  EXPECT_FALSE(r.GetItem(8, g));
  EXPECT_FALSE(r.GetItem(-1, g));
}

TEST_F(RecommendTest, FailuresLeaveNoGroups) {
  struct Case { const char* name; const char* variant; int status; bool offline; int expect; };
  // An empty reply counts as success and still leaves no groups, so RESULT_OK does not promise
  // that there is something to show.
  const Case kCases[] = {
      {"empty reply", "empty", 0, false, RESULT_OK},
      {"server error", "error", 0, false, RESULT_FAILED},
      {"another command", "other", 0, false, RESULT_OTHER_COMMAND},
      {"HTTP failure", "", 500, false, RESULT_TIMEOUT},
      {"offline", "", 0, true, RESULT_OFFLINE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXRecommend r;
    ASSERT_TRUE(Ask(r, ""));
    // The eight groups of a good answer must be there first, or the zero below would prove nothing
    // about clearing.
    ASSERT_EQ(r.GetItemCount(), 8);
    if (c.status) server.FailCommand("201", qx::test::Fault::Status(c.status));
    // The offline switch is global. It is set after the good request, which needs the server, and
    // reset before the next case begins.
    QXGlobal::TheOne()->SetOffline(c.offline ? 1 : 0);
    ASSERT_TRUE(Ask(r, c.variant));
    QXGlobal::TheOne()->SetOffline(0);
    EXPECT_EQ(finish.results.back(), c.expect);
    EXPECT_EQ(r.GetItemCount(), 0);
    // A missing group gives -1, whereas a group that is present but has no count gives 0, as the
    // exam group does above.
    EXPECT_EQ(r.GetSurveyItemCount(), -1);
    EXPECT_EQ(r.GetTrainItemIndex(), -1);
  }
}

TEST_F(RecommendTest, ARequestInFlightRefusesAnother) {
  QXRecommend r;
  ASSERT_TRUE(Ask(r, ""));
  ASSERT_EQ(r.GetItemCount(), 8);
  server.FailCommand("201", qx::test::Fault::Silence());
  ASSERT_TRUE(r.Request());
  // Waiting for the second arrival makes sure the unanswered request is really at the server, so
  // the count of 2 below shows that the refused one was not sent.
  ASSERT_TRUE(server.WaitForRequests(2, std::chrono::seconds(10)));
  EXPECT_FALSE(r.Request());
  EXPECT_EQ(server.RequestCount(), 2u);
  r.Cancel();  // nothing is reported for a cancelled request
  ASSERT_TRUE(Ask(r, ""));
  // Three requests were accepted but two results arrived: one before the cancelled request and one
  // after it. The last Ask also shows that Cancel makes the object ready for a new request.
  EXPECT_EQ(finish.results, (std::vector<int>{RESULT_OK, RESULT_OK}));
  EXPECT_EQ(r.GetItemCount(), 8);
  r.SetListener(nullptr);
}

}  // namespace
