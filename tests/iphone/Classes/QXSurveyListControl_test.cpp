// The survey list against the loopback server: rows and the introduction page's dictionary,
// the class list, empty and offline replies, refreshing on every appearance and after a
// commit, one count notice per commit, and a list that dies before its reply.
#include "iphone/Classes/QXSurveyListControl.h"

#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/assessment/qxsurveylist.h"
#include "libs/business_model/qxglobal.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using namespace qx::ui;
using liststest::L;

// Tests push a list, let Settled() wait for its reply, and ask the list's table methods for the
// result. requests_ remembers how many requests were already accounted for, so waits must follow
// the order in which the list fetches.
class SurveyListTest : public liststest::ListsTest {
 protected:
  std::shared_ptr<QXSurveyListControl> Push(const std::string& trainID = "") {
    auto list = ViewController::make<QXSurveyListControl>();
    list->setTitle("调研");
    list->setTrainID(trainID);
    nav_->pushViewController(list, false);
    Settled(*list);
    return list;
  }
  /// Waits for the list's reply and for the refresh to close.
  void Settled(QXSurveyListControl& list) {
    // Demands a request newer than the last one seen, then moves the mark. Without it, a wait made
    // before a refresh starts would pass at once, because reloading() is still false.
    ASSERT_TRUE(Wait([&] { return server_.RequestCount() > requests_; }));
    requests_ = server_.RequestCount();
    ASSERT_TRUE(Wait([&] { return !list.reloading(); }));
    Settle();
  }
  static std::string Row(QXSurveyListControl& list, int row, int tag) {
    // Asks the list for the cell directly, so the row need not be on screen. A tag that is not
    // found gives an empty string.
    auto cell = list.cellForRowAtIndexPath(*list.table(), IndexPath(0, row));
    View* v = cell->contentView()->viewWithTag(tag);
    return v ? v->displayText() : "";
  }
  size_t requests_ = 0;
};

TEST_F(SurveyListTest, RowsShowTitleAndCountsAndOpenTheIntroduction) {
  auto list = Push();
  EXPECT_EQ("300", server_.LastRequest().Command());
  ASSERT_EQ(2, list->numberOfRowsInSection(*list->table(), 0));
  EXPECT_TRUE(list->placeholder()->isHidden());
  EXPECT_EQ("员工满意度调查", Row(*list, 0, 2000));
  EXPECT_EQ(QXSurveyListControl::Format("survey_detail", {"120", "48"}), Row(*list, 0, 3000));
  // The line above builds its expectation with Format() as well; looking for the number itself
  // shows that the arguments really reach the text.
  EXPECT_NE(std::string::npos, Row(*list, 0, 3000).find("120"));
  EXPECT_EQ(60, list->heightForRowAtIndexPath(*list->table(), IndexPath(0, 0)));

  list->didSelectRowAtIndexPath(*list->table(), IndexPath(0, 0));
  Settle();
  auto* intro = dynamic_cast<QXIntrodocutionViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, intro);
  EXPECT_TRUE(intro->hidesBottomBarWhenPushed());
  const std::map<std::string, std::string> expect = {
      {"type", "survey"}, {"title", "员工满意度调查"}, {"id", "S1"}, {"desc", "请在月底前完成。"},
      {"expiredate", "2026-12-31"}, {"requirecount", "120"}, {"completecount", "48"}};
  // Compares the whole dictionary, so an additional key fails as much as a missing one.
  EXPECT_EQ(expect, intro->itemDic);

  // Back from the introduction: the list is fetched again.
  nav_->popViewController(false);
  Settled(*list);
  EXPECT_EQ("300", server_.LastRequest().Command());
}

TEST_F(SurveyListTest, AClassListAsksForTheClassSurveys) {
  auto list = Push("C7");
  // A train ID switches the request from "300" to "2127" and goes along as its id parameter.
  EXPECT_EQ("2127", server_.LastRequest().Command());
  EXPECT_EQ("C7", server_.LastRequest().Param("id"));
  EXPECT_EQ(1, list->numberOfRowsInSection(*list->table(), 0));
}

TEST_F(SurveyListTest, EmptyAndOfflineReplies) {
  struct Case { const char* name; bool offline; const char* reply; std::string notice; };
  const Case kCases[] = {
      {"empty", false, "<?xml version=\"1.0\"?><root no=\"300\" errno=\"0\"/>", ""},
      {"offline", true, nullptr,
       QXSurveyListControl::Format("notsupportoffline", {L("survey")})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.reply) server_.SetReply("300", c.reply);
    QXGlobal::TheOne()->SetOffline(c.offline ? 1 : 0);
    // Push() is not used because it insists on a new request; here it is enough that the refresh
    // ends.
    auto list = ViewController::make<QXSurveyListControl>();
    nav_->pushViewController(list, false);
    ASSERT_TRUE(Wait([&] { return !list->reloading(); }));
    Settle();
    EXPECT_EQ(0, list->numberOfRowsInSection(*list->table(), 0));
    EXPECT_FALSE(list->placeholder()->isHidden());
    // An empty table shows the placeholder, with no separator lines behind it.
    EXPECT_EQ(TableViewSeparatorStyle::None, list->table()->separatorStyle());
    EXPECT_EQ(c.notice, Notice());
    nav_->popViewController(false);
    UITestDriver::advance(2);
  }
}

TEST_F(SurveyListTest, EveryCommitRefreshesAndIsCountedOnceWhenLeaving) {
  int notices = 0;
  qx::NotificationCenter::Default().AddObserver(
      this, "surveycountchange", [&](const qx::Notification&) { ++notices; });
  struct Case { const char* name; int commits; };
  const Case kCases[] = {{"none", 0}, {"one", 1}, {"two", 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // One observer serves all cases, so the counter starts again for each.
    notices = 0;
    auto list = Push();
    for (int i = 0; i < c.commits; ++i) {
      qx::NotificationCenter::Default().Post("finishsurvey");
      // Waiting after each post proves that every commit causes a fetch of its own; two posts in a
      // row could otherwise share one.
      Settled(*list);
    }
    list->gotoBack();
    UITestDriver::advance(1);
    // Two commits give two notices by the time the list is left, not one for both, and
    // surveyDone() is back at 0.
    EXPECT_EQ(c.commits, notices);
    EXPECT_EQ(0, list->surveyDone());
  }
  // The observer refers to the local counter, so it must go before this function returns.
  qx::NotificationCenter::Default().RemoveObserver(this);
}

TEST_F(SurveyListTest, ADestroyedListHearsNeitherItsReplyNorLaterCommits) {
  // The delay keeps the reply pending while the list is popped and its last local pointer goes out
  // of scope.
  server_.FailCommand("300", qx::test::Fault::Delay(300));
  {
    auto list = ViewController::make<QXSurveyListControl>();
    nav_->pushViewController(list, false);
    Settle();
    ASSERT_TRUE(list->reloading());
    nav_->popViewController(false);
    UITestDriver::advance(1);
  }
  server_.WaitForRequests(1, std::chrono::milliseconds(2000));
  qx::NotificationCenter::Default().Post("finishsurvey");
  // The condition is never true, so this runs for the full time and lets the delayed reply arrive.
  // Nothing is compared afterwards: the reply and the notice only have to pass without reaching
  // the destroyed list.
  Wait([] { return false; }, 0.5);
  Settle();
}

}  // namespace
