// The strip lays its tabs left to right, each in a slot of its title width plus 20; the
// selection bar rides 1.8 points above the strip's lower edge, 6 points into the selected
// slot. Slot and button widths follow different tab counts on purpose: slots split the
// width evenly below 5 tabs, buttons below 4, so four long titles get even slots with
// buttons as wide as their titles.
//
// Pages are made once, when the record arrives, and only move in and out of the screen's
// view afterwards. The class content page sends its request when the screen loads, whatever
// the tab order, because the course table reads the activities from its handler.
//
// Every animation completion and swipe holds the screen weakly: closing the screen while the
// bar slides ends nothing late.
#include "iphone/Classes/QXMyTrainInfoViewController.h"

#include <algorithm>
#include <cstring>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXBrowserView.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXMyExamControl.h"
#include "iphone/Classes/QXMyTrainContentViewController.h"
#include "iphone/Classes/QXPracticeControl.h"
#include "iphone/Classes/QXSurveyListControl.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTableViewCell.h"
#include "iphone/Classes/QXTrainLecturerInfoViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxmytrainhandler.h"
#include "libs/business_model/content/qxmytrainlist.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/stringformat.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/scrollview.h"

using namespace qx::ui;

namespace {

// Shows one class as a strip of tabs over pages that are swapped in and out. viewDidLoad starts
// two requests: the class content page's own, and the record that names the tabs. OnRecord leads
// to initView, where layoutTopItem builds titles and pages side by side and reloadStrip lays out
// the buttons. Taps and swipes both end in slideBar, whose completion changes nSelectRow, restyles
// the strip and calls selectIndex. topItemArr, subviewsArr and stripCells_ share one index, so
// they must stay aligned.
const Color kRed = Color::hex(0xC8142E);
const Color kTabGrey = Color::hex(0x3A3A3A);
const Color kMyTrainGrey = Color::hex(0x969696);

// Empty pieces are kept, so positions in parallel lists still match: "a,,b" gives three pieces. An
// empty text gives one empty piece, not none, which callers must allow for.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

double TitleWidth16(const std::string& title) {
  return Font::systemFont(16).sizeOf(title, Size(tool::screenWidth(), 0), LineBreakMode::WordWrap).width;
}

// Titles of fewer than 5 characters count as short, whatever their bytes.
bool ShortTitle(const std::string& title) {
  // Counts the UTF-8 bytes that start a character by skipping continuation bytes (10xxxxxx): a
  // title of four Chinese characters is 12 bytes but counts 4, so it is short.
  size_t chars = 0;
  for (unsigned char c : title) chars += (c & 0xC0) != 0x80;
  return chars < 5;
}

// Used for both the lecturer cell and its row height, so the line step in the two stays equal.
Size LecturerLabelSize() {
  return Font::systemFont(14).sizeOf(qx::LocalizedString("授课讲师:"),
                                     Size(tool::screenWidth() - 60, tool::screenHeight()), LineBreakMode::WordWrap);
}

}  // namespace

// ---- Listener

// ---- Life

QXMyTrainInfoViewController::QXMyTrainInfoViewController() = default;

QXMyTrainInfoViewController::~QXMyTrainInfoViewController() {
  // Observers and the record request are cut off first, so neither can call into a screen being
  // torn down. The record is freed before its listener, to which it holds a plain pointer.
  observations_.clear();
  if (curItem) {
    curItem->Cancel();
    curItem->SetUserData(nullptr);
    curItem->SetListener(nullptr, nullptr);
  }
  curItem.reset();
  m_pUpdataDataListerner.reset();
  // The table may still be held by the view tree, so its plain pointers to this screen are
  // cleared.
  if (courseView) {
    courseView->setDataSource(nullptr);
    courseView->setDelegate(nullptr);
  }
  if (chatControl && chatControl->parentViewController()) chatControl->removeFromParentViewController();
}

void QXMyTrainInfoViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  myTrainContentViewController = ViewController::make<QXMyTrainContentViewController>();
  myTrainContentViewController->setTrainID(trainID_);
  // The id has to be set before this call, since the request takes it at once.
  myTrainContentViewController->refreshTrainContentItem();
  if (titleLabel) titleLabel->setText(title());
  ImagePtr bg = Image::named("learn_tab_background");
  // Without the picture the strip background falls back to 40 points, the height at which most
  // pages begin.
  auto background = View::make<ImageView>(Rect(0, 0, tool::screenWidth(), bg ? bg->size().height : 40));
  background->setImage(bg);
  background->setBackgroundColor(Color::clear());
  // selectIndex finds the background by this tag to slide the chat page beneath it.
  background->setTag(kStripBackgroundTag);
  view()->addSubview(background);
  topItemArr.clear();
  subviewsArr.clear();
  view()->setBackgroundColor(Color::whiteColor());
  curItem = std::make_unique<TMyTrainItem>();
  curItem->id = trainID_;
  if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<Answer>();
  // Listener and user data are in place before the request goes out, so its answer has somewhere
  // to arrive.
  curItem->SetListener(m_pUpdataDataListerner.get(), nullptr);
  curItem->SetUserData(this);
  tool::ShowActivityIndicator(view());
  curItem->RequestInfo();
}

void QXMyTrainInfoViewController::OnRecord(int result) {
  recordResult_ = result;
  // The indicator is dismissed before the result is looked at, so it goes away on success, on an
  // empty reply and on failure alike.
  tool::DisimissActivityIndicator();
  if (result == RESULT_OK) {
    initView();
    return;
  }
  if (result == RESULT_EMPTY) {  // no class in the reply: nothing to build, the opener's title stays
    // Kept in a member so that a second empty reply does not stack another placeholder.
    if (!placeholder_) {
      placeholder_ = tool::generatePlaceholderView(false, view());
      if (placeholder_) view()->addSubview(placeholder_);
    }
    return;
  }
  tool::ShowError(result);
}

// ---- Building

void QXMyTrainInfoViewController::initView() {
  if (m_pTableView) return;  // built once
  const std::vector<std::string> parts = Split(curItem->tablist, '|');
  // The titles come before the bar and the keys after it: "News,Lessons|Info,Course" makes a news
  // tab and a course tab. With no bar in the text there are no tabs, and the strip below is built
  // empty.
  if (parts.size() >= 2) layoutTopItem(Split(parts[1], ','), Split(parts[0], ','));

  const double w = tool::screenWidth();
  // The offset centres the strip on y 20, the middle of a 40-point background.
  m_pTableView = View::make<ScrollView>(Rect(0, 20 - kStripThickness / 2, w, kStripThickness));
  m_pTableView->setShowsHorizontalScrollIndicator(false);
  m_pTableView->setShowsVerticalScrollIndicator(false);
  m_pTableView->setBackgroundColor(Color::clear());
  m_pTableView->setAlwaysBounceVertical(false);
  view()->addSubview(m_pTableView);

  selview = View::make<ImageView>();
  selview->setBackgroundColor(kRed);
  // The bar is 10 wider than the title size. With four tabs on a 320-point screen the title size
  // is 60, so the bar is 70 wide in an 80-point slot.
  const double tw = topItemArr.empty() ? 0 : getTabCategoryTitleSizeAtIndex(nSelectRow).width;
  selview->setFrame(Rect(6, kStripThickness - 1.8 - 3, tw + 10, 3));
  // Needs selview to exist already, because reloadStrip also moves the bar to the selected slot.
  reloadStrip();
  m_pTableView->addSubview(selview);

  if (titleLabel) titleLabel->setText(curItem->title);
  if (isChatEnter && !bIsPush) {
    // Looks up the chat tab by its page, since its index depends on which keys the record carried.
    // When there is no chat page, nSelectRow stays as it was.
    for (size_t i = 0; i < subviewsArr.size(); ++i)
      if (chatControl && chatControl->isViewLoaded() && subviewsArr[i].get() == chatControl->view())
        nSelectRow = static_cast<int>(i);
    // Direction 0 keeps the target at nSelectRow, which is let through only while isChatEnter is
    // set. The bar does not travel during this slide; the completion's reloadStrip puts it on the
    // chat slot and selectIndex shows the page.
    reportHoriziontalSwipe(0);
  }
}

void QXMyTrainInfoViewController::addSwipes(View& target) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Each direction has a recognizer of its own, and the callback passes on the captured direction
  // instead of asking the recognizer.
  for (unsigned dir : {static_cast<unsigned>(SwipeLeft), static_cast<unsigned>(SwipeRight)}) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>([weak, dir](GestureRecognizer&) {
      if (auto self = std::static_pointer_cast<QXMyTrainInfoViewController>(weak.lock()))
        self->reportHoriziontalSwipe(dir);
    });
    swipe->setDirection(dir);
    target.addGestureRecognizer(swipe);
    swipes_.push_back(swipe);
  }
}

void QXMyTrainInfoViewController::layoutTopItem(const std::vector<std::string>& keys,
                                                const std::vector<std::string>& titles) {
  const double w = tool::screenWidth(), h = tool::screenHeight();
  // Pages start under the 40-point strip; the 104 is that 40 plus 64 more, so a 568-point screen
  // gives a page 464 high.
  const Rect below(0, 40, w, h - 104);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i >= titles.size()) break;  // a key without a title makes no tab
    const std::string& key = keys[i];
    ViewPtr page;
    // Stays null when the page itself takes the swipes. The news page sets it to its inner table,
    // which covers the touches there.
    View* swipeTarget = nullptr;
    if (key == "Info") {
      browsernewsview = View::make<QXBrowserView>(below);
      browsernewsview->setTrainID(curItem->id);
      browsernewsview->setFlag("news");
      browsernewsview->tableviewlist()->setUserInteractionEnabled(true);
      page = browsernewsview;
      swipeTarget = browsernewsview->tableviewlist();
    } else if (key == "Detail") {
      // Asking for the view loads the content page. Its viewDidLoad calls refreshTrainContentItem
      // again, which sends nothing while the first request runs or once it has been answered.
      page = myTrainContentViewController->view()->self();
      page->setFrame(Rect(0, 44, w, h - 64));
    } else if (key == "Course") {
      courseView = View::make<QXTableView>(below, TableViewStyle::Grouped);
      courseView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
      courseView->setBackgroundColor(Color::hex(0xF0F0F0));
      courseView->setSectionHeaderHeight(0);
      courseView->setSectionFooterHeight(0);
      courseView->setDataSource(this);
      courseView->setDelegate(this);
      std::weak_ptr<ViewController> weak = weak_from_this();
      observations_.add(QXMyTrainContentViewController::kUpdateNotice, [weak](const qx::Notification&) {
        if (auto self = std::static_pointer_cast<QXMyTrainInfoViewController>(weak.lock())) self->refreshCourseView();
      });
      // The content answer may have come before this table and its observer existed, so whatever
      // the handler already holds is loaded now; later answers come through the notice.
      courseView->reloadData();
      page = courseView;
    } else if (key == "Survey") {
      surveyControl = ViewController::make<QXSurveyListControl>();
      surveyControl->setTrainID(curItem->id);
      page = surveyControl->view()->self();
      page->setFrame(below);
    } else if (key == "Exam") {
      examControl = View::make<QXMyExamControl>(below);
      // Set before the closing selectIndex(0), which may show this page and start its request for
      // the class.
      examControl->setTrainID(curItem->id);
      page = examControl;
    } else if (key == "Exercise") {
      practiceControl = View::make<QXPracticeControl>(below);
      practiceControl->setTrainID(curItem->id);
      page = practiceControl;
    } else if (key == "Group") {
      // A class without a chat room gets no chat tab. Skipping here, before the pushes at the end
      // of the loop, keeps titles and pages aligned.
      if (curItem->roomjid.empty()) continue;
      chatControl = ViewController::make<QXChatViewController>();
      // The chat's settings are all given before its view is first asked for.
      chatControl->setIsTrainChat(true);
      chatControl->setChatType(1);
      chatControl->setToName(curItem->title);
      chatControl->setIcon(curItem->image);
      chatControl->setToJid(curItem->roomjid);
      chatControl->setToUid(curItem->roomid);
      chatControl->setPassword(curItem->roompwd);
      chatControl->setDraft(draft);
      page = chatControl->view()->self();
      page->setFrame(Rect(0, 0, w, h));
    } else {
      // Unknown keys make no tab, and their title is dropped with them.
      continue;
    }
    // Title and page are pushed together, and only here, so one index serves both lists.
    topItemArr.push_back(titles[i]);
    subviewsArr.push_back(page);
    addSwipes(swipeTarget ? *swipeTarget : *page);
  }
  // The first page goes in while m_pTableView is still null; initView adds the strip afterwards,
  // which leaves it above the page.
  selectIndex(0);
}

// ---- The strip

Size QXMyTrainInfoViewController::getTabCategoryTitleSizeAtIndex(int index) const {
  const int n = static_cast<int>(topItemArr.size());
  if (n == 0 || index < 0 || index >= n) return Size(0, 0);
  // Below five tabs the slots share the width evenly, in whole points: three tabs on 320 give 106
  // - 20 = 86, and the slot adds the 20 back. The fraction lost in the division stays free at the
  // right end.
  if (n < 5) return Size(static_cast<int>(tool::screenWidth()) / n - 20, 0);
  const std::string& title = topItemArr[index];
  // From five tabs on, a slot follows its title, with short titles all counted as 60 wide, so the
  // strip can grow past the screen and scroll.
  return Size(ShortTitle(title) ? 60 : TitleWidth16(title), 0);
}

double QXMyTrainInfoViewController::buttonWidth(int index) const {
  const int n = static_cast<int>(topItemArr.size());
  if (n == 0 || index < 0 || index >= n) return 0;
  // Here the limit is four: three tabs on 320 give buttons 96 wide in slots of 106. With exactly
  // four tabs the slot is 80 and a short title's button 70.
  if (n < 4) return static_cast<int>(tool::screenWidth()) / n - 10;
  const std::string& title = topItemArr[index];
  return ShortTitle(title) ? 70 : TitleWidth16(title) + 10;
}

// Adds up the slots before `index`. Passing the tab count gives the end of the last slot, which
// reloadStrip uses as the content width.
double QXMyTrainInfoViewController::rowStart(int index) const {
  double x = 0;
  for (int i = 0; i < index; ++i) x += rowExtent(i);
  return x;
}

Button* QXMyTrainInfoViewController::tabButton(int index) const {
  if (index < 0 || index >= static_cast<int>(stripCells_.size())) return nullptr;
  return dynamic_cast<Button*>(stripCells_[index]->viewWithTag(kTabButtonTag));
}

void QXMyTrainInfoViewController::reloadStrip() {
  if (!m_pTableView) return;
  const int n = static_cast<int>(topItemArr.size());
  // Only missing cells are made; existing ones keep their button and target and are just restyled
  // below, so repeated calls add no second handler.
  for (int i = static_cast<int>(stripCells_.size()); i < n; ++i) {
    auto cell = View::make<View>();
    cell->setBackgroundColor(Color::clear());
    auto button = std::make_shared<Button>(Rect(), ButtonType::Custom);
    button->setTag(kTabButtonTag);
    std::weak_ptr<ViewController> weak = weak_from_this();
    button->addTarget(this, TouchUpInside, [weak](Control& c) {
      if (auto self = std::static_pointer_cast<QXMyTrainInfoViewController>(weak.lock()))
        self->btnPressed(static_cast<Button&>(c));
    });
    cell->addSubview(button);
    // Inserted at the bottom of the strip so that the selection bar stays drawn above the cells.
    m_pTableView->insertSubview(cell, 0);
    stripCells_.push_back(cell);
  }
  for (int i = 0; i < n; ++i) {
    View& cell = *stripCells_[i];
    const double extent = rowExtent(i);
    cell.setFrame(Rect(rowStart(i), 0, extent, kStripThickness));
    auto* button = tabButton(i);
    button->setFrame(Rect(0, 0, buttonWidth(i), 28));
    // Centring in the slot splits the spare width on both sides: a 70-point button in an 80-point
    // slot starts at 5.
    button->setCenter(Point(extent / 2, kStripThickness / 2));
    button->setBackgroundColor(Color::clear());
    button->titleLabel()->setFont(Font::systemFont(16));
    // Colour depends on nSelectRow alone, so it has to be updated before this function is called.
    button->setTitleColor(i == nSelectRow ? kRed : kTabGrey);
    button->setTitle(topItemArr[i]);
    if (i != nSelectRow) {
      button->setBackgroundImage(nullptr, StateNormal);
      button->setBackgroundImage(nullptr, StateHighlighted);
    } else if (selview) {
      // Only x is set here; the width stays as initView or slideBar left it.
      Rect bar = selview->frame();
      selview->setFrame(Rect(rowStart(i) + 6, bar.y(), bar.width(), bar.height()));
    }
  }
  m_pTableView->setContentSize(Size(rowStart(n), kStripThickness));
}

void QXMyTrainInfoViewController::scrollStripTo(int index) {
  // The index is checked against the cells built, so a call before the strip exists does nothing.
  if (!m_pTableView || index < 0 || index >= static_cast<int>(stripCells_.size())) return;
  m_pTableView->scrollRectToVisible(stripCells_[index]->frame(), true);
}

void QXMyTrainInfoViewController::slideBar(double x, double width, int target) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The first block captures x and width by reference, so it has to run before slideBar returns.
  // The completion runs later and therefore holds copies and a weak pointer. Until it runs,
  // nSelectRow still names the old tab.
  View::animate(
      kSlideSeconds,
      [&] {
        Rect bar = selview->frame();
        selview->setFrame(Rect(x, bar.y(), width, bar.height()));
      },
      [weak, target](bool) {
        auto self = std::static_pointer_cast<QXMyTrainInfoViewController>(weak.lock());
        if (!self) return;
        // The order matters: reloadStrip colours the buttons and places the bar by nSelectRow, and
        // scrollStripTo uses the cell frames reloadStrip has just set. The page is switched last.
        self->nSelectRow = target;
        self->reloadStrip();
        self->scrollStripTo(target);
        self->selectIndex(target);
      });
}

void QXMyTrainInfoViewController::btnPressed(Button& sender) {
  int row = -1;
  for (size_t i = 0; i < stripCells_.size(); ++i)
    if (sender.isDescendantOf(stripCells_[i].get())) row = static_cast<int>(i);
  // A tap on the current tab does nothing, so its page is not refreshed again.
  if (row < 0 || row == nSelectRow || !selview) return;
  // The bar slides to the button's own place in strip coordinates. For the third of four short
  // tabs on 320 that is x 165, width 70; reloadStrip then settles it at slot start plus 6, x 166.
  const Rect r = sender.convertRectTo(sender.bounds(), m_pTableView.get());
  slideBar(r.x(), r.width(), row);
}

void QXMyTrainInfoViewController::reportHoriziontalSwipe(unsigned direction) {
  // Swiping left moves to the next tab and swiping right to the previous one. The first and last
  // tabs are the ends: there the target falls outside the pages and the swipe is dropped.
  int target = nSelectRow;
  if (direction == SwipeLeft) target = nSelectRow + 1;
  else if (direction == SwipeRight) target = nSelectRow - 1;
  if (target < 0 || target >= static_cast<int>(subviewsArr.size()) || !selview) return;
  if (target == nSelectRow && !isChatEnter) return;
  // Moving right crosses the current slot, moving left crosses the target's slot, so the step is
  // taken from a different tab in each case. With 80-point slots and the bar at 86, a left swipe
  // goes to 166 and a right swipe to 6.
  double step = 0;
  if (direction == SwipeLeft) step = getTabCategoryTitleSizeAtIndex(nSelectRow).width + 20;
  else if (direction == SwipeRight) step = getTabCategoryTitleSizeAtIndex(target).width + 20;
  const double x = selview->frame().x() + (target - nSelectRow) * step;
  slideBar(x, getTabCategoryTitleSizeAtIndex(target).width + 10, target);
}

// ---- Pages

void QXMyTrainInfoViewController::selectIndex(int index) {
  // Goes through all the pages, so any page other than the chosen one leaves the view, whichever
  // was shown before.
  for (size_t j = 0; j < subviewsArr.size(); ++j) {
    View* page = subviewsArr[j].get();
    // isViewLoaded is asked first, so the comparison does not itself load the chat's view.
    const bool isChat = chatControl && chatControl->isViewLoaded() && page == chatControl->view();
    if (static_cast<int>(j) != index) {
      if (page->superview()) page->removeFromSuperview();
      // The chat is a child controller only while its page shows. Its disappearance is reported
      // here by hand, and the parent check keeps that from happening twice.
      if (isChat && chatControl->parentViewController()) {
        chatControl->viewWillDisappear(false);
        chatControl->removeFromParentViewController();
      }
      continue;
    }
    if (isChat) {
      if (!chatControl->parentViewController()) addChildViewController(chatControl);
      // The chat page covers the whole screen, strip area included, so it goes in under the
      // strip's background instead of on top like the other pages.
      view()->insertSubviewBelow(subviewsArr[j], view()->viewWithTag(kStripBackgroundTag));
      chatControl->viewWillAppear(true);
      continue;
    }
    view()->addSubview(subviewsArr[j]);
    // addSubview puts the page on top, so the strip is raised again to stay visible and take taps.
    if (m_pTableView) view()->bringSubviewToFront(m_pTableView.get());
    // News, exam, practice and survey pages are refreshed each time they are selected. The class
    // content and course pages match no branch; they change only with the content answer.
    if (page == browsernewsview.get()) browsernewsview->automaticRefreshUseCache(true);
    else if (page == examControl.get()) examControl->startFlash();
    else if (page == practiceControl.get()) practiceControl->startFlash();
    else if (surveyControl && surveyControl->isViewLoaded() && page == surveyControl->view())
      surveyControl->viewWillAppear(true);
  }
}

void QXMyTrainInfoViewController::refreshCourseView() {
  if (courseView) courseView->reloadData();
}

// ---- The course table

bool QXMyTrainInfoViewController::CopyActivity(int section, MyTrainActivityItem& out) const {
  // The activities belong to the content page's handler, and a section number is the activity's
  // index there. False means there is no page, no handler or no such activity.
  QXMyTrainhandler* h = myTrainContentViewController ? myTrainContentViewController->handler() : nullptr;
  return h && h->GetActivityItem(section, out);
}

int QXMyTrainInfoViewController::numberOfSectionsInTableView(TableView& tv) {
  // Each activity is one section, and before the content answer the count comes from whatever the
  // handler holds.
  if (&tv != courseView.get()) return 0;
  QXMyTrainhandler* h = myTrainContentViewController ? myTrainContentViewController->handler() : nullptr;
  return h ? h->GetActivityItemCount() : 0;
}

// Every section has the same three rows: course name, lecturers and teaching time.
int QXMyTrainInfoViewController::numberOfRowsInSection(TableView& tv, int) { return &tv == courseView.get() ? 3 : 0; }

double QXMyTrainInfoViewController::heightForHeaderInSection(TableView&, int) { return 8; }

double QXMyTrainInfoViewController::LecturerLabelHeight() { return LecturerLabelSize().height; }

int QXMyTrainInfoViewController::LecturerLines(const MyTrainActivityItem& activity) {
  // Split would return one empty name for an empty text; the answer is one line either way,
  // because the caption needs its row even without names.
  if (activity.lecturer.empty()) return 1;
  const int names = static_cast<int>(Split(activity.lecturer, ',').size());
  // Rounds up to lines of four names: 4 names give 7 / 4 = 1, 5 give 8 / 4 = 2. LecturerCell
  // breaks its lines at the same four, so the two must change together.
  return (names + 3) / 4;
}

double QXMyTrainInfoViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  MyTrainActivityItem a;
  CopyActivity(ip.section, a);
  const double w = tool::screenWidth();
  if (ip.row == 0)
    return Font::systemFont(14).sizeOf(qx::FormatText("%@", {a.course}), Size(w - 82, 0), LineBreakMode::WordWrap).height +
           44;
  // Each further line of names adds the caption's height plus 10. With a 17-point caption, five
  // names give 55 + 27 = 82.
  if (ip.row == 1) return 55 + (LecturerLines(a) - 1) * (LecturerLabelHeight() + 10);
  return 55;
}

TableViewCellPtr QXMyTrainInfoViewController::LecturerCell(const MyTrainActivityItem& a) {
  // Built new for each request, not taken from the reuse pool, so name buttons from another
  // activity cannot pile up in it.
  auto cell = std::make_shared<QXTableViewCell>();
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  cell->textLabel()->setHidden(true);
  const Size ls = LecturerLabelSize();
  const double y0 = (cell->frame().height() - ls.height + 10) / 2;
  auto label = View::make<Label>(Rect(14, y0, ls.width, ls.height));
  label->setText(qx::LocalizedString("授课讲师:"));
  label->setFont(Font::systemFont(14));
  label->setTextColor(kMyTrainGrey);
  label->setBackgroundColor(Color::clear());
  cell->contentView()->addSubview(label);
  if (a.lecturer.empty()) return cell;
  const std::vector<std::string> names = Split(a.lecturer, ',');
  // An empty id text is handled apart, since Split would turn it into one empty id.
  const std::vector<std::string> ids = a.lecturerid.empty() ? std::vector<std::string>() : Split(a.lecturerid, ',');
  const Font nameFont = cell->textLabel()->font();
  double x = 0;
  std::weak_ptr<ViewController> weak = weak_from_this();
  for (size_t k = 0; k < names.size(); ++k) {
    // Every fourth name starts a new line, and x returns to 8 points after the caption, so the
    // names line up beneath each other.
    if (k % 4 == 0) x = 14 + ls.width + 8;
    const double width = nameFont.widthOf(names[k]);
    auto button = std::make_shared<QXTrainLecturerButton>();
    button->setTitle(names[k]);
    button->titleLabel()->setFont(Font::systemFont(14));
    button->setTitleColor(Color::blue());
    button->setContentHorizontalAlignment(ContentHAlign::Left);
    button->setBackgroundColor(Color::clear());
    // k / 4 is whole-number division: names 0 to 3 stay on the caption's line, name 4 drops by one
    // caption height plus 10, the step heightForRowAtIndexPath counts.
    button->setFrame(Rect(x, y0 + static_cast<double>(k / 4) * (ls.height + 10), width, ls.height));
    // Names and ids are paired by position. With fewer ids than names, the remaining buttons keep
    // no id, and btnTap ignores them.
    if (k < ids.size()) button->lecturerid = ids[k];
    button->addTarget(this, TouchUpInside, [weak](Control& c) {
      if (auto self = std::static_pointer_cast<QXMyTrainInfoViewController>(weak.lock()))
        self->btnTap(static_cast<Button&>(c));
    });
    cell->contentView()->addSubview(button);
    x += width + 8;
  }
  return cell;
}

TableViewCellPtr QXMyTrainInfoViewController::cellForRowAtIndexPath(TableView&, const IndexPath& ip) {
  MyTrainActivityItem a;
  CopyActivity(ip.section, a);
  if (ip.row == 1) return LecturerCell(a);
  auto cell = std::make_shared<QXTableViewCell>();
  Label* text = cell->textLabel();
  text->setFont(Font::systemFont(14));
  if (ip.row == 0) {
    text->setText(qx::FormatText("%@", {a.course}));
    text->setNumberOfLines(2);
    text->setTextAlignment(TextAlignment::Left);
    // Only an activity with a course id can be opened; without one the name is black and the cell
    // takes no touches.
    const bool opens = !a.courseid.empty();
    text->setTextColor(opens ? Color::blue() : Color::black());
    cell->setUserInteractionEnabled(opens);
    return cell;
  }
  cell->setAccessoryType(TableViewCellAccessory::None);
  text->setTextColor(kMyTrainGrey);
  text->setText(qx::FormatText("%@: %@", {qx::LocalizedString("授课时间"), a.time}));
  cell->setUserInteractionEnabled(false);
  return cell;
}

void QXMyTrainInfoViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, false);
  if (&tv != courseView.get() || ip.row != 0) return;
  MyTrainActivityItem a;
  // The activity is read again by section, and the id is checked here too, so the selection does
  // not rely on the cell having been disabled.
  if (!CopyActivity(ip.section, a) || a.courseid.empty()) return;
  NavigationController* nav = navigationController();
  if (!nav) return;
  TClassItem course;
  std::snprintf(course.id, sizeof course.id, "%s", a.courseid.c_str());  // at most 63 bytes
  // Marks the item as a course for the detail page, beside the id; the activity supplies no other
  // fields.
  std::snprintf(course.flag, sizeof course.flag, "%s", "course");
  auto detail = ViewController::make<QXCourseDetailControl>();
  detail->setInfo(&course);
  detail->setIsFromInteract(true);
  nav->pushViewController(detail, true);
}

void QXMyTrainInfoViewController::btnTap(Button& sender) {
  // The id travels on the button itself, so the tap needs no row or name lookup. A button of
  // another class or without an id opens nothing.
  auto* button = dynamic_cast<QXTrainLecturerButton*>(&sender);
  if (!button || button->lecturerid.empty()) return;
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto lecturer = ViewController::make<QXTrainLecturerInfoViewController>();
  lecturer->setLecturerID(button->lecturerid);
  lecturer->setTitle(qx::LocalizedString("讲师详情"));
  nav->pushViewController(lecturer, true);
}
