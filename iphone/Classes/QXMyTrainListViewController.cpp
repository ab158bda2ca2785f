// The list fills the layout screen below the bars.
#include "iphone/Classes/QXMyTrainListViewController.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXMyTrainListView.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"

using namespace qx::ui;

void QXMyTrainListViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
  // The list gets the screen's full width and 64 points less than its height: on a screen 480
  // points high it is 416.
  trainlistView = View::make<QXMyTrainListView>(Rect(0, 0, tool::screenWidth(), tool::screenHeight() - 64));
  trainlistView->setBackgroundColor(Color::whiteColor());
  trainlistView->tableviewlist()->setSeparatorColor(Color::hex(0xEEEEEE));
  view()->addSubview(trainlistView);
  // Comes last, so the first request starts only once the list is styled and stands in the
  // screen's view.
  trainlistView->automaticRefresh();
}
