// QXFavoriteControl: the list fills the screen below the bars.
#include "iphone/Classes/QXFavoriteControl.h"

#include "iphone/Classes/QXAppShell.h"
#include "iphone/Classes/QXFavoriteView.h"
#include "libs/business_model/content/qxfavorites.h"
#include "platform/ui/application.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

// Hosts the favourites list under this screen's own navigation bar. The list view is built and
// loaded once here, and each later appearance only redraws it from the shared handler that
// GetContenthandler also returns.
void QXFavoriteControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(navigationItem().title());
  Rect b = view()->bounds();
  // From system version 7.0 on, 64 points are taken off, before that 44: a view 480 high gives a
  // list of 416 or 436.
  double shorter = 44 + (Device::systemVersionNumber() >= 7.0 ? 20 : 0);
  favoriteview = View::make<QXFavoriteView>(Rect(b.x(), b.y(), b.width(), b.height() - shorter));
  view()->addSubview(favoriteview);
  favoriteview->LoadData();
}

void QXFavoriteControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  // The shell's own bar hides; this screen's container shows its bar.
  QXAppShell* app = QXAppShell::Shared();
  // Skipped when the shell's controller is this screen's own container, whose bar must stay
  // visible.
  if (app && app->navigationController && app->navigationController.get() != navigationController())
    app->navigationController->setNavigationBarHidden(true, false);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
  if (favoriteview) favoriteview->refreshView();
}

QXContenthandler* QXFavoriteControl::GetContenthandler() { return QXFavorites::GetInstance(); }
