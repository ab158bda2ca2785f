// DemoTour's tasks: what a person does on the screens the lists lead to, not only looks at:
// an exam taken and handed in (its result, ranking and answers afterwards), a practice set
// started, comments read and written, a training class's tabs, the library searched, the
// title pages, sign-ins by button and by QR code, a survey answered, a question of the
// knowledge base answered and one asked, a mark's courses, a page's link to a courseware item,
// a photo chosen for the personal centre, and a push notice's new course opened. Each checks what the platform answered shows: the
// score, the counts, a committed exam closed to editing, the answer and the question listed.
#include <SDL.h>

#include <cstdlib>
#include <typeinfo>

#include "iphone/App/DemoTour.h"
#include "iphone/App/DemoTourSupport.h"
#include "iphone/Classes/Common/PlatformSearchBar.h"
#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/ComplexButton.h"
#include "iphone/Classes/QXAppShell.h"
#include "iphone/Classes/QXCardViewController.h"
#include "iphone/Classes/QXClassTableViewCell.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXExamControl.h"
#include "iphone/Classes/QXExamInfoControl.h"
#include "iphone/Classes/QXExamRankViewController.h"
#include "iphone/Classes/QXExamResultViewController.h"
#include "iphone/Classes/QXGetRecommendControl.h"
#include "iphone/Classes/QXInfoCommentControl.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXKmsQaViewController.h"
#include "iphone/Classes/QXMainControl.h"
#include "iphone/Classes/QXMarkViewController.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "iphone/Classes/QXMyExamControl.h"
#include "iphone/Classes/QXMyTrainInfoViewController.h"
#include "iphone/Classes/QXPersonController.h"
#include "iphone/Classes/QXPracticeControl.h"
#include "iphone/Classes/QXRuleViewController.h"
#include "iphone/Classes/QXSearchQRCode.h"
#include "iphone/Classes/QXSliderBrowseController.h"
#include "iphone/Classes/QXSurveyControl.h"
#include "iphone/Classes/QXSurveyListControl.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTitleController.h"
#include "iphone/Classes/QXTrainDetailSignController.h"
#include "iphone/Classes/QXTrainSignController.h"
#include "iphone/Classes/ZBSlideSwitchView.h"
#include "iphone/Nuvra/Classes/Main/KVNuvraMainViewController.h"
#include "iphone/Nuvra/Classes/ZezizeSearch/ZezizeSearchViewController.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/assessment/qxwrongquestion.h"
#include "platform/foundation/bundle.h"
#include "platform/push/pushclient.h"
#include "platform/ui/application.h"
#include "platform/ui/controllers/imagepicker.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/controllers/webpage.h"
#include "platform/ui/controllers/webview.h"
#include "platform/ui/gesture.h"
#include "platform/ui/window.h"
#include "platform/ui/window/desktopinput.h"

using namespace qx::ui;
using namespace demotour;

namespace {

constexpr double kLoadSeconds = 10;
// A pushed screen slides in: until it rests, its rows lie beside the screen.
constexpr double kSlideSeconds = 0.6;

// The page a tab's navigation shows on top once it has changed from `from`, at rest.
bool WaitForNewTop(NavigationController* nav, ViewController* from) {
  if (!UITestDriver::waitUntil([&] { return nav->topViewController() != from; }, kLoadSeconds)) return false;
  UITestDriver::advance(kSlideSeconds);
  return true;
}

template <class T>
T* WaitForTop(NavigationController* nav) {
  if (UITestDriver::waitUntil([&] { return TopOf<T>(nav) != nullptr; }, kLoadSeconds))
    UITestDriver::advance(kSlideSeconds);
  return TopOf<T>(nav);
}

// The first table below `root` with rows, once it has them.
TableView* WaitForRows(View* root, int rows = 1) {
  UITestDriver::waitUntil([&] {
    auto* t = FindVisible<TableView>(root);
    return t && t->numberOfSections() > 0 && t->numberOfRowsInSection(0) >= rows;
  }, kLoadSeconds);
  return FindVisible<TableView>(root);
}

View* CellAt(TableView* table, int row) { return ShownCell(table, row); }

// A point of a page's block where the link written `text` is drawn, scrolled into sight; the
// block is null when the page has no such link.
WebTextBlockView* LinkOf(WebView* page, const std::string& text, Point* at) {
  WebTextBlockView* found = nullptr;
  Collect(page, [&](View* v) {
    auto* block = dynamic_cast<WebTextBlockView*>(v);
    if (found || !block) return;
    std::string href;
    for (const WebRun& r : block->block().runs)
      if (!r.href.empty() && r.text == text) href = r.href;
    if (href.empty()) return;
    page->scrollView()->scrollRectToVisible(block->frame(), false);
    const Rect b = block->bounds();
    for (double y = 1; y < b.height() && !found; y += 2)
      for (double x = 1; x < b.width() && !found; x += 2)
        if (block->linkAt(Point(x, y)) == href) found = block, *at = Point(x + 2, y + 1);
  });
  return found;
}

// The screen's back button, as a person leaves it (the bar's own or the screen's custom one).
void TapBack(NavigationController* nav) {
  NavigationBar* bar = nav ? nav->navigationBar() : nullptr;
  View* back = bar ? (bar->backButton() ? bar->backButton() : bar->leftItemView()) : nullptr;
  if (Button* b = back ? FindVisible<Button>(back) : nullptr) UITestDriver::tap(b);
  else if (nav) nav->popViewController(false);
  UITestDriver::advance(0.6);
}

View* RightItem(NavigationController* nav) {
  NavigationBar* bar = nav ? nav->navigationBar() : nullptr;
  View* item = bar ? bar->rightItemView() : nullptr;
  Button* b = item ? FindVisible<Button>(item) : nullptr;
  return b ? b : item;
}

// The outcome card of the QR scanner and the like: its confirm button.
View* AlertConfirm() {
  View* card = UITestDriver::find("QXAlertView");
  View* confirm = nullptr;
  Collect(card, [&](View* v) {
    if (!confirm && v->tag() == QXAlertView::kConfirmTag) confirm = v;
  });
  return confirm;
}

}  // namespace

// A finger on `target`; a tap that lands elsewhere (an overlay, nothing) is noted with the
// view it would reach, so a step that then fails says why. The view is looked at before the
// touch: the tap may rebuild the screen and free both.
void DemoTour::Tap(View* target, const std::string& what) {
  if (!target) return host_.Note("tour: " + what + ": nothing to tap");
  std::shared_ptr<View> keep = target->shared_from_this();
  UITestDriver::settle();
  View* reaches = nullptr;
  Point at;
  if (Window* w = target->window()) {
    at = target->convertPointTo(target->bounds().center(), nullptr);
    reaches = w->hitTest(Point(at.x + w->bounds().x(), at.y + w->bounds().y()));
  }
  std::string why;
  if (!reaches || !reaches->isDescendantOf(target)) {
    if (Application::shared().isIgnoringInteractionEvents()) why += ", the application ignores touches";
    if (!UITestDriver::isVisible(target)) why += ", it is not shown";
    for (View* v = target; v; v = v->superview())
      if (!v->isUserInteractionEnabled()) why += std::string(", ") + v->className() + " takes no touches";
    why += ", at " + std::to_string(static_cast<int>(at.x)) + "," + std::to_string(static_cast<int>(at.y));
    std::string reached = reaches ? reaches->className() : std::string("nothing");
    for (View* up = reaches ? reaches->superview() : nullptr; up && reached.size() < 120; up = up->superview())
      reached += std::string(" in ") + up->className();
    why = reached + why;
  }
  UITestDriver::tap(target);
  if (!why.empty()) host_.Note("tour: the tap on " + what + " (" + keep->className() + ") reached " + why);
}

// Each of the platform's alerts is answered as a person answers it: its picture first.
bool DemoTour::AnswerAlert(const std::string& name, int button) {
  if (!UITestDriver::waitUntil([] { return TopAlert() != nullptr; }, kLoadSeconds)) {
    Fail(name + ": no alert came");
    return false;
  }
  UITestDriver::advance(0.3);
  host_.Shot(name);
  ModalChoiceView* alert = TopAlert();
  host_.Note("tour: " + name + " alert \"" + TextsOf(alert) + "\"");
  Button* b = alert->buttonAtIndex(button);
  if (!b || !UITestDriver::tap(b)) alert->clickButtonAtIndex(button);
  UITestDriver::advance(0.5);
  return true;
}

// A click of the desktop window's mouse on `target`: the window hands it to the topmost window
// that takes it, as it does for a person (a finger of the test driver goes straight to the
// target's own window instead).
void DemoTour::Click(View* target) {
  if (!target || !target->window()) return;
  std::shared_ptr<View> keep = target->shared_from_this();
  const Point p = target->convertPointTo(target->bounds().center(), nullptr);
  const Rect w = target->window()->frame();
  DesktopInput input(1);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = static_cast<int>(p.x + w.x());
  e.button.y = static_cast<int>(p.y + w.y());
  input.handle(e);
  e.type = SDL_MOUSEBUTTONUP;
  input.handle(e);
  UITestDriver::advance(0.2);
}

// An option of the answering screen chosen by a click, as a person chooses it; fails when the
// click chose nothing (a closed overlay still taking the screen's clicks), then chooses it
// by finger so the rest of the visit goes on.
void DemoTour::ChooseOption(QXExamInfoControl* paper, int row, const std::string& name) {
  QXWrongQuestion* questions = paper->handler();
  TOption before{}, after{};
  if (!questions || !questions->GetItemOption(row, before)) return Fail(name + ": no option to choose");
  Click(CellAt(paper->table(), row));
  if (questions->GetItemOption(row, after) && after.bcheck != before.bcheck) return;
  Fail(name + ": a click on an option chooses nothing");
  Tap(CellAt(paper->table(), row), name + "'s option");
}

// The answering screen's first-use guide, closed by a tap as a person closes it.
void DemoTour::CloseGuide(QXExamInfoControl* paper, const std::string& name) {
  QXAppShell* shell = QXAppShell::Shared();
  if (!paper->GuideDisplay || !shell || !shell->guideWindow || shell->guideWindow->subviews().empty()) return;
  UITestDriver::advance(0.5);
  host_.Shot(name);
  std::weak_ptr<View> overlay = shell->guideWindow->subviews().back();
  UITestDriver::tap(overlay.lock().get());
  UITestDriver::advance(0.6);
  if (auto still = overlay.lock(); still && still->window() && UITestDriver::isVisible(still.get()))
    Fail(name + ": the guide overlay does not close");
}

View* DemoTour::HomeShortcut(int column, int row) {
  NavigationController* nav = tabs_.recommendController.get();
  auto* home = RootOf<QXGetRecommendControl>(nav);
  if (!home) return nullptr;
  tabs_.setSelectedViewController(nav);
  if (nav->topViewController() != home) nav->popToViewController(home, false);
  // The home tab redraws its panel whenever it shows again: look it up afresh each time.
  UITestDriver::waitUntil([home] { return home->isDataLoad(); }, kLoadSeconds);
  UITestDriver::advance(1);
  for (const ViewPtr& v : home->scrollView()->subviews()) {
    int buttons = 0;
    for (const ViewPtr& s : v->subviews()) buttons += dynamic_cast<Button*>(s.get()) != nullptr;
    if (buttons != 8) continue;
    for (const ViewPtr& s : v->subviews())
      if (s->frame().x() == 20 + 80 * column && s->frame().y() == 13 + 70 * row) return s.get();
  }
  return nullptr;
}

// The exam tab from the home tab's shortcut, on its list of exams.
QXExamControl* DemoTour::OpenExamTab() {
  NavigationController* nav = tabs_.recommendController.get();
  View* shortcut = HomeShortcut(1, 0);
  if (!shortcut) return Fail("exam: no shortcut"), nullptr;
  UITestDriver::tap(shortcut);
  auto* exams = WaitForTop<QXExamControl>(nav);
  if (!exams) Fail("exam: the shortcut opens no exam tab");
  return exams;
}

// The safety exam taken as a newcomer takes it: its first-use guide closed, the first option
// of every question chosen (three of four right: 15 of 20), handed in from the answer card.
// Afterwards the list shows the score, the exam opens its result page with the ranking, and
// its answers open for reading only.
void DemoTour::ExamHandIn() {
  NavigationController* nav = tabs_.recommendController.get();
  const std::string title = "安全知识测验";
  QXExamControl* exams = OpenExamTab();
  if (!exams) return;
  ViewController* listScreen = exams;
  auto* list = exams->myExamControl.get();
  int row = RowHolding(WaitForRows(list) ? list : nullptr, title);
  if (row < 0) return Fail("exam: \"" + title + "\" is not listed");
  const std::string before = TextsOf(CellAt(FindVisible<TableView>(list), row));
  Tap(CellAt(FindVisible<TableView>(list), row), "a row");
  auto* intro = WaitForTop<QXIntrodocutionViewController>(nav);
  if (!intro) return Fail("exam: the row opens no introduction page");
  UITestDriver::advance(0.5);
  host_.Shot("exam-intro");
  UITestDriver::tap(intro->view()->viewWithTag(QXIntrodocutionViewController::kStartTag));
  auto* paper = WaitForTop<QXExamInfoControl>(nav);
  if (!paper) return Fail("exam: the start button opens no questions");
  UITestDriver::waitUntil([&] { return paper->isDataReady; }, kLoadSeconds);
  QXWrongQuestion* questions = paper->handler();
  const int count = questions ? questions->GetItemCount() : 0;
  host_.Note("tour: exam \"" + title + "\" has " + std::to_string(count) + " questions");
  if (count == 0) return Fail("exam: \"" + title + "\" shows no questions");

  CloseGuide(paper, "exam-guide");
  for (int i = 0; i < count; ++i) {
    ChooseOption(paper, 0, "exam question " + std::to_string(i + 1));
    UITestDriver::advance(0.3);
    if (i == 0) host_.Shot("exam-question");
    if (i + 1 < count) UITestDriver::tap(paper->nextbtn.get());
    UITestDriver::advance(0.3);
  }
  UITestDriver::tap(paper->rightButton.get());
  auto* card = WaitForTop<QXCardViewController>(nav);
  if (!card) return Fail("exam: 交卷 opens no answer card");
  UITestDriver::advance(0.5);
  host_.Shot("exam-card");
  UITestDriver::tap(card->rightButton.get());
  if (!AnswerAlert("exam-confirm", 0)) return;
  if (!AnswerAlert("exam-committed", 0)) return;
  if (!UITestDriver::waitUntil([&] { return nav->topViewController() == listScreen; }, kLoadSeconds))
    return Fail("exam: handing in does not come back to the exam list");

  // The list is asked again and shows the mark.
  UITestDriver::waitUntil([&] {
    const int r = RowHolding(list, title);
    return r >= 0 && TextsOf(CellAt(FindVisible<TableView>(list), r)) != before;
  }, kLoadSeconds);
  row = RowHolding(list, title);
  const std::string after = TextsOf(CellAt(FindVisible<TableView>(list), row));
  host_.Shot("exam-list-after");
  host_.Note("tour: exam row before \"" + before + "\", after \"" + after + "\"");
  if (after == before || after.find("15") == std::string::npos)
    Fail("exam: the list still says \"" + after + "\" after handing in");

  UITestDriver::advance(2);  // the list's refresh comes to rest
  Tap(CellAt(FindVisible<TableView>(list), row), "the handed-in exam");
  auto* result = WaitForTop<QXExamResultViewController>(nav);
  if (!result) return Fail("exam: a handed-in exam opens no result page");
  auto keepResult = result->shared_from_this();
  UITestDriver::waitUntil([&] { return result->scores && result->scores->text() == "15"; }, kLoadSeconds);
  host_.Shot("exam-result");
  host_.Note("tour: exam result shows \"" + (result->scores ? result->scores->text() : "") + "\"");
  if (!result->scores || result->scores->text() != "15") Fail("exam: the result page does not show 15");
  View* startAgain = result->view()->viewWithTag(QXIntrodocutionViewController::kStartTag);
  const std::string caption = startAgain ? TextsOf(startAgain) : "";
  if (caption != qx::LocalizedString("see_answer"))
    Fail("exam: the result page's button says \"" + caption + "\", not \"" + qx::LocalizedString("see_answer") + "\"");

  if (!result->rankButton || !UITestDriver::isVisible(result->rankButton.get())) {
    Fail("exam: the result page has no ranking button");
  } else {
    Tap(result->rankButton.get(), "排名");
    if (auto* rank = WaitForTop<QXExamRankViewController>(nav)) {
      CheckPage(nav, "exam-rank");
      WebView* page = FindVisible<WebView>(rank->view());
      if (!page || page->pageText().find("演示 用户") == std::string::npos) Fail("exam: the ranking does not list the user");
      TapBack(nav);
    } else {
      Fail("exam: the ranking button opens nothing");
    }
  }
  if (nav->topViewController() != result) return Fail("exam: the ranking page does not go back to the result");

  // The answers given, to read: no clock, no hand-in, choices fixed.
  Tap(result->view()->viewWithTag(QXIntrodocutionViewController::kStartTag), "查看答案");
  auto* answers = WaitForTop<QXExamInfoControl>(nav);
  if (!answers) return Fail("exam: 查看答案 opens nothing");
  UITestDriver::waitUntil([&] { return answers->isDataReady; }, kLoadSeconds);
  UITestDriver::advance(1.2);
  host_.Shot("exam-answers");
  TOption second{};
  QXWrongQuestion* shown = answers->handler();
  const bool had = shown && shown->GetItemOption(1, second) && second.bcheck;
  Tap(CellAt(answers->table(), 1), "a row");
  TOption again{};
  const bool has = shown && shown->GetItemOption(1, again) && again.bcheck;
  if (answers->m_oper != "view" || had != has) Fail("exam: the committed answers can be changed");
  if (answers->timerRunning() || (answers->lbltimer && !answers->lbltimer->text().empty()))
    Fail("exam: the clock runs over the committed answers");
  if (answers->rightButton && UITestDriver::isVisible(answers->rightButton.get()) &&
      TextsOf(answers->rightButton.get()) == qx::LocalizedString("commitexam"))
    Fail("exam: the committed answers can be handed in again");
  TapBack(nav);
  TapBack(nav);
  nav->popToRootViewController(false);
  UITestDriver::advance(0.5);
}

// The practice sets beside the exams: the first one started shows its questions.
void DemoTour::Practice() {
  NavigationController* nav = tabs_.recommendController.get();
  QXExamControl* exams = OpenExamTab();
  if (!exams) return;
  Tap(exams->thrbtn.get(), "the practice segment");
  auto* list = exams->practiceControl.get();
  TableView* table = WaitForRows(list);
  UITestDriver::advance(2);  // the list slides in and ends its refresh
  host_.Shot("practice-list");
  if (!table) return Fail("practice: the list shows nothing");
  Tap(CellAt(table, 0), "a row");
  auto* intro = WaitForTop<QXIntrodocutionViewController>(nav);
  if (!intro) return Fail("practice: the row opens no introduction page");
  UITestDriver::tap(intro->view()->viewWithTag(QXIntrodocutionViewController::kStartTag));
  auto* paper = WaitForTop<QXExamInfoControl>(nav);
  if (!paper) return Fail("practice: 开始练习 opens nothing");
  UITestDriver::waitUntil([&] { return paper->isDataReady; }, kLoadSeconds);
  CloseGuide(paper, "practice-guide");
  UITestDriver::advance(0.5);
  host_.Shot("practice-question");
  ChooseOption(paper, 0, "practice question 1");
  const int count = paper->handler() ? paper->handler()->GetItemCount() : 0;
  host_.Note("tour: practice shows " + std::to_string(count) + " questions");
  if (count == 0 || DemoTour::VisibleRows(paper->table()) == 0) Fail("practice: 开始练习 shows no questions");
  TapBack(nav);
  nav->popToRootViewController(false);
  UITestDriver::advance(0.5);
}

// Comments of the first course of the learning tab: as many as its card says; one written
// there is listed first and counted. A course without comments says so.
void DemoTour::Comments() {
  NavigationController* nav = tabs_.learnNavigationController.get();
  auto* browse = RootOf<QXSliderBrowseController>(nav);
  ZBSlideSwitchView* strip = browse ? browse->slideSwitchView() : nullptr;
  if (!strip) return Fail("comments: no learning tab");
  tabs_.setSelectedViewController(nav);
  struct Course {
    int column;
    const char* title;
  };
  for (Course c : {Course{0, "领导力基础"}, Course{2, "商务英语口语"}}) {
    const std::string name = std::string("comments-") + (c.column == 0 ? "course" : "none");
    if (Button* t = strip->titleButton(c.column)) Tap(t, "the column's title");
    UITestDriver::advance(kSlideSeconds);
    View* page = strip->viewArray()[static_cast<size_t>(c.column)]->view();
    TableView* table = WaitForRows(page);
    const int row = RowHolding(table ? page : nullptr, c.title);
    auto* card = dynamic_cast<QXClassTableViewCell*>(CellAt(table, row));
    if (!card) {
      Fail(name + ": \"" + std::string(c.title) + "\" is not listed; the column shows \"" + TextsOf(page) + "\"");
      continue;
    }
    // The count the card shows beside its comment icon.
    const int promised = card->lbllike ? std::atoi(card->lbllike->text().c_str()) : -1;
    if (promised < 0) {
      Fail(name + ": the course's card shows no comment count");
      continue;
    }
    ViewController* root = nav->topViewController();
    Tap(card, "the card of " + std::string(c.title));
    auto* detail = WaitForTop<QXCourseDetailControl>(nav);
    if (!detail || !detail->btncomment) {
      Fail(name + ": the course opens no detail with a comment button");
      nav->popToViewController(root, false);
      continue;
    }
    UITestDriver::advance(1);
    UITestDriver::tap(detail->btncomment.get());
    auto* comments = WaitForTop<QXInfoCommentControl>(nav);
    if (!comments) {
      Fail(name + ": the comment button opens nothing");
      nav->popToViewController(root, false);
      continue;
    }
    if (promised > 0) {
      CheckList(nav, name, promised);
      const int listed = VisibleRows(comments->view());
      // Written as a person writes: the pen, the text, 发送.
      UITestDriver::tap(RightItem(nav));
      UITestDriver::advance(0.5);
      const std::string text = "第一讲的例子很实用，谢谢老师。";
      UITestDriver::type(text);
      host_.Shot(name + "-writing");
      UITestDriver::tap(ButtonTitled(comments->view(), qx::LocalizedString("menusend")));
      UITestDriver::waitUntil([&] { return VisibleRows(comments->view()) > listed; }, kLoadSeconds);
      UITestDriver::advance(1);
      host_.Shot(name + "-written");
      const int now = VisibleRows(comments->view());
      host_.Note("tour: " + name + " lists " + std::to_string(now) + " after writing one");
      if (now != listed + 1 || !UITestDriver::findText(text)) Fail(name + ": the comment written is not listed");
    } else {
      UITestDriver::waitUntil([&] { return UITestDriver::findText(qx::LocalizedString("saysomething")) != nullptr; },
                              kLoadSeconds);
      host_.Shot(name);
      host_.Note("tour: " + name + " lists " + std::to_string(VisibleRows(comments->view())) + " and says \"" +
                 (UITestDriver::findText(qx::LocalizedString("saysomething")) ? qx::LocalizedString("saysomething") : "") +
                 "\"");
      if (!UITestDriver::findText(qx::LocalizedString("saysomething")))
        Fail(name + ": an empty comment list does not say \"" + qx::LocalizedString("saysomething") + "\"");
    }
    nav->popToViewController(root, false);
    UITestDriver::advance(0.5);
  }
  if (Button* first = strip->titleButton(0)) UITestDriver::tap(first);
  UITestDriver::advance(0.5);
}

// A training class of "我的" → my classes: every tab its record names shows its page, the
// lists with items.
void DemoTour::ClassInformation() {
  NavigationController* nav = tabs_.mycenterController.get();
  auto* centre = RootOf<QXPersonController>(nav);
  if (!centre || !centre->scrollView) return Fail("class: no personal centre");
  tabs_.setSelectedViewController(nav);
  UITestDriver::advance(0.5);
  Button* entry = nullptr;
  for (const ViewPtr& v : centre->scrollView->subviews())
    if (v->tag() == 6 && dynamic_cast<Button*>(v.get())) entry = static_cast<Button*>(v.get());
  if (!entry) return Fail("class: no entry for my classes");
  centre->scrollView->scrollRectToVisible(entry->frame(), false);
  Tap(entry, "my classes");
  if (!WaitForNewTop(nav, centre)) return Fail("class: the entry opens nothing");
  ViewController* classes = nav->topViewController();
  TableView* table = WaitForRows(classes->view());
  if (!table) return Fail("class: no classes listed");
  Tap(CellAt(table, 0), "a row");
  auto* info = WaitForTop<QXMyTrainInfoViewController>(nav);
  if (!info) return Fail("class: the class opens no information screen");
  UITestDriver::waitUntil([&] { return !info->tabTitles().empty(); }, kLoadSeconds);
  const std::vector<std::string> titles = info->tabTitles();
  host_.Note("tour: class information has " + std::to_string(titles.size()) + " tabs");
  if (titles.empty()) {
    host_.Shot("class-info");
    Fail("class: the information screen shows no tabs");
  }
  for (size_t i = 0; i < titles.size(); ++i) {
    const std::string name = "class-" + std::to_string(i + 1);
    Button* tab = ButtonTitled(info->view(), titles[i]);
    if (!tab) {
      Fail(name + ": no tab \"" + titles[i] + "\" on the strip");
      continue;
    }
    // A tab beyond the screen's edge is reached by swiping the page before it to the left.
    const Point right = tab->convertPointTo(Point(tab->bounds().width(), 0), nullptr);
    if (right.x > info->view()->bounds().width() && i > 0) UITestDriver::swipe(info->pages()[i - 1].get(), SwipeLeft);
    else Tap(tab, "the tab " + titles[i]);
    UITestDriver::advance(kSlideSeconds);
    View* page = info->pages()[i].get();
    UITestDriver::waitUntil([&] { return page->superview() && (VisibleRows(page) > 0 || !EmptyText(page).empty()); },
                            kLoadSeconds);
    UITestDriver::advance(1);
    const int rows = VisibleRows(page);
    const std::string empty = EmptyText(page);
    host_.Shot(name);
    host_.Note("tour: " + name + " \"" + titles[i] + "\" lists " + std::to_string(rows));
    if (!page->superview()) Fail(name + " \"" + titles[i] + "\" shows no page");
    else if (!empty.empty()) Fail(name + " \"" + titles[i] + "\" says \"" + empty + "\"");
    else if (rows == 0 && TextsOf(page).empty()) Fail(name + " \"" + titles[i] + "\" is blank");
  }
  nav->popToRootViewController(false);
  UITestDriver::advance(0.5);
}

// The library's search for a word of a book it holds.
void DemoTour::LibrarySearch() {
  NavigationController* nav = nullptr;
  KVNuvraMainViewController* root = nullptr;
  for (const ViewControllerPtr& tab : tabs_.viewControllers()) {
    auto* n = dynamic_cast<NavigationController*>(tab.get());
    if (auto* r = RootOf<KVNuvraMainViewController>(n)) nav = n, root = r;
  }
  if (!root) return Fail("library search: no library tab");
  tabs_.setSelectedViewController(nav);
  UITestDriver::advance(0.5);
  if (View* search = RightItem(nav)) UITestDriver::tap(search);
  auto* screen = WaitForTop<ZezizeSearchViewController>(nav);
  if (!screen || !screen->searchBar()) return Fail("library search: the search button opens nothing");
  const std::string word = "沟通", book = "沟通的艺术";
  UITestDriver::tap(screen->searchBar());
  UITestDriver::type(word);
  UITestDriver::pressReturn();
  UITestDriver::waitUntil([&] { return VisibleRows(screen->view()) > 0; }, kLoadSeconds);
  UITestDriver::advance(1);
  host_.Shot("library-search");
  const int rows = VisibleRows(screen->view());
  host_.Note("tour: library search for \"" + word + "\" lists " + std::to_string(rows));
  if (rows == 0 || !UITestDriver::findText(book, true)) Fail("library search: \"" + word + "\" does not find " + book);
  nav->popToRootViewController(false);
  UITestDriver::advance(0.5);
}

// "我的" → the title line → 我的头衔, and its 积分规则.
void DemoTour::Titles() {
  NavigationController* nav = tabs_.mycenterController.get();
  auto* centre = RootOf<QXPersonController>(nav);
  if (!centre || !centre->rankBtn) return Fail("titles: no title line in the personal centre");
  tabs_.setSelectedViewController(nav);
  centre->scrollView->setContentOffset(Point(0, 0), false);
  UITestDriver::advance(0.5);
  Tap(centre->rankBtn.get(), "the title line");
  if (!WaitForTop<QXTitleController>(nav)) return Fail("titles: the title line opens nothing");
  CheckPage(nav, "my-title");
  UITestDriver::tap(RightItem(nav));
  if (WaitForTop<QXRuleViewController>(nav)) CheckPage(nav, "credit-rules");
  else Fail("titles: 积分规则 opens nothing");
  nav->popToRootViewController(false);
  UITestDriver::advance(0.5);
}

// The home tab's sign-in: one by its button, one by its QR code as the camera reads it (the
// run hands the camera a picture of the code).
void DemoTour::SignIn() {
  NavigationController* nav = tabs_.recommendController.get();
  struct Step {
    const char* title;
    bool byCode;
  };
  for (Step s : {Step{"第一天签到", false}, Step{"第二天签到", true}}) {
    const std::string name = std::string("signin-") + (s.byCode ? "code" : "button");
    View* shortcut = HomeShortcut(3, 1);
    if (!shortcut) return Fail("signin: no shortcut");
    UITestDriver::tap(shortcut);
    auto* list = WaitForTop<QXTrainSignController>(nav);
    if (!list) return Fail("signin: the shortcut opens nothing");
    const int row = RowHolding(WaitForRows(list->view()) ? list->view() : nullptr, s.title);
    if (row < 0) {
      Fail(name + ": \"" + std::string(s.title) + "\" is not listed to sign in");
      nav->popToRootViewController(false);
      continue;
    }
    Tap(CellAt(FindVisible<TableView>(list->view()), row), "a row");
    auto* detail = WaitForTop<QXTrainDetailSignController>(nav);
    if (!detail) {
      Fail(name + ": the row opens no sign-in");
      nav->popToRootViewController(false);
      continue;
    }
    UITestDriver::advance(0.5);
    host_.Shot(name);
    if (!s.byCode) {
      UITestDriver::tap(detail->signButton.get());
    } else {
      UITestDriver::tap(detail->scanButton.get());
      auto* scanner = WaitForTop<QXSearchQRCode>(nav);
      if (!scanner) {
        Fail(name + ": the scan button opens nothing");
        nav->popToRootViewController(false);
        continue;
      }
      if (!UITestDriver::waitUntil([] { return AlertConfirm() != nullptr; }, kLoadSeconds)) {
        host_.Shot(name + "-camera");
        Fail(name + ": the camera read no code (QX_CAMERA_DEVICE names a folder of code pictures)");
        nav->popToRootViewController(false);
        continue;
      }
      UITestDriver::advance(0.5);
      host_.Shot(name + "-read");
      host_.Note("tour: " + name + " says \"" + TextsOf(UITestDriver::find("QXAlertView")) + "\"");
      UITestDriver::tap(AlertConfirm());
      UITestDriver::waitUntil([&] { return nav->topViewController() == detail; }, kLoadSeconds);
    }
    const std::string done = "签到成功";
    UITestDriver::waitUntil([&] { return ButtonTitled(detail->view(), done, true) != nullptr; }, kLoadSeconds);
    UITestDriver::advance(0.5);
    host_.Shot(name + "-done");
    host_.Note("tour: " + name + " shows \"" + TextsOf(detail->view()) + "\"");
    if (!ButtonTitled(detail->view(), done, true)) Fail(name + ": no \"" + done + "\" after signing in");
    TapBack(nav);
    UITestDriver::waitUntil([&] { return RowHolding(list->view(), s.title) < 0; }, kLoadSeconds);
    if (RowHolding(list->view(), s.title) >= 0) Fail(name + ": \"" + std::string(s.title) + "\" is still to sign in");
    nav->popToRootViewController(false);
    UITestDriver::advance(0.5);
  }
}

// The home tab's 问答: a colleague's question opened and answered, a question asked, and
// both of them then under 我的问答, each page reached by its links and forms as a person
// taps them.
void DemoTour::QuestionsAndAnswers() {
  NavigationController* nav = tabs_.recommendController.get();
  tabs_.setSelectedViewController(nav);
  View* shortcut = HomeShortcut(2, 0);
  if (!shortcut) return Fail("qa: no shortcut");
  UITestDriver::tap(shortcut);
  auto* qa = WaitForTop<QXKmsQaViewController>(nav);
  WebView* page = qa ? qa->webView() : nullptr;
  if (!page) return Fail("qa: the shortcut opens no page");
  auto shows = [&](const std::string& text) {
    UITestDriver::waitUntil([&] { return !page->isLoading() && page->pageText().find(text) != std::string::npos; },
                            kLoadSeconds);
    UITestDriver::advance(0.3);
    return page->pageText().find(text) != std::string::npos;
  };
  auto follow = [&](const std::string& link, const std::string& then, const std::string& name) {
    Point at;
    WebTextBlockView* block = shows(link) ? LinkOf(page, link, &at) : nullptr;
    if (!block) {
      Fail("qa: no link \"" + link + "\" on the page " + page->url());
      return false;
    }
    UITestDriver::tapAt(block, at);
    if (!shows(then)) {
      host_.Shot(name);
      Fail("qa: \"" + link + "\" does not open a page saying \"" + then + "\"");
      return false;
    }
    host_.Shot(name);
    return true;
  };
  auto write = [&](View* field, const std::string& text) {
    if (!field) return false;
    page->scrollView()->scrollRectToVisible(field->frame(), false);
    UITestDriver::tap(field);
    return UITestDriver::type(text);
  };
  auto press = [&](const std::string& title, const std::string& then) {
    Button* b = ButtonTitled(page, title);
    if (!b) return false;
    page->scrollView()->scrollRectToVisible(b->frame(), false);
    UITestDriver::tap(b);
    return shows(then);
  };

  const std::string question = "新员工入职培训需要带什么材料？", answer = "带上笔记本和一支笔。";
  auto leave = [&] {
    nav->popToRootViewController(false);
    UITestDriver::advance(0.5);
  };
  if (!follow(question, "个回答", "qa-question")) return leave();
  if (!write(FindVisible<TextView>(page), answer) || !press("回答", "回答成功") || !shows(answer)) {
    host_.Shot("qa-answered");
    Fail("qa: the answer written is not listed under the question");
    return leave();
  }
  host_.Shot("qa-answered");

  const std::string asked = "培训的课件可以打印吗？";
  if (!follow("全部问题", "我要提问", "qa-all") || !follow("我要提问", "提交问题", "qa-ask")) return leave();
  if (!write(FindVisible<TextField>(page), asked) || !write(FindVisible<TextView>(page), "想打印出来在路上看。") ||
      !press("提交问题", "提问成功") || !shows(asked)) {
    host_.Shot("qa-asked");
    Fail("qa: the question asked does not show");
    return leave();
  }
  host_.Shot("qa-asked");
  if (follow("我的问答", "我的提问", "qa-mine")) {
    const std::string text = page->pageText();
    host_.Note("tour: qa-mine " + std::to_string(text.size()) + " bytes of text");
    if (text.find(asked) == std::string::npos) Fail("qa: 我的问答 does not list the question asked");
    if (text.find(answer) == std::string::npos) Fail("qa: 我的问答 does not list the answer written");
  }
  leave();
}

// A course card's mark opens the courses of that mark; a news page's link to a courseware
// item opens the item.
void DemoTour::MarksAndLinks() {
  NavigationController* learn = tabs_.learnNavigationController.get();
  auto* browse = RootOf<QXSliderBrowseController>(learn);
  ZBSlideSwitchView* strip = browse ? browse->slideSwitchView() : nullptr;
  if (!strip) return Fail("mark: no learning tab");
  tabs_.setSelectedViewController(learn);
  if (Button* t = strip->titleButton(0)) Tap(t, "the column's title");
  UITestDriver::advance(kSlideSeconds);
  View* column = strip->viewArray()[0]->view();
  TableView* table = WaitForRows(column);
  auto* card = dynamic_cast<QXClassTableViewCell*>(CellAt(table, RowHolding(table ? column : nullptr, "领导力基础")));
  if (!card || !card->btnproject || !UITestDriver::isVisible(card->btnproject.get())) {
    Fail("mark: the card of 领导力基础 shows no mark");
  } else {
    ViewController* root = learn->topViewController();
    Tap(card->btnproject.get(), "the mark");
    if (WaitForTop<QXMarkViewController>(learn)) CheckList(learn, "learning-mark", -1);
    else Fail("mark: the mark opens nothing");
    learn->popToViewController(root, false);
    UITestDriver::advance(0.5);
  }

  NavigationController* news = tabs_.newsNavigationController.get();
  tabs_.setSelectedViewController(news);
  UITestDriver::advance(0.5);
  ViewController* list = news->topViewController();
  const std::string item = "新版学习平台上线", link = "第二讲 沟通的三个要点";
  TableView* rows = WaitForRows(list->view());
  const int row = RowHolding(rows ? list->view() : nullptr, item);
  if (row < 0) return Fail("link: \"" + item + "\" is not listed");
  Tap(CellAt(rows, row), "a row");
  auto* page = WaitForTop<QXNewsInfoControl>(news);
  WebView* web = page ? page->webView.get() : nullptr;
  if (!web) return Fail("link: \"" + item + "\" opens no page");
  UITestDriver::waitUntil([&] { return !web->isLoading() && web->pageText().find(link) != std::string::npos; },
                          kLoadSeconds);
  Point at;
  if (WebTextBlockView* block = LinkOf(web, link, &at)) {
    UITestDriver::tapAt(block, at);
    if (WaitForNewTop(news, page)) CheckPage(news, "news-link-courseware");
    else Fail("link: \"" + link + "\" opens nothing");
  } else {
    Fail("link: the page of \"" + item + "\" has no link \"" + link + "\"");
  }
  news->popToRootViewController(false);
  UITestDriver::advance(0.5);
}

// The personal centre's photo: the first picture of the album (the run puts one there)
// chosen, uploaded, and then the profile's.
void DemoTour::Photo() {
  NavigationController* nav = tabs_.mycenterController.get();
  auto* centre = RootOf<QXPersonController>(nav);
  if (!centre || !centre->headimageview) return Fail("photo: no personal centre");
  tabs_.setSelectedViewController(nav);
  centre->scrollView->setContentOffset(Point(0, 0), false);
  UITestDriver::advance(0.5);
  const std::string before = QXMyInfo::GetInstance()->GetHeadimage();
  Tap(centre->headimageview.get(), "the photo");
  View* album = nullptr;
  UITestDriver::waitUntil([&] { return (album = UITestDriver::findText(qx::LocalizedString("album"))) != nullptr; },
                          kLoadSeconds);
  if (!album) return Fail("photo: the photo offers no album");
  UITestDriver::tap(album);
  ImagePickerController* picker = nullptr;
  // Presented by the controller the window shows, over every tab.
  Window* window = centre->view()->window();
  UITestDriver::waitUntil([&] {
    ViewController* root = window ? window->rootViewController() : nullptr;
    return (picker = dynamic_cast<ImagePickerController*>(root ? root->presentedViewController() : nullptr)) != nullptr;
  }, kLoadSeconds);
  UITestDriver::advance(kSlideSeconds);
  Button* first = nullptr;
  if (picker)
    Collect(picker->view(), [&](View* v) {
      auto* b = dynamic_cast<Button*>(v);
      if (!first && b && b->currentImage()) first = b;
    });
  host_.Shot("photo-album");
  if (!first) {
    if (picker) picker->cancel();
    return Fail("photo: the album shows no picture (QX_ALBUM_DIR names a folder of pictures)");
  }
  host_.ExpectNotice(qx::LocalizedString("upload_success"));
  Tap(first, "the first picture");
  UITestDriver::waitUntil([&] {
    const std::string now = QXMyInfo::GetInstance()->GetHeadimage();
    return !now.empty() && now != before;
  }, kLoadSeconds);
  UITestDriver::advance(1.5);  // the new photo downloads
  host_.Shot("photo-chosen");
  const std::string after = QXMyInfo::GetInstance()->GetHeadimage();
  host_.Note("tour: photo \"" + before + "\" before, \"" + after + "\" after");
  if (after.empty() || after == before) Fail("photo: the profile does not name the photo chosen");
}

// A push notice of a new course, while the app is in front: its alert's 查看详情 opens the
// new-content screen, which asks the platform for the announced item and opens its course.
void DemoTour::PushNotice() {
  Window* window = tabs_.view()->window();
  auto* root = window ? dynamic_cast<NavigationController*>(window->rootViewController()) : nullptr;
  if (!root) return Fail("notice: no navigation at the window's root");
  ViewController* before = root->topViewController();
  const std::string course = "目标管理", text = "新课程：" + course;
  qx::push::PushClient::Shared().Deliver({{"aps.alert", text}, {"cmdtype", "course"}, {"cmdkeys", "dc-4"}});
  UITestDriver::advance(0.3);
  if (TopAlert()) {
    ModalChoiceView* alert = TopAlert();
    host_.Shot("notice-alert");
    host_.Note("tour: notice alert \"" + TextsOf(alert) + "\"");
    Button* detail = ButtonTitled(alert, qx::LocalizedString("viewdetail"));
    if (!detail) {
      alert->clickButtonAtIndex(0);
      UITestDriver::advance(0.5);
      return Fail("notice: the alert offers no " + qx::LocalizedString("viewdetail"));
    }
    UITestDriver::tap(detail);
  }
  QXCourseDetailControl* detail = nullptr;
  UITestDriver::waitUntil([&] {
    return (detail = dynamic_cast<QXCourseDetailControl*>(root->topViewController())) != nullptr &&
           TextsOf(detail->view()).find(course) != std::string::npos;
  }, kLoadSeconds);
  UITestDriver::advance(0.5);
  host_.Shot("notice-course");
  const ViewController* top = root->topViewController();
  host_.Note(std::string("tour: notice opens ") + (top ? typeid(*top).name() : "nothing"));
  if (!detail) Fail("notice: the notice of \"" + course + "\" opens no course");
  else if (TextsOf(detail->view()).find(course) == std::string::npos) Fail("notice: the course opened is not \"" + course + "\"");
  root->popToViewController(before, false);
  UITestDriver::advance(0.5);
}

// The home tab's survey shortcut: the first survey answered (a choice for each choice
// question, a sentence for the open one) and committed; the list then counts the user and
// the home tab's badge one survey fewer.
void DemoTour::SurveyAnswer() {
  NavigationController* nav = tabs_.recommendController.get();
  View* shortcut = HomeShortcut(0, 0);
  if (!shortcut) return Fail("survey: no shortcut");
  const int badge = BadgeOf(shortcut);
  UITestDriver::tap(shortcut);
  auto* list = WaitForTop<QXSurveyListControl>(nav);
  if (!list || !WaitForRows(list->view())) return Fail("survey: the shortcut lists nothing");
  const std::string before = TextsOf(CellAt(FindVisible<TableView>(list->view()), 0));
  Tap(CellAt(FindVisible<TableView>(list->view()), 0), "a row");
  auto* intro = WaitForTop<QXIntrodocutionViewController>(nav);
  if (!intro) return Fail("survey: the row opens no introduction page");
  UITestDriver::tap(intro->view()->viewWithTag(QXIntrodocutionViewController::kStartTag));
  auto* form = WaitForTop<QXSurveyControl>(nav);
  if (!form) return Fail("survey: 开始 opens nothing");
  UITestDriver::waitUntil([&] { return VisibleRows(form->view()) > 0; }, kLoadSeconds);
  const std::string next = qx::LocalizedString("survey_next"), last = qx::LocalizedString("finsh");
  for (int q = 0; q < 10 && nav->topViewController() == form && !TopAlert(); ++q) {
    if (auto* text = FindVisible<TextView>(form->view())) {
      UITestDriver::tap(text);
      UITestDriver::type("希望增加沟通技巧的课程。");
    } else if (TableView* options = FindVisible<TableView>(form->view())) {
      Tap(CellAt(options, 0), "a row");
    }
    UITestDriver::advance(0.3);
    if (q == 0) host_.Shot("survey-question");
    Button* on = ButtonTitled(form->view(), next);
    if (!on) on = ButtonTitled(form->view(), last);
    if (!on) break;
    UITestDriver::tap(on);
    UITestDriver::advance(0.3);
  }
  if (!AnswerAlert("survey-confirm", 0) || !AnswerAlert("survey-committed", 0)) return;
  if (!UITestDriver::waitUntil([&] { return nav->topViewController() == list; }, kLoadSeconds))
    return Fail("survey: committing does not come back to the list");
  UITestDriver::waitUntil([&] { return TextsOf(CellAt(FindVisible<TableView>(list->view()), 0)) != before; },
                          kLoadSeconds);
  const std::string after = TextsOf(CellAt(FindVisible<TableView>(list->view()), 0));
  host_.Shot("survey-list-after");
  host_.Note("tour: survey row before \"" + before + "\", after \"" + after + "\"");
  if (after == before) Fail("survey: the list still says \"" + after + "\" after committing");
  TapBack(nav);
  View* again = HomeShortcut(0, 0);
  UITestDriver::waitUntil([&] { return (again = HomeShortcut(0, 0)) && BadgeOf(again) != badge; }, kLoadSeconds);
  host_.Note("tour: survey badge " + std::to_string(badge) + " before, " + std::to_string(BadgeOf(again)) + " after");
  if (!again || BadgeOf(again) != badge - 1) Fail("survey: the home tab's badge does not count one survey fewer");
}
