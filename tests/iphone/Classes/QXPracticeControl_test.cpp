// The practice list against the loopback server: its own first request, status lines, the
// class list, offline rows from the local table, what a tapped row opens with.
#include "iphone/Classes/QXPracticeControl.h"

#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "libs/business_model/assessment/qxexerciselist.h"
#include "libs/business_model/qxglobal.h"
#include "tests/iphone/Classes/examliststest.h"

namespace exam_test {
namespace {

using namespace qx::ui;
using Dic = std::map<std::string, std::string>;

// Builds a successful answer, errno 0, for the given command. With no items it is still a success,
// which the empty list test relies on.
std::string Reply(const char* no, const std::string& items) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"") + no +
         "\" errno=\"0\">" + items + "</root>";
}

// The rows carry what is left to do, so the done count is a difference: 20 - 5 = 15 for P1 and 4 -
// 4 = 0 for P2. P1's usercompletecount of 9 is a separate figure and must not show up as the done
// count.
const char kSets[] =
    "<item id=\"P1\" title=\"安全练习\" questioncount=\"20\" uncompletecount=\"5\" desc=\"基础\" "
    "category=\"安全\" usercompletecount=\"9\" pubdate=\"2026-12-02\"/>"
    "<item id=\"P2\" title=\"Basics\" questioncount=\"4\" uncompletecount=\"4\" desc=\"\" "
    "category=\"通用\" usercompletecount=\"0\" pubdate=\"2026-12-03\"/>";

using PracticeTest = ExamListTest;

TEST_F(PracticeTest, CreatingTheListAsksAtOnceAndShowsCounts) {
  server_.SetReply("711", Reply("711", kSets));
  auto list = Place<QXPracticeControl>();
  ASSERT_TRUE(Settled(*list));
  // Nothing here called startFlash, so the one request comes from creating the list.
  EXPECT_EQ(1, Requests("711"));
  EXPECT_EQ(0, list->flashCount);
  ASSERT_EQ(2, list->numberOfRowsInSection(*list->table(), 0));
  struct Case { const char* name; int row; std::string title, status; };
  const Case kCases[] = {
      {"partly done", 0, "安全练习", QXExamAreaList::Format("exam_exercise_detail", {"20", "15"})},
      {"untouched", 1, "Basics", QXExamAreaList::Format("exam_exercise_detail", {"4", "0"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.title, Text(*list, c.row, QXExamAreaList::kTitleTag));
    EXPECT_EQ(c.status, Text(*list, c.row, QXExamAreaList::kStatusTag));
    EXPECT_TRUE(Highlighted(*list, c.row).empty());
  }
  // The expected texts above are built with the same Format as the list's, so a Format that lost
  // its arguments would match itself. Looking for the plain numbers rules that out.
  EXPECT_NE(std::string::npos, Text(*list, 0, QXExamAreaList::kStatusTag).find("20"));
  EXPECT_NE(std::string::npos, Text(*list, 0, QXExamAreaList::kStatusTag).find("15"));
}

TEST_F(PracticeTest, AClassIdTakesEffectFromTheNextRefresh) {
  server_.SetReply("2126", Reply("2126", kSets));
  auto list = Place<QXPracticeControl>();
  // Set while the first request is still under way, which therefore stays a 711. The blank and the
  // ampersand check that the id reaches the server unharmed by the encoding of the request.
  list->setTrainID("T1 & co");
  // A refresh asked for while the first one loads starts nothing.
  list->startFlash();
  ASSERT_TRUE(Settled(*list));
  EXPECT_EQ(1, Requests("711"));
  EXPECT_EQ(0, Requests("2126"));
  list->startFlash();
  ASSERT_TRUE(Settled(*list));
  ASSERT_EQ(1, Requests("2126"));
  EXPECT_EQ("T1 & co", server_.LastRequest().Param("id"));
  EXPECT_EQ(2, list->numberOfRowsInSection(*list->table(), 0));
  // A commit through the answering screen refreshes it too.
  list->willRershTableListView();
  ASSERT_TRUE(Settled(*list));
  EXPECT_EQ(2, Requests("2126"));
}

TEST_F(PracticeTest, OfflineShowsTheStoredSetsWithoutAnError) {
  server_.SetReply("711", Reply("711", kSets));
  {
    // The online list is there only to fill the local table, and it is removed so that the offline
    // list below has to read the rows from there.
    auto online = Place<QXPracticeControl>();
    ASSERT_TRUE(Settled(*online));
    online->removeFromSuperview();
  }
  tool::removeAllChildView();
  UITestDriver::advance(2);
  QXGlobal::TheOne()->SetOffline(1);
  // Forgets the online request, so the count of 0 below speaks of the offline list alone.
  server_.ClearRequests();
  auto list = Place<QXPracticeControl>();
  ASSERT_TRUE(Settled(*list));
  EXPECT_EQ(0u, server_.Requests().size());
  ASSERT_EQ(2, list->numberOfRowsInSection(*list->table(), 0));
  EXPECT_EQ("安全练习", Text(*list, 0, QXExamAreaList::kTitleTag));
  EXPECT_EQ("", Notice());
}

TEST_F(PracticeTest, AnEmptyListShowsThePlaceholder) {
  server_.SetReply("711", Reply("711", ""));
  auto list = Place<QXPracticeControl>();
  ASSERT_TRUE(Settled(*list));
  EXPECT_EQ(0, list->numberOfRowsInSection(*list->table(), 0));
  EXPECT_FALSE(list->placeholder()->isHidden());
  EXPECT_EQ(TableViewSeparatorStyle::None, list->table()->separatorStyle());
}

TEST_F(PracticeTest, ATappedRowOpensTheIntroductionWithTheSet) {
  server_.SetReply("711", Reply("711", kSets));
  auto list = Place<QXPracticeControl>();
  ASSERT_TRUE(Settled(*list));
  list->didSelectRowAtIndexPath(*list->table(), IndexPath(0, 0));
  UITestDriver::advance(1);
  auto* intro = dynamic_cast<QXIntrodocutionViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, intro);
  // The introduction gets the worked-out done count, 20 - 5 = 15, beside the total, and the 9
  // under its own key completeuser. Whole maps are compared, so a missing or an additional key
  // fails as well.
  const Dic expect = {{"type", "practice"}, {"title", "安全练习"}, {"id", "P1"},
                      {"desc", "基础"}, {"category", "安全"}, {"pubdate", "2026-12-02"},
                      {"totalcount", "20"}, {"completecount", "15"}, {"completeuser", "9"}};
  EXPECT_EQ(expect, intro->itemDic);
  EXPECT_EQ(0, intro->nRow);
}

}  // namespace
}  // namespace exam_test
