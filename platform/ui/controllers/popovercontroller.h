// PopoverController: a content controller shown in a floating panel that points at an anchor
// view, over everything else in the anchor's window. A tap outside the panel dismisses it
// (animated) and tells the dismiss handler; dismiss() called by the owner does not.
#pragma once
#include <functional>
#include <memory>

#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/view.h"

namespace qx::ui {

class PopoverController {
 public:
  static constexpr double kFadeDuration = 0.2;
  static constexpr double kArrowGap = 4;  // between the anchor and the panel
  static constexpr double kEdgeMargin = 5;  // the panel keeps this far from the window's edges

  explicit PopoverController(ViewControllerPtr content);
  ~PopoverController();
  PopoverController(const PopoverController&) = delete;
  PopoverController& operator=(const PopoverController&) = delete;

  ViewController* contentViewController() const { return content_.get(); }
  /// The panel's size; zero takes the content's view size.
  void setPopoverContentSize(Size size) { contentSize_ = size; }
  Size popoverContentSize() const;

  /// Shows the panel below the anchor (above it when there is no room below), centred on it
  /// and kept inside the window. Nothing when the anchor is in no window. Showing again while
  /// shown moves the panel to the new anchor.
  void presentPopoverFromView(View* anchor, bool animated);
  /// Hides the panel; animated, it fades and is removed when the fade ends, but answers
  /// not visible at once.
  void dismissPopoverAnimated(bool animated);
  bool isPopoverVisible() const { return visible_; }
  /// Runs after an outside tap has dismissed the popover.
  void setDismissHandler(std::function<void()> handler) { onDismiss_ = std::move(handler); }

  /// The panel holding the content's view, or null while hidden.
  View* panelView() const { return visible_ ? panel_.get() : nullptr; }
  /// The layer over the window that catches outside taps, or null while hidden.
  View* dimmingView() const;

 private:
  class Layer;
  void outsideTap();
  void removeNow();

  ViewControllerPtr content_;
  Size contentSize_;
  std::shared_ptr<Layer> layer_;
  ViewPtr panel_;
  bool visible_ = false;
  unsigned generation_ = 0;  // a fade that ends after a new showing removes nothing
  std::function<void()> onDismiss_;
};

}  // namespace qx::ui
