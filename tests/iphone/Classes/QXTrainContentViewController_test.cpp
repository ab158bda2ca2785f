// The class detail against the loopback server: its rows, the arrangement card for each class
// state, signing up and every answer to it, the evaluation and its notice, the chat button,
// coming back after leaving early, and the offline button.
#include "iphone/Classes/QXTrainContentViewController.h"

#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXSurveyControl.h"
#include "iphone/Classes/QXTrainContentTableViewCell.h"
#include "platform/ui/button.h"
#include "tests/iphone/Classes/traintest.h"

namespace traintest {
namespace {

using namespace qx::ui;

// The evaluateid decides whether an applied class offers the evaluation button, and state="6"
// appears in the date row of an ended class.
const char* const kFull =
    "organizer=\"人力资源部\" traindate=\"2026-12-20\" applydate=\"2026-12-10\" object=\"新任经理\" "
    "purpose=\"提升管理能力\" state=\"6\" evaluateid=\"ev-1\"";
const char* const kNoEvaluation = "traindate=\"2026-12-20\" applydate=\"2026-12-10\" evaluateid=\"\"";
// The first course has an id and can be opened, the second has none. The trailing numbers show up
// as result columns once the class has ended.
const std::vector<Arr> kTwo = {{"09:00", "沟通", "a-1", "张老师", 5, 2}, {"14:00", "决策", "", "李老师", 0, 1}};

class TrainDetailTest : public TrainTest {
 protected:
  // The arrangement card is row 6, the last of seven, and is scrolled into view before its cell is
  // asked for. The result is null when the cell has another type, and it is a bare pointer, so
  // tests fetch the card again after the page changes.
  static QXTrainTableCell* Card(QXTrainContentViewController& s) {
    IndexPath ip(0, 6);
    s.table()->scrollToRowAtIndexPath(ip, TableViewScrollPosition::Bottom, false);
    UITestDriver::settle();
    return dynamic_cast<QXTrainTableCell*>(s.table()->cellForRowAtIndexPath(ip));
  }
  /// Taps the card's button and answers the confirmation.
  void SignUp(QXTrainContentViewController& s, int answer = 0) {
    // Answer 0 confirms and 1 cancels. A failed ASSERT here leaves just this helper, and the
    // calling test runs on.
    QXTrainTableCell* card = Card(s);
    ASSERT_NE(nullptr, card);
    card->signUpBtn->sendActions(TouchUpInside);
    UITestDriver::settle();
    ASSERT_NE(nullptr, VisibleAlert());
    EXPECT_EQ(qx::LocalizedString("train_signup"), VisibleAlert()->message());
    EXPECT_EQ(2, VisibleAlert()->numberOfButtons());
    VisibleAlert()->clickButtonAtIndex(answer);
    UITestDriver::settle();
  }
};

TEST_F(TrainDetailTest, RowsShowTheOpenersLinesAndTheDetail) {
  server_.SetReply("1010", Detail(kFull, kTwo));
  // Row 4 pairs the training date with the application date while the class is open, and with the
  // state from the reply once it has ended.
  struct Case { const char* name; const char* state; std::string row4; };
  const Case kCases[] = {
      {"open", "train_noapply", qx::FormatText(qx::LocalizedString("train_date_apply_date"), {"2026-12-20", "2026-12-10"})},
      {"ended", "train_over", qx::FormatText(qx::LocalizedString("train_date_state"), {"2026-12-20", "6"})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = OpenDetail(Item(c.state));
    EXPECT_EQ(7, s->numberOfRowsInSection(*s->table(), 0));
    // Rows 0 and 1 show the lines handed over by the opener, rows 4 and 5 are formatted from the
    // reply to 1010.
    EXPECT_EQ("主办: 人力资源部", s->RowText(0));
    EXPECT_EQ("地点: 上海", s->RowText(1));
    EXPECT_EQ(c.row4, s->RowText(4));
    EXPECT_EQ(qx::FormatText(qx::LocalizedString("train_object_purpose"), {"新任经理", "提升管理能力"}), s->RowText(5));
    EXPECT_EQ("c1", Last("1010").Param("id"));
    nav_->popViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(TrainDetailTest, AClassNotAppliedForSignsUp) {
  server_.SetReply("1010", Detail(kFull, kTwo));
  auto s = OpenDetail(Item("train_noapply"));
  QXTrainTableCell* card = Card(*s);
  ASSERT_NE(nullptr, card);
  // One heading row and two courses. None can be tapped while the class is not applied for, even
  // the one with an id.
  EXPECT_EQ(3, card->matrix->rowCount());
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(card->matrix->isTappable(r));
  EXPECT_EQ("时间", card->matrix->text(0, 0));
  EXPECT_EQ("沟通", card->matrix->text(1, 1));
  EXPECT_EQ("李老师", card->matrix->text(2, 2));
  EXPECT_FALSE(card->signUpBtn->isHidden());
  EXPECT_EQ("我要报名", card->signUpBtn->currentTitle());
  EXPECT_EQ(nullptr, s->chatButton);  // not applied for: no chat

  SignUp(*s, 1);  // cancel
  EXPECT_EQ(0, Requests("1030"));
  SignUp(*s, 0);
  ASSERT_TRUE(WaitRequests("1030", 1));
  const auto req = Last("1030");
  EXPECT_EQ("c1", req.Param("id"));
  // HasParam tells an empty position apart from a missing one: both parameters are sent, without a
  // value.
  EXPECT_TRUE(req.HasParam("latitude"));
  EXPECT_TRUE(req.HasParam("longitude"));
  EXPECT_EQ("", req.Param("latitude"));
  EXPECT_EQ("", req.Param("longitude"));
}

TEST_F(TrainDetailTest, EveryAnswerToASignUp) {
  struct Case { const char* name; int err; const char* alert; const char* notice; };
  // Answers 0, 42 and 43 count as accepted and lead to an alert, which closes the page and
  // refreshes the list. 41 and 7 give a notice and keep the page open.
  const Case kCases[] = {
      {"signed up", 0, "您已报名，请等待审核。", nullptr},
      {"signed up before", 42, "您已报名，请等待审核。", nullptr},
      {"queued", 43, "名额已满，您在等候序列，请等待最后确认。", nullptr},
      {"not online", 41, nullptr, "不允许在线报名"},
      {"refused", 7, nullptr, "报名失败"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    server_.SetReply("1010", Detail(kFull, kTwo));
    server_.SetReply("1030", Errno("1030", c.err));
    server_.SetReply("1000", Page(1000, 1, 1, Classes({{"c9", "九"}})));
    auto list = View::make<QXTrainApplyView>(Rect(0, 37, 320, 379));
    host_->view()->addSubview(list);
    list->setFlag("train_noapply");
    auto s = OpenDetail(Item("train_noapply"));
    // The link back to the list is what lets the screen refresh it after a sign-up, so the case
    // makes its own list with the flag the request is to carry.
    s->trainListView = list;
    SignUp(*s);
    ASSERT_TRUE(WaitRequests("1030", 1));
    Wait([&] { return !s->handler()->IsRunning(); });
    UITestDriver::settle();
    if (c.alert) {
      ASSERT_NE(nullptr, VisibleAlert());
      EXPECT_EQ(c.alert, VisibleAlert()->message());
      EXPECT_EQ(1, VisibleAlert()->numberOfButtons());
      // The list is asked again after the alert is dismissed, not while it is showing.
      EXPECT_EQ(0, Requests("1000"));
      VisibleAlert()->clickButtonAtIndex(0);
      UITestDriver::advance(1);
      ASSERT_TRUE(WaitRequests("1000", 1));
      EXPECT_EQ("train_noapply", Last("1000").Param("flag"));
      EXPECT_EQ(host_.get(), Top());
      Wait([&] { return !list->handler()->IsRunning(); });
    } else {
      EXPECT_EQ(nullptr, VisibleAlert());
      EXPECT_EQ(c.notice, Notice());
      EXPECT_EQ(s.get(), Top());
      nav_->popViewController(false);
    }
    UITestDriver::advance(2);
    list->removeFromSuperview();
  }
}

TEST_F(TrainDetailTest, ASignUpWithoutADetailReplyNamesTheScreensClass) {
  // With no detail in reply to 1010, the id in the sign-up can come from the opener's item alone.
  server_.FailCommand("1010", qx::test::Fault::Status(500));
  auto s = OpenDetail(Item("train_noapply"));
  SignUp(*s);
  ASSERT_TRUE(WaitRequests("1030", 1));
  EXPECT_EQ("c1", Last("1030").Param("id"));
}

TEST_F(TrainDetailTest, OfflineTheButtonOnlyTellsSo) {
  server_.SetReply("1010", Detail(kFull, kTwo));
  auto s = OpenDetail(Item("train_noapply"));
  // Taken offline after the detail has loaded, so the button itself is what meets the missing
  // network.
  qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kNone);
  QXTrainTableCell* card = Card(*s);
  ASSERT_NE(nullptr, card);
  card->signUpBtn->sendActions(TouchUpInside);
  UITestDriver::settle();
  EXPECT_EQ(tool::ErrorText(8), Notice());
  EXPECT_EQ(nullptr, VisibleAlert());
  UITestDriver::advance(1);
  EXPECT_EQ(0, Requests("1030"));
}

TEST_F(TrainDetailTest, AnAppliedClassOpensItsCoursesAndEvaluation) {
  server_.SetReply("1010", Detail(kFull, kTwo));
  auto s = OpenDetail(Item("train_apply", "2"));
  QXTrainTableCell* card = Card(*s);
  ASSERT_NE(nullptr, card);
  EXPECT_FALSE(card->matrix->isTappable(0));
  EXPECT_TRUE(card->matrix->isTappable(1));
  EXPECT_FALSE(card->matrix->isTappable(2));  // no course id
  EXPECT_EQ("培训班评估", card->signUpBtn->currentTitle());
  EXPECT_FALSE(card->signUpBtn->isHidden());
  // With the button showing, the card is 120 taller than its grid; without it the tests below
  // expect 70.
  EXPECT_DOUBLE_EQ(card->matrix->frame().height() + 120, card->getCellHeight(nullptr));
  ASSERT_NE(nullptr, s->chatButton);

  // Calls the click handler directly, which shows that it refuses the row by itself and does not
  // rely on isTappable.
  card->didClickLabelAtIndex(*card->matrix, 2);  // a row without a course
  UITestDriver::advance(1);
  EXPECT_EQ(s.get(), Top());
  server_.ClearRequests();
  card->didClickLabelAtIndex(*card->matrix, 1);
  UITestDriver::advance(1);
  ASSERT_NE(nullptr, TopAs<QXCourseDetailControl>());
  bool asked = false;
  for (const auto& r : server_.Requests()) asked = asked || r.Param("id") == "a-1";
  EXPECT_TRUE(asked);  // the course detail asks for the row's course
  nav_->popViewController(false);
  UITestDriver::advance(1);
  EXPECT_EQ(0, Requests("1010"));  // the reply was read: coming back asks nothing

  // Fetched again, because the table may have replaced the cell while the course page was on top.
  card = Card(*s);
  card->signUpBtn->sendActions(TouchUpInside);
  UITestDriver::advance(1);
  EXPECT_NE(nullptr, TopAs<QXSurveyControl>());
}

TEST_F(TrainDetailTest, WaitingOrQueuedApplicationsOpenNoCourse) {
  server_.SetReply("1010", Detail(kFull, kTwo));
  // The first course has an id, yet audit 3 and 4 keep its row closed, unlike audit 2 in the test
  // above.
  for (const char* audit : {"3", "4"}) {
    SCOPED_TRACE(audit);
    auto s = OpenDetail(Item("train_apply", audit));
    QXTrainTableCell* card = Card(*s);
    ASSERT_NE(nullptr, card);
    for (int r = 0; r < card->matrix->rowCount(); ++r) EXPECT_FALSE(card->matrix->isTappable(r));
    nav_->popViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(TrainDetailTest, AHandedInEvaluationTakesTheButtonAway) {
  server_.SetReply("1010", Detail(kFull, kTwo));
  auto s = OpenDetail(Item("train_apply"));
  ASSERT_FALSE(Card(*s)->signUpBtn->isHidden());
  // The notification alone drops the button; the count of 1 below shows that the detail is not
  // requested again. The card shrinks by 50, from grid plus 120 to grid plus 70.
  qx::NotificationCenter::Default().Post("QXTrainContentNotificationCenter");
  UITestDriver::settle();
  QXTrainTableCell* card = Card(*s);
  EXPECT_TRUE(card->signUpBtn->isHidden());
  EXPECT_DOUBLE_EQ(card->matrix->frame().height() + 70, card->getCellHeight(nullptr));
  UITestDriver::advance(1);
  EXPECT_EQ(1, Requests("1010"));
}

TEST_F(TrainDetailTest, CardsOfEachKind) {
  struct Case { const char* name; std::string reply; const char* state; int rows; bool button; double extra; };
  const Case kCases[] = {
      {"applied, no evaluation", Detail(kNoEvaluation, kTwo), "train_apply", 3, false, 70},
      {"open, no arrangement", Detail(kFull, {}), "train_noapply", 0, true, 120},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("1010", c.reply);
    auto s = OpenDetail(Item(c.state));
    QXTrainTableCell* card = Card(*s);
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(c.rows, card->matrix->rowCount());
    EXPECT_EQ(!c.button, card->signUpBtn->isHidden());
    EXPECT_DOUBLE_EQ(card->matrix->frame().height() + c.extra, card->getCellHeight(nullptr));
    if (c.rows == 0) {
      EXPECT_EQ("课程/活动安排: 无", card->titleLabel->text());
      // With no arrangement the grid keeps a height of 5, so this card is 125 high.
      EXPECT_EQ(5, card->matrix->frame().height());
    }
    nav_->popViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(TrainDetailTest, AnEndedClassShowsResultsAndItsRecord) {
  // Two of the three records are empty, and the expected text puts 无 in their place.
  server_.SetReply("1010", Detail("absenteeismrecord=\"缺勤1次\" missexamrecord=\"\" remarks=\"\"", kTwo));
  auto s = OpenDetail(Item("train_over"));
  QXTrainTableCell* card = Card(*s);
  ASSERT_NE(nullptr, card);
  EXPECT_EQ("课程名称", card->matrix->text(0, 0));
  EXPECT_EQ("考试成绩", card->matrix->text(0, 1));
  EXPECT_EQ("5", card->matrix->text(1, 1));
  EXPECT_EQ("2", card->matrix->text(1, 2));
  for (int r = 0; r < card->matrix->rowCount(); ++r) EXPECT_FALSE(card->matrix->isTappable(r));
  EXPECT_TRUE(card->signUpBtn->isHidden());
  EXPECT_FALSE(card->formSeparator->isHidden());
  const std::string record = qx::FormatText(qx::LocalizedString("train_record"), {"缺勤1次", "无", "无"});
  EXPECT_EQ(record, card->titleContentLabel->text());
  EXPECT_DOUBLE_EQ(5, card->titleContentLabel->lineSpacing);
  const double h = Font::systemFont(12).sizeOf(record, Size(QXTrainContentTableViewCell::InnerWidth(), 0)).height;
  const int n = static_cast<int>(h / 14);
  // Line spacing of 5 is added between lines, and a single line takes 5 off instead. A measured
  // height of 28 counts as 28 / 14 = 2 lines and gives 33, while 14 is one line and gives 9. The
  // cast drops a fraction, so a height of 27 would count as one line.
  const double text = n > 1 ? h + 5 * (n - 1) : h - 5;
  EXPECT_DOUBLE_EQ(card->matrix->frame().height() + text + 90, card->getCellHeight(nullptr));
}

TEST_F(TrainDetailTest, TheChatButtonOpensTheClassRoom) {
  struct Case { const char* name; const char* state; const char* jid; bool button; };
  // The button needs both a room address and a class that is applied for or ended; a room alone is
  // not enough.
  const Case kCases[] = {
      {"not applied for", "train_noapply", "c1@rooms.example", false},
      {"no room", "train_apply", "", false},
      {"applied with a room", "train_apply", "c1@rooms.example", true},
      {"ended with a room", "train_over", "c1@rooms.example", true},
  };
  server_.SetReply("1010", Detail(kFull, kTwo));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = OpenDetail(Item(c.state, "2", c.jid));
    EXPECT_EQ(c.button, s->chatButton != nullptr);
    if (c.button) {
      UITestDriver::tap(s->chatButton.get());
      UITestDriver::advance(1);
      auto* chat = TopAs<QXChatViewController>();
      ASSERT_NE(nullptr, chat);
      EXPECT_TRUE(chat->isTrainChat);
      EXPECT_EQ(1, chat->chatType);
      EXPECT_EQ("新任经理培训", chat->toName);
      EXPECT_EQ("c1@rooms.example", chat->toJid);
      EXPECT_EQ("room-1", chat->toUid);
      EXPECT_EQ("Room-Secret-1", chat->password);
    }
    nav_->popToRootViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(TrainDetailTest, LeavingBeforeTheReplyAndComingBackAsksAgain) {
  server_.SetReply("1010", Detail(kFull, kTwo));
  // The reply is held back so that the other screen can cover the detail while the request is
  // still running.
  server_.FailCommand("1010", qx::test::Fault::Delay(400));
  auto s = OpenDetail(Item("train_apply"), false);
  ASSERT_TRUE(WaitRequests("1010", 1));
  auto other = ViewController::make<QXViewController>();
  nav_->pushViewController(other, false);
  UITestDriver::settle();
  // Covering the detail ended its request, so no reply has been read. That is why coming back asks
  // a second time, unlike the return from a course page, where the reply was already in.
  EXPECT_FALSE(s->handler()->IsRunning());
  nav_->popViewController(false);
  UITestDriver::settle();
  ASSERT_TRUE(WaitRequests("1010", 2));
  Wait([&] { return !s->handler()->IsRunning(); });
  UITestDriver::settle();
  EXPECT_EQ(qx::FormatText(qx::LocalizedString("train_object_purpose"), {"新任经理", "提升管理能力"}), s->RowText(5));
  EXPECT_EQ(3, Card(*s)->matrix->rowCount());
}

}  // namespace
}  // namespace traintest
