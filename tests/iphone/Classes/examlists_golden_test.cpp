// The answer card, the finished result page and the exam list painted to PNG and compared
// with the checked-in pictures. Set QX_UPDATE_GOLDEN=1 to rewrite them after an intended
// change.
#include <cstdlib>

#include "iphone/Classes/QXCardViewController.h"
#include "iphone/Classes/QXExamResultViewController.h"
#include "iphone/Classes/QXMyExamControl.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/examliststest.h"
#include "tests/iphone/Classes/goldentest.h"
#include "tests/support/viewgolden.h"

namespace exam_test {
namespace {

using namespace qx::ui;

using goldentest::ExpectMatchesGolden;

/// An exam of `n` single-choice questions.
std::string Questions(int n) {
  // Ids count from 0 and titles from 1: Questions(2) gives q0 titled 第1题 and q1 titled 第2题. Option
  // 1 is the right one, and myanswer is 0 on both options, so each question starts unanswered.
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"723\" errno=\"0\">";
  for (int i = 0; i < n; ++i)
    out += "<item id=\"q" + std::to_string(i) + "\" type=\"1\" question=\"第" +
           std::to_string(i + 1) + "题\" value=\"1\"><option id=\"1\" description=\"A 是\" "
           "rightanswer=\"1\" myanswer=\"0\"/><option id=\"2\" description=\"B 否\" "
           "rightanswer=\"0\" myanswer=\"0\"/></item>";
  return out + "</root>";
}

using ExamListsGoldenTest = ExamListTest;

TEST_F(ExamListsGoldenTest, CardResultPageAndExamListMatchTheirGoldens) {
  qx::test::TempDir dir;

  // The card of a 12-question exam with five answered, 95 seconds in.
  server_.SetReply("723", Questions(12));
  Opening o;
  o.mode = "exam";
  o.id = "ex1";
  o.duration = 30;
  // The duration is in minutes but the remaining time is in seconds: 30 * 60 - 95 = 1705 of 1800
  // seconds are left.
  o.remain = 30 * 60 - 95;
  auto s = Open(o);
  ASSERT_TRUE(s->isDataReady);
  // The indexes count from 0, so questions 1, 2, 3, 6 and 10 get an answer and 7 of the 12 stay
  // open. SetCurIndex has to come first, because SetAnswer is not told which question it is for.
  for (int i : {0, 1, 2, 5, 9}) {
    s->handler()->SetCurIndex(i);
    s->handler()->SetAnswer(0, 1);
  }
  s->handler()->SetCurIndex(0);
  // With questions still open, committing leads to the answer card, which the check below expects
  // on top of the stack.
  s->Commit();
  UITestDriver::advance(1);
  ASSERT_NE(nullptr, dynamic_cast<QXCardViewController*>(nav_->topViewController()));
  ExpectMatchesGolden(*window_, "exam_card.png", dir);
  // Returns to the host screen, taking both the card and the answering screen off the stack, so
  // that the next page starts from the same place.
  nav_->popToViewController(host_.get(), false);
  UITestDriver::advance(1);

  // The result page once the count-up has ended.
  auto page = ViewController::make<QXExamResultViewController>();
  page->setItemDic({{"type", "exam"}, {"title", "消防安全年度考试"}, {"sortes", "85"},
                    {"fullmark", "100"}, {"passmark", "60"}, {"complete", "1"},
                    {"viewanswer", "1"}, {"remaintime", "0"}, {"duration", "30"},
                    {"completecount", "1"}, {"requirecount", "3"}, {"questioncount", "20"},
                    {"category", "安全"}, {"pubdate", "2026-12-01"}, {"desc", "年度安全知识考试"}});
  nav_->pushViewController(page, false);
  UITestDriver::advance(4);
  // A timer of 0 shows that the count-up is over; a picture taken while it ran would show a
  // passing number instead of the final one.
  ASSERT_EQ(0u, page->timer);
  ExpectMatchesGolden(*window_, "exam_result.png", dir);
  nav_->popToViewController(host_.get(), false);
  UITestDriver::advance(1);

  // The exam list: marked, not yet marked, open.
  server_.SetReply(
      "710",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"710\" errno=\"0\">"
      "<item id=\"E1\" title=\"消防考试\" iscomplete=\"1\" requirecount=\"3\" uncompletecount=\"2\" "
      "testscores=\"85\" usercompletecount=\"1\" completetime=\"2026-12-10 09:30\"/>"
      "<item id=\"E2\" title=\"用电考试\" iscomplete=\"1\" requirecount=\"1\" uncompletecount=\"0\" "
      "testscores=\"-1\" usercompletecount=\"1\" completetime=\"2026-12-11 14:00\"/>"
      "<item id=\"E3\" title=\"年度考试\" iscomplete=\"0\" requirecount=\"120\" "
      "uncompletecount=\"113\" testscores=\"-1\" usercompletecount=\"7\"/></root>");
  // The list is a view on the host screen, not a screen of its own, so the result page must be
  // popped before this. The reply is set before startFlash, which starts the refresh that Settled
  // waits for.
  auto list = Place<QXMyExamControl>();
  list->startFlash();
  ASSERT_TRUE(Settled(*list));
  // One row for each item. In each of them the completed and uncompleted counts add up to
  // requirecount: 1 + 2 = 3, 1 + 0 = 1 and 7 + 113 = 120.
  ASSERT_EQ(3, list->numberOfRowsInSection(*list->table(), 0));
  UITestDriver::advance(1);
  ExpectMatchesGolden(*window_, "exam_list.png", dir);
}

}  // namespace
}  // namespace exam_test
