// Keychain: the user's secrets (password, certificate, derived keys) by service and account,
// in one file only the user can read, apart from the settings; never logged.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace qx {

class Keychain {
 public:
  enum Result {
    kOk = 0,
    kNotFound = 1,
    kRefused = 2,   // the file or its folder is not ours (another owner, not a plain file/folder)
    kIoError = 3,   // cannot read or write
    kBadInput = 4,  // empty service or account
  };

  /// The process's keychain: DataRoot()/keychain/items.
  static Keychain& Default();
  /// A keychain over the items file `path`. Its folder is created with mode 0700.
  explicit Keychain(std::string path);
  ~Keychain();
  Keychain(const Keychain&) = delete;
  Keychain& operator=(const Keychain&) = delete;

  // Any thread. Every call reads the file afresh, so two Keychain objects (or processes) over
  // one file agree. A missing file is an empty keychain. A file or folder with wider
  // permissions than 0600/0700 is narrowed; one owned by another user, or a symbolic link, is
  // refused. Unreadable lines of a damaged file are skipped; the damaged file is kept beside as
  // "<path>.damaged" (0600) before the next write replaces it.
  int Set(const std::string& service, const std::string& account, const std::string& secret);
  int Get(const std::string& service, const std::string& account, std::string* secret) const;
  /// kNotFound when there was nothing to remove.
  int Remove(const std::string& service, const std::string& account);
  int Accounts(const std::string& service, std::vector<std::string>* accounts) const;

  const std::string& path() const { return path_; }

 private:
  struct Impl;
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qx
