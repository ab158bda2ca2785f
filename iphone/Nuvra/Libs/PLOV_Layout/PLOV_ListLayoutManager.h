// PLOV_ListLayoutManager: a scroll view that lays out item views in one column (list) or
// several (grid) from a data source, keeps views only for the items near the visible part
// and hands views that scroll away to a reuse list.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/scrollview.h"

class PLOV_ListLayoutManager;

/// Every call is optional: the defaults are what the manager assumes when the data source
/// does not answer. Borrowed.
class ListDataSourse {
 public:
  virtual int numberOfListItem(PLOV_ListLayoutManager& manager) { (void)manager; return 0; }
  virtual double itemOfHeight(PLOV_ListLayoutManager& manager) { (void)manager; return 40; }
  virtual double itemOfWidth(PLOV_ListLayoutManager& manager) { (void)manager; return 40; }
  /// The view for an index, typically from dequeueReusableItemView; null shows nothing.
  virtual qx::ui::ViewPtr masterView(PLOV_ListLayoutManager& manager, int index) {
    (void)manager; (void)index; return nullptr;
  }

 protected:
  ~ListDataSourse() = default;
};

/// Main thread. The owner calls reload() after every change of the item count.
class PLOV_ListLayoutManager : public qx::ui::ScrollView, public qx::ui::ScrollViewDelegate {
 public:
  enum Style { kList = 0, kGrid = 1 };
  static constexpr int kTagBase = 100;  // an item's view carries index + kTagBase

  struct Range {
    int location = 0;
    int length = 0;
  };

  explicit PLOV_ListLayoutManager(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "PLOV_ListLayoutManager"; }

  bool isPage = false;
  ListDataSourse* datasourse = nullptr;
  int style = kList;
  float itemWidthSpace = 0;   // grid: between columns and before the first
  float itemHeightSpace = 0;  // between rows

  /// The most recently queued view, taken off the reuse list; null when it is empty.
  qx::ui::ViewPtr dequeueReusableItemView();
  /// The items of the visible part: (first, count).
  Range getRange();
  /// Grows the slot list to the item count and sets the content size.
  void recalsize();
  int getStartIndex(int start, int itemPerCount) const;
  int getEndIndex(int end, int itemPerCount, int total) const;
  void reload();
  /// Starts over: empties the slots and removes every subview, then reload().
  virtual void freshAndReload();
  void layoutSubviews() override;
  void layoutSubviewAtIndex(int index);

  /// Grid columns, at least 1 however narrow the view; the list has 1.
  int columns();
  const std::vector<qx::ui::ViewPtr>& subviewsContainer() const { return subviewsContainer_; }
  const std::vector<qx::ui::ViewPtr>& reuseableContainer() const { return reuseableContainer_; }

  void didMoveToSuperview() override;

 protected:
  void contentOffsetDidChange() override { setNeedsLayout(); }
  int itemCount();
  double itemWidth();
  double itemHeight();
  /// The list's item layout pass alone.
  void layoutItems();

 private:
  void initVars();
  void retire(size_t index);

  std::vector<qx::ui::ViewPtr> subviewsContainer_;  // null: no view for that index now
  std::vector<qx::ui::ViewPtr> reuseableContainer_;
};
