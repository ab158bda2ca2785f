// KVHelpView: a full-screen overlay of seven help pictures paged sideways; the last page
// carries the close button. Built once, shown and closed many times, each time from page one.
#pragma once
#include <memory>

#include "platform/ui/scrollview.h"
#include "platform/ui/view.h"

/// Borrowed; it removes the overlay.
class KVHelpViewDelegate {
 public:
  virtual void closeHelpView() = 0;

 protected:
  ~KVHelpViewDelegate() = default;
};

/// Main thread.
class KVHelpView : public qx::ui::View {
 public:
  static constexpr int kPageCount = 7;
  static constexpr int kFirstPageTag = 1000;

  KVHelpView(const qx::ui::Rect& frame, KVHelpViewDelegate* delegate);
  const char* className() const override { return "KVHelpView"; }

  /// Puts the pictures for the screen's height into the pages.
  void loadData();
  /// Asks the delegate to close, on a later turn of the main loop.
  void closeButtonClick();

  qx::ui::ScrollView* innerScrollView() const { return innerScrollView_.get(); }
  KVHelpViewDelegate* closeSel() const { return closeSel_; }
  void didMoveToSuperview() override;

 private:
  std::shared_ptr<qx::ui::ScrollView> innerScrollView_;
  KVHelpViewDelegate* closeSel_;
};
