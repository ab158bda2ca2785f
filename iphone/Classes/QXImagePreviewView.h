// QXImagePreviewView: one picture full screen in a zooming scroll view; a remote picture
// shows its cached thumbnail until the full one arrives, a picture in memory gets a toolbar
// with back and, only when an opener asked for it, delete. Main thread.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/imageview.h"
#include "platform/ui/scrollview.h"

class QXImagePreviewViewDelegate {
 public:
  virtual ~QXImagePreviewViewDelegate() = default;
  virtual void didTapPreviewView() {}
};

class QXImagePreviewView : public qx::ui::View, public qx::ui::ScrollViewDelegate {
 public:
  /// Posted once when the user deletes the picture; the object is the opener that asked for
  /// deleting, so each observer acts only on notices addressed to it.
  static constexpr const char* kDeleteNotice = "image_delect";
  static constexpr double kDeleteDuration = 0.3;

  QXImagePreviewView();
  ~QXImagePreviewView() override;
  const char* className() const override { return "QXImagePreviewView"; }

  void initImageWithURL(const std::string& url, const std::string& thumbURL);
  /// `deleteOpener` null: back only; else a delete button whose notice names it.
  void initImage(qx::ui::ImagePtr image, const void* deleteOpener = nullptr);

  void handleSingleTap();
  void delectPreviewImage();

  QXImagePreviewViewDelegate* delegate() const { return delegate_; }
  void setDelegate(QXImagePreviewViewDelegate* d) { delegate_ = d; }

  qx::ui::ScrollView* imageScrollView() const { return scroll_.get(); }
  qx::ui::ImageView* previewImageView() const { return image_.get(); }
  qx::ui::ActivityIndicatorView* activityview() const { return activity_.get(); }
  qx::ui::View* toolbar() const { return toolbar_.get(); }
  qx::ui::Button* deleteButton() const { return delete_.get(); }
  double previewWidth() const { return previewWidth_; }
  double previewHeight() const { return previewHeight_; }

  qx::ui::View* viewForZoomingInScrollView(qx::ui::ScrollView& sv) override;
  void scrollViewDidZoom(qx::ui::ScrollView& sv) override;

 private:
  void configPreviewImageViewWithImage(const qx::ui::ImagePtr& image);
  void resetLayoutByPreviewImageView();
  void centerPreviewImageView();
  void initToolBar(bool withDelete);

  std::shared_ptr<qx::ui::ScrollView> scroll_;
  std::shared_ptr<qx::ui::ImageView> image_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> activity_;
  std::shared_ptr<qx::ui::View> toolbar_;
  std::shared_ptr<qx::ui::Button> delete_;
  const void* deleteOpener_ = nullptr;
  bool deleting_ = false;
  double previewWidth_ = 0;
  double previewHeight_ = 0;
  QXImagePreviewViewDelegate* delegate_ = nullptr;
};
