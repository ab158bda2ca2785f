// Navigation bar look and rotation forwarding.
#include "iphone/Classes/UINavigationControllerCustomer.h"

#include "iphone/Classes/Common/QXRationViewController.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// The navigation controller that contains this one, if any.
NavigationController* Enclosing(NavigationController& nav) {
  // The walk starts at the parent, so a controller is never its own encloser. Containers of other
  // kinds in between are stepped over, and the nearest navigation controller wins.
  for (ViewController* p = nav.parentViewController(); p; p = p->parentViewController())
    if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
  return nullptr;
}

// A container's answers are its visible child's; without a child, portrait and no turning.
// Controllers that are not screens of ours answer the per-orientation question from their mask.
bool AutorotateTo(const ViewController* vc, unsigned orientation) {
  // The cast also yields null for a null controller, which then gets false from the test below.
  if (auto* r = dynamic_cast<const QXRationViewController*>(vc))
    return r->shouldAutorotateToInterfaceOrientation(orientation);
  // `orientation` is a bit of the mask, not an index: the answer is yes when the two share a bit.
  return vc && (vc->supportedInterfaceOrientations() & orientation) != 0;
}

bool Autorotates(const ViewController* vc) { return vc && vc->shouldAutorotate(); }

// The result is a mask of orientation bits; the portrait fallback applies only when there is no
// controller, and a child's own mask is passed on unchanged.
unsigned Orientations(const ViewController* vc) {
  return vc ? vc->supportedInterfaceOrientations() : unsigned(OrientationPortrait);
}

}  // namespace

void NavigationCustomerViewDidLoad(NavigationController& nav) {
  double version = Device::systemVersionNumber();
  if (NavigationController* outer = Enclosing(nav)) {
    outer->navigationBar()->setTitleColor(QXViewController::BarRed());
    outer->navigationBar()->setTitleFont(Font::systemFont(20));
  }
  // This bar gets its image whether or not it is nested: system 7.0 takes "background", 6.1 takes
  // "NaviBg".
  nav.navigationBar()->setBackgroundImage(Image::named(version >= 7 ? "background" : "NaviBg"));
}

void initDefaultSkin(NavigationController& nav) {
  NavigationBar* bar = nav.navigationBar();
  // From system 7 on the bar is coloured directly; before that its look comes from an image in the
  // folder named by the "viewBundle" setting, so a value of "red" gives "red/pre_nav_bg.png".
  if (Device::systemVersionNumber() >= 7) {
    bar->setBarTintColor(Color::whiteColor());
    bar->setItemColor(QXViewController::BarRed());
    bar->setTitleColor(QXViewController::BarRed());
  } else {
    std::string theme = qx::UserDefaults::Standard().GetString("viewBundle");
    bar->setBackgroundImage(Image::named(theme + "/" + "pre_nav_bg.png"));
  }
  // Applies on both sides of the version split, and touches only the outer bar.
  if (NavigationController* outer = Enclosing(nav)) {
    outer->navigationBar()->setTranslucent(false);
    outer->navigationBar()->setShowsShadowLine(false);
  }
}

bool NavigationShouldAutorotate(NavigationController& nav) {
  // Asking about rotation has a side effect: the skin is applied again on every call, overwriting
  // other values set on the same bar properties. This is why `nav` is not const here, while the
  // two questions below leave the bar alone.
  initDefaultSkin(nav);
  return Autorotates(nav.topViewController());
}

unsigned NavigationSupportedInterfaceOrientations(const NavigationController& nav) {
  return Orientations(nav.topViewController());
}

bool NavigationShouldAutorotateToInterfaceOrientation(const NavigationController& nav, unsigned o) {
  return AutorotateTo(nav.topViewController(), o);
}

bool TabBarShouldAutorotate(const TabBarController& tabs) {
  // Unlike the navigation counterpart, this changes no bar; with no tab selected the answer is no.
  return Autorotates(tabs.selectedViewController());
}

unsigned TabBarSupportedInterfaceOrientations(const TabBarController& tabs) {
  return Orientations(tabs.selectedViewController());
}

bool TabBarShouldAutorotateToInterfaceOrientation(const TabBarController& tabs, unsigned o) {
  // Same rule as for a navigation stack, so both containers treat a QXRationViewController child
  // alike.
  return AutorotateTo(tabs.selectedViewController(), o);
}
