// Des over EVP. OpenSSL 3 keeps single DES in the legacy provider, which is loaded once,
// together with the default provider (loading any provider explicitly stops the default one
// from loading by itself).
#include "libs/tools/qxdes.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <mutex>

#include "libs/tools/qxbase64.h"
#include "libs/tools/qxstring.h"

namespace {
EVP_CIPHER* DesCbc() {
  static EVP_CIPHER* cipher = [] {
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    return EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
  }();
  return cipher;
}

Des::Status Run(const std::string& in, bool encrypt, const unsigned char key[8], std::string* out) {
  EVP_CIPHER* cipher = DesCbc();
  if (!cipher) return Des::kUnimplemented;
  if (!encrypt && in.empty()) return Des::kDecodeError;
  if (!encrypt && in.size() % 8 != 0) return Des::kAlignmentError;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return Des::kMemoryFailure;
  // Room for the input and the padding block: the input length plus 8, down to a whole block.
  std::string buf((in.size() + 8) & ~static_cast<size_t>(7), '\0');
  int n1 = 0, n2 = 0;
  Des::Status status = Des::kSuccess;
  if (EVP_CipherInit_ex2(ctx, cipher, key, key, encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx, 1) != 1) {
    status = Des::kUnimplemented;
  } else if (EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&buf[0]), &n1,
                              reinterpret_cast<const unsigned char*>(in.data()),
                              static_cast<int>(in.size())) != 1 ||
             EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(&buf[0]) + n1, &n2) != 1) {
    status = Des::kDecodeError;  // only a decrypt's padding can be wrong here
  }
  EVP_CIPHER_CTX_free(ctx);
  if (status != Des::kSuccess) return status;
  buf.resize(static_cast<size_t>(n1 + n2));
  out->swap(buf);
  return Des::kSuccess;
}

std::optional<std::string> Answer(Des::Status status, Des::Status* out) {
  if (out) *out = status;
  const char* text = Des::FailureText(status);
  if (!text) return std::nullopt;
  return std::string(text);
}
}  // namespace

const char* Des::FailureText(Status status) {
  switch (status) {
    case kParamError: return "PARAM ERROR";
    case kBufferTooSmall: return "BUFFER TOO SMALL";
    case kMemoryFailure: return "MEMORY FAILURE";
    case kAlignmentError: return "ALIGNMENT";
    case kDecodeError: return "DECODE ERROR";
    case kUnimplemented: return "UNIMPLEMENTED";
    case kSuccess:
    case kNotText: break;
  }
  return nullptr;
}

std::optional<std::string> Des::doCipher(const std::string& text, int operation,
                                         const std::string& key, Status* status) {
  if (operation != kEncrypt && operation != kDecrypt) return Answer(kParamError, status);
  if (key.size() < 8 || text.size() > 0x7FFFFFF0) return Answer(kParamError, status);
  unsigned char k[8];
  for (int i = 0; i < 8; ++i) k[i] = static_cast<unsigned char>(key[static_cast<size_t>(i)]);

  std::string out;
  if (operation == kEncrypt) {
    Status s = Run(text, true, k, &out);
    if (s != kSuccess) return Answer(s, status);
    if (status) *status = kSuccess;
    return Base64::encode(out);
  }
  // Text Base64 cannot take leaves no cipher bytes, which the cipher refuses as it stands.
  std::string cipherBytes;
  Base64::decode(text, &cipherBytes);
  Status s = Run(cipherBytes, false, k, &out);
  if (s != kSuccess) return Answer(s, status);
  if (!IsValidUtf8(out.data(), out.size())) return Answer(kNotText, status);
  if (status) *status = kSuccess;
  return out;
}
