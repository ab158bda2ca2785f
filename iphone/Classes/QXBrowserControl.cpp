// QXBrowserControl: the strip counts its columns among the subscribed children, while the
// position courses are found among all children; the pending push is mapped from one count
// to the other, and a column the user took out of the strip counts as none. The page owns
// its curtains and its list; both go with it, and delayed work holds a weak reference.
#include "iphone/Classes/QXBrowserControl.h"

#include <cstring>

#include "iphone/Classes/QXShakeCurtains.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxcategory.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxstring.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// TakePositionPush acts only when both keys match, and it removes both together.
constexpr const char* kOpenPush = "OpenPush";
constexpr const char* kPushType = "PushType";
constexpr const char* kPositionCourseId = "9";

}  // namespace

QXBrowserControl::QXBrowserControl() = default;

// sysSoundID stays 0 until viewDidLoad has run, so a page dropped before its view loaded disposes
// 0 here.
QXBrowserControl::~QXBrowserControl() { QXSystemSound::Dispose(sysSoundID); }

void QXBrowserControl::setFlag(const char* text) {
  if (!text) return;
  // The buffer is cleared first and the copy gets at most 15 of its 16 bytes, so the last byte
  // stays zero and the strcmp calls on the flag find an end.
  std::memset(m_sFlag, 0, sizeof m_sFlag);
  utf8ncpy(m_sFlag, text, sizeof m_sFlag - 1);
}

void QXBrowserControl::setCurrentPos(int pos) {
  if (pos >= 0) nSelectRow = pos;
}

void QXBrowserControl::setNavigationControllerDelegate(ViewController* screen) {
  navDelegate_ = screen ? screen->weak_from_this() : std::weak_ptr<ViewController>();
}

void QXBrowserControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  sysSoundID = QXSystemSound::Create(qx::Bundle::Main().PathForResource("glass", "wav"));
  // Without a flag neither the list nor the curtains are made, so the flag has to be set before
  // the view loads. The other methods test both pointers for null for this reason.
  if (m_sFlag[0] == '\0') return;

  // With a screen height of 480 the list gets 480 - 44 - 20 - 37 - 48 = 331.
  const double w = QXShakeCurtains::Width(), h = QXShakeCurtains::Height();
  // Below the status bar, the navigation bar, the strip's titles and the tab bar.
  browserview_ = View::make<QXBrowserView>(Rect(0, 0, w, h - 44 - 20 - 37 - 48));
  view()->addSubview(browserview_);
  browserview_->setUserInteractionEnabled(true);
  browserview_->tableviewlist()->setUserInteractionEnabled(true);

  curtains_ = std::make_unique<QXShakeCurtains>(Color::rgba(0.15, 0.15, 0.15, 1.0));
  animationDone = true;
  // A push already waiting picks the column before the first refresh. When the category is not
  // there yet this does nothing, and autoRefresh tries again.
  TakePositionPush(QXBrowserView::GetCategory(m_sFlag));
}

// An m_subscribe of 0 means subscribed. With children A (0), B (1) and "9" (0), the course is at 2
// among all children, but only A counts before it, so the column is 1.
int QXBrowserControl::PositionColumn(const QXCategoryItem& category) {
  const int at = category.GetPositionCourseItem();
  const QXCategoryItem* child = category.GetAllChildItem(at);
  if (!child || child->m_id != kPositionCourseId || child->m_subscribe != 0) return -1;
  int column = 0;
  for (int i = 0; i < at; ++i)
    if (const QXCategoryItem* c = category.GetAllChildItem(i); c && c->m_subscribe == 0) ++column;
  return column;
}

void QXBrowserControl::TakePositionPush(const QXCategoryItem* category) {
  if (!category || m_sFlag[0] == '\0') return;
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  // A push of another type is left as it is, with both its keys.
  if (defaults.GetString(kOpenPush) != "1" || defaults.GetString(kPushType) != "position_course") return;
  const int column = PositionColumn(*category);
  if (column < 0) return;
  nSelectRow = column;
  if (browserview_) browserview_->setCurrentPos(nSelectRow);
  // Removed only once the column is taken; if they stayed, each later refresh would move the user
  // back to this column.
  defaults.Remove(kOpenPush);
  defaults.Remove(kPushType);
}

// The list's LoadData reads its own column and flag, so both are handed over before the refresh
// starts.
void QXBrowserControl::autoRefresh() {
  if (!browserview_) return;
  m_pCategoryItem = QXBrowserView::GetCategory(m_sFlag);
  if (!m_pCategoryItem) return;
  TakePositionPush(m_pCategoryItem);
  browserview_->setCurrentPos(nSelectRow);
  browserview_->setFlag(m_sFlag);
  browserview_->doneLoadingTableViewData();
  browserview_->setNavigationControllerDelegate(navigationControllerDelegate());
  browserview_->automaticRefreshUseCache(true);
}

void QXBrowserControl::reloadTableViewList() {
  if (browserview_) browserview_->tableviewlist()->reloadData();
}

void QXBrowserControl::scrollToTop() {
  if (browserview_ && browserview_->tableviewlist())
    browserview_->tableviewlist()->setContentOffset(Point(0, 0), true);
}

// viewWillAppear begins and viewWillDisappear ends the event named here, so the flag must not
// change in between or the two would not pair.
const char* QXBrowserControl::TimedEvent() const {
  if (std::strcmp(m_sFlag, "course") == 0) return "LearnTime";
  if (std::strcmp(m_sFlag, "news") == 0) return "NewsTime";
  return nullptr;
}

void QXBrowserControl::viewWillAppear(bool animated) {
  reloadTableViewList();
  if (const char* event = TimedEvent()) qx::analytics::Analytics::Shared().BeginEvent(event);
  if (browserview_) {
    // Off only right after the list opened an item: coming back from it keeps the list.
    if (browserview_->willRefreshList()) browserview_->automaticRefreshUseCache(true);
    // Set back after the test above, so a false holds back the refresh of one appearance only.
    browserview_->setWillRefreshList(true);
  }
  QXViewController::viewWillAppear(animated);
}

void QXBrowserControl::viewWillDisappear(bool animated) {
  if (const char* event = TimedEvent()) qx::analytics::Analytics::Shared().EndEvent(event);
  QXViewController::viewWillDisappear(animated);
}

// ---- Shake

void QXBrowserControl::motionBegan(EventSubtype motion) {
  // animationDone is false from reset() until shakeDown(), so a new shake is ignored while the
  // list still owes an answer.
  if (!curtains_ || std::strcmp(m_sFlag, "course") != 0 || QXGlobal::TheOne()->IsOffline() || !animationDone ||
      !QXSettings::GetInstance()->GetShake() || motion != EventSubtype::MotionShake)
    return;
  std::weak_ptr<ViewController> self = weak_from_this();
  // The callback uses the raw pointer only after the weak reference has shown that the page still
  // exists.
  curtains_->Close([this, self] {
    if (!self.expired()) scheduleReset();
  });
}

void QXBrowserControl::motionEnded(EventSubtype motion) {
  if (motion == EventSubtype::MotionShake) scheduleReset();
}

void QXBrowserControl::motionCancelled(EventSubtype motion) {
  if (motion == EventSubtype::MotionShake) scheduleReset();
}

// Both the finished closing and the end of the motion come here, so one shake can start two
// timers; reset() does nothing for a timer that finds the curtains not closed.
void QXBrowserControl::scheduleReset() {
  std::weak_ptr<ViewController> self = weak_from_this();
  qx::RunLoop::Main().AddTimer(QXShakeCurtains::kResetDelay, [this, self] {
    if (!self.expired()) reset();
  });
}

void QXBrowserControl::reset() {
  if (!curtains_ || !curtains_->IsClosed()) return;
  QXSystemSound::Play(sysSoundID);
  QXSystemSound::Play(QXSystemSound::kVibrate);
  // Must come before the request: the list may call shakeDown inside loadShakeDate, and setting
  // false after that would block every later shake.
  animationDone = false;
  curtains_->Open();
  // The list answers shakeDown, at once when nothing could be asked.
  if (browserview_)
    browserview_->loadShakeDate(std::shared_ptr<QXShakeSender>(shared_from_this(), static_cast<QXShakeSender*>(this)));
  else
    animationDone = true;
}

// NotifySender calls this after a failed request as well as a good one, so a failure does not stop
// the next shake.
void QXBrowserControl::shakeDown() { animationDone = true; }
