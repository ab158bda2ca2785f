// The answer card over real answering screens against the loopback server: the grid and its
// looks (reused rows included), the header texts and their highlighted numbers, hand-in with
// its success, failure and busy session, jumping back and starting over.
#include "iphone/Classes/QXCardViewController.h"

#include <cstdlib>

#include "iphone/Classes/Common/QXLabel.h"
#include "libs/network/qxnetconnmgr.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/observation.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/examtest.h"
#include "tests/iphone/Classes/highlightruns.h"

namespace exam_test {
namespace {

using namespace qx::ui;

/// An exam reply of `n` single-choice questions, none answered.
std::string ExamReply(int n) {
  // Ids run from c0 and texts count from 1. Option 1 is the right one in each question, and
  // "myanswer" is 0 for both options, so tests add answers through the handler.
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"723\" errno=\"0\">";
  for (int i = 0; i < n; ++i) {
    const char* mine = "0";
    out += "<item id=\"c" + std::to_string(i) + "\" type=\"1\" question=\"第" +
           std::to_string(i + 1) + "题\" value=\"1\"><option id=\"1\" description=\"A 是\" "
           "rightanswer=\"1\" myanswer=\"" + mine + "\"/><option id=\"2\" description=\"B 否\" "
           "rightanswer=\"0\" myanswer=\"0\"/></item>";
  }
  return out + "</root>";
}

/// Every "gotoindex" index posted while it lives.
struct Jumps {
  std::vector<std::string> seen;
  // Declared after `seen`, so it is destroyed first and no callback can write to a vector that is
  // already gone. The callback keeps `this`, so a Jumps object must stay where it was made.
  Observations obs;
  Jumps() {
    obs.add("gotoindex", [this](const qx::Notification& n) {
      auto it = n.userInfo.find("index");
      // A post without an index is kept as an empty string, so it still shows up as an extra
      // entry.
      seen.push_back(it == n.userInfo.end() ? "" : it->second);
    });
  }
};

// Opens an answering screen with OpenExam, moves on to its card with Card, and then reads the grid
// through ButtonAt or counts the hand-ins that reached the server with Commits.
class CardTest : public ExamScreenTest {
 protected:
  void TearDown() override {
    ExamScreenTest::TearDown();
    // The time-out belongs to a shared instance, so a test that shortens it would otherwise affect
    // the tests after it.
    QXNetConnMgr::Instance()->SetTimeout(QXNetConnMgr::kDefaultTimeoutSec);
  }
  // Answers the first `answered` questions with their first option and leaves the screen at
  // question 0. The reply has to be set before Open, which loads from it.
  std::shared_ptr<QXExamInfoControl> OpenExam(int n, int answered, const std::string& oper = "start") {
    server_.SetReply("723", ExamReply(n));
    Opening o;
    o.mode = "exam";
    o.oper = oper;
    o.id = "ex1";
    o.duration = 30;
    // In seconds: 1800 - 95 = 1705 remain, so the card has to report 95 seconds used.
    o.remain = 30 * 60 - 95;
    auto s = Open(o);
    for (int i = 0; i < answered; ++i) {
      // SetAnswer works on the current question, so the index must be moved first.
      s->handler()->SetCurIndex(i);
      s->handler()->SetAnswer(0, 1);
    }
    s->handler()->SetCurIndex(0);
    return s;
  }
  /// The answering screen's hand-in: the card on top, loaded.
  QXCardViewController* Card(QXExamInfoControl& s) {
    // Commit on the answering screen only brings up the card; the request to the server goes out
    // from the card's own button. A failed cast is reported here but still returns null, so
    // callers assert on the result before using it.
    s.Commit();
    UITestDriver::advance(1);
    auto* card = dynamic_cast<QXCardViewController*>(nav_->topViewController());
    EXPECT_NE(nullptr, card);
    return card;
  }
  // A row holds five buttons, tagged from kButtonTag, so the question's index is row * 5 + i. The
  // result is null when the table has no cell for the row, as for one scrolled out of view.
  static QXCardButton* ButtonAt(QXCardViewController& card, int row, int i) {
    TableViewCell* cell = card.table->cellForRowAtIndexPath(IndexPath(0, row));
    if (!cell) return nullptr;
    return static_cast<QXCardButton*>(cell->contentView()->viewWithTag(
        QXCardViewController::kButtonTag + i));
  }
  int Commits() const {
    int n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == "730";
    return n;
  }
};

// ---- Grid and header -------------------------------------------------------------------------

TEST_F(CardTest, TwelveQuestionsFillThreeRowsAndHideTheRest) {
  auto s = OpenExam(12, 4);
  QXCardViewController* card = Card(*s);
  ASSERT_NE(nullptr, card);
  // Twelve questions at five a row need three rows. These have 15 buttons, so the last three are
  // hidden.
  EXPECT_EQ(3, card->numberOfRowsInSection(*card->table, 0));
  struct Case { const char* name; int row, i; bool hidden; const char* title; const char* look; };
  const Case kCases[] = {
      {"first, answered", 0, 0, false, "1", "examanswerd_n@2x"},
      {"fifth, not answered", 0, 4, false, "5", "examnotanswer@2x"},
      {"eleventh", 2, 0, false, "11", "examnotanswer@2x"},
      {"twelfth", 2, 1, false, "12", "examnotanswer@2x"},
      {"thirteenth", 2, 2, true, "", ""},
      {"fifteenth", 2, 4, true, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXCardButton* b = ButtonAt(*card, c.row, c.i);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(c.hidden, b->isHidden());
    // A hidden button's title and look are not compared, so the empty strings in those cases are
    // never read.
    if (c.hidden) continue;
    EXPECT_EQ(c.title, b->titleForState(StateNormal));
    EXPECT_EQ(c.look, b->look);
    // Buttons are 61.75 apart: the fifth one starts at 15.5 + 4 * 61.75 = 262.5.
    EXPECT_DOUBLE_EQ(15.5 + 61.75 * c.i, b->frame().origin.x);
  }
  // The exam header: 12 questions, 4 answered, the 95 seconds used, the count highlighted.
  EXPECT_EQ("共12题，已答4题，用时1分35秒", card->headerLabel->text());
  // Ranges count characters, not bytes. Seven characters precede the 4, two of them the digits of
  // 12, so its range is at 7 with length 1.
  EXPECT_EQ((std::vector<QXTextRange>{{7, 1}}),
            ColourRuns(card->headerLabel->attriString(), Color::rgb255(255, 126, 0)));
  EXPECT_FALSE(card->rightButton->isHidden());
  EXPECT_EQ(L("confirm_commitexam"), card->rightButton->titleForState(StateNormal));
}

TEST_F(CardTest, ViewingAnExamOffersNoHandIn) {
  auto s = OpenExam(12, 12, "view");
  QXCardViewController* card = Card(*s);
  ASSERT_NE(nullptr, card);
  // In view mode the button is both hidden and disabled, even though every question is answered.
  EXPECT_TRUE(card->rightButton->isHidden());
  EXPECT_FALSE(card->rightButton->isEnabled());
  EXPECT_EQ(3, card->numberOfRowsInSection(*card->table, 0));
  EXPECT_FALSE(card->headerLabel->text().empty());
}

TEST_F(CardTest, HeadersPrintTheirNumbersWhereTheyAreHighlighted) {
  struct Case { const char* name; QXCardViewController::Header h; std::string text;
                std::vector<std::string> numbers; };
  // The edges are the point here. 60 seconds still print as seconds, and minutes appear only in
  // the 95 second case. The rate is cut, not rounded: 2 of 3 is 66.7 and prints as 66, 1 of 7 is
  // 14.3 and prints as 14. With nothing done the rate is 0, without dividing by zero.
  const Case kCases[] = {
      {"exam, 95 s", QXCardViewController::ExamHeader(12, 4, 95), "共12题，已答4题，用时1分35秒",
       {"4"}},
      {"exam, 45 s", QXCardViewController::ExamHeader(3, 0, 45), "共3题，已答0题，用时45秒", {"0"}},
      {"exam, 60 s", QXCardViewController::ExamHeader(200, 123, 60),
       "共200题，已答123题，用时60秒", {"123"}},
      {"practice, none done", QXCardViewController::PracticeHeader(0, 0),
       "已完成题数：0，答对：0，正确率：0%", {"0", "0", "0"}},
      {"practice, 2 of 3", QXCardViewController::PracticeHeader(3, 2),
       "已完成题数：3，答对：2，正确率：66%", {"3", "2", "66"}},
      {"practice, all of 100", QXCardViewController::PracticeHeader(100, 100),
       "已完成题数：100，答对：100，正确率：100%", {"100", "100", "100"}},
      {"practice, 1 of 7", QXCardViewController::PracticeHeader(7, 1),
       "已完成题数：7，答对：1，正确率：14%", {"7", "1", "14"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.h.text);
    const QXAttributedText t(c.h.text);
    // The loop below indexes both lists with the same i, so a differing count has to stop the test
    // first.
    ASSERT_EQ(c.numbers.size(), c.h.numbers.size());
    for (size_t i = 0; i < c.numbers.size(); ++i) {
      const QXTextRange r = c.h.numbers[i];
      // Checked before the text is cut, because substr throws when the start lies beyond the end.
      ASSERT_LE(r.end(), t.length());
      const std::u32string& u = t.chars();
      // The expected numbers are plain ASCII digits, so widening them char by char gives the right
      // characters.
      EXPECT_EQ(std::u32string(c.numbers[i].begin(), c.numbers[i].end()), u.substr(r.location, r.length));
      // Exactly the digits: none left out on either side.
      auto digit = [](char32_t ch) { return ch >= U'0' && ch <= U'9'; };
      if (r.location > 0) {
        EXPECT_FALSE(digit(u[r.location - 1]));
      }
      if (r.end() < u.size()) {
        EXPECT_FALSE(digit(u[r.end()]));
      }
    }
  }
}

TEST_F(CardTest, PracticeLooksFollowCheckingAndTheRate) {
  server_.SetVariant("721", "three");
  Opening o;
  auto s = Open(o);
  // The first question checked with no answer given counts as wrong.
  s->handler()->SetCurIndex(0);
  // Applies to the current question, which is why the index is set first. The second question
  // stays unchecked and keeps the plain look.
  s->handler()->SetIsChecked(1);
  QXCardViewController* card = Card(*s);
  ASSERT_NE(nullptr, card);
  EXPECT_EQ(L("restart"), card->rightButton->titleForState(StateNormal));
  EXPECT_EQ(std::string("exercisewrong_n@2x"), card->lookFor(0).normal);
  EXPECT_EQ(std::string("examnotanswer@2x"), card->lookFor(1).normal);
  EXPECT_NE(std::string::npos, card->headerLabel->text().find("0%"));
}

TEST_F(CardTest, ScrolledRowsShowTheirOwnQuestionsLooks) {
  auto s = OpenExam(200, 0);
  // Every third question answered, so neighbouring rows differ.
  for (int i = 0; i < 200; i += 3) {
    // Row 0 gets answers in columns 0 and 3, row 1 in columns 1 and 4 (questions 6 and 9). A
    // reused row that kept its old looks would therefore differ from what its new questions need.
    s->handler()->SetCurIndex(i);
    s->handler()->SetAnswer(0, 1);
  }
  QXCardViewController* card = Card(*s);
  ASSERT_NE(nullptr, card);
  ASSERT_EQ(40, card->numberOfRowsInSection(*card->table, 0));
  int seen = 0;
  // Forty rows of 62 are 2480 high, and each step of 150 passes more than two rows, so cells leave
  // the screen and come back for other questions.
  for (double y = 0; y < 40 * 62; y += 150) {
    card->table->setContentOffset(Point(0, y));
    UITestDriver::settle();
    for (TableViewCell* cell : card->table->visibleCells()) {
      for (int i = 0; i < 5; ++i) {
        auto* b = static_cast<QXCardButton*>(
            cell->contentView()->viewWithTag(QXCardViewController::kButtonTag + i));
        ASSERT_NE(nullptr, b);
        if (b->isHidden()) continue;
        // The index is taken from the button's own title, which counts from 1. The look is then
        // checked against the question the button claims to show, not against its place in the
        // table.
        const int index = std::atoi(b->titleForState(StateNormal).c_str()) - 1;
        SCOPED_TRACE(index);
        EXPECT_EQ(std::string(card->lookFor(index).normal), b->look);
        ++seen;
      }
    }
  }
  // Guards against the loop passing because it compared too little. A button counts again at each
  // stop where it is visible, so the sum can exceed the 200 questions.
  EXPECT_GT(seen, 200);
}

// ---- Hand-in -----------------------------------------------------------------------------------

TEST_F(CardTest, AHandedInExamGoesBelowItsIntroPage) {
  // root, intro page, answering screen, card.
  auto root = ViewController::make<QXViewController>();
  // The stack is built anew with a plain screen under the intro page, because a successful hand-in
  // returns to the screen below the intro and needs one to be there.
  nav_ = std::make_shared<QXNavigationController>(root);
  window_->setRootViewController(nav_);
  nav_->pushViewController(intro_, false);
  UITestDriver::settle();
  // Both settings start with values that the hand-in must change: "OpenPush" goes from 1 to 0 and
  // "exam" from ex1 to empty. Without them the last checks could pass on untouched defaults.
  qx::UserDefaults::Standard().SetString("OpenPush", "1");
  qx::UserDefaults::Standard().SetString("exam", "ex1");
  Notices notices;
  auto s = OpenExam(5, 5);
  QXCardViewController* card = Card(*s);
  ASSERT_NE(nullptr, card);
  // Cleared just before the tap, so that Commits counts this hand-in alone.
  server_.ClearRequests();
  // Alert answers are scripted before the tap that raises the alerts and are used in the order
  // given.
  ScriptNextAlertAnswer(0);  // confirm
  ScriptNextAlertAnswer(0);  // the success notice
  UITestDriver::tap(card->rightButton.get());
  UITestDriver::waitUntil([&] { return nav_->topViewController() == root.get(); }, 5);
  UITestDriver::advance(1);
  EXPECT_EQ(root.get(), nav_->topViewController());
  ASSERT_EQ(1, Commits());
  bool examid = false;
  for (const auto& p : server_.LastRequest().params) examid |= p.first == "examid" && p.second == "ex1";
  EXPECT_TRUE(examid);
  // The completion is announced once; a second post would make its observers run twice.
  EXPECT_EQ(1, std::count_if(notices.seen.begin(), notices.seen.end(),
                             [](const Notices::Seen& x) { return x.name == "completeexam"; }));
  EXPECT_EQ("0", qx::UserDefaults::Standard().GetString("OpenPush"));
  EXPECT_EQ("", qx::UserDefaults::Standard().GetString("exam"));
  EXPECT_EQ(nullptr, tool::waitingOverlay());
}

TEST_F(CardTest, AFailedHandInKeepsTheCardAndItsAnswers) {
  // `arm` runs when the card is already up and before the tap, so the failure hits the hand-in and
  // not the loading of the exam.
  struct Case { const char* name; std::function<void(QXExamInfoControl&)> arm; };
  const Case kCases[] = {
      {"error reply",
       [this](QXExamInfoControl&) {
         server_.SetReply("730", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"730\" errno=\"-1\"/>");
       }},
      {"session busy",
       [this](QXExamInfoControl& s) {
         server_.FailCommand("730", qx::test::Fault::Silence());
         // The held commit ends in its time-out before the card settles: soon, not in 30 s.
         QXNetConnMgr::Instance()->SetTimeout(2);
         // This commit gets no reply and keeps the session occupied, so the card's own hand-in
         // meets a busy session.
         s.handler()->Commit();  // holds the session
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Removes the reply and faults of the case before, so that each case fails for its own reason
    // only.
    server_.ClearReplies();
    server_.ClearFaults();
    auto s = OpenExam(5, 3);
    QXCardViewController* card = Card(*s);
    ASSERT_NE(nullptr, card);
    c.arm(*s);
    ScriptNextAlertAnswer(0);  // confirm
    ScriptNextAlertAnswer(0);  // the failure notice
    UITestDriver::tap(card->rightButton.get());
    // The result title is empty until the hand-in has ended, so it serves as the signal to wait
    // for.
    UITestDriver::waitUntil([&] { return !card->lastResultTitle().empty(); }, 5);
    UITestDriver::advance(1);
    EXPECT_EQ(card->lastResultTitle(), "考试提交失败");
    EXPECT_EQ(nullptr, tool::waitingOverlay());
    EXPECT_EQ(card, nav_->topViewController());
    // All three answers are still counted as done, so the user can try again from the same card.
    EXPECT_EQ(3, s->handler()->GetDoneCount());
    // The held request is let go and the screens are popped before the next case opens its own
    // exam.
    server_.ReleaseSilent();
    server_.ClearFaults();
    ModalChoiceView::dismissAll();
    nav_->popToRootViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(CardTest, AHandInWhoseIdsCannotBeSentSaysTheAnswersWereKept) {
  std::string reply = ExamReply(3);
  // Seven is the length of id="c1", quotes included, so only the second question's id is replaced.
  reply.replace(reply.find("id=\"c1\""), 7, "id=\"\xcc\xdd\xd6\x8e\"");  // not UTF-8
  server_.SetReply("723", reply);
  // Opened by hand, since OpenExam would set its own reply over the altered one.
  Opening o;
  o.mode = "exam";
  o.oper = "start";
  o.id = "ex1";
  o.duration = 30;
  o.remain = 30 * 60 - 95;
  auto s = Open(o);
  // The unsendable id does not cost the question its place: all three are loaded.
  ASSERT_EQ(3, s->handler()->GetItemCount());
  // Index 1 is the question with the altered id, so the answer to be sent is the one that cannot
  // be.
  s->handler()->SetCurIndex(1);
  s->handler()->SetAnswer(0, 1);
  QXCardViewController* card = Card(*s);
  ASSERT_NE(nullptr, card);
  ScriptNextAlertAnswer(0);  // confirm
  ScriptNextAlertAnswer(0);  // the notice
  UITestDriver::tap(card->rightButton.get());
  UITestDriver::waitUntil([&] { return !card->lastResultTitle().empty(); }, 5);
  UITestDriver::advance(1);
  EXPECT_EQ("考试未提交：试题编号无法发送，答案已保留", card->lastResultTitle());
  EXPECT_EQ(card, nav_->topViewController());
  EXPECT_EQ(1, s->handler()->GetDoneCount());
  // The difference from the failures above: no commit reaches the server at all, and the notice
  // has its own wording for that.
  EXPECT_EQ(0, Commits()) << "nothing was sent";
}

// ---- Jumps -------------------------------------------------------------------------------------

TEST_F(CardTest, ANumberOrAStartOverTakesTheAnsweringScreenThere) {
  {
    // Declared inside the block, so its observer ends with it and the second part records only its
    // own posts.
    Jumps jumps;
    auto s = OpenExam(12, 0);
    QXCardViewController* card = Card(*s);
    ASSERT_NE(nullptr, card);
    // Row 1, button 1 is index 1 * 5 + 1 = 6. The title shows it as 7, while the posted index
    // counts from 0.
    QXCardButton* seven = ButtonAt(*card, 1, 1);
    ASSERT_NE(nullptr, seven);
    ASSERT_EQ("7", seven->titleForState(StateNormal));
    UITestDriver::tap(seven);
    UITestDriver::advance(1);
    EXPECT_EQ(std::vector<std::string>{"6"}, jumps.seen);
    EXPECT_EQ(s.get(), nav_->topViewController());
    // The post has an effect, not just a listener: the answering screen itself has moved to
    // question 6.
    EXPECT_EQ(6, s->handler()->GetCurIndex());
    nav_->popToRootViewController(false);
    UITestDriver::advance(1);
  }
  {
    Jumps jumps;
    server_.SetVariant("721", "three");
    Opening o;
    auto s = Open(o);
    // Starts away from question 0, so that the final check shows a real move back.
    s->handler()->SetCurIndex(1);
    s->handler()->SetIsChecked(1);
    QXCardViewController* card = Card(*s);
    ASSERT_NE(nullptr, card);
    // Starting over asks for confirmation first, and this answers it.
    ScriptNextAlertAnswer(0);
    UITestDriver::tap(card->rightButton.get());
    UITestDriver::advance(1);
    EXPECT_EQ(std::vector<std::string>{"0"}, jumps.seen);
    EXPECT_EQ(s.get(), nav_->topViewController());
    EXPECT_EQ(0, s->handler()->GetCurIndex());
  }
}

TEST_F(CardTest, ObserversEndWithTheirHolder) {
  int heard = 0;
  {
    Observations obs;
    obs.add("completeexam", [&](const qx::Notification&) { ++heard; });
    qx::NotificationCenter::Default().Post("completeexam");
  }
  // Posted after the holder is gone: the count stays at 1. The first post was heard although the
  // holder ended right after it, so it was delivered within the call.
  qx::NotificationCenter::Default().Post("completeexam");
  EXPECT_EQ(1, heard);
}

}  // namespace
}  // namespace exam_test
