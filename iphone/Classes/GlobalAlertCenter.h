// GlobalAlertCenter: reports the end of a user's upload (a question, an answer, a head photo)
// with a notice and the notifications that let screens refresh. It and its listener live for
// the whole process, so the result shows even after the starting screen has gone.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "libs/business_model/qxhandler.h"

/// The listener handed to the upload queue; any result other than 0 is a failure.
class AlertCenterSimpleListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

/// A listener bound to one kind, so a job reports its own kind whatever was set since.
class AlertCenterKindListener final : public IMSimpleResultListener {
 public:
  explicit AlertCenterKindListener(std::string kind) : kind_(std::move(kind)) {}
  void OnRequestFinish(void* userData, int result) override;

 private:
  const std::string kind_;
};

class GlobalAlertCenter {
 public:
  /// The shared centre, made on first use (thread-safe).
  static GlobalAlertCenter* sharedAlertCenter();

  /// The listener, the same object every time.
  IMSimpleResultListener* GetCallBack();
  /// The listener for jobs of `kind`, one per kind for the process: give it to the job itself
  /// rather than naming the kind with setType, which the next job may change before this one
  /// ends.
  IMSimpleResultListener* CallBackFor(const std::string& kind);
  /// One result of `kind`; type() names that kind while its notices go out.
  void Report(const std::string& kind, int result);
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
  std::map<std::string, std::unique_ptr<AlertCenterKindListener>> kindListeners_;
};
