/*
 * Builds the two kinds of sign-in record and the digest that one of them carries. The single
 * sign-on record hashes the name with the keychain's shared string and today's date, while the
 * form record holds just the name and the Base64 password. Neither contacts the platform or sets a
 * token.
 */
#include "iphone/Nuvra/Libs/NuvraPlatform/NUvraplatUser.h"

#include <cmath>
#include <ctime>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_String.h"
#include "platform/keychain/keychain.h"

NUvraplatUser NUvraplatUser::initWithUsername(const std::string& username, bool) {
  NUvraplatUser user;
  user.username = username;
  const std::string secret = sharedSecret();
  // Without a digest or a password, NuvraPlatform::login returns false before it sends a request.
  if (!secret.empty()) user.enc = digest(username, secret, QXDateTime());
  return user;
}

NUvraplatUser NUvraplatUser::initWithUsername(const std::string& username,
                                              const std::string& password, bool isEncode) {
  NUvraplatUser user;
  user.username = username;
  user.password = isEncode ? password : PLOV_String::base64Encode(password);
  return user;
}

std::string NUvraplatUser::digest(const std::string& username, const std::string& secret,
                                  const QXDateTime& when) {
  // floor rounds down where a plain cast rounds towards zero, so a moment before 1970 stays in its
  // own second.
  time_t t = static_cast<time_t>(std::floor(when.AbsoluteTime() + QXDateTime::kSince1970));
  struct tm tm {};
  localtime_r(&t, &tm);
  char date[16];
  strftime(date, sizeof date, "%Y%m%d", &tm);
  return PLOV_CommonStuff::md5(username + secret + date);
}

std::string NUvraplatUser::sharedSecret() {
  std::string secret;
  if (qx::Keychain::Default().Get(kSecretService, kSecretAccount, &secret) != qx::Keychain::kOk)
    return std::string();
  return secret;
}
