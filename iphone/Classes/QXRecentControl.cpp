// QXRecentControl: the line runs down the whole screen behind the clear list, so it shows
// between the rows and below the last one.
#include "iphone/Classes/QXRecentControl.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXRecentView.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowser.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

// Puts up the learning record screen: a vertical line with a transparent list over it. The line is
// added before the list, which keeps it behind the rows. Loading starts last, since the answer may
// arrive inside that call and needs the finished view tree.
void QXRecentControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(navigationItem().title());
  Rect b = view()->bounds();
  // On system 7 and later this is 64, so a view 568 high gets a list 504 high.
  double shorter = 44 + (Device::systemVersionNumber() >= 7.0 ? 20 : 0);
  const Color grey = Color::rgb255(248, 248, 248, 1.0);
  view()->setBackgroundColor(grey);
  recentview = View::make<QXRecentView>(Rect(b.x(), b.y(), b.width(), b.height() - shorter));
  recentview->tableviewlist()->setSeparatorStyle(TableViewSeparatorStyle::None);
  // GetBrowserList switches single-line separators back on when there are rows; in the
  // background's colour they do not stand out.
  recentview->tableviewlist()->setSeparatorColor(grey);
  recentview->setBackgroundColor(Color::clear());
  recentview->tableviewlist()->setBackgroundColor(Color::clear());
  auto line = View::make<ImageView>(Rect(20, 0, 3, tool::screenHeight()));
  ImagePtr image = Image::named("learnrecord_left_line");
  // The top and bottom 2 points keep their shape and only the part between them stretches over the
  // screen height.
  line->setImage(image ? image->resizable(EdgeInsets(2, 0, 2, 0)) : nullptr);
  view()->addSubview(line);
  view()->addSubview(recentview);
  recentview->LoadData();
}

void QXRecentControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

QXContenthandler* QXRecentControl::GetContenthandler() {
  // Asking for view() too early could build the screen and start a request just to answer a query.
  if (!isViewLoaded()) return nullptr;
  for (const ViewPtr& v : view()->subviews())
    if (auto* list = dynamic_cast<QXRecentView*>(v.get())) return list->Contenthandler();
  return nullptr;
}
