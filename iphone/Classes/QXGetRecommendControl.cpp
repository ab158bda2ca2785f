// The home tab. Layout is fixed in points: the banner, the shortcut panel, the notice and the
// course sections follow one another down a running y. Only groups of type "course" make
// sections, whatever order the server sends the groups in, and every cover carries its own
// (kind, id): the decimal tags stay for lookups by tag but never decide what a tap opens.
#include "iphone/Classes/QXGetRecommendControl.h"

#include <strings.h>

#include <cmath>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXAddressControl.h"
#include "iphone/Classes/QXApplicationControl.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXExamControl.h"
#include "iphone/Classes/QXGetNewControl.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXKmsQaViewController.h"
#include "iphone/Classes/QXMyTrainListViewController.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "iphone/Classes/QXSearchControl.h"
#include "iphone/Classes/QXSurveyListControl.h"
#include "iphone/Classes/QXTrainBaseItemFill.h"
#include "iphone/Classes/QXTrainContentViewController.h"
#include "iphone/Classes/QXTrainSignController.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "libs/business_model/assessment/qxexamlist.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/content/qxrecommend.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/scrollview.h"

using namespace qx::ui;

namespace {

// A cover is a button, and the loader fills image views: the picture goes on the button once
// it is cached or has arrived, unless the cover is gone by then.
void LoadCover(const std::shared_ptr<Button>& cover, const std::string& url) {
  // Builds the home page from one recommendation reply and opens what is tapped on it. Appearing,
  // the button and a pull all lead to refreshMyInfo and LoadData; recommendFinished then ends the
  // loading state and lets RefreshView rebuild the scroll view. The banner draws its pages from
  // the same reply through numberOfPages and pageAtIndex, while a timer turns them. News and exams
  // need a second request, whose item gotoNews or gotoExam reads before pushing a screen. loading_
  // holds back a second refresh, and isDataLoad_ blocks taps that depend on the reply until it is
  // in.
  if (url.empty()) return;
  if (ImagePtr cached = QXImageLoader::Shared().CachedImage(url)) {
    cover->setImage(cached, StateNormal);
    return;
  }
  std::weak_ptr<Button> weak = cover;
  QXImageLoader::Shared().Download(url, [weak](ImagePtr image) {
    // A null image is ignored, so a failed download leaves the placeholder that RefreshView set.
    // The weak capture lets a rebuilt page free its old covers while their downloads still run.
    if (auto b = weak.lock(); b && image) b->setImage(image, StateNormal);
  });
}

// The width the fixed layout is drawn for, which can differ from the real width that ScreenWidth
// returns.
double Nominal() { return Device::isPad() ? 1024 : 320; }
// Rounded down to whole points: 320 gives 128, and 1024 gives 409 rather than 409.6.
double BannerHeight() { return std::floor(Nominal() * 2 / 5); }
double ScreenWidth() { return Screen::bounds().size.width; }

constexpr double kCoverWidth = 148;
// A 16:9 cover, 83.25 points high, so rows that are 102 apart leave 18.75 between them.
constexpr double kCoverHeight = 148.0 * 9 / 16;
// Two covers with this margin take 8 + 148 + 8 + 148 = 312 points, which leaves the same 8 at the
// right edge of a 320 layout.
constexpr double kMargin = 8;
constexpr double kRowStep = 102;

// One row of the shortcut table. The key is what layoutButton searches by, column and row give the
// place in the grid, and image is the base name to which "_p" is added for the pressed look.
struct Shortcut {
  const char* key;
  int column, row;
  const char* image;
  void (QXGetRecommendControl::*action)();
};
const Shortcut kShortcuts[] = {
    {"survey", 0, 0, "recommendSurvey", &QXGetRecommendControl::gotoSurvey},
    {"exam", 1, 0, "recommendExam", &QXGetRecommendControl::gotoExamList},
    {"qa", 2, 0, "recommendQa", &QXGetRecommendControl::gotoQA},
    {"train", 3, 0, "recommendTrain", &QXGetRecommendControl::gotoTrain},
    {"interact", 0, 1, "recommendInteract", &QXGetRecommendControl::gotoInteract},
    {"contacts", 1, 1, "recommendContacts", &QXGetRecommendControl::gotoContact},
    {"JQ", 2, 1, "recommendJQ", &QXGetRecommendControl::gotoJQ},
    {"trainsignin", 3, 1, "recommendTrainSignin", &QXGetRecommendControl::gotoTrainSignin},
};

std::string Format(const std::string& format, const std::string& value) {
  std::string out = format;
  // Only the first placeholder is replaced, and a format without one comes back unchanged.
  size_t at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace

void QXGetRecommendUpdateDataListener::OnUpdateDataFinish(void*, int result) {
  // finish_ is the member function given when the listener was made, so the listener itself needs
  // no knowledge of what follows. Locking keeps the screen alive during that call.
  if (auto screen = screen_.lock()) ((*screen).*finish_)(result);
}

std::string QXGetRecommendControl::BadgeText(int unread) {
  // Zero and negative counts give "0", the text that the badge code takes as a sign to hide. 99
  // stays "99", and 100 becomes "99+".
  if (unread < 1) return "0";
  if (unread < 100) return std::to_string(unread);
  return "99+";
}

QXGetRecommendControl::QXGetRecommendControl() { bIsShowTabbar = true; }

QXGetRecommendControl::~QXGetRecommendControl() {
  stopTimer();
  interactController.reset();
  if (m_pGetRecommend) {
    // The handler holds raw pointers to the listener and to this screen, so both are taken back
    // before the members are destroyed.
    m_pGetRecommend->SetListener(nullptr);
    m_pGetRecommend->SetUserData(nullptr);
    m_pGetRecommend->Cancel();
  }
  if (tempBrowser) {
    tempBrowser->Cancel();
    tempBrowser->SetUserData(nullptr);
  }
  // This list is also handed to an introduction screen as a shared pointer and can outlive this
  // one, so its pointers back to here must be cleared and not left to its destructor.
  if (m_pExamlist) {
    m_pExamlist->Cancel();
    m_pExamlist->SetListener(nullptr);
    m_pExamlist->SetUserData(nullptr);
  }
  if (headCell) {
    headCell->setDataource(nullptr);
    headCell->setDelegate(nullptr);
  }
  if (refreshHeader_) refreshHeader_->setDelegate(nullptr);
  if (backScrollView) backScrollView->setDelegate(nullptr);
  // The observer's callback captures this without ownership, so it has to be gone before the
  // object is.
  qx::NotificationCenter::Default().RemoveObserver(this);
}

void QXGetRecommendControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  bIsShowTabbar = true;
  view()->setBackgroundColor(Color::whiteColor());
  isDataLoad_ = false;
  // A pad uses a fixed height of 768, other devices their real one. A 568 point screen leaves 568
  // - 48 - 64 = 456 for the scroll view.
  double h = Device::isPad() ? 768 : Screen::bounds().size.height;
  backScrollView = View::make<ScrollView>(Rect(0, 0, ScreenWidth(), h - 48 - 64));
  backScrollView->setScrollEnabled(true);
  backScrollView->setAlwaysBounceVertical(true);  // a short page can still be pulled
  backScrollView->setBackgroundColor(Color::whiteColor());
  // As tall as the scroll view and placed directly above its content, so it comes into sight only
  // when the page is pulled down.
  refreshHeader_ = View::make<RefreshHeaderView>(
      Rect(0, -backScrollView->bounds().size.height, ScreenWidth(), backScrollView->bounds().size.height));
  refreshHeader_->setDelegate(this);
  backScrollView->addSubview(refreshHeader_);
  backScrollView->setDelegate(this);
  view()->addSubview(backScrollView);
  if (titleLabel) titleLabel->setText(title());

  auto menu = std::make_shared<Button>(Rect(0, 0, 44, 44), ButtonType::Custom);
  menu->setImage(Image::named("button_icon"), StateNormal);
  menu->setImageEdgeInsets(itemFitDifferentVersion(true));
  menu->setTitleColor(Color::black(), StateNormal);
  menu->addTarget(this, TouchUpInside, [this](Control&) { leftClickAction(); });
  navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(menu));
  // Kept as a member because refreshMyInfo and stopRefresh swap its picture and its enabled state.
  btnRefresh = std::make_shared<Button>(Rect(0, 0, 44, 44), ButtonType::Custom);
  btnRefresh->setImage(Image::named("refresh_icon"), StateNormal);
  btnRefresh->setImageEdgeInsets(itemFitDifferentVersion(false));
  btnRefresh->addTarget(this, TouchUpInside, [this](Control&) { btnRefreshPressed(); });
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(btnRefresh));

  if (!headCell) {
    headCell = View::make<XLCycleScrollView>(Rect(0, 0, ScreenWidth(), BannerHeight()));
    headCell->setDelegate(this);
    headCell->setDataource(this);
  }
  qx::NotificationCenter::Default().AddObserver(this, "interactcountchange",
                                                [this](const qx::Notification&) {
                                                  // The text must be renewed first, since
                                                  // updateInteractBadge measures and shows badgeStr_.
                                                  updateBadgeCount();
                                                  updateInteractBadge();
                                                });
  interactController = ViewController::make<QXInteractViewController>();
  interactController->init();  // the one instance that takes incoming messages
  // Prepares the badge text before the first RefreshView, because layoutButton reads badgeStr_
  // when it builds the interact shortcut.
  updateBadgeCount();
}

void QXGetRecommendControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  // The drawer may be several levels up, so all ancestors are searched. Its gestures are on only
  // while this page is showing; viewWillDisappear sets both masks to 0.
  for (ViewController* p = parentViewController(); p; p = p->parentViewController())
    if (auto* drawer = dynamic_cast<DrawerController*>(p)) {
      drawer->setOpenDrawerGestureModeMask(30);
      drawer->setCloseDrawerGestureModeMask(254);
    }
}

void QXGetRecommendControl::viewDidAppear(bool animated) {
  QXViewController::viewDidAppear(animated);
  btnRefreshPressed();
}

void QXGetRecommendControl::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  stopTimer();
  // Resets only the button and the turning picture. loading_ stays set until the answer comes, so
  // returning earlier does not start a second refresh.
  stopRefresh();
  for (ViewController* p = parentViewController(); p; p = p->parentViewController())
    if (auto* drawer = dynamic_cast<DrawerController*>(p)) {
      drawer->setOpenDrawerGestureModeMask(0);
      drawer->setCloseDrawerGestureModeMask(0);
    }
}

void QXGetRecommendControl::refreshHeaderDidTriggerRefresh(RefreshHeaderView&) {
  loading_ = true;
  std::weak_ptr<ViewController> weak = weak_from_this();
  if (!weak.lock()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
    return;
  }
  refreshMyInfo();
}

void QXGetRecommendControl::scrollViewDidScroll(ScrollView& sv) {
  // This controller is the scroll view's delegate, so the header learns of scrolling and of the
  // end of a drag only through these two forwarding methods.
  if (refreshHeader_) refreshHeader_->refreshScrollViewDidScroll(sv);
}

void QXGetRecommendControl::scrollViewDidEndDragging(ScrollView& sv, bool) {
  if (refreshHeader_) refreshHeader_->refreshScrollViewDidEndDragging(sv);
}

bool QXGetRecommendControl::refreshHeaderDataSourceIsLoading(RefreshHeaderView&) {
  // The same flag that btnRefreshPressed checks, so the pull and the button share one loading
  // state.
  return loading_;
}

void QXGetRecommendControl::btnRefreshPressed() {
  // Without this check, an appearance or a tap during a request would run the refresh again. The
  // next line dereferences the header, so viewDidLoad must have run.
  if (loading_) return;
  refreshHeaderDidTriggerRefresh(*refreshHeader_);
}

void QXGetRecommendControl::refreshMyInfo() {
  loading_ = true;
  // Created on the first refresh and then only shown or hidden. It sits on the navigation bar,
  // which pushed screens share, so it has to be hidden whenever this page leaves.
  if (!_circleImageView) {
    _circleImageView = View::make<ImageView>(Image::named("refreshmyinf"));
    _circleImageView->setContentMode(ContentMode::Center);
    _circleImageView->setFrame(Rect(270, 0, 44, 44));
    if (NavigationController* nav = navigationController())
      nav->navigationBar()->addSubview(_circleImageView);
  }
  btnRefresh->setImage(Image::named("person_refresh_placeholder"), StateNormal);
  btnRefresh->setEnabled(false);  // inert while loading
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(btnRefresh));
  _circleImageView->setHidden(false);
  LoadData();
}

void QXGetRecommendControl::LoadData() {
  // Handler and listener are made once and kept for later refreshes. The listener holds the screen
  // weakly, so owning it here makes no cycle.
  if (!m_pGetRecommend) {
    auto self = std::static_pointer_cast<QXGetRecommendControl>(shared_from_this());
    m_pUpdataDataListerner = std::make_unique<QXGetRecommendUpdateDataListener>(
        self, &QXGetRecommendControl::recommendFinished);
    m_pGetRecommend = std::make_unique<QXRecommend>();
  }
  m_pGetRecommend->SetListener(m_pUpdataDataListerner.get());
  m_pGetRecommend->SetUserData(this);
  // Cleared before the request goes out, so even an answer that arrived during the call would not
  // have its flag overwritten afterwards.
  isDataLoad_ = false;
  m_pGetRecommend->Request();  // one running already will answer
}

// Runs for failures too: the loading state always ends, so the user can try again, but the page is
// rebuilt only for a good or empty result. After an error the previous content stays on screen.
void QXGetRecommendControl::recommendFinished(int result) {
  view()->setBackgroundColor(Color::whiteColor());
  tool::DisimissActivityIndicator();
  isDataLoad_ = true;
  stopRefresh();
  loading_ = false;
  // loading_ is already false at this point, so a header that asks
  // refreshHeaderDataSourceIsLoading during this call gets the right answer.
  refreshHeader_->refreshScrollViewDataSourceDidFinishedLoading(*backScrollView);
  if (result == RESULT_OK || result == RESULT_EMPTY) RefreshView();
}

void QXGetRecommendControl::stopRefresh() {
  if (_circleImageView) _circleImageView->setHidden(true);
  if (!btnRefresh) return;
  btnRefresh->setImage(Image::named("refresh_icon.png"), StateNormal);
  btnRefresh->setEnabled(true);
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(btnRefresh));
}

void QXGetRecommendControl::scrollToTop() {
  if (backScrollView) backScrollView->setContentOffset(Point(0, 0), true);
}

void QXGetRecommendControl::startTimer() {
  // RefreshView calls this after each reply with enough news; without the stop, timers would pile
  // up and turn the banner ever faster.
  stopTimer();
  std::weak_ptr<ViewController> weak = weak_from_this();
  runTimer_ = qx::RunLoop::Main().AddTimer(kTimerSeconds, [weak] {
    if (auto self = std::static_pointer_cast<QXGetRecommendControl>(weak.lock()))
      self->updateDisRunTimer();
  }, kTimerSeconds);
}

void QXGetRecommendControl::stopTimer() {
  if (runTimer_) qx::RunLoop::Main().CancelTimer(runTimer_);
  // Zero stands for no timer, which makes repeated calls harmless.
  runTimer_ = 0;
}

void QXGetRecommendControl::updateDisRunTimer() {
  if (headCell) headCell->gotoNext();
}

void QXGetRecommendControl::updateBadgeCount() {
  // The chat store's total: the intake raises it before it posts "interactcountchange".
  badgeStr_ = BadgeText(QXCoreDataUtils::fetchUnreadAmount());
}

double QXGetRecommendControl::unreadBadgeWidth() const {
  double w = Font::systemFont(12).sizeOf(badgeStr_, Size(200, 30)).width;
  // Never narrower than the badge's height of 20: a text 14 wide gets 20, one 26 wide gets 26.
  return w > 20 ? w : 20;
}

void QXGetRecommendControl::updateInteractBadge() {
  if (!backScrollView) return;
  View* image = backScrollView->viewWithTag(kUnreadImageTag);
  View* label = backScrollView->viewWithTag(kUnreadLabelTag);
  // The two views exist only once RefreshView has laid out the interact shortcut. Until then there
  // is nothing to change, and the layout will pick up badgeStr_ by itself.
  if (!image || !label) return;
  Rect f = image->frame();
  // Only the width changes, and both views get the same frame so that the text stays centred on
  // its background.
  f.size.width = unreadBadgeWidth();
  image->setFrame(f);
  label->setFrame(f);
  bool hide = badgeStr_ == "0";
  image->setHidden(hide);
  label->setHidden(hide);
  if (auto* l = dynamic_cast<Label*>(label)) l->setText(badgeStr_);
}

// ---- Layout.

bool QXGetRecommendControl::groupAt(int index, TRootItem& out) {
  // Turns away a missing handler and a negative index, such as the -1 that stands for no train
  // group. The upper bound is left to GetItem, whose result is passed on.
  if (!m_pGetRecommend || index < 0) return false;
  TRootItem* p = &out;
  return m_pGetRecommend->GetItem(index, p);
}

int QXGetRecommendControl::newsGroupEntries(TRootItem& news) {
  if (!m_pGetRecommend) return 0;
  // Only the first news group feeds the banner. The group is copied into the caller's item, and 0
  // covers both a missing group and an empty one.
  if (!groupAt(m_pGetRecommend->GetNewsItemIndex(0), news)) return 0;
  return news.GetItemCount();
}

std::shared_ptr<Button> QXGetRecommendControl::layoutButton(const std::string& key) {
  auto button = std::make_shared<Button>(Rect(), ButtonType::Custom);
  button->setTitleColor(Color::rgb255(128, 128, 128), StateNormal);
  button->titleLabel()->setFont(Font::systemFont(12));
  const Shortcut* s = nullptr;
  for (const Shortcut& k : kShortcuts)
    if (key == k.key) s = &k;
  // A key that is not in the table yields a button with an empty frame and no action.
  if (!s) return button;
  // "JQ" at column 2, row 1 lands at x = 20 + 160 = 180 and y = 13 + 70 = 83. The second row ends
  // at 140, inside the panel's 150.
  button->setFrame(Rect(20 + 80 * s->column, 13 + 70 * s->row, 40, 57));
  button->setImage(Image::named(s->image), StateNormal);
  button->setImage(Image::named(std::string(s->image) + "_p"), StateHighlighted);
  auto action = s->action;
  button->addTarget(this, TouchUpInside, [this, action](Control&) { (this->*action)(); });
  // Adds the background before the label so the text lies on top, and returns both so that the
  // interact branch can tag them.
  auto addBadge = [&](const Rect& frame, const std::string& text, double fontSize) {
    auto bg = View::make<ImageView>(Image::named("recommend_badge_bg"));
    bg->setFrame(frame);
    auto label = View::make<Label>(frame);
    label->setText(text);
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::whiteColor());
    label->setFont(Font::systemFont(fontSize));
    label->setBackgroundColor(Color::clear());
    button->addSubview(bg);
    button->addSubview(label);
    return std::make_pair(bg, label);
  };
  if (m_pGetRecommend && (key == "survey" || key == "exam")) {
    int count = key == "survey" ? m_pGetRecommend->GetSurveyItemCount()
                                : m_pGetRecommend->GetExamItemCount();
    if (count > 0) addBadge(Rect(27, -3, 20, 20), std::to_string(count), 14);
  }
  if (key == "interact") {
    auto [bg, label] = addBadge(Rect(27, -3, unreadBadgeWidth(), 20), badgeStr_, 12);
    bg->setTag(kUnreadImageTag);
    label->setTag(kUnreadLabelTag);
    // Built even for "0" and merely hidden, because updateInteractBadge looks the views up by tag
    // and must be able to show them when a message arrives. Survey and exam counts change only
    // with a new reply, so their badges are left out at zero.
    bg->setHidden(badgeStr_ == "0");
    label->setHidden(badgeStr_ == "0");
  }
  return button;
}

void QXGetRecommendControl::RefreshView() {
  std::vector<ViewPtr> old = backScrollView->subviews();
  // Everything but the pull header is rebuilt; the header stays because it carries the state of
  // the refresh in progress.
  for (const ViewPtr& v : old)
    if (v != refreshHeader_) v->removeFromSuperview();
  // The map is keyed by button address, and a new button may get the address of a freed one, so
  // old entries must go together with the old buttons.
  covers_.clear();
  courseGroups_.clear();
  if (headCell) {
    // Makes the banner ask for its pages again, now from the new reply.
    headCell->reloadData();
  } else {
    headCell = View::make<XLCycleScrollView>(Rect(0, 0, ScreenWidth(), BannerHeight()));
    headCell->setDelegate(this);
    headCell->setDataource(this);
  }
  backScrollView->addSubview(headCell);
  const double N = Nominal(), S = ScreenWidth();
  // The panel starts 6 points above the banner's lower edge, at 122 when the banner is 128 high.
  double y = BannerHeight() - 6;
  TRootItem news;
  int n = newsGroupEntries(news);
  // A single page has nothing to turn to, so the timer needs at least two.
  if (n >= 2) startTimer();
  if (n == 0) {
    y = 44;
    // Taken out of the page but kept as a member, so a later reply with news can show it again.
    headCell->removeFromSuperview();
  }

  auto panel = View::make<View>(Rect(0, y, S, 150));
  panel->setBackgroundColor(Color::clear());
  // This order decides only the stacking; the place comes from the table. "exam" is first here yet
  // sits in the second column.
  for (const char* key : {"exam", "survey", "qa", "train", "interact", "contacts", "JQ", "trainsignin"})
    panel->addSubview(layoutButton(key));
  backScrollView->addSubview(panel);
  y += 150;

  if (m_pGetRecommend->GetTrainItemIndex() != -1) {
    ImagePtr speaker = Image::named("recommed_speaker");
    Size s = speaker ? speaker->size() : Size(0, 0);
    auto icon = View::make<ImageView>(speaker);
    icon->setFrame(Rect(kMargin, y, s.width, s.height));
    backScrollView->addSubview(icon);
    double right = kMargin + s.width;
    // The width runs to the edge of the nominal layout. With an icon 20 wide, right is 28, so the
    // notice starts at 36 and gets 320 - 28 - 8 = 284.
    auto notice = View::make<QXLabel>(Rect(right + 8, y, N - right - 8, 2 * s.height));
    notice->setNumberOfLines(2);
    notice->setUserInteractionEnabled(true);
    notice->setText("最新通知: 您好！有新的培训班，如您希望参加，请及时报名。>", Font::systemFont(13),
                    Color::rgba(0.2, 0.2, 0.2));
    notice->setKeyWordTextArray({"最新通知:"}, Font::systemFont(13), Color::rgb255(200, 21, 45));
    notice->sizeToFit();
    notice->setTag(9001);
    notice->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { gotoFirstTrain(); }));
    backScrollView->addSubview(notice);
    y += 40;
  }

  int section = 0;
  for (int g = 0; g < m_pGetRecommend->GetItemCount(); ++g) {
    TRootItem group;
    if (!groupAt(g, group) || strcasecmp(group.type.c_str(), "course") != 0) continue;
    // Maps a section number to its group index in the reply. For groups news, course, train,
    // course the list becomes 1, 3, and the headers get kSectionHeaderTag plus 0 and plus 1.
    courseGroups_.push_back(g);
    const int i = section++;
    int m = group.GetItemCount();
    auto sep = View::make<ImageView>(Image::named("recommend_sep_bg"));
    sep->setFrame(Rect(0, y - 1, N, 1));
    sep->setContentMode(ContentMode::ScaleAspectFit);
    backScrollView->addSubview(sep);
    y += 13;
    auto title = View::make<Label>(Rect(kMargin, y, N - 16, 20));
    title->setFont(Font::systemFont(16));
    title->setTextColor(Color::rgba(0.2, 0.2, 0.2));
    title->setText(group.categoryname);
    backScrollView->addSubview(title);
    auto header = std::make_shared<Button>(title->frame(), ButtonType::Custom);
    header->setBackgroundColor(Color::clear());
    header->setTag(kSectionHeaderTag + i);
    header->addTarget(this, TouchUpInside, [this](Control& c) { gotoRecommendCategory(c); });
    backScrollView->addSubview(header);
    ImagePtr arrowImage = Image::named("recommend_arrow");
    Size as = arrowImage ? arrowImage->size() : Size(0, 0);
    auto arrow = View::make<ImageView>(arrowImage);
    arrow->setFrame(Rect(N - as.width - 12, y + 3.5, as.width, as.height));
    backScrollView->addSubview(arrow);
    y += 33;
    // Takes two entries per row. With three entries, j = 0 places a pair and j = 2 places only the
    // left cover, and y still moves down a full step for each row.
    for (int j = 0; j < m; j += 2) {
      for (int side = 0; side < 2 && j + side < m; ++side) {
        TRecommendItem entry;
        group.GetItem(j + side, entry);
        // The left column starts at 8, the right one at 8 + 148 + 8 = 164.
        double x = side == 0 ? kMargin : kMargin + kCoverWidth + kMargin;
        auto cover = std::make_shared<Button>(Rect(x, y, kCoverWidth, kCoverHeight), ButtonType::Custom);
        // Needed for the strip below, which runs from 60 to 90 while the cover is only 83.25 high,
        // and for the rounded corners.
        cover->setClipsToBounds(true);
        cover->setCornerRadius(3);
        cover->setImageContentMode(ContentMode::ScaleAspectFill);
        // The placeholder goes on before LoadCover, which sets a cached picture at once; in the
        // reverse order the placeholder would cover it.
        cover->setImage(Image::named("courseheadbg"), StateNormal);
        LoadCover(cover, entry.image);
        // j is the row's first entry for both sides. In section 1, the row at j = 2 gets 112 on
        // the left and 312 on the right.
        int tag = (side == 0 ? 100 : 300) + 10 * i + j;
        cover->setTag(tag);
        sIdDic[std::to_string(tag)] = entry.id;
        // Keyed by the button because tags can repeat: section 0 with j = 10 and section 1 with j
        // = 0 both give 110.
        covers_[cover.get()] = CoverTarget{"course", entry.id};
        cover->addTarget(this, TouchUpInside, [this](Control& c) { gotoPush(c); });
        auto strip = View::make<ImageView>(Image::named("recommend_cover_bg"));
        strip->setFrame(Rect(0, 60, kCoverWidth, 30));
        strip->setUserInteractionEnabled(true);
        cover->addSubview(strip);
        auto caption = View::make<Label>(Rect(5, 60, 150, 30));
        caption->setText(entry.title);
        caption->setTextColor(Color::whiteColor());
        caption->setFont(Font::systemFont(14));
        caption->setNumberOfLines(1);
        caption->setBackgroundColor(Color::clear());
        if (side == 1) caption->setTextAlignment(TextAlignment::Left);
        cover->addSubview(caption);
        backScrollView->addSubview(cover);
      }
      y += kRowStep;
    }
  }
  // Set last, when y has passed the final row; the margin keeps the last covers off the bottom
  // edge.
  backScrollView->setContentSize(Size(S, y + kMargin));
  refreshHeader_->refreshLastUpdatedDate();
  refreshHeader_->refreshScrollViewDataSourceDidFinishedLoading(*backScrollView);
}

int QXGetRecommendControl::numberOfPages() {
  TRootItem news;
  return newsGroupEntries(news);
}

ViewPtr QXGetRecommendControl::pageAtIndex(int index) {
  TRootItem news;
  newsGroupEntries(news);
  TRecommendItem entry;
  news.GetItem(index, entry);
  const double S = ScreenWidth(), B = BannerHeight();
  auto page = View::make<View>(Rect(0, 0, S, B));
  auto image = View::make<ImageView>(Rect(0, 0, S, B));
  QXImageLoader::Shared().SetImage(image, entry.image, Image::named("newsheadbg"));
  page->addSubview(image);
  ImagePtr strip = Image::named("recommend_cover_bg");
  // The insets keep the strip's border pixels unstretched while its middle fills the width. A
  // missing image gives an empty view.
  auto bg = View::make<ImageView>(strip ? strip->resizable(EdgeInsets(1, 2, 1, 2)) : nullptr);
  bg->setFrame(Rect(0, B - 28, S, 28));
  page->addSubview(bg);
  auto caption = View::make<Label>(Rect(5, B - 28, 320 - 20.0 * numberOfPages(), 28));
  // The caption gives up 20 points for each page: three pages leave 320 - 60 = 260.
  caption->setText(entry.title);
  caption->setNumberOfLines(0);
  caption->setFont(Font::systemFont(13));
  caption->setTextColor(Color::whiteColor());
  caption->setBackgroundColor(Color::clear());
  page->addSubview(caption);
  return page;
}

// ---- Taps.

const QXGetRecommendControl::CoverTarget* QXGetRecommendControl::coverTarget(const View* c) const {
  // The returned pointer refers into covers_, so it is good only until RefreshView clears the map;
  // use it at once and do not store it.
  auto it = covers_.find(c);
  return it == covers_.end() ? nullptr : &it->second;
}

void QXGetRecommendControl::push(const ViewControllerPtr& vc) {
  // Has to be set before the push, since the bar's visibility is decided when the screen is
  // pushed.
  vc->setHidesBottomBarWhenPushed(true);
  if (NavigationController* nav = navigationController()) nav->pushViewController(vc, true);
}

void QXGetRecommendControl::didClickPage(XLCycleScrollView&, int index) {
  if (!isDataLoad_) return;
  TRootItem news;
  // The index comes from the banner's pages, so it is checked against the current reply before an
  // entry is read.
  if (index < 0 || index >= newsGroupEntries(news)) return;
  TRecommendItem entry;
  news.GetItem(index, entry);
  requestNews(entry.id);
}

void QXGetRecommendControl::gotoPush(Control& sender) {
  if (!isDataLoad_) return;
  const CoverTarget* target = coverTarget(&sender);
  if (!target) return;
  if (target->kind == "news") {
    requestNews(target->id);
  } else if (target->kind == "exam") {
    requestExam(target->id);
  } else if (target->kind == "course") {
    TClassItem course;
    // Bounded by the size of the field and always terminated; an id that is too long is cut.
    snprintf(course.id, sizeof course.id, "%s", target->id.c_str());
    snprintf(course.flag, sizeof course.flag, "%s", "course");
    auto detail = ViewController::make<QXCourseDetailControl>();
    detail->setInfo(&course);
    push(detail);
  }
}

void QXGetRecommendControl::requestNews(const std::string& id) {
  if (!tempBrowser) {
    m_pQXGotoNewsListener = std::make_unique<QXGotoNewsListener>();
    // The browser takes its listener on construction, so later requests reuse both and set only
    // the user data.
    tempBrowser = std::make_unique<QXBrowser>(m_pQXGotoNewsListener.get());
  }
  // User data travels as an untyped pointer and must be turned back into the very type it was made
  // from. With several base classes, a plain this could be a different address.
  tempBrowser->SetUserData(static_cast<QXGotoItemScreen*>(this));
  // The indicator is shown only if the request was started; gotoNews takes it down again.
  if (tempBrowser->RequestNewsById(id.c_str())) tool::ShowActivityIndicator(view());
  else tool::DisimissActivityIndicator();
}

void QXGetRecommendControl::gotoNews() {
  tool::DisimissActivityIndicator();
  TBrowserItem item;
  TBrowserItem* p = &item;
  // Without an item the user simply stays on the home page, with the indicator already gone.
  if (!tempBrowser || !tempBrowser->GetItem(0, p)) return;
  auto page = ViewController::make<QXNewsInfoControl>();
  page->setTitle("");
  page->setSflag(item.flag);
  page->setInfo(&item, item.url);
  page->view()->setBackgroundColor(Color::whiteColor());
  push(page);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
}

void QXGetRecommendControl::requestExam(const std::string& id) {
  if (!m_pExamlist) {
    m_pQXGotoExamListener = std::make_unique<QXGotoExamListener>();
    // Shared rather than unique, because gotoExam passes the list on to the introduction screen,
    // which needs it along with the item's index.
    m_pExamlist = std::make_shared<QXExamList>();
  }
  m_pExamlist->SetListener(m_pQXGotoExamListener.get());
  m_pExamlist->SetUserData(static_cast<QXGotoItemScreen*>(this));
  if (m_pExamlist->GetExamById(id.c_str())) tool::ShowActivityIndicator(view());
  else tool::DisimissActivityIndicator();
}

void QXGetRecommendControl::gotoExam() {
  tool::DisimissActivityIndicator();
  TExamListItem exam;
  if (!m_pExamlist || !m_pExamlist->GetItem(0, exam)) return;
  auto intro = ViewController::make<QXIntrodocutionViewController>();
  intro->setItemDic(QXIntrodocutionViewController::ExamDictionary(exam));
  intro->setHanlder(m_pExamlist, 0);
  push(intro);
}

void QXGetRecommendControl::gotoRecommendCategory(Control& sender) {
  // Undoes the tag set in RefreshView: the remainder is the section number, and courseGroups_
  // turns it into a group index. The range check keeps a foreign tag from reading outside the
  // list.
  int section = sender.tag() - kSectionHeaderTag;
  TRootItem group;
  if (section >= 0 && section < static_cast<int>(courseGroups_.size()))
    groupAt(courseGroups_[static_cast<size_t>(section)], group);
  auto search = ViewController::make<QXSearchControl>();
  search->navigationItem().setTitle(group.categoryname);
  search->setTitle(group.categoryname);
  search->type = "course";
  // The search goes by the category's id, not by its name; isCategorySearch tells the screen how
  // to take the key.
  search->key = group.categoryid;
  search->isCategorySearch = true;
  push(search);
}

void QXGetRecommendControl::gotoFirstTrain() {
  if (!isDataLoad_ || !m_pGetRecommend) return;
  TRootItem train;
  // The notice that leads here is laid out only if the reply has a train group, and it opens that
  // group's first entry.
  groupAt(m_pGetRecommend->GetTrainItemIndex(), train);
  TRecommendItem e;
  train.GetItem(0, e);
  auto screen = ViewController::make<QXTrainContentViewController>();
  FillTrainBaseItem(screen->item, e);
  screen->setTitle(e.title);
  push(screen);
}

void QXGetRecommendControl::gotoSurvey() {
  if (!isDataLoad_) return;
  auto s = ViewController::make<QXSurveyListControl>();
  s->setTitle("调研");
  s->view()->setBackgroundColor(Color::clear());
  push(s);
}

void QXGetRecommendControl::gotoExamList() {
  auto s = ViewController::make<QXExamControl>();
  s->setTitle("测验");
  push(s);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
}

void QXGetRecommendControl::gotoQA() {
  auto s = ViewController::make<QXKmsQaViewController>();
  s->setTitle("问答");
  s->loadAllQuestion();
  push(s);
}

void QXGetRecommendControl::gotoTrain() {
  auto s = ViewController::make<QXMyTrainListViewController>();
  s->setTitle(qx::LocalizedString("我的培训班"));
  push(s);
}

void QXGetRecommendControl::gotoTrainSignin() {
  auto s = ViewController::make<QXTrainSignController>();
  s->setTitle(qx::LocalizedString("我的签到"));
  push(s);
}

void QXGetRecommendControl::gotoContact() {
  if (QXGlobal::TheOne()->IsOffline()) {
    // The message is a localized pattern whose placeholder takes the localized name of the
    // feature.
    tool::ShowAlert(Format(qx::LocalizedString("notsupportoffline"), qx::LocalizedString("contacts")));
    return;
  }
  auto s = ViewController::make<QXAddressControl>();
  s->setTitle("通讯录");
  push(s);
}

void QXGetRecommendControl::gotoInteract() {
  // There is one chat screen for the life of this page. A parent means it is already in a stack,
  // and pushing the same instance twice must be avoided.
  if (!interactController || interactController->parentViewController()) return;
  if (NavigationController* nav = navigationController())
    nav->pushViewController(interactController, true);
}

void QXGetRecommendControl::gotoJQ() { QXApplicationControl::OpenCompanionApp(); }
