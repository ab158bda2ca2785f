// TestCa: a P-256 CA and a server certificate for the loopback names, made with OpenSSL at run
// time so TLS tests keep verification on without any key material in the tree.
#include "tools/testserver/testserver.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace qx::test {
namespace {

// Builds a throwaway certificate chain in a temporary folder whose life is tied to a TestCa
// object. Create makes the folder and two keys, MakeCert first signs the CA with its own key and
// then the server certificate with the CA's, and WritePem stores both certificates and the server
// key. The CA key is never written, so nothing more can be issued once Create returns. The
// deleters here release OpenSSL objects on early returns, and the TestCa destructor removes the
// folder.
struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* x) const { X509_free(x); } };
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// Reports the oldest queued OpenSSL error and drops the rest, so a later message can't pick up
// leftovers; with an empty queue the text is just the caller's own.
std::string OpenSslError(const char* what) {
  unsigned long e = ERR_get_error();
  char buf[256] = {0};
  if (e) ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return std::string(what) + (e ? std::string(": ") + buf : std::string());
}

bool AddExt(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (!ext) return false;
  // X509_add_ext stores a copy, so ext is freed here whether or not the call succeeds.
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// issuer/issuer_key null: self-signed CA.
CertPtr MakeCert(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, const char* cn) {
  CertPtr cert(X509_new());
  if (!cert) return nullptr;
  const bool ca = issuer == nullptr;
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
  // For example 0xF3 becomes 0x73; with the top bit clear the number fits eight bytes in DER
  // without a leading zero byte.
  serial[0] &= 0x7f;  // positive
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  bool ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
  BN_free(bn);
  // The field counts from zero: 2 means X.509 v3, the version that allows the extensions added
  // below.
  ok = ok && X509_set_version(cert.get(), 2) == 1;
  // An hour of slack either side of "now" tolerates clock skew between test machines.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr;
  ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600) != nullptr;
  ok = ok && X509_set_pubkey(cert.get(), key) == 1;
  X509_NAME* name = X509_get_subject_name(cert.get());
  ok = ok && X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>("Quorbel tests"),
                                        -1, -1, 0) == 1;
  ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>(cn), -1, -1, 0) == 1;
  ok = ok && X509_set_issuer_name(cert.get(), ca ? name : X509_get_subject_name(issuer)) == 1;
  if (!ok) return nullptr;

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, ca ? cert.get() : issuer, cert.get(), nullptr, nullptr, 0);
  if (ca) {
    // Order matters: the CA is its own issuer, so its subject key identifier must be in place
    // before the authority identifier is read from it. pathlen:0 allows server certificates below
    // this CA but no further CA.
    ok = AddExt(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
         AddExt(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign") &&
         AddExt(cert.get(), &ctx, NID_subject_key_identifier, "hash") &&
         AddExt(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
  } else {
    ok = AddExt(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExt(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
         AddExt(cert.get(), &ctx, NID_ext_key_usage, "serverAuth") &&
         AddExt(cert.get(), &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") &&
         AddExt(cert.get(), &ctx, NID_subject_key_identifier, "hash") &&
         AddExt(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
  }
  if (!ok) return nullptr;
  // Comes last because the signature covers the fields and extensions set above; the result is the
  // signature's length, hence the test for zero or less.
  if (X509_sign(cert.get(), ca ? key : issuer_key, EVP_sha256()) <= 0) return nullptr;
  return cert;
}

bool WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = cert ? PEM_write_X509(f, cert) == 1
                 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // fclose runs first, whatever ok holds, and its result counts because buffered bytes may fail to
  // reach the file only then.
  return std::fclose(f) == 0 && ok;
}

void RemoveFlatDir(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") unlink((dir + "/" + n).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

}  // namespace

std::unique_ptr<TestCa> TestCa::Create(std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qx-testca-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable, terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    *error = "cannot make a folder for the test CA";
    return nullptr;
  }
  // From here the object owns the folder, so each failure below removes it on return.
  std::unique_ptr<TestCa> ca(new TestCa(buf.data()));

  KeyPtr ca_key(EVP_EC_gen("P-256"));
  KeyPtr leaf_key(EVP_EC_gen("P-256"));
  if (!ca_key || !leaf_key) {
    *error = OpenSslError("key generation failed");
    return nullptr;
  }
  CertPtr ca_cert = MakeCert(ca_key.get(), nullptr, nullptr, "Quorbel test CA");
  CertPtr leaf = ca_cert ? MakeCert(leaf_key.get(), ca_cert.get(), ca_key.get(), "127.0.0.1")
                         : nullptr;
  if (!ca_cert || !leaf) {
    *error = OpenSslError("certificate creation failed");
    return nullptr;
  }
  if (!WritePem(ca->CaFile(), ca_cert.get(), nullptr) ||
      !WritePem(ca->CertFile(), leaf.get(), nullptr) ||
      !WritePem(ca->KeyFile(), nullptr, leaf_key.get())) {
    *error = "cannot write the test CA files";
    return nullptr;
  }
  chmod(ca->KeyFile().c_str(), 0600);
  return ca;
}

// The PEM files stop existing here, so the object must outlive whatever still has to open them.
TestCa::~TestCa() { RemoveFlatDir(dir_); }

}  // namespace qx::test
