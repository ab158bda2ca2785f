// KVHelpView: seven picture pages in a paging scroll view; closing is handed to the delegate
// on a later loop turn, and dropped when the overlay is gone by then.
#include "iphone/Nuvra/Classes/Base/KVHelpView.h"

#include <cmath>
#include <string>

#include "platform/foundation/runloop.h"
#include "platform/ui/button.h"
#include "platform/ui/imageview.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

KVHelpView::KVHelpView(const Rect& frame, KVHelpViewDelegate* delegate)
    : View(frame), closeSel_(delegate) {
  innerScrollView_ = View::make<ScrollView>(bounds());
  innerScrollView_->setBackgroundColor(Color::rgba(236 / 255.0, 236 / 255.0, 236 / 255.0));
  innerScrollView_->setPagingEnabled(true);
  addSubview(innerScrollView_);
  const double w = std::floor(bounds().size.width), h = std::floor(bounds().size.height);
  for (int i = 0; i < kPageCount; ++i) {
    auto page = View::make<ImageView>(Rect(i * w, 0, w, h - 20));
    page->setTag(kFirstPageTag + i);
    innerScrollView_->addSubview(page);
  }
  // The close button lies inside this view's tree, so it never outlives the view.
  auto close = std::make_shared<Button>(Rect((kPageCount - 1) * w + 10, 120, 300, 480));
  close->setBackgroundColor(Color::clear());
  close->addTarget(this, TouchUpInside, [this](Control&) { closeButtonClick(); });
  innerScrollView_->addSubview(close);
  innerScrollView_->setContentSize(Size(kPageCount * w, h));
  // A desktop's back key closes the help from any page, as the last page's button does.
  setKeyHandler([this](Key k) {
    if (k != Key::Escape) return false;
    closeButtonClick();
    return true;
  });
  loadData();
}

void KVHelpView::loadData() {
  const bool tall = Screen::applicationFrame().size.height == 568;
  const std::string prefix = tall ? "iPhone5HelpPic" : "iPhoneHelpPic";
  for (int i = 0; i < kPageCount; ++i) {
    auto* page = dynamic_cast<ImageView*>(innerScrollView_->viewWithTag(kFirstPageTag + i));
    if (page) page->setImage(Image::named(prefix + std::to_string(i) + ".png"));
  }
}

void KVHelpView::didMoveToSuperview() {
  innerScrollView_->setContentOffset(Point(0, 0));
}

void KVHelpView::closeButtonClick() {
  if (!closeSel_) return;
  std::weak_ptr<View> weak = weak_from_this();
  qx::RunLoop::Main().Post([weak] {
    auto self = weak.lock();
    if (!self) return;
    auto* help = static_cast<KVHelpView*>(self.get());
    if (help->closeSel_) help->closeSel_->closeHelpView();
  });
}
