// BookMarkViewController: the list is a copy of the kit's records in stored order; its row
// numbers are the indexes the kit is told, so a deletion removes the same row here first.
#include "iphone/Nuvra/Classes/BookViewer/Libs/BookMark/BookMarkViewController.h"

#include <cstdio>

#include "iphone/Nuvra/Classes/BookViewer/Libs/ContentsHeader.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/ContentsList.h"
#include "platform/ui/font.h"

using namespace qx::ui;

namespace {
// Keeps a copy of the delegate's bookmarks for a table and sends each change back by row number.
// The copy is taken when the view appears and, on a pad, after a REFRESHBOOKMARK notice; rows,
// taps and edits then work on that copy. actionEdit switches between two modes: outside editing a
// tap hands the record to the delegate as a position, while in editing titles are typed in place.
// Renames and deletions change the copy and are passed on under the same index, so both lists must
// stay in the same order.
constexpr const char* kCellId = "BookmarkViewCell";
const Color kEditRow = Color::rgba(0.98, 0.96, 0.94);
}  // namespace

// The frames are fixed for a 45-point row: the title covers 4 to 25 and the date and page share
// the line from 24 to 45. On a pad the columns move in, with the page at 180 instead of 250.
BookmarkViewCell::BookmarkViewCell(const std::string& reuseIdentifier)
    : PublicSettingsCell(TableViewCellStyle::Default, reuseIdentifier) {
  const bool pad = contents::IsPad();
  title = View::make<BookmarkTitle>(Rect(20, 4, pad ? 220 : 280, 21));
  title->setFont(Font::boldSystemFont(16));
  title->setTextColor(contents::Brown());
  title->setBackgroundColor(Color::clear());
  date = View::make<Label>(Rect(20, 24, 150, 21));
  page = View::make<Label>(Rect(pad ? 180 : 250, 24, 50, 21));
  // The highlighted colour equals the normal one, so the text stays brown while the row is
  // selected.
  for (Label* l : {date.get(), page.get()}) {
    l->setFont(Font::boldSystemFont(13));
    l->setTextColor(contents::Brown());
    l->setHighlightedTextColor(contents::Brown());
    l->setBackgroundColor(Color::clear());
  }
  // The frame holds the whole time in the phone's bold face; ours is a little wider, so the
  // time shrinks a point rather than lose its seconds.
  date->setAdjustsFontSizeToFitWidth(true);
  // The 13-point date may shrink to 0.8 of its size, that is 10.4 points, before it is cut.
  date->setMinimumScaleFactor(0.8);
  contentView()->addSubview(title);
  contentView()->addSubview(date);
  contentView()->addSubview(page);
}

BookMarkViewController::~BookMarkViewController() {
  // The pad's observer captures this, so it must be gone before the controller is.
  qx::NotificationCenter::Default().RemoveObserver(this);
}

void BookMarkViewController::viewDidLoad() {
  View& v = *view();
  v.setBackgroundColor(Color::clear());
  titleLabel_ = contents::AddHeaderTitle(v, title());
  backButton_ = contents::AddBackButton(v);
  backButton_->setTag(kBackButtonTag);
  backButton_->addAction(TouchUpInside, [this](Control&) { backToPrevious(); });
  const bool pad = contents::IsPad();
  Rect editFrame = pad ? Rect(224, 8, 53, 31) : Rect(257, contents::IsIOS7() ? 28 : 8, 53, 31);
  editButton_ = contents::AddHeaderButton(v, editFrame, contents::Text("STRING_EDIT"));
  editButton_->setTag(kEditButtonTag);
  if (!pad) editButton_->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
  editButton_->addAction(TouchUpInside, [this](Control&) { actionEdit(); });

  tableView_ = contents::AddListTable(v, this, this);

  // Only a pad listens for the notice; elsewhere the list is renewed by viewWillAppear or a direct
  // refreshData call.
  if (pad)
    qx::NotificationCenter::Default().AddObserver(this, "REFRESHBOOKMARK",
                                                  [this](const qx::Notification&) { refreshData(); });
}

void BookMarkViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  refreshData();
}

void BookMarkViewController::willAnimateRotationToInterfaceOrientation(int to, double duration) {
  (void)to;
  (void)duration;
  contents::FitListTableAfterTurn(*this, tableView_.get());
}

void BookMarkViewController::refreshData() {
  // Without a delegate the list becomes empty instead of keeping old records. The call also works
  // before viewDidLoad, when there is no table yet.
  bookmarks_ = delegate_ ? delegate_->getBookMarks() : std::vector<QXKDocAnnotation::Bookmark>();
  if (tableView_) tableView_->reloadData();
}

void BookMarkViewController::backToPrevious() {
  contents::PopOrLeave(*this, [this] {
    if (delegate_) delegate_->back();
  });
}

void BookMarkViewController::actionEdit() {
  if (!tableView_) return;
  // The mode is read from the table itself, so setEditing further down must come after this line.
  const bool entering = !tableView_->isEditing();
  EdgeInsets inset = tableView_->contentInset();
  if (entering) {
    editButton_->setTitle(contents::Text("STRING_DONE"));
    backButton_->setTitleColor(Color::gray());
    // Back stays off until Done is pressed, so this button cannot leave the view in the middle of
    // an edit.
    backButton_->setEnabled(false);
    if (contents::IsIOS7()) tableView_->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
    // Only the difference is added, and leaving takes the same amount away: a bottom inset of 10
    // goes to 210 and back to 10.
    inset.bottom += kEditInset;
  } else {
    editButton_->setTitle(contents::Text("STRING_EDIT"));
    backButton_->setTitleColor(contents::Brown());
    backButton_->setEnabled(true);
    if (contents::IsIOS7()) tableView_->setSeparatorStyle(TableViewSeparatorStyle::None);
    inset.bottom -= kEditInset;
  }
  tableView_->setContentInset(inset);
  tableView_->setEditing(entering, true);
  // Cells read isEditing when they are filled, so the reload has to follow setEditing or the title
  // fields would keep their old enabled state.
  tableView_->reloadData();
}

int BookMarkViewController::numberOfRowsInSection(TableView& tv, int section) {
  (void)tv;
  (void)section;
  return static_cast<int>(bookmarks_.size());
}

std::string BookMarkViewController::DateText(const QXKDocAnnotation::Bookmark& record) {
  const qx::PlistValue* date = record.Find("date");
  // The 19 characters are 10 for the day, 1 for the T and 8 for the time. A shorter text gives an
  // empty string, which also keeps the access to text[10] in range; anything after the seconds is
  // dropped.
  if (!date || date->text.size() < 19) return "";
  // Records keep "yyyy-MM-ddTHH:mm:ss" in local time; the list shows a space for the T.
  std::string text = date->text.substr(0, 19);
  if (text[10] == 'T') text[10] = ' ';
  return text;
}

// Keys the record lacks stay absent from the result instead of becoming 0. isReflow turns from a
// number into a bool, and "bookMark" is true whatever the record holds.
QXKDictionary BookMarkViewController::PositionOf(const QXKDocAnnotation::Bookmark& record) {
  QXKDictionary d;
  for (const char* key : {"pageNo", "paraIndex", "elemIndex", "annID"})
    if (const qx::PlistValue* v = record.Find(key)) d[key] = v->integer;
  if (const qx::PlistValue* v = record.Find("isReflow")) d["isReflow"] = v->integer != 0;
  if (const qx::PlistValue* v = record.Find("title")) d["title"] = v->text;
  d["bookMark"] = true;
  return d;
}

TableViewCellPtr BookMarkViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<BookmarkViewCell>(tv.dequeueReusableCellWithIdentifier(kCellId));
  if (!cell) {
    cell = View::make<BookmarkViewCell>(kCellId);
    cell->title->setDelegate(this);
    BookmarkTitle* field = cell->title.get();
    // The handler captures the field, not a row. A reused cell therefore reports the right record
    // only because nIndex is set again on every fill.
    cell->title->addAction(EditingChanged, [this, field](Control&) { textFieldChanging(*field); });
  }
  if (ip.row < 0 || ip.row >= static_cast<int>(bookmarks_.size())) return cell;
  const QXKDocAnnotation::Bookmark& record = bookmarks_[ip.row];
  cell->setSelectionStyle(TableViewCellSelectionStyle::Blue);
  const qx::PlistValue* title = record.Find("title");
  cell->title->setText(title ? title->text : "");
  const qx::PlistValue* page = record.Find("pageNo");
  // Document types 2 and 3 show no page; for the others a record without "pageNo" is passed on as
  // 0.
  cell->page->setText(docType_ == 2 || docType_ == 3 ? "" : contents::PageText(page ? page->integer : 0));
  cell->date->setText(DateText(record));
  if (contents::IsIOS7() && tv.isEditing()) {
    if (UACellBackgroundView* bg = cell->cellBackground()) bg->setPosition(UACellBackgroundView::kNone);
    cell->setBackgroundColor(kEditRow);
  } else {
    cell->setBackgroundColor(Color::clear());
  }
  cell->title->nIndex = ip.row;
  cell->title->setEnabled(tv.isEditing());
  return cell;
}

bool BookMarkViewController::canEditRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  (void)ip;
  // On iOS 7 rows can be edited only in edit mode. Elsewhere they always can, so a deletion may
  // arrive while the table is not editing.
  return contents::IsIOS7() ? tv.isEditing() : true;
}

void BookMarkViewController::commitEditingStyle(TableView& tv, TableViewCellEditingStyle style,
                                                const IndexPath& ip) {
  if (style != TableViewCellEditingStyle::Delete) return;
  if (ip.row < 0 || ip.row >= static_cast<int>(bookmarks_.size())) return;
  bookmarks_.erase(bookmarks_.begin() + ip.row);
  if (delegate_) delegate_->deleteBookMark(ip.row);
  // The reload gives the rows below the deleted one their new nIndex. Without it, after deleting
  // row 1, the field of old row 2 would still rename index 2.
  tv.reloadData();
}

void BookMarkViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  if (tv.isEditing() || ip.row < 0 || ip.row >= static_cast<int>(bookmarks_.size())) return;
  qx::PlistValue flag;
  flag.type = qx::PlistValue::kBool;
  flag.integer = 1;
  bookmarks_[ip.row].Set("bookMark", flag);
  // The position is a separate dictionary built before the call; no member may be used after it.
  if (delegate_) delegate_->didSelectBookmark(PositionOf(bookmarks_[ip.row]));  // may close us
}

void BookMarkViewController::textFieldChanging(BookmarkTitle& field) {
  tempTitle_ = field.text();
  // An empty title is not stored: after typing "A" and erasing it, the record keeps "A". Done is
  // disabled until there is text again, so editing cannot be ended with an empty field.
  if (tempTitle_.empty()) {
    editButton_->setEnabled(false);
    editButton_->setTitleColor(Color::gray());
    return;
  }
  editButton_->setEnabled(true);
  editButton_->setTitleColor(contents::Brown());
  if (field.nIndex >= 0 && field.nIndex < static_cast<int>(bookmarks_.size()))
    bookmarks_[field.nIndex].Set("title", qx::PlistValue::String(tempTitle_));
  if (delegate_) delegate_->editingBookMarkOldTitle(tempTitle_, field.nIndex);
}

bool BookMarkViewController::textFieldShouldBeginEditing(TextField& tf) {
  // The row moves to the middle of the table as typing starts; the extra bottom inset of edit mode
  // gives the last rows room to scroll that far.
  if (auto* field = dynamic_cast<BookmarkTitle*>(&tf); field && tableView_)
    tableView_->scrollToRowAtIndexPath(IndexPath::forRow(field->nIndex, 0), TableViewScrollPosition::Middle, true);
  return true;
}
