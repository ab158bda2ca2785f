// QXSearchDisplayController: the restyling is done in the platform controller's own delegate
// calls, so it follows every way a search starts and ends (typing, cancel, a tap outside).
#include "iphone/Classes/Common/QXSearchDisplayController.h"

#include "platform/foundation/bundle.h"
#include "platform/ui/application.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {
// Styles the results table once at construction, then moves the bar's grey background and switches
// the navigation bar's translucency when the platform reports that a search begins or ends. The
// two callbacks mirror each other in background frame and translucency, so a change to either in
// one needs its counterpart in the other. The qxDelegate_ is called last in both, when the styling
// is already in place.
constexpr int kStatusBarStyleDefault = 0;
}

Color QXSearchDisplayController::ResultsBackground() { return Color::rgb255(236, 238, 238); }

QXSearchDisplayController::QXSearchDisplayController(std::shared_ptr<PlatformSearchBar> bar,
                                                     ViewController* contents)
    : PlatformSearchDisplayController(std::move(bar), contents) {
  // Being its own platform delegate is what brings the two search callbacks below to this object.
  setDelegate(this);
  searchResultsTableView()->setBackgroundColor(ResultsBackground());
  searchResultsTableView()->setSeparatorStyle(TableViewSeparatorStyle::None);
  setNoResultsMessage(qx::LocalizedString("nodata"));
}

View* QXSearchDisplayController::barBackground() const {
  // Goes by position, first subview of the first subview; an empty level gives null and the
  // callers then skip the frame change.
  const auto& top = searchBar()->subviews();
  if (top.empty()) return nullptr;
  const auto& inner = top.front()->subviews();
  return inner.empty() ? nullptr : inner.front().get();
}

void QXSearchDisplayController::searchDisplayControllerWillBeginSearch(PlatformSearchDisplayController&) {
  if (Device::systemVersionNumber() >= 7.0) {
    // The bottom edge stays at 44 in both frames: -20 + 64 here, 0 + 44 at rest.
    if (View* bg = barBackground()) bg->setFrame(SearchingBackgroundFrame());
    Application::shared().setStatusBarStyle(kStatusBarStyleDefault);
  }
  if (auto nav = navigationController()) nav->navigationBar()->setTranslucent(true);
  if (qxDelegate_) qxDelegate_->QXSearchDisplayControllerWillBeginSearch(*this);
}

void QXSearchDisplayController::searchDisplayControllerDidEndSearch(PlatformSearchDisplayController&) {
  if (Device::systemVersionNumber() >= 7.0) {
    if (View* bg = barBackground()) bg->setFrame(RestingBackgroundFrame());
  }
  if (auto nav = navigationController()) nav->navigationBar()->setTranslucent(false);
  if (qxDelegate_) qxDelegate_->QXSearchDisplayControllerWillEndSearch(*this);
}
