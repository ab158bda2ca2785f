// Control: tracking a finger into touch events, and the handler table.
#include "platform/ui/control.h"

#include <algorithm>

namespace qx::ui {

Control::Control(const Rect& frame) : View(frame) {}

void Control::setEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // Clears the flag directly rather than through setHighlighted, so that disabling a pressed
  // control calls stateChanged once, not twice.
  if (!e) highlighted_ = false;
  stateChanged();
}

void Control::setSelected(bool s) {
  if (selected_ == s) return;
  selected_ = s;
  stateChanged();
}

void Control::setHighlighted(bool h) {
  if (highlighted_ == h) return;
  highlighted_ = h;
  stateChanged();
}

unsigned Control::state() const {
  unsigned s = StateNormal;
  if (highlighted_) s |= StateHighlighted;
  if (!enabled_) s |= StateDisabled;
  if (selected_) s |= StateSelected;
  return s;
}

Control::ActionId Control::addTarget(const void* target, unsigned events, Action action) {
  // Id 0 means nothing was registered; real ids start at 1, so removeAction(0) matches no entry.
  if (!action || events == 0) return 0;
  ActionId id = nextId_++;
  entries_.push_back(Entry{id, target, events, std::move(action)});
  return id;
}

void Control::removeAction(ActionId id) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; }),
                 entries_.end());
}

void Control::removeTarget(const void* target, unsigned events) {
  // Clears only the named bits: an entry for TouchDown | TouchUpInside can lose TouchDown and stay
  // for TouchUpInside. Entries left with no bits are erased below.
  for (Entry& e : entries_)
    if (!target || e.target == target) e.events &= ~events;
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.events == 0; }),
                 entries_.end());
}

bool Control::hasActions(unsigned events) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return (e.events & events) != 0; });
}

void Control::sendActions(unsigned events) {
  // Copies first: a handler may add or remove handlers, or drop the last reference to us.
  std::vector<Action> run;
  for (const Entry& e : entries_)
    if (e.events & events) run.push_back(e.action);
  if (run.empty()) return;
  // Keeps the control alive until the last handler returns. When no shared_ptr owns it, lock()
  // gives null and its owner has to outlast the call.
  std::shared_ptr<View> keep = weak_from_this().lock();
  for (Action& a : run) a(*this);
}

void Control::touchesBegan(const Touch& t) {
  if (!enabled_) return;
  tracking_ = true;
  inside_ = true;
  setHighlighted(true);
  sendActions(t.tapCount > 1 ? (TouchDown | TouchDownRepeat) : TouchDown);
}

void Control::touchesMoved(const Touch& t) {
  if (!tracking_) return;
  // The negative inset grows the bounds by 70 on each side: a 100 by 44 control takes x from -70
  // to 170 and y from -70 to 114 as inside.
  bool inside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(t.locationIn(this));
  unsigned ev = inside ? TouchDragInside : TouchDragOutside;
  // Enter and exit go out only when the finger changes sides, together with the drag bit of the
  // new side.
  if (inside != inside_) ev |= inside ? TouchDragEnter : TouchDragExit;
  inside_ = inside;
  setHighlighted(inside);
  sendActions(ev);
}

void Control::touchesEnded(const Touch& t) {
  if (!tracking_) return;
  bool inside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(t.locationIn(this));
  // Tracking and highlight are settled before the event goes out, since a handler may drop the
  // control and nothing of it may be touched after sendActions.
  tracking_ = false;
  setHighlighted(false);
  sendActions(inside ? TouchUpInside : TouchUpOutside);
}

void Control::touchesCancelled(const Touch&) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActions(TouchCancel);
}

}  // namespace qx::ui
