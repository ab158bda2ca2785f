// QXKPageCurlView: the page curl of a tap turn. It lies over the page cell that turns away and
// draws that page folding back from one edge, uncovering the cell beneath; the fold is drawn
// with cairo as a flat page-back strip and a shadow, progress 0 (flat) to 1 (gone).
#pragma once
#include "platform/ui/image.h"
#include "platform/ui/view.h"

class QXKPageCurlView : public qx::ui::View {
 public:
  /// `page` is the picture of the turning cell; `fromRight` folds from the right (or bottom)
  /// edge towards the left (top), as a turn to the next page does.
  QXKPageCurlView(const qx::ui::Rect& frame, qx::ui::ImagePtr page, bool fromRight);
  const char* className() const override { return "QXKPageCurlView"; }

  void setProgress(double p) { progress_ = p; }
  double progress() const { return progress_; }
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

 private:
  qx::ui::ImagePtr page_;
  bool fromRight_;
  double progress_ = 0;
};
