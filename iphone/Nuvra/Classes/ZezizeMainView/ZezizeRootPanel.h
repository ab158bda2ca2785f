// ZezizeRootPanel: what a screen the library's root embeds shares with its siblings: the
// frame the root gives it and the root's navigation it borrows while it has none of its own.
#pragma once
#include <memory>

#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/geometry.h"

/// Main thread. Mixed into the embedded screens beside their own base screen.
class ZezizeRootPanel {
 public:
  /// As the root screen embeds it: the view takes `frame`.
  void initWithViewFrame(const qx::ui::Rect& frame);
  /// Borrowed: where the screen pushes when it has no navigation controller.
  void setCurrentNavigationController(qx::ui::NavigationController* nav);
  qx::ui::NavigationController* currentNavigationController() const;

 protected:
  ~ZezizeRootPanel() = default;

  bool embedded() const { return embedded_; }
  /// The frame a new view takes: the embedded one, else the application's.
  qx::ui::Rect panelFrame() const;
  /// A new frame came; a loaded view follows it, one not loaded yet takes panelFrame().
  virtual void followPanelFrame(const qx::ui::Rect& frame) = 0;

 private:
  std::weak_ptr<qx::ui::ViewController> currentNavigationController_;
  qx::ui::Rect viewFrame_;
  bool embedded_ = false;
};
