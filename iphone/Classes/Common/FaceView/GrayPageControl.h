// GrayPageControl: a row of page dots drawn with two pictures; the banner and the emoji board
// show one under their pages. A tap left or right of the current dot steps one page and
// sends ValueChanged, as the platform's page control does.
#pragma once
#include "platform/ui/control.h"
#include "platform/ui/image.h"

class GrayPageControl : public qx::ui::Control {
 public:
  /// The current page starts at 1, as the chat screens expect before they set one.
  explicit GrayPageControl(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "GrayPageControl"; }

  int numberOfPages() const { return pages_; }
  /// Negative counts are taken as 0; the current page is kept inside the new count.
  void setNumberOfPages(int n);
  int currentPage() const { return current_; }
  /// Out-of-range pages are clamped (a count of 0 leaves the page at 0); the dots follow.
  void setCurrentPage(int page);
  bool hidesForSinglePage() const { return hidesForSingle_; }
  void setHidesForSinglePage(bool h) { hidesForSingle_ = h; }

  /// Where dot `i` is drawn, centred in the bounds; spacing as the platform's page control.
  qx::ui::Rect dotRect(int i) const;
  qx::ui::Size sizeForNumberOfPages(int n) const;
  /// The picture of dot `i`: "inactive_page_image" marks the current page, the others show
  /// "active_page_image".
  const qx::ui::ImagePtr& dotImage(int i) const { return i == current_ ? currentDot_ : dot_; }
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;
  void touchesEnded(const qx::ui::Touch& t) override;

  static constexpr double kDotSize = 7;
  static constexpr double kDotSpacing = 9;

 private:
  qx::ui::ImagePtr dot_;
  qx::ui::ImagePtr currentDot_;
  int pages_ = 0;
  int current_ = 1;
  bool hidesForSingle_ = false;
};
