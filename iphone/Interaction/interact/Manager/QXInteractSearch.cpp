// The IM tab's search: each text asks the directory (the contact manager cancels the request
// before it), and its answer is merged with the cached rooms that match the same text. An
// answer is used only while its text is still the one typed last, so a late answer for "a"
// never replaces the rows for "ab". Contact rows index the manager's handler, which keeps
// every page loaded so far; a load-more answer rebuilds all rows from it.
#include <algorithm>

#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/QXSearchBar.h"
#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXContactManager.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/interact/Manager/QXInteractCell.h"
#include "iphone/Interaction/interact/Manager/QXInteractSearchRelay.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "libs/business_model/group/qxcontacts.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Answers arrive later, so callbacks hold the screen only weakly; this holds it for the length of
// one callback. Null means the screen is gone, and each caller must test for it. The static cast
// is sound only for a pointer taken from a QXInteractViewController.
std::shared_ptr<QXInteractViewController> StrongForSearch(
    const std::weak_ptr<ViewController>& weak) {
  auto self = std::static_pointer_cast<QXInteractViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

// Names are compared by characters, not bytes: "学习小组" is four long, like "Anna".
size_t CharCount(const std::string& s) {
  size_t n = 0;
  // Counts every byte except UTF-8 continuation bytes (binary 10xxxxxx), so a character adds one
  // through its lead byte: the twelve bytes of "学习小组" give 4.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

double LayoutWidth() { return Device::isPad() ? 1024 : 320; }

}  // namespace

// The display hears the new text before the screen, whose handler starts the directory request.
// Either one may be unset.
void QXInteractSearchRelay::searchBarTextDidChange(PlatformSearchBar& bar, const std::string& text) {
  if (display_) display_->searchBarTextDidChange(bar, text);
  if (screen_) screen_->searchBarTextDidChange(bar, text);
}

// Compares addresses, so it is false for every table while there is no search controller.
bool QXInteractViewController::isSearchTable(const TableView& tv) const {
  return strongSearchDisplayController &&
         &tv == strongSearchDisplayController->searchResultsTableView();
}

void QXInteractViewController::searchBarTextDidChange(PlatformSearchBar&, const std::string& text) {
  // Set before the request goes out, because the answer is checked against it, and set even when
  // there is no manager to ask.
  searchKey = text;
  if (!contactManager) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The text is captured by value: the reference passed in need not outlive this call, while the
  // answer may.
  contactManager->doQuickSearch(text, [weak, text](QXContacts& contacts) {
    auto self = StrongForSearch(weak);
    if (!self || self->searchKey != text) return;
    self->doSearchList(&contacts, text);
  });
}

// Rebuilds every row from scratch, contacts first and rooms after them, then sorts and reloads.
// The handler is kept as a plain pointer for paging and row taps. A null handler leaves the rooms
// alone, with no load-more row.
void QXInteractViewController::doSearchList(QXContacts* contacts, const std::string& text) {
  m_pContacts = contacts;
  searchResults.clear();
  if (contacts) {
    for (int i = 0; i < contacts->GetItemCount(); ++i) {
      TContactsItem item;
      // The handler's index travels with the row, since skipped items and the sort below both
      // break the link between row number and index. A tap passes it back to GetItem.
      if (contacts->GetItem(i, item)) searchResults.push_back(QXSearchModel::model().toCModel(item, i));
    }
  }
  // Kept beside the rows because a room row's number indexes this list when it is tapped; both
  // must be replaced together.
  searchGroups = QXCoreDataUtils::filterGroupCacheWithKeyword(text);
  for (QXSearchModel& room : QXCoreDataUtils::packageSearchModel(searchGroups))
    searchResults.push_back(std::move(room));
  // Shortest name first. Being stable, the sort keeps equal lengths in the order they were added,
  // so a contact "Anna" stays ahead of a room "学习小组", both 4 long.
  std::stable_sort(searchResults.begin(), searchResults.end(),
                   [](const QXSearchModel& a, const QXSearchModel& b) {
                     return CharCount(a.name) < CharCount(b.name);
                   });
  loadTableList();
}

void QXInteractViewController::loadTableList() {
  tool::DisimissActivityIndicator();
  if (strongSearchDisplayController) {
    if (TableView* results = strongSearchDisplayController->searchResultsTableView())
      results->reloadData();
  }
}

// With no rows at all there is no load-more row either, even if the directory has further pages.
bool QXInteractViewController::showsLoadMore() {
  return !searchResults.empty() && m_pContacts && !m_pContacts->IsEnd();
}

// With 20 results and more pages to come this gives 21, and row 20 is the load-more row, which
// searchCellForRow recognises by its being past the last result.
int QXInteractViewController::searchRowCount() {
  return static_cast<int>(searchResults.size()) + (showsLoadMore() ? 1 : 0);
}

TableViewCellPtr QXInteractViewController::searchCellForRow(TableView& tv, int row) {
  if (row >= static_cast<int>(searchResults.size())) {
    TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kLoadMoreIdentifier);
    if (!cell) cell = View::make<TableViewCell>(TableViewCellStyle::Default, kLoadMoreIdentifier);
    if (QXSettings::GetInstance()->GetAutoLoadMore()) {
      // In automatic mode, drawing this row is what asks for the next page; no tap is needed.
      RershTableList(*cell);
      return cell;
    }
    // The screen keeps one button at a time, so the former one leaves its cell first; otherwise a
    // reused cell would pile them up.
    if (btnMore) btnMore->removeFromSuperview();
    btnMore = Button::withType(ButtonType::Custom);
    btnMore->setImage(Image::named("Load_More_nor"), StateNormal);
    btnMore->setImage(Image::named("Load_More_sel"), StateHighlighted);
    btnMore->setFrame(Rect(110, 7, 100, 30));
    btnMore->setHidden(false);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Weak because the cell holds the button and the button holds this action: a strong pointer
    // would close a cycle and keep all of them alive.
    std::weak_ptr<View> weakCell = cell;
    btnMore->addAction(TouchUpInside, [weak, weakCell](Control&) {
      auto self = StrongForSearch(weak);
      auto c = std::static_pointer_cast<TableViewCell>(weakCell.lock());
      if (self && c) self->RershTableList(*c);
    });
    cell->contentView()->addSubview(btnMore);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setAccessoryType(TableViewCellAccessory::None);
    return cell;
  }

  std::shared_ptr<QXInteractCell> cell =
      std::dynamic_pointer_cast<QXInteractCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = View::make<QXInteractCell>(TableViewCellStyle::Default, kCellIdentifier);
  cell->setAccessoryType(TableViewCellAccessory::None);
  cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
  setSection(*cell, tv.numberOfRowsInSection(0), row, kRowHeight);
  const QXSearchModel& m = searchResults[row];
  cell->titleLabel->setText(m.name);
  cell->DescLabel->setText(m.desc);
  cell->phoneLabel->setText(m.phoneNum);
  cell->loadHead(m.icon, "headbig.png");
  cell->setDoubleCell();
  // A reused cell keeps what its last row left, so the parts a search row does not use are put
  // away each time.
  cell->setBadgeValue(0);
  cell->timeLabel->setHidden(true);
  cell->draftImgView->setHidden(true);
  return cell;
}

// Turns the load-more row into a spinner with a text and asks for the next page of the current
// search. Does nothing without a handler, past the last page or without a manager.
void QXInteractViewController::RershTableList(TableViewCell& cell) {
  if (!m_pContacts || m_pContacts->IsEnd() || !contactManager) return;
  if (!QXSettings::GetInstance()->GetAutoLoadMore() && btnMore) btnMore->setHidden(true);
  View* content = cell.contentView();
  // A reused cell may still carry the spinner and text of an earlier page; viewWithTag gives one
  // view at a time, hence the loop.
  for (int tag : {kLoadMoreIndicatorTag, kLoadMoreLabelTag})
    while (View* old = content->viewWithTag(tag)) old->removeFromSuperview();
  const double w = LayoutWidth();
  auto indicator = View::make<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  // Integer halves: at width 320 the spinner starts at 170 / 2 = 85 and the label at 175 / 2 + 25
  // = 112.
  indicator->setFrame(Rect(static_cast<int>(w - 150) / 2, 12, 20, 20));
  indicator->setTag(kLoadMoreIndicatorTag);
  auto label = View::make<Label>(Rect(static_cast<int>(w - 145) / 2 + 25, 12, 150, 20));
  label->setText(qx::LocalizedString("loadmore"));
  label->setBackgroundColor(Color::clear());
  label->setTag(kLoadMoreLabelTag);
  cell.setBackgroundColor(Color::clear());
  content->addSubview(indicator);
  content->addSubview(label);
  indicator->startAnimating();
  std::weak_ptr<ViewController> weak = weak_from_this();
  contactManager->doQuickSearchMore(searchKey, [weak](QXContacts& contacts) {
    if (auto self = StrongForSearch(weak)) self->doSearchList(&contacts, self->searchKey);
  });
}

void QXInteractViewController::didSelectSearchRow(int row) {
  if (row < 0 || row >= static_cast<int>(searchResults.size())) return;  // the load-more row
  const QXSearchModel m = searchResults[row];
  NavigationController* nav = navigationController();
  if (m.type == 1) {
    if (m.no < 0 || m.no >= static_cast<int>(searchGroups.size())) return;
    QXGroupItem* room = searchGroups[m.no];
    if (!room) return;
    const std::string roomJid = room->roomJID();
    // The draft lives in the conversation entry; a room without one opens with an empty draft.
    auto* dialogue = static_cast<QXDialogueItem*>(QXCoreDataUtils::fetchManagedObject(
        QXDialogueItem::Desc().name, "roomJID == %@", {roomJid}));
    const std::string draft = dialogue ? dialogue->draft() : std::string();
    const std::string uid = room->roomID(), name = room->roomName();
    if (nav) nav->navigationBar()->setTranslucent(false);
    // The block captures locals by reference, so openChat must run it before returning.
    openChat([&](QXChatViewController& chat) {
      chat.setChatType(1);
      chat.setToUid(uid);
      chat.setToJid(roomJid);
      chat.setToName(name);
      chat.setDraft(draft);
    });
    return;
  }
  TContactsItem item;
  // The row holds only a summary, so the full contact is read again from the handler; if it cannot
  // be had, no chat opens and no recent contact is added.
  if (!m_pContacts || !m_pContacts->GetItem(m.no, item)) return;
  m_pContacts->addRecentContact(item);
  auto* dialogue = static_cast<QXDialogueItem*>(QXCoreDataUtils::fetchManagedObject(
      QXDialogueItem::Desc().name, "fromJID == %@", {item.jid}));
  const std::string draft = dialogue ? dialogue->draft() : std::string();
  if (nav) nav->navigationBar()->setTranslucent(false);
  openChat([&](QXChatViewController& chat) {
    chat.setChatType(0);
    chat.setToJid(item.jid);
    chat.setToUid(item.uid);
    chat.setIcon(item.icon);
    chat.setToName(item.name);
    chat.setDraft(draft);
  });
}
