// QXSearchDisplayController: the search display controller of the conversation list: a
// results table in the application's colours that says "nodata" when a search finds nothing,
// the grey bar background kept under the status bar while searching, the navigation bar made
// translucent for the search, and its own delegate told when a search begins and ends.
#pragma once
#include <memory>

#include "iphone/Classes/Common/PlatformSearchDisplayController.h"

namespace qx::ui {
class NavigationController;
}
class QXSearchDisplayController;

/// Borrowed by the controller; both calls are required.
class QXSearchDisplayDelegate {
 public:
  virtual ~QXSearchDisplayDelegate() = default;
  virtual void QXSearchDisplayControllerWillBeginSearch(QXSearchDisplayController& c) = 0;
  /// Comes after the search has ended.
  virtual void QXSearchDisplayControllerWillEndSearch(QXSearchDisplayController& c) = 0;
};

class QXSearchDisplayController : public PlatformSearchDisplayController,
                                  public PlatformSearchDisplayDelegate {
 public:
  /// Becomes its own platform delegate; see PlatformSearchDisplayController for ownership.
  QXSearchDisplayController(std::shared_ptr<PlatformSearchBar> bar,
                            qx::ui::ViewController* contents);

  QXSearchDisplayDelegate* qxDelegate() const { return qxDelegate_; }
  void setQxDelegate(QXSearchDisplayDelegate* d) { qxDelegate_ = d; }
  /// Held weakly: the screen that owns this controller usually sits in that navigation
  /// controller, and a strong hold would keep both alive for ever. Null when gone or unset.
  std::shared_ptr<qx::ui::NavigationController> navigationController() const {
    return navigationController_.lock();
  }
  void setNavigationController(const std::shared_ptr<qx::ui::NavigationController>& nav) {
    navigationController_ = nav;
  }

  void searchDisplayControllerWillBeginSearch(PlatformSearchDisplayController& c) override;
  void searchDisplayControllerDidEndSearch(PlatformSearchDisplayController& c) override;

  static qx::ui::Color ResultsBackground();
  /// The grey background's frame while searching: the bar's area and the status bar's.
  static qx::ui::Rect SearchingBackgroundFrame() { return qx::ui::Rect(0, -20, 320, 64); }
  static qx::ui::Rect RestingBackgroundFrame() { return qx::ui::Rect(0, 0, 320, 44); }

 private:
  /// The grey background that QXSearchBar puts first in the content container, or null.
  qx::ui::View* barBackground() const;
  QXSearchDisplayDelegate* qxDelegate_ = nullptr;
  std::weak_ptr<qx::ui::NavigationController> navigationController_;
};
