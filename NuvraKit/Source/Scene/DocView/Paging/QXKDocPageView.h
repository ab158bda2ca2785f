// QXKDocPageView: one page image in a page cell, with the page's render request and, over a
// zoomed page, a part view holding the sharper image of the visible part.
//
// The loading queue fills neighbour cells while the main thread reads and turns them, so the
// request is a record nobody changes once it is given: a change makes a changed copy that
// replaces it whole under the view's lock, and a reader keeps the record it got alive.
#pragma once
#include <functional>
#include <memory>
#include <mutex>

#include "NuvraKit/Source/Shared/QXKDocPageData.h"
#include "platform/ui/imageview.h"

class QXKDocPageView : public qx::ui::ImageView {
 public:
  explicit QXKDocPageView(const qx::ui::Rect& frame = qx::ui::Rect());
  ~QXKDocPageView() override;
  const char* className() const override { return "QXKDocPageView"; }

  /// The frame is stored as the smallest integral rectangle enclosing `frame`.
  void setFrame(const qx::ui::Rect& frame) override;

  /// Any thread: the request as it stands; null until a page is given.
  std::shared_ptr<const QXKDocPageData> docPageData() const;
  /// Any thread: the request from now on.
  void setDocPageData(std::unique_ptr<QXKDocPageData> data);
  /// Any thread: a copy of the request with `change` applied replaces it, in one step, so no
  /// change of another thread is lost in between. Nothing happens without a request. `change`
  /// runs under the view's lock: it only sets fields.
  void changeDocPageData(const std::function<void(QXKDocPageData&)>& change);

  /// Main thread: shows the page image under the part view.
  void drawBackgroundImage(qx::ui::ImagePtr image);
  /// Any thread: the part image for `rect` (this view's coordinates) replaces the part view
  /// on the main run loop, in the order of the calls.
  void drawTitledLayerImage(qx::ui::ImagePtr image, const qx::ui::Rect& rect);
  void removePartView();
  QXKDocPageView* partView() const { return viewVisible_.get(); }

 private:
  void drawTitledLayerImageOnMainThread(const qx::ui::ImagePtr& image, const qx::ui::Rect& rect);

  mutable std::mutex docPageDataLock_;
  std::shared_ptr<const QXKDocPageData> docPageData_;  // under docPageDataLock_
  std::shared_ptr<QXKDocPageView> viewVisible_;  // also held by the view tree
};

/// Runs `task` now on the main thread, else posts it there, keeping `keep` alive until it
/// has run. Frame and image changes of cells built on the loading queue go through this.
void QXKOnMainThread(std::shared_ptr<const void> keep, std::function<void()> task);
