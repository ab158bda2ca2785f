// GlobalAlertCenter.
#include "iphone/Classes/GlobalAlertCenter.h"

#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"

// This listener carries no kind, so on success Alert() goes by whatever strType holds at that
// moment, such as the kind left by the last Report().
void AlertCenterSimpleListener::OnRequestFinish(void* userData, int result) {
  (void)userData;
  GlobalAlertCenter* centre = GlobalAlertCenter::sharedAlertCenter();
  if (result == RESULT_OK) centre->Alert();
  else centre->Warn();
}

// The kind travels with the listener, so answers that arrive in a different order from their
// requests still report under their own kind.
void AlertCenterKindListener::OnRequestFinish(void*, int result) {
  GlobalAlertCenter::sharedAlertCenter()->Report(kind_, result);
}

// The centre is never deleted, so the listeners it owns stay valid for requests that finish late.
GlobalAlertCenter* GlobalAlertCenter::sharedAlertCenter() {
  // A function-local static is made once even when two threads ask first.
  static GlobalAlertCenter* centre = new GlobalAlertCenter;
  return centre;
}

GlobalAlertCenter::GlobalAlertCenter() : m_pSimpleListener(new AlertCenterSimpleListener) {}

IMSimpleResultListener* GlobalAlertCenter::GetCallBack() {
  if (!m_pSimpleListener) m_pSimpleListener.reset(new AlertCenterSimpleListener);
  return m_pSimpleListener.get();
}

IMSimpleResultListener* GlobalAlertCenter::CallBackFor(const std::string& kind) {
  // operator[] adds an empty slot for a new kind; later calls with that kind get the same
  // listener, which the centre keeps owning.
  std::unique_ptr<AlertCenterKindListener>& l = kindListeners_[kind];
  if (!l) l = std::make_unique<AlertCenterKindListener>(kind);
  return l.get();
}

void GlobalAlertCenter::Report(const std::string& kind, int result) {
  // Must be set before Alert(), which picks its text and notifications from it.
  strType = kind;
  if (result == RESULT_OK) Alert();
  else Warn();
}

void GlobalAlertCenter::Warn() { tool::ShowAlert("提交失败!"); }

void GlobalAlertCenter::Alert() {
  qx::NotificationCenter& nc = qx::NotificationCenter::Default();
  if (strType == "askquestion") {
    tool::ShowAlert(qx::LocalizedString("commit_success"));
    nc.Post("submit_success");
  } else if (strType == "answerquestion") {
    tool::ShowAlert(qx::LocalizedString("commit_success"));
    nc.Post("questiondetailrefresh");
  } else if (strType == "headphoto") {
    tool::ShowAlert(qx::LocalizedString("upload_success"));
    nc.Post("uploadheadphoto");
  } else {
    // Any other kind, including an empty one, can't be matched to one screen, so all three
    // notifications go out.
    tool::ShowAlert(qx::LocalizedString("commit_success"));
    nc.Post("submit_success");
    nc.Post("questiondetailrefresh");
    nc.Post("uploadheadphoto");
  }
}
