// QXGetNewControl: the screen a push notice opens: it fetches the announced items through
// the shared QXGetNewContent, opens the first in the screen of its kind and takes itself
// out of the stack. Leaving it by the back button marks the push as seen ("OpenPush" "0").
#pragma once
#include <map>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/alertview.h"

class QXGetNewContent;
class QXGetNewControl;

/// Hands the shared handler's answer to the screen that asked, when it still exists.
class QXGetNewUpdateDataListener final : public IMUpdateDataListener {
 public:
  explicit QXGetNewUpdateDataListener(std::weak_ptr<QXGetNewControl> screen)
      : screen_(std::move(screen)) {}
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* userData, int result) override;

 private:
  std::weak_ptr<QXGetNewControl> screen_;
};

class QXGetNewControl : public QXViewController, public qx::ui::AlertViewDelegate {
 public:
  /// Detaches from the shared handler and cancels the request this screen started.
  ~QXGetNewControl() override;
  const char* className() const override { return "QXGetNewControl"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  /// Asks the shared handler for the notice's items.
  void LoadData();
  /// Opens the first item by its kind, then leaves the stack.
  void gotoPush();
  /// Stores "0" under "OpenPush", cancels the request and goes back.
  void clickLeftButton();
  void gotoBack() override { clickLeftButton(); }
  void PushLoadCancel();
  /// Takes the first QXGetNewControl out of the navigation stack, without animation.
  void removeLoadingPushView();
  void alertViewClickedButtonAtIndex(qx::ui::AlertView& alert, int index) override;

  /// The texts an introduction screen gets for an exam item.
  static std::map<std::string, std::string> ExamDictionary(const struct TExamListItem& exam);

  std::string sType;
  std::string sId;
  int model = 0;
  /// The alert of an empty reply while shown.
  qx::ui::AlertView* emptyAlert() const { return emptyAlert_.get(); }

 private:
  friend class QXGetNewUpdateDataListener;
  void answered(int result);
  QXGetNewContent* m_pGetNewContent = nullptr;  // shared, not owned
  std::unique_ptr<QXGetNewUpdateDataListener> m_pUpdataDataListerner;
  std::shared_ptr<qx::ui::AlertView> emptyAlert_;
};
