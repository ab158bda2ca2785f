// ContainerView: the plain view that container controllers (navigation, tab bar, drawer) use
// as their root, laying out their parts whenever the view lays out.
#pragma once
#include <functional>

#include "platform/ui/view.h"

namespace qx::ui {

class ContainerView : public View {
 public:
  explicit ContainerView(const Rect& frame, const char* name) : View(frame), name_(name) {}
  const char* className() const override { return name_; }
  /// Called at every layout pass; the owner clears it when it goes.
  std::function<void()> onLayout;
  void layoutSubviews() override {
    if (onLayout) {
      auto f = onLayout;
      f();
    }
  }

 private:
  const char* name_;
};

}  // namespace qx::ui
