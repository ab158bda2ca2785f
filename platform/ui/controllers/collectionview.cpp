// Grid layout: per section, as many items per row as fit between the insets with the least
// spacing; the room left over is shared out between them. Recycling works as the table's.
#include "platform/ui/controllers/collectionview.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/ui/controllers/visiblecells.h"

namespace qx::ui {

// Shows a scrolling grid that keeps cells just for the items in view. rebuild() asks the data
// source for counts and turns them into cached item frames; tile() compares those frames with the
// bounds, moves cells that left into a pool keyed by reuse identifier, and fetches cells for items
// that came in. Layout, scrolling and lookups of visible cells all go through tile(). Cells hold a
// raw pointer back to the view and report taps through it, which leads to the selection and
// delegate calls.
CollectionViewCell::CollectionViewCell(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  content_ = std::make_shared<View>(bounds());
  content_->setBackgroundColor(Color::clear());
  content_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  addSubview(content_);
}

void CollectionViewCell::setBackgroundView(ViewPtr v) {
  if (background_) background_->removeFromSuperview();
  background_ = std::move(v);
  // Index 0 keeps it beneath both the content and a selected background that is already showing.
  if (background_) insertSubview(background_, 0);
  setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(ViewPtr v) {
  if (selectedBackground_) selectedBackground_->removeFromSuperview();
  selectedBackground_ = std::move(v);
  updateBackground();
}

void CollectionViewCell::setSelected(bool s) { selected_ = s; updateBackground(); }
void CollectionViewCell::setHighlighted(bool h) { highlighted_ = h; updateBackground(); }

void CollectionViewCell::updateBackground() {
  if (!selectedBackground_) return;
  bool show = selected_ || highlighted_;
  // The superview checks make repeated calls harmless. The view goes in above the plain background
  // when there is one (index 1), otherwise at the bottom (index 0), and in both cases below the
  // content.
  if (show && selectedBackground_->superview() != this) {
    insertSubview(selectedBackground_, background_ ? 1 : 0);
    selectedBackground_->setFrame(bounds());
  } else if (!show && selectedBackground_->superview() == this) {
    selectedBackground_->removeFromSuperview();
  }
}

void CollectionViewCell::prepareForReuse() {
  setSelected(false);
  setHighlighted(false);
}

void CollectionViewCell::layoutSubviews() {
  content_->setFrame(bounds());
  if (background_) background_->setFrame(bounds());
  if (selectedBackground_) selectedBackground_->setFrame(bounds());
}

void CollectionViewCell::touchesBegan(const Touch& t) {
  if (collection_) setHighlighted(true);
  else View::touchesBegan(t);
}

void CollectionViewCell::touchesEnded(const Touch& t) {
  if (!collection_) {
    View::touchesEnded(t);
    return;
  }
  setHighlighted(false);
  // A touch that is lifted outside the cell clears the highlight without selecting.
  if (bounds().contains(t.locationIn(this))) collection_->userTapped(this);
}

void CollectionViewCell::touchesCancelled(const Touch& t) {
  if (collection_) setHighlighted(false);
  else View::touchesCancelled(t);
}

CollectionView::CollectionView(const Rect& frame) : ScrollView(frame) {
  setBackgroundColor(Color::whiteColor());
  setAlwaysBounceVertical(true);
}

CollectionView::~CollectionView() {
  // Cells can outlive this view through other owners; a pointer left in place would send their
  // next touch to a destroyed object.
  for (auto& [ip, c] : visible_) c->collection_ = nullptr;
  for (auto& [id, cells] : pool_)
    for (auto& c : cells) c->collection_ = nullptr;
}

void CollectionView::registerCellFactory(const std::string& identifier, std::function<CollectionViewCellPtr()> f) {
  factories_[identifier] = std::move(f);
}

CollectionViewCellPtr CollectionView::dequeueReusableCell(const std::string& identifier, const IndexPath& ip) {
  (void)ip;
  auto& p = pool_[identifier];
  CollectionViewCellPtr c;
  if (!p.empty()) {
    c = p.back();
    p.pop_back();
    c->prepareForReuse();
    return c;
  }
  // A missing factory, or one that answers null, falls back to a plain cell. The identifier is
  // stamped on the cell so that tile() later returns it to the matching pool.
  auto it = factories_.find(identifier);
  if (it != factories_.end() && it->second) c = it->second();
  if (!c) c = std::make_shared<CollectionViewCell>();
  c->reuseId_ = identifier;
  return c;
}

// Counts come from the frames cached by the last rebuild(), so changes in the data source do not
// show here until reloadData().
int CollectionView::numberOfItemsInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<int>(frames_[section].size());
}

Rect CollectionView::frameForItemAtIndexPath(const IndexPath& ip) const {
  if (ip.row < 0 || ip.row >= numberOfItemsInSection(ip.section)) return Rect();
  return frames_[ip.section][ip.row];
}

void CollectionView::rebuild() {
  frames_.clear();
  builtWidth_ = bounds().width();
  double y = 0;
  const double avail = bounds().width() - sectionInset_.left - sectionInset_.right;
  // A row of n items has n - 1 gaps, so one spacing is added to the width before dividing. For a
  // width of 320, insets of 10, items 90 wide and a spacing of 10: avail is 300, floor(310 / 100)
  // gives 3 per row, the gap grows to 15, and the columns start at 10, 115 and 220. At least one
  // column is kept, and a single column is centred.
  int perRow = itemSize_.width <= 0 ? 1
                                    : std::max(1, static_cast<int>(std::floor((avail + itemSpacing_) /
                                                                               (itemSize_.width + itemSpacing_))));
  double gap = perRow > 1 ? (avail - perRow * itemSize_.width) / (perRow - 1) : 0;
  int sections = dataSource_ ? std::max(0, dataSource_->numberOfSectionsInCollectionView(*this)) : 0;
  for (int s = 0; s < sections; ++s) {
    std::vector<Rect> items;
    int n = std::max(0, dataSource_->numberOfItemsInSection(*this, s));
    y += sectionInset_.top;
    for (int i = 0; i < n; ++i) {
      int row = i / perRow, col = i % perRow;
      double x = perRow > 1 ? sectionInset_.left + col * (itemSize_.width + gap)
                            : sectionInset_.left + (avail - itemSize_.width) / 2;
      items.push_back(Rect(x, y + row * (itemSize_.height + lineSpacing_), itemSize_.width, itemSize_.height));
    }
    // Rounds up: 7 items at 3 per row take 3 rows, with two line spacings between them. An empty
    // section still takes up its top and bottom insets.
    int rows = (n + perRow - 1) / perRow;
    if (rows > 0) y += rows * itemSize_.height + (rows - 1) * lineSpacing_;
    y += sectionInset_.bottom;
    frames_.push_back(std::move(items));
  }
  setContentSize(Size(bounds().width(), y));
}

void CollectionView::reloadData() {
  // Must be set before tile(), which does nothing until the view is loaded.
  loaded_ = true;
  for (auto& [ip, c] : visible_) {
    c->removeFromSuperview();
    pool_[c->reuseId_].push_back(c);
  }
  visible_.clear();
  selected_ = IndexPath(-1, -1);
  rebuild();
  tile();
}

void CollectionView::tile() {
  // The data source and delegate are called below and may ask for visible cells, which calls
  // tile() again; the flag stops that from changing visible_ midway.
  if (!loaded_ || tiling_) return;
  tiling_ = true;
  Rect vis = bounds();
  std::set<IndexPath> want;
  for (int s = 0; s < numberOfSections(); ++s)
    for (int i = 0; i < numberOfItemsInSection(s); ++i)
      if (frames_[s][i].intersects(vis)) want.insert(IndexPath(s, i));
  // Cells that left are pooled before new ones are requested, so the data source can dequeue them
  // in the same pass.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (want.count(it->first)) {
      ++it;
      continue;
    }
    it->second->removeFromSuperview();
    pool_[it->second->reuseId_].push_back(it->second);
    it = visible_.erase(it);
  }
  for (const IndexPath& ip : want) {
    if (visible_.count(ip)) continue;
    CollectionViewCellPtr c = dataSource_->cellForItemAtIndexPath(*this, ip);
    if (!c) c = std::make_shared<CollectionViewCell>();
    c->collection_ = this;
    c->setFrame(frames_[ip.section][ip.row]);
    // Gives a recycled cell the state of its new item, and restores the selection when the
    // selected item scrolls back into view.
    c->setSelected(ip == selected_);
    insertSubview(c, 0);
    visible_[ip] = c;
    if (delegate_) delegate_->willDisplayCell(*this, *c, ip);
  }
  tiling_ = false;
}

void CollectionView::layoutSubviews() {
  // The first layout with a data source loads the data; reloadData() does its own tiling.
  if (!loaded_ && dataSource_) {
    reloadData();
    return;
  }
  if (loaded_ && bounds().width() != builtWidth_) rebuild();
  tile();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
  tile();
  return visiblecells::IndexPaths(visible_);
}

CollectionViewCell* CollectionView::cellForItemAtIndexPath(const IndexPath& ip) {
  tile();
  return visiblecells::Find(visible_, ip);
}

IndexPath CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
  return visiblecells::IndexPathOf(visible_, cell);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
  if (selected_.row < 0) return {};
  return {selected_};
}

void CollectionView::selectItemAtIndexPath(const IndexPath& ip, bool animated) {
  (void)animated;
  if (selected_.row >= 0) deselectItemAtIndexPath(selected_, false);
  // An invalid path leaves selected_ empty. A valid one is recorded even when its cell is off
  // screen, and tile() applies it once the cell appears. Unlike userTapped(), this does not call
  // the delegate.
  if (ip.row < 0 || ip.row >= numberOfItemsInSection(ip.section)) return;
  selected_ = ip;
  if (auto* c = cellForItemAtIndexPath(ip)) c->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool animated) {
  (void)animated;
  if (ip != selected_) return;
  selected_ = IndexPath(-1, -1);
  auto it = visible_.find(ip);
  if (it != visible_.end()) it->second->setSelected(false);
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& ip, bool animated) {
  Rect f = frameForItemAtIndexPath(ip);
  // An out-of-range path answers an empty rectangle and so does not scroll.
  if (f.isEmpty()) return;
  scrollRectToVisible(f, animated);
  tile();
}

void CollectionView::userTapped(CollectionViewCell* cell) {
  IndexPath ip = indexPathForCell(cell);
  if (ip.row < 0) return;
  // Holds the view through the delegate calls, since one of them may drop its last other owner
  // while members are still needed.
  auto keep = weak_from_this().lock();
  if (delegate_ && !delegate_->shouldSelectItemAtIndexPath(*this, ip)) return;
  if (selected_.row >= 0 && selected_ != ip) {
    // The copy is needed because deselectItemAtIndexPath() takes its path by reference and resets
    // selected_ before looking up the cell.
    IndexPath old = selected_;
    deselectItemAtIndexPath(old, false);
    if (delegate_) delegate_->didDeselectItemAtIndexPath(*this, old);
  }
  selected_ = ip;
  cell->setSelected(true);
  if (delegate_) delegate_->didSelectItemAtIndexPath(*this, ip);
}

void CollectionView::contentOffsetDidChange() { tile(); }

}  // namespace qx::ui
