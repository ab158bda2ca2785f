// Single account actions with a session each and one result per request: feedback (500),
// password change (110, or 111 by SMS code), password retrieval (121), device token (8).
#pragma once
#include <memory>
#include <string>

#include "libs/business_model/qxsession.h"

class IMSimpleResultListener;

/// Common shape: a borrowed listener, user data handed back, an owned session made on the
/// first command. Main thread. Every command ends with exactly one OnRequestFinish when a
/// listener is set (a command refused because one is in flight answers too). Parameter
/// values are percent-encoded and never cut.
class QXAccountAction : public IMNotifySession {
 public:
  explicit QXAccountAction(IMSimpleResultListener* listener) : m_listener(listener) {}
  virtual ~QXAccountAction();
  QXAccountAction(const QXAccountAction&) = delete;
  QXAccountAction& operator=(const QXAccountAction&) = delete;

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  void Send(unsigned int no, const std::string& params);
  /// The result of a reply (code 0) or of a session code.
  virtual int ResultOf(unsigned int no, unsigned int code, TiXmlDocument* doc) = 0;
  /// The root's "errno"; false when the reply has none.
  static bool ReplyErrno(TiXmlDocument* doc, int* value);

  IMSimpleResultListener* m_listener;
  void* m_userData = nullptr;
  std::unique_ptr<QXSession> m_session;
};

/// Feedback: 0 sent; 8 offline; -1 otherwise.
class QXFeedback : public QXAccountAction {
 public:
  using QXAccountAction::QXAccountAction;
  void SetUserData(void* userData) { m_userData = userData; }
  void CommitFeedback(const char* suggestion, const char* mode);

 private:
  int ResultOf(unsigned int no, unsigned int code, TiXmlDocument* doc) override;
};

/// Password change. On success the new password (as typed) becomes the account's password and
/// the settings are saved (the password itself to the keychain) before the listener hears 0.
/// 8 offline; 2 for another session code; -1 for a refused change, and at once, without
/// sending, for a new password the settings could not keep (not UTF-8, over
/// QXSettings::kMaxAccountBytes bytes, null).
class QXResetPassword : public QXAccountAction {
 public:
  using QXAccountAction::QXAccountAction;
  void SetUserData(void* userData) { m_userData = userData; }
  /// Command 110 for the saved user.
  void Commit(const char* oldPassword, const char* newPassword);
  /// Command 111 on the centre server.
  void ChangePWD(const char* loginName, const char* smsCode, const char* newPassword);

 private:
  int ResultOf(unsigned int no, unsigned int code, TiXmlDocument* doc) override;
  /// The result of one reply; on success the new password becomes the account's.
  int Apply(unsigned int code, TiXmlDocument* doc);
  /// Answers -1 and true for a new password that must not be sent.
  bool Refuse(const char* newPassword);
  std::string m_newPassword;
};

/// Password retrieval: 0, the log-in refusals (-10, -12, -13, -3, -16, -5, -6), else -1.
class QXRetrievePass : public QXAccountAction {
 public:
  using QXAccountAction::QXAccountAction;
  void SetUserData(void* userData) { m_userData = userData; }
  void FindPWD(const char* loginName, const char* phone, const char* smsCode);

 private:
  int ResultOf(unsigned int no, unsigned int code, TiXmlDocument* doc) override;
};

/// Device token: 0 when the reply to command 8 says so; -1 otherwise. User data is null.
class QXDeviceToKen : public QXAccountAction {
 public:
  using QXAccountAction::QXAccountAction;
  ~QXDeviceToKen() override;
  void SendDeviceToKen(const char* token);

 private:
  int ResultOf(unsigned int no, unsigned int code, TiXmlDocument* doc) override;
};
