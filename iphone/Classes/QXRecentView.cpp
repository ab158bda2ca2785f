// QXRecentView: the waiting view goes up before the handler is asked, because an offline
// handler answers inside the call and its answer takes the view down again.
#include "iphone/Classes/QXRecentView.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXContentRows.h"
#include "iphone/Classes/QXLearnRecordCell.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/qxhandler.h"

using namespace qx::ui;

// Shows the learning record as a table fed by a paging handler. LoadData creates the listener and
// handler once and asks for the first page; the answer reaches OnUpdateDataFinish, which updates
// HasMore and redraws through GetBrowserList. Rows are read from the handler by index as copies,
// and an index without an item stands for the load-more row. Configuring that row in automatic
// mode calls RefreshMore, which asks for the next page.
const char* const QXRecentView::kCellIdentifier = "com.apple.QXItemView.CellIdentifier";

void QXRecentUpdateDataListener::OnUpdateDataProgress(void*, int) {}

void QXRecentUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* view = static_cast<QXRecentView*>(userData);
  if (!view || !view->Contenthandler()) return;
  // Must come before GetBrowserList, because the row count it reloads includes the load-more row.
  view->setHasMore(!view->Contenthandler()->IsEnd());
  tool::DisimissActivityIndicator();
  view->GetBrowserList();
  // An empty answer is no error here: the redraw has already dealt with a list without rows.
  if (result != RESULT_OK && result != RESULT_EMPTY) tool::ShowError(result);
}

QXRecentView::QXRecentView(const Rect& frame) : QXRefreshMoreView(frame, false) {}

QXRecentView::~QXRecentView() {
  // The handler holds this view as a raw pointer in its user data, so it is cancelled before the
  // view goes. Being declared after the listener, it is also destroyed before it.
  if (m_pContenthandler) m_pContenthandler->Cancel();
}

void QXRecentView::LoadData() {
  if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<QXRecentUpdateDataListener>();
  if (!m_pContenthandler) {
    m_pContenthandler = std::make_unique<QXRecentContent>(m_pUpdataDataListerner.get());
    m_pContenthandler->SetUserData(this);
  }
  m_pContenthandler->SetUserData(this);
  m_pContenthandler->SetListener(m_pUpdataDataListerner.get(), nullptr);
  tool::ShowActivityIndicator(this);
  // When the request does not start, the waiting view is taken down here and HasMore keeps its
  // value.
  if (!m_pContenthandler->Update()) {
    tool::DisimissActivityIndicator();
    return;
  }
  // An answer given inside the call has set the paging already.
  if (m_pContenthandler->IsRunning()) setHasMore(false);
}

bool QXRecentView::RefreshMore() {
  if (!HasMore() || !m_pContenthandler) return false;
  if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<QXRecentUpdateDataListener>();
  m_pContenthandler->SetListener(m_pUpdataDataListerner.get(), nullptr);
  return m_pContenthandler->RequestMore();
}

int QXRecentView::ItemCount() const { return m_pContenthandler ? m_pContenthandler->GetItemCount() : 0; }

// Callers rely on null for an index without an item: -1 above the first row, and the load-more row
// after the last.
std::unique_ptr<TBrowserItem> QXRecentView::CopyItem(int i) const {
  return CopyContentItem(m_pContenthandler.get(), i);
}

int QXRecentView::numberOfSectionsInTableView(TableView&) { return 1; }

int QXRecentView::numberOfRowsInSection(TableView&, int) {
  if (!m_pContenthandler) return 0;
  // With 20 items and more to come there are 21 rows, and row 20 is the load-more row.
  return ItemCount() + (HasMore() ? 1 : 0);
}

double QXRecentView::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  auto item = CopyItem(ip.row);
  if (!item) return kLoadMoreHeight;
  auto previous = CopyItem(ip.row - 1);
  std::string pre = previous ? previous->pubdate : "";
  // Null means there is no row above, which differs from a row above with an empty date.
  // cellForRowAtIndexPath passes the cell the same pair, so height and drawing rest on the same
  // input.
  return QXLearnRecordCell::GetCellHeight(item.get(), frame().width(), previous ? &pre : nullptr);
}

TableViewCellPtr QXRecentView::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto item = CopyItem(ip.row);
  if (!item) {
    TableViewCellPtr more = QXRefreshMoreView::cellForRowAtIndexPath(tv, ip);
    // Set after the base class has configured the cell, so the timeline behind the table shows
    // through this row too.
    more->setBackgroundColor(Color::clear());
    return more;
  }
  auto cell = std::dynamic_pointer_cast<QXLearnRecordCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = std::make_shared<QXLearnRecordCell>(TableViewCellStyle::Subtitle, kCellIdentifier);
  auto previous = CopyItem(ip.row - 1);
  std::string pre = previous ? previous->pubdate : "";
  cell->setcellinfo(item.get(), previous ? &pre : nullptr);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  return cell;
}

void QXRecentView::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  auto item = CopyItem(ip.row);
  // The load-more row has no item, so selecting it does nothing.
  if (item) OpenContentItem(*this, item.get());
}
