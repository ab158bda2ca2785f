// QXPositionCourseControl: the list fills the screen below the navigation bar and loads
// itself through its pull-to-refresh.
#include "iphone/Classes/QXPositionCourseControl.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXPositionCourseView.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// Builds the course list when the view loads and starts its first refresh; each appearance after
// that only makes sure the navigation bar is showing. The list takes this controller as its
// navigation delegate before the refresh begins, and the handler the controller reports is the
// list's own.
void QXPositionCourseControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  setTitle(qx::Bundle::Main().LocalizedString("positioncourse", ""));
  if (titleLabel) titleLabel->setText(title());
  controlview = View::make<QXPositionCourseView>(Rect(0, 0, tool::screenWidth(), tool::screenHeight() - 64), true);
  view()->setBackgroundColor(Color::rgb255(232, 232, 232));
  controlview->setNavigationControllerDelegate(this);
  view()->addSubview(controlview);
  controlview->automaticRefresh();
}

void QXPositionCourseControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

// Null until viewDidLoad has made the list, so a caller must be ready for no handler.
QXContenthandler* QXPositionCourseControl::GetContenthandler() {
  return controlview ? controlview->Contenthandler() : nullptr;
}
