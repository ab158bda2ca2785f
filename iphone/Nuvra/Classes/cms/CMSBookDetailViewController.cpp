// CMSBookDetailViewController: the content-management detail's layout; it loads as the
// online detail does, with the content-management request.
#include "iphone/Nuvra/Classes/cms/CMSBookDetailViewController.h"

#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailLoad.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "libs/tools/qxlogger.h"
#include "platform/ui/font.h"

using namespace qx::ui;

namespace {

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
  coverImageView_ = View::make<ImageView>(Rect(15, 20, 90, 120));
  coverImageView_->setImage(Image::named("defaultBookCover.jpg"));
  root->addSubview(coverImageView_);
  auto highlight = View::make<ImageView>(Rect(15, 20, 90, 120));
  highlight->setImage(Image::named("defaultBookHightline.png"));
  root->addSubview(highlight);
  tilteLabel_ = MakeLabel(Rect(120, 20, 180, 22), 18);
  authorLabel_ = MakeLabel(Rect(120, 45, 180, 18), 12);
  publisherLabel_ = MakeLabel(Rect(120, 70, 180, 18), 12);
  publisherDate_ = MakeLabel(Rect(120, 95, 80, 18), 12);
  publisherISBN_ = MakeLabel(Rect(120, 120, 180, 18), 12);
  for (const auto& l : {tilteLabel_, authorLabel_, publisherLabel_, publisherDate_, publisherISBN_}) {
    root->addSubview(l);
  }
  auto panel = View::make<View>(Rect(0, 170, 320, 200));
  panel->setBackgroundColor(Color::whiteColor());
  detailTextView_ = View::make<TextView>(Rect(15, 0, 285, 200));
  detailTextView_->setBackgroundColor(Color::clear());
  detailTextView_->setEditable(false);
  detailTextView_->setFont(Font::systemFont(18));
  panel->addSubview(detailTextView_);
  root->addSubview(panel);
  activityView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  activityView_->setFrame(Rect(0, 0, 320, root->bounds().size.height - 104));
  activityView_->setBackgroundColor(Color::whiteColor());
  root->addSubview(activityView_);
  activityView_->startAnimating();
  layoutFootView();
}

void CMSBookDetailViewController::viewDidAppear(bool animated) {
  KVBaseViewController::viewDidAppear(animated);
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
  ZezizeLoadBookDetail(
      *this, [metaid = metaid_] { return NuvraPlatform::sharePlatform()->cmsbookDetail(metaid); }, "Identifier");
}
