// CustomBGAlert: the button-less 100x100 waiting alert, a large spinner over the localised
// "loading" text on the hint background, centred across the screen a third of the way down.
#pragma once
#include <memory>

#include "platform/ui/controllers/alertview.h"

namespace qx::ui { class Label; }

class CustomBGAlert : public qx::ui::AlertView, private qx::ui::AlertViewDelegate {
 public:
  CustomBGAlert();
  static std::shared_ptr<CustomBGAlert> create() { return std::make_shared<CustomBGAlert>(); }
  const char* className() const override { return "CustomBGAlert"; }

  /// Shows the alert, puts the hint background on it and starts the spinner.
  void show() override;
  /// Lays the alert out at `width` x `height`: centred across the screen, a third of the way
  /// down; the given x and y are not used.
  void setBGAlertViewX(int x, int y, int width, int height);

  qx::ui::View* indicatorView() const { return indicatorView_; }
  void setIndicatorView(qx::ui::View* v) { indicatorView_ = v; }
  qx::ui::Label* titleLabel() const { return titleLabel_; }
  void setTitleLabel(qx::ui::Label* l) { titleLabel_ = l; }

 protected:
  void buildContent() override;

 private:
  void willPresentAlertView(qx::ui::AlertView& alert) override;

  // Kept here so they survive the rebuild of the alert's content when it is shown; the
  // accessors above only refer to them.
  std::shared_ptr<qx::ui::View> spinner_, background_;
  std::shared_ptr<qx::ui::Label> label_;
  qx::ui::View* indicatorView_ = nullptr;
  qx::ui::Label* titleLabel_ = nullptr;
};
