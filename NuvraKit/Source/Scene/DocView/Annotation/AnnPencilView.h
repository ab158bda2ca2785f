// AnnPencilView: a freehand drawing. While it is drawn the view covers the page and collects
// the finger's points; once finished it is fitted to the stroke and can be dragged within the
// page, and a tap opens its menu.
#pragma once
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationView.h"

class AnnPencilView : public AnnotationView {
 public:
  explicit AnnPencilView(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "AnnPencilView"; }

  bool bDone() const { return bDone_; }
  void setBDone(bool done) { bDone_ = done; }
  qx::ui::Point originInParent() const { return originInParent_; }
  void setOriginInParent(qx::ui::Point p) { originInParent_ = p; }

  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;
  void touchesBegan(const qx::ui::Touch& t) override;
  void touchesMoved(const qx::ui::Touch& t) override;
  void touchesEnded(const qx::ui::Touch& t) override;
  void touchesCancelled(const qx::ui::Touch& t) override;

 private:
  /// The offset from this view's coordinates to the superview's, as the state says.
  qx::ui::Point toParent() const;
  QXKAnnotationObject& object();
  void addPointIfInside(qx::ui::Point p);

  bool bDone_ = false;
  qx::ui::Point ptClick_;
  qx::ui::Point originInParent_;
};
