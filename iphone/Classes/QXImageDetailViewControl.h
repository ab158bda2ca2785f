// QXImageDetailViewControl: the modal screen that shows one picture full screen, from the
// network or from memory, and closes on a tap. Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXImagePreviewView.h"

class QXImageDetailViewControl : public QXViewController, public QXImagePreviewViewDelegate {
 public:
  const char* className() const override { return "QXImageDetailViewControl"; }

  bool isURL() const { return isURL_; }
  void setIsURL(bool url) { isURL_ = url; }
  void setQXImageURL(const std::string& url, const std::string& thumbURL) {
    imageURL_ = url;
    thumbURL_ = thumbURL;
  }
  void setImage(qx::ui::ImagePtr image) { image_ = std::move(image); }
  /// Offers delete for a picture in memory; the notice names `opener`. Openers that merely
  /// show a picture (a chat message) leave it unset.
  void setDeleteOpener(const void* opener) { deleteOpener_ = opener; }

  QXImagePreviewView* previewView() const { return previewView_.get(); }

  void viewWillAppear(bool animated) override;
  void didTapPreviewView() override;

 private:
  bool isURL_ = false;
  std::string imageURL_;
  std::string thumbURL_;
  qx::ui::ImagePtr image_;
  const void* deleteOpener_ = nullptr;
  std::shared_ptr<QXImagePreviewView> previewView_;
};
