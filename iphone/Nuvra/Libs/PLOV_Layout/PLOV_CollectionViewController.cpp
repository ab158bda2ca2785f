// PLOV_CollectionViewController: 80-point squares with 20 points around and between them.
#include "iphone/Nuvra/Libs/PLOV_Layout/PLOV_CollectionViewController.h"

using namespace qx::ui;

// The collection view holds pointers back to this screen and is shared, so it may outlive it; they
// are cleared here. It is null if the view never loaded.
PLOV_CollectionViewController::~PLOV_CollectionViewController() {
  if (innerCollectionView_) {
    innerCollectionView_->setDataSource(nullptr);
    innerCollectionView_->setDelegate(nullptr);
  }
}

void PLOV_CollectionViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // The fixed width of 320 fits exactly three columns: 20 + 80 + 20 + 80 + 20 + 80 + 20.
  innerCollectionView_ = View::make<CollectionView>(Rect(0, 0, 320, view()->bounds().height()));
  innerCollectionView_->setItemSize(Size(80, 80));
  innerCollectionView_->setSectionInset(EdgeInsets(20, 20, 20, 20));
  innerCollectionView_->setMinimumInteritemSpacing(20);
  innerCollectionView_->setMinimumLineSpacing(20);
  innerCollectionView_->setBackgroundColor(Color::whiteColor());
  innerCollectionView_->setAlwaysBounceVertical(true);
  innerCollectionView_->setDataSource(this);
  innerCollectionView_->setDelegate(this);
  // Must use the same id as the dequeue in cellForItemAtIndexPath, which relies on this factory
  // for new cells.
  innerCollectionView_->registerCellFactory(kCellId, [] { return std::make_shared<CollectionViewCell>(); });
  view()->addSubview(innerCollectionView_);
}

int PLOV_CollectionViewController::numberOfItemsInSection(CollectionView& cv, int section) {
  (void)cv;
  (void)section;
  // The same for every section; items_ plays no part in the count.
  return kItemsPerSection;
}

CollectionViewCellPtr PLOV_CollectionViewController::cellForItemAtIndexPath(CollectionView& cv,
                                                                            const IndexPath& ip) {
  CollectionViewCellPtr cell = cv.dequeueReusableCell(kCellId, ip);
  // Set on each request, because a dequeued cell may have been used before.
  cell->setBackgroundColor(Color::gray());
  return cell;
}
