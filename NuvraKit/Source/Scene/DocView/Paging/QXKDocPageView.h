// QXKDocPageView: one page image in a page cell, with the page's render request and, over a
// zoomed page, a part view holding the sharper image of the visible part.
#pragma once
#include <memory>

#include "NuvraKit/Source/Shared/QXKDocPageData.h"
#include "platform/ui/imageview.h"

class QXKDocPageView : public qx::ui::ImageView {
 public:
  explicit QXKDocPageView(const qx::ui::Rect& frame = qx::ui::Rect());
  ~QXKDocPageView() override;
  const char* className() const override { return "QXKDocPageView"; }

  /// The frame is stored as the smallest integral rectangle enclosing `frame`.
  void setFrame(const qx::ui::Rect& frame) override;

  /// Borrowed; null until a page is given. The view owns its request.
  QXKDocPageData* docPageData() const { return docPageData_.get(); }
  void setDocPageData(std::unique_ptr<QXKDocPageData> data) { docPageData_ = std::move(data); }

  /// Main thread: shows the page image under the part view.
  void drawBackgroundImage(qx::ui::ImagePtr image);
  /// Any thread: the part image for `rect` (this view's coordinates) replaces the part view
  /// on the main run loop, in the order of the calls.
  void drawTitledLayerImage(qx::ui::ImagePtr image, const qx::ui::Rect& rect);
  void removePartView();
  QXKDocPageView* partView() const { return viewVisible_.get(); }

 private:
  void drawTitledLayerImageOnMainThread(const qx::ui::ImagePtr& image, const qx::ui::Rect& rect);

  std::unique_ptr<QXKDocPageData> docPageData_;
  std::shared_ptr<QXKDocPageView> viewVisible_;  // also held by the view tree
};

/// Runs `task` now on the main thread, else posts it there, keeping `keep` alive until it
/// has run. Frame and image changes of cells built on the loading queue go through this.
void QXKOnMainThread(std::shared_ptr<const void> keep, std::function<void()> task);
