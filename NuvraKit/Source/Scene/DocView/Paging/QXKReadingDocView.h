// The scene's document views: the fixed-page view, and the reflow view, which derives from
// it and until its own set-up arrives shows reflowed pages as the fixed-page view does.
#pragma once
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"

/// The scene holds either view through their common base.
using QXKReadingDocView = QXKDocView;

class QXKReadingReflowDocView : public QXKReadingFixedDocView {
 public:
  using QXKReadingFixedDocView::QXKReadingFixedDocView;
  const char* className() const override { return "QXKReadingReflowDocView"; }
};
