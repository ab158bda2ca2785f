// Zooming sizes the image view itself (the scroll view's zoom), so centring and the content
// size follow the picture's zoomed frame. Download completions hold the view weakly: a
// screen closed before its picture arrived is left alone.
#include "iphone/Classes/QXImagePreviewView.h"

#include <algorithm>
#include <cmath>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/QXPictureFit.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/font.h"
#include "platform/ui/gesture.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

Size ScreenSize() { return Screen::bounds().size; }
bool Modern() { return Device::systemVersionNumber() >= 7.0; }

}  // namespace

// The scroll view gets no frame here. It is sized by resetLayoutByPreviewImageView once initImage
// or initImageWithURL has set the preview width and height.
QXImagePreviewView::QXImagePreviewView() {
  scroll_ = View::make<ScrollView>();
  scroll_->setDelegate(this);
  scroll_->setBounces(true);
  scroll_->setShowsHorizontalScrollIndicator(false);
  scroll_->setShowsVerticalScrollIndicator(false);
  scroll_->setBackgroundColor(Color::rgba(0, 0, 0, 0.9));
  scroll_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) {
    handleSingleTap();
  }));
  const Size screen = ScreenSize();
  // This frame is what a thumbnail is fitted into until a full picture brings its own size.
  image_ = View::make<ImageView>(Device::isPad() ? Rect(0, 0, 1024, 768) : Rect(0, 0, 320, screen.height));
  image_->setContentMode(ContentMode::ScaleAspectFit);
  scroll_->addSubview(image_);
  addSubview(scroll_);
}

// The scroll view is held by a shared pointer and may outlive this object, so its raw delegate
// pointer is cleared first.
QXImagePreviewView::~QXImagePreviewView() { scroll_->setDelegate(nullptr); }

// Lays out the empty viewer with a spinner, then fills it from the best source at hand: cached
// thumbnail, cached full picture, download.
void QXImagePreviewView::initImageWithURL(const std::string& url, const std::string& thumbURL) {
  const Size screen = ScreenSize();
  previewWidth_ = screen.width;
  previewHeight_ = Modern() ? screen.height : screen.height - 20;
  resetLayoutByPreviewImageView();
  activity_ = View::make<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
  activity_->setCenter(Point(bounds().width() / 2, bounds().height() / 2));
  addSubview(activity_);
  activity_->startAnimating();
  QXImageLoader& loader = QXImageLoader::Shared();
  // Only the image changes, not the frame: the thumbnail's small size must not become the natural
  // size that zooming starts from.
  if (ImagePtr thumb = loader.CachedImage(thumbURL)) image_->setImage(thumb);
  if (ImagePtr full = loader.CachedImage(url)) {
    activity_->stopAnimating();
    configPreviewImageViewWithImage(full);
    return;
  }
  // The view must already be owned by a shared pointer when this runs. Otherwise the weak pointer
  // is empty and the arriving picture is dropped as if the viewer had closed.
  std::weak_ptr<View> weak = weak_from_this();
  loader.Download(url, [weak](ImagePtr image) {
    auto self = std::static_pointer_cast<QXImagePreviewView>(weak.lock());
    if (!self) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "picture arrived after its viewer closed");
      return;
    }
    // The spinner stops even when no image came; whatever was showing, such as the thumbnail, then
    // stays.
    self->activity_->stopAnimating();
    if (image) self->configPreviewImageViewWithImage(image);
  });
}

void QXImagePreviewView::initImage(ImagePtr image, const void* deleteOpener) {
  const Size screen = ScreenSize();
  previewWidth_ = screen.width;
  // Leaves room for the 50-point toolbar. On a 568-point screen with system 7 or later the picture
  // area is 518 high and the bar covers 518 to 568. The value must be set before initToolBar,
  // which places the bar by it.
  previewHeight_ = screen.height - (Modern() ? 50 : 70);
  deleteOpener_ = deleteOpener;
  resetLayoutByPreviewImageView();
  initToolBar(deleteOpener != nullptr);
  configPreviewImageViewWithImage(image);
}

// Makes the image's own size the unscaled frame and lets resetLayoutByPreviewImageView choose the
// zoom. A null image gives an empty frame, for which no zoom is computed.
void QXImagePreviewView::configPreviewImageViewWithImage(const ImagePtr& image) {
  // Back to scale 1 first, so the picture's size is the zooming view's natural size.
  scroll_->setMinimumZoomScale(1);
  scroll_->setMaximumZoomScale(1);
  scroll_->setZoomScale(1);
  image_->setImage(image);
  const Size s = image ? image->size() : Size();
  image_->setFrame(Rect(image_->frame().origin, s));
  resetLayoutByPreviewImageView();
}

// Works from the image view's current frame, so callers set that first. It runs both before a
// picture is there and again after one is set.
void QXImagePreviewView::resetLayoutByPreviewImageView() {
  const Size screen = ScreenSize();
  setFrame(Rect(0, 0, previewWidth_, screen.height));
  scroll_->setFrame(Rect(0, 0, previewWidth_, previewHeight_));
  if (toolbar_) toolbar_->setFrame(Rect(0, previewHeight_, 320, 50));
  // At scale 1 the frame read below is the natural size; at another scale it would be the zoomed
  // size and the fit would come out wrong.
  scroll_->setMinimumZoomScale(1);
  scroll_->setMaximumZoomScale(1);
  scroll_->setZoomScale(1);
  const Size sv = scroll_->bounds().size;
  const Size iv = image_->frame().size;
  if (iv.width <= 0 || iv.height <= 0) return;
  const qx_fit::Zoom zoom = qx_fit::ViewerZoom(sv, iv);
  // Centres the unscaled picture, with 0 as the lowest origin. In a 320 x 518 area a 640 x 400
  // picture gets x = 0, since (320 - 640) / 2 is negative, and y = 59.
  image_->setFrame(Rect(std::max(0.0, std::floor((sv.width - iv.width) / 2)),
                        std::max(0.0, std::floor((sv.height - iv.height) / 2)), iv.width, iv.height));
  scroll_->setContentSize(iv);
  scroll_->setContentOffset(Point(0, 0));
  // The limits go in before the scale, so zoom.fit is already within range when it is applied.
  scroll_->setMaximumZoomScale(zoom.max);
  scroll_->setMinimumZoomScale(zoom.fit);
  scroll_->setZoomScale(zoom.fit);
}

View* QXImagePreviewView::viewForZoomingInScrollView(ScrollView&) { return image_.get(); }

void QXImagePreviewView::scrollViewDidZoom(ScrollView&) { centerPreviewImageView(); }

// Each axis is handled alone: one with room to spare is centred, one that fills the area starts at
// 0 so scrolling reaches the picture's edge. A zoomed frame of 320 x 200 in a 320 x 518 area lands
// at x = 0, y = 159.
void QXImagePreviewView::centerPreviewImageView() {
  const Size b = scroll_->bounds().size;
  Rect f = image_->frame();
  const double x = f.width() < b.width ? std::floor((b.width - f.width()) / 2) : 0;
  const double y = f.height() < b.height ? std::floor((b.height - f.height()) / 2) : 0;
  Rect centred(x, y, f.width(), f.height());
  if (centred != f) image_->setFrame(centred);
}

// Replaces an earlier bar instead of stacking a second one, and drops the old delete button so
// that deleteButton() is null when deleting is not offered.
void QXImagePreviewView::initToolBar(bool withDelete) {
  if (toolbar_) toolbar_->removeFromSuperview();
  toolbar_ = View::make<View>(Rect(0, previewHeight_, 320, 50));
  toolbar_->setBackgroundColor(Color::clear());
  auto bar = View::make<ImageView>(Image::named("photo_toolbar"));
  toolbar_->addSubview(bar);
  auto back = std::make_shared<Button>(Rect(15, 10, 49, 30), ButtonType::Custom);
  back->setBackgroundImage(Image::named("goback_normal"), StateNormal);
  back->setBackgroundImage(Image::named("goback_select"), StateHighlighted);
  back->setTitle(qx::Bundle::Main().LocalizedString("back", ""), StateNormal);
  back->titleLabel()->setFont(Font::systemFont(15));
  back->addTarget(this, TouchUpInside, [this](Control&) { handleSingleTap(); });
  toolbar_->addSubview(back);
  delete_.reset();
  if (withDelete) {
    delete_ = std::make_shared<Button>(Rect(270, 10, 30, 30), ButtonType::Custom);
    delete_->setBackgroundImage(Image::named("delect_normal"), StateNormal);
    delete_->setBackgroundImage(Image::named("delect_select"), StateHighlighted);
    delete_->addTarget(this, TouchUpInside, [this](Control&) { delectPreviewImage(); });
    toolbar_->addSubview(delete_);
  }
  addSubview(toolbar_);
}

// The view does not close itself; the tap, the back button and a finished delete all leave that to
// the delegate.
void QXImagePreviewView::handleSingleTap() {
  if (delegate_) delegate_->didTapPreviewView();
}

void QXImagePreviewView::delectPreviewImage() {
  // Only a picture whose opener asked for deleting can be deleted, and only once.
  if (!deleteOpener_ || deleting_) return;
  deleting_ = true;
  const Size screen = ScreenSize();
  // The animation and its completion hold the image view strongly but the viewer weakly, so the
  // delete runs to its end even if the viewer goes away meanwhile.
  auto image = image_;
  std::weak_ptr<View> weak = weak_from_this();
  // Copied because the completion may run without the viewer. It serves only as the notice's
  // object and is not dereferenced here.
  const void* opener = deleteOpener_;
  View::animate(
      kDeleteDuration,
      [image, screen] {
        image->setFrame(Rect(screen.width - 30, screen.height - 50, 1, 1));
        image->setAlpha(0);
      },
      [weak, image, opener](bool) {
        // Posted before the viewer is looked up, so the opener is told of the delete even when
        // there is no screen left to close.
        qx::NotificationCenter::Default().Post(kDeleteNotice, opener);
        image->removeFromSuperview();
        auto self = std::static_pointer_cast<QXImagePreviewView>(weak.lock());
        if (self && self->delegate_) self->delegate_->didTapPreviewView();
      });
}
