// QXRefreshMoreView: the header's trigger queues RefreshList on the run loop rather than
// calling it, so the header has finished entering its loading state before the subclass
// starts a request whose answer may close it again.
#include "iphone/Classes/QXRefreshMoreView.h"

#include "iphone/Classes/Common/QXIndicators.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// Gives lists a table with an optional pull-down header, a load-more row and a placeholder for the
// empty state. Subclasses supply the rows, override RefreshList and RefreshMore to start requests,
// and call GetBrowserList once an answer is in. The flag _reloading ties the parts together: the
// header's trigger sets it, the header reads it back through refreshHeaderDataSourceIsLoading, and
// GetBrowserList or doneLoadingTableViewData clears it. The load-more row asks for the next page
// on being configured or on a button tap, depending on the setting.
const char* const QXRefreshMoreView::kLoadMoreIdentifier = "QXRefreshMoreViewLoadMore";


QXRefreshMoreView::QXRefreshMoreView(const Rect& frame, bool refresh) : View(frame) {
  m_bHasMore = false;
  table_ = View::make<QXTableView>(bounds());
  table_->setDelegate(this);
  table_->setDataSource(this);
  if (refresh) {
    double w = table_->frame().width(), h = table_->frame().height();
    // Sits directly above the content: in a table 400 high it spans -400 to 0 and appears only
    // when the list is pulled down.
    header_ = View::make<RefreshHeaderView>(Rect(0, -h, w, h));
    header_->setDelegate(this);
    table_->addSubview(header_);
    header_->refreshLastUpdatedDate();
  }
  bgview_ = View::make<View>(Rect(0, 0, frame.width(), frame.height()));
  if (auto placeholder = tool::generatePlaceholderView(false, bgview_.get())) bgview_->addSubview(placeholder);
  table_->addSubview(bgview_);
  bgview_->setBackgroundColor(Color::whiteColor());
  // The placeholder covers the table, so it lets touches through and an empty list can still be
  // pulled.
  bgview_->setUserInteractionEnabled(false);
  // Stays hidden until GetBrowserList has found no rows, so it does not flash up before the first
  // answer.
  bgview_->setHidden(true);
  addSubview(table_);
}

QXRefreshMoreView::~QXRefreshMoreView() {
  // The table and the header outlive us only if someone else holds them; make sure they no
  // longer point back.
  if (table_) {
    table_->setDelegate(nullptr);
    table_->setDataSource(nullptr);
  }
  if (header_) header_->setDelegate(nullptr);
}

void QXRefreshMoreView::setTableviewlist(std::shared_ptr<QXTableView> table) { table_ = std::move(table); }

bool QXRefreshMoreView::AutoLoadMore() { return QXSettings::GetInstance()->GetAutoLoadMore() != 0; }

int QXRefreshMoreView::numberOfSectionsInTableView(TableView&) { return 1; }
int QXRefreshMoreView::numberOfRowsInSection(TableView&, int) { return 0; }
double QXRefreshMoreView::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

// Builds the load-more row; subclasses call it for the index after their last item. In automatic
// mode merely configuring the row starts the request.
TableViewCellPtr QXRefreshMoreView::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kLoadMoreIdentifier);
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, kLoadMoreIdentifier);
  if (AutoLoadMore()) {
    RequestMore(*cell);
    return cell;
  }
  // Manual mode: a fresh button each time the row is configured. A reused cell may still
  // carry the automatic mode's spinner and text or an earlier button; they would show through.
  RemoveAutomaticViews(*cell);
  if (btnMore_ && btnMore_->isDescendantOf(cell.get())) btnMore_->removeFromSuperview();
  double w = tool::screenWidth();
  // The content is not sized yet (a new cell has the default height): centre on the height
  // the table is about to give the row.
  double h = heightForRowAtIndexPath(tv, ip);
  ImagePtr selected = Image::named("Load_More_sel");
  btnMore_ = std::make_shared<Button>(Rect(), ButtonType::Custom);
  btnMore_->setImage(Image::named("Load_More_nor"), StateNormal);
  btnMore_->setImage(selected, StateHighlighted);
  // The button may be held elsewhere after this view is gone; the weak pointer turns a late tap
  // into nothing.
  std::weak_ptr<View> weak = weak_from_this();
  btnMore_->addTarget(this, TouchUpInside, [weak](Control&) {
    if (auto self = std::static_pointer_cast<QXRefreshMoreView>(weak.lock())) self->RershTableList();
  });
  btnMore_->setHidden(false);
  // The button takes the size of the highlighted image, or fills the whole row when that image is
  // missing.
  Size bs = selected ? selected->size() : Size(w, h);
  btnMore_->setFrame(Rect(0, 0, bs.width, bs.height));
  btnMore_->setCenter(Point(w / 2, h / 2));
  auto label = View::make<Label>();
  label->setText(qx::LocalizedString("loadmore"));
  label->setFont(Font::systemFont(16));
  label->setLineBreakMode(LineBreakMode::TruncateTail);
  double tw = label->font().widthOf(label->text());
  label->setFrame(Rect(0, 0, tw, h));
  label->setCenter(Point(w / 2 - 20, h / 2));
  btnMore_->addSubview(label);
  cell->contentView()->addSubview(btnMore_);
  cell->contentView()->setBackgroundColor(Color::rgb255(216, 219, 220, 1.0));
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  cell->setAccessoryType(TableViewCellAccessory::None);
  return cell;
}

// Dresses the cell with a spinner and text, then asks for the next page. It runs each time the row
// is configured, so RefreshMore has to cope with repeated calls.
void QXRefreshMoreView::RequestMore(TableViewCell& cell) {
  // Hidden in either mode: a button left on this reused cell would cover the spinner.
  if (btnMore_) btnMore_->setHidden(true);
  RemoveAutomaticViews(cell);
  // On a screen 320 wide x is 85, which puts the text at 110.
  double x = (tool::screenWidth() - 150) / 2;
  auto spinner = QXMakeSpinner(QXSpinnerStyle::Gray, Rect(x, 12, 20, 20));
  spinner->setTag(kLoadMoreSpinnerTag);
  auto label = View::make<Label>(Rect(x + 25, 12, 150, 20));
  label->setTag(kLoadMoreLabelTag);
  label->setText(qx::LocalizedString("loadmore"));
  label->setBackgroundColor(Color::clear());
  cell.setBackgroundColor(Color::clear());
  cell.contentView()->addSubview(spinner);
  cell.contentView()->addSubview(label);
  cell.setSelectionStyle(TableViewCellSelectionStyle::None);
  cell.setAccessoryType(TableViewCellAccessory::None);
  QXStartSpinner(spinner.get());
  // Comes last because a subclass may get its answer inside this call and reload the table. The
  // result is not used, so the spinner stays even if nothing was asked for.
  RefreshMore();
}

// Searches again after each removal, so several leftovers with the same tag all go.
void QXRefreshMoreView::RemoveAutomaticViews(TableViewCell& cell) {
  for (int tag : {kLoadMoreSpinnerTag, kLoadMoreLabelTag})
    while (View* old = cell.viewWithTag(tag)) old->removeFromSuperview();
}

// Handles a tap on the manual button. The previous spinner is removed first so that they do not
// pile up, and the new one is kept in activityView_ for GetBrowserList to stop.
void QXRefreshMoreView::RershTableList() {
  if (activityView_) activityView_->removeFromSuperview();
  activityView_ = QXMakeSpinner(QXSpinnerStyle::Gray, Rect(80, 15, 10, 10));
  if (btnMore_) btnMore_->addSubview(activityView_);
  QXStartSpinner(activityView_.get());
  RefreshMore();
}

// Only raises the flag. A subclass that overrides this without calling it relies on the header's
// trigger to raise it.
void QXRefreshMoreView::RefreshList() { _reloading = true; }

bool QXRefreshMoreView::RefreshMore() { return false; }

// Brings the view in line with the data after an answer: stops the button's spinner, reloads,
// chooses between rows and placeholder, and closes the header.
void QXRefreshMoreView::GetBrowserList() {
  if (activityView_) QXStopSpinner(activityView_.get());
  table_->reloadData();
  // The load-more row counts as well, so a list with no items but more to come does not show the
  // placeholder.
  if (table_->numberOfRowsInSection(0) >= 1) {
    table_->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
    bgview_->setHidden(true);
  } else {
    bgview_->setHidden(false);
    table_->setSeparatorStyle(TableViewSeparatorStyle::None);
  }
  if (header_) header_->refreshScrollViewDataSourceDidFinishedLoading(*table_);
  _reloading = false;
}

void QXRefreshMoreView::reloadTableViewDataSource() {
  // Dropping HasMore here leaves it to the coming answer to say whether there are further pages.
  _reloading = true;
  m_bHasMore = false;
}

void QXRefreshMoreView::doneLoadingTableViewData() {
  _reloading = false;
  if (header_) header_->refreshScrollViewDataSourceDidFinishedLoading(*table_);
}

// Starts a refresh from code by imitating a pull: the table is scrolled to the trigger distance
// and the header is told that the drag ended. A reload still marked as running is closed first,
// since the header can ask for that flag.
void QXRefreshMoreView::automaticRefreshUseCache(bool useCache) {
  if (_reloading) {
    if (header_) header_->refreshScrollViewDataSourceDidFinishedLoading(*table_);
    _reloading = false;
  }
  _isUseCache = useCache;
  table_->setContentOffset(Point(0, -RefreshHeaderView::kTriggerDistance), false);
  bool started = header_ && header_->refreshScrollViewDidEndDragging(*table_);
  // If the header did not start, or there is none, the cache choice is withdrawn so that it cannot
  // carry over to a later refresh.
  if (!started) _isUseCache = false;
}

void QXRefreshMoreView::scrollViewDidScroll(ScrollView& sv) {
  if (header_) header_->refreshScrollViewDidScroll(sv);
}

void QXRefreshMoreView::scrollViewDidEndDragging(ScrollView& sv, bool) {
  if (header_) header_->refreshScrollViewDidEndDragging(sv);
}

void QXRefreshMoreView::refreshHeaderDidTriggerRefresh(RefreshHeaderView&) {
  std::weak_ptr<View> weak = weak_from_this();
  // The view may be gone by the time the run loop gets here, in which case nothing is refreshed.
  qx::RunLoop::Main().Post([weak] {
    if (auto self = std::static_pointer_cast<QXRefreshMoreView>(weak.lock())) self->RefreshList();
  });
  // Raised at once rather than in the queued call, so the header already gets true if it asks in
  // between.
  _reloading = true;
}

bool QXRefreshMoreView::refreshHeaderDataSourceIsLoading(RefreshHeaderView&) { return _reloading; }

int64_t QXRefreshMoreView::refreshHeaderDataSourceLastUpdated(RefreshHeaderView&) {
  // The current time at the moment of asking; no time of an earlier load is stored here.
  return qx::Clock::WallSeconds();
}
