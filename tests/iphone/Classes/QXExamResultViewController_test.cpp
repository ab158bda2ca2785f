// The exam result page on virtual time: the ring and the count-up reaching the score together,
// unmarked papers, a full mark of nothing, a second appearance, the layout under long texts,
// and notices after the page is gone.
#include "iphone/Classes/QXExamResultViewController.h"

#include "iphone/Classes/QXExamInfoControl.h"
#include "iphone/Classes/QXExamRankViewController.h"

#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/ringview.h"
#include "platform/ui/scrollview.h"
#include "tests/iphone/Classes/examtest.h"

namespace exam_test {
namespace {

using namespace qx::ui;
using Dic = std::map<std::string, std::string>;

// A marked and handed-in exam: pass mark 60, answers open to view, one completion out of three
// required. The tests overwrite a key or two in their own copy, so changing a value here shifts
// what several of them expect, such as the completion count that goes from "1" to "2".
Dic ExamInfo(const std::string& score, const std::string& full) {
  return {{"type", "exam"}, {"title", "消防考试"}, {"sortes", score}, {"fullmark", full},
          {"passmark", "60"}, {"complete", "1"}, {"viewanswer", "1"}, {"remaintime", "0"},
          {"duration", "10"}, {"completecount", "1"}, {"requirecount", "3"},
          {"questioncount", "20"}, {"category", "安全"}, {"pubdate", "2026-12-01"},
          {"desc", "年度考试"}};
}

class ResultTest : public ExamScreenTest {
 protected:
  // The record goes in before the push, so the page already has its data when its view is built.
  // The caller's pointer keeps the page alive after it has left the navigation stack, which lets a
  // test read its fields and also delays its destruction.
  std::shared_ptr<QXExamResultViewController> Show(const Dic& dic) {
    auto page = ViewController::make<QXExamResultViewController>();
    page->setItemDic(dic);
    nav_->pushViewController(page, false);
    UITestDriver::settle();
    return page;
  }
  static View* Tagged(QXExamResultViewController& p, int tag) {
    return p.mScrollView->viewWithTag(tag);
  }
};

TEST_F(ResultTest, TheRingAndTheNumberReachTheScoreTogether) {
  auto page = Show(ExamInfo("85", "100"));
  EXPECT_NE(0u, page->timer);
  UITestDriver::advance(1.5);
  // The ring grows by a third of a turn a second: 1.5 s gives 0.5, and 0.85 is due at 2.55 s. The
  // tolerance of 0.011 leaves room for about one hundredth of the ring, as the time may fall
  // between two steps.
  EXPECT_NEAR(0.5, page->progressLayer->strokeEnd(), 0.011);
  // Stops just past the 2.55 s that 85 of 100 needs, so ring and number must both be at their end
  // here, neither trailing the other.
  UITestDriver::advance(1.06);  // 2.56 s
  EXPECT_NEAR(0.85, page->progressLayer->strokeEnd(), 1e-6);
  EXPECT_EQ("85", page->scores->text());
  UITestDriver::advance(0.1);
  // A timer of 0 means none is running. It is checked a little after the score is reached, since
  // the count-up may need one more tick to notice that it is done.
  EXPECT_EQ(0u, page->timer);
  EXPECT_EQ("85", page->scores->text());

  // Coming back from another screen restarts nothing.
  nav_->pushViewController(ViewController::make<QXViewController>(), false);
  UITestDriver::advance(1);
  // The pop makes the page appear a second time. A restarted count-up would show after the next
  // second as a live timer and a ring near a third instead of 0.85.
  nav_->popViewController(false);
  UITestDriver::advance(1);
  EXPECT_EQ(0u, page->timer);
  EXPECT_EQ("85", page->scores->text());
  EXPECT_NEAR(0.85, page->progressLayer->strokeEnd(), 1e-6);
}

TEST_F(ResultTest, ScoresWithoutACountUp) {
  struct Case { const char* name; const char* score; const char* full; std::string shown;
                bool rank; };
  // None of these gives a ratio to animate: -1 stands for a paper without a mark, and a full mark
  // of 0 or an empty one can't divide the score. The last two still show 40 and keep the ranking
  // button; the unmarked one hides it.
  const Case kCases[] = {
      {"not yet marked", "-1", "100", "未阅卷", false},
      {"full mark 0", "40", "0", "40", true},
      {"full mark missing", "40", "", "40", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto page = Show(ExamInfo(c.score, c.full));
    EXPECT_EQ(c.shown, page->scores->text());
    EXPECT_EQ(0u, page->timer);
    EXPECT_EQ(!c.rank, page->rankButton->isHidden());
    // Longer than the 3 s a whole ring would take, so a count-up that started late would show in
    // the two checks below.
    UITestDriver::advance(4);
    EXPECT_EQ(c.shown, page->scores->text());
    EXPECT_EQ(0.0, page->progressLayer->strokeEnd());
    nav_->popToRootViewController(false);
    UITestDriver::settle();
  }
}

TEST_F(ResultTest, TheMainButtonStaysClearOfTheRows) {
  struct Case { const char* name; Dic dic; bool hidden; double contentHeight; };
  Dic longDesc = ExamInfo("70", "100");
  // The 600 letters without a space are one word too long for a line, and the phrases added below
  // bring many ordinary breaks, so the description's height has to come from the wrapped text.
  longDesc["desc"] = std::string(40, 'x') + " " + std::string(600, 'y');
  for (int i = 0; i < 40; ++i) longDesc["desc"] += " 说明文字说明文字说明文字";
  Dic noAnswers = ExamInfo("70", "100");
  noAnswers["viewanswer"] = "0";
  // With short texts the button sits at 440, and 440 + 46 for its height + 20 below makes 506.
  // Hiding it shortens the content to 461. A height of -1 marks the case whose numbers follow from
  // the measured description.
  const Case kCases[] = {
      {"short texts", ExamInfo("70", "100"), false, 506},
      {"answers may not be viewed", noAnswers, true, 461},
      {"long description", longDesc, false, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto page = Show(c.dic);
    View* button = Tagged(*page, QXExamResultViewController::kMainButtonTag);
    View* desc = Tagged(*page, QXExamResultViewController::kDescriptionTag);
    ASSERT_NE(nullptr, button);
    ASSERT_NE(nullptr, desc);
    EXPECT_EQ(c.hidden, button->isHidden());
    const double descBottom = desc->frame().origin.y + desc->frame().size.height;
    EXPECT_GE(button->frame().origin.y, std::max(440.0, descBottom));
    if (c.contentHeight > 0) {
      EXPECT_EQ(440, button->frame().origin.y);
      EXPECT_EQ(c.contentHeight, page->mScrollView->contentSize().height);
    } else {
      // Past the 440 minimum the button follows the text: a description ending at 600 puts it at
      // 620, and the content ends at 620 + 46 + 20 = 686.
      EXPECT_EQ(descBottom + 20, button->frame().origin.y);
      EXPECT_EQ(button->frame().origin.y + 46 + 20, page->mScrollView->contentSize().height);
    }
    // Row tags run without gaps from the first row up to the description's tag, so a row left out,
    // or a tag inserted without its view, fails here with its number.
    for (int tag = QXExamResultViewController::kFirstRowTag; tag < QXExamResultViewController::kDescriptionTag; ++tag)
      EXPECT_NE(nullptr, Tagged(*page, tag)) << tag;
    nav_->popToRootViewController(false);
    UITestDriver::settle();
  }
}

TEST_F(ResultTest, NoticesUpdateThePageAndReachNothingOnceItIsGone) {
  {
    // The inner scope ends the test's own hold on the page. Without it the page would outlive the
    // pop, and the posts further down would still find a living receiver.
    auto page = Show(ExamInfo("70", "100"));
    qx::NotificationCenter::Default().Post("completeexam");
    EXPECT_EQ("2", page->itemDic["completecount"]);
    auto* button = dynamic_cast<Button*>(Tagged(*page, QXExamResultViewController::kMainButtonTag));
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(qx::LocalizedString("see_answer"), button->titleForState(StateNormal));
    nav_->popToRootViewController(false);
    UITestDriver::advance(1);
  }
  // The page is destroyed; posting must reach nothing (a sanitizer build catches a stale one).
  qx::NotificationCenter::Default().Post("completeexam");
  qx::NotificationCenter::Default().Post("examback", nullptr, {{"remaintime", "5"}, {"index", "1"}});
  UITestDriver::advance(4);
}

// A handed-in exam's page leads on: its ranking button to the ranking page of the exam's
// address, its main button to the answers given, for reading.
TEST_F(ResultTest, TheRankingAndMainButtonsOpenTheirScreens) {
  Dic dic = ExamInfo("70", "100");
  dic["id"] = "E1";
  dic["rank"] = server_.Url("/rank?examid=E1");
  auto page = Show(dic);
  // At a third of a ring a second, 70 of 100 takes 2.1 s, so the count-up is over before the
  // button is looked for and tapped.
  UITestDriver::advance(4);
  ASSERT_TRUE(UITestDriver::isVisible(page->rankButton.get()));
  UITestDriver::tap(page->rankButton.get());
  UITestDriver::advance(1);
  auto* rank = dynamic_cast<QXExamRankViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, rank) << "the ranking button opens the ranking page";
  EXPECT_EQ(dic["rank"], rank->strURL);
  nav_->popViewController(false);
  UITestDriver::advance(1);

  UITestDriver::tap(Tagged(*page, QXExamResultViewController::kMainButtonTag));
  UITestDriver::advance(1);
  auto* answers = dynamic_cast<QXExamInfoControl*>(nav_->topViewController());
  ASSERT_NE(nullptr, answers) << "the main button opens the answers";
  EXPECT_EQ("exam", answers->m_model);
  EXPECT_EQ("view", answers->m_oper);
  nav_->popToRootViewController(false);
  UITestDriver::advance(1);
}

}  // namespace
}  // namespace exam_test
