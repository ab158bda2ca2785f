/*
 * Hashes bytes and converts them to and from Base64, over libcrypto. CreateDigester maps a method
 * name to an OpenSSL digest and wraps it in a CEVPDigester, whose GetDigest answers both the size
 * query and the hashing itself. Encoding goes through EVP_EncodeBlock, while decoding collects six
 * bits per symbol from Value and emits bytes as they fill up. The CUnicodeString overload narrows
 * its text and hands it to the byte version.
 */
#include "engine/model/signature/XPLSignCrypto.h"

#include "engine/model/base/XPLResult.h"

#include <openssl/evp.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

class CEVPDigester final : public CXSLDigester {
 public:
  explicit CEVPDigester(const EVP_MD* md) : m_md(md) {}
  int GetDigestLen() const override { return EVP_MD_get_size(m_md); }
  int GetDigest(const unsigned char* data, long length, unsigned char* out, int size) override {
    const int len = GetDigestLen();
    // Checked before the size query, so asking for the length with a null out still needs
    // non-empty data.
    if (!data || length <= 0) return -1;
    if (!out) return len;
    if (size < len) return -1;
    unsigned int written = 0;
    if (EVP_Digest(data, static_cast<size_t>(length), out, &written, m_md, nullptr) != 1) return -1;
    return static_cast<int>(written);
  }

 private:
  // Borrowed: EVP_sha1() and its siblings return OpenSSL's own constant objects, so there is
  // nothing to free.
  const EVP_MD* m_md;
};

int Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;  // digit values, not result codes
  if (c == '/') return 63;  // a digit value
  return -1;
}

}  // namespace

CXSLDigester* CXSLAlgorithmFactory::CreateDigester(const wchar_t* name) {
  if (!name) return nullptr;
  const EVP_MD* md = nullptr;
  if (std::wcscmp(name, L"SHA-1") == 0) md = EVP_sha1();
  else if (std::wcscmp(name, L"SHA-256") == 0) md = EVP_sha256();
  else if (std::wcscmp(name, L"MD5") == 0) md = EVP_md5();
  return md ? new (std::nothrow) CEVPDigester(md) : nullptr;
}

long CXSLStdInfoCoder::EncodeBase64(const unsigned char* bytes, int length, CUnicodeString& out) {
  if (!bytes || length <= 0) return DKR_INVALIDARG;
  // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock adds a terminating
  // zero: 4 bytes need 4 * 2 + 1 = 9. The returned n leaves that zero out.
  std::vector<unsigned char> text(4 * ((static_cast<size_t>(length) + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(text.data(), bytes, length);
  if (n < 0) return XSL_BASE64_FAILED;
  std::wstring wide(text.begin(), text.begin() + n);
  out = wide.c_str();
  return 0;
}

long CXSLStdInfoCoder::DecodeBase64(const unsigned char* text, int length, unsigned char*& out,
                                    int& outLength) {
  out = nullptr;
  outLength = 0;
  if (!text || length <= 0) return DKR_INVALIDARG;
  std::vector<unsigned char> bytes;
  bytes.reserve(static_cast<size_t>(length) / 4 * 3 + 3);
  unsigned bits = 0;
  int held = 0, pad = 0, symbols = 0;
  for (int i = 0; i < length; ++i) {
    const unsigned char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++pad;
      ++symbols;
      continue;
    }
    const int v = Value(c);
    if (v < 0 || pad) return XSL_BASE64_FAILED;  // nothing may follow padding
    ++symbols;
    // For "TWE=" the values are 19, 22 and 4: after W 12 bits are held, 1238 >> 4 gives byte 77
    // and 4 bits stay; after E 388 >> 2 gives 97.
    bits = (bits << 6) | static_cast<unsigned>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<unsigned char>(bits >> held));
      bits &= (1u << held) - 1;
    }
  }
  // Padding counts as symbols, so "TWE" without its "=" fails, as does text that yields no byte.
  if (symbols % 4 != 0 || pad > 2 || bytes.empty()) return XSL_BASE64_FAILED;
  out = new (std::nothrow) unsigned char[bytes.size() + 1];
  if (!out) return XSL_BASE64_NOMEMORY;
  std::memcpy(out, bytes.data(), bytes.size());
  out[bytes.size()] = 0;
  outLength = static_cast<int>(bytes.size());
  return 0;
}

long CXSLStdInfoCoder::DecodeBase64(const CUnicodeString& text, unsigned char*& out,
                                    int& outLength) {
  std::vector<unsigned char> narrow;
  for (unsigned i = 0; i < text.Length(); ++i) {
    const wchar_t c = text.GetAt(i);
    // Cutting a wide character to its low byte could turn it into a valid symbol (U+0141 into
    // 'A'); '?' is outside the alphabet, so the byte version refuses it.
    narrow.push_back(c < 0x80 ? static_cast<unsigned char>(c) : '?');
  }
  return DecodeBase64(narrow.data(), static_cast<int>(narrow.size()), out, outLength);
}
