// Control: a view that turns touches into events (touch up inside, value changed, editing
// changed ...) and sends them to the handlers registered for them.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/ui/view.h"

namespace qx::ui {

/// Bits of a control's state; a button keeps per-state titles and images under these.
enum ControlState : unsigned {
  StateNormal = 0,
  StateHighlighted = 1 << 0,
  StateDisabled = 1 << 1,
  StateSelected = 1 << 2,
};

/// Bits naming control events.
enum ControlEvent : unsigned {
  TouchDown = 1 << 0,
  TouchDownRepeat = 1 << 1,
  TouchDragInside = 1 << 2,
  TouchDragOutside = 1 << 3,
  TouchDragEnter = 1 << 4,
  TouchDragExit = 1 << 5,
  TouchUpInside = 1 << 6,
  TouchUpOutside = 1 << 7,
  TouchCancel = 1 << 8,
  ValueChanged = 1 << 12,
  EditingDidBegin = 1 << 16,
  EditingChanged = 1 << 17,
  EditingDidEnd = 1 << 18,
  EditingDidEndOnExit = 1 << 19,
  AllTouchEvents = 0x0FFF,
  AllEditingEvents = 0x000F0000,
  AllEvents = 0xFFFFFFFF,
};

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;
  using ActionId = uint64_t;

  explicit Control(const Rect& frame = Rect());
  const char* className() const override { return "Control"; }

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool e);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);
  /// StateNormal or a combination of Highlighted, Disabled and Selected.
  unsigned state() const;

  /// Runs `action` for every event in `events`. `target` (borrowed, may be null) only names
  /// the registration for removeTarget, as a target object does. Handlers run in the order
  /// added; one added or removed while events are being sent takes effect for the next event.
  ActionId addTarget(const void* target, unsigned events, Action action);
  ActionId addAction(unsigned events, Action action) { return addTarget(nullptr, events, std::move(action)); }
  void removeAction(ActionId id);
  /// Removes the target's registrations for `events` (null target: everyone's).
  void removeTarget(const void* target, unsigned events = AllEvents);
  bool hasActions(unsigned events) const;
  /// Calls the handlers of `events` now. Handlers may delete this control: nothing of it is
  /// touched after the last one returns.
  void sendActions(unsigned events);

  /// Extra distance around the bounds within which a lifted finger still counts as inside.
  static constexpr double kTouchSlop = 70;

  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void touchesCancelled(const Touch& t) override;
  bool isTracking() const { return tracking_; }

 protected:
  /// The state changed (enabled, selected, highlighted); subclasses redraw or relayout.
  virtual void stateChanged() {}

 private:
  struct Entry {
    ActionId id;
    const void* target;
    unsigned events;
    Action action;
  };
  std::vector<Entry> entries_;
  ActionId nextId_ = 1;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool inside_ = false;
};

}  // namespace qx::ui
