// CMSBookDetailViewController: the content-management detail's layout; it loads as the
// online detail does, with the content-management request.
#include "iphone/Nuvra/Classes/cms/CMSBookDetailViewController.h"

#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailLoad.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "libs/tools/qxlogger.h"
#include "platform/ui/font.h"

using namespace qx::ui;

namespace {

// Lays out a book's detail at fixed positions and fills it from one request per screen.
// viewDidLoad places the views and starts the activity indicator; the first viewDidAppear calls
// loadDatas, which hands the screen and the request to ZezizeLoadBookDetail. The book id has to be
// set before that first appearance, because later ones do not ask again.
std::shared_ptr<Label> MakeLabel(const Rect& frame, double size) {
  auto l = View::make<Label>(frame);
  l->setBackgroundColor(Color::clear());
  l->setFont(Font::systemFont(size));
  return l;
}

}  // namespace

CMSBookDetailViewController::~CMSBookDetailViewController() {
  if (activityView_) activityView_->stopAnimating();
}

void CMSBookDetailViewController::viewDidLoad() {
  KVBaseViewController::viewDidLoad();
  View* root = view();
  root->setBackgroundColor(Color::rgb255(232, 227, 221));
  auto header = View::make<View>(Rect(0, 0, 320, 170));
  header->setBackgroundColor(Color::rgb255(225, 241, 255));
  root->addSubview(header);
  coverImageView_ = ZezizeAddDetailCover(*root);
  tilteLabel_ = MakeLabel(Rect(120, 20, 180, 22), 18);
  authorLabel_ = MakeLabel(Rect(120, 45, 180, 18), 12);
  publisherLabel_ = MakeLabel(Rect(120, 70, 180, 18), 12);
  publisherDate_ = MakeLabel(Rect(120, 95, 80, 18), 12);
  publisherISBN_ = MakeLabel(Rect(120, 120, 180, 18), 12);
  for (const auto& l : {tilteLabel_, authorLabel_, publisherLabel_, publisherDate_, publisherISBN_}) {
    root->addSubview(l);
  }
  detailTextView_ = ZezizeAddDetailAbstract(*root, 200);
  activityView_ = ZezizeAddDetailLoading(*root);
  activityView_->startAnimating();
  layoutFootView();
}

void CMSBookDetailViewController::viewDidAppear(bool animated) {
  KVBaseViewController::viewDidAppear(animated);
  // The flag is false until the first appearance and true from then on. It is set before the load,
  // so coming back to the screen asks nothing, whatever became of the first request.
  if (isFirstLoad_) return;
  isFirstLoad_ = true;
  loadDatas();
}

void CMSBookDetailViewController::loadDatas() {
  if (metaid_.empty()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "%s", "error");
    return;
  }
  view();
  // The lambda carries its own copy of the id and not the controller, so a later setMetaid cannot
  // change a request already handed over.
  ZezizeLoadBookDetail(
      *this, [metaid = metaid_] { return NuvraPlatform::sharePlatform()->cmsbookDetail(metaid); }, "Identifier");
}
