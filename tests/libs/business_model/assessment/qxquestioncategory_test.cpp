// The wrong-question category tree against the loopback server: pruning, depth, cut texts,
// results and the bound on nesting.
#include "libs/business_model/assessment/qxquestioncategory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libs/business_model/qxglobal.h"
#include "tests/libs/business_model/assessment/assesstest.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using assesstest::Listeners;

// Builds a chain in which each item holds the next one. All opening tags come first, then as many
// closing tags, so the result is well formed. Nested(2, a) gives L0 with L1 inside, both carrying
// the same attributes.
std::string Nested(int levels, const char* attrs) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<item id=\"L" + std::to_string(i) + "\" " + attrs + ">";
  for (int i = 0; i < levels; ++i) s += "</item>";
  return s;
}

// The root carries the right command number and errno 0, so the open tags alone set this body
// apart from an ordinary reply.
std::string Unclosed(int n) {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"700\" errno=\"0\">";
  for (int i = 0; i < n; ++i) s += "<a>";
  return s;
}

// Follows the first child only, so it measures the whole tree just for chains such as those Nested
// builds. The node passed in counts as 1 and null gives 0.
int Depth(const QXQuestionCategoryItem* n) {
  int d = 0;
  for (; n; n = n->GetChildItem(0)) ++d;
  return d;
}

class QuestionCategoryTest : public bmtest::ServerTest {
 protected:
  // Gives the result the listener received, or 100 when Update refuses and 101 when no result
  // comes in time. The count is taken before Update, because offline the result arrives before the
  // call returns.
  int Load(QXQuestionCategory& c, const std::string& body) {
    server.SetReply("700", body);
    const size_t before = l.Total();
    if (!c.Update()) return 100;
    if (!l.Wait(before + 1)) return 101;
    return l.lists.back();
  }
  Listeners l;
};

TEST_F(QuestionCategoryTest, CategoriesWithoutWrongAnswersHideTheirSubtrees) {
  QXQuestionCategory c(&l);
  EXPECT_EQ(c.TopItemCount(), 0);
  EXPECT_EQ(c.GetTopItem(0), nullptr);
  // Traced by wrongcount: a (3) stays, a1 (0) goes and takes a11 (5) with it, a2 (1) stays, b (0)
  // goes with b1. The last item has no id but a wrongcount of 2, so it stays with an empty id, and
  // its questioncount "x" reads as 0. That leaves two top items.
  const std::string items =
      "<item id=\"a\" title=\"A\" questioncount=\"9\" uncompletecount=\"2\" wrongcount=\"3\">"
      "<item id=\"a1\" wrongcount=\"0\"><item id=\"a11\" wrongcount=\"5\"/></item>"
      "<item id=\"a2\" wrongcount=\"1\"/></item>"
      "<item id=\"b\" wrongcount=\"0\"><item id=\"b1\" wrongcount=\"4\"/></item>"
      "<item wrongcount=\"2\" questioncount=\"x\"/>";
  ASSERT_EQ(Load(c, Reply(700, 0, "", items)), 0);
  EXPECT_EQ(server.LastRequest().Command(), "700");
  ASSERT_EQ(c.TopItemCount(), 2);
  const QXQuestionCategoryItem* a = c.GetTopItem(0);
  EXPECT_STREQ(a->id, "a");
  EXPECT_STREQ(a->title, "A");
  EXPECT_EQ(a->questioncount, 9);
  EXPECT_EQ(a->uncompletecount, 2);
  ASSERT_EQ(a->ChildItemCount(), 1);
  EXPECT_STREQ(a->GetChildItem(0)->id, "a2");
  EXPECT_EQ(a->GetChildItem(1), nullptr);
  EXPECT_STREQ(c.GetTopItem(1)->id, "");
  EXPECT_EQ(c.GetTopItem(1)->questioncount, 0);
  EXPECT_EQ(c.GetTopItem(2), nullptr);
}

TEST_F(QuestionCategoryTest, ResultsAndFailuresKeepTheTree) {
  QXQuestionCategory c(&l);
  ASSERT_EQ(Load(c, Reply(700, 0, "", "<item id=\"keep\" wrongcount=\"1\"/>")), 0);
  struct Case {
    const char* name;
    std::string body;
    int expect;
  };
  // A tree that still shows "keep" after each body proves that a refused reply is not applied, not
  // even in part.
  const Case kCases[] = {
      {"server error", Reply(700, 5, "", "<item id=\"x\" wrongcount=\"1\"/>"), -1},
      {"another command", Reply(701, 0, "", "<item id=\"x\" wrongcount=\"1\"/>"), 7},
      {"errno not whole", "<root no=\"700\" errno=\"zero\"><item id=\"x\"/></root>", 2},
      {"ten thousand levels", Reply(700, 0, "", Nested(10000, "wrongcount=\"1\"")), 2},
      {"fifty thousand unclosed", Unclosed(50000), 2},
  };
  for (const Case& c2 : kCases) {
    SCOPED_TRACE(c2.name);
    EXPECT_EQ(Load(c, c2.body), c2.expect);
    ASSERT_EQ(c.TopItemCount(), 1);
    EXPECT_STREQ(c.GetTopItem(0)->id, "keep");
  }
  // This reply is accepted, so unlike the failures above it does replace the tree. Its one item is
  // pruned, and the empty outcome is reported as 4.
  EXPECT_EQ(Load(c, Reply(700, 0, "", "<item id=\"z\" wrongcount=\"0\"/>")), 4);
  EXPECT_EQ(c.TopItemCount(), 0);
  QXGlobal::TheOne()->SetOffline(1);
  const size_t before = l.Total();
  ASSERT_TRUE(c.Update());
  ASSERT_EQ(l.Total(), before + 1) << "offline answers before returning";
  EXPECT_EQ(l.lists.back(), 8);
}

TEST_F(QuestionCategoryTest, DepthFollowsTheReplyWithinTheBound) {
  QXQuestionCategory c(&l);
  ASSERT_EQ(Load(c, Reply(700, 0, "", Nested(5, "wrongcount=\"1\""))), 0);
  EXPECT_EQ(Depth(c.GetTopItem(0)), 5);
  // 200 levels are parsed and cut at the bound with result 0, while the 10000 levels of the test
  // above are refused as a whole.
  ASSERT_EQ(Load(c, Reply(700, 0, "", Nested(200, "wrongcount=\"1\""))), 0);
  EXPECT_EQ(Depth(c.GetTopItem(0)), QXQuestionCategory::kMaxDepth);
}

TEST_F(QuestionCategoryTest, LongTextsAreCutBetweenCharacters) {
  std::string id;
  for (int i = 0; i < 23; ++i) id += "类";  // 69 bytes
  id += "x";
  QXQuestionCategory c(&l);
  const std::string item =
      "<item id=\"" + id + "\" title=\"" + id + id + "\" wrongcount=\"1\"/>";
  ASSERT_EQ(Load(c, Reply(700, 0, "", item)), 0);
  // 63 bytes are 21 whole characters of three bytes. The title holds 140 bytes: 70 for the first
  // copy, then 9 characters make 97, and a tenth would end at 100.
  EXPECT_EQ(std::strlen(c.GetTopItem(0)->id), 63u);
  EXPECT_EQ(std::strlen(c.GetTopItem(0)->title), 97u) << "70 bytes, then 9 whole characters";
  EXPECT_EQ(std::string(c.GetTopItem(0)->id), id.substr(0, 63));
}

TEST_F(QuestionCategoryTest, BusyUpdateSendsNothing) {
  QXQuestionCategory c(&l);
  server.FailCommand("700", qx::test::Fault::Silence());
  ASSERT_TRUE(c.Update());
  // The first request must have reached the server before the second call, or the count of 1 below
  // would depend on timing.
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
  EXPECT_FALSE(c.Update());
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(l.Total(), 0u);
}

}  // namespace
