// GlobalAlertCenter: reports the end of a user's upload (a question, an answer, a head photo)
// with a notice and the notifications that let screens refresh. It and its listener live for
// the whole process, so the result shows even after the starting screen has gone.
#pragma once
#include <memory>
#include <string>

#include "libs/business_model/qxhandler.h"

/// The listener handed to the upload queue; any result other than 0 is a failure.
class AlertCenterSimpleListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class GlobalAlertCenter {
 public:
  /// The shared centre, made on first use (thread-safe).
  static GlobalAlertCenter* sharedAlertCenter();

  /// The listener, the same object every time.
  IMSimpleResultListener* GetCallBack();
  /// The kind of the next submission: "askquestion", "answerquestion", "headphoto" or other.
  void setType(const std::string& type) { strType = type; }
  const std::string& type() const { return strType; }
  /// Failure: the notice "提交失败!", nothing posted.
  void Warn();
  /// Success: the notice and notifications for the kind.
  void Alert();

 private:
  GlobalAlertCenter();
  std::string strType;
  std::unique_ptr<AlertCenterSimpleListener> m_pSimpleListener;
};
