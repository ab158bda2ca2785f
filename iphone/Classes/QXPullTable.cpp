/*
 * Runs one refresh cycle for a host's table. A pull or Flash goes through the header to Reload,
 * which marks the table as loading and calls the host's request; the host then passes the result
 * to Answered, which reloads the rows and lets a timer end the cycle. While the loading mark is
 * set, the header is told that a load is running.
 */
#include "iphone/Classes/QXPullTable.h"

#include <algorithm>
#include <utility>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/label.h"

using namespace qx::ui;

std::string FormatLocalized(const char* key, std::initializer_list<std::string> args) {
  std::string out = qx::LocalizedString(key);
  size_t from = 0;
  for (const std::string& a : args) {
    // npos is the largest size_t, so min picks the earlier placeholder and gives npos only when
    // neither is left.
    const size_t pos = std::min(out.find("%d", from), out.find("%@", from));
    if (pos == std::string::npos) break;
    out.replace(pos, 2, a);
    // Searching resumes after the inserted text, so an argument that itself contains "%d" is not
    // filled. "%d of %@" with "3" and "10" becomes "3 of 10".
    from = pos + a.size();
  }
  return out;
}

QXPullTable::QXPullTable(const Rect& b, std::function<void()> request) : request_(std::move(request)) {
  table_ = View::make<QXTableView>(b, TableViewStyle::Plain);
  table_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);

  placeholder_ = View::make<View>(Rect(0, 0, b.width(), b.height()));
  placeholder_->setBackgroundColor(Color::whiteColor());
  placeholder_->setUserInteractionEnabled(false);
  placeholder_->setHidden(true);
  if (auto p = tool::generatePlaceholderView(false, placeholder_.get())) placeholder_->addSubview(p);
  table_->addSubview(placeholder_);

  const double w = table_->frame().width(), h = table_->frame().height();
  // Placed one table height above the content, so its lower edge meets the first row and it shows
  // only when pulled down.
  header_ = View::make<RefreshHeaderView>(Rect(0, -h, w, h));
  header_->setDelegate(this);
  table_->addSubview(header_);
  header_->refreshLastUpdatedDate();
}

QXPullTable::~QXPullTable() {
  // The timer's callback uses this object, so it must not fire after destruction.
  if (doneTimer_) qx::RunLoop::Main().CancelTimer(doneTimer_);
  if (header_) header_->setDelegate(nullptr);
  if (table_) {
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
  }
}

void QXPullTable::Flash() {
  table_->setContentOffset(Point(0, -RefreshHeaderView::kTriggerDistance), false);
  header_->refreshScrollViewDidEndDragging(*table_);
}

void QXPullTable::refreshHeaderDidTriggerRefresh(RefreshHeaderView&) { Reload(); }

bool QXPullTable::refreshHeaderDataSourceIsLoading(RefreshHeaderView&) { return reloading_; }

void QXPullTable::Reload() {
  reloading_ = true;
  request_();
}

void QXPullTable::Answered(TableViewDataSource& source, TableViewDelegate& delegate) {
  table_->setDelegate(&delegate);
  table_->setDataSource(&source);
  // A second answer restarts the wait: results at 0 s and 0.3 s end the refresh at 0.8 s, once.
  if (doneTimer_) qx::RunLoop::Main().CancelTimer(doneTimer_);
  doneTimer_ = qx::RunLoop::Main().AddTimer(kDoneDelay, [this] {
    // Cleared first, so that neither the destructor nor a later answer cancels a timer that has
    // already fired.
    doneTimer_ = 0;
    DoneLoading();
  });
  table_->reloadData();
}

void QXPullTable::DoneLoading() {
  reloading_ = false;
  header_->refreshScrollViewDataSourceDidFinishedLoading(*table_);
}

int QXPullTable::ShowCount(TableView& tv, int count) {
  tv.setSeparatorStyle(count > 0 ? TableViewSeparatorStyle::SingleLine : TableViewSeparatorStyle::None);
  placeholder_->setHidden(count > 0);
  return count;
}

void QXPullTable::DidScroll(ScrollView& sv) { header_->refreshScrollViewDidScroll(sv); }

void QXPullTable::DidEndDragging(ScrollView& sv) { header_->refreshScrollViewDidEndDragging(sv); }
