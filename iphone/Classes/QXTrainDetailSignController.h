// QXTrainDetailSignController: one sign-in: its title, class name (opening the class), time
// and place, and a sign-in button whose look and action follow the sign-in's state and mode
// (button or QR code). It signs in (2112), reloads the sign-in (2111) and rebuilds the page
// from the answer. Opened by the sign-in list or, after a sign-in by code, by the scanner.
// Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"

class QXLabel;
class QXTrainSignView;
class TTrainSignInItem;
namespace qx::ui { class Button; class Label; class ScrollView; class View; }

/// The sign-in answer; user data is the screen.
class QXTrainSignUpdateDataListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

/// The reload answer; user data is the screen.
class QXTrainSigninViewUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXTrainDetailSignController : public QXViewController {
 public:
  QXTrainDetailSignController();
  ~QXTrainDetailSignController() override;
  const char* className() const override { return "QXTrainDetailSignController"; }
  void viewDidLoad() override;

  /// Copies the record into the screen's own (made at the first call); never keeps `item`.
  void setInfo(const TTrainSignInItem* item);
  void setTrainSignView(std::shared_ptr<QXTrainSignView> v) { TrainSignView = std::move(v); }
  void setIsSweepPush(bool on) { isSweepPush = on; }
  /// After a sign-in: the list drops the tapped row, then the sign-in is loaded again and the
  /// page rebuilt from the answer.
  void callBack();
  /// Builds the page from the record, emptying the page's container first.
  void initView();
  /// Back: a screen opened by the scanner returns to the screen below the scanner.
  void gotoBack() override;
  /// The scan button: the scanner signs in with its own record and tells this screen only
  /// when it signed in to this very sign-in.
  void gotoSweep();
  /// The class name: opens the class's information screen.
  void btnTap();
  /// The sign-in button; acts in the button mode (0) only.
  void signBtnPressed();

  static std::shared_ptr<qx::ui::Label> GetLabel(const std::string& text, const qx::ui::Color& color, int fontsize);
  /// The text shown for a sign-in answer ("" for 0).
  static std::string SignInResultText(int result);

  const TTrainSignInItem* item() const { return curItem.get(); }

  static constexpr int kSignButtonTag = 5000;

  std::shared_ptr<QXTrainSignView> TrainSignView;
  bool isSweepPush = false;
  std::shared_ptr<qx::ui::ScrollView> scrollView;
  /// Holds the scroll view and everything a build adds above it; a rebuild empties it.
  std::shared_ptr<qx::ui::View> pageView;
  std::shared_ptr<qx::ui::Button> scanButton;
  std::shared_ptr<qx::ui::Button> signButton;

 private:
  void SetUpSignButton(qx::ui::Button& b);

  std::unique_ptr<TTrainSignInItem> curItem;
  std::unique_ptr<QXTrainSignUpdateDataListener> m_pUpdataDataListerner;
  std::unique_ptr<QXTrainSigninViewUpdateDataListener> m_prefreshViewListerner;
};
