// QXKSearchResultView: the rectangles of one search hit, filled in translucent blue over a page
// cell; QXKSearchResultObject keeps at most one such view in a view, under a fixed tag.
#pragma once
#include <vector>

#include "platform/ui/view.h"

class QXKSearchResultView : public qx::ui::View {
 public:
  explicit QXKSearchResultView(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "QXKSearchResultView"; }

  const std::vector<qx::ui::Rect>& dataArray() const { return dataArray_; }
  void setDataArray(std::vector<qx::ui::Rect> rects) { dataArray_ = std::move(rects); }
  void showInView(qx::ui::View* view);
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

 private:
  std::vector<qx::ui::Rect> dataArray_;  // in the superview's coordinates
};

class QXKSearchResultObject {
 public:
  static constexpr int kTag = 755869;
  /// Drops the hit shown in `view`, then, when `show`, shows `rects` in a view of `frame`.
  static void showSearchResult(const std::vector<qx::ui::Rect>& rects, const qx::ui::Rect& frame,
                               qx::ui::View* view, bool show);
  static void removeSearchResult(qx::ui::View* view);
};
