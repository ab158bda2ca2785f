// QXBrowserControl: the page of one column in a category strip. Hosts the column's list,
// starts it when its tab is chosen, refreshes it on each appearance except the return from
// an item it opened, times the learning and news use, and on the learning pages plays the
// shake curtains and asks the list for random courses. A pending position-course push picks
// the position courses' column. Main thread only.
//
// Shake: ready --motionBegan--> closing --both in (reset)--> waiting --shakeDown--> ready
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXBrowserView.h"
#include "iphone/Classes/QXSystemSound.h"
#include "platform/ui/motion.h"

class QXCategoryItem;
class QXShakeCurtains;

class QXBrowserControl : public QXViewController,
                         public QXShakeSender,
                         public qx::ui::MotionResponder {
 public:
  QXBrowserControl();
  ~QXBrowserControl() override;
  const char* className() const override { return "QXBrowserControl"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  /// Keeps at most 15 bytes of whole characters; null changes nothing.
  void setFlag(const char* text);
  const char* flag() const { return m_sFlag; }
  /// The column among the category's subscribed children; a negative value is ignored.
  void setCurrentPos(int pos);
  int currentPos() const { return nSelectRow; }
  qx::ui::ViewController* navigationControllerDelegate() const { return navDelegate_.lock().get(); }
  /// The screen that holds the strip, held weakly (it holds us); passed on to the list.
  void setNavigationControllerDelegate(qx::ui::ViewController* screen);

  /// Starts (or restarts) the list from the cache and the server; nothing without a top
  /// category of the flag.
  void autoRefresh();
  void reloadTableViewList();
  void scrollToTop();
  void shakeDown() override;

  bool canBecomeFirstResponder() const { return true; }
  bool gestureRecognizerShouldReceiveTouch() const { return true; }
  void motionBegan(qx::ui::EventSubtype motion) override;
  void motionEnded(qx::ui::EventSubtype motion) override;
  void motionCancelled(qx::ui::EventSubtype motion) override;
  /// With both curtains in: sound, vibration, the list's shake request, curtains out.
  void reset();

  QXBrowserView* browserview() const { return browserview_.get(); }
  QXCategoryItem* categoryItem() const { return m_pCategoryItem; }
  QXShakeCurtains* curtains() const { return curtains_.get(); }
  bool isShakeReady() const { return animationDone; }

  /// The place among the subscribed children of the child "9" (the position courses); -1
  /// when there is none or it is not subscribed.
  static int PositionColumn(const QXCategoryItem& category);

 private:
  /// Takes a pending position-course push once the category is known; the keys stay
  /// until then, or when the category has no such column.
  void TakePositionPush(const QXCategoryItem* category);
  void scheduleReset();
  /// "LearnTime" for "course", "NewsTime" for "news", else null.
  const char* TimedEvent() const;

  int nSelectRow = 0;
  std::shared_ptr<QXBrowserView> browserview_;
  char m_sFlag[16] = {};
  QXCategoryItem* m_pCategoryItem = nullptr;
  std::unique_ptr<QXShakeCurtains> curtains_;
  bool animationDone = true;
  QXSystemSound::SoundId sysSoundID = 0;
  std::weak_ptr<qx::ui::ViewController> navDelegate_;
};
