// SecretService: the desktop's secret store (GNOME Keyring, KWallet) reached through libsecret
// on the session bus; the keychain's store wherever one answers. Items carry the keychain's
// service and account as their attributes, in the default collection.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace qx {

class SecretService {
 public:
  enum Result {
    kOk = 0,
    kNotFound = 1,
    kFailed = 2,  // the service refused, is locked, or stopped answering
  };

  /// A connection when a Secret Service answers on the session bus and its default collection
  /// is open without asking the user (a prompt cannot be answered from here); null otherwise.
  /// Never starts a session bus of its own.
  static std::unique_ptr<SecretService> Connect();
  ~SecretService();
  SecretService(const SecretService&) = delete;
  SecretService& operator=(const SecretService&) = delete;

  // Any thread, one call at a time (the keychain serialises them).
  /// Replaces an item of the same service and account.
  int Store(const std::string& service, const std::string& account, const std::string& secret);
  int Lookup(const std::string& service, const std::string& account, std::string* secret);
  int Clear(const std::string& service, const std::string& account);
  /// The accounts of `service`, oldest item first.
  int Accounts(const std::string& service, std::vector<std::string>* accounts);

 private:
  struct Impl;
  explicit SecretService(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qx
