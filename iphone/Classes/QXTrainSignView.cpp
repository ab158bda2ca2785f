// The load-more row is counted whenever the server has more, in both loading modes: in the
// automatic one the base view asks for the next page as the row appears, so without the row
// sign-ins past the first page would never show.
#include "iphone/Classes/QXTrainSignView.h"

#include <cstdio>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainDetailSignController.h"
#include "iphone/Classes/QXTrainSignTableViewCell.h"
#include "libs/business_model/content/qxtrainsignin.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/viewcontroller.h"

using namespace qx::ui;

// Keeps one handler for each tab and sends requests, paging and row reads through the one that
// flag_ picks. RefreshList passes m_sFlag to LoadData; the answer reaches the listener, which
// finds the view through the user data, updates the has-more state and has the view refreshed. Row
// counts and cells are then read from the current handler, so the flag number and text must be set
// before a refresh. The handlers hold plain pointers to view and listener, which the destructor
// clears.
const char* const QXTrainSignView::kCellIdentifier = "mytraincell";

void QXTrainSignViewUpdateDataListener::OnUpdateDataProgress(void*, int) {}

void QXTrainSignViewUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* view = static_cast<QXTrainSignView*>(userData);
  // The destructor sets the user data to null, so an answer without a view is dropped.
  if (!view) return;
  // Has-more is updated before the view is refreshed, because the row count depends on it.
  if (QXTrainSignInList* list = view->currentList()) view->setHasMore(!list->IsEnd());
  view->GetBrowserList();
  tool::DisimissActivityIndicator();
  // An empty list is a normal answer and shows no error.
  if (result != RESULT_OK && result != RESULT_EMPTY) tool::ShowError(result);
}

QXTrainSignView::QXTrainSignView(const Rect& frame) : QXRefreshMoreView(frame, true) {
  m_pUpdataDataListerner = std::make_unique<QXTrainSignViewUpdateDataListener>();
  m_pTrainNotSignList = std::make_unique<QXTrainSignInList>();
  m_pTrainSignList = std::make_unique<QXTrainSignInList>();
  for (QXTrainSignInList* l : {m_pTrainNotSignList.get(), m_pTrainSignList.get()}) {
    l->SetListener(m_pUpdataDataListerner.get());
    l->SetUserData(this);
  }
}

QXTrainSignView::~QXTrainSignView() {
  for (QXTrainSignInList* l : {m_pTrainNotSignList.get(), m_pTrainSignList.get()}) {
    // The order matters: stop the request, cut the pointers back to this view and its listener,
    // then free the handlers while the listener they were given still exists.
    l->Cancel();
    l->SetUserData(nullptr);
    l->SetListener(nullptr);
  }
  m_pTrainNotSignList.reset();
  m_pTrainSignList.reset();
  m_pUpdataDataListerner.reset();
}

void QXTrainSignView::setFlagText(const char* text) {
  // The copy is cut to fit and always ends in a zero byte; null becomes an empty text. "nosignin"
  // takes 9 of the 16 bytes with its end mark.
  std::snprintf(m_sFlag, sizeof m_sFlag, "%s", text ? text : "");
}

QXTrainSignInList* QXTrainSignView::currentList() const { return list(flag_); }

void QXTrainSignView::LoadData(const char* f, bool) {
  QXTrainSignInList* l = currentList();
  if (!l || !m_pUpdataDataListerner) return;
  l->Cancel();
  if (!l->RequestTrainSigninList(f)) {
    if (QXTableView* table = tableviewlist()) table->reloadData();
  }
}

void QXTrainSignView::RefreshList() {
  LoadData(m_sFlag, true);
  setIsUseCache(false);
}

bool QXTrainSignView::RefreshMore() {
  QXTrainSignInList* l = currentList();
  // After the last page no request is started, and false tells the caller so.
  if (!HasMore() || !l) return false;
  return l->RequestMore();
}

void QXTrainSignView::refreshTableView() {
  // The record is removed before the reload, so the table counts one row less. selectRow still
  // holds the row last opened, and it is an index into the current tab's list.
  if (QXTrainSignInList* l = currentList()) l->RemoveSuccessItem(selectRow);
  if (QXTableView* table = tableviewlist()) table->reloadData();
}

ViewController* QXTrainSignView::viewController() const {
  // The search starts at the parent and climbs until some view names a controller; a view outside
  // any screen gives null.
  for (View* v = superview(); v; v = v->superview())
    if (ViewController* c = v->viewController()) return c;
  return nullptr;
}

int QXTrainSignView::ItemCount() const {
  QXTrainSignInList* l = currentList();
  return l ? l->GetItemCount() : 0;
}

bool QXTrainSignView::CopyItem(int row, TTrainSignInItem& out) const {
  QXTrainSignInList* l = currentList();
  // The range check also refuses the load-more row, whose index equals the record count.
  return l && row >= 0 && row < l->GetItemCount() && l->GetItem(row, out);
}

int QXTrainSignView::numberOfSectionsInTableView(TableView&) { return 1; }

// With 20 records and more pages there are 21 rows, and row 20 is the load-more row.
int QXTrainSignView::numberOfRowsInSection(TableView&, int) { return ItemCount() + (HasMore() ? 1 : 0); }

double QXTrainSignView::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return QXTrainSignTableViewCell::kHeight;
}

TableViewCellPtr QXTrainSignView::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  const int count = ItemCount();
  // The row just past the records belongs to the base view, which supplies the load-more cell.
  if (count > 0 && ip.row == count) return QXRefreshMoreView::cellForRowAtIndexPath(tv, ip);
  // The cast gives null both for an empty reuse queue and for a cell of another type; a new cell
  // is made in either case.
  auto cell = std::dynamic_pointer_cast<QXTrainSignTableViewCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = std::make_shared<QXTrainSignTableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
  TTrainSignInItem item;
  if (CopyItem(ip.row, item)) cell->setCellInfo(&item);
  return cell;
}

void QXTrainSignView::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, false);
  TTrainSignInItem item;
  if (!CopyItem(ip.row, item)) return;  // the load-more row names no sign-in
  // Remembered before the detail screen opens, since refreshTableView later removes this row.
  selectRow = ip.row;
  ViewController* from = viewController();
  NavigationController* nav = from ? from->navigationController() : nullptr;
  if (!nav) return;
  auto detail = ViewController::make<QXTrainDetailSignController>();
  detail->setInfo(&item);
  detail->setTrainSignView(std::static_pointer_cast<QXTrainSignView>(self()));
  nav->pushViewController(detail, true);
}
