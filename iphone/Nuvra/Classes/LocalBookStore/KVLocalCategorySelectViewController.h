// KVLocalCategorySelectViewController: picks the category the shelf's selected books move
// to; every category is offered, locked ones too (moving in needs no password).
#pragma once
#include <memory>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVNuvraBaseViewController.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalCateItemView.h"
#include "platform/ui/controllers/collectionview.h"

/// Main thread.
class KVLocalCategorySelectViewController : public KVNuvraBaseViewController,
                                            public qx::ui::CollectionViewDataSource,
                                            public qx::ui::CollectionViewDelegate,
                                            public KVLocalCateItemViewDelegate {
 public:
  KVLocalCategorySelectViewController() = default;
  ~KVLocalCategorySelectViewController() override;
  const char* className() const override { return "KVLocalCategorySelectViewController"; }
  void viewDidLoad() override;

  // Copies the ids and replaces any earlier selection. Set them before the user can tap a tile, as
  // cateDidClick moves whatever is stored at that moment.
  void setFileIDArray(const std::vector<int>& ids) { fileIDArray_ = ids; }
  const std::vector<int>& fileIDArray() const { return fileIDArray_; }
  // Rereads the categories and their counts but does not tell the collection view. A call after
  // viewDidLoad needs a reload of that view as well, or it keeps showing the old tiles and row
  // count.
  void loadDatas();
  void cateDidClick(const BookDbDictionary& cate) override;

  // Valid until the next loadDatas, which replaces the rows.
  const std::vector<BookDbDictionary>& items() const { return items_; }
  qx::ui::CollectionView* innerCollectionView() const { return innerCollectionView_.get(); }

  int numberOfItemsInSection(qx::ui::CollectionView& cv, int section) override;
  qx::ui::CollectionViewCellPtr cellForItemAtIndexPath(qx::ui::CollectionView& cv,
                                                       const qx::ui::IndexPath& ip) override;

 private:
  std::vector<int> fileIDArray_;
  // One row per tile in display order, so an index path's row is the index here. Each row is the
  // database's, with "bookCount" added.
  std::vector<BookDbDictionary> items_;
  std::shared_ptr<qx::ui::CollectionView> innerCollectionView_;
};
