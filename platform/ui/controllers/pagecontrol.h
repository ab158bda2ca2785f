// PageControl (a row of dots, a tap on either side steps one page) and Switch (an on/off
// control that flips on tap), both sending ValueChanged.
#pragma once
#include "platform/ui/control.h"

namespace qx::ui {

class PageControl : public Control {
 public:
  explicit PageControl(const Rect& frame = Rect());
  const char* className() const override { return "PageControl"; }
  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int n);
  /// Clamped to the pages.
  int currentPage() const { return current_; }
  void setCurrentPage(int p);
  bool hidesForSinglePage() const { return hidesForSingle_; }
  void setHidesForSinglePage(bool h) { hidesForSingle_ = h; }
  Color pageIndicatorTintColor() const { return dot_; }
  void setPageIndicatorTintColor(const Color& c) { dot_ = c; }
  Color currentPageIndicatorTintColor() const { return currentDot_; }
  void setCurrentPageIndicatorTintColor(const Color& c) { currentDot_ = c; }
  void touchesEnded(const Touch& t) override;
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  Color dot_ = Color::white(1, 0.4);
  Color currentDot_ = Color::whiteColor();
  int pages_ = 0;
  int current_ = 0;
  bool hidesForSingle_ = false;
};

class Switch : public Control {
 public:
  explicit Switch(const Rect& frame = Rect());
  const char* className() const override { return "Switch"; }
  std::string displayText() const override { return on_ ? "on" : "off"; }
  bool isOn() const { return on_; }
  /// From code: no ValueChanged.
  void setOn(bool on, bool animated = false);
  Color onTintColor() const { return onTint_; }
  void setOnTintColor(const Color& c) { onTint_ = c; }
  void touchesEnded(const Touch& t) override;
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  Color onTint_ = Color::rgba(0.3, 0.85, 0.39);
  bool on_ = false;
};

}  // namespace qx::ui
