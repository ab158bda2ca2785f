// DemoTour: taps go through the UI test driver, as a person's would; a screen counts as
// loaded once its table shows rows or a text saying it is empty, or after a few seconds.
#include "iphone/App/DemoTour.h"

#include <algorithm>
#include <map>
#include <vector>

#include "iphone/App/DemoTourSupport.h"
#include "iphone/Classes/QXClassInfoCell.h"
#include "iphone/Classes/QXGetRecommendControl.h"
#include "iphone/Classes/QXMainControl.h"
#include "iphone/Classes/QXPersonController.h"
#include "iphone/Classes/QXSliderBrowseController.h"
#include "iphone/Classes/ZBSlideSwitchView.h"
#include "iphone/Interaction/group/QXNewGroupViewController.h"
#include "iphone/Interaction/group/PlaceholderTextView.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "iphone/Nuvra/Classes/Main/KVNuvraMainViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/application.h"
#include "platform/ui/controllers/collectionview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/webview.h"
#include "platform/ui/label.h"
#include "platform/ui/testdriver.h"
#include "platform/ui/widgets/segmentedcontrol.h"

using namespace qx::ui;
using namespace demotour;

namespace {

// Upper limit given to the waits below, in the test driver's seconds. A wait ends as soon as its
// condition holds, so only a screen that never fills costs the full ten.
constexpr double kLoadSeconds = 10;

// Every text shown in the first row of the first visible table: what a column lists.
std::string FirstRowText(View* root) {
  // An empty string means there is no visible table, or its first section has no rows. Each
  // label's text ends in "|" so the boundaries count: labels "ab" and "c" give "ab|c|", while "a"
  // and "bc" give "a|bc|".
  TableView* table = FindVisible<TableView>(root);
  if (!table || table->numberOfSections() == 0 || table->numberOfRowsInSection(0) == 0) return "";
  table->layoutIfNeeded();
  std::string text;
  Collect(table->cellForRowAtIndexPath(IndexPath(0, 0)), [&](View* v) {
    if (auto* l = dynamic_cast<Label*>(v)) text += l->text() + "|";
  });
  return text;
}

}  // namespace

// Adds up what the tables and collection views under root report for their sections, not the cells
// on screen. A table with sections of 3 and 2 rows beside a collection of 4 items gives 9.
int DemoTour::VisibleRows(View* root) {
  int rows = 0;
  Collect(root, [&](View* v) {
    if (auto* t = dynamic_cast<TableView*>(v)) {
      for (int s = 0; s < t->numberOfSections(); ++s) rows += t->numberOfRowsInSection(s);
    } else if (auto* c = dynamic_cast<CollectionView*>(v)) {
      for (int s = 0; s < c->numberOfSections(); ++s) rows += c->numberOfItemsInSection(s);
    }
  });
  return rows;
}

// Answers the first of the known "nothing here" texts that a view under root displays, or an empty
// string. The match is on the whole text, so a longer sentence containing one does not count.
// Blank entries are skipped, or a view with no text would pass for an empty list.
std::string DemoTour::EmptyText(View* root) {
  const std::string texts[] = {qx::LocalizedString("nodata"), qx::LocalizedString("您还没有加入任何培训班"),
                               qx::LocalizedString("saysomething")};
  std::string found;
  Collect(root, [&](View* v) {
    if (!found.empty()) return;
    for (const std::string& t : texts)
      if (!t.empty() && v->displayText() == t) found = t;
  });
  return found;
}

// Only records the failure. It does not stop the tour, so each caller must itself return or
// continue once it cannot go on.
void DemoTour::Fail(const std::string& why) { host_.Note("tour FAILED: " + why); }

// Pops without animation straight to the given screen, however many were pushed above it. With a
// null argument nothing is popped, but the driver's time still moves on.
void DemoTour::Back(NavigationController* nav, ViewController* to) {
  if (nav && to) nav->popToViewController(to, false);
  UITestDriver::advance(1);
}

// Judges whatever screen is on top of nav, so the caller taps first. A negative badge means there
// is no count to compare; otherwise the rows must equal it, so 5 rows under a badge of 3 fail.
void DemoTour::CheckList(NavigationController* nav, const std::string& name, int badge) {
  UITestDriver::advance(1);
  ViewController* top = nav ? nav->topViewController() : nullptr;
  if (!top) return Fail(name + ": no screen opened");
  View* root = top->view();
  // The wait's result is ignored on purpose: after a timeout the counts below are still taken, and
  // an unfilled list is reported as listing nothing.
  UITestDriver::waitUntil([&] { return VisibleRows(root) > 0 || !EmptyText(root).empty(); }, kLoadSeconds);
  UITestDriver::advance(1.5);  // pictures, the last pages of a list
  // Read once after the settling time, so the note and the failure messages quote the same
  // numbers.
  const int rows = VisibleRows(root);
  const std::string empty = EmptyText(root);
  host_.Shot(name);
  host_.Note("tour: " + name + " (" + top->className() + ") lists " + std::to_string(rows) +
             (badge >= 0 ? ", badge " + std::to_string(badge) : std::string()));
  // Tested before the row count, so a list that shows its empty text is reported with those words
  // instead of the plainer "lists nothing".
  if (!empty.empty()) return Fail(name + " says \"" + empty + "\"");
  if (rows == 0) return Fail(name + " lists nothing");
  if (badge >= 0 && rows != badge)
    Fail(name + " lists " + std::to_string(rows) + " where its badge says " + std::to_string(badge));
}

// The counterpart of CheckList for web screens: it passes when the first visible web view has some
// page text. Like CheckList, it leaves the screen open, and going back is up to the caller.
void DemoTour::CheckPage(NavigationController* nav, const std::string& name) {
  UITestDriver::advance(1);
  ViewController* top = nav ? nav->topViewController() : nullptr;
  if (!top) return Fail(name + ": no screen opened");
  View* root = top->view();
  // The web view is looked up anew on each try, because the screen may add it only after it has
  // opened.
  UITestDriver::waitUntil([&] {
    WebView* page = FindVisible<WebView>(root);
    return page && !page->isLoading() && !page->pageText().empty();
  }, kLoadSeconds);
  UITestDriver::advance(1);
  host_.Shot(name);
  // Looked up again after the wait, which may have timed out. With no web view the text stays
  // empty, and the check at the end fails.
  WebView* page = FindVisible<WebView>(root);
  const std::string text = page ? page->pageText() : "";
  host_.Note("tour: " + name + " (" + top->className() + ") page " + (page ? page->url() : "none") + ", " +
             std::to_string(text.size()) + " bytes of text");
  if (text.empty()) Fail(name + " shows an empty page");
}

// The steps run one after another on the same tabs, and a step that fails does not keep the next
// from running. The tab selected at the start is remembered and selected again at the end.
void DemoTour::Run() {
  ViewController* before = tabs_.selectedViewController();
  HomeShortcuts();
  MyCentre();
  Columns(tabs_.learnNavigationController.get(), "learning");
  Columns(tabs_.newsNavigationController.get(), "news");
  LibraryNotice();
  Groups();
  Comments();
  ClassInformation();
  LibrarySearch();
  Titles();
  SignIn();
  Practice();
  ExamHandIn();
  SurveyAnswer();
  QuestionsAndAnswers();
  MarksAndLinks();
  Photo();
  PushNotice();
  if (before) tabs_.setSelectedViewController(before);
  UITestDriver::advance(0.5);
}

// The shortcuts under the home tab's banner. The chat one is the IM tab's own screen, and the
// address book lists only the contacts this device has used until a search.
void DemoTour::HomeShortcuts() {
  // The tab's root screen serves twice in the loop: a tap that leaves it on top has opened
  // nothing, and Back returns to it so that the next shortcut can be tapped.
  NavigationController* nav = tabs_.recommendController.get();
  auto* home = RootOf<QXGetRecommendControl>(nav);
  if (!home) return Fail("no home tab");
  tabs_.setSelectedViewController(nav);
  auto buttonAt = [this](int column, int row) { return HomeShortcut(column, row); };
  struct Shortcut {
    const char* name;
    int column, row;
    bool page;
  };
  // Column and row count from 0 in the shortcut grid; page chooses CheckPage over CheckList. The
  // badge plays no part for a page.
  const Shortcut kShortcuts[] = {
      {"home-survey", 0, 0, false}, {"home-exam", 1, 0, false},   {"home-qa", 2, 0, true},
      {"home-train", 3, 0, false},  {"home-signin", 3, 1, false},
  };
  for (const Shortcut& s : kShortcuts) {
    View* button = buttonAt(s.column, s.row);
    if (!button) {
      Fail(std::string(s.name) + ": no shortcut");
      continue;
    }
    // Read before the tap, while the home screen is still in front; the list that opens is then
    // held against it.
    const int badge = BadgeOf(button);
    UITestDriver::tap(button);
    if (nav->topViewController() == home) {
      Fail(std::string(s.name) + ": the shortcut opens nothing");
      continue;
    }
    if (s.page) CheckPage(nav, s.name);
    else CheckList(nav, s.name, badge);
    Back(nav, home);
  }
  // The tools shortcut hands the companion application's install page to the system.
  if (View* tools = buttonAt(2, 1)) {
    // The list of opened addresses may already hold earlier ones, so success is a longer list, not
    // merely a filled one.
    const size_t opened = Application::shared().openedURLs().size();
    UITestDriver::tap(tools);
    UITestDriver::advance(1);
    const std::vector<std::string>& urls = Application::shared().openedURLs();
    host_.Note("tour: home-tools opens " + (urls.size() > opened ? urls.back() : std::string("nothing")));
    if (urls.size() == opened) Fail("home-tools opens nothing");
  }
}

// The entries of "我的" that lead to lists or pages; their badges come from the profile.
void DemoTour::MyCentre() {
  NavigationController* nav = tabs_.mycenterController.get();
  auto* centre = RootOf<QXPersonController>(nav);
  if (!centre || !centre->scrollView) return Fail("no personal centre");
  tabs_.setSelectedViewController(nav);
  UITestDriver::advance(1);
  struct Entry {
    const char* name;
    int tag;
    bool page;
  };
  const Entry kEntries[] = {{"my-position-courses", 1, false}, {"my-record", 2, false},
                            {"my-qa", 5, true}, {"my-classes", 6, false}};
  for (const Entry& e : kEntries) {
    View* button = nullptr;
    // Only direct subviews of the scroll view are searched, and the tag alone is not enough: a
    // view that is not a button may carry the same number.
    for (const ViewPtr& v : centre->scrollView->subviews())
      if (v->tag() == e.tag && dynamic_cast<Button*>(v.get())) button = v.get();
    if (!button) {
      Fail(std::string(e.name) + ": no entry");
      continue;
    }
    const int badge = BadgeOf(button);
    // The entry may lie below the visible part of the scroll view, so it is scrolled into view
    // before being tapped.
    centre->scrollView->scrollRectToVisible(button->frame(), false);
    UITestDriver::tap(button);
    if (nav->topViewController() == centre) {
      Fail(std::string(e.name) + ": the entry opens nothing");
      continue;
    }
    if (e.page) CheckPage(nav, e.name);
    else CheckList(nav, e.name, badge);
    Back(nav, centre);
  }
  centre->scrollView->setContentOffset(Point(0, 0), false);
}

// Each column of a browsing tab, chosen on its strip: each lists something of its own.
void DemoTour::Columns(NavigationController* nav, const char* tab) {
  auto* browse = RootOf<QXSliderBrowseController>(nav);
  if (!browse) return Fail(std::string(tab) + ": no such tab");
  tabs_.setSelectedViewController(nav);
  UITestDriver::advance(1);
  ZBSlideSwitchView* strip = browse->slideSwitchView();
  if (!strip) return Fail(std::string(tab) + ": no columns");
  // Static, so it outlives the call: the news columns are compared with the learning columns as
  // well as with each other.
  static std::map<std::string, std::string> seen;  // first row's text -> the column showing it
  const int columns = static_cast<int>(strip->viewArray().size());
  for (int i = 0; i < columns; ++i) {
    Button* title = strip->titleButton(i);
    const std::string name = std::string(tab) + "-" + std::to_string(i + 1);
    if (!title) {
      Fail(name + ": no title on the strip");
      continue;
    }
    UITestDriver::tap(title);
    UITestDriver::advance(1);
    View* page = strip->viewArray()[static_cast<size_t>(i)]->view();
    UITestDriver::waitUntil([&] { return VisibleRows(page) > 0 || !EmptyText(page).empty(); }, kLoadSeconds);
    UITestDriver::advance(1.5);
    const int rows = VisibleRows(page);
    const std::string first = FirstRowText(page);
    host_.Shot(name);
    const std::string label = name + " \"" + TextsOf(title) + "\"";
    host_.Note("tour: " + label + " lists " + std::to_string(rows));
    // Either sign is enough: no rows, or an empty text on display even beside rows. Such a column
    // is left out of seen, so two empty columns are not also reported as duplicates.
    if (rows == 0 || !EmptyText(page).empty()) {
      Fail(label + " lists nothing");
      continue;
    }
    // emplace keeps the earlier entry when the text is already there, so at->second names the
    // column that showed this first row before.
    auto [at, fresh] = seen.emplace(first, label);
    if (!fresh) Fail(label + " lists what " + at->second + " lists");
    // Only the first column's row is opened. OpenFirstRow comes back to this screen, so the strip
    // can be tapped again for the next column.
    if (i == 0) OpenFirstRow(nav, page, name + "-page");
  }
  if (Button* first = strip->titleButton(0)) UITestDriver::tap(first);
  UITestDriver::advance(1);
}

// A column's first item in its content page (a course opens its detail, a list of its own).
void DemoTour::OpenFirstRow(NavigationController* nav, View* list, const std::string& name) {
  TableView* table = FindVisible<TableView>(list);
  if (!table || table->numberOfSections() == 0 || table->numberOfRowsInSection(0) == 0) return;
  ViewController* root = nav->topViewController();
  table->layoutIfNeeded();
  UITestDriver::tap(table->cellForRowAtIndexPath(IndexPath(0, 0)));
  // Unlike the home shortcuts, a row is given time to push its screen, and root is what tells
  // whether anything was pushed.
  UITestDriver::waitUntil([&] { return nav->topViewController() != root; }, kLoadSeconds);
  if (nav->topViewController() == root) return Fail(name + ": the first row opens nothing");
  if (FindVisible<WebView>(nav->topViewController()->view())) {
    CheckPage(nav, name);
  } else {
    CheckList(nav, name, -1);
    // A course: its last courseware, the web page (the first is the video the run plays).
    TableView* wares = FindVisible<TableView>(nav->topViewController()->view());
    const int rows = wares && wares->numberOfSections() > 0 ? wares->numberOfRowsInSection(0) : 0;
    ViewController* detail = nav->topViewController();
    // With a single row the last courseware is also the first, so there is no separate web page to
    // open.
    if (rows > 1) {
      wares->layoutIfNeeded();
      // The tap goes to the cell's own background button. If the last row is another kind of cell
      // nothing is tapped, and the wait below runs out and reports it.
      if (auto* last = dynamic_cast<QXClassInfoCell*>(wares->cellForRowAtIndexPath(IndexPath::forRow(rows - 1, 0))))
        UITestDriver::tap(last->backgroundBtn.get());
      if (UITestDriver::waitUntil([&] { return nav->topViewController() != detail; }, kLoadSeconds))
        CheckPage(nav, name + "-web");
      else
        Fail(name + ": the web courseware opens nothing");
    }
  }
  // Pops the detail and any courseware page above it in one go.
  Back(nav, root);
}

// The library's announcements: the "公告" segment, its notices, the first notice's page.
void DemoTour::LibraryNotice() {
  NavigationController* nav = nullptr;
  KVNuvraMainViewController* root = nullptr;
  // The library tab is recognised by the type of its root screen, not by its position among the
  // tabs.
  for (const ViewControllerPtr& tab : tabs_.viewControllers()) {
    auto* n = dynamic_cast<NavigationController*>(tab.get());
    if (auto* r = RootOf<KVNuvraMainViewController>(n)) nav = n, root = r;
  }
  if (!root) return Fail("no library tab");
  tabs_.setSelectedViewController(nav);
  UITestDriver::advance(1);
  if (!root->segment()) return Fail("library: no segments");
  // Aims at the middle of a segment 64 points wide: the segment with index 1 would be tapped at x
  // = 64 + 32 = 96.
  UITestDriver::tapAt(root->segment(), Point(64 * KVNuvraMainViewController::kAnno + 32, 17));
  UITestDriver::advance(1);
  View* notices = UITestDriver::findText("公告通知");
  if (!notices) return Fail("library: no \"公告通知\" under \"公告\"");
  UITestDriver::tap(notices);
  CheckList(nav, "library-notices", -1);
  View* first = UITestDriver::findText("图书馆开馆");
  if (!first) {
    Fail("library: no notice \"图书馆开馆\"");
  } else {
    ViewController* list = nav->topViewController();
    UITestDriver::tap(first);
    if (nav->topViewController() == list) Fail("library: the notice opens nothing");
    else CheckPage(nav, "library-notice");
  }
  Back(nav, root);
  UITestDriver::tapAt(root->segment(), Point(64 * KVNuvraMainViewController::kRemond + 32, 17));
  UITestDriver::advance(1);
}

// The IM tab's rooms, then a room made from its menu: saved, listed, and one of the user's.
void DemoTour::Groups() {
  NavigationController* nav = tabs_.interactNavigationController.get();
  auto* im = RootOf<QXInteractViewController>(nav);
  if (!im) return Fail("no IM tab");
  tabs_.setSelectedViewController(nav);
  UITestDriver::advance(1);
  View* segments = im->navigationItem().titleView().get();
  if (!segments) return Fail("im: no segments");
  // The control is treated as two equal halves. Three quarters of the width is the middle of the
  // right one, and the tap at one quarter further down returns to the left: 150 and 50 for a width
  // of 200.
  UITestDriver::tapAt(segments, Point(segments->bounds().width() * 3 / 4, segments->bounds().height() / 2));
  CheckList(nav, "im-groups", -1);
  // The baseline for the new room, taken after CheckList has waited for the list to load.
  const int before = VisibleRows(im->view());

  im->gotoCreateGroupVC();
  UITestDriver::advance(1);
  auto* form = dynamic_cast<QXNewGroupViewController*>(nav->topViewController());
  if (!form) return Fail("im: 创建群组 opens no form");
  const std::string room = "演示读书会";
  UITestDriver::tap(form->nameTextfield.get());
  UITestDriver::type(room);
  UITestDriver::tap(form->descTextView.get());
  UITestDriver::type("每周读一本书，周五交流。");
  form->hideKeyBoard();
  UITestDriver::advance(0.5);
  host_.Shot("im-new-group");
  // Announced before the save button is tapped, since saving is what should bring up the notice.
  host_.ExpectNotice("创建成功");
  UITestDriver::tap(form->saveButton.get());
  // The form has to close by itself after saving. If it does not, the tour takes a picture, goes
  // back and skips the listing checks.
  if (!UITestDriver::waitUntil([&] { return nav->topViewController() == im; }, kLoadSeconds)) {
    Fail("im: saving the new group did not come back to the list");
    host_.Shot("im-new-group-saved");
    Back(nav, im);
    return;
  }
  UITestDriver::waitUntil([&] { return VisibleRows(im->view()) > before; }, kLoadSeconds);
  UITestDriver::advance(1);
  host_.Shot("im-groups-after");
  const int after = VisibleRows(im->view());
  host_.Note("tour: im-groups lists " + std::to_string(after) + " after saving \"" + room + "\"");
  // Both are required: the count must have grown and the room's name must be found, since a longer
  // list alone could be due to some other room.
  if (after <= before || !UITestDriver::findText(room)) Fail("im: the saved group \"" + room + "\" is not listed");
  UITestDriver::tapAt(segments, Point(segments->bounds().width() / 4, segments->bounds().height() / 2));
  UITestDriver::advance(0.5);
}
