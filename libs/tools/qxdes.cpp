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

bool Run(const std::string& in, bool encrypt, const unsigned char key[8], std::string* out) {
  EVP_CIPHER* cipher = DesCbc();
  if (!cipher) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  std::string buf(in.size() + 8, '\0');
  int n1 = 0, n2 = 0;
  bool ok = EVP_CipherInit_ex2(ctx, cipher, key, key, encrypt ? 1 : 0, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 1) == 1 &&
            EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&buf[0]), &n1,
                             reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) == 1 &&
            EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(&buf[0]) + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return false;
  buf.resize(static_cast<size_t>(n1 + n2));
  out->swap(buf);
  return true;
}
}  // namespace

Des::Result Des::doCipher(const std::string& text, int operation, const std::string& key,
                          std::string* result) {
  if (!result) return kBadOperation;
  result->clear();
  if (operation != kEncrypt && operation != kDecrypt) return kBadOperation;
  if (key.size() < 8) return kBadKey;
  if (text.size() > 0x7FFFFFF0) return kBadInput;
  unsigned char k[8];
  for (int i = 0; i < 8; ++i) k[i] = static_cast<unsigned char>(key[static_cast<size_t>(i)]);

  std::string out;
  if (operation == kEncrypt) {
    if (!Run(text, true, k, &out)) return kCipherFailed;
    *result = Base64::encode(out);
    return kOk;
  }
  std::string cipherBytes;
  if (!Base64::decode(text, &cipherBytes) || cipherBytes.empty() || cipherBytes.size() % 8 != 0)
    return kBadInput;
  if (!Run(cipherBytes, false, k, &out)) return kCipherFailed;
  if (!IsValidUtf8(out.data(), out.size())) return kNotText;
  result->swap(out);
  return kOk;
}
