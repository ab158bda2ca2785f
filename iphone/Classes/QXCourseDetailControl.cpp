// A like shows at once, before its answer: the button turns selected and the count rises.
// The answer settles it: success keeps both, "not available offline" (8) takes the count
// back down, "already liked" (-14) keeps the button but not the extra count, and any other
// failure rolls both back and says why, so the user can try again.
//
// The record handed out (share, comment) is always a copy: `bitem` is rewritten by every
// course reply and must not be pointed into by a screen that outlives the reply.
#include "iphone/Classes/QXCourseDetailControl.h"

#include <cstdlib>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/ComplexButton.h"
#include "iphone/Classes/QXClassInfoControl.h"
#include "iphone/Classes/QXToolbarButton.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/content/qxfavorites.h"
#include "libs/business_model/qxglobal.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/color.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

}  // namespace

void QXClassInfoRatingListener::OnRating(void* userData, int, int result) {
  if (auto* screen = static_cast<QXCourseDetailControl*>(userData)) screen->OnRating(result);
}

QXCourseDetailControl::~QXCourseDetailControl() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  // The record's own request goes with it; make sure nothing answers into a half-freed screen.
  if (bitem) bitem->SetListener(nullptr, nullptr);
}

void QXCourseDetailControl::setInfo(const TBrowserItem* item) {
  bitem = std::make_unique<TClassItem>();
  if (item) *bitem = *item;
}

void QXCourseDetailControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (navigationController()) navigationController()->setNavigationBarHidden(false, false);
  setTitle(qx::LocalizedString("coursedetail"));
  if (titleLabel) titleLabel->setText(title());
  viewInit();
  createTabbar();
  // Only our own view's replies: a second detail screen further up the stack has its own.
  qx::NotificationCenter::Default().AddObserver(
      this, QXClassInfoControl::kRefreshNotice,
      [this](const qx::Notification& n) {
        auto it = n.userInfo.find(QXClassInfoControl::kResultKey);
        refreshTabarStatus(it == n.userInfo.end() ? 0 : std::atoi(it->second.c_str()));
      },
      curview.get());
}

void QXCourseDetailControl::viewInit() {
  const double W = tool::screenWidth();
  const double H = tool::screenHeight();
  curview = View::make<QXClassInfoControl>(Rect(0, 0, W, H - 44 - 54));
  curview->setInfo(bitem.get());
  curview->updateview();
  curview->btnlike->addTarget(this, TouchUpInside, [this](Control&) { gotoLike(); });
  view()->addSubview(curview);
}

void QXCourseDetailControl::createTabbar() {
  const double H = tool::screenHeight();
  tabbar = View::make<View>(Rect(0, H - 108, view()->bounds().width(), 44));
  auto back = View::make<ImageView>(Image::named("bottombk"));
  back->setFrame(Rect(0, 0, tabbar->bounds().width(), 44));
  tabbar->addSubview(back);
  struct Spec {
    std::shared_ptr<ComplexButton>* button;
    double x;
    const char *normal, *highlighted, *disabled;
    void (QXCourseDetailControl::*action)();
    bool enabled;
  };
  const Spec kButtons[] = {
      {&btnfavorite, 0, "favorite_n", "favorite_p", "favorite_d", &QXCourseDetailControl::gotoFavorite, true},
      {&btndown, 80, "downclass_n", "down_p", nullptr, &QXCourseDetailControl::gotoDown, false},
      {&btncomment, 160, "comment_n", "comment_p", nullptr, &QXCourseDetailControl::gotoComment, false},
      {&btnshare, 240, "share_n", "share_h", "share_d", &QXCourseDetailControl::gotoShare, false},
  };
  for (const Spec& s : kButtons) {
    auto b = MakeToolbarButton(Rect(s.x, 5, 80, 40), nullptr, s.normal, s.highlighted);
    if (s.disabled) b->setImage(Image::named(s.disabled), StateDisabled);
    auto action = s.action;
    b->addTarget(this, TouchUpInside, [this, action](Control&) { (this->*action)(); });
    b->setEnabled(s.enabled);
    tabbar->addSubview(b);
    *s.button = b;
  }
  view()->addSubview(tabbar);
}

void QXCourseDetailControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  qx::analytics::Analytics::Shared().BeginEvent(kEvent);
  // Back from a screen of ours (the comment list): what it wrote lives in the content table.
  if (appeared_) {
    bitem->Refresh();
    if (curview) curview->reloadItem();
  }
  appeared_ = true;
}

void QXCourseDetailControl::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  qx::analytics::Analytics::Shared().EndEvent(kEvent);
}

void QXCourseDetailControl::refreshTabarStatus(int result) {
  TClassItem fresh;
  if (curview && curview->getCourseInfo()) curview->getCourseInfo()->GetClassItem(fresh);
  // In place: a like in flight belongs to this record's own request.
  *bitem = fresh;
  updateTabarStatus(bitem.get());
  if (_isFromInteract && result == RESULT_EMPTY) {
    tool::ShowAlert("此课程不可用");
    // After the notice has been delivered: the pop may free us.
    std::weak_ptr<ViewController> weak = weak_from_this();
    qx::RunLoop::Main().Post([weak] {
      auto self = weak.lock();
      if (self && self->navigationController()) self->navigationController()->popViewController(true);
    });
  }
}

void QXCourseDetailControl::SetFavoriteImages(bool favorite) {
  if (!btnfavorite) return;
  if (favorite) {
    btnfavorite->setImage(Image::named("favorited_n"), StateNormal);
    btnfavorite->setImage(Image::named("favorited_p"), StateHighlighted);
  } else {
    btnfavorite->setImage(Image::named("favorite_n"), StateNormal);
    btnfavorite->setImage(Image::named("favorite_p"), StateHighlighted);
    btnfavorite->setImage(Image::named("favorite_d"), StateDisabled);
  }
}

void QXCourseDetailControl::updateTabarStatus(const TClassItem* item) {
  if (!item || !btnfavorite) return;
  if (QXFavorites::GetInstance()->IsAdded(item->flag, item->id) >= 0) {
    btnfavorite->setImage(Image::named("favorited_n"), StateNormal);
  } else {
    SetFavoriteImages(false);
  }
  btncomment->setEnabled(item->enablecomment);
  btndown->setEnabled(item->enabledownload);
  btnshare->setEnabled(true);
  if (QXGlobal::TheOne()->IsOffline()) {
    btncomment->setEnabled(false);
    btndown->setEnabled(false);
    btnshare->setEnabled(false);
  }
  if (curview && curview->btnlike) curview->btnlike->setSelected(item->israted);
}

void QXCourseDetailControl::refreshBtnLike() { updateTabarStatus(bitem.get()); }

void QXCourseDetailControl::decreaseLikeCount() {
  if (!curview || !curview->btnlike) return;
  curview->btnlike->setSelected(true);
  curview->lbllike->setText(std::to_string(std::atoi(curview->lbllike->text().c_str()) - 1));
}

void QXCourseDetailControl::gotoFavorite() {
  if (curview) SetFavoriteImages(curview->gotoFavorite());
}

void QXCourseDetailControl::gotoDown() {
  if (curview) curview->gotoDown();
}

void QXCourseDetailControl::gotoComment() {
  if (curview) curview->gotoComment();
}

void QXCourseDetailControl::gotoShare() {
  auto share = ViewController::make<QXInteractViewController>();
  share->initWithTBrowserItem(bitem.get());  // it keeps a copy of its own
  auto nav = std::make_shared<NavigationController>(share);
  presentViewController(nav, true);
}

void QXCourseDetailControl::gotoLike() {
  if (!curview || !curview->btnlike) return;
  if (curview->btnlike->isSelected() || QXGlobal::TheOne()->IsOffline() || bitem->israted) return;
  if (!m_pRatingListener) m_pRatingListener = std::make_unique<QXClassInfoRatingListener>();
  bitem->SetListener(nullptr, m_pRatingListener.get());
  bitem->SetUserData(this);
  if (!bitem->Rating()) return;  // nothing went out: nothing to show
  likeCountBefore_ = std::atoi(curview->lbllike->text().c_str());
  curview->btnlike->setSelected(true);
  curview->lbllike->setText(std::to_string(likeCountBefore_ + 1));
}

void QXCourseDetailControl::OnRating(int result) {
  const int before = likeCountBefore_;
  likeCountBefore_ = -1;
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    refreshBtnLike();
    return;
  }
  if (result == RESULT_OFFLINE) {
    refreshBtnLike();
    decreaseLikeCount();
    return;
  }
  if (!curview || before < 0) return;
  curview->lbllike->setText(std::to_string(before));
  if (result == kAlreadyRated) {
    bitem->israted = true;
    curview->btnlike->setSelected(true);
    return;
  }
  curview->btnlike->setSelected(false);
  tool::ShowError(result);
}
