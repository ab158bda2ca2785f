// AnnUnderlineView and AnnCrosslineView: a line under, or through the middle of, each of the
// annotated text's rectangles on the page, in the annotation's colour, width and dash style.
#pragma once
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationView.h"

class AnnLineView : public AnnotationView {
 public:
  using AnnotationView::AnnotationView;
  bool isPicked(qx::ui::Point p) const override;
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;
  void touchesBegan(const qx::ui::Touch& t) override { tapBegan(t); }
  void touchesMoved(const qx::ui::Touch& t) override { tapMoved(t); }
  void touchesEnded(const qx::ui::Touch& t) override { tapEnded(t); }
  void touchesCancelled(const qx::ui::Touch& t) override { tapCancelled(t); }

 protected:
  /// The segment's height within a rectangle.
  virtual double lineY(const qx::ui::Rect& r) const = 0;
};

class AnnUnderlineView : public AnnLineView {
 public:
  using AnnLineView::AnnLineView;
  const char* className() const override { return "AnnUnderlineView"; }

 protected:
  double lineY(const qx::ui::Rect& r) const override { return r.maxY(); }
};

class AnnCrosslineView : public AnnLineView {
 public:
  using AnnLineView::AnnLineView;
  const char* className() const override { return "AnnCrosslineView"; }

 protected:
  double lineY(const qx::ui::Rect& r) const override { return r.midY(); }
};
