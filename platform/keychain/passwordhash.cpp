/*
 * Turns a password into a salted PBKDF2 record and checks a password against such a record.
 * DeriveSalted and Verify both go through Derive, so they run the same digest at the same length;
 * they differ in where the salt and count come from, fresh ones or the record's own. Encode and
 * Decode carry a record to and from one line of text, with the raw bytes as hex. The one shared
 * state is the iteration count, an atomic that affects new records alone.
 */
#include "platform/keychain/passwordhash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <charconv>

namespace qx {
namespace {

std::atomic<int> g_iterations{PasswordHash::kDefaultIterations};

// Encode writes this name and Decode demands it exactly, so a changed name makes texts stored
// earlier undecodable.
constexpr const char* kScheme = "pbkdf2-sha256";

std::string Hex(const std::string& raw) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Two digits make one byte: "4f" gives 4 * 16 + 15 = 79. On false, raw may hold the bytes read so
// far, so Decode unhexes into a local record.
bool Unhex(const std::string& hex, std::string* raw) {
  if (hex.size() % 2) return false;
  auto val = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  raw->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    *raw += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

bool Derive(const std::string& password, const std::string& salt, int iterations,
            std::string* out) {
  // Sized before the call, since OpenSSL writes the digest straight into the string's buffer.
  out->assign(PasswordHash::kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        PasswordHash::kHashBytes,
                        reinterpret_cast<unsigned char*>(&(*out)[0])) != 1) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace

int PasswordHash::Iterations() { return g_iterations.load(); }

void PasswordHash::SetIterationsForTesting(int iterations) {
  if (iterations <= 0) iterations = kDefaultIterations;
  // A higher count would make records that Verify and Decode refuse.
  if (iterations > kMaxIterations) iterations = kMaxIterations;
  g_iterations = iterations;
}

SaltedHash PasswordHash::DeriveSalted(const std::string& password) {
  SaltedHash rec;
  rec.iterations = Iterations();
  rec.salt.assign(kSaltBytes, '\0');
  // The || skips the derivation when no random salt could be had.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&rec.salt[0]), kSaltBytes) != 1 ||
      !Derive(password, rec.salt, rec.iterations, &rec.hash)) {
    rec.hash.clear();
  }
  return rec;
}

bool PasswordHash::Verify(const std::string& password, const SaltedHash& record) {
  // Tested before deriving, so a count out of range costs no work.
  if (record.salt.empty() || record.hash.size() != static_cast<size_t>(kHashBytes) ||
      record.iterations < 1 || record.iterations > kMaxIterations) {
    return false;
  }
  std::string computed;
  if (!Derive(password, record.salt, record.iterations, &computed)) return false;
  bool same = CRYPTO_memcmp(computed.data(), record.hash.data(), kHashBytes) == 0;
  OPENSSL_cleanse(&computed[0], computed.size());
  return same;
}

std::string PasswordHash::Encode(const SaltedHash& record) {
  return std::string(kScheme) + "$" + std::to_string(record.iterations) + "$" + Hex(record.salt) +
         "$" + Hex(record.hash);
}

bool PasswordHash::Decode(const std::string& text, SaltedHash* out) {
  size_t a = text.find('$');
  // A search that fails passes npos on, so testing the third position covers all three; a fourth
  // '$' is refused too.
  size_t b = a == std::string::npos ? a : text.find('$', a + 1);
  size_t c = b == std::string::npos ? b : text.find('$', b + 1);
  if (c == std::string::npos || text.find('$', c + 1) != std::string::npos) return false;
  if (text.compare(0, a, kScheme) != 0 || a != std::char_traits<char>::length(kScheme)) return false;
  SaltedHash rec;
  const char* first = text.data() + a + 1;
  const char* last = text.data() + b;
  auto r = std::from_chars(first, last, rec.iterations);
  // The number must fill its whole field: "600000x" stops at the x, short of last.
  if (r.ec != std::errc() || r.ptr != last || first == last || rec.iterations < 1 ||
      rec.iterations > kMaxIterations) {
    return false;
  }
  if (!Unhex(text.substr(b + 1, c - b - 1), &rec.salt) || rec.salt.empty() ||
      !Unhex(text.substr(c + 1), &rec.hash) || rec.hash.size() != static_cast<size_t>(kHashBytes)) {
    return false;
  }
  *out = std::move(rec);
  return true;
}

}  // namespace qx
