// ZezizeRootPanel: the navigation is held weakly, since the root that lends it may go first.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeRootPanel.h"

#include "platform/ui/screen.h"

using namespace qx::ui;

void ZezizeRootPanel::initWithViewFrame(const Rect& frame) {
  viewFrame_ = frame;
  embedded_ = true;
  followPanelFrame(frame);
}

void ZezizeRootPanel::setCurrentNavigationController(NavigationController* nav) {
  currentNavigationController_ = nav ? nav->weak_from_this() : std::weak_ptr<ViewController>();
}

NavigationController* ZezizeRootPanel::currentNavigationController() const {
  return static_cast<NavigationController*>(currentNavigationController_.lock().get());
}

Rect ZezizeRootPanel::panelFrame() const { return embedded_ ? viewFrame_ : Screen::applicationFrame(); }
