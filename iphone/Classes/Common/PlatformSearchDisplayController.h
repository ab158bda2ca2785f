// PlatformSearchDisplayController: the platform's search display controller: while a search
// is active it hides the navigation bar, dims the contents controller's view, shows a results
// table for a non-empty search text (with a no-results message when the table is empty) and
// ends the search on the bar's cancel button or a tap on the dimmed area. Stands in for the
// UI layer's own until it has one. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/PlatformSearchBar.h"

namespace qx::ui {
class Label;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
class ViewController;
}  // namespace qx::ui
class PlatformSearchDisplayController;

/// Every call is optional; the delegate is borrowed.
class PlatformSearchDisplayDelegate {
 public:
  virtual ~PlatformSearchDisplayDelegate() = default;
  virtual void searchDisplayControllerWillBeginSearch(PlatformSearchDisplayController& c) { (void)c; }
  virtual void searchDisplayControllerDidBeginSearch(PlatformSearchDisplayController& c) { (void)c; }
  virtual void searchDisplayControllerWillEndSearch(PlatformSearchDisplayController& c) { (void)c; }
  virtual void searchDisplayControllerDidEndSearch(PlatformSearchDisplayController& c) { (void)c; }
  /// False: the owner reloads the results table itself (results that arrive later).
  virtual bool shouldReloadTableForSearchString(PlatformSearchDisplayController& c,
                                                const std::string& text) {
    (void)c; (void)text; return true;
  }
};

class PlatformSearchDisplayController : private PlatformSearchBarDelegate {
 public:
  /// The bar is kept; the contents controller is borrowed and must outlive this controller
  /// (it normally owns it). The controller becomes the bar's delegate.
  PlatformSearchDisplayController(std::shared_ptr<PlatformSearchBar> bar,
                                  qx::ui::ViewController* contents);
  virtual ~PlatformSearchDisplayController();
  PlatformSearchDisplayController(const PlatformSearchDisplayController&) = delete;
  PlatformSearchDisplayController& operator=(const PlatformSearchDisplayController&) = delete;

  PlatformSearchBar* searchBar() const { return bar_.get(); }
  qx::ui::ViewController* searchContentsController() const { return contents_; }
  /// Made with the controller; shown over the contents while there is search text.
  qx::ui::TableView* searchResultsTableView() const;
  /// Both borrowed, handed to the results table.
  void setSearchResultsDataSource(qx::ui::TableViewDataSource* ds);
  void setSearchResultsDelegate(qx::ui::TableViewDelegate* d);
  void setDelegate(PlatformSearchDisplayDelegate* d) { delegate_ = d; }
  PlatformSearchDisplayDelegate* delegate() const { return delegate_; }

  /// Shown in the results table when the search text is not empty and the table has no rows.
  const std::string& noResultsMessage() const { return noResults_; }
  void setNoResultsMessage(const std::string& utf8);
  /// The label that shows it while it is shown, else null (tests, dumps).
  qx::ui::Label* noResultsLabel() const;

  bool isActive() const { return active_; }
  /// Starting: will-begin, the navigation bar hides, the bar shows its cancel button (and
  /// from 7.0 on moves down below the status bar when it would lie under it), the contents
  /// dim, the bar takes the keyboard, did-begin. Ending: will-end, the text is cleared, the
  /// keyboard goes, the overlays are removed, the bars go back, did-end. Setting the state
  /// it already has does nothing.
  void setActive(bool active, bool animated = false);

 private:
  class Overlay;
  qx::ui::View* host() const;
  qx::ui::Rect overlayFrame() const;
  void makeRoomForStatusBar();
  void showResults();
  void updateNoResults();
  // PlatformSearchBarDelegate.
  void searchBarTextDidBeginEditing(PlatformSearchBar& bar) override;
  void searchBarTextDidChange(PlatformSearchBar& bar, const std::string& text) override;
  void searchBarCancelButtonClicked(PlatformSearchBar& bar) override;

  std::shared_ptr<PlatformSearchBar> bar_;
  qx::ui::ViewController* contents_;
  std::shared_ptr<qx::ui::TableView> table_;
  std::shared_ptr<qx::ui::Label> noResultsLabel_;
  std::shared_ptr<Overlay> dim_;
  PlatformSearchDisplayDelegate* delegate_ = nullptr;
  std::string noResults_ = "No Results";
  bool active_ = false;
  double barShift_ = 0;  // how far the bar was moved down for the search
  bool hidNavigationBar_ = false;
};
