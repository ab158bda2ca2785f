// QXShakeListController: the shake screen. Shaking slides two curtains over the window with
// a sound and a vibration, asks for random courses and lists the answer: news rows and
// course cards whose buttons open the item, its course or its mark list. Opened from the
// drawer it makes and owns its handler; opened after a shake elsewhere it borrows the
// shaker's handler, which already holds the answer. Main thread only.
//
//   ready --motionBegan--> sliding in --both in (reset)--> requesting --answer--> ready
//   (reset is also scheduled by the end of the gesture; it acts only on closed curtains)
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXNavgateItem.h"
#include "iphone/Classes/QXSystemSound.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/motion.h"

class QXShake;
class QXShakeCurtains;
class QXWebImage;
class TBrowserItem;
namespace qx::ui { class Control; class ImageView; }

class QXShakeListController : public QXViewController,
                              public QXNavgateItemDelegate,
                              public qx::ui::TableViewDataSource,
                              public qx::ui::TableViewDelegate,
                              public qx::ui::MotionResponder {
 public:
  QXShakeListController();
  ~QXShakeListController() override;
  const char* className() const override { return "QXShakeListController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  /// Borrows a handler that `lender` owns, before the view loads. While the lender lives the
  /// screen may point the handler at itself; when the screen goes it only detaches it.
  void lendShake(QXShake* shake, std::weak_ptr<const void> lender);
  /// The handler shown: the lent one (null once its lender is gone) or the screen's own.
  QXShake* Shake() const;

  bool canBecomeFirstResponder() const { return true; }
  void motionBegan(qx::ui::EventSubtype motion) override;
  void motionEnded(qx::ui::EventSubtype motion) override;
  void motionCancelled(qx::ui::EventSubtype motion) override;
  /// With both curtains in: sound, vibration, the request, the waiting view, curtains out.
  void reset();
  /// Points the handler at this screen and asks for random courses; false when nothing
  /// went out.
  bool loadShakeData();
  /// An answer arrived (any result): ready for the next shake.
  void OnShakeAnswer(int result);
  void refreshTitle();

  QXContenthandler* GetContenthandler() override;
  QXContenthandler* GetShakeContenthandler() override { return GetContenthandler(); }

  qx::ui::TableView* tableviewlist() const { return tableviewlist_.get(); }
  void setTableviewlist(std::shared_ptr<qx::ui::TableView> table) { tableviewlist_ = std::move(table); }
  qx::ui::ImageView* bgview() const { return bgview_.get(); }
  QXShakeCurtains* curtains() const { return curtains_.get(); }
  bool isShakeReady() const { return animationDone; }

  // ---- Table.
  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  // ---- Course card buttons; the row is the one holding the button.
  void gotoDetail(qx::ui::Control& sender);
  void gotoClassdetail(qx::ui::Control& sender);
  void searchByMarkid(qx::ui::Control& sender);
  void selItem(const TBrowserItem* item);

  static constexpr double kNewsHeight = 90;

 private:
  std::unique_ptr<TBrowserItem> CopyItem(int i) const;
  int RowOf(const qx::ui::View* sender) const;
  void scheduleReset();

  std::unique_ptr<QXShakeCurtains> curtains_;
  QXSystemSound::SoundId sysSoundID = 0;
  std::unique_ptr<QXWebImage> m_pWebImage;
  using Answer = QXForwardUpdate<QXShakeListController, &QXShakeListController::OnShakeAnswer>;
  std::unique_ptr<Answer> m_pShakeListener;
  std::shared_ptr<qx::ui::TableView> tableviewlist_;
  std::shared_ptr<qx::ui::ImageView> bgview_;
  std::unique_ptr<QXShake> ownShake_;  // made here when nobody lent one
  std::weak_ptr<const void> lender_;
  bool lent_ = false;
  bool asked_ = false;  // our request is under way on the handler

 public:
  /// The handler; set through lendShake, or by a shaker that outlives the screen.
  QXShake* m_pShake = nullptr;

 private:
  bool animationDone = true;
};
