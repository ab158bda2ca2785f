// PasswordHash: salted, slow PBKDF2-HMAC-SHA256 digests of passwords, so an offline log-in
// can check a password without the password itself being stored anywhere.
#pragma once
#include <string>

namespace qx {

struct SaltedHash {
  std::string salt;    // raw bytes
  int iterations = 0;
  std::string hash;    // raw bytes
};

class PasswordHash {
 public:
  /// OWASP's 2023 figure for PBKDF2-HMAC-SHA256: about a tenth of a second per guess on a
  /// desktop core, which is paid once per log-in but by an attacker for every guess.
  static constexpr int kDefaultIterations = 600000;
  /// A record read from disk cannot make Verify spin for minutes.
  static constexpr int kMaxIterations = 10000000;
  static constexpr int kSaltBytes = 16;
  static constexpr int kHashBytes = 32;

  /// A fresh random salt and the digest at Iterations(). On a failure of the random source the
  /// record has no hash, and Verify refuses it.
  static SaltedHash DeriveSalted(const std::string& password);
  /// Recomputes with the record's own salt and count and compares in constant time. False for
  /// a malformed record (no salt, a hash of the wrong size, a count out of range). Passwords
  /// are texts: HMAC pads its key with zero bytes, so trailing NUL bytes do not count.
  static bool Verify(const std::string& password, const SaltedHash& record);

  /// Text form for storage: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
  static std::string Encode(const SaltedHash& record);
  /// False (and `out` unchanged) for anything but a well-formed text form.
  static bool Decode(const std::string& text, SaltedHash* out);

  /// The count new records get. Tests lower it; 0 restores the default.
  static int Iterations();
  static void SetIterationsForTesting(int iterations);
};

}  // namespace qx
