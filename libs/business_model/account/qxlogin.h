// QXLogin: signs the user in (command 100, or offline against the saved account), asks for SMS
// codes (command 10), and serves the enterprise record and advert images of earlier log-ins.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "libs/business_model/account/qxenterprisestore.h"
#include "libs/business_model/qxhandler.h"

/// Log-in results: 0 signed in; 7 reply without "errno"; -10 wrong user name or password,
/// -12 signed in elsewhere, -13 user disabled, -3 client version refused, -16 passed on,
/// -5 wrong SMS code, -6 wrong certificate, -1 other server error; 1 no connection, 2 time-out
/// or transfer failure. SMS results: 0, -10, -12, -13, -17, -18, -28 (no phone bound), -1,
/// 1, 2. Calls come on the main run loop; borrowed.
class IMLoginListener {
 public:
  virtual void OnLogin(void* userData, int result, int hasNewVersion) = 0;
  virtual void OnSMSCode(void* userData, int result) = 0;

 protected:
  ~IMLoginListener() = default;
};

/// Main thread. Each screen makes its own. Every Login that is not ignored (one already under
/// way) ends with exactly one OnLogin; every RequestSMSCode that answered true with exactly one
/// OnSMSCode. A kick-out verdict in the reply ("errno" -4, or -10 to an SMS request) is
/// answered there as well and, after it, handed by the session to the global listener. Log-in
/// and SMS requests use separate sessions, so neither cancels the other.
/// Destroying the object ends both requests without answers.
class QXLogin : public QXHandler<QXEnterpriseInfo> {
 public:
  explicit QXLogin(IMLoginListener* listener);
  ~QXLogin() override;

  /// Stores the account in the settings (the password in the keychain) and sends command 100.
  /// Ignored while a log-in is under way. After a successful reply the digest for offline
  /// log-in is derived on a worker and kept after OnLogin (QXSettings::RememberOfflinePassword).
  void Login(const char* enterpriseId, const char* userName, const char* password, const char* userId,
             signed char autoLogin, const char* smsCode);
  /// Checks the account saved on this device: the enterprise id ignoring ASCII case, the user
  /// name exactly, the password against its salted digest. Answers before it returns: 0 and
  /// the client offline, or -10.
  void LoginOffline(const char* enterpriseId, const char* userName, const char* password, signed char autoLogin);
  /// False while an SMS request is in flight. type: "loginbind" or "findpwd".
  bool RequestSMSCode(const char* userName, const char* enterpriseId, const char* password, const char* phone,
                      const char* type);

  /// True when no log-in certificate is saved. The argument is not used.
  bool isFirstLogin(const char* unused);
  const char* GetUserName();
  const char* GetPassWord();
  signed char GetAutoLogin();
  /// Fills info with the cached record whose id matches info.id (ignoring ASCII case); info is
  /// unchanged without a match. True.
  bool GetEnterpriseInfo(QXEnterpriseInfo& info);
  /// Advert images, the current enterprise's first (the advert screen shows index 0).
  int GetImagesItemCount() const { return m_images.size(); }
  bool GetImagesItem(int index, TADImages& image) const;

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoGetCacheItems(sqlite3* db) override;
  bool DoRefresh(QXEnterpriseInfo&) override { return false; }
  bool DoUpdate(const QXEnterpriseInfo&) override { return false; }

 private:
  static constexpr unsigned int kLogInCommand = 100;
  static constexpr unsigned int kSmsCommand = 10;

  int OnLoginReply(TiXmlDocument* doc, int* hasNewVersion);
  void StoreEnterprise(const TiXmlElement* element);
  /// What both online and offline log-ins renew for the newly signed-in user.
  static void ForgetPreviousUser();

  IMLoginListener* m_listener;
  bool m_busy = false;
  std::unique_ptr<QXSession> m_smsSession;
  QXList<TADImages> m_images;  // guarded by m_lock while filled
};
