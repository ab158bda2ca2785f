// The class information screen: tabs from the record's tab list and their sizes, the pages
// each key makes and what selecting them asks of the server, taps and swipes, the group chat
// page, the record's failures, and the course table with its lecturer rows; opening and
// closing the screen many times leaves nothing behind.
#include "iphone/Classes/QXMyTrainInfoViewController.h"

#include "iphone/Classes/QXBrowserView.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXMyExamControl.h"
#include "iphone/Classes/QXPracticeControl.h"
#include "iphone/Classes/QXSurveyListControl.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainLecturerInfoViewController.h"
#include "libs/business_model/content/qxcategory.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/scrollview.h"
#include "tests/iphone/Classes/browsetest.h"
#include "tests/iphone/Classes/mytraintest.h"
#include "tests/support/viewgolden.h"

namespace mytraintest {
namespace {

using namespace qx::ui;

// Runs the class information screen from its record to its tabs, pages and course table. The
// record's tab list holds titles, a bar, then keys in the same order, and each usable pair becomes
// one tab and one page. The tests set the reply for 2121, push the screen, wait for the answer,
// and then select tabs through taps or swipes. A selection is animated, so the tests let the slide
// end before they look at which page is in the view. The content page asks with the same command
// as the screen, and its answers also feed the course table.
const char* const kSeven = "资讯,详情,课程,调查,考试,练习,群聊|Info,Detail,Course,Survey,Exam,Exercise,Group";
const char* const kRoom = "roomjid=\"m1@rooms.example\" roomid=\"room-m1\" roompwd=\"Room-Secret-M1\" image=\"\"";

class MyTrainInfoTest : public MyTrainTest {
 protected:
  void TearDown() override {
    // The category tree is one shared instance, so it is detached from its listener and reset
    // after each test to keep its data out of the next.
    QXCategory* tree = QXCategory::GetInstance();
    tree->SetListener(nullptr);
    tree->ResetForTesting();
    MyTrainTest::TearDown();
  }
  bool LoadTree() {
    QXCategory* tree = QXCategory::GetInstance();
    browsetest::TreeListener done;
    tree->SetListener(&done);
    // A refused update ends the check at once, without waiting for a call that would not come. The
    // listener is a local object, so it is unhooked before this method returns, whatever the
    // outcome.
    const bool ok = tree->UpdateData() && Wait([&] { return done.calls > 0; }) && done.result == 0;
    tree->SetListener(nullptr);
    return ok;
  }
  static std::string TitleText(QXMyTrainInfoViewController& s) { return s.titleLabel ? s.titleLabel->text() : ""; }
  // A page counts as shown when the screen's view is its direct parent; pages that are not
  // selected exist but have no place in that view.
  static bool Shown(QXMyTrainInfoViewController& s, int page) { return s.pages()[page]->superview() == s.view(); }
  // A tenth of a second past the animation's length, so that the page which slides out has been
  // removed.
  void Slide() { UITestDriver::advance(QXMyTrainInfoViewController::kSlideSeconds + 0.1); }
};

TEST_F(MyTrainInfoTest, TabsFromTheTabList) {
  struct Case {
    const char* name;
    std::string tablist, attrs;
    std::vector<std::string> titles;
    double extent, button;
  };
  // The width of 320 is shared between the tabs but never below 80 each: two tabs get 160, while
  // six would get about 53 and so get 80. A button is 10 narrower than its share, or as wide as
  // its text plus 10 when that text is long. Unknown keys, a chat without a room and keys without
  // a title make no tab, so four entries can leave two.
  const Case kCases[] = {
      {"two tabs", "资讯,课程|Info,Course", "", {"资讯", "课程"}, 160, 150},
      {"unknown key and a room-less chat", "a,b,c,d|Detail,Exam,Foo,Group", "roomjid=\"\"", {"a", "b"}, 160, 150},
      {"six short titles", "一,二,三,四,五,六|Info,Detail,Course,Survey,Exam,Exercise", "", {"一", "二", "三", "四", "五", "六"}, 80, 70},
      {"four long titles", "培训课程安排,培训课程安排,培训课程安排,培训课程安排|Info,Detail,Course,Exam", "",
       {"培训课程安排", "培训课程安排", "培训课程安排", "培训课程安排"}, 80,
       Font::systemFont(16).widthOf("培训课程安排") + 10},
      {"a key without a title", "甲|Detail,Exam", "", {"甲"}, 320, 310},
      {"no bar", "Info,Course", "", {}, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto screen = OpenClass(Record(c.tablist, c.attrs));
    EXPECT_EQ(c.titles, screen->tabTitles());
    // Titles and pages must match one for one, because the same index picks the tab button and its
    // page.
    EXPECT_EQ(c.titles.size(), screen->pages().size());
    EXPECT_EQ("新任经理培训", TitleText(*screen));
    for (size_t i = 0; i < c.titles.size(); ++i) {
      EXPECT_DOUBLE_EQ(c.extent, screen->rowExtent(static_cast<int>(i)));
      ASSERT_NE(nullptr, screen->tabButton(static_cast<int>(i)));
      EXPECT_DOUBLE_EQ(c.button, screen->tabButton(static_cast<int>(i))->frame().width());
      EXPECT_EQ(c.titles[i], screen->tabButton(static_cast<int>(i))->currentTitle());
    }
    if (!c.titles.empty()) {
      EXPECT_TRUE(Shown(*screen, 0));
      EXPECT_EQ(Color::hex(0xC8142E), screen->tabButton(0)->currentTitleColor());
      // The bar under the selected tab comes to 10 less than the share, so 150 for a share of 160.
      EXPECT_DOUBLE_EQ(c.extent - 20 + 10, screen->selectionBar()->frame().width());
    }
    // Each case leaves its screen, so the next one is pushed onto the same stack as the first.
    nav_->popViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(MyTrainInfoTest, TheNewsPageRefreshesFromItsCacheForTheClass) {
  ASSERT_TRUE(LoadTree());
  // Requests sent while the tree was loading are dropped here, so the wait below can only be met
  // by one sent afterwards.
  server_.ClearRequests();
  auto screen = OpenClass(Record("资讯,课程|Info,Course"));
  ASSERT_NE(nullptr, screen->newsPage());
  EXPECT_TRUE(Shown(*screen, 0));
  ASSERT_TRUE(WaitRequests("2124", 1));
  EXPECT_EQ("news", Last("2124").Param("flag"));
  EXPECT_EQ("m-1", Last("2124").Param("categoryid"));
  // The page starts 40 points down in the screen's view, which leaves the top free for the tabs.
  EXPECT_DOUBLE_EQ(40, screen->newsPage()->frame().y());
}

TEST_F(MyTrainInfoTest, SelectingAListPageAsksForTheClassesList) {
  auto screen = OpenClass(Record("详情,调查,考试,练习|Detail,Survey,Exam,Exercise"));
  // The loop below uses tab indexes up to 3, so the test stops here if a page is missing.
  ASSERT_EQ(4u, screen->pages().size());
  // The practice list's own first refresh, of every set, ends before its tab is chosen.
  ASSERT_TRUE(Wait([&] { return !screen->practicePage()->reloading(); }));
  struct Case { const char* name; int tab; const char* command; };
  const Case kCases[] = {{"survey", 1, "2127"}, {"exam", 2, "2125"}, {"practice", 3, "2126"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clearing before each press ties the request that is waited for to this selection rather than
    // to an earlier one.
    server_.ClearRequests();
    screen->btnPressed(*screen->tabButton(c.tab));
    Slide();
    EXPECT_EQ(c.tab, screen->selectedRow());
    EXPECT_TRUE(Shown(*screen, c.tab));
    for (int other = 0; other < 4; ++other) {
      if (other != c.tab) {
        EXPECT_FALSE(Shown(*screen, other));
      }
    }
    ASSERT_TRUE(WaitRequests(c.command, 1));
    // The list has to be asked for with the class's id; without it the page would show sets that
    // belong to other classes too.
    EXPECT_EQ("m-1", Last(c.command).Param("id"));
    UITestDriver::advance(1);
  }
}

TEST_F(MyTrainInfoTest, TapsAndSwipesAtTheEnds) {
  auto screen = OpenClass(Record("一,二,三|Detail,Course,Exam"));
  struct Case { const char* name; int from; std::function<void(QXMyTrainInfoViewController&)> act; int to; };
  // The cases run on one screen and form a chain, each starting on the tab where the one before
  // ended: 0, 0, 0, 1, 2, 2, 1. A new case has to fit into that chain. Swiping left moves to the
  // next tab, swiping right to the one before, and neither wraps round at the ends.
  const Case kCases[] = {
      {"right on the first", 0, [](QXMyTrainInfoViewController& s) { s.reportHoriziontalSwipe(SwipeRight); }, 0},
      {"tap the selected", 0, [](QXMyTrainInfoViewController& s) { s.btnPressed(*s.tabButton(0)); }, 0},
      {"left", 0, [](QXMyTrainInfoViewController& s) { s.reportHoriziontalSwipe(SwipeLeft); }, 1},
      {"tap the last", 1, [](QXMyTrainInfoViewController& s) { s.btnPressed(*s.tabButton(2)); }, 2},
      {"left on the last", 2, [](QXMyTrainInfoViewController& s) { s.reportHoriziontalSwipe(SwipeLeft); }, 2},
      {"right", 2, [](QXMyTrainInfoViewController& s) { s.reportHoriziontalSwipe(SwipeRight); }, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.from, screen->selectedRow());
    const double barBefore = screen->selectionBar()->frame().x();
    c.act(*screen);
    Slide();
    EXPECT_EQ(c.to, screen->selectedRow());
    EXPECT_TRUE(Shown(*screen, c.to));
    // After a move the bar sits 6 points into the tab's share, so tab 2 puts it at twice the
    // extent plus 6. An action that selects nothing new must leave the bar exactly where it was.
    const double bar = c.to == c.from ? barBefore : c.to * screen->rowExtent(0) + 6;
    EXPECT_DOUBLE_EQ(bar, screen->selectionBar()->frame().x());
  }
}

TEST_F(MyTrainInfoTest, TheGroupPageIsTheRoomsChat) {
  auto screen = OpenClass(Record("详情,群聊|Detail,Group", kRoom));
  ASSERT_EQ(2u, screen->pages().size());
  QXChatViewController* chat = screen->chatPage();
  ASSERT_NE(nullptr, chat);
  // The room attributes of the record go straight into the chat page, while its name is the
  // class's own title, since the room record carries none.
  EXPECT_EQ("m1@rooms.example", chat->toJid);
  EXPECT_EQ("room-m1", chat->toUid);
  EXPECT_EQ("Room-Secret-M1", chat->password);
  EXPECT_EQ("新任经理培训", chat->toName);
  EXPECT_EQ(1, chat->chatType);
  EXPECT_TRUE(chat->isTrainChat);
  // The chat page is made along with the other tabs but becomes a child of the screen only when it
  // is first shown, so it has no parent yet.
  EXPECT_EQ(nullptr, chat->parentViewController());
  screen->reportHoriziontalSwipe(SwipeLeft);
  Slide();
  EXPECT_EQ(screen.get(), chat->parentViewController());
  EXPECT_TRUE(chat->isOnTop());
  screen->reportHoriziontalSwipe(SwipeRight);
  Slide();
  // Sliding away must also tell the chat that it is no longer on top, not just take its view out.
  EXPECT_FALSE(chat->isOnTop());
}

TEST_F(MyTrainInfoTest, AChatEntryOpensOnTheGroupTab) {
  struct Case { const char* name; bool chatEnter, fromPush; int selected; };
  // Only a chat entry that does not come from a push opens on the group tab, index 2 here; the
  // push flag wins over the chat flag.
  const Case kCases[] = {{"chat entry", true, false, 2}, {"from a push", true, true, 0}, {"plain", false, false, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("2121", Record("详情,课程,群聊|Detail,Course,Group", kRoom));
    auto screen = ViewController::make<QXMyTrainInfoViewController>();
    screen->setTrainID("m-1");
    // These fields are set before the push, so that they are in place when the screen loads and
    // when the answer picks the first tab.
    screen->isChatEnter = c.chatEnter;
    screen->bIsPush = c.fromPush;
    screen->draft = "未发完的话";
    nav_->pushViewController(screen, false);
    UITestDriver::settle();
    ASSERT_TRUE(Wait([&] { return screen->recordResult() != QXMyTrainInfoViewController::kNoAnswer; }));
    Slide();
    EXPECT_EQ(c.selected, screen->selectedRow());
    EXPECT_TRUE(Shown(*screen, c.selected));
    ASSERT_NE(nullptr, screen->chatPage());
    // The unsent text reaches the chat page in all three cases, even when another tab is selected
    // first.
    EXPECT_EQ("未发完的话", screen->chatPage()->draft);
    nav_->popViewController(false);
    UITestDriver::advance(2);
  }
}

TEST_F(MyTrainInfoTest, RecordFailuresKeepTheOpenersTitle) {
  struct Case { const char* name; bool drop; std::string reply; bool nodata; };
  const Case kCases[] = {
      {"transfer failure", true, Record("a|Detail"), false},
      {"no class", false, "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"2121\" errno=\"0\"/>", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("2121", c.reply);
    if (c.drop) server_.FailCommand("2121", qx::test::Fault::Drop(), 2);  // the record's and the content's
    auto screen = ViewController::make<QXMyTrainInfoViewController>();
    screen->setTrainID("m-1");
    screen->setTitle("开班标题");
    nav_->pushViewController(screen, false);
    UITestDriver::settle();
    // The screen and its content page each send the command, so both answers are awaited.
    // Otherwise the second could still be running when the screen is popped and the faults are
    // cleared.
    ASSERT_TRUE(Wait([&] {
      return screen->recordResult() != QXMyTrainInfoViewController::kNoAnswer &&
             !screen->contentPage()->handler()->IsRunning();
    }));
    const int result = screen->recordResult();
    if (c.drop) {
      // A transfer failure has to differ from 4, the result for an answer that holds no class,
      // because the two are shown differently: the first by a notice, the second by a placeholder
      // in the screen.
      EXPECT_NE(0, result);
      EXPECT_NE(4, result);
      EXPECT_EQ(tool::ErrorText(result), Notice());
    } else {
      EXPECT_EQ(4, result);
      EXPECT_EQ("", Notice());
    }
    // No record came to supply a title, so the one set by the opener stays.
    EXPECT_EQ("开班标题", TitleText(*screen));
    EXPECT_TRUE(screen->tabTitles().empty());
    EXPECT_EQ(nullptr, screen->strip());
    EXPECT_EQ(c.nodata, screen->placeholder() != nullptr);
    if (c.nodata) {
      EXPECT_EQ(liststest::L("nodata"), screen->placeholder()->displayText());
    }
    nav_->popViewController(false);
    UITestDriver::advance(2);
    server_.ClearFaults();
  }
}

TEST_F(MyTrainInfoTest, CourseTableRowsAndLecturers) {
  // Each activity gives its time, course name, course id, lecturer names and lecturer ids. The
  // last one has three names and only two ids on purpose.
  const std::vector<Act> acts = {
      {"09:00", "沟通", "c-1", "甲,乙,丙,丁,戊,己,庚", "l1,l2,l3,l4,l5,l6,l7"},
      {"10:00", "决策", "", "甲,乙,丙,丁", "l1,l2,l3,l4"},
      {"14:00", "复盘", "", "甲,乙,丙", "l1,l2"},
  };
  // "Course" without "Detail": the activities are there all the same.
  auto screen = OpenClass(Record("课程|Course", "", acts));
  QXTableView& table = *screen->courseTable();
  // Each activity is a section of three rows: the course, its lecturers and the time.
  ASSERT_EQ(3, screen->numberOfSectionsInTableView(table));
  EXPECT_EQ(3, screen->numberOfRowsInSection(table, 0));
  EXPECT_EQ(8, screen->heightForHeaderInSection(table, 0));
  const double h = QXMyTrainInfoViewController::LecturerLabelHeight();
  struct Case { const char* name; int section; double height; int buttons; std::vector<std::string> ids; };
  // One line holds four lecturers and takes 55 points in all; each further line adds a label's
  // height and 10. Seven lecturers need two lines, hence 55 + h + 10, while four still fit on one.
  // A name beyond the end of the ids gets an empty id.
  const Case kCases[] = {
      {"seven lecturers", 0, 55 + h + 10, 7, {"l1", "l2", "l3", "l4", "l5", "l6", "l7"}},
      {"four lecturers", 1, 55, 4, {"l1", "l2", "l3", "l4"}},
      {"three names two ids", 2, 55, 3, {"l1", "l2", ""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.height, screen->heightForRowAtIndexPath(table, IndexPath(c.section, 1)));
    auto cell = screen->cellForRowAtIndexPath(table, IndexPath(c.section, 1));
    // These are plain pointers into the cell's view tree, so the cell held above has to stay alive
    // while they are used.
    std::vector<QXTrainLecturerButton*> buttons;
    for (const ViewPtr& v : cell->contentView()->subviews())
      if (auto* b = dynamic_cast<QXTrainLecturerButton*>(v.get())) buttons.push_back(b);
    ASSERT_EQ(static_cast<size_t>(c.buttons), buttons.size());
    for (size_t k = 0; k < buttons.size(); ++k) {
      EXPECT_EQ(c.ids[k], buttons[k]->lecturerid);
      EXPECT_EQ(buttons[k % 4]->frame().x(), buttons[k]->frame().x());  // four a line
      EXPECT_DOUBLE_EQ(buttons[0]->frame().y() + static_cast<double>(k / 4) * (h + 10), buttons[k]->frame().y());
    }
    // A name without an id opens nothing; one with an id its lecturer.
    buttons.back()->sendActions(TouchUpInside);
    UITestDriver::advance(1);
    auto* lecturer = TopAs<QXTrainLecturerInfoViewController>();
    if (c.ids.back().empty()) {
      EXPECT_EQ(nullptr, lecturer);
    } else {
      ASSERT_NE(nullptr, lecturer);
      EXPECT_EQ(c.ids.back(), lecturer->lecturerID());
      EXPECT_EQ(qx::LocalizedString("讲师详情"), lecturer->title());
      nav_->popViewController(false);
      UITestDriver::advance(1);
    }
  }
  // Course rows: one with an id opens its detail, one without and the time row nothing.
  struct Tap { const char* name; IndexPath ip; bool opens; };
  // The time row tapped is in the section whose course has an id, which shows that the row decides
  // and not just the id.
  const Tap kTaps[] = {{"course with id", IndexPath(0, 0), true},
                       {"course without id", IndexPath(1, 0), false},
                       {"time row", IndexPath(0, 2), false}};
  for (const Tap& t : kTaps) {
    SCOPED_TRACE(t.name);
    screen->didSelectRowAtIndexPath(table, t.ip);
    UITestDriver::advance(1);
    auto* detail = TopAs<QXCourseDetailControl>();
    EXPECT_EQ(t.opens, detail != nullptr);
    if (detail) {
      nav_->popViewController(false);
      UITestDriver::advance(1);
    }
  }
  auto time = screen->cellForRowAtIndexPath(table, IndexPath(2, 2));
  EXPECT_EQ(qx::FormatText("%@: %@", {qx::LocalizedString("授课时间"), "14:00"}), time->textLabel()->text());
}

TEST_F(MyTrainInfoTest, TheCourseTableFollowsEveryContentAnswer) {
  auto screen = OpenClass(Record("详情,课程|Detail,Course", "", {{"09:00", "沟通", "c-1", "甲", "l1"}}));
  EXPECT_EQ(1, screen->numberOfSectionsInTableView(*screen->courseTable()));
  server_.SetReply("2121", Record("详情,课程|Detail,Course", "", {{"09:00", "沟通", "", "", ""}, {"10:00", "复盘", "", "", ""}}));
  screen->contentPage()->handler()->GetTrainContent("m-1");
  // The first count comes from the screen's data and the second from the table itself. Both must
  // reach two, since the data can change before the table has been reloaded.
  ASSERT_TRUE(Wait([&] { return screen->numberOfSectionsInTableView(*screen->courseTable()) == 2 && screen->courseTable()->numberOfSections() == 2; }));
}

TEST_F(MyTrainInfoTest, OpeningAndClosingManyTimesLeavesNothingBehind) {
  server_.SetReply("2121", Record(kSeven, kRoom, {{"09:00", "沟通", "c-1", "甲", "l1"}}));
  // The delay keeps the answer pending for a while, so the rounds that do not wait can close the
  // screen with its request still open.
  server_.FailCommand("2121", qx::test::Fault::Delay(50), qx::test::TestServer::kForever);
  // Each round is one of two fixed paths; a dozen of each shows what a hundred did.
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    // A weak pointer declared outside the block outlives the screen without holding it, so it
    // shows whether anything else still does.
    std::weak_ptr<ViewController> gone;
    {
      auto screen = ViewController::make<QXMyTrainInfoViewController>();
      screen->setTrainID("m-1");
      gone = screen;
      nav_->pushViewController(screen, false);
      UITestDriver::settle();
      if (i % 2) {  // every other time, wait for the tabs and slide once
        ASSERT_TRUE(Wait([&] { return screen->recordResult() != QXMyTrainInfoViewController::kNoAnswer; }));
        // The screen is popped straight after the swipe, while the slide is still under way.
        screen->reportHoriziontalSwipe(SwipeLeft);
      }
      nav_->popViewController(false);
    }
    UITestDriver::advance(1);
    // Still alive here would mean that a request, a timer, an animation or a child page kept a
    // strong reference to the closed screen.
    EXPECT_TRUE(gone.expired());
  }
  server_.ClearFaults();
  UITestDriver::advance(2);
}

TEST_F(MyTrainInfoTest, GoldenOnTheCourseTable) {
  // Five lecturers in the first activity put a second line of buttons into the picture, next to a
  // section with a single one.
  auto screen = OpenClass(Record("详情,课程|Detail,Course", "",
                                 {{"09:00-12:00", "沟通技巧", "c-1", "张老师,李老师,王老师,赵老师,钱老师", "l1,l2,l3,l4,l5"},
                                  {"14:00-17:00", "团队决策", "", "孙老师", "l6"}}));
  screen->reportHoriziontalSwipe(SwipeLeft);
  Slide();
  // The picture is taken only once nothing is left moving, as a frame in mid-slide would not match
  // from run to run.
  UITestDriver::settle();
  qx::test::ExpectViewMatchesGolden(*nav_->view(), "mytrain_course.png");
}

}  // namespace
}  // namespace mytraintest
