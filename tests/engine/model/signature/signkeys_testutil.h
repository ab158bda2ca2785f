// Keys made by openssl at test time, turned into the engine's key data: the RSA blob (magic,
// four little-endian lengths, modulus, exponent and, for the private one, the private
// exponent) and the EC scalar and point, read from `openssl pkey -noout -text` output. Header
// only, without GoogleTest, so the signing benchmarks share it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/signature/CXPLSignature.h"

namespace sign_test {

/// A test run's keys as the engine's key data, and the folder holding their PEM files.
struct Keys {
  std::string dir;
  std::vector<unsigned char> rsaPrivate, rsaPublic, ecPrivate, ecPublic;
  bool ok = false;
};

/// The bytes of the hex digits in text (separators skipped), without openssl's leading 00.
inline std::vector<unsigned char> Hex(const std::string& text) {
  std::vector<unsigned char> out;
  int half = -1;
  for (char c : text) {
    const int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    if (half < 0) {
      half = v;
    } else {
      out.push_back(static_cast<unsigned char>(half * 16 + v));
      half = -1;
    }
  }
  while (out.size() > 1 && out[0] == 0) out.erase(out.begin());
  return out;
}

/// The indented hex block under a label of openssl's -text output.
inline std::string Block(const std::string& text, const std::string& label) {
  size_t at = text.find(label);
  if (at == std::string::npos) return std::string();
  at = text.find('\n', at);
  std::string out;
  while (at != std::string::npos && at + 1 < text.size() && text[at + 1] == ' ') {
    const size_t end = text.find('\n', at + 1);
    out += text.substr(at + 1, end - at - 1);
    at = end;
  }
  return out;
}

inline void Put32(std::vector<unsigned char>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

/// The private and public RSA blobs of a key printed with -text; false unless its public
/// exponent is 65537 and the modulus has modulusBytes bytes (any size for 0).
inline bool RsaBlobs(const std::string& text, size_t modulusBytes, std::vector<unsigned char>& priv,
                     std::vector<unsigned char>& pub) {
  const std::vector<unsigned char> n = Hex(Block(text, "modulus:"));
  const std::vector<unsigned char> d = Hex(Block(text, "privateExponent:"));
  const std::vector<unsigned char> e = {0x01, 0x00, 0x01};
  if (text.find("publicExponent: 65537") == std::string::npos || n.empty() || d.empty() ||
      (modulusBytes && n.size() != modulusBytes))
    return false;
  for (int isPrivate = 0; isPrivate < 2; ++isPrivate) {
    std::vector<unsigned char>& b = isPrivate ? priv : pub;
    const char* tag = isPrivate ? "PRI" : "PUB";
    b.assign(tag, tag + 4);
    Put32(b, static_cast<uint32_t>(n.size()));
    Put32(b, static_cast<uint32_t>(e.size()));
    Put32(b, isPrivate ? static_cast<uint32_t>(d.size()) : 0);
    Put32(b, 0);
    b.insert(b.end(), n.begin(), n.end());
    b.insert(b.end(), e.begin(), e.end());
    if (isPrivate) b.insert(b.end(), d.begin(), d.end());
  }
  return true;
}

/// The scalar and the uncompressed point of a secp192k1 key printed with -text.
inline bool EcKeyData(const std::string& text, std::vector<unsigned char>& priv,
                      std::vector<unsigned char>& pub) {
  priv = Hex(Block(text, "priv:"));
  pub = Hex(Block(text, "pub:"));
  return !priv.empty() && pub.size() == 49;
}

inline const unsigned char kCert[] = {0x30, 0x03, 0x02, 0x01, 0x07};

/// Signing with SHA-256, the method and key given, and the test certificate.
inline __XEK_ADDBINARYSIGNPARAM SignParams(XEK_ALGORITHM_TYPE method,
                                           const std::vector<unsigned char>& key) {
  __XEK_ADDBINARYSIGNPARAM p;
  p.digestMethod = XEK_ALGORITHM_SHA256;
  p.signatureMethod = method;
  p.keyDataType = XEK_BINARYSIGNDATA_KEYBLOB;
  p.keyData = key.data();
  p.keyLength = static_cast<int>(key.size());
  p.certType = 1;
  p.certData = kCert;
  p.certLength = sizeof kCert;
  return p;
}

}  // namespace sign_test
