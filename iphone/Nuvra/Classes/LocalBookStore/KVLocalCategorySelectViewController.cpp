// KVLocalCategorySelectViewController: a tap moves the books and returns; the shelf reloads
// when it appears again. A move the database refuses keeps the picker and says so.
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalCategorySelectViewController.h"

#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

namespace {
// Registration in viewDidLoad and the dequeue in cellForItemAtIndexPath must use the same id, so
// both take it from here.
constexpr const char* kSelectCellId = "collectionCell";
}

// The collection view holds this screen as a plain pointer and is shared with the view tree, so it
// may outlive the screen; clearing both links keeps it from calling a destroyed object. It is null
// if viewDidLoad never ran.
KVLocalCategorySelectViewController::~KVLocalCategorySelectViewController() {
  if (innerCollectionView_) {
    innerCollectionView_->setDelegate(nullptr);
    innerCollectionView_->setDataSource(nullptr);
  }
}

void KVLocalCategorySelectViewController::viewDidLoad() {
  KVNuvraBaseViewController::viewDidLoad();
  configBackItem();
  // Loaded before the data source is attached, so the collection view's first question about its
  // rows already gets the real number.
  loadDatas();
  innerCollectionView_ = View::make<CollectionView>(Rect(0, 0, 320, view()->bounds().size.height - 66));
  innerCollectionView_->setBackgroundColor(Color::clear());
  innerCollectionView_->setAlwaysBounceVertical(true);
  // Cells must be made as KVLocalCateItemView, since cellForItemAtIndexPath casts them back to
  // that type and leaves any other cell unfilled.
  innerCollectionView_->registerCellFactory(kSelectCellId, [] {
    return std::static_pointer_cast<CollectionViewCell>(std::make_shared<KVLocalCateItemView>());
  });
  // Three tiles fit a row: 320 less the two 5-point insets leaves 310, and three tiles take 300.
  // The spare 10 points cover two gaps, so a minimum spacing above 5 would drop the row to two
  // tiles.
  innerCollectionView_->setItemSize(Size(100, 150));
  innerCollectionView_->setSectionInset(EdgeInsets(0, 5, 0, 5));
  innerCollectionView_->setMinimumInteritemSpacing(0);
  innerCollectionView_->setMinimumLineSpacing(10);
  innerCollectionView_->setDataSource(this);
  innerCollectionView_->setDelegate(this);
  view()->addSubview(innerCollectionView_);
}

void KVLocalCategorySelectViewController::loadDatas() {
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  // All counts are fetched once and merged below, instead of asking the database for each
  // category. A category missing from the map gets 0: with counts {3: 12}, category 3 shows 12 and
  // category 5 shows 0.
  std::map<int, int> counts = db->getBooksInGroupCount();
  items_ = db->getGroupList();
  for (BookDbDictionary& g : items_) {
    auto it = counts.find(ZezizeBookDatabase::intValue(g, "groupId"));
    g.set("bookCount", it == counts.end() ? 0 : it->second);
  }
}

void KVLocalCategorySelectViewController::cateDidClick(const BookDbDictionary& cate) {
  // A tile without a group id names no target, so the tap is ignored without a message; ids below
  // 1 are dropped the same way just after.
  if (cate.empty() || !cate.find("groupId")) return;
  const int id = ZezizeBookDatabase::intValue(cate, "groupId");
  if (id < 1) return;
  // Popping back would tell the shelf the books moved: on failure the picker stays.
  if (!ZezizeBookDatabase::shareZezizeBookDatabase()->updateFileInfo(fileIDArray_, id)) {
    AlertView::create("提示", "移动失败，请稍后再试", "知道了")->show();
    return;
  }
  // Without a navigation controller the move still stands and the screen just stays. The pop comes
  // last because it may release this screen.
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

int KVLocalCategorySelectViewController::numberOfItemsInSection(CollectionView& cv, int section) {
  (void)cv;
  (void)section;
  return static_cast<int>(items_.size());
}

CollectionViewCellPtr KVLocalCategorySelectViewController::cellForItemAtIndexPath(CollectionView& cv,
                                                                                  const IndexPath& ip) {
  CollectionViewCellPtr base = cv.dequeueReusableCell(kSelectCellId, ip);
  auto cell = std::dynamic_pointer_cast<KVLocalCateItemView>(base);
  // Also covers a row asked for after items_ has shrunk; the cell then goes back unfilled, since
  // the collection view still needs one to show.
  if (!cell || ip.row < 0 || size_t(ip.row) >= items_.size()) return base;
  const BookDbDictionary& cate = items_[size_t(ip.row)];
  // Everything is set on each call, because a reused tile still carries the category it showed
  // before.
  cell->setCateOpDelegate(this);
  cell->setUserInfo(cate);
  cell->setTitle(ZezizeBookDatabase::stringValue(cate, "groupName"));
  cell->setSubTitle("共" + std::to_string(ZezizeBookDatabase::intValue(cate, "bookCount")) + "本");
  cell->setBackgroundColor(Color::clear());
  return cell;
}
