// The introduction page against the loopback server: captions, figures and the measured rows
// of each kind, what its start button hands the answering screen (from the list record, from
// a notice, from the dictionary), the notices that keep it current, the wrong-question badge,
// the ranking page's address, going back through the exam tab, and its pictures.
#include "iphone/Classes/QXIntrodocutionViewController.h"

#include <sqlite3.h>
#include <algorithm>
#include <functional>

#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/QXExamControl.h"
#include "iphone/Classes/QXExamInfoControl.h"
#include "iphone/Classes/QXExamRankViewController.h"
#include "iphone/Classes/QXGuide.h"
#include "iphone/Classes/QXSurveyControl.h"
#include "iphone/Classes/QXWebView.h"
#include "libs/business_model/assessment/qxexamlist.h"
#include "libs/business_model/assessment/qxexercise.h"
#include "libs/business_model/assessment/qxexerciselist.h"
#include "libs/business_model/qxdbhelper.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/screen.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/liststest.h"
#include "tests/support/viewgolden.h"

namespace {

using liststest::L;
using Dic = QXIntrodocutionViewController::ItemDic;
using qx::ui::UITestDriver;

// The duration is in minutes and the remaining time in seconds, so Exam(10, 600) has not begun
// while Exam(10, 599) has. Numbers travel as strings, as in the dictionary the page receives. One
// of three allowed attempts is already used.
Dic Exam(int duration, int remain, const char* complete = "0", const char* viewanswer = "1") {
  return {{"type", "exam"},         {"title", "消防安全考试"},   {"id", "E2"},
          {"desc", "年度必考"},     {"category", "安全"},        {"pubdate", "2026-12-01"},
          {"requirecount", "3"},    {"completecount", "1"},      {"questioncount", "20"},
          {"duration", std::to_string(duration)}, {"remaintime", std::to_string(remain)},
          {"fullmark", "100"},      {"passmark", "60"},          {"rank", ""},
          {"complete", complete},   {"viewanswer", viewanswer},  {"sortes", "-1"}};
}

// The dictionary holds how many questions were answered but not how many were right. The right
// answers come from the stored questions, so a test that checks the rate calls StoreAnswers as
// well.
Dic Practice(const char* done, const char* total = "10") {
  return {{"type", "practice"}, {"title", "安全练习"}, {"id", "P1"}, {"desc", ""},
          {"category", "安全"}, {"pubdate", "2026-12-01"}, {"totalcount", total},
          {"completecount", done}, {"completeuser", "5"}};
}

Dic Survey() {
  return {{"type", "survey"},  {"title", "员工满意度调查"}, {"id", "S1"},
          {"desc", "请在月底前完成。"}, {"expiredate", "2026-12-31"},
          {"requirecount", "120"}, {"completecount", "48"}};
}

// Pages are described by dictionaries and inspected through view tags, while practice results live
// in a database table that outlasts each page. Tests that depend on those results store them
// before opening the page.
class IntroTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // Recorded as displayed before any page opens, so results do not depend on whether the guide
    // was shown earlier.
    QXGuide::SetDisplayed(QXGuide::kExam);
  }
  // The dictionary must be set before the push, since the page builds its rows from it when its
  // view loads.
  std::shared_ptr<QXIntrodocutionViewController> Open(const Dic& dic) {
    auto page = qx::ui::ViewController::make<QXIntrodocutionViewController>();
    page->setItemDic(dic);
    nav_->pushViewController(page, false);
    Settle();
    return page;
  }
  // Gives null both when no view has the tag and when the view is of another type, so callers
  // handle one case.
  template <class T>
  T* Tagged(QXIntrodocutionViewController& p, int tag) {
    return dynamic_cast<T*>(p.view()->viewWithTag(tag));
  }
  std::string Caption(QXIntrodocutionViewController& p) {
    auto* b = Tagged<qx::ui::Button>(p, QXIntrodocutionViewController::kStartTag);
    return b ? b->titleForState(qx::ui::StateNormal) : "<none>";
  }
  std::string Text(QXIntrodocutionViewController& p, int tag) {
    auto* l = Tagged<qx::ui::Label>(p, tag);
    return l ? l->text() : "<none>";
  }
  double Y(QXIntrodocutionViewController& p, int tag) {
    qx::ui::View* v = p.view()->viewWithTag(tag);
    // -1 marks a missing row, a position none of the tests expects, so a lost row fails the
    // comparison instead of crashing.
    return v ? v->frame().origin.y : -1;
  }
  // Null as long as the introduction page or any other screen is on top, so it also serves to show
  // that nothing was opened.
  QXExamInfoControl* Answering() { return dynamic_cast<QXExamInfoControl*>(nav_->topViewController()); }
  /// Practice questions of set P1 stored with their right and wrong flags.
  static void StoreAnswers(int right, int wrong) {
    QXExercise x;
    x.GetRightCountExcise("P1");  // makes the tables
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    ASSERT_NE(nullptr, db);
    // Empties the whole table, so each call replaces the earlier results and the ids q0, q1 and so
    // on can be used again.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "DELETE FROM exercisequestion", nullptr, nullptr, nullptr));
    // The first rows are the right ones: StoreAnswers(1, 2) stores q0 as right and q1 and q2 as
    // wrong.
    for (int i = 0; i < right + wrong; ++i) {
      const std::string sql = "INSERT INTO exercisequestion(id,mid,right,iswrong) VALUES('q" +
                              std::to_string(i) + "','P1'," + (i < right ? "1,0" : "0,1") + ")";
      ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr)) << sql;
    }
  }
};

TEST_F(IntroTest, CaptionsAndFiguresOfEachKind) {
  struct Case {
    const char* name;
    Dic dic;
    int right;
    std::string caption;
    std::string figure;  // text of the figure label
    int figureTag;
  };
  // The rate is right answers over answered questions, cut to a whole number: 2 of 3 is 66.67 and
  // shows 66%. It is not taken over the total of 10, which would give 20%. For an exam one missing
  // second is enough to turn "start" into "continue", and completion outranks the time left.
  const Case kCases[] = {
      {"practice not begun", Practice("0"), 0, L("start") + L("exam_exercise"), "0%", QXIntrodocutionViewController::kRateTag},
      {"practice 2 right of 3", Practice("3"), 2, L("continue") + L("exam_exercise"), "66%", QXIntrodocutionViewController::kRateTag},
      {"practice answered count", Practice("3"), 2, L("continue") + L("exam_exercise"), "已答3/10题", QXIntrodocutionViewController::kAnsweredTag},
      {"exam with all its time", Exam(10, 600), 0, L("start") + L("exam"), "已考1次，共可考3次", QXIntrodocutionViewController::kExamCountTag},
      {"exam one second in", Exam(10, 599), 0, L("continue") + L("exam"), "已考1次，共可考3次", QXIntrodocutionViewController::kExamCountTag},
      {"completed exam", Exam(10, 0, "1"), 0, L("see_answer"), "已考1次，共可考3次", QXIntrodocutionViewController::kExamCountTag},
      {"unknown kind", {{"type", "quiz"}, {"title", "x"}}, 0, "", "<none>", QXIntrodocutionViewController::kExamCountTag},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Stores no wrong answers, so the table alone would give 2 of 2, or 100%. The expected 66%
    // thus proves that the divisor is the dictionary's completecount.
    StoreAnswers(c.right, 0);
    auto page = Open(c.dic);
    EXPECT_EQ(c.caption, Caption(*page));
    const std::string text = Text(*page, c.figureTag);
    // The figure may be part of a longer text, so it is searched for, but a missing label has to
    // match exactly.
    if (c.figure == "<none>") EXPECT_EQ("<none>", text);
    else EXPECT_NE(std::string::npos, text.find(c.figure)) << text;
    nav_->popViewController(false);
    Settle();
  }
}

// A survey's deadline and summary sit one above the other: both captions end in the same
// colon, as the exam's rows do.
TEST_F(IntroTest, ASurveysCaptionsShareOneColon) {
  auto page = Open(Survey());
  std::vector<std::string> shown;
  // Goes through the whole view tree, so captions nested in row views are collected too.
  std::function<void(qx::ui::View*)> walk = [&](qx::ui::View* v) {
    if (!v->displayText().empty()) shown.push_back(v->displayText());
    for (const auto& c : v->subviews()) walk(c.get());
  };
  walk(page->view());
  auto has = [&](const std::string& text) {
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  };
  EXPECT_TRUE(has("简介: 请在月底前完成。"));
  EXPECT_TRUE(has("截止日期: 2026-12-31"));
  // Checks every text on the page, so a full-width colon in any other caption fails as well.
  for (const std::string& t : shown) EXPECT_EQ(std::string::npos, t.find("：")) << t;
}

TEST_F(IntroTest, RowsFollowTheMeasuredCategoryAndAHiddenStart) {
  // Find category names whose row text measures just up to 140 points and just past it.
  const qx::ui::Font f14 = qx::ui::Font::systemFont(14);
  // Measures caption and value together at the size the page uses, because the row's total width
  // decides the layout, not the category name alone.
  auto width = [&](const std::string& cat) {
    return f14.sizeOf(L("category") + ": " + cat, qx::ui::Size(280, 0)).width;
  };
  std::string at140, at141;
  // Combines narrow and wide letters until a width falls into each one-point window, so the test
  // needs no fixed font metrics. The condition stands in both loops because ending the inner one
  // does not end the outer one.
  for (int a = 0; a < 40 && (at140.empty() || at141.empty()); ++a)
    for (int b = 0; b < 20 && (at140.empty() || at141.empty()); ++b) {
      const std::string cat = std::string(a, 'l') + std::string(b, 'W');
      const double w = width(cat);
      // The windows are (139, 140] and (140, 141], so a width of exactly 140 belongs to the side
      // that still fits.
      if (w > 139 && w <= 140 && at140.empty()) at140 = cat;
      if (w > 140 && w <= 141 && at141.empty()) at141 = cat;
    }
  // Without a match the two border cases would run with an empty category and test nothing about
  // the limit.
  ASSERT_FALSE(at140.empty());
  ASSERT_FALSE(at141.empty());

  struct Case {
    const char* name;
    Dic dic;
    double categoryY, dateX, dateY, questionsY;
    bool startHidden;
  };
  auto withCategory = [](Dic d, const std::string& cat) { d["category"] = cat; return d; };
  // Up to 140 points the date shares the category's line at x 160. Beyond that it moves to the
  // left edge one line lower, from y 170 to 200, and pushes the question row from 200 to 230. A
  // hidden start button lifts the rows by 45: 170 becomes 125 and 200 becomes 155.
  const Case kCases[] = {
      {"exam", Exam(10, 600), 170, 160, 170, 200, false},
      {"completed exam without answers", Exam(10, 0, "1", "0"), 125, 160, 125, 155, true},
      {"category 140 wide", withCategory(Exam(10, 600), at140), 170, 160, 170, 200, false},
      {"category 141 wide", withCategory(Exam(10, 600), at141), 170, 20, 200, 230, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto page = Open(c.dic);
    EXPECT_EQ(c.categoryY, Y(*page, 50001));
    qx::ui::View* date = page->view()->viewWithTag(50002);
    ASSERT_NE(nullptr, date);
    EXPECT_EQ(c.dateX, date->frame().origin.x);
    EXPECT_EQ(c.dateY, date->frame().origin.y);
    EXPECT_EQ(c.questionsY, Y(*page, 50003));
    EXPECT_EQ(c.startHidden, page->view()->viewWithTag(2013)->isHidden());
    nav_->popViewController(false);
    Settle();
  }
}

TEST_F(IntroTest, StartHandsTheAnsweringScreenTimeAndIndex) {
  QXExamList list;
  ASSERT_TRUE(list.GetExamById("E2"));
  ASSERT_TRUE(Wait([&] { return !list.IsRunning(); }));
  TExamListItem record;
  ASSERT_TRUE(list.GetItem(0, record));
  // 300 and 4 differ from the dictionary's 600 and the default index 0, so the values that reach
  // the answering screen tell which source was used.
  record.remaintime = 300;
  record.nindex = 4;
  ASSERT_TRUE(list.UpdateItem(record));

  struct Case {
    const char* name;
    Dic dic;
    bool withList;
    const char* notice;  // "examback" with 1200 and 7, or none
    int remain, index;
    const char* oper;
  };
  // The order matters: the notice in the fourth case is written into the shared record, so the
  // case that expects 300 and 4 from that record has to come before it. A completed exam opens for
  // viewing at index 0.
  const Case kCases[] = {
      {"list record", Exam(10, 600), true, nullptr, 300, 4, "start"},
      {"no list: the dictionary's time left", Exam(10, 450), false, nullptr, 450, 0, "start"},
      {"no list, after examback", Exam(10, 600), false, "examback", 1200, 7, "start"},
      {"list, after examback: the record keeps it", Exam(10, 600), true, "examback", 1200, 7, "start"},
      {"completed: view from the first question", Exam(10, 600, "1"), false, nullptr, 600, 0, "view"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto page = qx::ui::ViewController::make<QXIntrodocutionViewController>();
    page->setItemDic(c.dic);
    // The list and the row are handed over before the push, as the page must know its record when
    // it appears.
    if (c.withList) page->setHanlder(&list, 0);
    nav_->pushViewController(page, false);
    Settle();
    // Posted once the page is on the stack and listening. The values are strings that the page has
    // to turn into numbers.
    if (c.notice)
      qx::NotificationCenter::Default().Post(c.notice, nullptr, {{"remaintime", "1200"}, {"index", "7"}});
    page->startBtnPressed(nullptr);
    Settle();
    QXExamInfoControl* s = Answering();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ("exam", s->m_model);
    EXPECT_EQ(c.oper, s->m_oper);
    EXPECT_EQ(10, s->nDuration);
    EXPECT_EQ(c.remain, s->nExamRemainTime);
    EXPECT_EQ(c.index, s->nCurIndex);
    // 1200 seconds is more than the full 600, yet the caption says "continue": coming back from
    // the exam is what counts, not a comparison of times.
    if (c.notice) { EXPECT_EQ(L("continue") + L("exam"), Caption(*page)); }
    // The answering screen lies on top of the introduction page, so popping one level would leave
    // the page behind for the next case.
    nav_->popToRootViewController(false);
    Settle();
  }
}

TEST_F(IntroTest, NothingToAnswerShowsNoQuestion) {
  struct Case {
    const char* name;
    Dic dic;
    bool opens;
  };
  Dic noExam = Exam(10, 600);
  noExam["requirecount"] = "-1";
  Dic zeroExam = Exam(10, 600);
  zeroExam["requirecount"] = "0";
  // The two kinds have different limits: a practice needs at least one question, whereas an exam
  // is turned away at -1 attempts but opens at 0.
  const Case kCases[] = {
      {"practice without questions", Practice("0", "0"), false},
      {"practice of one question", Practice("0", "1"), true},
      {"exam allowed -1 times", noExam, false},
      {"exam allowed 0 times", zeroExam, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case left on display, since two cases expect the same notice text.
    tool::removeAllChildView();
    auto page = Open(c.dic);
    page->startBtnPressed(nullptr);
    Settle();
    EXPECT_EQ(c.opens, Answering() != nullptr);
    if (!c.opens) { EXPECT_EQ(L("no_question"), Notice()); }
    if (c.opens && c.dic.at("type") == "practice") {
      EXPECT_EQ("practice", Answering()->m_model);
      EXPECT_EQ(0, Answering()->nCurIndex);
    }
    nav_->popToRootViewController(false);
    Settle();
  }
}

TEST_F(IntroTest, CompletedExamNoticeChangesCaptionCountAndRows) {
  struct Case {
    const char* name;
    const char* viewanswer;
    double categoryY;
    bool startHidden;
  };
  const Case kCases[] = {
      {"answers may be viewed", "1", 170, false},
      {"answers may not be viewed", "0", 125, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // 300 of 600 seconds are left, so the page opens with the "continue" caption and the change to
    // "see answer" must come from the notice.
    auto page = Open(Exam(10, 300, "0", c.viewanswer));
    // The notice carries no data, so the page itself raises the count from 1 to 2 and marks the
    // exam complete. Whether the start button stays depends on viewanswer, and the rows move up by
    // 45 when it goes.
    qx::NotificationCenter::Default().Post("completeexam");
    Settle();
    EXPECT_EQ(L("see_answer"), Caption(*page));
    EXPECT_EQ("2", page->itemDic["completecount"]);
    EXPECT_EQ("1", page->itemDic["complete"]);
    EXPECT_NE(std::string::npos, Text(*page, QXIntrodocutionViewController::kExamCountTag).find("已考2次"));
    EXPECT_EQ(c.categoryY, Y(*page, 50001));
    EXPECT_EQ(c.startHidden, page->view()->viewWithTag(2013)->isHidden());
    nav_->popViewController(false);
    Settle();
  }
}

TEST_F(IntroTest, PracticeNoticeRefreshesFromTheSharedList) {
  auto list = std::make_shared<QXExerciseList>();
  ASSERT_TRUE(list->GetExerciseById("P1"));
  ASSERT_TRUE(Wait([&] { return !list->IsRunning(); }));
  TExerciseListItem record;
  ASSERT_TRUE(list->GetItem(0, record));
  StoreAnswers(1, 2);
  auto page = qx::ui::ViewController::make<QXIntrodocutionViewController>();
  // Built from the list's own record instead of the Practice helper, so that the page and the
  // shared list describe the same row when the notice arrives.
  page->setItemDic(QXIntrodocutionViewController::PracticeDictionary(record));
  page->setExerciseList(list);
  page->setNRow(0);
  nav_->pushViewController(page, false);
  Settle();
  EXPECT_EQ(L("start") + L("exam_exercise"), Caption(*page));
  EXPECT_EQ("0", page->itemDic["completecount"]);

  // The answering screen has written its progress into the practice list's table.
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  // Changes the table behind the list's back: the record in memory still says nothing is answered,
  // so the new figures can appear only if the notice makes the page read the table again.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "UPDATE exerciselist SET uncompletecount=1, curindex=2 WHERE id='P1'",
                                    nullptr, nullptr, nullptr));
  qx::NotificationCenter::Default().Post("continuepractice");
  Settle();
  // The table stores what is left, so answered is total minus uncompleted: 4 - 1 = 3. The rate
  // uses that new count with the one stored right answer: 1 of 3 is 33%.
  EXPECT_EQ("3", page->itemDic["completecount"]);
  EXPECT_EQ(2, page->nCurindex);
  EXPECT_EQ(L("continue") + L("exam_exercise"), Caption(*page));
  EXPECT_NE(std::string::npos, Text(*page, QXIntrodocutionViewController::kAnsweredTag).find("已答3/4题"));
  EXPECT_NE(std::string::npos, Text(*page, QXIntrodocutionViewController::kRateTag).find("33%"));
  page->startBtnPressed(nullptr);
  Settle();
  ASSERT_NE(nullptr, Answering());
  // The refreshed position has to reach the answering screen too, not just the page's own field.
  EXPECT_EQ(2, Answering()->nCurIndex);
}

TEST_F(IntroTest, TabletWidthsExceptTheCompletedExamLine) {
  // Has to come before the pages are opened, because they take their widths from the screen while
  // building their views.
  qx::ui::Screen::useTablet();
  ASSERT_TRUE(qx::ui::Device::isPad());
  auto practice = Open(Practice("3"));
  qx::ui::View* rate = practice->view()->viewWithTag(QXIntrodocutionViewController::kRateTag);
  ASSERT_NE(nullptr, rate);
  // 512 is the middle of a screen 1024 wide, and 984 is that width less 20 points on each side.
  EXPECT_DOUBLE_EQ(512, rate->center().x);
  EXPECT_DOUBLE_EQ(984, practice->view()->viewWithTag(50001)->frame().width());
  nav_->popViewController(false);
  Settle();

  auto exam = Open(Exam(10, 0, "1", "0"));
  bool line = false;
  for (const auto& v : exam->mScrollView->subviews()) {
    const qx::ui::Rect f = v->frame();
    // The line has no tag to look up, so it is recognised by its place and its height of one
    // point. It keeps the width of 280 on the tablet, unlike the category row above.
    if (f.origin.y == 100 && f.height() == 1) {
      line = true;
      EXPECT_DOUBLE_EQ(280, f.width());
    }
  }
  // Without this check the width expectation would be skipped silently if no view matched.
  EXPECT_TRUE(line);
  EXPECT_TRUE(exam->view()->viewWithTag(2013)->isHidden());
}

TEST_F(IntroTest, WrongQuestionButtonFollowsTheWrongCount) {
  StoreAnswers(1, 3);
  auto page = Open(Practice("4"));
  auto item = page->navigationItem().rightBarButtonItem();
  ASSERT_NE(nullptr, item);
  // The badge counts the 3 wrong answers, not the 4 answered questions.
  EXPECT_NE(nullptr, UITestDriver::findText("3"));
  page->gotoWrong(nullptr);
  Settle();
  ASSERT_NE(nullptr, Answering());
  EXPECT_EQ("wrong", Answering()->m_model);
  nav_->popViewController(false);
  Settle();

  // Replaces the results while the page is open; the page learns of it through the notice and then
  // removes the button.
  StoreAnswers(4, 0);
  qx::NotificationCenter::Default().Post("refreshwrongcount");
  Settle();
  EXPECT_EQ(nullptr, page->navigationItem().rightBarButtonItem());
  // Called directly although the button is gone: the method checks the count itself, shows the
  // notice and stays on the page.
  page->gotoWrong(nullptr);
  Settle();
  EXPECT_EQ(page.get(), nav_->topViewController());
  EXPECT_EQ(L("no_question"), Notice());
}

TEST_F(IntroTest, BackFromTheMainFrameLandsOnTheExamTab) {
  struct Case {
    const char* name;
    Dic dic;
    bool examTab;
  };
  const Case kCases[] = {
      {"exam", Exam(10, 600), true},
      {"practice", Practice("0"), true},
      {"survey", Survey(), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Puts a drawer at the bottom of the stack in place of the fixture's plain host, since the way
    // back depends on what lies under the page.
    auto drawer = std::make_shared<qx::ui::DrawerController>(
        qx::ui::ViewController::make<QXViewController>(), qx::ui::ViewController::make<QXViewController>());
    nav_->setViewControllers({drawer}, false);
    Settle();
    auto page = Open(c.dic);
    page->gotoBack();
    Settle();
    auto* tab = dynamic_cast<QXExamControl*>(nav_->topViewController());
    EXPECT_EQ(c.examTab, tab != nullptr);
    if (tab) { EXPECT_EQ("测验", tab->title()); }
    // A survey takes the ordinary way back and uncovers the drawer, while exam and practice end on
    // the exam tab.
    if (!c.examTab) { EXPECT_EQ(drawer.get(), nav_->topViewController()); }
    // Restores the fixture's root so that the next case does not build on this drawer or on the
    // exam tab.
    nav_->setViewControllers({host_}, false);
    Settle();
  }
}

TEST_F(IntroTest, RankingPageCarriesTheSessionIdOnTheLearningHostOnly) {
  struct Case {
    const char* name;
    std::string url;
    std::string expect;
  };
  const std::string rank = server_.FileUrl("rank");
  const std::string other = "http://elsewhere.example/rank?x=1";
  // The id is joined with "&" when the address already has a query and with "?" when it has none.
  // An sid already present is kept and not doubled. Another host gets its address back unchanged,
  // so the session id does not leave the learning server.
  const Case kCases[] = {
      {"with a query", rank + "?x=1", rank + "?x=1&sid=S1"},
      {"without a query", rank, rank + "?sid=S1"},
      {"already carrying sid", rank + "?sid=T", rank + "?sid=T"},
      {"another host", other, other},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, QXExamRankViewController::RankAddress(c.url));
  }

  TextFile("rank", "<title>排名</title>第一名");
  Dic dic = Exam(10, 600);
  dic["rank"] = rank + "?x=1";
  auto page = Open(dic);
  page->gotoRank(nullptr);
  Settle();
  auto* r = dynamic_cast<QXExamRankViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(L("viewrank"), r->title());
  // A web view that has not started is not loading either, so the page title is awaited as well.
  ASSERT_TRUE(Wait([&] { return r->m_pWebView && !r->m_pWebView->isLoading() && !r->m_pWebView->pageTitle().empty(); }));
  EXPECT_EQ("排名", r->m_pWebView->pageTitle());
  const auto last = server_.LastRequest();
  EXPECT_EQ("/files/rank", last.path);
  // Checks what the server really received, which shows that the page loads the extended address
  // and not the one from the dictionary.
  EXPECT_EQ("x=1&sid=S1", last.query);
}

TEST_F(IntroTest, PicturesOfEachKind) {
  // Matches the practice case, which has 3 answered questions: 2 right and 1 wrong give a rate of
  // 66% and a badge of 1 in the picture.
  StoreAnswers(2, 1);
  struct Case {
    const char* name;
    Dic dic;
    const char* golden;
  };
  const Case kCases[] = {
      {"exam", Exam(10, 600), "intro_exam.png"},
      {"practice", Practice("3"), "intro_practice.png"},
      {"survey", Survey(), "intro_survey.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The application's navigation stack, whose bar is opaque.
    auto page = qx::ui::ViewController::make<QXIntrodocutionViewController>();
    page->setItemDic(c.dic);
    auto nav = std::make_shared<QXNavigationController>(
        qx::ui::ViewController::make<QXViewController>());
    window_->setRootViewController(nav);
    nav->pushViewController(page, false);
    UITestDriver::settle();
    // Compares the whole window, so the navigation bar belongs to the picture along with the page.
    qx::test::ExpectViewMatchesGolden(*window_, c.golden);
    // Puts the fixture's stack back as root before the next case installs its own.
    window_->setRootViewController(nav_);
    Settle();
  }
}

}  // namespace
