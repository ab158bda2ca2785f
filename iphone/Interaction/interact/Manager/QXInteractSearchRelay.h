// QXInteractSearchRelay: the IM tab's search bar has one delegate, the search display
// controller; this relay stands in its place, hands every call on to it, and tells the screen
// of each text change after the display has shown its results table.
#pragma once
#include <string>

#include "iphone/Classes/Common/PlatformSearchBar.h"

class QXInteractViewController;

class QXInteractSearchRelay final : public PlatformSearchBarDelegate {
 public:
  /// Both borrowed; the screen owns the relay and the display controller.
  QXInteractSearchRelay(PlatformSearchBarDelegate* display, QXInteractViewController* screen)
      : display_(display), screen_(screen) {}

  bool searchBarShouldBeginEditing(PlatformSearchBar& bar) override {
    return !display_ || display_->searchBarShouldBeginEditing(bar);
  }
  void searchBarTextDidBeginEditing(PlatformSearchBar& bar) override {
    if (display_) display_->searchBarTextDidBeginEditing(bar);
  }
  void searchBarTextDidEndEditing(PlatformSearchBar& bar) override {
    if (display_) display_->searchBarTextDidEndEditing(bar);
  }
  void searchBarTextDidChange(PlatformSearchBar& bar, const std::string& text) override;
  void searchBarSearchButtonClicked(PlatformSearchBar& bar) override {
    if (display_) display_->searchBarSearchButtonClicked(bar);
  }
  void searchBarCancelButtonClicked(PlatformSearchBar& bar) override {
    if (display_) display_->searchBarCancelButtonClicked(bar);
  }

 private:
  PlatformSearchBarDelegate* display_;
  QXInteractViewController* screen_;
};
