// ZezizeSearchViewController: the base's table, rows, downloads and detail, with a loader of
// its own. Replies are applied on the main loop; each carries the number of the search that
// asked it, and one of an older search (a further page asked just before a new search, or a
// search whose type was changed since) is dropped without touching the list.
#include "iphone/Nuvra/Classes/ZezizeSearch/ZezizeSearchViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {
constexpr double kEntryHeight = 42;
constexpr double kEntryStep = 42 + 2.5;  // a whole-number position plus this, cut each time
constexpr double kKeyboardCatcherCut = 120;
}  // namespace

// Each "val" is the number passed to bookSearch, kept as text and read with atoi. The first entry
// must stay the one with value 0, because viewDidLoad takes its title as the placeholder and sets
// the type to 0 separately.
const std::vector<ZezizeSearchViewController::TypeEntry>& ZezizeSearchViewController::SearchTypes() {
  static const std::vector<TypeEntry> kTypes = {
      {{"key", "全面检索"}, {"val", "0"}}, {{"key", "书名检索"}, {"val", "1"}},
      {{"key", "作者检索"}, {"val", "2"}}, {{"key", "出版社检索"}, {"val", "3"}},
      {{"key", "摘要检索"}, {"val", "4"}},
  };
  return kTypes;
}

ZezizeSearchViewController::~ZezizeSearchViewController() {
  // The view may never have been loaded, in which case the bar and the catcher are still null.
  if (searchBar_) searchBar_->setDelegate(nullptr);
  // Our buttons may outlive us in someone else's hands: they must not call back.
  for (const auto& entry : typeEntries_) entry->removeTarget(this);
  if (keyboardCatcher_) keyboardCatcher_->removeTarget(this);
}

void ZezizeSearchViewController::viewDidLoad() {
  KVNuvraBaseTableViewController::viewDidLoad();
  tips_ = SearchTypes().front().at("key");
  // Must be set before setupListView, which marks as selected the entry whose value equals it.
  searchType_ = 0;
  view()->setBackgroundColor(Color::white(236.0 / 255));

  navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
      kvtheme::Image("pre_button_back.png"), BarButtonItem::Style::Bordered,
      [this](BarButtonItem&) { baseBackButton(); }));
  navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
      kvtheme::Image("pre_button_list.png"), BarButtonItem::Style::Bordered,
      [this](BarButtonItem&) { baseListButton(); }));

  searchBar_ = View::make<PlatformSearchBar>(Rect(0, 0, 200, 36));
  searchBar_->setDelegate(this);
  searchBar_->setBarStyle(SearchBarStyle::Default);
  searchBar_->setTintColor(Color::black());
  searchBar_->setBackgroundColor(Color::clear());
  searchBar_->setText("");
  searchBar_->setPlaceholder(tips_);
  if (!searchBar_->subviews().empty()) {
    View* first = searchBar_->subviews().front().get();
    if (Device::systemVersionNumber() < 7) {
      first->setAlpha(0);
      searchBar_->setTintColor(Color::rgba(0.376, 0.386, 0.452));
      searchBar_->setClipsToBounds(true);
    }
    // Gathered first and removed afterwards, because removing a view changes the very list of
    // subviews being walked.
    std::vector<View*> backgrounds;
    for (const ViewPtr& v : first->subviews()) {
      if (std::string(v->className()) == PlatformSearchBar::kBackgroundClassName) backgrounds.push_back(v.get());
    }
    for (View* v : backgrounds) v->removeFromSuperview();
  }
  navigationItem().setTitleView(searchBar_);

  const Rect b = view()->bounds();
  keyboardCatcher_ = std::make_shared<Button>(Rect(0, 0, b.size.width, b.size.height - kKeyboardCatcherCut));
  keyboardCatcher_->setBackgroundColor(Color::clear());
  keyboardCatcher_->addTarget(this, TouchUpInside, [this](Control&) { hideKeyboard(); });
  view()->insertSubview(keyboardCatcher_, 0);  // under the list

  // Starts one bar height above the top edge, exactly the position toggleTipsBgView treats as
  // hidden, so hiding it before the first search does nothing.
  tipsBgView_ = View::make<View>(Rect(0, -kTipsHeight, 320, kTipsHeight));
  tipsBgView_->setTag(kTipsTag);
  tipsBgView_->setBackgroundColor(kvtheme::LibraryRed());
  searchResultLabel_ = View::make<Label>(Rect(0, 0, 320, kTipsHeight));
  searchResultLabel_->setTextAlignment(TextAlignment::Center);
  searchResultLabel_->setFont(Font::systemFont(16));
  searchResultLabel_->setTextColor(Color::whiteColor());
  searchResultLabel_->setBackgroundColor(Color::clear());
  tipsBgView_->addSubview(searchResultLabel_);
  view()->addSubview(tipsBgView_);

  setupListView();
}

void ZezizeSearchViewController::setupListView() {
  // Keeps a second call from adding another list and doubling typeEntries_.
  if (typeView_) return;
  typeView_ = View::make<View>(Rect(180, 10, 130, 220));
  typeView_->setTag(kTypeListTag);
  typeView_->setBackgroundColor(Color::white(18.0 / 255));
  typeView_->setHidden(true);
  double position = 0;
  for (const TypeEntry& type : SearchTypes()) {
    auto entry = std::make_shared<KVButton>(Rect(0, position, 130, kEntryHeight));
    // Positions come out as 0, 44, 88, 132 and 176, since 44.5 is cut to 44 at every step. The
    // fifth entry ends at 218, inside the list's height of 220; a sixth would need a taller list.
    position = std::floor(position + kEntryStep);
    entry->setBackgroundColor(Color::white(46.0 / 255));
    entry->setTitle(type.at("key"), StateNormal);
    entry->setTitle(type.at("key"), StateSelected);
    entry->setTitleColor(Color::whiteColor(), StateNormal);
    entry->setTitleColor(Color::whiteColor(), StateSelected);
    entry->titleLabel()->setFont(Font::systemFont(16));
    entry->setSelected(std::atoi(type.at("val").c_str()) == searchType_);
    // changeType reads this back with any_cast, which matches the exact type only: anything but a
    // TypeEntry stored here would make the tap close the list and change nothing.
    entry->setUserInfo(type);
    entry->addTarget(this, TouchUpInside, [this](Control& c) { changeType(static_cast<KVButton&>(c)); });
    typeView_->addSubview(entry);
    typeEntries_.push_back(entry);
  }
  view()->addSubview(typeView_);
}

void ZezizeSearchViewController::viewDidAppear(bool animated) {
  setIsFirstLoad(true);  // the base never loads for us: nothing is asked before a search
  KVNuvraBaseTableViewController::viewDidAppear(animated);
  // Returns the table to the full bounds, undoing any shift left by toggleTipsBgView.
  innerTableView()->setFrame(view()->bounds());
}

bool ZezizeSearchViewController::searchBarShouldBeginEditing(PlatformSearchBar&) { return true; }

void ZezizeSearchViewController::searchBarTextDidEndEditing(PlatformSearchBar& bar) {
  if (bar.text().empty()) bar.setPlaceholder(tips_);
}

// Starts a new search from page 1; an empty bar leaves the present list as it is.
void ZezizeSearchViewController::searchBarSearchButtonClicked(PlatformSearchBar& bar) {
  if (bar.text().empty()) return;
  toggleTipsBgView(true);
  activityView()->startAnimating();
  bar.resignFirstResponder();
  typeView_->setHidden(true);
  clearResults();
  // Must follow clearResults, which sets the page to 0.
  setCurrentPage(1);
  // The text and type are copied here, so further pages go on with the submitted search even while
  // the user edits the bar.
  key_ = bar.text();
  keyType_ = searchType_;
  loadDatas(true);
}

void ZezizeSearchViewController::clearResults() {
  ++search_;  // whatever is still under way belongs to the list being dropped
  // The old page's reply will be dropped before it can clear this flag, so it is cleared here;
  // otherwise further pages could stay blocked.
  pageLoading_ = false;
  items().clear();
  setCurrentPage(0);
  setTotalCount(0);
  setTotalPage(0);
  setCurrentCount(0);
  // Comes after the items and counters are emptied, so the table finds no rows when it asks.
  innerTableView()->reloadData();
}

// Asks for the current page in the background. With refresh true it is the first page of a search
// and passes the end and busy checks; otherwise it is a further page of the same search.
void ZezizeSearchViewController::loadDatas(bool refresh) {
  view();
  // currentPage is the next page to ask for. With 25 books at 10 a page there are 3 pages, and
  // after the third it stands at 4, which is totalPage + 1, so nothing more is asked. A total of 0
  // stops here as well.
  if (!refresh && (totalCount() == 0 || currentPage() == totalPage() + 1)) {
    refreshDone();
    return;
  }
  if (!refresh && pageLoading_) return;  // the page under way answers first
  if (key_.empty()) {
    refreshDone();
    return;
  }
  pageLoading_ = true;
  activityView()->startAnimating();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The search number, page, key and type are copied on the main thread, so the background block
  // never reads members that may change meanwhile.
  const uint64_t search = search_;
  const int page = currentPage();
  const std::string key = key_;
  const int type = keyType_;
  qx::dispatch::Async(qx::dispatch::CreateConcurrentQueue("com.plov.searchDataQueue"),
                      [weak, search, page, refresh, key, type] {
                        // Saves the request when the screen has already gone; the weak pointer is
                        // tested again on the main loop because it may go during the request.
                        if (weak.expired()) return;
                        NuvraBookList list = NuvraPlatform::sharePlatform()->bookSearch(key, page, type);
                        qx::dispatch::AsyncMain([weak, search, page, refresh, list = std::move(list)] {
                          auto self = std::static_pointer_cast<ZezizeSearchViewController>(weak.lock());
                          if (self) self->applyReply(search, page, refresh, list);
                        });
                      });
}

// Applies one page in a single step on the main loop: totals from the first page, then the books,
// the row count, the table and last the page number.
void ZezizeSearchViewController::applyReply(uint64_t search, int page, bool refresh, const NuvraBookList& list) {
  if (search != search_) return;  // an older search's: the newer one owns the list and indicator
  // Cleared only past the search check, since a late reply of an older search must not unlock the
  // page the newer one is waiting for.
  pageLoading_ = false;
  if (page != currentPage()) {
    refreshDone();
    return;
  }
  if (!list.valid || list.items.empty()) {
    refreshDone();
    // An empty further page keeps the list and the page number, so the same page can be asked
    // again. An empty first page shows the notice, and the total stays 0 from clearResults, so no
    // further page is asked.
    if (!refresh) return;
    items().clear();
    setCurrentCount(0);
    innerTableView()->reloadData();
    searchResultLabel_->setText(kNothingFound);
    toggleTipsBgView(false);
    return;
  }
  if (refresh) {
    // Text that is not a number gives 0, and a negative total is raised to 0, which keeps the
    // later conversion to size_t from turning it into a huge value.
    setTotalCount(std::max(0, std::atoi(list.totalCount.c_str())));
    // A missing page size counts as 10, which also avoids dividing by zero: a total of 25 gives
    // ceil(2.5), 3 pages.
    const int pageSize = list.pagesize > 0 ? list.pagesize : 10;
    setTotalPage(static_cast<int32_t>(std::ceil(double(totalCount()) / double(pageSize))));
  }
  const int32_t before = currentCount();
  items().insert(items().end(), list.items.begin(), list.items.end());
  // Capped by the total: 30 books held with a total of 25 give 25 rows.
  setCurrentCount(static_cast<int32_t>(std::min<size_t>(items().size(), size_t(totalCount()))));
  if (refresh) {
    innerTableView()->setHidden(false);
    innerTableView()->reloadData();
    char text[64];
    std::snprintf(text, sizeof text, kFoundFormat, totalCount());
    searchResultLabel_->setText(text);
    toggleTipsBgView(false);
  } else if (currentCount() > before) {
    // The inserted rows must match the growth of the count, which is already updated: from 10 to
    // 20 rows, indexes 10 to 19 are inserted. When the cap allows no growth, none are.
    std::vector<IndexPath> rows;
    for (int32_t r = before; r < currentCount(); ++r) rows.push_back(IndexPath::forRow(r, 0));
    innerTableView()->insertRowsAtIndexPaths(rows, TableViewRowAnimation::Fade);
  }
  // Moves on only after a page has been applied, so a failed one is not skipped.
  setCurrentPage(currentPage() + 1);
  refreshDone();
}

// Slides the notice bar in or out and moves the table with it, down by the bar's height when shown
// and back to 0 when hidden.
void ZezizeSearchViewController::toggleTipsBgView(bool hide) {
  view()->bringSubviewToFront(tipsBgView_.get());
  const double target = hide ? -kTipsHeight : 0;
  // Already in place: no animation runs, and so no further timer is started for a bar that is
  // already showing.
  if (tipsBgView_->frame().origin.y == target) return;
  Rect listFrame = innerTableView()->frame();
  listFrame.origin.y = hide ? 0 : kTipsHeight;
  Rect barFrame = tipsBgView_->frame();
  barFrame.origin.y = target;
  std::weak_ptr<ViewController> weak = weak_from_this();
  View::animate(
      kSlideSeconds,
      [this, listFrame, barFrame] {
        innerTableView()->setFrame(listFrame);
        tipsBgView_->setFrame(barFrame);
      },
      [weak, hide](bool) {
        if (hide) return;
        // Not cancelled by a later show: a second search's bar may leave early.
        qx::RunLoop::Main().AddTimer(kTipsSeconds, [weak] {
          if (auto self = std::static_pointer_cast<ZezizeSearchViewController>(weak.lock())) {
            self->handleTogleTipsBgView(true);
          }
        });
      });
}

void ZezizeSearchViewController::changeType(KVButton& entry) {
  typeView_->setHidden(true);
  const TypeEntry* type = std::any_cast<TypeEntry>(&entry.userInfo());
  if (!type) return;
  tips_ = type->at("key");
  const int chosen = std::atoi(type->at("val").c_str());
  // Choosing the present type again only closes the list; the results stay.
  if (chosen == searchType_) return;
  searchType_ = chosen;
  searchBar_->setPlaceholder(tips_);
  for (const auto& e : typeEntries_) {
    const TypeEntry* t = std::any_cast<TypeEntry>(&e->userInfo());
    e->setSelected(t && std::atoi(t->at("val").c_str()) == chosen);
  }
  // Raises the search number, so replies still under way for the former type are dropped.
  clearResults();
  // A dropped reply returns without calling refreshDone, so the interrupted load is ended here.
  // With an empty bar the next call returns at once and the list simply stays empty.
  refreshDone();
  searchBarSearchButtonClicked(*searchBar_);
}

// Opens or closes the type list, while listButtionClick only opens it. It is brought to the front
// each time because toggleTipsBgView puts the notice bar on top.
void ZezizeSearchViewController::baseListButton() {
  typeView_->setHidden(!typeView_->isHidden());
  view()->bringSubviewToFront(typeView_.get());
}

void ZezizeSearchViewController::listButtionClick() {
  typeView_->setHidden(false);
  view()->bringSubviewToFront(typeView_.get());
}

void ZezizeSearchViewController::baseBackButton() {
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

void ZezizeSearchViewController::hideKeyboard() {
  // The search bar sits in the navigation item, not in this view, so the control holding the
  // keyboard is looked up through the window. A view not in a window has none to ask.
  if (Window* w = view()->window()) {
    if (View* responder = w->firstResponder()) responder->resignFirstResponder();
  }
}
