// QXMarkViewController: the list fills the screen below the navigation bar and loads itself
// through its pull-to-refresh.
#include "iphone/Classes/QXMarkViewController.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXMarkView.h"
#include "platform/ui/label.h"

using namespace qx::ui;

void QXMarkViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  markview = View::make<QXMarkView>(Rect(0, 0, tool::screenWidth(), tool::screenHeight() - 64), true);
  markview->setMarkID(MarkID_);
  markview->setNavigationControllerDelegate(this);
  view()->addSubview(markview);
  markview->automaticRefresh();
}

QXContenthandler* QXMarkViewController::GetContenthandler() {
  return markview ? markview->Contenthandler() : nullptr;
}
