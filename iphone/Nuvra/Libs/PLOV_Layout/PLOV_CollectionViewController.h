// PLOV_CollectionViewController: a screen with a collection view of ten grey squares per
// section, the grid the platform's collection view lays out.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controllers/collectionview.h"
#include "platform/ui/controllers/viewcontroller.h"

/// Main thread.
class PLOV_CollectionViewController : public qx::ui::ViewController,
                                      public qx::ui::CollectionViewDataSource,
                                      public qx::ui::CollectionViewDelegate {
 public:
  static constexpr const char* kCellId = "collectionCell";
  static constexpr int kItemsPerSection = 10;

  ~PLOV_CollectionViewController() override;
  const char* className() const override { return "PLOV_CollectionViewController"; }
  void viewDidLoad() override;

  int numberOfItemsInSection(qx::ui::CollectionView& cv, int section) override;
  qx::ui::CollectionViewCellPtr cellForItemAtIndexPath(qx::ui::CollectionView& cv,
                                                       const qx::ui::IndexPath& ip) override;

  /// Made empty; nothing fills it.
  const std::vector<std::string>& items() const { return items_; }
  qx::ui::CollectionView* innerCollectionView() const { return innerCollectionView_.get(); }

 private:
  std::vector<std::string> items_;
  std::shared_ptr<qx::ui::CollectionView> innerCollectionView_;
};
