// Design: the items file is small, so every operation takes the folder's lock (flock), checks
// owner and modes, reads the whole file, and a change writes a complete new file renamed into
// place. Nothing is cached, so no secret outlives the call in our memory; buffers that held
// secrets are wiped before they are freed (best effort: the caller's copies are its own).
// Over the Secret Service the file is only a source to empty: what an older run (or a run
// without a desktop) left there moves into the service before anything else is done.
#include "platform/keychain/keychain.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "platform/keychain/secretservice.h"

namespace qx {
namespace {

constexpr const char* kHeader = "quorbel-keychain";
constexpr const char* kVersion = "1";
constexpr size_t kMaxFileBytes = 4u << 20;  // far above any real set of secrets

void Wipe(std::string* s) {
  if (!s->empty()) OPENSSL_cleanse(&(*s)[0], s->size());
  s->clear();
}

struct Item {
  std::string service, account, secret;
  Item() = default;
  Item(std::string s, std::string a, std::string v)
      : service(std::move(s)), account(std::move(a)), secret(std::move(v)) {}
  Item(const Item&) = default;
  Item(Item&&) = default;
  Item& operator=(const Item&) = default;
  Item& operator=(Item&&) = default;
  ~Item() { Wipe(&secret); }
};

struct Contents {
  std::vector<Item> items;
  std::string damagedBytes;  // the whole file when some line could not be read
  std::string unreadBytes;   // those lines alone
  ~Contents() {
    Wipe(&damagedBytes);
    Wipe(&unreadBytes);
  }
};

// Holds the folder open and locked for one operation.
class FolderLock {
 public:
  FolderLock(const std::string& dir, bool exclusive) {
    if (!MakeDirs(dir)) {
      result_ = Keychain::kIoError;
      return;
    }
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
      result_ = errno == ELOOP || errno == ENOTDIR ? Keychain::kRefused : Keychain::kIoError;
      return;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      result_ = Keychain::kIoError;
    } else if (st.st_uid != ::geteuid()) {
      result_ = Keychain::kRefused;
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd_, 0700) != 0) {
      result_ = Keychain::kIoError;
    } else if (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      result_ = Keychain::kIoError;
    } else {
      result_ = Keychain::kOk;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // also releases the lock
  }
  int result() const { return result_; }

 private:
  int fd_ = -1;
  int result_ = Keychain::kIoError;
};

int Load(const std::string& path, Contents* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Keychain::kOk;
    return errno == ELOOP ? Keychain::kRefused : Keychain::kIoError;
  }
  struct stat st;
  int result = Keychain::kOk;
  if (::fstat(fd, &st) != 0) {
    result = Keychain::kIoError;
  } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    result = Keychain::kRefused;
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
    result = Keychain::kIoError;
  }
  // Read through the descriptor just checked, so a file swapped in meanwhile is never read.
  std::string bytes;
  if (result == Keychain::kOk && !ReadWholeFd(fd, &bytes, kMaxFileBytes)) {
    result = Keychain::kIoError;
  }
  ::close(fd);
  if (result != Keychain::kOk) return result;
  size_t pos = 0;
  bool first = true, damaged = false;
  std::vector<std::string> f;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    if (nl == std::string::npos) {  // a cut-off line
      damaged = true;
      out->unreadBytes.append(bytes, pos, std::string::npos);
      break;
    }
    const size_t start = pos;
    bool ok = SplitRecord(std::string_view(bytes).substr(pos, nl - pos), &f);
    pos = nl + 1;
    if (first) {
      first = false;
      if (ok && f.size() == 2 && f[0] == kHeader) continue;
    }
    if (ok && f.size() == 4 && f[0] == "item" && !f[1].empty() && !f[2].empty()) {
      out->items.emplace_back(f[1], f[2], f[3]);
    } else {
      damaged = true;
      out->unreadBytes.append(bytes, start, pos - start);
    }
    for (std::string& field : f) Wipe(&field);
  }
  if (damaged) {
    out->damagedBytes.swap(bytes);
  } else {
    Wipe(&bytes);
  }
  return Keychain::kOk;
}

int Save(const std::string& path, const Contents& c) {
  if (!c.damagedBytes.empty() &&
      !WriteFileAtomically(path + ".damaged", c.damagedBytes, 0600)) {
    return Keychain::kIoError;
  }
  std::string out = JoinRecord({kHeader, kVersion}) + "\n";
  for (const Item& it : c.items) {
    std::string line = JoinRecord({"item", it.service, it.account, it.secret});
    out += line;
    out += '\n';
    Wipe(&line);
  }
  bool ok = WriteFileAtomically(path, out, 0600);
  Wipe(&out);
  return ok ? Keychain::kOk : Keychain::kIoError;
}

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

struct Keychain::Impl {
  std::mutex mu;  // one operation at a time in this process; flock orders processes
  std::unique_ptr<SecretService> service;  // null: the file is the store
};

namespace {
std::mutex g_defaultMu;
Keychain* g_default = nullptr;  // process-wide, never destroyed: callers keep references
}  // namespace

Keychain& Keychain::Default() {
  std::lock_guard<std::mutex> guard(g_defaultMu);
  if (!g_default) g_default = Open(DataRoot() + "/keychain/items").release();
  return *g_default;
}

void Keychain::ResetDefaultForTesting() {
  std::lock_guard<std::mutex> guard(g_defaultMu);
  static std::vector<Keychain*>* retired = new std::vector<Keychain*>;
  if (g_default) retired->push_back(g_default);
  g_default = nullptr;
}

std::unique_ptr<Keychain> Keychain::Open(std::string path) {
  std::unique_ptr<Keychain> keychain(new Keychain(std::move(path)));
  keychain->impl_->service = SecretService::Connect();
  return keychain;
}

Keychain::Keychain(std::string path) : path_(std::move(path)), impl_(new Impl) {}
Keychain::~Keychain() = default;

Keychain::Store Keychain::store() const {
  return impl_->service ? Store::kSecretService : Store::kFile;
}

namespace {

bool Missing(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// A damaged file kept beside by a run over the file alone holds its readable items too, every
// secret in the clear; once the service keeps them only the lines no one could read stay.
int ScrubDamagedCopy(const std::string& path) {
  if (Missing(path)) return Keychain::kOk;
  Contents d;
  if (int r = Load(path, &d); r != Keychain::kOk) return r;
  if (d.items.empty()) return Keychain::kOk;  // unreadable lines alone, as it should be
  if (d.unreadBytes.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT ? Keychain::kOk : Keychain::kIoError;
  return WriteFileAtomically(path, d.unreadBytes, 0600) ? Keychain::kOk : Keychain::kIoError;
}

}  // namespace

// Called with impl_->mu held.
int Keychain::MoveFileItems() const {
  const std::string damaged = path_ + ".damaged";
  if (Missing(path_) && Missing(damaged)) return kOk;  // the usual case
  FolderLock lock(DirOf(path_), true);
  if (lock.result() != kOk) return lock.result();
  if (Missing(path_)) return ScrubDamagedCopy(damaged);
  Contents c;
  if (int r = Load(path_, &c); r != kOk) return r;
  std::vector<Item> kept;
  std::vector<std::pair<std::string, std::string>> moved;
  for (Item& it : c.items) {
    auto key = std::make_pair(it.service, it.account);
    // The first of two items with one name is the one Get read: it wins, the other goes.
    if (std::find(moved.begin(), moved.end(), key) != moved.end()) continue;
    if (impl_->service->Store(it.service, it.account, it.secret) == SecretService::kOk) {
      moved.push_back(std::move(key));
    } else {
      kept.push_back(std::move(it));
    }
  }
  // What could not be read is kept beside as ever, but without the secrets now in the service.
  if (!c.damagedBytes.empty()) c.damagedBytes.swap(c.unreadBytes);
  const bool refused = !kept.empty();
  if (!refused) {
    if (!c.damagedBytes.empty() &&
        !WriteFileAtomically(path_ + ".damaged", c.damagedBytes, 0600)) {
      return kIoError;
    }
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return kIoError;
    return ScrubDamagedCopy(damaged);
  }
  c.items.swap(kept);
  if (int r = Save(path_, c); r != kOk) return r;
  return refused ? kStoreError : kOk;
}

namespace {

int FromService(int r) {
  switch (r) {
    case SecretService::kOk: return Keychain::kOk;
    case SecretService::kNotFound: return Keychain::kNotFound;
    default: return Keychain::kStoreError;
  }
}

}  // namespace

int Keychain::Set(const std::string& service, const std::string& account,
                  const std::string& secret) {
  if (service.empty() || account.empty()) return kBadInput;
  std::lock_guard<std::mutex> guard(impl_->mu);
  if (impl_->service) {
    if (int r = MoveFileItems(); r != kOk) return r;
    return FromService(impl_->service->Store(service, account, secret));
  }
  FolderLock lock(DirOf(path_), true);
  if (lock.result() != kOk) return lock.result();
  Contents c;
  if (int r = Load(path_, &c); r != kOk) return r;
  bool found = false;
  for (Item& it : c.items) {
    if (it.service == service && it.account == account) {
      Wipe(&it.secret);
      it.secret = secret;
      found = true;
    }
  }
  if (!found) c.items.emplace_back(service, account, secret);
  return Save(path_, c);
}

int Keychain::Get(const std::string& service, const std::string& account,
                  std::string* secret) const {
  secret->clear();
  if (service.empty() || account.empty()) return kBadInput;
  std::lock_guard<std::mutex> guard(impl_->mu);
  if (impl_->service) {
    if (int r = MoveFileItems(); r != kOk) return r;
    return FromService(impl_->service->Lookup(service, account, secret));
  }
  FolderLock lock(DirOf(path_), false);
  if (lock.result() != kOk) return lock.result();
  Contents c;
  if (int r = Load(path_, &c); r != kOk) return r;
  for (const Item& it : c.items) {
    if (it.service == service && it.account == account) {
      *secret = it.secret;
      return kOk;
    }
  }
  return kNotFound;
}

int Keychain::Remove(const std::string& service, const std::string& account) {
  if (service.empty() || account.empty()) return kBadInput;
  std::lock_guard<std::mutex> guard(impl_->mu);
  if (impl_->service) {
    if (int r = MoveFileItems(); r != kOk) return r;
    return FromService(impl_->service->Clear(service, account));
  }
  FolderLock lock(DirOf(path_), true);
  if (lock.result() != kOk) return lock.result();
  Contents c;
  if (int r = Load(path_, &c); r != kOk) return r;
  size_t before = c.items.size();
  std::vector<Item> kept;
  for (Item& it : c.items) {
    if (!(it.service == service && it.account == account)) kept.push_back(std::move(it));
  }
  if (kept.size() == before) return kNotFound;
  c.items.swap(kept);
  return Save(path_, c);
}

int Keychain::Accounts(const std::string& service, std::vector<std::string>* accounts) const {
  accounts->clear();
  std::lock_guard<std::mutex> guard(impl_->mu);
  if (impl_->service) {
    if (int r = MoveFileItems(); r != kOk) return r;
    return FromService(impl_->service->Accounts(service, accounts));
  }
  FolderLock lock(DirOf(path_), false);
  if (lock.result() != kOk) return lock.result();
  Contents c;
  if (int r = Load(path_, &c); r != kOk) return r;
  for (const Item& it : c.items) {
    if (it.service == service) accounts->push_back(it.account);
  }
  return kOk;
}

}  // namespace qx
