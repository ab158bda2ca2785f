// PLOV_ListLayoutManager: the window of laid-out items is the visible rows widened by one
// row at each end. Views leaving it, and views of indices beyond a smaller item count after
// reload, go to the reuse list, so no stale item stays on screen.
#include "iphone/Nuvra/Libs/PLOV_Layout/PLOV_ListLayoutManager.h"

#include <algorithm>
#include <cmath>

using namespace qx::ui;

// The object is its own scroll delegate, so a subclass receives scroll callbacks by overriding the
// delegate methods.
PLOV_ListLayoutManager::PLOV_ListLayoutManager(const Rect& frame) : ScrollView(frame) {
  setAutoresizingMask(FlexibleWidth);
  initVars();
  setDelegate(this);
}

void PLOV_ListLayoutManager::initVars() {
  subviewsContainer_.clear();
  reuseableContainer_.clear();
}

// Without a data source, or with a negative count, the list is empty, so callers can size slots
// from the result directly.
int PLOV_ListLayoutManager::itemCount() {
  return datasourse ? std::max(0, datasourse->numberOfListItem(*this)) : 0;
}

double PLOV_ListLayoutManager::itemWidth() {
  return datasourse ? datasourse->itemOfWidth(*this) : 40;
}

double PLOV_ListLayoutManager::itemHeight() {
  return datasourse ? datasourse->itemOfHeight(*this) : 40;
}

int PLOV_ListLayoutManager::columns() {
  if (style != kGrid) return 1;
  const double pitch = itemWidth() + itemWidthSpace;
  if (pitch <= 0) return 1;
  // One gap is taken off first because a gap also precedes the first column: width 320, items 100
  // wide and gap 5 give (320 - 5) / 105 = 3 columns.
  const double cols = std::floor((bounds().width() - itemWidthSpace) / pitch);
  return cols < 1 ? 1 : static_cast<int>(cols);
}

ViewPtr PLOV_ListLayoutManager::dequeueReusableItemView() {
  if (reuseableContainer_.empty()) return nullptr;
  ViewPtr v = reuseableContainer_.back();
  reuseableContainer_.pop_back();
  return v;
}

void PLOV_ListLayoutManager::recalsize() {
  if (isPage) return;
  const int n = itemCount();
  // Slots only grow here; shrinking is left to layoutItems, which must first retire the views in
  // the surplus slots.
  if (static_cast<int>(subviewsContainer_.size()) < n) subviewsContainer_.resize(n);
  // Rounds up so a partial last row counts: 7 items in 3 columns make (7 + 2) / 3 = 3 rows.
  const int rows = style == kGrid ? (n + columns() - 1) / columns() : n;
  const double h = rows > 0 ? rows * itemHeight() + (rows - 1) * itemHeightSpace : 0;
  setContentSize(Size(bounds().width(), h));
}

PLOV_ListLayoutManager::Range PLOV_ListLayoutManager::getRange() {
  if (isPage) return {};
  const int n = itemCount();
  const double pitch = itemHeight() + itemHeightSpace;
  if (pitch <= 0) return {0, n};
  const int visibleRows = static_cast<int>(std::ceil(bounds().height() / pitch));
  int firstRow = 0;
  const double offset = contentOffset().y;
  // Rounding up skips a row that is partly scrolled off: offset 50 with pitch 40 gives row 2 while
  // row 1 still shows. The extra row layoutItems adds before the range covers it.
  if (offset > 0) firstRow = static_cast<int>(std::ceil(offset / pitch));
  if (style == kList) {
    if (n > visibleRows) {
      // Scrolling past the end keeps a full window: with 10 items and 3 visible rows, the first
      // row stops at 7.
      firstRow = std::clamp(firstRow, 0, n - visibleRows);
      return {firstRow, visibleRows};
    }
    return {0, n};
  }
  if (style == kGrid) {
    const int cols = columns();
    const int rows = (n + cols - 1) / cols;
    if (rows > visibleRows) {
      firstRow = std::clamp(firstRow, 0, rows - visibleRows);
      const int start = firstRow * cols;
      const int end = std::min(start + visibleRows * cols, n);
      return {start, end - start};
    }
    return {0, n};
  }
  return {};
}

int PLOV_ListLayoutManager::getStartIndex(int start, int itemPerCount) const {
  return std::max(0, start - itemPerCount);
}

// Takes an exclusive end and returns an inclusive index: range (2, 3) in a list passes 5 and
// yields 6, capped at the last item.
int PLOV_ListLayoutManager::getEndIndex(int end, int itemPerCount, int total) const {
  return std::min(total - 1, end + itemPerCount);
}

void PLOV_ListLayoutManager::didMoveToSuperview() {
  ScrollView::didMoveToSuperview();
  recalsize();
}

void PLOV_ListLayoutManager::reload() {
  recalsize();
  setNeedsLayout();
}

void PLOV_ListLayoutManager::freshAndReload() {
  // Slots are dropped without retire, so these views do not enter the reuse list and the data
  // source is asked again for each index laid out.
  subviewsContainer_.clear();
  removeAllSubviews();
  reload();
}

void PLOV_ListLayoutManager::retire(size_t index) {
  ViewPtr v = std::move(subviewsContainer_[index]);
  subviewsContainer_[index] = nullptr;
  if (!v) return;
  v->removeFromSuperview();
  reuseableContainer_.push_back(std::move(v));
}

void PLOV_ListLayoutManager::layoutSubviews() {
  ScrollView::layoutSubviews();
  layoutItems();
}

void PLOV_ListLayoutManager::layoutItems() {
  const int n = itemCount();
  // Views of indices the data source no longer has.
  for (size_t i = static_cast<size_t>(n); i < subviewsContainer_.size(); ++i) retire(i);
  if (static_cast<int>(subviewsContainer_.size()) > n) subviewsContainer_.resize(n);
  if (n < 1) return;
  if (static_cast<int>(subviewsContainer_.size()) < n) subviewsContainer_.resize(n);
  const Range r = getRange();
  const int perRow = columns();
  const int first = getStartIndex(r.location, perRow);
  const int last = getEndIndex(r.location + r.length, perRow, n);
  // Going upward through the indices retires views above the window before lower slots are filled,
  // so masterView can dequeue them in the same pass.
  for (int i = 0; i < n; ++i) {
    if (i < first || i > last) {
      retire(static_cast<size_t>(i));
    } else {
      layoutSubviewAtIndex(i);
    }
  }
}

void PLOV_ListLayoutManager::layoutSubviewAtIndex(int index) {
  if (!datasourse || index < 0 || index >= static_cast<int>(subviewsContainer_.size())) return;
  // A filled slot keeps its view and only its frame is updated; a plain reload therefore does not
  // ask again for items still in the window.
  if (!subviewsContainer_[index]) {
    ViewPtr v = datasourse->masterView(*this, index);
    if (v) {
      subviewsContainer_[index] = v;
      v->setTag(index + kTagBase);
      addSubview(v);
    }
  }
  View* v = subviewsContainer_[index].get();
  if (!v || v->superview() != this) return;
  const double w = itemWidth(), h = itemHeight();
  const double pitch = h + itemHeightSpace;
  if (style == kGrid) {
    const int cols = columns();
    const int c = index % cols, r = index / cols;
    // Index 7 in 3 columns is column 1, row 2; with width 100 and gap 5, x is 5 + 105 = 110.
    v->setFrame(Rect(std::floor(itemWidthSpace + c * (w + itemWidthSpace)), std::floor(r * pitch), w, h));
  } else {
    v->setFrame(Rect(0, index * pitch, w, h));
  }
}
