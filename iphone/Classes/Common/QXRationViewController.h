// QXRationViewController: the base of every screen; its only job is the rotation policy:
// portrait only, never autorotating.
#pragma once
#include "platform/ui/controllers/viewcontroller.h"

class QXRationViewController : public qx::ui::ViewController {
 public:
  const char* className() const override { return "QXRationViewController"; }
  unsigned supportedInterfaceOrientations() const override { return qx::ui::OrientationPortrait; }
  bool shouldAutorotate() const override { return false; }
  /// True for portrait only (one orientation bit).
  virtual bool shouldAutorotateToInterfaceOrientation(unsigned orientation) const {
    return orientation == qx::ui::OrientationPortrait;
  }
};
