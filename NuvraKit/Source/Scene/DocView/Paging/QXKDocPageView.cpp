/*
 * Gives a page image view a render request that several threads can use, and a sharper overlay for
 * its visible part. The request is swapped whole under a mutex, so a reader holds a complete
 * record while a writer installs another. A new overlay is installed on the main thread, after the
 * old one has been taken out. When the page image changes, an existing overlay is brought back to
 * the front.
 */
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageView.h"

#include <cmath>

#include "platform/foundation/runloop.h"

void QXKOnMainThread(std::shared_ptr<const void> keep, std::function<void()> task) {
  qx::RunLoop& loop = qx::RunLoop::Main();
  if (loop.IsMainThread()) {
    task();
    return;
  }
  // The posted closure owns `keep`, so the view the task works on outlives the wait even if its
  // other owners drop it.
  loop.Post([keep = std::move(keep), task = std::move(task)] { task(); });
}

QXKDocPageView::QXKDocPageView(const qx::ui::Rect& frame) : ImageView(frame) {
  setFrame(frame);
  setUserInteractionEnabled(true);
  setOpaque(false);
}

QXKDocPageView::~QXKDocPageView() {
  setImage(nullptr);
  if (viewVisible_) viewVisible_->removeFromSuperview();
}

std::shared_ptr<const QXKDocPageData> QXKDocPageView::docPageData() const {
  std::lock_guard<std::mutex> hold(docPageDataLock_);
  return docPageData_;
}

void QXKDocPageView::setDocPageData(std::unique_ptr<QXKDocPageData> data) {
  // After the swap this holds the old record. It is declared outside the locked block, so a last
  // reference is released once the mutex is free.
  std::shared_ptr<const QXKDocPageData> replaced(std::move(data));
  {
    std::lock_guard<std::mutex> hold(docPageDataLock_);
    docPageData_.swap(replaced);
  }
}

void QXKDocPageView::changeDocPageData(const std::function<void(QXKDocPageData&)>& change) {
  std::shared_ptr<const QXKDocPageData> replaced;
  {
    std::lock_guard<std::mutex> hold(docPageDataLock_);
    if (!docPageData_) return;
    std::unique_ptr<QXKDocPageData> changed = docPageData_->clone();
    // Works on a private clone, so readers of the old record see no half-made change. Calling
    // docPageData() from `change` would lock the same mutex twice.
    change(*changed);
    replaced = std::move(docPageData_);
    docPageData_ = std::move(changed);
  }
}

void QXKDocPageView::setFrame(const qx::ui::Rect& f) {
  // Rounds the edges outwards, not the size: x 10.4 with width 5.2 ends at 15.6 and becomes x 10,
  // width 6.
  double x0 = std::floor(f.minX()), y0 = std::floor(f.minY());
  double x1 = std::ceil(f.maxX()), y1 = std::ceil(f.maxY());
  ImageView::setFrame(qx::ui::Rect(x0, y0, x1 - x0, y1 - y0));
}

void QXKDocPageView::drawBackgroundImage(qx::ui::ImagePtr image) {
  setImage(std::move(image));
  if (viewVisible_) bringSubviewToFront(viewVisible_.get());
  setNeedsDisplay();
}

void QXKDocPageView::drawTitledLayerImage(qx::ui::ImagePtr image, const qx::ui::Rect& rect) {
  std::shared_ptr<QXKDocPageView> self =
      std::static_pointer_cast<QXKDocPageView>(shared_from_this());
  QXKOnMainThread(self, [self, image = std::move(image), rect] {
    self->drawTitledLayerImageOnMainThread(image, rect);
  });
}

void QXKDocPageView::drawTitledLayerImageOnMainThread(const qx::ui::ImagePtr& image,
                                                      const qx::ui::Rect& rect) {
  removePartView();
  viewVisible_ = qx::ui::View::make<QXKDocPageView>(rect);
  viewVisible_->setClipsToBounds(true);
  addSubview(viewVisible_);
  viewVisible_->setFrame(rect);
  viewVisible_->setBounds(qx::ui::Rect(0, 0, rect.width(), rect.height()));
  viewVisible_->drawBackgroundImage(image);
}

void QXKDocPageView::removePartView() {
  if (!viewVisible_) return;
  viewVisible_->removeFromSuperview();
  viewVisible_.reset();
}
