// KVLocalBookStoreViewController: the shelf is rebuilt from the book database on every
// appearance, so whatever the category manager, the picker or the reading screen changed
// shows at once. The selection is keyed by file id: two books of one title are two entries.
// Deleting goes only through an explicit tap on the alert's deleting button; a dismissal
// from code deletes nothing.
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalCategoryManagerViewController.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalCategorySelectViewController.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVShelfEditBar.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/Utility/POAPinyin.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

// Runs the bookshelf screen. viewDidLoad builds the controls, and viewDidAppear then reads the
// chosen category from the user defaults and calls loadDatas. loadDatas fills items_ from the
// database, sorts it and reloads the collection view, which reads items_ back through the data
// source methods. Sorting, layout and search each change a state field and go through loadDatas
// again. Edit mode collects ticked books in opratetionData_, which the delete path and the
// category picker take over. loadDatas and edit mode use the controls without a null check, so
// viewDidLoad must have run first.
constexpr const char* kCellId = "collectionCell";
const Color kBarGray = Color::rgb255(236, 236, 236);

// A number or a numeric text alike: the leading (signed) decimal digits.
int IntOf(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// The picture is set as the background, which leaves the title free for a caller such as the move
// button in viewDidLoad.
std::shared_ptr<Button> ImageButton(const Rect& frame, const std::string& image) {
  auto b = View::make<Button>(frame);
  b->setBackgroundImage(kvtheme::Image(image));
  return b;
}

// "yyyy-MM-dd HH:mm:ss" compares as text exactly as it does as a time; a text of another
// shape counts as the earliest time.
std::string ReadingTimeKey(const BookDbDictionary& row) {
  // Only the first 19 characters count, so a fraction after the seconds is dropped: "2024-03-05
  // 08:09:10.250" becomes "2024-03-05 08:09:10".
  std::string t = ZezizeBookDatabase::stringValue(row, "lastReadingTime").substr(0, 19);
  static const char kShape[] = "dddd-dd-dd dd:dd:dd";
  // A shorter text gets the empty key, which sorts below every real time and so ends up last in
  // the newest-first list. The check also keeps the loop below inside the text.
  if (t.size() != 19) return std::string();
  for (size_t i = 0; i < 19; ++i) {
    bool digit = t[i] >= '0' && t[i] <= '9';
    // At a 'd' the character must be a digit, elsewhere it must equal the shape's own: "2024/03/05
    // 08:09:10" fails at index 4. Ranges are not tested, so a month 13 passes.
    if (kShape[i] == 'd' ? !digit : t[i] != kShape[i]) return std::string();
  }
  return t;
}

}  // namespace

KVLocalBookStoreViewController::KVLocalBookStoreViewController() = default;

// The controls hold this screen as a raw delegate pointer, and a shared pointer elsewhere may keep
// them alive longer than the screen. The null checks cover a screen destroyed before viewDidLoad,
// or one that has shown no alert yet.
KVLocalBookStoreViewController::~KVLocalBookStoreViewController() {
  if (innerCollectionView_) {
    innerCollectionView_->setDelegate(nullptr);
    innerCollectionView_->setDataSource(nullptr);
  }
  if (searchBar_) searchBar_->setDelegate(nullptr);
  if (alert_) alert_->setDelegate(nullptr);
}

std::string KVLocalBookStoreViewController::booksFolder() {
  return PLOV_CommonStuff::getAppLibCaches() + "/books";
}

// Works in two stages: the name is tested as text, then, if the file exists, its resolved location
// is compared with the resolved folder. A name without a file passes on the first stage alone, so
// a non-empty result does not mean that the file is there; callers test that themselves.
std::string KVLocalBookStoreViewController::bookFilePath(const std::string& filePath) {
  if (filePath.empty() || filePath == "." || filePath == "..") return std::string();
  // Two dots are refused anywhere in the name, so "a..b.epub" is turned down as well.
  if (filePath.find("..") != std::string::npos) return std::string();
  // The unsigned type matters: as signed chars the bytes of a UTF-8 name from 0x80 up would be
  // negative, fall under the 0x20 test and get a Chinese file name refused.
  for (unsigned char c : filePath) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return std::string();
  }
  const std::string folder = booksFolder();
  const std::string path = folder + "/" + filePath;
  // A name that is a symbolic link must still end inside the folder.
  char resolvedFile[PATH_MAX];
  if (::realpath(path.c_str(), resolvedFile)) {
    char resolvedFolder[PATH_MAX];
    // The folder is resolved too, because a link higher up in the caches path would otherwise make
    // the two sides differ for a file that does lie inside.
    if (!::realpath(folder.c_str(), resolvedFolder)) return std::string();
    // The closing slash keeps a sibling folder out: "/c/books2/x" does not start with "/c/books/",
    // though it does start with "/c/books".
    std::string inside = std::string(resolvedFolder) + "/";
    if (std::string(resolvedFile).compare(0, inside.size(), inside) != 0) return std::string();
  }
  return path;
}

double KVLocalBookStoreViewController::windowHeight() { return kvshelf::WindowHeight(*this); }

// Builds the controls and leaves loading to viewDidAppear. Widths are laid out for 320 points; the
// heights of the grid and the spinner follow the view.
void KVLocalBookStoreViewController::viewDidLoad() {
  KVNuvraBaseViewController::viewDidLoad();
  view()->setBackgroundColor(Color::whiteColor());
  configBackItem();
  const double viewHeight = view()->bounds().size.height;

  tilteMenuButton_ = View::make<Button>(Rect(0, 0, 220, 40));
  tilteMenuButton_->setBackgroundColor(Color::clear());
  tilteMenuButton_->setTitleColor(Color::rgb255(204, 15, 48));
  tilteMenuButton_->addTarget(this, TouchUpInside, [this](Control&) { menuClick(); });
  navigationItem().setTitleView(tilteMenuButton_);

  auto topBar = View::make<View>(Rect(0, 0, 320, 44));
  topBar->setBackgroundColor(kBarGray);
  // This clear button fills the bar and is added before the other controls, so it lies beneath
  // them and gets only the taps on the bare parts of the bar.
  auto hide = View::make<Button>(topBar->bounds());
  hide->setBackgroundColor(Color::clear());
  hide->addTarget(this, TouchUpInside, [this](Control&) { hideKeyboard(); });
  topBar->addSubview(hide);
  searchBar_ = View::make<TextField>(Rect(15, 5, 200, 36));
  searchBar_->setKeyboardType(KeyboardType::Default);
  searchBar_->setReturnKeyType(ReturnKeyType::Search);
  searchBar_->setBorderStyle(TextBorderStyle::RoundedRect);
  searchBar_->setBackgroundColor(Color::whiteColor());
  searchBar_->setTintColor(Color::black());
  searchBar_->setText("");
  searchBar_->setDelegate(this);
  topBar->addSubview(searchBar_);
  sortMenuButton_ = ImageButton(Rect(215, 12, 21, 21), "pre_button_sort.png");
  sortMenuButton_->addTarget(this, TouchUpInside, [this](Control&) { handleSort(); });
  listMenuButton_ = ImageButton(Rect(250, 12, 21, 21), "pre_button_list.png");
  listMenuButton_->addTarget(this, TouchUpInside, [this](Control&) { handleShow(); });
  editMenuButton_ = ImageButton(Rect(285, 12, 21, 21), "pre_button_edit.png");
  editMenuButton_->addTarget(this, TouchUpInside, [this](Control&) { editButtonClick(); });
  topBar->addSubview(sortMenuButton_);
  topBar->addSubview(listMenuButton_);
  topBar->addSubview(editMenuButton_);
  view()->addSubview(topBar);

  // For a view 568 high the grid is 458 high and runs from 45 to 503, leaving 65 below it.
  innerCollectionView_ = View::make<CollectionView>(Rect(0, 45, 320, viewHeight - 110));
  innerCollectionView_->setBackgroundColor(kBarGray);
  innerCollectionView_->setAlwaysBounceVertical(true);
  innerCollectionView_->registerCellFactory(kCellId, [] {
    return std::static_pointer_cast<CollectionViewCell>(std::make_shared<LocalCollectionListCell>());
  });
  innerCollectionView_->setItemSize(Size(90, 112));
  // Together with the item size this gives three tiles a row: 320 less 20 on either side is 280,
  // which is 3 × 90 plus two gaps of 5.
  innerCollectionView_->setSectionInset(EdgeInsets(10, 20, 10, 20));
  innerCollectionView_->setMinimumInteritemSpacing(5);
  innerCollectionView_->setMinimumLineSpacing(10);
  innerCollectionView_->setDataSource(this);
  innerCollectionView_->setDelegate(this);
  innerCollectionView_->setHidden(true);
  view()->addSubview(innerCollectionView_);

  const double h = windowHeight();
  footBgView_ = kvshelf::MakeEditBar(h);
  deleteMenuButton_ = kvshelf::MakeDeleteButton(Rect(50, 6, 90, 30));
  deleteMenuButton_->addTarget(this, TouchUpInside, [this](Control&) { deleteButtonClick(); });
  movetoMenuButton_ = ImageButton(Rect(175, 6, 90, 30), "pre_button_grey_big.png");
  movetoMenuButton_->setTitle("移动至");
  movetoMenuButton_->setTitleColor(Color::gray());
  movetoMenuButton_->addTarget(this, TouchUpInside, [this](Control&) { movetoButtonClick(); });
  footBgView_->addSubview(deleteMenuButton_);
  footBgView_->addSubview(movetoMenuButton_);
  view()->addSubview(footBgView_);
  // The screen starts outside edit mode, so the bar is sent to its hidden place at once.
  toggleFootBgView(false);

  // Added last, so that the spinner lies above the grid.
  activityView_ = View::make<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  activityView_->setFrame(Rect(0, 0, 320, viewHeight - 110));
  activityView_->setBackgroundColor(Color::clear());
  view()->addSubview(activityView_);
}

// Runs on the first appearance and again on each return from a pushed screen, which is why the
// category is read anew here and not in viewDidLoad.
void KVLocalBookStoreViewController::viewDidAppear(bool animated) {
  KVNuvraBaseViewController::viewDidAppear(animated);
  innerCollectionView_->setContentOffset(Point(0, 0));
  innerCollectionView_->setHidden(false);
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  std::map<std::string, std::string> cate = defaults.GetStringMap(kDefaultCateKey);
  // The test is on the key, not on the map's content: only when no choice was ever saved does the
  // shelf fall back to this category.
  if (!defaults.Has(kDefaultCateKey)) cate = {{"cateid", "2"}, {"title", "书架下载"}};
  auto title = cate.find("title");
  // A saved choice without a title is ignored as a whole: both the button's text and the category
  // stay as they were.
  if (title != cate.end()) {
    tilteMenuButton_->setTitle(title->second + "▿");
    // A missing "cateid" is an empty text here, which IntOf turns into 0, the reading history.
    int id = IntOf(cate["cateid"]);
    if (id != defaultCateId_) defaultCateId_ = id;
  }
  loadDatas();
}

// Works out each key once, sorts pairs of key and old index, and then moves the rows into that
// order. The pinyin conversion so runs once per row and not in every comparison.
void KVLocalBookStoreViewController::sortbyName(std::vector<BookDbDictionary>& rows, bool descending) {
  // The first byte of the first converted character; equal bytes keep the database's order.
  std::vector<std::pair<unsigned char, size_t>> keys;
  keys.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // A title that converts to nothing gets key 0, first when ascending and last when descending.
    // Bytes are compared, so 'Z' (90) comes before 'a' (97), and the unsigned cast puts bytes from
    // 0x80 up after the ASCII letters.
    std::string initial = POAPinyin::Convert(ZezizeBookDatabase::stringValue(rows[i], "title"));
    keys.emplace_back(initial.empty() ? 0 : static_cast<unsigned char>(initial[0]), i);
  }
  // Descending needs its own strict comparison. Negating the ascending one would call equal keys
  // "before" each other, which std::stable_sort does not allow, and reversing an ascending result
  // would turn the ties around.
  std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
    return descending ? a.first > b.first : a.first < b.first;
  });
  std::vector<BookDbDictionary> sorted;
  sorted.reserve(rows.size());
  // Each index occurs once in keys, so no row is read after it was moved out, and rows is replaced
  // right afterwards.
  for (const auto& k : keys) sorted.push_back(std::move(rows[k.second]));
  rows = std::move(sorted);
}

// Same scheme as sortbyName, with text keys: "2024-03-05 08:09:10" stands before "2024-03-04
// 23:59:59" because its day is greater at the tenth character. Rows with an empty key come last.
void KVLocalBookStoreViewController::sortbyLastReadingTime(std::vector<BookDbDictionary>& rows) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) keys.emplace_back(ReadingTimeKey(rows[i]), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<BookDbDictionary> sorted;
  sorted.reserve(rows.size());
  for (const auto& k : keys) sorted.push_back(std::move(rows[k.second]));
  rows = std::move(sorted);
}

// A positive category id lists that group, narrowed by keyWork_ and sorted by name. Id 0 lists the
// reading history, where neither the search word nor sortType_ has an effect.
void KVLocalBookStoreViewController::loadDatas() {
  activityView_->startAnimating();
  // Emptied first, so a negative id, which neither branch handles, gives an empty shelf and not
  // the books shown before.
  items_.clear();
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  if (defaultCateId_ > 0) {
    editMenuButton_->setEnabled(true);
    std::vector<BookDbDictionary> rows = db->getBooksFromGroup(defaultCateId_, keyWork_);
    sortbyName(rows, sortType_);
    items_ = std::move(rows);
  } else if (defaultCateId_ == 0) {
    // The history cannot be edited, so none of its books can be ticked for deleting or moving from
    // there. The branch above switches the button on again for a real category.
    editMenuButton_->setEnabled(false);
    std::vector<BookDbDictionary> rows = db->getHistoryList();
    sortbyLastReadingTime(rows);
    items_ = std::move(rows);
  }
  // The grid takes its count and its cells from items_, so the reload has to follow the filling.
  innerCollectionView_->reloadData();
  activityView_->stopAnimating();
}

// Nothing is handed back directly: the manager saves the choice under kDefaultCateKey and pops
// itself, and viewDidAppear picks it up.
void KVLocalBookStoreViewController::menuClick() {
  auto manager = std::make_shared<KVLocalCategoryManagerViewController>();
  manager->setTitle("我的书架");
  if (NavigationController* nav = navigationController()) nav->pushViewController(manager, true);
}

// True means descending. The rows are read from the database again, so equal letters keep its
// order in both directions.
void KVLocalBookStoreViewController::handleSort() {
  sortType_ = !sortType_;
  loadDatas();
}

// Item size and cell layout have to change together: the size is set here, and the reload passes
// isListType_ on to each cell in cellForItemAtIndexPath.
void KVLocalBookStoreViewController::handleShow() {
  isListType_ = !isListType_;
  innerCollectionView_->setItemSize(isListType_ ? Size(300, 112) : Size(90, 112));
  loadDatas();
}

// Hides the title button and disables the sort, list and edit buttons, so that category, order and
// layout stay put while books are ticked. The reload makes the cells show their edit state, and
// baseDoneButton reverses these steps.
void KVLocalBookStoreViewController::editButtonClick() {
  isEditEnable_ = true;
  tilteMenuButton_->setHidden(true);
  setMenuToEditEnable(false);
  innerCollectionView_->reloadData();
  configDoneItem();
}

void KVLocalBookStoreViewController::baseDoneButton() {
  isEditEnable_ = false;
  tilteMenuButton_->setHidden(false);
  setMenuToEditEnable(true);
  // Cleared before the reload, because the cells take their tick from this map and would otherwise
  // show it again.
  opratetionData_.clear();
  innerCollectionView_->reloadData();
  navigationItem().setRightBarButtonItem(nullptr);
}

// The top buttons and the edit bar are opposites: false disables the three buttons and shows the
// bar, true does the reverse.
void KVLocalBookStoreViewController::setMenuToEditEnable(bool enable) {
  sortMenuButton_->setEnabled(enable);
  listMenuButton_->setEnabled(enable);
  editMenuButton_->setEnabled(enable);
  toggleFootBgView(!enable);
}

void KVLocalBookStoreViewController::toggleFootBgView(bool show) {
  kvshelf::SlideEditBar(footBgView_, windowHeight(), show);
}

void KVLocalBookStoreViewController::searchBarSearchButtonClicked() {
  if (!searchBar_->text().empty()) {
    activityView_->startAnimating();
    searchBar_->resignFirstResponder();
    // Set before the reload, since loadDatas passes this word to the query.
    keyWork_ = searchBar_->text();
  }
  loadDatas();
}

bool KVLocalBookStoreViewController::textFieldShouldReturn(TextField& tf) {
  if (&tf == searchBar_.get()) searchBarSearchButtonClicked();
  return true;
}

// Closing the keyboard without searching drops the filter when the text no longer matches it.
// After a search for "abc", a tap on the bar with "abc" still in the field keeps the results,
// while "ab" in the field brings back the whole category.
void KVLocalBookStoreViewController::hideKeyboard() {
  view()->endEditing(true);
  if (!keyWork_ || *keyWork_ != searchBar_->text()) {
    keyWork_.reset();
    loadDatas();
  }
}

// Ticking a book twice leaves one entry, and erasing an id that is not in the map does nothing.
void KVLocalBookStoreViewController::cellDidSelect(int bookID, const std::string& title, bool check) {
  if (check) {
    opratetionData_[bookID] = title;
  } else {
    opratetionData_.erase(bookID);
  }
}

// Only asks; the deleting starts in alertViewClickedButtonAtIndex. The book named is the one with
// the lowest file id, not the one ticked first: ticking 7 and then 3 names book 3 and gives the
// number 2.
void KVLocalBookStoreViewController::deleteButtonClick() {
  if (opratetionData_.empty()) return;
  const std::string& first = opratetionData_.begin()->second;
  std::string message;
  if (opratetionData_.size() == 1) {
    message = "您是否删除'" + first + "'?";
  } else {
    message = "您是否删除'" + first + "' 在内的" + std::to_string(opratetionData_.size()) + "本图书?";
  }
  // An earlier alert may still be alive, so it is detached before its pointer is replaced and can
  // no longer report to this screen.
  if (alert_) alert_->setDelegate(nullptr);
  alert_ = AlertView::create("温馨提醒", message, "确定", {"点错了！"});
  alert_->setDelegate(this);
  alert_->show();
}

// Index 0 is the confirming button. An answer from an alert other than the current one is dropped,
// and another index leaves the selection as it is.
void KVLocalBookStoreViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
  if (&alert != alert_.get()) return;
  if (index == 0 && !opratetionData_.empty()) deleteSelectedBooks();
}

// File and cover names come from items_, so it must still hold the selected books. An id not found
// there loses only its database row.
void KVLocalBookStoreViewController::deleteSelectedBooks() {
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  std::vector<int> ids;
  for (const auto& [id, title] : opratetionData_) {
    (void)title;
    ids.push_back(id);
    // Goes from the back, so that erasing a row does not shift those still to be visited. The test
    // comes before the decrement, so three rows give 2, 1, 0 and an empty list ends at once
    // without wrapping below zero.
    for (size_t i = items_.size(); i-- > 0;) {
      const BookDbDictionary& row = items_[i];
      if (row.empty() || ZezizeBookDatabase::intValue(row, "fileID") != id) continue;
      const std::string filePath = ZezizeBookDatabase::stringValue(row, "filePath");
      const std::string path = bookFilePath(filePath);
      if (!path.empty()) {
        // The queue is asked by the MD5 of the bare filePath text, not of the full path.
        queue->removeRequest(PLOV_CommonStuff::md5(filePath));
        // The queue keeps no entry for books it has forgotten: their file goes here.
        if (PLOV_CommonStuff::isPathExist(path)) PLOV_CommonStuff::removeFile(path);
      }
      // Stands outside the path check, so a book whose filePath was refused still loses its cover.
      const std::string cover = BookCoverPath(ZezizeBookDatabase::stringValue(row, "IDentifier"));
      if (!cover.empty() && PLOV_CommonStuff::isPathExist(cover)) PLOV_CommonStuff::removeFile(cover);
      // Has to be the last step: row refers into items_ and is invalid from here on.
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // Gets all selected ids, also those whose path was refused, so such a book leaves the shelf
  // while its file stays.
  ZezizeBookDatabase::shareZezizeBookDatabase()->removeFiles(ids);
  // The deleted books are gone: nothing of them may stay selected for a later move.
  opratetionData_.clear();
  innerCollectionView_->reloadData();
}

// Passes on only the file ids, in ascending order, and leaves the move to the picker. The shelf
// shows the result when it appears again.
void KVLocalBookStoreViewController::cateMoveLogic() {
  if (opratetionData_.empty()) return;
  std::vector<int> ids;
  for (const auto& entry : opratetionData_) ids.push_back(entry.first);
  auto picker = std::make_shared<KVLocalCategorySelectViewController>();
  picker->setFileIDArray(ids);
  picker->setTitle("移动至...");
  if (NavigationController* nav = navigationController()) nav->pushViewController(picker, true);
}

int KVLocalBookStoreViewController::numberOfItemsInSection(CollectionView& cv, int section) {
  (void)cv;
  (void)section;
  return static_cast<int>(items_.size());
}

CollectionViewCellPtr KVLocalBookStoreViewController::cellForItemAtIndexPath(CollectionView& cv,
                                                                             const IndexPath& ip) {
  CollectionViewCellPtr base = cv.dequeueReusableCell(kCellId, ip);
  auto cell = std::dynamic_pointer_cast<LocalCollectionListCell>(base);
  if (!cell) return base;
  cell->setListTypeEnable(isListType_);
  cell->setEditEnable(isEditEnable_);
  cell->setClipsToBounds(true);
  cell->setBackgroundColor(Color::clear());
  // A pointer lets an index outside items_ and an empty row share one way out: a hidden cell that
  // reports to nobody.
  const BookDbDictionary* row =
      ip.row >= 0 && size_t(ip.row) < items_.size() ? &items_[size_t(ip.row)] : nullptr;
  if (!row || row->empty()) {
    cell->setCellDelegate(nullptr);
    cell->setHidden(true);
    return cell;
  }
  const int id = ZezizeBookDatabase::intValue(*row, "fileID");
  // A reused cell shows what the selection holds for its new book, telling nobody.
  cell->setCellDelegate(nullptr);
  cell->checkBox()->setChecked(opratetionData_.count(id) != 0);
  // Attached only after the box is set. setBookID comes later still, so a report sent before this
  // point could carry the id of the book the cell showed earlier.
  cell->setCellDelegate(this);
  const std::string identifier = ZezizeBookDatabase::stringValue(*row, "IDentifier");
  cell->setCoverName(BookCoverPath(identifier));
  cell->setBookID(id);
  cell->setTitle(ZezizeBookDatabase::stringValue(*row, "title"));
  cell->setAuthor(ZezizeBookDatabase::stringValue(*row, "author"));
  cell->setPublisher(ZezizeBookDatabase::stringValue(*row, "publisher"));
  cell->setIdentifier(identifier);
  // A reused cell may still be hidden from the branch above.
  cell->setHidden(false);
  return cell;
}

// Each failed check just ends the call: edit mode, an index out of range, an empty row, a refused
// path or a missing file. The history is written only after all of them, so a book that cannot be
// opened does not enter it.
void KVLocalBookStoreViewController::didSelectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {
  cv.deselectItemAtIndexPath(ip, false);
  if (isEditEnable_) return;
  if (ip.row < 0 || size_t(ip.row) >= items_.size()) return;
  // A copy, so the row stays valid even if items_ is rebuilt during the calls below.
  const BookDbDictionary row = items_[size_t(ip.row)];
  if (row.empty()) return;
  const std::string path = bookFilePath(ZezizeBookDatabase::stringValue(row, "filePath"));
  if (path.empty() || !PLOV_CommonStuff::isPathExist(path)) return;
  const int id = ZezizeBookDatabase::intValue(row, "fileID");
  ZezizeBookDatabase::shareZezizeBookDatabase()->addHistory(id);
  const std::string title = ZezizeBookDatabase::stringValue(row, "title");
  auto reader = std::make_shared<ReadingViewController>("ReadingViewController", "");
  reader->setFileID(id);
  reader->setTitle(title);
  reader->setBookTitle(title);
  reader->setBookPath(path);
  reader->setHidesBottomBarWhenPushed(true);
  if (NavigationController* nav = navigationController()) nav->pushViewController(reader, true);
}
