// QXKReadingReflowDocView: the paging view of reflowed pages (KTVF flow content, EPUB
// chapters, plain text). It turns, drags and animates as the fixed-page view does; it differs
// in having no gap between cells, clear page backgrounds, zoom fixed at 1 between pinches
// (a pinch becomes a new text size), and neighbour cells whose page data is fetched only when
// their loading operation runs, so a quick run of turns never lays out pages it skipped.
#pragma once
#include <memory>

#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"

class QXKReadingReflowDocView : public QXKReadingFixedDocView {
 public:
  static constexpr double kMinimumZoom = 0.1;
  static constexpr double kMaximumZoom = 6.0;

  using QXKReadingFixedDocView::QXKReadingFixedDocView;
  const char* className() const override { return "QXKReadingReflowDocView"; }

  void initLayout() override;
  void resetZoomScale() override;
  /// Replaces the fixed-page view's end of zoom entirely.
  void scrollViewDidEndZooming() override;
  void resetScrollViewSize(const qx::ui::Rect& r) override;
  void setCellViewBackground(QXKDocPageGroupView* cell) override;
  void setImageViewImage(qx::ui::ImagePtr left, qx::ui::ImagePtr right) override;
  void updateSeparator(QXKDocPageGroupView* cell) override;
  /// Always a cell; its page data is fetched by its loading operation.
  std::shared_ptr<QXKDocPageGroupView> createNextPageView() override;
  std::shared_ptr<QXKDocPageGroupView> createPreviousPageView() override;
  /// Both halves carry `page` and the initial page rectangle; answers `page`.
  int setPageCustomLayoutPageNumber(int page, const qx::ui::Rect& rect) override;

 private:
  std::shared_ptr<QXKDocPageGroupView> createNeighbour(bool next);
  /// A copy of the current cell's page the neighbour pages on from (its right half going on).
  std::shared_ptr<const QXKDocPageData> edgePageData(bool next) const;
  /// Loading queue: fills `cell` with the pages after / before `from`, then renders it.
  void loadNeighbour(QXKDocPageGroupView* cell, const QXKDocPageData& from, bool next,
                     bool twoPages);
};
