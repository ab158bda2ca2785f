// Question detail against the loopback server: answers paged and cached in "AnswerList" with
// the best answer apart, the best answer belonging to the question shown, and best-answer and
// like requests that leave the answers' paging alone.
#include "libs/business_model/assessment/qxquestiondetail.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "tests/libs/business_model/assessment/assesstest.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using assesstest::Listeners;

// Ids run from prefix+from to prefix+(from+n-1): Answers("a", 31, 10) gives a31 to a40, which
// continues a first page of a1 to a30 without overlap.
std::string Answers(const std::string& prefix, int from, int n) {
  std::string s;
  for (int i = from; i < from + n; ++i)
    s += "<item id=\"" + prefix + std::to_string(i) + "\" answer=\"a\" pv=\"1\"/>";
  return s;
}

// Each answer lacks something different: a1 has a user name but no full name, a2 is flagged and
// has a picture url, and a3 has only a thumbnail url.
const char kThree[] =
    "<item id=\"a1\" answer=\"one\" answerer_username=\"u1\"/>"
    "<item id=\"a2\" answer=\"two\" answerflag=\"1\" answerer_fullname=\"Two\"><pic url=\"p\"/>"
    "</item><item id=\"a3\" answer=\"three\"><pic thumburl=\"t\"/></item>";

class QuestionDetailTest : public bmtest::ServerTest {
 protected:
  template <typename F>
  int Run(F ask) { return l.Run(ask); }
  std::string Ids() { return assesstest::Ids<TAnswerItem>(detail); }
  // Counts the stored rows past the object under test. The flagged answer is a row too, so kThree
  // gives 3 rows while Ids lists two.
  int Rows(const char* question) {
    return assesstest::CountRows("SELECT COUNT(*) FROM AnswerList WHERE questionid = ?", question);
  }
  Listeners l;
  // Declared after the listeners because members are destroyed in reverse order: the object goes
  // first, while the listeners it points to still exist.
  QXQuestionDetail detail{&l, &l, &l};
};

TEST_F(QuestionDetailTest, TheFlaggedAnswerIsHeldApart) {
  server.SetReply("930", Reply(930, 0, "", kThree));
  ASSERT_EQ(Run([&] { return detail.GetDetail("Q&1"); }), 0);
  const qx::test::RecordedRequest r = server.LastRequest();
  EXPECT_EQ(r.Param("questionid"), "Q&1");
  // The & inside the id has to travel as %26, or the server would read the id as "Q" followed by
  // another parameter.
  EXPECT_NE(r.query.find("no=930&&questionid=Q%261&pageno=1&pagesize=30"), std::string::npos)
      << r.query;
  EXPECT_EQ(Ids(), "a1,a3");
  EXPECT_TRUE(detail.HasAnswerFlag());
  TAnswerItem best;
  // 1 means an answer is held apart and was copied out; the end of this test shows 2 when there is
  // none.
  EXPECT_EQ(detail.GetHasFlagAnswerItem(best), 1);
  EXPECT_STREQ(best.GetAnswerItemID(), "a2");
  EXPECT_STREQ(best.GetAnswerItemFullName(), "Two");
  EXPECT_STREQ(best.GetAnswerItemPicurl(), "p");
  TAnswerItem a;
  ASSERT_TRUE(detail.GetItem(0, a));
  // Without a full name in the reply the user name is shown instead. There is no such fallback for
  // pictures: a3's picture url stays empty beside its thumbnail.
  EXPECT_STREQ(a.GetAnswerItemFullName(), "u1");
  ASSERT_TRUE(detail.GetItem(1, a));
  EXPECT_STREQ(a.GetAnswerItemPicurl(), "");
  EXPECT_STREQ(a.GetAnswerItemThumburl(), "t");
  EXPECT_EQ(Rows("Q&1"), 3);

  // Another question without a flagged answer shows none.
  server.SetReply("930", Reply(930, 0, "", Answers("b", 1, 2)));
  ASSERT_EQ(Run([&] { return detail.GetDetail("Q2"); }), 0);
  EXPECT_FALSE(detail.HasAnswerFlag());
  EXPECT_EQ(Ids(), "b1,b2");
  EXPECT_EQ(Rows("Q&1"), 3) << "each question keeps its own rows";

  // Only flag 1 marks the best answer here. An answer flagged 2 is neither listed nor held apart,
  // so the question ends up empty with result 4.
  server.SetReply("930", Reply(930, 0, "", "<item id=\"only\" answerflag=\"2\"/>"));
  EXPECT_EQ(Run([&] { return detail.GetDetail("Q3"); }), 4);
  EXPECT_EQ(detail.GetItemCount(), 0);
  EXPECT_EQ(detail.GetHasFlagAnswerItem(best), 2);
}

TEST_F(QuestionDetailTest, AFailedRefreshKeepsTheCachedAnswers) {
  server.SetReply("930", Reply(930, 0, "", kThree));
  ASSERT_EQ(Run([&] { return detail.GetDetail("A"); }), 0);
  server.FailCommand("930", qx::test::Fault::Status(500));
  EXPECT_EQ(Run([&] { return detail.GetDetail("A"); }), -1);
  EXPECT_EQ(Rows("A"), 3);

  QXGlobal::TheOne()->SetOffline(1);
  // Both rounds are answered from the cache. The second shows that the list is rebuilt on each
  // load and not appended to, and that the flagged answer is found again from its stored row.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Run([&] { return detail.GetDetail("A"); }), 0);
    EXPECT_EQ(Ids(), "a1,a3") << "never listed twice";
    EXPECT_TRUE(detail.HasAnswerFlag());
  }
  // A question with no cached rows gives 1 offline, and the best answer of the question shown
  // before is dropped.
  EXPECT_EQ(Run([&] { return detail.GetDetail("unknown"); }), 1);
  EXPECT_FALSE(detail.HasAnswerFlag());
}

TEST_F(QuestionDetailTest, ALikeSetsTheCountAndLoadMoreGoesOn) {
  // 30 of 40 answers arrive, so one more page is left for RequestMore after the likes.
  server.SetReply("930", Reply(930, 0, "totalcount=\"40\" pageno=\"1\"", Answers("a", 1, 30)));
  ASSERT_EQ(Run([&] { return detail.GetDetail("Q"); }), 0);
  server.SetReply("932", Reply(932, 0, "pv=\"7\""));
  ASSERT_TRUE(detail.LikeAnswer("Q", "a2"));
  EXPECT_FALSE(detail.SetBestAnswer("Q", "a3")) << "one action at a time";
  ASSERT_TRUE(l.Wait(2));
  // A rating pair is the new count, then the result. The wait was for 2 because the list result of
  // GetDetail is counted too.
  EXPECT_EQ(l.ratings, (std::vector<std::pair<int, int>>{{7, 0}}));
  EXPECT_EQ(server.LastRequest().Param("answerid"), "a2");
  TAnswerItem a;
  ASSERT_TRUE(detail.GetItem(1, a));
  EXPECT_EQ(a.pv, 7);
  EXPECT_EQ(a.isliked, 1);

  // On failure the count in the reply is ignored: the listener gets 0 with error 3, and the answer
  // keeps its 7, as the last check shows.
  server.SetReply("932", Reply(932, 3, "pv=\"9\""));
  ASSERT_TRUE(detail.LikeAnswer("Q", "a2"));
  ASSERT_TRUE(l.Wait(3));
  EXPECT_EQ(l.ratings.back(), std::make_pair(0, 3));

  server.SetReply("930", Reply(930, 0, "totalcount=\"40\" pageno=\"2\"", Answers("a", 31, 10)));
  // The likes in between must not disturb the page position: page 2 is appended, giving 30 + 10 =
  // 40 both in the list and in the cache.
  ASSERT_EQ(Run([&] { return detail.RequestMore(); }), 0);
  EXPECT_EQ(detail.GetItemCount(), 40);
  EXPECT_EQ(Rows("Q"), 40);
  ASSERT_TRUE(detail.GetItem(1, a));
  EXPECT_EQ(a.pv, 7) << "the like reached the cache too";
}

TEST_F(QuestionDetailTest, MakingAnAnswerTheBestMovesIt) {
  server.SetReply("930", Reply(930, 0, "", kThree));
  ASSERT_EQ(Run([&] { return detail.GetDetail("Q"); }), 0);
  server.SetReply("931", Reply(931, 0));
  ASSERT_TRUE(detail.SetBestAnswer("Q", "a3"));
  ASSERT_TRUE(l.Wait(2));
  EXPECT_EQ(l.simple, std::vector<int>{0});
  // In memory a3 leaves the list and takes the place held apart, while the former best a2 is not
  // put back. The reload from the cache below lists a2 again.
  EXPECT_EQ(Ids(), "a1");
  TAnswerItem best;
  detail.GetHasFlagAnswerItem(best);
  EXPECT_EQ(best.id, "a3");

  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_EQ(Run([&] { return detail.GetDetail("Q"); }), 0);
  detail.GetHasFlagAnswerItem(best);
  EXPECT_EQ(best.id, "a3") << "the cache has one best answer";
  EXPECT_EQ(Ids(), "a1,a2");
  // Offline the call is still accepted, and its result 8 is there before it returns, so no wait is
  // needed.
  ASSERT_TRUE(detail.SetBestAnswer("Q", "a1"));
  EXPECT_EQ(l.simple.back(), 8);
}

TEST_F(QuestionDetailTest, BusyLoadingRefusesAnotherQuestion) {
  server.FailCommand("930", qx::test::Fault::Silence());
  server.SetReply("930", Reply(930, 0, "", kThree));
  ASSERT_TRUE(detail.GetDetail("Q"));
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
  EXPECT_FALSE(detail.GetDetail("R"));
  // The refused call must not change the question being loaded, or the pending reply would be
  // filed under R.
  EXPECT_EQ(detail.QuestionId(), "Q");
  EXPECT_FALSE(detail.GetDetail(""));
  // Cancelling drops the silent request without telling the listeners.
  detail.Cancel();
  EXPECT_EQ(l.Total(), 0u);
}

}  // namespace
