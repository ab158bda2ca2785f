// NuvraSDKPlatform: the older client of the e-book platform's web API: sign-in by name and
// password with the token's end date kept, and the catalogue lists, over the same reply
// builders as NuvraPlatform. No screen uses it.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraXml.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraplatRecords.h"
#include "libs/tools/qxdatetime.h"

/// The older client's records are the platform's, field for field.
using NuvraSDKBookItem = NUvraplatBookItem;
using NuvraSDKGroupItem = NuvraplatGroupItem;

/// A plain value; the password is kept as typed, in memory only.
struct NuvraSDKUser {
  std::string username;
  std::string password;
  std::string token;
  std::optional<QXDateTime> loginDate;
  std::optional<QXDateTime> expireDate;
};

/// Threads as NuvraPlatform: blocking requests on the caller's thread; `user` is guarded and
/// read as a copy.
class NuvraSDKPlatform {
 public:
  static NuvraSDKPlatform* sharePlatform();

  /// Addresses as NuvraPlatform's; its time-out is capped at kTimeoutSec.
  void setConfig(const NuvraPlatformConfig& config);
  NuvraPlatformConfig config() const;
  static constexpr double kTimeoutSec = 5;

  /// The body of a complete 2xx reply, else nothing.
  std::optional<std::string> getSyncUrl(const std::string& url);
  std::unique_ptr<NuvraXmlDocument> getRootElementFromSyncUrl(const std::string& url);

  /// "signin" with the Base64 password; on a reply with a "token" fills `user` (name,
  /// password, token, now) and asks for the token's end date. Nothing changes otherwise.
  void userLogin(const std::string& username, const std::string& password);
  /// The end date of the current token: "endTime" of "checktoken", read as
  /// "yyyy-MM-dd HH:mm:ss" (24-hour clock, local time); nothing without a token or a date.
  std::optional<QXDateTime> tokenExprieDate();
  /// True while the stored end date lies ahead.
  bool isLogin() const;
  /// Forgets the user; always true.
  bool userLogout();

  NuvraBookList getRemondList(int page);
  NuvraBookList bookSearch(const std::string& key, int page, int searchType);
  NuvraGroupList getDigitresGroup();
  NuvraBookList getDigitresGroupList(int groupId, int page);
  /// The detail's children dictionary (no "requestMetaid"), or nothing.
  std::optional<NuvraDetail> bookDetail(const std::string& metaid);

  NuvraSDKUser user() const;
  void setUser(const NuvraSDKUser& user);

  /// Parses an "endTime" text; nothing unless it is exactly "yyyy-MM-dd HH:mm:ss".
  static std::optional<QXDateTime> ParseEndTime(const std::string& text);

 private:
  NuvraSDKPlatform();
  std::string request(const std::string& query) const;
  NuvraBookList fetchBookList(const std::string& url);

  mutable std::mutex configLock_;
  NuvraPlatformConfig config_;
  mutable std::mutex userLock_;
  NuvraSDKUser user_;
};
