// QXSearchQRCode: the QR-code sign-in scanner. 1.5 seconds after opening it starts the camera
// and draws the scan frame with its moving line; the first code read is checked, the user is
// signed in to the sign-in it names (2112) with the scanner's own record, and the outcome
// alert leads back to the opener or on to the sign-in's detail screen. Opened by the sign-in
// list or by a sign-in detail screen. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"

class QXAlertView;
class QXTrainDetailSignController;
class QXTrainSignController;
class QXTrainSignView;
class TTrainSignInItem;
namespace qx::camera { class QRCamera; }
namespace qx::ui { class ImageView; class View; }

/// The sign-in answer; user data is the scanner.
class QXTrainQRSignUpdateDataListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class QXSearchQRCode : public QXViewController {
 public:
  QXSearchQRCode();
  ~QXSearchQRCode() override;
  const char* className() const override { return "QXSearchQRCode"; }
  void viewDidLoad() override;
  /// Stops the camera and the line, and drops a sign-in still under way: no answer reaches a
  /// scanner that has been left.
  void viewWillDisappear(bool animated) override;

  /// The opening detail screen's record: read only, to tell whether a code names the same
  /// sign-in. Borrowed; the scanner signs in with a record of its own.
  void setInfo(const TTrainSignInItem* item) { openerItem = item; }
  void setSignControl(std::shared_ptr<QXTrainDetailSignController> c) { signControl = std::move(c); }
  void setSignViewControl(std::shared_ptr<QXTrainSignController> c) { signViewControl = std::move(c); }
  void setTrainSignView(std::shared_ptr<QXTrainSignView> v) { TrainSignView = std::move(v); }

  /// Opens the camera; a denied camera ends here, a missing one still shows the scan frame.
  void scanAction();
  void openWaitActivity();
  /// The scan frame and the line's timer.
  void setScanView();
  /// One step of the line: 2 points between y 70 and 330.
  void animating();
  /// A text read by the camera (only the first one counts).
  void didRead(const std::string& text);
  /// Checks the text and signs in.
  void doResult(const std::string* text);
  /// The outcome alert; its button goes back or on.
  void callBack(const std::string& text);
  void callError();
  void OnSignIn(int result);

  /// The record being signed in to; null before a valid code.
  const TTrainSignInItem* item() const { return curItem.get(); }
  QXAlertView* outcomeAlert() const { return alert_.get(); }

  static constexpr double kStartDelay = 1.5;
  static constexpr double kLineStep = 0.02;
  static constexpr const char* kNoMatch = "二维码不匹配";
  static constexpr const char* kSignedIn = "签到成功";
  static constexpr const char* kNoCamera = "无法打开照相机";
  static constexpr const char* kDenied = "照相机打开失败，请到设置中打开照相机的访问权限";

  std::shared_ptr<QXTrainDetailSignController> signControl;
  std::shared_ptr<QXTrainSignController> signViewControl;
  std::shared_ptr<QXTrainSignView> TrainSignView;
  std::shared_ptr<qx::ui::ImageView> line;
  std::shared_ptr<qx::ui::ImageView> scanFrame;
  std::shared_ptr<qx::ui::View> preview;
  std::shared_ptr<qx::ui::View> waitActivity;
  int stateFlag = 0;  // opened by a detail screen: 0 the same sign-in, 1 another one
  bool isRunning = false;
  int num = 0;
  bool upOrDown = false;
  int m_orign_x = 20, m_orign_y = 60;

 private:
  void StopScanning();
  void ShowOutcome(const std::string& message, bool failure);
  void Finish(const std::string& text, bool failure);

  const TTrainSignInItem* openerItem = nullptr;
  std::unique_ptr<TTrainSignInItem> curItem;
  std::unique_ptr<QXTrainQRSignUpdateDataListener> m_pUpdataDataListerner;
  std::unique_ptr<qx::camera::QRCamera> camera_;
  std::shared_ptr<QXAlertView> alert_;
  uint64_t lineTimer_ = 0;
  uint64_t startTimer_ = 0;
};
