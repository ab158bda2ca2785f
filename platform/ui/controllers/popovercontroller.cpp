// PopoverController: a clear layer the size of the window takes every touch that misses the
// panel; the panel is the layer's only subview, so taps inside it reach the content.
#include "platform/ui/controllers/popovercontroller.h"

#include <algorithm>

#include "platform/ui/color.h"
#include "platform/ui/window.h"

namespace qx::ui {

// Catches touches around the panel and passes them to the controller. The back pointer is raw and
// is cleared by the controller's destructor, because the closures of a running fade can keep the
// layer alive longer than the controller.
class PopoverController::Layer : public View {
 public:
  explicit Layer(PopoverController* owner) : owner_(owner) { setBackgroundColor(Color::clear()); }
  const char* className() const override { return "PopoverLayer"; }
  void touchesEnded(const Touch& t) override {
    // Touches the content leaves unhandled climb to us through the panel: those stay.
    if (!owner_) return;
    // The panel is a subview of this layer, so its frame and the touch location are compared in
    // the same coordinates.
    if (owner_->panel_ && owner_->panel_->frame().contains(t.locationIn(this))) return;
    owner_->outsideTap();
  }
  PopoverController* owner_;
};

PopoverController::PopoverController(ViewControllerPtr content) : content_(std::move(content)) {}

PopoverController::~PopoverController() {
  // Cleared before anything else, so that a fade still running finds no owner at its end and
  // leaves the dead controller alone.
  if (layer_) layer_->owner_ = nullptr;
  if (visible_ || layer_) removeNow();
}

View* PopoverController::dimmingView() const { return visible_ ? layer_.get() : nullptr; }

Size PopoverController::popoverContentSize() const {
  // Both sides must be positive; a size with just one side set counts as unset.
  if (contentSize_.width > 0 && contentSize_.height > 0) return contentSize_;
  return content_ ? content_->view()->bounds().size : Size();
}

void PopoverController::presentPopoverFromView(View* anchor, bool animated) {
  Window* window = anchor ? anchor->window() : nullptr;
  if (!window || !content_) return;
  // Outdates a dismissal fade still running: its end sees a different number and does not remove
  // the panel shown here.
  ++generation_;
  // Also true while a dismissal is fading out, since that clears visible_ at once; the content
  // then goes through a full appearance again.
  bool appearing = !visible_;
  if (!layer_) layer_ = View::make<Layer>(this);
  layer_->setAlpha(1);
  layer_->setFrame(window->bounds());
  if (layer_->superview() != window) window->addSubview(layer_);
  window->bringSubviewToFront(layer_.get());

  Size size = popoverContentSize();
  Rect wb = window->bounds();
  Rect a = anchor->convertRectTo(anchor->bounds(), window);
  double x = a.x() + a.width() / 2 - size.width / 2;
  // In a window 320 wide, a 200-wide panel centred on x 270 would start at 170 and is pulled back
  // to 115. A panel too wide for both margins starts at the left one.
  x = std::max(kEdgeMargin, std::min(x, wb.width() - kEdgeMargin - size.width));
  double y = a.maxY() + kArrowGap;
  // In a window 480 high, a 200-high panel under an anchor spanning 300 to 340 would end at 544,
  // past 475, so it goes above at 96.
  if (y + size.height > wb.height() - kEdgeMargin) y = a.y() - kArrowGap - size.height;
  y = std::max(kEdgeMargin, y);
  if (!panel_) {
    panel_ = View::make<View>();
    panel_->setBackgroundColor(Color::whiteColor());
    panel_->setCornerRadius(8);
    panel_->setClipsToBounds(true);
    panel_->setBorderWidth(1);
    panel_->setBorderColor(Color::rgba(0, 0, 0, 0.25));
  }
  panel_->setFrame(Rect(x, y, size.width, size.height));
  if (panel_->superview() != layer_.get()) layer_->addSubview(panel_);
  View* view = content_->view();
  view->setFrame(Rect(0, 0, size.width, size.height));
  if (appearing) content_->beginAppearanceTransition(true, animated);
  if (view->superview() != panel_.get()) panel_->addSubview(content_->viewPtr());
  visible_ = true;
  // A popover that was already visible has just been moved, so its content gets no second
  // appearance and no fade.
  if (!appearing) return;
  if (animated) {
    layer_->setAlpha(0);
    std::weak_ptr<ViewController> weak = content_;
    unsigned gen = generation_;
    View::animate(kFadeDuration, [this] { layer_->setAlpha(1); },
                  [weak, gen, this](bool) {
                    if (weak.lock() && gen == generation_) content_->endAppearanceTransition();
                  });
  } else {
    content_->endAppearanceTransition();
  }
}

void PopoverController::dismissPopoverAnimated(bool animated) {
  if (!visible_) return;
  visible_ = false;
  ++generation_;
  content_->beginAppearanceTransition(false, animated);
  if (!animated) {
    removeNow();
    return;
  }
  unsigned gen = generation_;
  // The closures share ownership of the layer, so it can be faded and its owner_ read even after
  // the controller is gone.
  std::shared_ptr<Layer> layer = layer_;
  View::animate(kFadeDuration, [layer] { layer->setAlpha(0); },
                [layer, gen, this](bool) {
                  // The owner may be gone, or the popover shown again meanwhile.
                  if (!layer->owner_ || gen != generation_) return;
                  removeNow();
                });
}

void PopoverController::removeNow() {
  // The check keeps a view that was never loaded from being asked for just to be removed.
  if (content_ && content_->isViewLoaded()) {
    content_->view()->removeFromSuperview();
    content_->endAppearanceTransition();
  }
  // The layer and panel objects are kept; the next showing puts them back instead of building new
  // ones.
  if (layer_) layer_->removeFromSuperview();
}

void PopoverController::outsideTap() {
  dismissPopoverAnimated(true);
  if (onDismiss_) {
    // The handler may destroy this controller and onDismiss_ with it, so a local copy is the one
    // that runs.
    std::function<void()> handler = onDismiss_;
    handler();  // may delete us
  }
}

}  // namespace qx::ui
