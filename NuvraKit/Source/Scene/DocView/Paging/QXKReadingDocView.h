// The scene's document views in their least form: a view per strategy that knows its document
// type and turning switches and answers the scene's questions. Page display, scrolling and the
// cache of page images come with the paging views; until then a turn by area is recorded and
// answered NO, and no page view is found under a point.
#pragma once
#include <vector>

#include "platform/ui/view.h"

class QXKReadingDocView : public qx::ui::View {
 public:
  using View::View;
  const char* className() const override { return "QXKReadingDocView"; }

  void setNDocFormat(int format) { nDocFormat = format; }
  /// The page view under a point of this view, or null.
  virtual qx::ui::View* getReadingDocPageByAniPoint(qx::ui::Point) { return nullptr; }
  /// Turns by tap area (0 left, 1 right, 2 top, 3 bottom); YES lets the tap go on.
  virtual bool scrollViewByArea(int area) {
    areasAsked.push_back(area);
    return false;
  }
  /// Non-zero while the view is still moving from an earlier turn.
  virtual int getOffsestCount() { return 0; }
  virtual void clearCachePages() { ++cacheClears; }

  int nDocFormat = 0;
  bool bHorizontalTurnPage = true;
  bool bVerticalTurnPage = false;
  float dScale = 1.0f;
  std::vector<int> areasAsked;
  int cacheClears = 0;
};

class QXKReadingFixedDocView : public QXKReadingDocView {
 public:
  using QXKReadingDocView::QXKReadingDocView;
  const char* className() const override { return "QXKReadingFixedDocView"; }
};

class QXKReadingReflowDocView : public QXKReadingDocView {
 public:
  using QXKReadingDocView::QXKReadingDocView;
  const char* className() const override { return "QXKReadingReflowDocView"; }
};
