// The category's list sits 30 points higher than the view, under the navigation bar's
// shadow, and loads that category's questions.
#include "iphone/Classes/QXQContentControl.h"

#include "iphone/Classes/QXQListView.h"
#include "platform/ui/label.h"

using namespace qx::ui;

void QXQContentControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  Rect r = view()->bounds();
  r.origin.y -= 30;
  r.size.height += 30;
  qlistview_ = View::make<QXQListView>(r, true);
  qlistview_->setCategory(category_);
  view()->addSubview(qlistview_);
  qlistview_->GetCategory();
}
