// QXInviteNewViewController: picks are identified by uid, never by row object or index, so a
// person keeps one tick across the recent list and any search. Replies come in any order:
// the member list unpicks the members it marks, and a search answer is shown only while the
// search field still holds the text it was asked with.
#include "iphone/Interaction/group/QXInviteNewViewController.h"

#include <algorithm>
#include <cmath>

#include "iphone/Classes/Common/QXButton.h"
#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/QXSearchBar.h"
#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXContactManager.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/group/QXGroupMembersCell.h"
#include "libs/business_model/group/qxcontacts.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Gives a callback its controller back, or null with a log line once the controller is gone, so
// each caller has to test the result. The cast is unchecked: pass only a weak pointer taken from
// an object of this class.
std::shared_ptr<QXInviteNewViewController> StrongInvite(const std::weak_ptr<ViewController>& weak) {
  auto self = std::static_pointer_cast<QXInviteNewViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

// Entries that GetItem refuses are left out, while toCModel still receives the original index.
// With the second of three refused, the rows carry 0 and 2 but sit at positions 0 and 1, so a
// row's position is not its index in the contacts.
std::vector<QXSearchModel> RowsOf(QXContacts& contacts) {
  std::vector<QXSearchModel> rows;
  for (int i = 0; i < contacts.GetItemCount(); ++i) {
    TContactsItem c;
    if (contacts.GetItem(i, c)) rows.push_back(QXSearchModel::model().toCModel(c, i));
  }
  return rows;
}

// Layout sizes are fixed per device: 320 points wide on a phone, 1024 by 768 on a pad. Only the
// phone's height comes from the screen.
double Width() { return Device::isPad() ? 1024 : 320; }
double Height() { return Device::isPad() ? 768 : Screen::bounds().height(); }

}  // namespace

// The constructor and destructor are defined here because the header only forward-declares
// QXContacts, and unique_ptr needs the full type to destroy it.
QXInviteNewViewController::QXInviteNewViewController()
    : m_pContacts(std::make_unique<QXContacts>()) {}

// The tables and the search bar are shared and could outlive this object, so their plain pointers
// back to it are cleared first. Otherwise a late reload or scroll would call into a destroyed
// controller.
QXInviteNewViewController::~QXInviteNewViewController() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  for (TableView* tv : {tableView.get(), bottomTableView.get()}) {
    if (!tv) continue;
    tv->setDataSource(nullptr);
    tv->setDelegate(nullptr);
  }
  if (searchBar) searchBar->setDelegate(nullptr);
}

// Resting top of the bottom bar, chosen so the bar ends where the table ends. With a height of 480
// the bar starts at 372 and is 44 high, which gives 416, the same as the table's 480 - 64.
double QXInviteNewViewController::barTop() const { return Height() - 108; }

void QXInviteNewViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  View* root = view();
  const double w = Width();
  const double h = Height();

  auto backdrop = View::make<View>(Rect(0, 0, w, h - 20));
  backdrop->setBackgroundColor(Color::rgb255(231, 231, 231));
  root->addSubview(backdrop);

  searchBar = View::make<QXSearchBar>(Rect(0, 0, 320, 40));
  searchBar->setDelegate(this);
  searchBar->setPlaceholder("搜索");

  tableView = View::make<TableView>(Rect(0, 0, w, h - 64), TableViewStyle::Plain);
  tableView->setDataSource(this);
  tableView->setDelegate(this);
  tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  tableView->setBackgroundColor(Color::clear());
  tableView->setScrollEnabled(true);
  // As the table's header view the search bar scrolls away with the rows, unlike the section
  // heading, which the delegate methods supply.
  tableView->setTableHeaderView(searchBar);
  root->addSubview(tableView);

  // The bar lies over the table's last 44 points instead of shortening the table; the clear footer
  // in viewForFooterInSection makes up for the covered strip.
  bottomView = View::make<View>(Rect(0, barTop(), w, kBarHeight));
  bottomView->setBackgroundColor(Color::rgb255(238, 238, 238).withAlpha(0.9));
  auto line = View::make<View>(Rect(0, 0, w, 0.5));
  line->setBackgroundColor(Color::rgb255(187, 187, 187));
  bottomView->addSubview(line);
  root->addSubview(bottomView);

  // The strip is a table turned a quarter turn, so its rows run from left to right.
  const double stripLength = Device::isPad() ? 954 : 250;
  // Width and length are given as they are before the turn: 44 by 250 on a phone becomes 250 wide
  // and 44 high.
  bottomTableView = View::make<TableView>(Rect(0, 0, kSlot, stripLength), TableViewStyle::Plain);
  // A rotation keeps the centre, so the strip is placed by its centre and not by its frame. For a
  // width of 320 the centre is at x = 125, and the 250 long strip covers 0 to 250; on a pad 477
  // and 954 give 0 to 954.
  bottomTableView->setCenter(Point((w - 70) / 2, kBarHeight / 2));
  bottomTableView->setTransform(AffineTransform::rotation(-M_PI / 2));
  bottomTableView->setDataSource(this);
  bottomTableView->setDelegate(this);
  bottomTableView->setBackgroundColor(Color::clear());
  bottomTableView->setShowsVerticalScrollIndicator(false);
  bottomTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  bottomView->addSubview(bottomTableView);

  commitBtn = View::make<Button>(Rect(260, (kBarHeight - 30) / 2, 50, 30));
  commitBtn->setTitle(qx::LocalizedString("finsh"));
  commitBtn->setTitle(qx::LocalizedString("finsh"), StateHighlighted);
  commitBtn->setBackgroundImage(Image::named("interact_setmanager_btn_normal"));
  commitBtn->setBackgroundImage(Image::named("sendreply_btn_dis"), StateDisabled);
  commitBtn->setTitleColor(Color::whiteColor());
  commitBtn->setTitleColor(Color::darkGray(), StateDisabled);
  commitBtn->titleLabel()->setFont(Font::systemFont(15));
  commitBtn->setEnabled(false);
  // The button belongs to this controller, so a strong capture in its action would make a cycle
  // and keep both alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  commitBtn->addAction(TouchUpInside, [weak](Control&) {
    if (auto self = StrongInvite(weak)) self->commitBtnPressed();
  });
  bottomView->addSubview(commitBtn);

  bgview = View::make<View>(root->bounds());
  bgview->setBackgroundColor(Color::clear());
  // The placeholder lies on top of the whole view, so it must let touches through, or the search
  // field and bar beneath it could not be used while the list is empty.
  bgview->setUserInteractionEnabled(false);
  bgview->setHidden(true);
  if (auto placeholder = tool::generatePlaceholderView(false, bgview.get()))
    bgview->addSubview(placeholder);
  root->addSubview(bgview);

  setRecentContacts();
}

// The keyboard is observed only between appearing and disappearing, so keyboards raised by other
// screens do not move this bar. The names added here must match those removed in
// viewWillDisappear.
void QXInviteNewViewController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto& centre = qx::NotificationCenter::Default();
  centre.AddObserver(this, kKeyboardWillShowNotification, [weak](const qx::Notification& n) {
    auto self = std::static_pointer_cast<QXInviteNewViewController>(weak.lock());
    if (self) self->keyboardWillShow(KeyboardEndFrame(n.userInfo).height());
  });
  centre.AddObserver(this, kKeyboardWillHideNotification, [weak](const qx::Notification&) {
    if (auto self = std::static_pointer_cast<QXInviteNewViewController>(weak.lock()))
      self->dismissKeyboard();
  });
}

void QXInviteNewViewController::viewWillDisappear(bool animated) {
  // The field gives up the keyboard while the hide observer is still registered, so a hide notice
  // sent during this call can still bring the bar down.
  if (searchBar) searchBar->resignFirstResponder();
  qx::NotificationCenter::Default().RemoveObserver(this, kKeyboardWillShowNotification);
  qx::NotificationCenter::Default().RemoveObserver(this, kKeyboardWillHideNotification);
  QXViewController::viewWillDisappear(animated);
}

void QXInviteNewViewController::keyboardWillShow(double keyboardHeight) {
  std::shared_ptr<View> bar = bottomView;
  if (!bar) return;
  // The target is counted from the resting place, not from the current frame, so repeated notices
  // with different heights do not add up. With a resting top of 372 and a keyboard of 216 the bar
  // goes to 156, however often it is told.
  const double top = barTop() - keyboardHeight;
  View::animate(0.3, [bar, top] {
    Rect f = bar->frame();
    bar->setFrame(Rect(f.origin.x, top, f.size.width, f.size.height));
  });
}

// A keyboard height of zero yields exactly barTop(), the resting place.
void QXInviteNewViewController::dismissKeyboard() { keyboardWillShow(0); }

// ---- Lists.

bool QXInviteNewViewController::isOccupant(const std::string& uid) const {
  // Before the list is asked for, and while it is still empty, nobody counts as a member.
  if (!occupantsList) return false;
  return std::find(occupantsList->begin(), occupantsList->end(), uid) != occupantsList->end();
}

// Only sets the mark and never removes one, so it may run again over rows already marked. Rows
// fetched before the members arrive pass through unmarked and are marked by the reply in
// setRecentContacts.
void QXInviteNewViewController::markOccupants(std::vector<QXSearchModel>& rows) const {
  for (QXSearchModel& m : rows)
    if (isOccupant(m.uid)) m.type = kMemberType;
}

void QXInviteNewViewController::setRecentContacts() {
  m_pContacts->getRecentContacts();
  searchResults = RowsOf(*m_pContacts);
  // Until the members arrive (or when they never do) clearing a search shows these again.
  mergeredRecentContacts = searchResults;
  refreshView();
  if (occupantsList) return;
  // The list is created empty before the request goes out, so its presence also means "already
  // asked": a later call returns at the check above, and the reply can append without testing the
  // optional.
  occupantsList.emplace();
  std::weak_ptr<ViewController> weak = weak_from_this();
  QXContactManager::manager()->doRequestOccupantsList(
      m_pGroupInfoItem.id,
      [weak](QXContacts& members) {
        auto self = StrongInvite(weak);
        if (!self) return;
        for (int i = 0; i < members.GetItemCount(); ++i) {
          TContactsItem c;
          if (members.GetItem(i, c)) self->occupantsList->push_back(c.uid);
        }
        // Marks whatever rows are on show now, which may be search results that came before the
        // members did.
        self->markOccupants(self->searchResults);
        // Someone picked before the list came is a member after all: nobody may invite them.
        auto& picked = self->selectedArray;
        picked.erase(std::remove_if(picked.begin(), picked.end(),
                                    [&](const QXSearchModel& m) { return self->isOccupant(m.uid); }),
                     picked.end());
        // Dropping members may have emptied the picks, in which case the button has to go grey
        // again.
        self->updateCommitButton();
        self->mergeredRecentContacts = self->searchResults;
        self->refreshView();
      },
      [](int) {});
}

// Both tables are reloaded because a pick shows twice, as a tick in the list and as a picture in
// the strip. Either may still be null before viewDidLoad.
void QXInviteNewViewController::refreshView() {
  if (tableView) tableView->reloadData();
  if (bottomTableView) bottomTableView->reloadData();
}

void QXInviteNewViewController::scrollToBottomAnimated(bool animated) {
  // Without picks the row below would be -1. With three picks it is row 2, and the table's bottom
  // is the strip's right end.
  if (!bottomTableView || selectedArray.empty()) return;
  bottomTableView->scrollToRowAtIndexPath(IndexPath(0, static_cast<int>(selectedArray.size()) - 1),
                                          TableViewScrollPosition::Bottom, animated);
}

bool QXInviteNewViewController::existSelectedWithUid(const std::string& uid) const {
  return std::any_of(selectedArray.begin(), selectedArray.end(),
                     [&](const QXSearchModel& m) { return m.uid == uid; });
}

// Does not watch the picks by itself, so code that changes selectedArray has to call it
// afterwards.
void QXInviteNewViewController::updateCommitButton() {
  if (commitBtn) commitBtn->setEnabled(!selectedArray.empty());
}

// Expects the button to be toggled already: its selected state is the wanted result, not the old
// one. Both the box's listener and didSelectRowAtIndexPath flip it before calling.
void QXInviteNewViewController::ButtonPressed(Button& button) {
  const int row = button.tag();
  if (row < 0 || row >= static_cast<int>(searchResults.size())) return;
  const QXSearchModel m = searchResults[row];
  if (m.type == kMemberType) return;
  if (button.isSelected()) {
    // The uid check keeps a person from being picked twice when they turn up in both the recent
    // list and a search.
    if (!existSelectedWithUid(m.uid)) selectedArray.push_back(m);
  } else {
    selectedArray.erase(std::remove_if(selectedArray.begin(), selectedArray.end(),
                                       [&](const QXSearchModel& s) { return s.uid == m.uid; }),
                        selectedArray.end());
  }
  // The strip alone is reloaded here; the list's box already shows its new state, or its row is
  // reloaded by didSelectRowAtIndexPath.
  if (bottomTableView) bottomTableView->reloadData();
  scrollToBottomAnimated(true);
  updateCommitButton();
}

void QXInviteNewViewController::removeSelectedAt(size_t index) {
  // The index comes from a button's tag cast to size_t, so a negative tag becomes a huge number
  // and is refused here too.
  if (index >= selectedArray.size()) return;
  selectedArray.erase(selectedArray.begin() + static_cast<long>(index));
  // The reload also renumbers the tags. After slot 0 of three is removed, the old slots 1 and 2
  // must become 0 and 1, or the next tap would remove the wrong person.
  refreshView();
  updateCommitButton();
}

void QXInviteNewViewController::commitBtnPressed() {
  if (selectedArray.empty()) return;
  std::string ids;
  for (const QXSearchModel& m : selectedArray) {
    // The comma goes before each id but the first, so picks 12, 7 and 30 give "12,7,30" with none
    // left at the end.
    if (!ids.empty()) ids += ',';
    ids += m.uid;
  }
  tool::ShowActivityIndicator(view());
  std::weak_ptr<ViewController> weak = weak_from_this();
  QXGroupManager::manager()->doInviteToGroup(m_pGroupInfoItem.id, ids, [weak] {
    auto self = StrongInvite(weak);
    if (!self) return;
    tool::ShowAlert(qx::LocalizedString("sendsuccess"));
    // The picks are dropped only in this callback, and the refresh then clears their ticks from
    // the list.
    self->selectedArray.clear();
    self->updateCommitButton();
    self->refreshView();
  });
}

// ---- Tables.

int QXInviteNewViewController::numberOfRowsInSection(TableView& tv, int) {
  // One controller serves both tables, so the data source and delegate methods tell them apart by
  // address; whatever is not the strip is treated as the list.
  if (&tv == bottomTableView.get()) return static_cast<int>(selectedArray.size());
  // Showing or hiding the placeholder hangs on this count, so each reload of the list also brings
  // the placeholder up to date. The view is created after the tables, hence the null check.
  if (bgview) bgview->setHidden(!searchResults.empty());
  return static_cast<int>(searchResults.size());
}

double QXInviteNewViewController::heightForRowAtIndexPath(TableView& tv, const IndexPath&) {
  // In the turned strip a row's height is the slot's width on screen: a 250 long strip shows five
  // full slots of 44 and part of a sixth.
  return &tv == bottomTableView.get() ? kSlot : kRowHeight;
}

double QXInviteNewViewController::heightForHeaderInSection(TableView& tv, int) {
  if (&tv == bottomTableView.get()) return 0;
  // The heading belongs to the recent contacts, so it vanishes as soon as a search text is set.
  // This test must agree with the one in viewForHeaderInSection.
  return searchText.empty() ? 25 : 0;
}

ViewPtr QXInviteNewViewController::viewForHeaderInSection(TableView& tv, int) {
  if (&tv == bottomTableView.get() || !searchText.empty()) return nullptr;
  auto header = View::make<View>(Rect(0, 0, Width(), 25));
  header->setBackgroundColor(Color::rgb255(238, 238, 238));
  auto label = View::make<Label>(Rect(10, 0, Width(), 25));
  label->setBackgroundColor(Color::clear());
  label->setFont(Font::systemFont(15));
  label->setTextColor(Color::black());
  label->setText(qx::LocalizedString("recentcontacts"));
  header->addSubview(label);
  return header;
}

// Leaves room as high as the bottom bar after the last row, so that row can be scrolled out from
// under it.
double QXInviteNewViewController::heightForFooterInSection(TableView& tv, int) {
  return &tv == bottomTableView.get() ? 0 : kBarHeight;
}

ViewPtr QXInviteNewViewController::viewForFooterInSection(TableView& tv, int) {
  if (&tv == bottomTableView.get()) return nullptr;
  auto footer = View::make<View>(Rect(0, 0, Width(), kBarHeight));
  footer->setBackgroundColor(Color::clear());
  return footer;
}

TableViewCellPtr QXInviteNewViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  if (&tv == bottomTableView.get()) {
    TableViewCellPtr slot = tv.dequeueReusableCellWithIdentifier(kSlotIdentifier);
    if (!slot) slot = View::make<TableViewCell>(TableViewCellStyle::Value1, kSlotIdentifier);
    slot->setSelectionStyle(TableViewCellSelectionStyle::None);
    slot->setBackgroundColor(Color::clear());
    // A reused slot still holds an earlier picture. The subviews are copied first because removing
    // one would change the list being walked.
    for (const ViewPtr& v : std::vector<ViewPtr>(slot->contentView()->subviews()))
      v->removeFromSuperview();
    if (ip.row < 0 || ip.row >= static_cast<int>(selectedArray.size())) return slot;
    auto head = View::make<QXButton>(Rect(7, 10, 30, 30));
    head->setIsRound(true);
    head->setBackgroundImage(Image::named("head.png"));
    head->setTransform(AffineTransform::rotation(M_PI / 2));  // upright in the turned strip
    head->setTag(ip.row);
    const std::string url = selectedArray[ip.row].icon;
    if (!url.empty()) {
      // The button is held weakly and made afresh each time a slot is drawn, so a picture that
      // arrives late reaches only the button it was loaded for, never the next person in a reused
      // slot. A null image leaves the default head.
      std::weak_ptr<View> weakHead = head;
      QXImageLoader::Shared().Download(url, [weakHead](ImagePtr image) {
        if (auto b = std::static_pointer_cast<QXButton>(weakHead.lock()))
          if (image) b->setBackgroundImage(image);
      }, true);
    }
    head->setOnClickListener([weak](QXButton& b) {
      if (auto self = StrongInvite(weak)) self->removeSelectedAt(static_cast<size_t>(b.tag()));
    });
    slot->contentView()->addSubview(head);
    return slot;
  }

  auto cell = std::dynamic_pointer_cast<QXGroupMembersCell>(
      tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = View::make<QXGroupMembersCell>(TableViewCellStyle::Default, kCellIdentifier);
  cell->setAccessoryType(TableViewCellAccessory::None);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  if (ip.row < 0 || ip.row >= static_cast<int>(searchResults.size())) return cell;
  const QXSearchModel& m = searchResults[ip.row];
  cell->titlelabel->setText(m.name);
  cell->setCellType(4);
  QXButton& mark = *cell->markButton;
  // The tick is read from the picks and not from the cell, which may have last shown someone else.
  // That is how a pick stays ticked through scrolling and new searches.
  mark.setSelected(existSelectedWithUid(m.uid));
  mark.setEnabled(m.type != kMemberType);
  // ButtonPressed finds the person by this tag, so it must be the row within searchResults.
  mark.setTag(ip.row);
  mark.setOnClickListener([weak](QXButton& b) {
    auto self = StrongInvite(weak);
    if (!self) return;
    // Flipped before the call, since ButtonPressed reads the new state.
    b.setSelected(!b.isSelected());
    self->ButtonPressed(b);
  });
  cell->loadHead(m.icon, "head.png");
  setSection(*cell, static_cast<int>(searchResults.size()), ip.row, kRowHeight);
  return cell;
}

void QXInviteNewViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  if (&tv == bottomTableView.get()) return;
  if (ip.row < 0 || ip.row >= static_cast<int>(searchResults.size())) return;
  if (searchResults[ip.row].type == kMemberType) return;
  // This cell is freshly set up and need not be the one on screen; it only carries the tag and the
  // current tick to ButtonPressed. The visible row changes through the reload at the end, which
  // reads the picks again.
  auto cell = std::dynamic_pointer_cast<QXGroupMembersCell>(cellForRowAtIndexPath(tv, ip));
  if (!cell) return;
  // The same as a tap on the row's box, set up as it is drawn.
  QXButton& mark = *cell->markButton;
  mark.setSelected(!mark.isSelected());
  ButtonPressed(mark);
  tv.reloadRowsAtIndexPaths({ip}, TableViewRowAnimation::None);
}

// Both tables have this controller as delegate, so dragging the strip puts the keyboard away as
// well as dragging the list.
void QXInviteNewViewController::scrollViewWillBeginDragging(ScrollView&) {
  if (searchBar) searchBar->resignFirstResponder();
}

// ---- Search.

void QXInviteNewViewController::searchBarTextDidBeginEditing(PlatformSearchBar& bar) {
  bar.setPlaceholder(qx::LocalizedString("interact_search_placeholder"));
  bar.setShowsCancelButton(true, true);
}

void QXInviteNewViewController::searchBarTextDidEndEditing(PlatformSearchBar& bar) {
  bar.setPlaceholder(qx::LocalizedString("search"));
  bar.setShowsCancelButton(false, true);
}

void QXInviteNewViewController::searchBarTextDidChange(PlatformSearchBar&, const std::string& text) {
  // Stored before any reload, because the heading methods read it, and before the request, because
  // the answer is compared with it.
  searchText = text;
  if (text.empty()) {
    // No request is needed here. Answers still under way are dropped too, since their text no
    // longer equals the empty one.
    searchResults = mergeredRecentContacts;
    if (tableView) tableView->reloadData();
    return;
  }
  // Takes the heading away at once; the previous rows stay until the answer replaces them.
  if (tableView) tableView->reloadData();
  std::weak_ptr<ViewController> weak = weak_from_this();
  QXContactManager::manager()->doQuickSearch(text, [weak, text](QXContacts& found) {
    auto self = StrongInvite(weak);
    if (!self) return;
    if (self->searchText != text) return;  // the user has typed on since
    std::vector<QXSearchModel> rows = RowsOf(found);
    // Each answer brings new row objects, so the members have to be marked again.
    self->markOccupants(rows);
    // Shorter names come first, as the closer matches to a short text: "Li" with 2 units stands
    // before "Lina" with 4. The stable sort keeps the order of the answer among names of equal
    // length.
    std::stable_sort(rows.begin(), rows.end(), [](const QXSearchModel& a, const QXSearchModel& b) {
      return Utf16Length(a.name) < Utf16Length(b.name);
    });
    self->searchResults = std::move(rows);
    self->refreshView();
  });
}

// Only closes the keyboard, because the search has already run with each change of the text.
void QXInviteNewViewController::searchBarSearchButtonClicked(PlatformSearchBar& bar) {
  bar.resignFirstResponder();
}

// Leaves searchText and the rows as they are; only the editing ends.
void QXInviteNewViewController::searchBarCancelButtonClicked(PlatformSearchBar& bar) {
  bar.resignFirstResponder();
}
