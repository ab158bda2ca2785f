// Class states 3, 4 and 5 (waiting for review, queued, refused) have no detail to open; every
// other state, unknown ones included, opens the class with the list flag as its state.
#include "iphone/Classes/QXTrainApplyView.h"

#include <cstdio>
#include <cstring>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainBaseItemFill.h"
#include "iphone/Classes/QXTrainContentViewController.h"
#include "iphone/Classes/QXTrainListTableViewCell.h"
#include "libs/business_model/content/qxtrainlist.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/viewcontroller.h"

using namespace qx::ui;

// Lists the training classes of one stored flag and opens the class that is tapped. RefreshList
// hands the flag to LoadData, which asks the QXTrainList handler, and the table reads its rows
// back through ItemCount and CopyItem. Only the public constructor makes the handler and its
// listener, so those three methods test the handler for null.
const char* const QXTrainApplyView::kCellIdentifier = "QXTrainListTableViewCell";

QXTrainApplyView::QXTrainApplyView(const Rect& frame, bool refresh) : QXTrainCardsView(frame, refresh) {}

QXTrainApplyView::QXTrainApplyView(const Rect& frame) : QXTrainCardsView(frame, true) {
  // The listener is made first because the handler is then wired to it by raw pointer.
  m_pUpdataDataListerner = std::make_unique<QXTrainCardsAnswer>();
  m_pTrainList = std::make_unique<QXTrainList>();
  AnswerTo(*m_pTrainList, m_pUpdataDataListerner.get());
}

QXTrainApplyView::~QXTrainApplyView() {
  // The handler is released and destroyed while the listener it was given still exists; the
  // reverse order would leave it with a dangling pointer.
  Release(m_pTrainList.get());
  m_pTrainList.reset();
  m_pUpdataDataListerner.reset();
}

QXHandlerBase* QXTrainApplyView::ListHandler() const { return m_pTrainList.get(); }

// A null flag is stored as an empty string, and snprintf writes the terminator even when it cuts a
// longer flag.
void QXTrainApplyView::setFlag(const char* flag) { std::snprintf(m_sFlag, sizeof m_sFlag, "%s", flag ? flag : ""); }

void QXTrainApplyView::LoadData(const char* flag, bool) {
  if (!m_pTrainList || !m_pUpdataDataListerner) return;
  // Without this, an answer for the previous flag could still arrive after a tab change.
  m_pTrainList->Cancel();
  m_pTrainList->GetList(flag);
}

void QXTrainApplyView::RefreshList() {
  LoadData(m_sFlag, true);
  setIsUseCache(false);
}

int QXTrainApplyView::ItemCount() const { return m_pTrainList ? m_pTrainList->GetItemCount() : 0; }

bool QXTrainApplyView::CopyItem(int row, TTrainItemList& out) const {
  return m_pTrainList && m_pTrainList->GetItem(row, out);
}

int QXTrainApplyView::numberOfSectionsInTableView(TableView&) { return 1; }

double QXTrainApplyView::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  TTrainItemList item;
  CopyItem(ip.row, item);
  return QXTrainListTableViewCell::GetCellHeight(&item, static_cast<int>(tool::screenWidth()));
}

TableViewCellPtr QXTrainApplyView::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // Tested before a card is dequeued, because the load-more row has no record and is drawn by the
  // base class.
  if (IsMoreRow(ip.row)) return QXRefreshMoreView::cellForRowAtIndexPath(tv, ip);
  // The cast gives null for an empty queue and for a cell of another type; both lead to a new
  // card.
  auto cell = std::dynamic_pointer_cast<QXTrainListTableViewCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = std::make_shared<QXTrainListTableViewCell>(TableViewCellStyle::Subtitle, kCellIdentifier);
  TTrainItemList item;
  CopyItem(ip.row, item);
  cell->setcellinfo(&item);
  return cell;
}

ViewController* QXTrainApplyView::viewController() const {
  // Climbs from the parent view, and the nearest ancestor with a controller wins.
  for (View* v = superview(); v; v = v->superview())
    if (ViewController* c = v->viewController()) return c;
  return nullptr;
}

void QXTrainApplyView::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // Done first, so the highlight is cleared even when the tap opens nothing.
  tv.deselectRowAtIndexPath(ip, false);
  TTrainItemList item;
  if (!CopyItem(ip.row, item)) return;  // the load-more row holds no class
  // States are compared as text: "3" stops here, while "2" or an empty state goes on to open the
  // class.
  if (item.state == "3" || item.state == "4" || item.state == "5") return;
  ViewController* from = viewController();
  NavigationController* nav = from ? from->navigationController() : nullptr;
  if (!nav) return;
  auto screen = ViewController::make<QXTrainContentViewController>();
  // The screen is filled in before the push, so it already has its class when it is shown.
  FillTrainBaseItem(screen->item, item);
  screen->setTitle(item.title);
  screen->trainListView = std::static_pointer_cast<QXTrainApplyView>(self());
  nav->pushViewController(screen, true);
}
