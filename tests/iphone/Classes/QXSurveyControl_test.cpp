// The survey answering screen against the loopback server: the answering rules of each
// question type, the 200-character text and its counter, resuming from "survey.xml", and the
// commit with its confirmation, notices and pops, through an introduction page or not.
#include "iphone/Classes/QXSurveyControl.h"

#include <tinyxml.h>

#include <fstream>
#include <sstream>

#include "iphone/Classes/ComplexButton.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXSurveyListControl.h"
#include "libs/business_model/assessment/qxsurvey.h"
#include "libs/business_model/qxglobal.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/label.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using namespace qx::ui;
using liststest::L;

// Puts value in place of the first "%d" or "%@" of a localized text. npos is the largest size_t,
// so min() picks whichever placeholder exists; with neither, the text comes back unchanged.
std::string Sub(const char* key, const std::string& value) {
  std::string out = L(key);
  size_t at = std::min(out.find("%d"), out.find("%@"));
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Text first, then a single choice, so a text can be followed at once by next.
const char kTextFirst[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"310\" errno=\"0\">"
    "<item id=\"t1\" type=\"4\" question=\"Say\"/>"
    "<item id=\"c1\" type=\"1\" question=\"Pick\"><option id=\"1\" description=\"a\"/>"
    "<option id=\"2\" description=\"b\"/></item></root>";

// Open() pushes a screen that loads its questions from the scripted server. Tests then act through
// buttons, rows or swipes and check three places: the handler for the current question and
// answers, server_ for what was sent, and "survey.xml" for what was kept.
class SurveyControlTest : public liststest::ListsTest {
 protected:
  void TearDown() override {
    // Observers are registered under this and hold references to counters local to a test body.
    // Those are gone by now, so the observers go before the base class tears down the rest.
    qx::NotificationCenter::Default().RemoveObserver(this);
    liststest::ListsTest::TearDown();
  }
  /// Pushes the screen on whatever the stack holds and waits for the questions.
  std::shared_ptr<QXSurveyControl> Open(const char* id = "S1", bool ready = true) {
    auto s = ViewController::make<QXSurveyControl>();
    s->OpenSurvey("满意度", id);
    nav_->pushViewController(s, false);
    Settle();
    // The first wait also ends when the loading view goes without data, so a caller passing ready
    // = false can open a survey that has no questions. With ready set, the second wait insists on
    // data.
    EXPECT_TRUE(Wait([&] { return !tool::loadingView() || s->isDataReady; }));
    if (ready) {
      EXPECT_TRUE(Wait([&] { return s->isDataReady; }));
    }
    Settle();
    return s;
  }
  static bool Selected(QXSurveyControl& s, int i) {
    TSurveyOption o;
    // An option that cannot be read counts as not selected, so a wrong index gives false rather
    // than an error.
    return s.handler()->GetItemOption(i, o) && o.selected;
  }
  static void TapRow(QXSurveyControl& s, int row) {
    // Calls the table's delegate method directly, so the row need not be visible or hit by a
    // touch.
    s.didSelectRowAtIndexPath(*s.table(), IndexPath(0, row));
  }
  static std::string Notice() {
    View* n = tool::currentNotice();
    // No notice on screen reads as an empty string, which lets tests wait for a non-empty one.
    return n ? n->displayText() : "";
  }
  std::string StatusPath() { return QXGlobal::TheOne()->GetUserDir().Utf8() + "survey.xml"; }
  std::string Status() {
    std::ifstream in(StatusPath());
    std::stringstream ss;
    // A missing file leaves the stream empty, so the result is "" and searches in it find nothing.
    ss << in.rdbuf();
    return ss.str();
  }
  int Commits() {
    int n = 0;
    // Command "320" is the commit; adding the comparison counts 1 for a match and 0 otherwise.
    for (const auto& r : server_.Requests()) n += r.Command() == "320";
    return n;
  }
};

TEST_F(SurveyControlTest, EachTypeAnswersByItsRule) {
  auto s = Open();
  ASSERT_EQ(4, s->handler()->GetItemCount());
  EXPECT_FALSE(s->bar()->isHidden());
  // Unanswered single choice: next is refused.
  UITestDriver::tap(s->nextButton());
  EXPECT_EQ(0, s->handler()->GetCurIndex());
  EXPECT_EQ(L("survey_noempty"), Notice());

  // expect holds the state of the options after the tap, not just of the row tapped, so a
  // selection left behind elsewhere is caught.
  struct Tap { int row; bool expect[3]; };
  struct Case { const char* name; int index; std::vector<Tap> taps; };
  const Case kCases[] = {
      {"single stays exclusive", 0, {{1, {false, true, false}}, {0, {true, false, false}},
                                     {0, {true, false, false}}}},
      {"multiple toggles", 1, {{0, {true, false, false}}, {2, {true, false, true}},
                               {0, {false, false, true}}}},
      {"true or false stays exclusive", 2, {{0, {true, false, false}}, {1, {false, true, false}},
                                            {1, {false, true, false}}}},
  };
  // The cases depend on their order: each ends with a tap on next, which brings up the question
  // the following one expects. In the multiple choice, rows 0, 2 and 0 again leave only option 2
  // selected, while repeating a tap on a single choice keeps it selected.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.index, s->handler()->GetCurIndex());
    for (const Tap& t : c.taps) {
      TapRow(*s, t.row);
      // expect has three entries, so no question here may offer more than three options; with
      // fewer, the spare entries are not read.
      for (int i = 0; i < s->handler()->GetItemOptionCount(); ++i)
        EXPECT_EQ(t.expect[i], Selected(*s, i)) << "option " << i;
    }
    EXPECT_EQ(L("survey_next"), s->nextButton()->currentTitle());
    UITestDriver::tap(s->nextButton());
  }
  // The text question is the last: answered even when empty, and next asks to commit.
  ASSERT_EQ(3, s->handler()->GetCurIndex());
  EXPECT_EQ(L("finsh"), s->nextButton()->currentTitle());
  EXPECT_TRUE(s->handler()->GetCurIsAchieve());
  // The answer is queued before the tap that raises the alert. Button 1 declines, so nothing is
  // sent and the screen stays on the last question; button 0, used in later tests, commits.
  ScriptNextAlertAnswer(1);  // the second button
  UITestDriver::tap(s->nextButton());
  UITestDriver::advance(1);
  EXPECT_EQ(0, Commits());
  EXPECT_EQ(3, s->handler()->GetCurIndex());
  EXPECT_EQ(s.get(), nav_->topViewController());
  EXPECT_FALSE(tool::waitingOverlay());
  // Previous and a swipe right go back.
  UITestDriver::tap(s->prevButton());
  EXPECT_EQ(2, s->handler()->GetCurIndex());
  SwipeGestureRecognizer right, left;
  right.setDirection(SwipeRight);
  left.setDirection(SwipeLeft);
  s->reportHoriziontalSwipe(right);
  EXPECT_EQ(1, s->handler()->GetCurIndex());
  // A left swipe goes forward again; question 1 still holds the answer given in the loop above.
  s->reportHoriziontalSwipe(left);
  EXPECT_EQ(2, s->handler()->GetCurIndex());
}

TEST_F(SurveyControlTest, TheHeaderCarriesCategoryTypeTagAndQuestion) {
  auto s = Open();
  ViewPtr header = s->viewForHeaderInSection(*s->table(), 0);
  ASSERT_FALSE(header->subviews().empty());
  // The category stands on its own line, and the type tag directly precedes the question.
  EXPECT_EQ("总体\n[单选]您对工作环境满意吗？", header->subviews()[0]->displayText());
  struct Case { int type; const char* tag; };
  // Type 4, the text question, has no tag, and neither has a type outside the known ones, such as
  // 7.
  const Case kCases[] = {{1, "[单选]"}, {2, "[多选]"}, {3, "[判断]"}, {4, ""}, {7, ""}};
  for (const Case& c : kCases) EXPECT_EQ(c.tag, QXSurveyControl::surveyTypeString(c.type));
}

TEST_F(SurveyControlTest, TextLimitRefusesEveryMoveAndReturnInsertsNothing) {
  // The reply is replaced before Open(), which sends the request for the questions.
  server_.SetReply("310", kTextFirst);
  auto s = Open();
  ASSERT_TRUE(s->answerView);
  ASSERT_TRUE(s->answerView->becomeFirstResponder());
  // Exactly 200 characters are still allowed: nothing remains, but isBeyond stays false.
  ASSERT_TRUE(UITestDriver::type(std::string(200, 'x')));
  EXPECT_EQ(Sub("remaining_words", "0"), s->words_Num->text());
  EXPECT_FALSE(s->isBeyond);
  // The emoji counts as two, so 200 + 2 is 2 beyond. One backspace removes it whole, back to 200,
  // and "y" then makes 201, which is 1 beyond.
  ASSERT_TRUE(UITestDriver::type("😀"));  // two units
  EXPECT_EQ(Sub("beyond_words", "2"), s->words_Num->text());
  UITestDriver::backspace(1);
  ASSERT_TRUE(UITestDriver::type("y"));
  EXPECT_TRUE(s->isBeyond);
  EXPECT_EQ(Sub("beyond_words", "1"), s->words_Num->text());
  EXPECT_EQ(Color::red(), s->words_Num->textColor());

  // Makes a fresh recognizer for a swipe move; the temporary pointer keeps it alive until the call
  // that uses it returns.
  auto swipe = [](unsigned dir) {
    auto g = std::make_shared<SwipeGestureRecognizer>();
    g->setDirection(dir);
    return g;
  };
  struct Move { const char* name; std::function<void()> act; };
  const Move kMoves[] = {
      {"previous", [&] { UITestDriver::tap(s->prevButton()); }},
      {"next", [&] { UITestDriver::tap(s->nextButton()); }},
      {"commit", [&] { s->Commit(); }},
      {"swipe left", [&] { s->reportHoriziontalSwipe(*swipe(SwipeLeft)); }},
      {"swipe right", [&] { s->reportHoriziontalSwipe(*swipe(SwipeRight)); }},
  };
  // The screen is on the first question, so previous and swipe right could not change the index
  // anyway. For them the notice is what shows that the length check refused the move.
  for (const Move& m : kMoves) {
    SCOPED_TRACE(m.name);
    m.act();
    EXPECT_EQ(0, s->handler()->GetCurIndex());
    EXPECT_EQ(Sub("beyond_words", "1"), Notice());
    EXPECT_FALSE(tool::waitingOverlay());
  }
  EXPECT_EQ(0, Commits());

  // Takes the focus again before typing, whatever the moves did to it. One character less makes
  // 200, within the limit.
  ASSERT_TRUE(s->answerView->becomeFirstResponder());
  UITestDriver::backspace(1);
  const std::string before = s->answerView->text();
  // Return ends editing instead of adding a line break, so the text must be the same as before.
  UITestDriver::pressReturn();
  EXPECT_EQ(before, s->answerView->text());
  EXPECT_FALSE(s->answerView->isFirstResponder());
  // The counter leaves red once the text fits again.
  EXPECT_EQ(Color::rgb255(167, 167, 167), s->words_Num->textColor());
}

TEST_F(SurveyControlTest, AReplyWithoutQuestionsSaysTheSurveyHasNotStarted) {
  server_.SetReply("310", "<?xml version=\"1.0\"?><root no=\"310\" errno=\"0\"/>");
  // Passes false because isDataReady never becomes true for this reply.
  auto s = Open("S1", false);
  ASSERT_TRUE(Wait([&] { return !Notice().empty(); }));
  EXPECT_EQ("调研未开始", Notice());
  EXPECT_TRUE(s->bar()->isHidden());
  EXPECT_FALSE(s->isDataReady);
  // There is no current question to act on, so the next tap and the swipe need only get through
  // without a crash.
  UITestDriver::tap(s->nextButton());
  UITestDriver::swipe(s->table(), SwipeLeft);
}

TEST_F(SurveyControlTest, ALeftSurveyResumesWithTextTypedJustBeforeMoving) {
  server_.SetReply("310", kTextFirst);
  {
    // The inner block gives up this pointer after the pop, so the first screen can go and the
    // second Open() has to take the answers from what was saved.
    auto s = Open();
    ASSERT_TRUE(s->answerView->becomeFirstResponder());
    ASSERT_TRUE(UITestDriver::type("断电后再检修"));
    UITestDriver::tap(s->nextButton());  // at once, still editing
    ASSERT_EQ(1, s->handler()->GetCurIndex());
    TapRow(*s, 1);
    nav_->popViewController(false);
    UITestDriver::advance(1);
  }
  auto s = Open();
  EXPECT_EQ(1, s->handler()->GetCurIndex());
  EXPECT_TRUE(Selected(*s, 1));
  // Reads question 0 through the handler without moving to it, so the resumed index is left alone.
  TSurveyItem t;
  ASSERT_TRUE(s->handler()->GetItem(0, t));
  EXPECT_EQ("断电后再检修", t.answer);
}

TEST_F(SurveyControlTest, ASavedIndexBeyondTheLastStartsAtTheFirst) {
  // Make the user's folder, then put a stale entry in it.
  { auto s = Open(); }
  struct Case { const char* name; const char* index; int expect; };
  // The survey has four questions, so valid indexes are 0 to 3; 9 and -1 both fall back to 0.
  const Case kCases[] = {{"inside", "2", 2}, {"beyond", "9", 0}, {"negative", "-1", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The earlier screen leaves before the file is written, since a departing screen may save its
    // own entry over the one prepared here.
    nav_->popToRootViewController(false);
    UITestDriver::advance(1);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Open() reads it.
    std::ofstream(StatusPath(), std::ios::trunc)
        << "<?xml version=\"1.0\"?><survey><question id=\"S1\" index=\"" << c.index
        << "\"><item id=\"q1\" type=\"1\"><option id=\"2\" selected=\"1\"/></item></question>"
           "</survey>";
    auto s = Open();
    EXPECT_EQ(c.expect, s->handler()->GetCurIndex());
    TSurveyOption o;
    s->handler()->Prev();
    // Walks back to the first question, where Prev() returns false. The saved choice of option
    // "2", at index 1, must survive even when the saved index is rejected.
    while (s->handler()->Prev()) {}
    EXPECT_TRUE(Selected(*s, 1));
  }
}

TEST_F(SurveyControlTest, ACommitThroughTheIntroductionReturnsToTheListAndForgetsTheSurvey) {
  int counted = 0, trainNotices = 0;
  qx::NotificationCenter::Default().AddObserver(
      this, "surveycountchange", [&](const qx::Notification&) { ++counted; });
  qx::NotificationCenter::Default().AddObserver(
      this, "QXTrainContentNotificationCenter", [&](const qx::Notification&) { ++trainNotices; });
  qx::UserDefaults::Standard().SetString("OpenPush", "1");
  auto list = ViewController::make<QXSurveyListControl>();
  nav_->pushViewController(list, false);
  // The list's own first request must be over before the rounds begin, or it would disturb the
  // request counts taken below.
  ASSERT_TRUE(Wait([&] { return server_.RequestCount() == 1 && !list->reloading(); }));
  // Both rounds run above the same list, which therefore has two commits to report when it is left
  // at the end.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto intro = ViewController::make<QXIntrodocutionViewController>();
    nav_->pushViewController(intro, false);
    auto s = Open(round == 0 ? "S1" : "S2");
    // Taken after the questions have loaded, so the two further requests awaited below are the
    // commit and the list's refresh.
    const size_t before = server_.RequestCount();
    TapRow(*s, 0);
    UITestDriver::tap(s->nextButton());
    TapRow(*s, 0);
    UITestDriver::tap(s->nextButton());
    TapRow(*s, 0);
    UITestDriver::tap(s->nextButton());
    ASSERT_TRUE(s->answerView->becomeFirstResponder());
    ASSERT_TRUE(UITestDriver::type("好"));
    ScriptNextAlertAnswer(0);  // commit
    // Queued answers are used in order: the first confirms the commit, the second closes the
    // success notice.
    ScriptNextAlertAnswer(0);  // the success notice
    UITestDriver::tap(s->nextButton());
    // One commit takes off two screens, the survey and the introduction below it.
    ASSERT_TRUE(Wait([&] { return nav_->topViewController() == list.get(); }));
    ASSERT_TRUE(Wait([&] { return server_.RequestCount() >= before + 2 && !list->reloading(); }));
    EXPECT_TRUE(s->committed());

    // The body: one item per question.
    qx::test::RecordedRequest commit;
    // Keeps the last match, so the second round looks at its own commit and not at the one for
    // "S1".
    for (const auto& r : server_.Requests())
      if (r.Command() == "320") commit = r;
    TiXmlDocument doc;
    doc.Parse(commit.body.c_str());
    const std::string body = commit.body;
    int items = 0;
    // Counts opening tags only: a closing tag has a slash after the bracket and does not match.
    for (size_t at = body.find("<item"); at != std::string::npos; at = body.find("<item", at + 1)) ++items;
    EXPECT_EQ(4, items) << body;
    EXPECT_NE(std::string::npos, body.find("answer=\"好\"")) << body;
    EXPECT_EQ("300", server_.LastRequest().Command());
    // Committed: no entry comes back when the screen goes.
    TiXmlDocument status;
    // The file must still exist and parse; otherwise the search for the id would pass on an empty
    // text.
    ASSERT_TRUE(status.LoadFile(StatusPath().c_str())) << Status();
    // The quotes belong to the search, so a longer id that merely starts with "S1" does not match.
    EXPECT_EQ(std::string::npos, Status().find(round == 0 ? "\"S1\"" : "\"S2\"")) << Status();
  }
  EXPECT_EQ("0", qx::UserDefaults::Standard().GetString("OpenPush"));
  // The class notice is not posted when a survey was reached through the list and introduction.
  EXPECT_EQ(0, trainNotices);
  list->gotoBack();
  UITestDriver::advance(1);
  EXPECT_EQ(2, counted);
}

// Here the survey lies directly on host_, with no introduction or list between, so a single pop
// must end there. The class notice is posted once and "finishsurvey" not at all, the reverse of
// what a list relies on.
TEST_F(SurveyControlTest, ACommitFromAClassRowTellsTheClassAndPopsOnce) {
  int trainNotices = 0, finished = 0;
  qx::NotificationCenter::Default().AddObserver(
      this, "QXTrainContentNotificationCenter", [&](const qx::Notification&) { ++trainNotices; });
  qx::NotificationCenter::Default().AddObserver(
      this, "finishsurvey", [&](const qx::Notification&) { ++finished; });
  server_.SetReply("310", kTextFirst);
  auto s = Open();
  // An empty text counts as answered, so next moves on without typing.
  UITestDriver::tap(s->nextButton());
  TapRow(*s, 0);
  ScriptNextAlertAnswer(0);
  ScriptNextAlertAnswer(0);
  UITestDriver::tap(s->nextButton());
  ASSERT_TRUE(Wait([&] { return nav_->topViewController() == host_.get(); }));
  EXPECT_EQ(1, trainNotices);
  EXPECT_EQ(0, finished);
}

TEST_F(SurveyControlTest, AFailedCommitKeepsTheAnswersAndRemovesTheOverlay) {
  server_.SetReply("310", kTextFirst);
  auto s = Open();
  ASSERT_TRUE(s->answerView->becomeFirstResponder());
  ASSERT_TRUE(UITestDriver::type("abc"));
  UITestDriver::tap(s->nextButton());
  TapRow(*s, 1);
  // Only the commit fails; the questions have already loaded normally.
  server_.FailCommand("320", qx::test::Fault::Status(500));
  ScriptNextAlertAnswer(0);  // commit
  ScriptNextAlertAnswer(0);  // the failure notice
  UITestDriver::tap(s->nextButton());
  // Both conditions are needed: IsCommitting() is also false before the commit starts, so the
  // recorded request proves that it ran.
  ASSERT_TRUE(Wait([&] { return Commits() == 1 && !s->handler()->IsCommitting(); }));
  Settle();
  EXPECT_FALSE(tool::waitingOverlay());
  EXPECT_FALSE(s->committed());
  EXPECT_EQ(s.get(), nav_->topViewController());
  EXPECT_EQ(1, s->handler()->GetCurIndex());
  EXPECT_TRUE(Selected(*s, 1));
  // Leaving now keeps the answers for next time.
  nav_->popViewController(false);
  UITestDriver::advance(1);
  // The typed text must be in the file after leaving, unlike after a successful commit, which
  // removes the survey's entry.
  EXPECT_NE(std::string::npos, Status().find("abc")) << Status();
}

}  // namespace
