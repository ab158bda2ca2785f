// AnnHighlightView: a highlight laid over the page's text: the page content under the
// rectangles is painted again and the colour darkens only the paper, so dark text stays dark.
#pragma once
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationView.h"

class AnnHighlightView : public AnnotationView {
 public:
  using AnnotationView::AnnotationView;
  const char* className() const override { return "AnnHighlightView"; }
  /// The page content view, borrowed.
  void setLayerView(qx::ui::View* v) { layerView_ = v; }
  qx::ui::View* layerView() const { return layerView_; }

  bool isPicked(qx::ui::Point p) const override;
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;
  void touchesBegan(const qx::ui::Touch& t) override { tapBegan(t); }
  void touchesMoved(const qx::ui::Touch& t) override { tapMoved(t); }
  void touchesEnded(const qx::ui::Touch& t) override { tapEnded(t); }
  void touchesCancelled(const qx::ui::Touch& t) override { tapCancelled(t); }

 private:
  qx::ui::View* layerView_ = nullptr;
};

/// Whether `p` (view coordinates) lies strictly inside one of `rects` moved into the
/// coordinates of a view whose frame starts at `origin`.
bool AnnRectsPicked(const std::vector<qx::ui::Rect>& rects, qx::ui::Point origin, qx::ui::Point p);
