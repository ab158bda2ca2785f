// SegmentedControl: each segment is a background picture and a centred title; dividers sit
// on the seams. Everything is rebuilt from the shared look at layout, so a look set after
// the control was made still applies.
#include "platform/ui/widgets/segmentedcontrol.h"

#include <cmath>

namespace qx::ui {

// Splits the bounds into equal slots, one per title, and marks the selected one by its picture,
// font and colour. The constructor makes the child views once; applyLook then places and styles
// them from this shared Look and selected_, and runs again on selection, frame change and layout.
// A touch is mapped back to a slot by the same division of the width.
SegmentedControl::Look& SegmentedControl::appearance() {
  static Look look;
  return look;
}

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles) : titles_(titles) {
  // Separate loops keep the children in layers: backgrounds are added first, then dividers, then
  // titles.
  for (size_t i = 0; i < titles_.size(); ++i) {
    auto bg = View::make<ImageView>();
    bg->setUserInteractionEnabled(false);
    backgrounds_.push_back(bg);
    addSubview(bg);
  }
  // Starts at 1 because n segments have n - 1 seams; a single title gets no divider.
  for (size_t i = 1; i < titles_.size(); ++i) {
    auto d = View::make<ImageView>();
    d->setUserInteractionEnabled(false);
    dividers_.push_back(d);
    addSubview(d);
  }
  for (const std::string& t : titles_) {
    auto l = View::make<Label>();
    l->setText(t);
    l->setTextAlignment(TextAlignment::Center);
    l->setBackgroundColor(Color::clear());
    l->setUserInteractionEnabled(false);
    labels_.push_back(l);
    addSubview(l);
  }
  applyLook();
}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const {
  if (index < 0 || index >= numberOfSegments()) return std::string();
  return titles_[size_t(index)];
}

Label* SegmentedControl::titleLabel(int index) const {
  if (index < 0 || index >= numberOfSegments()) return nullptr;
  return labels_[size_t(index)].get();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  selected_ = (index >= 0 && index < numberOfSegments()) ? index : kNoSegment;
  applyLook();
}

int SegmentedControl::segmentAtPoint(Point p) const {
  const Rect b = bounds();
  if (titles_.empty() || !b.contains(p) || b.size.width <= 0) return kNoSegment;
  // With three segments in a width of 300, x = 250 gives 250 / 100, so index 2.
  int i = static_cast<int>(std::floor((p.x - b.origin.x) / (b.size.width / double(titles_.size()))));
  // Rounding in the division can yield the segment count itself just inside the right edge.
  return i < numberOfSegments() ? i : numberOfSegments() - 1;
}

void SegmentedControl::setFrame(const Rect& frame) {
  // The base goes first, since applyLook reads the new bounds.
  Control::setFrame(frame);
  applyLook();
}

void SegmentedControl::layoutSubviews() { applyLook(); }

void SegmentedControl::touchesEnded(const Touch& t) {
  const int hit = segmentAtPoint(t.locationIn(this));
  // Handlers run by the base call may release this control, so its life is watched through a weak
  // pointer.
  std::weak_ptr<View> alive = weak_from_this();
  Control::touchesEnded(t);
  // The expiry test must come first, as the others read members. Selection and enabled state are
  // read after the handlers, so their changes count.
  if (alive.expired() || hit == kNoSegment || hit == selected_ || !isEnabled()) return;
  // Selected before sending, so handlers of ValueChanged read the new index.
  setSelectedSegmentIndex(hit);
  sendActions(ValueChanged);
}

void SegmentedControl::applyLook() {
  const Look& look = appearance();
  const double n = double(titles_.size());
  if (n == 0) return;
  const double w = bounds().size.width / n, h = bounds().size.height;
  for (size_t i = 0; i < titles_.size(); ++i) {
    const bool on = int(i) == selected_;
    const Rect slot(w * double(i), 0, w, h);
    backgrounds_[i]->setFrame(slot);
    backgrounds_[i]->setImage(on ? look.selectedBackground : look.normalBackground);
    const TitleLook& title = on ? look.selectedTitle : look.normalTitle;
    labels_[i]->setFrame(slot);
    labels_[i]->setFont(title.font);
    labels_[i]->setTextColor(title.color);
  }
  for (size_t i = 0; i < dividers_.size(); ++i) {
    // Centred on the seam: with slots 100 wide the first divider spans 99.5 to 100.5.
    dividers_[i]->setFrame(Rect(w * double(i + 1) - 0.5, 0, 1, h));
    dividers_[i]->setImage(look.divider);
    dividers_[i]->setHidden(!look.divider);
  }
}

}  // namespace qx::ui
