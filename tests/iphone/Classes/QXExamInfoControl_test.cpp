// The answering screen against the loopback server: practice checking and the wrong-question
// book, leaving notices (once, however the screen goes), exam taking and viewing, the text
// answer and its limit, and the exam clock with its automatic commit on virtual time.
#include "iphone/Classes/QXExamInfoControl.h"

#include <functional>

#include "iphone/App/QuorbelAppDelegate.h"
#include "iphone/Classes/ComplexButton.h"
#include "iphone/Classes/QXCardViewController.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/examtest.h"

namespace exam_test {
namespace {

using namespace qx::ui;

// Fills the first %@, or the first %d if there is no %@; both are two bytes long, hence the fixed
// 2. A format with neither comes back unchanged. With an empty value only the fixed wording is
// left, which tests use to search for a label whatever answer follows it.
std::string Sub(const std::string& format, const std::string& value) {
  std::string out = format;
  size_t at = out.find("%@");
  if (at == std::string::npos) at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}
// Gives an empty string when no notice is showing, so a comparison fails cleanly where a null view
// would crash.
std::string Notice() {
  View* n = tool::currentNotice();
  return n ? n->displayText() : "";
}
// Returns a copy. After each tap the question has to be fetched again, because an earlier copy
// does not follow the change.
TQuestionItem Current(QXExamInfoControl& s) {
  TQuestionItem q;
  s.handler()->GetCurItem(q);
  return q;
}
// Finds a question by id rather than position, for checks made after the screen has moved on. An
// unknown id yields a default item, not an error.
TQuestionItem ById(QXExamInfoControl& s, const std::string& id) {
  for (int i = 0; i < s.handler()->GetItemCount(); ++i) {
    TQuestionItem q;
    if (s.handler()->GetQuestionItem(i, q) && q.id == id) return q;
  }
  return TQuestionItem();
}
// Resumes one byte after each hit, so overlapping matches count too.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ExamInfoTest : public ExamScreenTest {
 protected:
  // The reply variant is set before the screen opens, because opening it requests the questions.
  // This set holds p1 (single choice), p2 (multiple choice) and p3 (text), in that order.
  std::shared_ptr<QXExamInfoControl> OpenPractice() {
    server_.SetVariant("721", "three");
    Opening o;
    return Open(o);
  }
  // The duration is in minutes but the remaining time is in seconds: 10 and 400 describe a
  // ten-minute exam of which 200 seconds have been used.
  std::shared_ptr<QXExamInfoControl> OpenExam(const std::string& oper, int duration, int remain,
                                              int index) {
    Opening o;
    o.mode = "exam";
    o.oper = oper;
    o.id = "ex1";
    o.duration = duration;
    o.remain = remain;
    o.index = index;
    return Open(o);
  }
  int Commits() const {
    int n = 0;
    // Counts commit requests that reached the server, so a commit refused on the phone adds
    // nothing.
    for (const auto& r : server_.Requests()) n += r.Command() == "730";
    return n;
  }
};

// ---- Practice ------------------------------------------------------------------------------

TEST_F(ExamInfoTest, PracticeChecksMultipleChoiceBeforeMovingAndFilesUnansweredAsWrong) {
  // Created before the screen opens, so that it is already listening when the screen posts its
  // notices on leaving.
  Notices notices;
  auto s = OpenPractice();
  ASSERT_TRUE(s->isDataReady);
  ASSERT_EQ(3, s->handler()->GetItemCount());
  EXPECT_EQ(L("seeanswer"), s->knowbtn->currentTitle());

  // Seeing the answer of the unanswered first question files it as wrong and shows it.
  UITestDriver::tap(s->knowbtn.get());
  TQuestionItem q1 = Current(*s);
  EXPECT_TRUE(q1.checked);
  EXPECT_TRUE(q1.iswrong);
  EXPECT_TRUE(s->hit);
  EXPECT_TRUE(s->knowbtn->isHidden());

  UITestDriver::tap(s->nextbtn.get());
  ASSERT_EQ(1, s->handler()->GetCurIndex());
  ASSERT_EQ(QUESTION_MULTIPLE, Current(*s).type);
  // Rows 0 and 2 together make the right answer; the verdict below depends on both being chosen.
  TapRow(*s, 0);
  TapRow(*s, 2);
  // First next: checked, verdict shown, still here.
  UITestDriver::tap(s->nextbtn.get());
  // A multiple choice cannot be judged at a tap, since more options may follow. The first press of
  // next therefore judges and stays, and the second one moves.
  EXPECT_EQ(1, s->handler()->GetCurIndex());
  EXPECT_TRUE(Current(*s).checked);
  EXPECT_TRUE(Current(*s).right);
  // Second next: on to the text question, the last one.
  UITestDriver::tap(s->nextbtn.get());
  EXPECT_EQ(2, s->handler()->GetCurIndex());
  EXPECT_EQ(L("finsh"), s->nextbtn->currentTitle());
  EXPECT_EQ(QXExamInfoControl::kTextRowHeight,
            s->heightForRowAtIndexPath(*s->table(), IndexPath(0, 0)));
  // A text question has no options; its single row holds the answer field.
  EXPECT_EQ(1, s->table()->numberOfRowsInSection(0));

  TapBack(*s);
  EXPECT_EQ(nav_->topViewController(), intro_.get());
  EXPECT_EQ("continuepractice,refreshwrongcount", notices.Names());
  // Only an exam sets this key, as the exam test further down shows, so practice must leave it
  // absent.
  EXPECT_FALSE(qx::UserDefaults::Standard().Has("exam"));
  EXPECT_EQ("0", qx::UserDefaults::Standard().GetString("OpenPush"));
  // What was saved comes back from the tables.
  EXPECT_EQ(1, QueryInt("SELECT iswrong FROM exercisequestion WHERE id = ?", "p1"));
  EXPECT_EQ(1, QueryInt("SELECT right FROM exercisequestion WHERE id = ?", "p2"));
}

TEST_F(ExamInfoTest, LeavingNoticesArePostedOnceHoweverTheScreenGoes) {
  struct Case { const char* name; bool backButton; };
  // A pop by the stack bypasses the back button's handler. The notices must be posted in that case
  // too, yet not twice when the button itself causes the pop.
  const Case kCases[] = {{"back button", true}, {"popped by the stack", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Notices notices;
    auto s = OpenPractice();
    if (c.backButton) TapBack(*s);
    else nav_->popToRootViewController(false);
    UITestDriver::advance(1);
    EXPECT_EQ("continuepractice,refreshwrongcount", notices.Names());
  }
}

TEST_F(ExamInfoTest, PracticeSingleChoiceTapChecksShowsTheRightOptionAndLocks) {
  auto s = OpenPractice();
  // With a single choice the tap is the whole answer, so it is judged at once, unlike the multiple
  // choice, which waits for next.
  TapRow(*s, 1);  // a wrong option
  TQuestionItem q = Current(*s);
  EXPECT_TRUE(q.checked);
  EXPECT_TRUE(s->hit);
  EXPECT_TRUE(s->knowbtn->isHidden());
  // The right option's text is blue, the area shows the right answer.
  std::string dump = DumpViewTree(*s->view());
  EXPECT_NE(std::string::npos, dump.find(Sub(L("rightanswer"), "A")));
  // Lets the table lay itself out again after the verdict, so that the cell fetched next carries
  // the new colours.
  UITestDriver::settle();
  auto* right = s->table()->cellForRowAtIndexPath(IndexPath(0, 0));
  ASSERT_NE(nullptr, right);
  bool blue = false;
  // The search covers labels everywhere on screen, so those outside the right option's row are
  // filtered out by ancestry.
  for (View* v : UITestDriver::findAll("Label"))
    if (v->isDescendantOf(right))
      blue = blue || static_cast<Label*>(v)->textColor() == Color::rgb255(27, 109, 179);
  EXPECT_TRUE(blue);
  // A further tap on another option changes nothing.
  TapRow(*s, 0);
  TOption o;
  ASSERT_TRUE(s->handler()->GetItemOption(0, o));
  // The later tap hit the right option, so an unlocked question would have changed the recorded
  // answer from wrong to right.
  EXPECT_FALSE(o.bcheck);
  ASSERT_TRUE(s->handler()->GetItemOption(1, o));
  EXPECT_TRUE(o.bcheck);
}

// A chosen option's mark is drawn in the application's red, as every other mark of the app.
TEST_F(ExamInfoTest, AChosenOptionsMarkIsInTheThemesRed) {
  auto s = OpenPractice();
  TapRow(*s, 1);
  UITestDriver::settle();
  auto* row = s->table()->cellForRowAtIndexPath(IndexPath(0, 1));
  ASSERT_NE(nullptr, row);
  ImagePtr mark;
  // A std::function is needed because the lambda calls itself for the subviews. It accepts the
  // mark either as an image view or as a button's image, so the test does not depend on how the
  // row is built.
  std::function<void(View*)> walk = [&](View* v) {
    if (auto* iv = dynamic_cast<ImageView*>(v); iv && iv->image() == Image::named("examradio")) mark = iv->image();
    if (auto* b = dynamic_cast<Button*>(v); b && b->imageForState(StateNormal) == Image::named("examradio"))
      mark = b->imageForState(StateNormal);
    for (const auto& c : v->subviews()) walk(c.get());
  };
  walk(row);
  ASSERT_NE(nullptr, mark) << "the chosen option shows the chosen mark";
  for (const char* name : {"examradio", "examcheck"}) {
    SCOPED_TRACE(name);
    ImagePtr img = Image::named(name);
    ASSERT_NE(nullptr, img);
    // Takes the most opaque pixel as the ink colour, since pixels at the smoothed edges or in the
    // clear background would give a misleading one. Starting from clear means any pixel with some
    // opacity replaces it.
    Color ink = Color::clear();
    for (int y = 0; y < img->pixelHeight(); ++y)
      for (int x = 0; x < img->pixelWidth(); ++x)
        if (img->pixelAt(x, y).a() > ink.a()) ink = img->pixelAt(x, y);
    // The tolerance of 0.05 is about 13 steps on the 0 to 255 scale, enough for rounding in the
    // image but not for another colour.
    EXPECT_NEAR(200 / 255.0, ink.r(), 0.05);
    EXPECT_NEAR(20 / 255.0, ink.g(), 0.05);
    EXPECT_NEAR(46 / 255.0, ink.b(), 0.05);
  }
}

// ---- The wrong-question book ---------------------------------------------------------------

TEST_F(ExamInfoTest, ReviewTakesOutARightChoiceButNotAnUnjudgedTextAnswer) {
  {
    // Practice: both questions land in the book by seeing their answers unanswered.
    auto s = OpenPractice();
    UITestDriver::tap(s->knowbtn.get());
    // Jumps straight to p3, leaving p2 untouched, so the book ends up with exactly two questions.
    // UpdateView must follow to bring the screen to the new index before the button is tapped.
    s->handler()->SetCurIndex(2);
    s->UpdateView();
    UITestDriver::tap(s->knowbtn.get());
    TapBack(*s);
  }
  // Confirms that both questions are in the book in the tables; otherwise the review below would
  // start from the wrong state.
  ASSERT_EQ(1, QueryInt("SELECT iswrong FROM exercisequestion WHERE id = ?", "p1"));
  ASSERT_EQ(1, QueryInt("SELECT iswrong FROM exercisequestion WHERE id = ?", "p3"));

  Notices notices;
  Opening o;
  o.mode = "wrong";
  auto s = Open(o);
  ASSERT_EQ(2, s->handler()->GetItemCount());
  EXPECT_FALSE(s->navigationItem().rightBarButtonItem());
  for (int i = 0; i < 2; ++i) {
    TQuestionItem q = Current(*s);
    SCOPED_TRACE(q.id);
    if (q.type == QUESTION_TEXT) {
      s->answerView->becomeFirstResponder();
      UITestDriver::type("不得私拉乱接电线");
    } else {
      TapRow(*s, 0);  // the right option
    }
    // Read before the tap, because next changes the current index.
    const int before = s->handler()->GetCurIndex();
    UITestDriver::tap(s->nextbtn.get());
    TQuestionItem after = ById(*s, q.id);
    // A right choice can be judged, so it leaves the book. A text answer has no automatic verdict
    // and stays, whatever was typed.
    EXPECT_EQ(q.type == QUESTION_TEXT ? 1 : 0, after.iswrong);
    if (before == 1) break;  // the last one opened the card
  }
  // The text answer leaves the book only by the explicit action.
  TQuestionItem text = ById(*s, "p3");
  EXPECT_EQ(1, text.iswrong);
}

TEST_F(ExamInfoTest, ReviewKeepsAWrongChoiceInTheBook) {
  // Each case uses its own set id, so what the first one stores cannot affect the second. Both
  // sets contain a question p1, which is why the query further down also selects by mid.
  struct Case { const char* name; const char* set; int row; int iswrong; };
  const Case kCases[] = {
      {"right choice leaves", "setA", 0, 0},
      {"wrong choice stays", "setB", 1, 1},
  };
  server_.SetVariant("721", "three");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Opening o;
    o.id = c.set;
    {
      auto s = Open(o);
      // Only p1 is looked at in this set, so the book that is opened next holds one question.
      UITestDriver::tap(s->knowbtn.get());  // unanswered, seen: into the book
      TapBack(*s);
    }
    o.mode = "wrong";
    auto s = Open(o);
    ASSERT_EQ(1, s->handler()->GetItemCount());
    TapRow(*s, c.row);
    // In review the button offers removal from the book in place of showing the answer.
    EXPECT_EQ(L("delwrong"), s->knowbtn->currentTitle());
    UITestDriver::tap(s->nextbtn.get());  // the last one: on to the card
    // The value is checked twice: here in the screen's own handler, and after leaving in the
    // table, so a change that is made but not saved would be noticed.
    EXPECT_EQ(c.iswrong, ById(*s, "p1").iswrong);
    EXPECT_NE(nullptr, dynamic_cast<QXCardViewController*>(nav_->topViewController()));
    nav_->popToRootViewController(false);
    UITestDriver::advance(1);
    EXPECT_EQ(c.iswrong,
              QueryInt("SELECT iswrong FROM exercisequestion WHERE id = 'p1' AND mid = ?", c.set));
  }
}

// ---- Exams ---------------------------------------------------------------------------------

TEST_F(ExamInfoTest, LeavingAnExamPostsItsRemainingTimeAndIndexOnce) {
  Notices notices;
  // No test time is advanced between opening and leaving, so the 95 seconds given here must come
  // back unchanged in the notice.
  auto s = OpenExam("start", 30, 95, 7);
  ASSERT_TRUE(s->isDataReady);
  EXPECT_EQ("exam", qx::UserDefaults::Standard().GetString("exam"));
  EXPECT_EQ(7, s->handler()->GetCurIndex());
  EXPECT_EQ(L("commitexam"), s->rightButton->currentTitle());
  TapBack(*s);
  // The exact count matters: a second examback, or one of the practice notices, would fail here.
  ASSERT_EQ(1u, notices.seen.size());
  EXPECT_EQ("examback", notices.seen[0].name);
  EXPECT_EQ("95", notices.seen[0].info["remaintime"]);
  EXPECT_EQ("7", notices.seen[0].info["index"]);
}

TEST_F(ExamInfoTest, AnExamBeingTakenNeverCarriesARightAnswer) {
  struct Case { const char* name; int index; const char* hidden; };
  // The hidden strings are pieces of the right answers to these two questions. They must be absent
  // from the view tree altogether, not merely covered or invisible.
  const Case kCases[] = {
      {"single choice", 0, "绿区表示压力正常"},
      {"text answer", 3, "按指示路线有序撤离"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = OpenExam("start", 30, 600, c.index);
    UITestDriver::settle();
    EXPECT_FALSE(s->hit);
    // Dumps the whole window, not just the screen's view, so an answer placed anywhere on it would
    // be found.
    const std::string dump = DumpViewTree(*window_);
    EXPECT_EQ(std::string::npos, dump.find(c.hidden));
    EXPECT_EQ(std::string::npos, dump.find(Sub(L("rightanswer"), "")));
    // The answer area is there but holds nothing.
    ViewPtr area = s->viewForHeaderInSection(*s->table(), 1);
    ASSERT_TRUE(area);
    // The outer container stays even without an answer, so code that reaches into its first
    // subview keeps working.
    ASSERT_EQ(1u, area->subviews().size());
    EXPECT_TRUE(area->subviews()[0]->subviews().empty());
    TapBack(*s);
  }
}

TEST_F(ExamInfoTest, ViewingAnExamStopsAtTheLastQuestionWithoutACard) {
  // Index 7 is the last question of this exam, so the next tap below has nowhere to go. The
  // remaining time of 0 starts no commit in view mode.
  auto s = OpenExam("view", 30, 0, 7);
  ASSERT_TRUE(s->isDataReady);
  EXPECT_TRUE(s->hit);
  auto item = s->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(item);
  ASSERT_TRUE(item->customView());
  // The bar item is present but empty: an exam that is only viewed offers neither commit nor card.
  EXPECT_TRUE(item->customView()->subviews().empty());
  UITestDriver::tap(s->nextbtn.get());
  EXPECT_EQ(L("arrivelastquestion"), Notice());
  EXPECT_EQ(nav_->topViewController(), s.get());
  EXPECT_EQ(7, s->handler()->GetCurIndex());
  // The recorded answers are shown with their verdicts.
  struct Case { const char* name; int index; const char* mark; const char* row0; };
  const Case kCases[] = {
      {"recorded right", 0, "examright", "examradio"},
      {"recorded wrong", 1, "examwrong", "examcheck"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this check a missing image would be null on both sides of the comparisons below and
    // they could pass for nothing.
    ASSERT_TRUE(Image::named(c.mark) && Image::named(c.row0));
    s->handler()->SetCurIndex(c.index);
    s->UpdateView();
    UITestDriver::settle();
    EXPECT_NE(std::string::npos, DumpViewTree(*s->view()).find(Sub(L("rightanswer"), "")));
    // Asks the screen for a new header instead of searching the table, so the check does not
    // depend on which sections are scrolled into view.
    ViewPtr area = s->viewForHeaderInSection(*s->table(), 1);
    bool marked = false;
    for (const auto& v : area->subviews()[0]->subviews())
      if (auto* iv = dynamic_cast<ImageView*>(v.get())) marked = iv->image() == Image::named(c.mark);
    EXPECT_TRUE(marked);
    TableViewCellPtr row0 = s->cellForRowAtIndexPath(*s->table(), IndexPath(0, 0));
    bool shown = false;
    for (const auto& v : row0->contentView()->subviews())
      if (auto* iv = dynamic_cast<ImageView*>(v.get())) shown = shown || iv->image() == Image::named(c.row0);
    EXPECT_TRUE(shown);
  }
}

// ---- The question table --------------------------------------------------------------------

TEST_F(ExamInfoTest, HeaderTextJoinsCategoryTypeLabelAndQuestion) {
  // The line break belongs to the category and appears only when there is one. Text questions and
  // unknown types get no label, so type 9 without a category leaves just the question.
  struct Case { const char* name; int type; const char* category; const char* expect; };
  const Case kCases[] = {
      {"single with category", 1, "Safety", "Safety\n[单选]Q"},
      {"multiple", 2, "", "[多选]Q"},
      {"true or false", 3, "", "[判断]Q"},
      {"text", 4, "Safety", "Safety\nQ"},
      {"unknown type", 9, "", "Q"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TQuestionItem q;
    q.type = c.type;
    q.category = c.category;
    q.question = "Q";
    EXPECT_EQ(c.expect, QXExamInfoControl::HeaderText(q));
  }
}

// The question's lines break at any character, but a closing mark such as the question's "？"
// stays on the line it closes: a line of its own that starts with it reads as a stray mark.
TEST_F(ExamInfoTest, AQuestionsWrappedLinesStartWithNoClosingMark) {
  server_.SetReply("721",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"721\" errno=\"0\">"
                   "<item id=\"q1\" type=\"1\" question=\"收到要求提供密码的邮件，应该怎么做？\" "
                   "value=\"5\"><option id=\"1\" description=\"A 向信息部报告\" rightanswer=\"1\" "
                   "myanswer=\"0\"/></item></root>");
  Opening o;
  auto s = Open(o);
  UITestDriver::settle();
  // The label shows the joined header, type label included, so the search uses that text and not
  // the bare question.
  const std::string header = QXExamInfoControl::HeaderText(Current(*s));
  Label* label = nullptr;
  for (View* v : UITestDriver::findAll("Label"))
    if (static_cast<Label*>(v)->text() == header) label = static_cast<Label*>(v);
  ASSERT_NE(nullptr, label);
  const TextLayout lines = label->layoutForBounds();
  ASSERT_GE(lines.lines.size(), 2u) << "the question wraps at the phone's width";
  std::string shown;
  for (const TextLine& line : lines.lines) {
    SCOPED_TRACE(line.text);
    // Searching backwards from position 0 can only match at the start of the line, so a result of
    // 0 means the line begins with the mark. A mark further along is fine.
    EXPECT_NE(0u, line.text.rfind("？", 0));
    shown += line.text;
  }
  // The pieces joined together must give the whole text again, so no character is dropped or
  // repeated at a break.
  EXPECT_EQ(header, shown);
}

TEST_F(ExamInfoTest, TextAnswerLimitBlocksMovingAndTypedTextIsStoredOnBack) {
  auto s = OpenPractice();
  s->handler()->SetCurIndex(2);
  s->UpdateView();
  UITestDriver::settle();
  ASSERT_TRUE(s->answerView);
  ASSERT_TRUE(s->answerView->becomeFirstResponder());
  // The limit is 200 characters. One more is still accepted into the field, and the counter then
  // reports 1 over instead of cutting the text.
  ASSERT_TRUE(UITestDriver::type(std::string(201, 'x')));
  EXPECT_TRUE(s->isBeyond);
  EXPECT_EQ(Sub(L("beyond_words"), "1"), s->words_Num->text());
  EXPECT_EQ(Color::red(), s->words_Num->textColor());

  struct Move { const char* name; std::function<void()> act; };
  // Each way off the question is tried while the text is too long. All must be refused with the
  // same notice that tells how many characters are over.
  const Move kMoves[] = {
      {"previous", [&] { UITestDriver::tap(s->prebtn.get()); }},
      {"next", [&] { UITestDriver::tap(s->nextbtn.get()); }},
      {"card", [&] { UITestDriver::tap(s->rightButton.get()); }},
  };
  for (const Move& m : kMoves) {
    SCOPED_TRACE(m.name);
    m.act();
    EXPECT_EQ(2, s->handler()->GetCurIndex());
    EXPECT_EQ(nav_->topViewController(), s.get());
    EXPECT_EQ(Sub(L("beyond_words"), "1"), Notice());
  }
  // Focus is taken again because the refused moves may have ended editing, and the backspaces need
  // an active field.
  ASSERT_TRUE(s->answerView->becomeFirstResponder());
  UITestDriver::backspace(1);
  EXPECT_FALSE(s->isBeyond);
  // Exactly 200 characters is allowed: the counter shows 0 remaining in grey, not an excess in
  // red.
  EXPECT_EQ(Sub(L("remaining_words"), "0"), s->words_Num->text());
  EXPECT_EQ(Color::rgb255(167, 167, 167), s->words_Num->textColor());

  // Typing, then straight back: the text is kept though editing never ended by itself.
  UITestDriver::backspace(200);
  ASSERT_TRUE(UITestDriver::type("断电后再检修"));
  // Proves that the field is still being edited when back is tapped, so the saved text cannot come
  // from an earlier end of editing.
  ASSERT_TRUE(s->answerView->isFirstResponder());
  TapBack(*s);
  EXPECT_EQ("断电后再检修", QueryText("SELECT answer FROM exercisequestion WHERE id = ?", "p3"));
}

TEST_F(ExamInfoTest, TheCardTakesTheTextBeingTypedAndTheTimePassed) {
  auto s = OpenExam("start", 10, 400, 3);
  ASSERT_TRUE(s->answerView);
  ASSERT_TRUE(s->answerView->becomeFirstResponder());
  // Editing is not ended before the card opens, so opening it must itself store the text, as
  // checked below.
  ASSERT_TRUE(UITestDriver::type("有序撤离"));
  UITestDriver::advance(5);
  UITestDriver::tap(s->rightButton.get());
  UITestDriver::advance(1);
  auto* card = dynamic_cast<QXCardViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, card);
  EXPECT_EQ("exam", card->questionType());
  EXPECT_EQ("ex1", card->questionId());
  // The clock ticks whole seconds from when the questions arrived, which a loaded machine
  // can move past the start of the wait: five ticks, or four.
  EXPECT_NEAR(10 * 60 - 395, card->passTime(), 1);
  EXPECT_EQ("有序撤离", Current(*s).answer);
  // Choosing a question on the card comes back to it.
  card->gotoIndex(5);
  UITestDriver::advance(1);
  EXPECT_EQ(nav_->topViewController(), s.get());
  EXPECT_EQ(5, s->handler()->GetCurIndex());
}

TEST_F(ExamInfoTest, AnEmptySetShowsAnEmptyTableAndRefusesToMove) {
  server_.SetReply("721", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"721\" errno=\"0\"/>");
  auto s = ViewController::make<QXExamInfoControl>();
  s->OpenSurvey("practice", "empty", "start");
  nav_->pushViewController(s, false);
  // Waits for the notice, because the screen never reports its data as ready when the set has no
  // questions.
  EXPECT_TRUE(UITestDriver::waitUntil([] { return Notice() == L("noquestion"); }, 10));
  EXPECT_FALSE(s->isDataReady);
  QXTableView& t = *s->table();
  // The table keeps one row of height 0, so it looks empty while the row count stays at 1.
  EXPECT_EQ(1, s->numberOfRowsInSection(t, 0));
  EXPECT_EQ(0, s->heightForRowAtIndexPath(t, IndexPath(0, 0)));
  EXPECT_EQ(10, s->heightForHeaderInSection(t, 0));
  EXPECT_EQ(10, s->heightForHeaderInSection(t, 1));
  // There is no current question here, so both ways of moving must leave the screen as it is,
  // without opening the card.
  UITestDriver::tap(s->nextbtn.get());
  UITestDriver::swipe(s->table(), SwipeLeft);
  EXPECT_EQ(nav_->topViewController(), s.get());
}

TEST_F(ExamInfoTest, AnIdIsKeptToSixtyThreeBytes) {
  QXExamInfoControl s;
  const std::string id(70, '7');
  s.OpenSurvey("exam", id.c_str(), "start");
  // The id is held in a fixed buffer read up to its terminator. A longer one is cut to 63 bytes,
  // so this 70-byte id loses its last 7.
  EXPECT_EQ(id.substr(0, 63), std::string(s.m_surveyid));
}

// ---- The exam clock ------------------------------------------------------------------------

TEST_F(ExamInfoTest, RemainingTimeIsShownAsHoursMinutesSeconds) {
  struct Case { const char* name; int duration; int remain; const char* after1s; };
  // 3725 seconds are 1 h 2 min 5 s, and after one tick 01:02:04 is left. 360001 becomes exactly
  // 100 hours, where the hour field grows to three digits. A duration of 0 or below means the exam
  // is untimed.
  const Case kCases[] = {
      {"an hour and more", 90, 3725, "01:02:04"},
      {"a hundred hours", 6000, 360001, "100:00:00"},
      {"no duration", 0, 0, "无计时"},
      {"opener gave no duration", -1, 0, "无计时"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = OpenExam("start", c.duration, c.remain, 0);
    UITestDriver::advance(1);
    EXPECT_EQ(c.after1s, s->lbltimer->text());
    UITestDriver::advance(5);
    // An untimed exam also has 0 seconds remaining, and that must not be taken for time running
    // out.
    EXPECT_EQ(0, Commits());
    TapBack(*s);
  }
}

TEST_F(ExamInfoTest, TheLastSecondCommitsTheExamByItself) {
  struct Case { const char* name; int remain; };
  // The second case opens with 0 seconds left. Its positive duration is what tells it from an
  // untimed exam, so it has to commit.
  const Case kCases[] = {{"one second left", 1}, {"nothing left of a timed exam", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The server is shared by the cases, so its list is emptied to let the count of one commit
    // hold for each.
    server_.ClearRequests();
    Notices notices;
    // The answer is set before the exam opens, because the alert comes from the clock and not from
    // a step of the test.
    ScriptNextAlertAnswer(0);
    auto s = OpenExam("start", 30, c.remain, 0);
    UITestDriver::waitUntil([this] { return Commits() > 0; }, 5);
    UITestDriver::waitUntil([&] { return nav_->topViewController() == intro_.get(); }, 5);
    EXPECT_EQ(1, Commits());
    EXPECT_EQ(Sub(L("examover.autocommit"), L("exam")), s->lastResultTitle());
    EXPECT_TRUE(s->finished);
    EXPECT_EQ(nav_->topViewController(), intro_.get());
    // The notice may come among others on leaving, so its occurrences are counted instead of
    // comparing the whole list.
    EXPECT_EQ(1, Count(notices.Names(), "completeexam"));
  }
}

TEST_F(ExamInfoTest, PausedOrCoveredTimeIsNeitherCountedNorGivenBack) {
  // Each case leaves the clock by another route, then lets far more than a tick go by and returns.
  struct Case { const char* name; std::function<void(QXExamInfoControl&)> away; };
  const Case kCases[] = {
      {"background for an hour",
       [](QXExamInfoControl&) {
         qx::NotificationCenter::Default().Post("ExamTimePause");
         UITestDriver::advance(3600);
         qx::NotificationCenter::Default().Post("ExamTimeContinue");
       }},
      {"covered by another screen for a minute",
       [this](QXExamInfoControl&) {
         nav_->pushViewController(ViewController::make<QXViewController>(), false);
         UITestDriver::advance(60);
         nav_->popViewController(false);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = OpenExam("start", 30, 610, 0);
    UITestDriver::advance(10);
    // The clock starts once the questions arrive from the server, up to a tick later.
    const int before = s->remainingSeconds();
    EXPECT_NEAR(600, before, 1);
    c.away(*s);
    UITestDriver::advance(1);
    // Only the second after the return is taken off. A larger drop would mean the time away was
    // counted, and a smaller one that time was given back.
    EXPECT_EQ(before - 1, s->remainingSeconds());
    char label[32];
    // The expected label is built from the measured value, because the start may vary by a tick:
    // 600 before gives 00:09:59.
    std::snprintf(label, sizeof label, "00:%02d:%02d", (before - 1) / 60, (before - 1) % 60);
    EXPECT_EQ(label, s->lbltimer->text());
    TapBack(*s);
  }
}

TEST_F(ExamInfoTest, OnFirstUseTheClockWaitsForTheGuideToClose) {
  // Removing the stored mark makes this the first use, so the guide comes up.
  qx::UserDefaults::Standard().Remove(QXGuide::NeedGuideViewToString(QXGuide::kExam));
  QuorbelAppDelegate app;
  app.guideWindow = View::make<Window>();
  // The guide is placed in the delegate's window, so the delegate must be set before the exam
  // opens.
  Application::shared().setDelegate(&app);
  auto s = OpenExam("start", 30, 100, 0);
  ASSERT_TRUE(s->GuideDisplay);
  ASSERT_EQ(1u, app.guideWindow->subviews().size());
  EXPECT_EQ(Window::kLevelStatusBar + 1, app.guideWindow->windowLevel());
  UITestDriver::advance(5);
  // All 100 seconds are still there and the label is blank, so the clock has not started, rather
  // than started and been hidden.
  EXPECT_EQ(100, s->remainingSeconds());
  EXPECT_EQ("", s->lbltimer->text());

  QXGuide::dismissGuide(*app.guideWindow->subviews()[0]);
  UITestDriver::advance(1);
  EXPECT_FALSE(s->GuideDisplay);
  EXPECT_EQ("00:01:39", s->lbltimer->text());
  // Expected to be true once the guide has been shown and closed, so a true result does not mean
  // that the guide is still to come.
  EXPECT_TRUE(QXGuide::isFirstTimeToDisplay(QXGuide::kExam));
  TapBack(*s);
  // The delegate is a local object; the application must let go of it before the test ends and it
  // is destroyed.
  Application::shared().setDelegate(nullptr);
}

TEST_F(ExamInfoTest, ACommitWhoseIdsCannotBeSentSaysTheAnswersWereKept) {
  server_.SetReply("723", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"723\" errno=\"0\">"
                          "<item id=\"\xcc\xdd\xd6\x8e\" type=\"4\" question=\"x\"/></root>");
  ScriptNextAlertAnswer(0);
  // One second left makes the clock attempt the commit almost at once.
  auto s = OpenExam("start", 30, 1, 0);
  ASSERT_EQ(1, s->handler()->GetItemCount());
  UITestDriver::waitUntil([&] { return !s->lastResultTitle().empty(); }, 5);
  UITestDriver::advance(1);
  EXPECT_EQ(Sub(L("commitnotsent"), L("exam")), s->lastResultTitle());
  // The literal text is compared as well, because the line above reads both sides from the same
  // strings table and would not notice a changed or missing entry.
  EXPECT_EQ("考试未提交：试题编号无法发送，答案已保留", s->lastResultTitle());
  EXPECT_EQ(0, s->commitStatus);
  // The commit is given up before anything is sent. The status stays 0, so the exam does not count
  // as committed.
  EXPECT_EQ(0, Commits());
  TapBack(*s);
}

TEST_F(ExamInfoTest, AFailedAutomaticCommitKeepsSavingAnswers) {
  // The server answers, but with a nonzero errno, so a request that arrives is still a failed
  // commit.
  server_.SetReply("730", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"730\" errno=\"3\"/>");
  ScriptNextAlertAnswer(0);
  auto s = OpenExam("start", 30, 1, 0);
  UITestDriver::waitUntil([this] { return Commits() > 0; }, 5);
  UITestDriver::advance(1);
  EXPECT_EQ(Sub(L("commitfailed"), L("exam")), s->lastResultTitle());
  EXPECT_EQ(0, s->commitStatus);
  EXPECT_FALSE(s->finished);
  EXPECT_EQ(nav_->topViewController(), s.get());

  // The exam stays open after the failure. This tap must still be stored, or an answer given after
  // the failed commit would be lost.
  TapRow(*s, 2);
  TapBack(*s);
  // Row 2 is the option with id 3, since rows count from 0. Option 1 is checked too, to show that
  // only the tapped one was marked.
  EXPECT_EQ(1, QueryInt("SELECT checked FROM examoption WHERE eid = 'ex1' AND qid = 'e1' AND id = ?",
                        "3"));
  EXPECT_EQ(0, QueryInt("SELECT checked FROM examoption WHERE eid = 'ex1' AND qid = 'e1' AND id = ?",
                        "1"));
}

}  // namespace
}  // namespace exam_test
