// QXFavoriteView: rows never point into the handler's list; each row, tap and height reads a
// copy. The placeholder lies inside the table and shows whenever the list is empty.
#include "iphone/Classes/QXFavoriteView.h"

#include <cstring>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXContentRows.h"
#include "iphone/Classes/QXMyFavoriteCell.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxfavorites.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// Shows the shared favourites handler's list in a table and removes entries from it. LoadData has
// to run first, as it fetches the handler and connects the table; refreshView then only reloads.
// Every reload passes through numberOfRowsInSection, which also switches the placeholder, so no
// other method has to keep that in step.
const char* const QXFavoriteView::kCellIdentifier = "favoritecell";

QXFavoriteView::QXFavoriteView(const Rect& frame) : View(frame) {
  m_pTableView = View::make<QXTableView>(frame);
  m_pTableView->setBackgroundColor(Color::rgb255(247, 247, 247, 1.0));
  // An empty footer stops a plain table from drawing separators for unused rows below the last
  // item.
  m_pTableView->setTableFooterView(View::make<View>());
  addSubview(m_pTableView);
  bgview = View::make<View>(Rect(0, 0, m_pTableView->bounds().width(), m_pTableView->bounds().height()));
  if (auto label = tool::generatePlaceholderView(false, bgview.get())) bgview->addSubview(label);
  m_pTableView->addSubview(bgview);
  bgview->setBackgroundColor(Color::whiteColor());
  // Touches pass through the placeholder to the table it covers.
  bgview->setUserInteractionEnabled(false);
  bgview->setHidden(true);
}

// The table is held by shared pointer and may outlive this view, so its pointers back are cleared.
QXFavoriteView::~QXFavoriteView() {
  if (m_pTableView) {
    m_pTableView->setDelegate(nullptr);
    m_pTableView->setDataSource(nullptr);
  }
}

void QXFavoriteView::LoadData() {
  m_pCMFavorite = QXFavorites::GetInstance();
  // Read before the table is connected, so its first questions meet a filled list.
  m_pCMFavorite->LoadFromDB();
  m_pTableView->setDelegate(this);
  m_pTableView->setDataSource(this);
  m_pTableView->reloadData();
}

void QXFavoriteView::refreshView() { m_pTableView->reloadData(); }

int QXFavoriteView::ItemCount() const { return m_pCMFavorite ? m_pCMFavorite->GetItemCount() : 0; }

std::unique_ptr<TBrowserItem> QXFavoriteView::CopyItem(int i) const { return CopyContentItem(m_pCMFavorite, i); }

int QXFavoriteView::numberOfSectionsInTableView(TableView&) { return 1; }

// The placeholder follows the item count and not the row count: with no items but more to come
// there is one row, and the placeholder still shows.
int QXFavoriteView::numberOfRowsInSection(TableView& tv, int) {
  const int n = ItemCount();
  if (n > 0) {
    tv.setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
    bgview->setHidden(true);
  } else {
    tv.setSeparatorStyle(TableViewSeparatorStyle::None);
    bgview->setHidden(false);
  }
  return n + (m_pCMFavorite && !m_pCMFavorite->IsEnd() ? 1 : 0);
}

double QXFavoriteView::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  auto item = CopyItem(ip.row);
  // No item means the extra row after the last favourite.
  if (!item) return kExtraRowHeight;
  return QXMyFavoriteCell::GetCellHeight(item.get(), frame().width());
}

TableViewCellPtr QXFavoriteView::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<QXMyFavoriteCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = std::make_shared<QXMyFavoriteCell>(TableViewCellStyle::Subtitle, kCellIdentifier);
  if (auto item = CopyItem(ip.row)) {
    cell->setcellinfo(item.get());
    // Set on every pass, shown or hidden, because a reused cell keeps the state of its previous
    // item.
    cell->typeImageView->setHidden(!(item->model == 0 && std::strcmp(item->flag, "course") == 0));
  }
  cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
  return cell;
}

void QXFavoriteView::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  auto item = CopyItem(ip.row);
  if (item) OpenContentItem(*this, item.get());
}

// Derived from the editing style, so the two answers can't disagree.
bool QXFavoriteView::canEditRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  return editingStyleForRowAtIndexPath(tv, ip) == TableViewCellEditingStyle::Delete;
}

// With 3 favourites, rows 0 to 2 can be deleted; the extra row 3 can't.
TableViewCellEditingStyle QXFavoriteView::editingStyleForRowAtIndexPath(TableView&, const IndexPath& ip) {
  return ip.row >= 0 && ip.row < ItemCount() ? TableViewCellEditingStyle::Delete : TableViewCellEditingStyle::None;
}

std::string QXFavoriteView::titleForDeleteConfirmationButton(TableView&, const IndexPath&) {
  return qx::Bundle::Main().LocalizedString("delete", "");
}

void QXFavoriteView::commitEditingStyle(TableView& tv, TableViewCellEditingStyle style, const IndexPath& ip) {
  if (style != TableViewCellEditingStyle::Delete || !m_pCMFavorite) return;
  // The index is checked against the current count, since the handler is shared and its list can
  // change outside this view.
  if (ip.row < 0 || ip.row >= ItemCount()) return;
  m_pCMFavorite->RemoveItem(ip.row);
  // Reloading right after the removal brings row indexes back in line with the list, and shows the
  // placeholder once the last favourite is gone.
  tv.reloadData();
}
