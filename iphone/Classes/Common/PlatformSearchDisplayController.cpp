// PlatformSearchDisplayController: its views go over the contents controller's view (or
// beside it, in its superview, when that view scrolls, so they do not scroll away with it),
// below the search bar. The no-results label is kept with the table and only shown or hidden
// when the table lays out, since rows may be reloaded by the owner at any time.
#include "iphone/Classes/Common/PlatformSearchDisplayController.h"

#include <algorithm>
#include <functional>

#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

// Runs a search as a two-state switch around setActive(): editing, text changes, the cancel button
// and taps on the dimming view lead there, and the results table joins only while there is text.
// The table and its label are made once and reused, while the dimming view is made anew for each
// search. host() picks the parent for these views and overlayFrame() measures the area below the
// bar, so the bar must have its final place before either is used. barShift_ and hidNavigationBar_
// record what starting changed, so that ending undoes just that.
class PlatformSearchDisplayController::Overlay : public View {
 public:
  using View::View;
  const char* className() const override { return "SearchDimmingView"; }
  void touchesEnded(const Touch& t) override {
    (void)t;
    // Ending the search removes and drops this view: keep it, and the handler, for the call.
    auto keep = self();
    std::function<void()> f = onTap;
    if (f) f();
  }
  std::function<void()> onTap;
};

namespace {

class SearchResultsTable : public TableView {
 public:
  using TableView::TableView;
  const char* className() const override { return "SearchResultsTableView"; }
  // Rows coming or going request a layout, and the hook then lets the controller count rows again.
  // It may be empty, since the controller clears it on destruction while others may still hold the
  // table.
  void layoutSubviews() override {
    TableView::layoutSubviews();
    if (afterLayout) afterLayout();
  }
  // A reload that empties or fills the table moves cells in or out: look again at layout.
  void didAddSubview(View* v) override {
    TableView::didAddSubview(v);
    setNeedsLayout();
  }
  void willRemoveSubview(View* v) override {
    TableView::willRemoveSubview(v);
    setNeedsLayout();
  }
  std::function<void()> afterLayout;
};

constexpr double kNoResultsTop = 60;
constexpr double kNoResultsHeight = 30;

}  // namespace

PlatformSearchDisplayController::PlatformSearchDisplayController(std::shared_ptr<PlatformSearchBar> bar,
                                                                 ViewController* contents)
    : bar_(std::move(bar)), contents_(contents) {
  // A null bar is replaced here, so the other methods use bar_ without a check; contents_ may stay
  // null, and host() then answers null.
  if (!bar_) bar_ = View::make<PlatformSearchBar>();
  bar_->setDelegate(this);
  auto table = View::make<SearchResultsTable>();
  table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  table->afterLayout = [this] { updateNoResults(); };
  table_ = table;
  noResultsLabel_ = View::make<Label>();
  noResultsLabel_->setFont(Font::boldSystemFont(20));
  noResultsLabel_->setTextColor(Color::rgb255(128, 128, 128));
  noResultsLabel_->setTextAlignment(TextAlignment::Center);
  noResultsLabel_->setBackgroundColor(Color::clear());
  noResultsLabel_->setText(noResults_);
  noResultsLabel_->setHidden(true);
}

PlatformSearchDisplayController::~PlatformSearchDisplayController() {
  // Someone may have given the bar another delegate since; that one is left in place.
  if (bar_->delegate() == this) bar_->setDelegate(nullptr);
  // Gone mid-search: the bar, which others may keep, goes back to rest. The contents
  // controller may already be half destroyed (it usually owns us), so it is not touched.
  if (active_) {
    bar_->setShowsCancelButton(false);
    if (barShift_ != 0) {
      Rect f = bar_->frame();
      bar_->setFrame(Rect(f.x(), f.y() - barShift_, f.width(), f.height()));
    }
  }
  // The cast holds because the constructor puts a SearchResultsTable in table_ and nothing here
  // replaces it. The hook captures this, so it must go before the table can lay out again.
  static_cast<SearchResultsTable*>(table_.get())->afterLayout = nullptr;
  table_->setDataSource(nullptr);
  table_->setDelegate(nullptr);
  table_->removeFromSuperview();
  noResultsLabel_->removeFromSuperview();
  if (dim_) dim_->removeFromSuperview();
}

TableView* PlatformSearchDisplayController::searchResultsTableView() const { return table_.get(); }

void PlatformSearchDisplayController::setSearchResultsDataSource(TableViewDataSource* ds) {
  table_->setDataSource(ds);
}

void PlatformSearchDisplayController::setSearchResultsDelegate(TableViewDelegate* d) {
  table_->setDelegate(d);
}

void PlatformSearchDisplayController::setNoResultsMessage(const std::string& utf8) {
  noResults_ = utf8;
  noResultsLabel_->setText(utf8);
}

Label* PlatformSearchDisplayController::noResultsLabel() const {
  return noResultsLabel_->superview() && !noResultsLabel_->isHidden() ? noResultsLabel_.get() : nullptr;
}

// A scrolling view that has no superview yet hosts the overlays itself.
View* PlatformSearchDisplayController::host() const {
  if (!contents_) return nullptr;
  View* v = contents_->view();
  if (dynamic_cast<ScrollView*>(v) && v->superview()) return v->superview();
  return v;
}

// Callers check host() first, because contents_ is used here unchecked. The base is in the host's
// coordinates: the view's bounds when it is the host, its frame when the host is its superview.
// With a 320 by 480 view and a bar covering y 0 to 44 the result is (0, 44, 320, 436).
Rect PlatformSearchDisplayController::overlayFrame() const {
  View* h = host();
  View* v = contents_->view();
  Rect base = h == v ? v->bounds() : v->frame();
  double top = base.y();
  // A bar outside the host takes no room from it, and the max keeps a bar lying above the area
  // from pulling the top up.
  if (bar_->isDescendantOf(h)) {
    Rect barRect = h->convertRectFrom(bar_->bounds(), bar_.get());
    top = std::max(top, barRect.maxY());
  }
  return Rect(base.x(), top, base.width(), std::max(0.0, base.maxY() - top));
}

void PlatformSearchDisplayController::setActive(bool active, bool animated) {
  if (active == active_) return;
  if (active) {
    if (delegate_) delegate_->searchDisplayControllerWillBeginSearch(*this);
    // Set before the bar takes the keyboard: the editing callback calls setActive(true) again, and
    // the check at the top must stop it.
    active_ = true;
    NavigationController* nav = contents_ ? contents_->navigationController() : nullptr;
    // Only a bar that was showing is recorded, so ending does not reveal one the owner had hidden.
    if (nav && !nav->isNavigationBarHidden()) {
      nav->setNavigationBarHidden(true, animated);
      hidNavigationBar_ = true;
    }
    bar_->setShowsCancelButton(true, animated);
    // Comes after the navigation bar hides and before overlayFrame() is read, so the dimming
    // starts below the moved bar.
    makeRoomForStatusBar();
    if (View* h = host()) {
      dim_ = View::make<Overlay>(overlayFrame());
      dim_->setBackgroundColor(Color::rgba(0, 0, 0, 0.4));
      dim_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
      dim_->onTap = [this] { setActive(false, true); };
      h->addSubview(dim_);
    }
    if (!bar_->searchField()->isEditing()) bar_->becomeFirstResponder();
    // Text already in the bar when the search starts gets its results at once.
    if (!bar_->text().empty()) showResults();
    if (delegate_) delegate_->searchDisplayControllerDidBeginSearch(*this);
    return;
  }
  if (delegate_) delegate_->searchDisplayControllerWillEndSearch(*this);
  // Cleared first, so a table layout during the teardown finds the search over and keeps the
  // no-results label hidden.
  active_ = false;
  bar_->setText("");
  bar_->resignFirstResponder();
  bar_->setShowsCancelButton(false, animated);
  table_->removeFromSuperview();
  noResultsLabel_->removeFromSuperview();
  if (dim_) {
    dim_->onTap = nullptr;
    dim_->removeFromSuperview();
    dim_.reset();
  }
  if (barShift_ != 0) {
    Rect f = bar_->frame();
    // Taking off the shift, instead of restoring a saved frame, keeps other changes made to the
    // bar's frame during the search.
    bar_->setFrame(Rect(f.x(), f.y() - barShift_, f.width(), f.height()));
    barShift_ = 0;
  }
  if (hidNavigationBar_) {
    hidNavigationBar_ = false;
    if (NavigationController* nav = contents_ ? contents_->navigationController() : nullptr) {
      nav->setNavigationBarHidden(false, animated);
    }
  }
  if (delegate_) delegate_->searchDisplayControllerDidEndSearch(*this);
}

void PlatformSearchDisplayController::makeRoomForStatusBar() {
  // From 7.0 on pages reach under the status bar; with the navigation bar gone the search
  // bar would slide under it, so it moves down below it for the search.
  if (Device::systemVersionNumber() < 7.0 || Application::shared().isStatusBarHidden()) return;
  // A bar outside a window has no place on screen to compare with the status bar.
  if (!bar_->window()) return;
  double y = bar_->convertRectTo(bar_->bounds(), nullptr).y();
  if (y >= kStatusBarHeight) return;
  // A bar at y 0 moves by the whole kStatusBarHeight, one at y 5 by 5 less.
  barShift_ = kStatusBarHeight - y;
  Rect f = bar_->frame();
  bar_->setFrame(Rect(f.x(), f.y() + barShift_, f.width(), f.height()));
}

void PlatformSearchDisplayController::showResults() {
  View* h = host();
  if (!active_ || !h) return;
  table_->setFrame(overlayFrame());
  // Either way the table ends up over the dimming view, and the label then goes directly above the
  // table as its sibling.
  if (table_->superview() != h) h->addSubview(table_);
  else h->bringSubviewToFront(table_.get());
  h->insertSubviewAbove(noResultsLabel_, table_.get());
  // With no delegate the table reloads; a delegate answering false leaves the present rows until
  // the owner reloads.
  if (!delegate_ || delegate_->shouldReloadTableForSearchString(*this, bar_->text())) {
    table_->reloadData();
  }
  updateNoResults();
}

// Runs after each table layout and at the end of showResults(). A table at y 64 puts the label at
// y 124, and one row in any section is enough to hide it.
void PlatformSearchDisplayController::updateNoResults() {
  Rect t = table_->frame();
  noResultsLabel_->setFrame(Rect(t.x(), t.y() + kNoResultsTop, t.width(), kNoResultsHeight));
  int rows = 0;
  for (int s = 0; s < table_->numberOfSections(); ++s) rows += table_->numberOfRowsInSection(s);
  bool show = active_ && table_->superview() && !bar_->text().empty() && rows == 0;
  noResultsLabel_->setHidden(!show);
}

void PlatformSearchDisplayController::searchBarTextDidBeginEditing(PlatformSearchBar&) {
  setActive(true, true);
}

void PlatformSearchDisplayController::searchBarTextDidChange(PlatformSearchBar&,
                                                             const std::string& text) {
  if (!active_) setActive(true, true);
  if (!text.empty()) {
    showResults();
    return;
  }
  // Emptying the text takes away only the results: the search stays active and the dimming view
  // shows again.
  table_->removeFromSuperview();
  noResultsLabel_->removeFromSuperview();
}

void PlatformSearchDisplayController::searchBarCancelButtonClicked(PlatformSearchBar&) {
  setActive(false, true);
}
