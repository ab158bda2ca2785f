// NUvraplatUser: who is signed in to the e-book platform: user name, the Base64 password of
// the sign-in form, the platform token, when it arrived, and the single-sign-on digest.
#pragma once
#include <optional>
#include <string>

#include "libs/tools/qxdatetime.h"

/// A plain value: copy it freely between threads.
struct NUvraplatUser {
  std::string username;
  std::string password;  // Base64 of the typed password (form sign-in only)
  std::string token;     // the platform token of the last sign-in
  std::optional<QXDateTime> loginDate;
  std::string enc;       // the single-sign-on digest: 32 upper-case hex digits

  /// A record for single sign-on: `enc` made now by `digest` with the shared string from the
  /// keychain (empty when the keychain has none, so no sign-on is attempted). The flag is
  /// not used.
  static NUvraplatUser initWithUsername(const std::string& username, bool isEncode);
  /// A record for the sign-in form: `password` is the Base64 of the password unless
  /// `isEncode` says it already is; no digest.
  static NUvraplatUser initWithUsername(const std::string& username, const std::string& password,
                                        bool isEncode);

  /// Upper-case MD5 of the user name, the shared string and the local date "yyyyMMdd" of
  /// `when` (TZ), joined with nothing between them.
  static std::string digest(const std::string& username, const std::string& secret,
                            const QXDateTime& when);

  /// The shared string agreed with the platform, kept in the keychain under this service
  /// and account (never compiled in, never logged); "" when it is not there.
  static std::string sharedSecret();
  static constexpr const char* kSecretService = "com.plov.nuvra";
  static constexpr const char* kSecretAccount = "sso-shared";
};
