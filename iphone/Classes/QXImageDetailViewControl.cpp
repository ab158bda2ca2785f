/*
 * Builds a fresh preview view on each appearance, hands it the picture by URL or from memory, and
 * dismisses the screen when that view reports a tap or Escape is pressed.
 */
#include "iphone/Classes/QXImageDetailViewControl.h"

using namespace qx::ui;

void QXImageDetailViewControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  // The screen can appear more than once; without this the earlier viewer would stay underneath.
  if (previewView_) previewView_->removeFromSuperview();
  previewView_ = View::make<QXImagePreviewView>();
  previewView_->setDelegate(this);
  view()->addSubview(previewView_);
  // A desktop's back key closes the picture as a tap on it does.
  view()->setKeyHandler([this](Key k) {
    if (k != Key::Escape) return false;
    didTapPreviewView();
    return true;
  });
  if (isURL_)
    previewView_->initImageWithURL(imageURL_, thumbURL_);
  else
    previewView_->initImage(image_, deleteOpener_);
}

void QXImageDetailViewControl::didTapPreviewView() { dismissViewController(true); }
