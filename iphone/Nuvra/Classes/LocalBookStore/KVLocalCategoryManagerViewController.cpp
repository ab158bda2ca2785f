// KVLocalCategoryManagerViewController: the first row is built once, but its book count of
// the default category follows every refresh, because deleting a category files its books
// there. The default category cannot be locked: it is where every download lands.
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalCategoryManagerViewController.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVShelfEditBar.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

// Runs the category screen. items_[0] is the fixed first row, drawn as plain tiles, and items_[1]
// holds the remaining categories for the collection view. loadDatas fills both once; reLoadDatas
// later renews the second list and only the default category's entry in the first. Taps from both
// kinds of tile arrive in cateDidClick, which saves a choice for the shelf, opens a password
// screen or slides in the add panel. Ticks made in edit mode collect in opratetionData_ until the
// alert confirms the deletion.
constexpr const char* kManagerCellId = "collectionCell";
constexpr double kSlideSeconds = 0.3;
// This group sits in the first row and can be neither given a password nor deleted from here.
constexpr int kDefaultGroup = ZezizeBookDatabase::kDownloadGroup;

int IdOf(const BookDbDictionary& d) { return ZezizeBookDatabase::intValue(d, "groupId"); }
std::string NameOf(const BookDbDictionary& d) { return ZezizeBookDatabase::stringValue(d, "groupName"); }
// There is no separate flag: a category is locked exactly when its stored password is not empty.
bool IsLocked(const BookDbDictionary& d) {
  return !ZezizeBookDatabase::stringValue(d, "groupPassword").empty();
}
std::string CountText(const BookDbDictionary& d) {
  return "共" + std::to_string(ZezizeBookDatabase::intValue(d, "bookCount")) + "本";
}

}  // namespace

// Tiles and controls hold this screen as a raw pointer and may be kept alive by others. The null
// checks cover a screen destroyed before viewDidLoad ran.
KVLocalCategoryManagerViewController::~KVLocalCategoryManagerViewController() {
  if (innerCollectionView_) {
    innerCollectionView_->setDelegate(nullptr);
    innerCollectionView_->setDataSource(nullptr);
  }
  if (addCateInput_) addCateInput_->setDelegate(nullptr);
  if (alert_) alert_->setDelegate(nullptr);
  for (const auto& tile : firstRowTiles_) tile->setCateOpDelegate(nullptr);
}

double KVLocalCategoryManagerViewController::windowHeight() { return kvshelf::WindowHeight(*this); }

// Joins the two database results by group id. A group missing from the counts gets an explicit 0:
// counts of {2: 5} with groups 2 and 7 give 5 and 0.
std::vector<BookDbDictionary> KVLocalCategoryManagerViewController::groupsWithCounts() {
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  std::map<int, int> counts = db->getBooksInGroupCount();
  std::vector<BookDbDictionary> groups = db->getGroupList();
  for (BookDbDictionary& g : groups) {
    auto it = counts.find(IdOf(g));
    g.set("bookCount", it == counts.end() ? 0 : it->second);
  }
  return groups;
}

// The order of the first row counts, because buildFirstRow places its tiles by index.
void KVLocalCategoryManagerViewController::loadDatas() {
  std::vector<BookDbDictionary> groups = groupsWithCounts();
  items_[0].clear();
  items_[1].clear();
  // The ids 0 here and -1 below are markers, not groups of the database; cateDidClick tells these
  // two tiles apart by them.
  items_[0].push_back({{"groupName", std::string(kRecentName)}, {"groupId", 0}});
  for (const BookDbDictionary& g : groups) {
    if (IdOf(g) == kDefaultGroup) items_[0].push_back(g);
  }
  items_[0].push_back({{"groupName", std::string(kAddName)}, {"groupId", -1}});
  for (const BookDbDictionary& g : groups) {
    if (IdOf(g) != kDefaultGroup) items_[1].push_back(g);
  }
  opratetionData_.clear();
}

// Leaves the length and order of items_[0] alone, since firstRowTiles_ is matched to it by index.
// Reloading the collection view is left to the caller.
void KVLocalCategoryManagerViewController::reLoadDatas() {
  std::vector<BookDbDictionary> groups = groupsWithCounts();
  items_[1].clear();
  for (const BookDbDictionary& g : groups) {
    if (IdOf(g) != kDefaultGroup) items_[1].push_back(g);
  }
  refreshFirstRowCounts(groups);
}

void KVLocalCategoryManagerViewController::refreshFirstRowCounts(const std::vector<BookDbDictionary>& groups) {
  for (const BookDbDictionary& g : groups) {
    if (IdOf(g) != kDefaultGroup) continue;
    for (size_t i = 0; i < items_[0].size(); ++i) {
      if (IdOf(items_[0][i]) != kDefaultGroup) continue;
      items_[0][i] = g;
      // No tiles exist until buildFirstRow has run, so the index is checked before use.
      if (i < firstRowTiles_.size()) {
        // A tap hands over the tile's own entry, not the one in items_[0]. Without this line
        // cateDidClick would go on with the old name and password.
        firstRowTiles_[i]->setUserInfo(g);
        firstRowTiles_[i]->setSubTitle(CountText(g));
      }
    }
  }
}

// loadDatas has to come before buildFirstRow, which makes one tile for each entry of items_[0].
void KVLocalCategoryManagerViewController::viewDidLoad() {
  KVNuvraBaseViewController::viewDidLoad();
  needToReload_ = false;
  configBackItem();
  configEditItem();
  loadDatas();
  buildFirstRow();

  const double viewHeight = view()->bounds().size.height;
  // Begins right below the first row, which is 155 high. A view 568 high gives a grid of 348 that
  // ends at 503.
  innerCollectionView_ = View::make<CollectionView>(Rect(0, 155, 320, viewHeight - 220));
  innerCollectionView_->setBackgroundColor(Color::clear());
  innerCollectionView_->setAlwaysBounceVertical(true);
  innerCollectionView_->registerCellFactory(kManagerCellId, [] {
    return std::static_pointer_cast<CollectionViewCell>(std::make_shared<KVLocalCateItemView>());
  });
  innerCollectionView_->setItemSize(Size(100, 150));
  // The side insets leave 310 of the 320 points, enough for three tiles of 100.
  innerCollectionView_->setSectionInset(EdgeInsets(0, 5, 0, 5));
  innerCollectionView_->setMinimumInteritemSpacing(0);
  innerCollectionView_->setMinimumLineSpacing(10);
  innerCollectionView_->setDataSource(this);
  innerCollectionView_->setDelegate(this);
  view()->addSubview(innerCollectionView_);

  const double h = windowHeight();
  footBgView_ = kvshelf::MakeEditBar(h);
  deleteMenuButton_ = kvshelf::MakeDeleteButton(Rect(205, 6, 90, 30));
  deleteMenuButton_->addTarget(this, TouchUpInside, [this](Control&) { deleteButtonClick(); });
  footBgView_->addSubview(deleteMenuButton_);
  view()->addSubview(footBgView_);

  // Starts hidden in its lowered place. With a window 568 high the panel is 464 high and waits at
  // y 464; addCateButtonClick slides it up to 0.
  addCateViewBg_ = View::make<View>(Rect(0, h - 104, 320, h - 104));
  addCateViewBg_->setBackgroundColor(Color::rgb255(236, 236, 236));
  addCateViewBg_->setHidden(true);
  // Fills the panel beneath the input field, so a tap beside the field closes the panel.
  auto closer = View::make<Button>(addCateViewBg_->bounds());
  closer->setBackgroundColor(Color::clear());
  closer->addTarget(this, TouchUpInside, [this](Control&) { hiddenKeyBoard(); });
  addCateViewBg_->addSubview(closer);
  auto inputBg = View::make<ImageView>(Rect(12, 10, 295, 29));
  inputBg->setImage(kvtheme::Image("pre_add_cate_input_bg.png"));
  addCateViewBg_->addSubview(inputBg);
  addCateInput_ = View::make<TextField>(Rect(15, 15, 290, 22));
  addCateInput_->setBackgroundColor(Color::whiteColor());
  addCateInput_->setPlaceholder(kPlaceholder);
  addCateInput_->setDelegate(this);
  addCateViewBg_->addSubview(addCateInput_);
  view()->addSubview(addCateViewBg_);

  toggleFootBgView(false);
}

// Tiles stand 105 apart, so three of them begin at x 5, 110 and 215. Each borrows this screen as
// its delegate until the destructor takes it back.
void KVLocalCategoryManagerViewController::buildFirstRow() {
  firstRowView_ = View::make<View>(Rect(0, 0, 320, 155));
  firstRowView_->setBackgroundColor(Color::clear());
  firstRowTiles_.clear();
  for (size_t i = 0; i < items_[0].size(); ++i) {
    const BookDbDictionary& cate = items_[0][i];
    auto tile = std::make_shared<KVLocalCateItemView>(Rect(5 + 105.0 * double(i), 0, 100, 150));
    tile->setBackgroundColor(Color::clear());
    tile->setCateOpDelegate(this);
    tile->setUserInfo(cate);
    tile->setTitle(NameOf(cate));
    const int id = IdOf(cate);
    if (id == -1) {
      tile->setSubTitle("");
      tile->setImageName("pre_add_cate.png");
    } else {
      // The recent tile has id 0 and no book count of its own, so its second line stays empty.
      tile->setSubTitle(id > 0 ? CountText(cate) : "");
    }
    firstRowView_->addSubview(tile);
    firstRowTiles_.push_back(tile);
  }
  view()->addSubview(firstRowView_);
}

void KVLocalCategoryManagerViewController::viewDidAppear(bool animated) {
  KVNuvraBaseViewController::viewDidAppear(animated);
  // Set when a password screen is opened from edit mode, where the lock may change. Other returns
  // to this screen keep the lists as they are.
  if (needToReload_) {
    needToReload_ = false;
    reLoadDatas();
    innerCollectionView_->reloadData();
  }
}

void KVLocalCategoryManagerViewController::toggleFootBgView(bool show) {
  kvshelf::SlideEditBar(footBgView_, windowHeight(), show);
}

// The first row is not part of the collection view, so the reload gives check boxes only to the
// categories in items_[1].
void KVLocalCategoryManagerViewController::baseEditButton() {
  isEditEnable_ = true;
  toggleFootBgView(true);
  innerCollectionView_->reloadData();
  configDoneItem();
}

void KVLocalCategoryManagerViewController::baseDoneButton() {
  isEditEnable_ = false;
  toggleFootBgView(false);
  opratetionData_.clear();
  innerCollectionView_->reloadData();
  configEditItem();
}

// The saved entry is the only link to the shelf: its key and the names "title" and "cateid" must
// match what KVLocalBookStoreViewController::viewDidAppear reads. The id is stored as text, so
// group 7 becomes "7". It is saved before the pop, because the shelf reads it when it appears.
void KVLocalCategoryManagerViewController::chooseForShelf(const std::string& title, int id, bool animated) {
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  defaults.SetStringMap("defaultCate", {{"title", title}, {"cateid", std::to_string(id)}});
  defaults.Synchronize();
  if (NavigationController* nav = navigationController()) nav->popViewController(animated);
}

// Branches on the id first and on edit mode second. For a real group, edit mode sets or removes
// the password, while otherwise a tap chooses it, after a password check if it is locked. The add
// tile works in both modes, the recent tile only outside edit mode. An entry without a group id is
// ignored, as it would otherwise be open to being read as the history.
void KVLocalCategoryManagerViewController::cateDidClick(const BookDbDictionary& cate) {
  if (cate.empty() || !cate.find("groupId")) return;
  const int id = IdOf(cate);
  NavigationController* nav = navigationController();
  if (id > 0) {
    if (isEditEnable_) {
      if (id == kDefaultGroup) return;  // downloads always land there: it stays open
      auto pass = std::make_shared<LocalPasswordViewController>();
      pass->setGroupID(id);
      pass->setOrgiPassCode(ZezizeBookDatabase::stringValue(cate, "groupPassword"));
      const bool locked = IsLocked(cate);
      pass->setPassCodeStatus(locked ? LocalPasswordViewController::kRemovePassword
                                     : LocalPasswordViewController::kSetPassword);
      pass->setTitle(locked ? "取消密码" : "设置密码");
      // Set before the push, so the lists are renewed on return whether or not the password was
      // changed.
      needToReload_ = true;
      if (nav) nav->pushViewController(pass, true);
    } else if (!IsLocked(cate)) {
      chooseForShelf(NameOf(cate), id, true);
    } else {
      auto pass = std::make_shared<LocalPasswordViewController>();
      pass->setGroupID(id);
      pass->setOrgiPassCode(ZezizeBookDatabase::stringValue(cate, "groupPassword"));
      pass->setPassCodeStatus(LocalPasswordViewController::kVerifyPassword);
      // Only the verifying screen gets this delegate; the choice is then completed in
      // vaildateSucess.
      pass->setVaildateDelegate(this);
      pass->setTitle("输入密码");
      if (nav) nav->pushViewController(pass, true);
    }
  } else if (id == -1) {
    addCateButtonClick();
  } else if (id == 0 && !isEditEnable_) {
    chooseForShelf(kRecentName, 0, true);
  }
}

// Pops twice: the password screen here, then this screen in chooseForShelf. Both go without
// animation, so that the second does not start during a running transition.
void KVLocalCategoryManagerViewController::vaildateSucess(int groupID) {
  NavigationController* nav = navigationController();
  if (nav) nav->popViewController(false);
  // Both rows: a default category locked before it could no longer be locked still opens.
  for (const auto& row : items_) {
    for (const BookDbDictionary& cate : row) {
      // The test for a positive id keeps the recent and add entries from matching, even for a
      // groupID of 0 or -1.
      if (IdOf(cate) > 0 && IdOf(cate) == groupID) {
        chooseForShelf(NameOf(cate), groupID, false);
        return;
      }
    }
  }
}

// Keyed by name, unlike the shelf's selection. addCateLogic refuses a name already in the lists,
// which keeps the names added here distinct.
void KVLocalCategoryManagerViewController::cateCheckBoxDidSelect(const BookDbDictionary& cate, bool isCheck) {
  if (isCheck) {
    opratetionData_[NameOf(cate)] = IdOf(cate);
  } else {
    opratetionData_.erase(NameOf(cate));
  }
}

// The map is ordered by name, so the category named in the question is the first by byte order,
// not the first one ticked.
void KVLocalCategoryManagerViewController::deleteButtonClick() {
  if (opratetionData_.empty()) return;
  const std::string& first = opratetionData_.begin()->first;
  std::string message = opratetionData_.size() == 1
                            ? "您是否删除'" + first + "'?"
                            : "您是否删除'" + first + "' 在内的" +
                                  std::to_string(opratetionData_.size()) + "个分类?";
  if (alert_) alert_->setDelegate(nullptr);
  alert_ = AlertView::create("温馨提醒", message, "确定", {"点错了！"});
  alert_->setDelegate(this);
  alert_->show();
}

void KVLocalCategoryManagerViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
  if (&alert != alert_.get() || index != 0 || opratetionData_.empty()) return;
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  for (const auto& entry : opratetionData_) {
    // Only ids above the default group reach the database, so the default category and the markers
    // 0 and -1 are never removed here.
    if (entry.second > kDefaultGroup) db->removeGroup(entry.second);
  }
  reLoadDatas();
  innerCollectionView_->reloadData();
}

// Shows the panel before the slide starts and sets up the navigation bar only when it has ended.
// The animation holds the panel by shared pointer, so that part does not depend on this screen.
void KVLocalCategoryManagerViewController::addCateButtonClick() {
  addCateViewBg_->setHidden(false);
  Rect f = addCateViewBg_->frame();
  std::shared_ptr<View> panel = addCateViewBg_;
  // The screen may be gone when the slide ends.
  std::weak_ptr<ViewController> weak = weak_from_this();
  View::animate(kSlideSeconds, [panel, f] { panel->setFrame(Rect(0, 0, f.size.width, f.size.height)); },
                [this, weak](bool) {
                  // Has to stay the first statement: `this` is captured as a raw pointer, and only
                  // a successful lock shows that the screen still exists.
                  if (!weak.lock()) return;
                  addCateInput_->becomeFirstResponder();
                  navigationItem().setHidesBackButton(true);
                  // The panel takes over the navigation bar while it is open; hiddenKeyBoard puts
                  // the back and edit items in again.
                  navigationItem().setLeftBarButtonItem(nullptr);
                  navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
                      kDoneTitle, BarButtonItem::Style::Done, [this](BarButtonItem&) { addCateDone(); }));
                });
}

// The Done item and the keyboard's return key take the same path.
void KVLocalCategoryManagerViewController::addCateDone() { textFieldShouldReturn(*addCateInput_); }

bool KVLocalCategoryManagerViewController::textFieldShouldReturn(TextField& tf) {
  (void)tf;
  // Comes before hiddenKeyBoard, which empties the field at the end of its slide. The panel closes
  // even when no category was added.
  addCateLogic();
  hiddenKeyBoard();
  return true;
}

// Adds nothing, without a message, when the name is empty or taken or the database gives no
// positive id. Both lists are searched, so the titles of the recent and add tiles cannot be used
// either.
void KVLocalCategoryManagerViewController::addCateLogic() {
  const std::string name = addCateInput_->text();
  if (name.empty()) return;
  for (const auto& row : items_) {
    for (const BookDbDictionary& cate : row) {
      if (NameOf(cate) == name) return;
    }
  }
  const int id = ZezizeBookDatabase::shareZezizeBookDatabase()->addGroup(name);
  if (id <= 0) return;
  // Carries the same fields the tiles read from a loaded group, so no new database query is
  // needed. The empty password marks it as unlocked.
  items_[1].push_back({{"groupName", name}, {"groupId", id}, {"bookCount", 0},
                       {"groupPassword", std::string()}});
  innerCollectionView_->reloadData();
}

// Moves the panel down by its own height, from y 0 to y 464 for a panel 464 high. Hiding it and
// clearing the text wait for the end of the slide.
void KVLocalCategoryManagerViewController::hiddenKeyBoard() {
  view()->endEditing(true);
  Rect f = addCateViewBg_->frame();
  std::shared_ptr<View> panel = addCateViewBg_;
  View::animate(kSlideSeconds,
                [panel, f] { panel->setFrame(Rect(0, f.size.height, f.size.width, f.size.height)); },
                [this, weak = weak_from_this()](bool) {
                  if (!weak.lock()) return;
                  addCateViewBg_->setHidden(true);
                  addCateInput_->setText("");
                  configBackItem();
                  configEditItem();  // in edit mode too: a tap on it only shows Done again
                });
}

void KVLocalCategoryManagerViewController::textFieldDidEndEditing(TextField& tf) {
  if (tf.text().empty()) tf.setPlaceholder(kPlaceholder);
}

int KVLocalCategoryManagerViewController::numberOfItemsInSection(CollectionView& cv, int section) {
  (void)cv;
  (void)section;
  // Counts only the second list; the first row has its own tiles outside the collection view.
  return static_cast<int>(items_[1].size());
}

CollectionViewCellPtr KVLocalCategoryManagerViewController::cellForItemAtIndexPath(CollectionView& cv,
                                                                                   const IndexPath& ip) {
  CollectionViewCellPtr base = cv.dequeueReusableCell(kManagerCellId, ip);
  auto cell = std::dynamic_pointer_cast<KVLocalCateItemView>(base);
  // An index outside the list gives back the cell as it was dequeued, without touching items_[1].
  if (!cell || ip.row < 0 || size_t(ip.row) >= items_[1].size()) return base;
  const BookDbDictionary& cate = items_[1][size_t(ip.row)];
  // Unchecking a reused tile tells of the category it showed before, which leaves the
  // selection as the boxes show it.
  cell->setCateOpDelegate(this);
  cell->setEditEnable(isEditEnable_);
  cell->setUserInfo(cate);
  cell->setTitle(NameOf(cate));
  cell->setSubTitle(CountText(cate));
  // Called for unlocked categories too, since a reused tile may still be dimmed and show the lock
  // of an earlier one.
  cell->setLockStatus(IsLocked(cate), isEditEnable_);
  cell->setBackgroundColor(Color::clear());
  return cell;
}
