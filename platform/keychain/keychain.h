// Keychain: the user's secrets (password, certificate, derived keys) by service and account,
// apart from the settings and never logged: in the desktop's Secret Service where one answers,
// else in one file only the user can read.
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
    kStoreError = 5,  // the Secret Service refused or stopped answering
  };

  enum class Store {
    kFile,           // the items file alone
    kSecretService,  // the Secret Service; the items file only holds what is still to move
  };

  /// The process's keychain, made by Open over DataRoot()/keychain/items at first use.
  static Keychain& Default();
  /// The next Default() is made afresh (the data root or the session bus changed). Keychains
  /// handed out before stay valid.
  static void ResetDefaultForTesting();
  /// Over the Secret Service when one answers on the session bus with its default collection
  /// open, else over the items file `path`. The choice holds for the keychain's life.
  static std::unique_ptr<Keychain> Open(std::string path);
  /// A keychain over the items file `path` alone. Its folder is created with mode 0700.
  explicit Keychain(std::string path);
  ~Keychain();
  Keychain(const Keychain&) = delete;
  Keychain& operator=(const Keychain&) = delete;

  // Any thread. Over the Secret Service, every call first moves the items the file still holds
  // into the service and out of the file; an item the service refuses stays in the file, and
  // the call answers kStoreError without doing its own work, so nothing is lost either way.
  // A change the service refuses leaves the item as it was; a call the service fails is tried
  // once more over a new connection (the service may have restarted). Once the file's items
  // are in the service, a damaged copy beside it keeps only the lines no one could read. The
  // file's rules:
  // Every call reads the file afresh, so two Keychain objects (or processes) over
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
  Store store() const;

 private:
  struct Impl;
  int MoveFileItems() const;
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qx
