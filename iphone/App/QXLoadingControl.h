// QXLoadingControl: the screen between the log-in screen and the main frame: logs in (online,
// or offline against the saved account after asking), fetches the category tree, then builds
// the main frame in its drawer. Any failure returns to the log-in screen with a state number.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/account/qxlogin.h"
#include "platform/ui/controllers/alertview.h"

class QXCategory;
class QXLoadingControl;
namespace qx::ui { class DrawerController; class ImageView; class Label; }

/// The log-in answers; the user data is the screen (null once it stopped listening).
class QXloginListener final : public IMLoginListener {
 public:
  void OnLogin(void* userData, int result, int hasNewVersion) override;
  void OnSMSCode(void*, int) override {}
};

/// The category answer. It holds the screen weakly: the screen may go during the pauses.
class QXCategoryLister final : public IMUpdateDataListener {
 public:
  explicit QXCategoryLister(std::weak_ptr<QXLoadingControl> screen) : screen_(std::move(screen)) {}
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* userData, int result) override;

 private:
  std::weak_ptr<QXLoadingControl> screen_;
};

/// The profile handler's answer: detaches itself, then shows the main frame once.
class QXMyInfoListener final : public IMUpdateDataListener {
 public:
  explicit QXMyInfoListener(std::weak_ptr<QXLoadingControl> screen) : screen_(std::move(screen)) {}
  void OnUpdateDataProgress(void*, int) override;
  void OnUpdateDataFinish(void* userData, int result) override;

 private:
  std::weak_ptr<QXLoadingControl> screen_;
};

class QXLoadingControl : public QXViewController, public qx::ui::AlertViewDelegate {
 public:
  QXLoadingControl();
  ~QXLoadingControl() override;
  const char* className() const override { return "QXLoadingControl"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  /// The offline question: 0 "OK" signs in offline, 1 "cancel" returns with 3.
  void alertViewClickedButtonAtIndex(qx::ui::AlertView& alert, int index) override;

  /// Returns to the log-in screen with `state` ("loginstate"), sets the back flag and pops
  /// this screen, but only while it is still the top of its stack: when another flow has
  /// already left it, nothing is posted or popped again.
  void cancelBack(int state);
  void OnLoginResult(int result, bool hasNewVersion);
  void GetCategory();
  /// Builds the main frame and pushes it in its drawer; runs at most once per screen.
  void GotoMain();
  void connectXmppAndJoinRoom();
  void GetMyinfo();
  void DoCategory();
  /// Offers a new version when `update` is "YES" (any case): on OK the store page opens and
  /// the process ends; otherwise attaches to the profile handler (GetMyinfo).
  void OpenUpdate(const std::map<std::string, std::string>& info);
  /// The push client's tags-and-alias answer; a failure is only logged here.
  void tagsAliasCallback(int result, const std::string& tags, const std::string& alias);
  static constexpr const char* kStorePage = "https://apps.example.com/quorbel";

  /// Whether the chain may go on: the back flag is clear and this screen is still on top.
  bool stillWanted();

  std::string eid, username, passwd, userid, smsnum;
  bool checkAuto = false;
  bool checkpass = false;
  bool isOfflineLogin = false;
  std::shared_ptr<qx::ui::Label> loadingStatelbl;
  std::shared_ptr<qx::ui::DrawerController> drawer() const { return drawer_.lock(); }

  static constexpr double kSuccessPause = 0.5;
  static constexpr double kFailurePause = 1.0;
  static constexpr double kDrawerWidth = 220;

 private:
  std::unique_ptr<QXloginListener> m_pListener;
  std::unique_ptr<QXLogin> m_pLogin;
  QXCategory* m_pCategory = nullptr;
  std::unique_ptr<QXCategoryLister> m_pCategoryLister;
  std::unique_ptr<QXMyInfoListener> m_pMyinfoListener;
  std::shared_ptr<qx::ui::AlertView> offlineAlert_;
  std::weak_ptr<qx::ui::DrawerController> drawer_;
  bool mainShown_ = false;
};
