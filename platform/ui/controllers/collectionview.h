// CollectionView: a vertical grid of items of one size with spacing and section insets (the
// flow layout the screens use); cells are made by registered factories and reused as they
// scroll out, like the table's.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controllers/tableview.h"

namespace qx::ui {

class CollectionView;

class CollectionViewCell : public View {
 public:
  explicit CollectionViewCell(const Rect& frame = Rect());
  const char* className() const override { return "CollectionViewCell"; }
  View* contentView() const { return content_.get(); }
  const ViewPtr& backgroundView() const { return background_; }
  void setBackgroundView(ViewPtr v);
  const ViewPtr& selectedBackgroundView() const { return selectedBackground_; }
  void setSelectedBackgroundView(ViewPtr v);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);
  const std::string& reuseIdentifier() const { return reuseId_; }
  virtual void prepareForReuse();
  void layoutSubviews() override;
  void touchesBegan(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void touchesCancelled(const Touch& t) override;

 private:
  friend class CollectionView;
  void updateBackground();
  CollectionView* collection_ = nullptr;
  std::string reuseId_;
  ViewPtr content_, background_, selectedBackground_;
  bool selected_ = false;
  bool highlighted_ = false;
};
using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual int numberOfItemsInSection(CollectionView& cv, int section) = 0;
  virtual CollectionViewCellPtr cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) = 0;
  virtual int numberOfSectionsInCollectionView(CollectionView& cv) { (void)cv; return 1; }
};

class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool shouldSelectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) { (void)cv; (void)ip; return true; }
  virtual void didSelectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) { (void)cv; (void)ip; }
  virtual void didDeselectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) { (void)cv; (void)ip; }
  virtual void willDisplayCell(CollectionView& cv, CollectionViewCell& cell, const IndexPath& ip) {
    (void)cv; (void)cell; (void)ip;
  }
};

/// IndexPath's `row` is the item.
class CollectionView : public ScrollView {
 public:
  explicit CollectionView(const Rect& frame = Rect());
  ~CollectionView() override;
  const char* className() const override { return "CollectionView"; }

  void setDataSource(CollectionViewDataSource* ds) { dataSource_ = ds; }
  /// Borrowed; also the scroll view's delegate. The grid keeps its cells current through the
  /// scroll view's own hooks, whoever hears the scroll calls.
  void setDelegate(CollectionViewDelegate* d) { delegate_ = d; ScrollView::setDelegate(d); }

  Size itemSize() const { return itemSize_; }
  void setItemSize(Size s) { itemSize_ = s; }
  /// Between rows / between items of a row (the least; items spread to fill the row).
  double minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(double s) { lineSpacing_ = s; }
  double minimumInteritemSpacing() const { return itemSpacing_; }
  void setMinimumInteritemSpacing(double s) { itemSpacing_ = s; }
  EdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(const EdgeInsets& e) { sectionInset_ = e; }

  void registerCellFactory(const std::string& identifier, std::function<CollectionViewCellPtr()> factory);
  /// A pooled cell, else a new one from the factory (a plain cell without one).
  CollectionViewCellPtr dequeueReusableCell(const std::string& identifier, const IndexPath& ip);

  void reloadData();
  int numberOfSections() const { return static_cast<int>(frames_.size()); }
  int numberOfItemsInSection(int section) const;
  Rect frameForItemAtIndexPath(const IndexPath& ip) const;
  std::vector<IndexPath> indexPathsForVisibleItems();
  CollectionViewCell* cellForItemAtIndexPath(const IndexPath& ip);
  IndexPath indexPathForCell(const CollectionViewCell* cell) const;
  std::vector<IndexPath> indexPathsForSelectedItems() const;
  void selectItemAtIndexPath(const IndexPath& ip, bool animated);
  void deselectItemAtIndexPath(const IndexPath& ip, bool animated);
  void scrollToItemAtIndexPath(const IndexPath& ip, bool animated);

  void layoutSubviews() override;

 private:
  friend class CollectionViewCell;
  void rebuild();
  void tile();
  void userTapped(CollectionViewCell* cell);
  void contentOffsetDidChange() override;

  CollectionViewDataSource* dataSource_ = nullptr;
  CollectionViewDelegate* delegate_ = nullptr;
  std::vector<std::vector<Rect>> frames_;
  std::map<IndexPath, CollectionViewCellPtr> visible_;
  std::map<std::string, std::vector<CollectionViewCellPtr>> pool_;
  std::map<std::string, std::function<CollectionViewCellPtr()>> factories_;
  IndexPath selected_{-1, -1};
  Size itemSize_{50, 50};
  EdgeInsets sectionInset_;
  double lineSpacing_ = 10;
  double itemSpacing_ = 10;
  double builtWidth_ = -1;
  bool loaded_ = false;
  bool tiling_ = false;
};

}  // namespace qx::ui
