// The base draws the load-more row and, in automatic mode, asks for the next page when that
// row is configured; the row is counted whenever more pages are left, so the list goes past
// page 1 in both modes.
#include "iphone/Classes/QXMyTrainListView.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXBrowserControl.h"
#include "iphone/Classes/QXMyTrainInfoViewController.h"
#include "iphone/Classes/QXMyTrainListTableViewCell.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainApplyController.h"
#include "libs/business_model/content/qxmytrainlist.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// Lists the classes the user has joined and opens one on a tap. LoadData starts the request on the
// list handler, whose answer goes to the listener; the table callbacks then copy single records
// out of the handler to measure, fill or open a row. Both objects must exist before AnswerTo ties
// them together. When there is nothing to list, the base's empty view offers a button to the
// application screen.
QXMyTrainListView::QXMyTrainListView(const Rect& frame) : QXTrainCardsView(frame, true) {
  m_pUpdataDataListerner = std::make_unique<QXTrainCardsAnswer>();
  m_pTrainList = std::make_unique<QXMyTrainList>();
  AnswerTo(*m_pTrainList, m_pUpdataDataListerner.get());
  MakeEmptyView();
}

QXMyTrainListView::~QXMyTrainListView() {
  // The handler was given the listener as a raw pointer, so it is released and destroyed first;
  // the other order would leave it pointing at a freed listener.
  Release(m_pTrainList.get());
  m_pTrainList.reset();
  m_pUpdataDataListerner.reset();
}

QXHandlerBase* QXMyTrainListView::ListHandler() const { return m_pTrainList.get(); }

void QXMyTrainListView::MakeEmptyView() {
  // The base shows and hides its empty-list view; this list fills it with its own notice.
  View* empty = bgview();
  if (!empty) return;
  while (!empty->subviews().empty()) empty->subviews().back()->removeFromSuperview();
  empty->setFrame(Rect(0, 0, bounds().width(), bounds().height()));
  empty->setBackgroundColor(Color::whiteColor());
  empty->setUserInteractionEnabled(true);
  const bool pad = tool::screenWidth() > 320;
  emptyLabel_ = View::make<Label>(Rect(50, 70, pad ? 924 : 220, 20));
  emptyLabel_->setFont(Font::systemFont(16));
  emptyLabel_->setTextAlignment(TextAlignment::Center);
  emptyLabel_->setTextColor(Color::gray());
  emptyLabel_->setBackgroundColor(Color::clear());
  emptyLabel_->setText(qx::LocalizedString("您还没有加入任何培训班"));
  empty->addSubview(emptyLabel_);
  // At a width of 320 the button is centred, 110 + 100 + 110, and its top at 95 sits 5 points
  // under the label, which ends at 90.
  applyButton_ = std::make_shared<Button>(Rect(110, 95, 100, 20), ButtonType::Custom);
  applyButton_->setTitle(qx::LocalizedString("现在就去报名"));
  applyButton_->setTitleColor(Color::hex(0xC8142E));
  applyButton_->titleLabel()->setFont(Font::systemFont(16));
  // Made in the constructor, before any shared owner exists: the button lives inside this
  // view's own table, so it cannot outlive the view it calls.
  applyButton_->addTarget(this, TouchUpInside, [this](Control&) { gotoApply(); });
  empty->addSubview(applyButton_);
}

void QXMyTrainListView::gotoApply() {
  ViewController* from = viewController();
  NavigationController* nav = from ? from->navigationController() : nullptr;
  if (!nav) return;
  auto apply = ViewController::make<QXTrainApplyController>();
  apply->setTitle(qx::LocalizedString("培训班"));
  nav->pushViewController(apply, true);
}

// Climbs from the superview to the nearest controller that is not a QXBrowserControl, so pushes
// start from the screen around the browser control. The result is null while the view is in no
// hierarchy, and callers must check for it.
ViewController* QXMyTrainListView::viewController() const {
  for (View* v = superview(); v; v = v->superview()) {
    ViewController* c = v->viewController();
    if (c && !dynamic_cast<QXBrowserControl*>(c)) return c;
  }
  return nullptr;
}

// Both arguments are ignored, so every call makes the same request. Cancelling first keeps an
// earlier request from running beside the new one.
void QXMyTrainListView::LoadData(const char*, bool) {
  if (!m_pTrainList || !m_pUpdataDataListerner) return;
  m_pTrainList->Cancel();
  m_pTrainList->GetMyTrainList();
}

void QXMyTrainListView::RefreshList() {
  LoadData(nullptr, true);
  setIsUseCache(false);
}

int QXMyTrainListView::ItemCount() const { return m_pTrainList ? m_pTrainList->GetItemCount() : 0; }

// False means the row has no class; without a handler, out is left untouched.
bool QXMyTrainListView::CopyItem(int row, TMyTrainItem& out) const {
  return m_pTrainList && m_pTrainList->GetItem(row, out);
}

double QXMyTrainListView::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (!m_pTrainList) return 0;
  TMyTrainItem item;
  // The result is not checked, so a row without a class is still measured as a card, from item as
  // CopyItem leaves it.
  CopyItem(ip.row, item);
  return QXMyTrainListTableViewCell::GetCellHeight(&item, static_cast<int>(tool::screenWidth()));
}

TableViewCellPtr QXMyTrainListView::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // This test comes before the cast and the copy because the load-more row has no record and its
  // cell is the base's.
  if (IsMoreRow(ip.row)) return QXRefreshMoreView::cellForRowAtIndexPath(tv, ip);
  auto cell = std::dynamic_pointer_cast<QXMyTrainListTableViewCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = std::make_shared<QXMyTrainListTableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
  TMyTrainItem item;
  CopyItem(ip.row, item);
  cell->setcellinfo(&item);
  return cell;
}

void QXMyTrainListView::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // Deselecting before the checks clears the highlight even when no screen opens.
  tv.deselectRowAtIndexPath(ip, false);
  TMyTrainItem item;
  if (!CopyItem(ip.row, item)) return;  // the load-more row holds no class
  ViewController* from = viewController();
  NavigationController* nav = from ? from->navigationController() : nullptr;
  if (!nav) return;
  auto screen = ViewController::make<QXMyTrainInfoViewController>();
  screen->setTitle(item.title);
  // The id has to be in place before the push, since the screen asks for its record when its view
  // loads.
  screen->setTrainID(item.id);
  nav->pushViewController(screen, true);
}
