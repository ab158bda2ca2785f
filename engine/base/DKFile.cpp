// File layer. Whole-file locks use open-file-description locks held by one keeper descriptor
// per file (by device and inode) and counted per process: POSIX record locks would vanish
// for every handle as soon as any one descriptor of the file is closed.
#include "engine/base/DKFile.h"

#include "engine/base/DKCodeConvert.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// A path in the system code set, converted on the stack: a file call never fails for want of
// memory, and the system refuses a path of PATH_MAX bytes or more anyway.
class NarrowPath {
 public:
  explicit NarrowPath(const wchar_t* path) {
    ok_ = path && *path &&
          DKConvertWideToMultiInto(path, std::wcslen(path), DK_MULTIBYTE_SYSTEM, bytes_,
                                   sizeof bytes_) > 0;
  }
  bool ok() const { return ok_; }
  const char* c_str() const { return bytes_; }

 private:
  char bytes_[PATH_MAX] = {0};
  bool ok_ = false;
};

// Process-wide lock bookkeeping.
class FileLocks {
 public:
  static FileLocks& Instance() {
    static FileLocks* locks = new FileLocks;  // outlives every static stream at exit
    return *locks;
  }

  // The first locked open of a file creates its entry and takes the system lock; later opens raise
  // a count, after turning a shared lock into an exclusive one if needed. A read open followed by
  // a write open leaves readers 1, writers 1 and exclusive true. Failures return before the counts
  // change.
  bool Acquire(FILE* file, bool exclusive) {
    struct stat st;
    int fd = fileno(file);
    if (fstat(fd, &st) != 0) return false;
    Key key(st.st_dev, st.st_ino);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      Entry e;
      e.keeper = OpenKeeper(fd, &e.readable, &e.writable);
      if (e.keeper < 0) return false;
      if (!SetLock(e.keeper, exclusive ? F_WRLCK : F_RDLCK)) {
        // The lock request does not wait, so a conflict fails it at once. No entry owns the keeper
        // yet, so it is closed here.
        close(e.keeper);
        return false;
      }
      e.exclusive = exclusive;
      it = entries_.emplace(key, e).first;
    } else if (exclusive && !it->second.exclusive) {
      // A write lock needs a descriptor open for writing, so a read-only keeper cannot be
      // upgraded. The entry then keeps its shared lock for the readers already counted.
      if (!it->second.writable || !SetLock(it->second.keeper, F_WRLCK)) return false;
      it->second.exclusive = true;
    }
    (exclusive ? it->second.writers : it->second.readers)++;
    // Release gets only the FILE pointer, so the key and kind of lock are remembered here.
    holders_[file] = std::make_pair(key, exclusive);
    return true;
  }

  void Release(FILE* file) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto h = holders_.find(file);
    if (h == holders_.end()) return;
    auto it = entries_.find(h->second.first);
    bool exclusive = h->second.second;
    holders_.erase(h);
    if (it == entries_.end()) return;
    Entry& e = it->second;
    (exclusive ? e.writers : e.readers)--;
    if (e.readers + e.writers == 0) {
      close(e.keeper);  // drops the lock
      entries_.erase(it);
    } else if (e.writers == 0 && e.exclusive && e.readable && SetLock(e.keeper, F_RDLCK)) {
      // With the last writer gone and readers left, the lock drops to shared so that other
      // processes can read. If that cannot be done, exclusive stays true, because it must tell
      // which lock the keeper really holds.
      e.exclusive = false;
    }
  }

 private:
  using Key = std::pair<dev_t, ino_t>;
  struct Entry {
    int keeper = -1;
    bool readable = false, writable = false, exclusive = false;
    int readers = 0, writers = 0;
  };

  // Opening through /proc/self/fd gives a new open file description of the same file, even if its
  // path was renamed meanwhile; a dup would share the caller's description. Read-write comes first
  // so that the lock can later change kind both ways.
  static int OpenKeeper(int fd, bool* readable, bool* writable) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    int k = open(self.c_str(), O_RDWR | O_CLOEXEC);
    *readable = *writable = k >= 0;
    if (k < 0 && (k = open(self.c_str(), O_RDONLY | O_CLOEXEC)) >= 0) *readable = true;
    if (k < 0 && (k = open(self.c_str(), O_WRONLY | O_CLOEXEC)) >= 0) *writable = true;
    return k;
  }
  static bool SetLock(int fd, short type) {
    struct flock fl;
    // Zero l_start and l_len with SEEK_SET cover the whole file, however far it grows.
    // Open-file-description locks also require l_pid to be 0.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
  }

  std::mutex mutex_;
  std::map<Key, Entry> entries_;
  std::map<FILE*, std::pair<Key, bool>> holders_;
};

// The e sets close-on-exec, so child programs do not inherit the stream. The w+ string reaches
// only fdopen in DKOpenFile, where w does not truncate.
const char* CMode(DK_STREAM_OPENMODE_TYPE mode) {
  switch (mode) {
    case DK_OPENMODE_READ: return "rbe";
    case DK_OPENMODE_WRITE: return "wbe";
    case DK_OPENMODE_APPEND: return "abe";
    case DK_OPENMODE_READWRITE: return "r+be";
    case DK_OPENMODE_RECREATE: return "w+be";
    default: return nullptr;
  }
}

bool IsSep(wchar_t c) { return c == L'/' || c == L'\\'; }

// Each level works from its parent's open descriptor, at the cost of one descriptor per level of
// depth. Failures on children are not reported singly: whatever stays behind keeps the folder
// non-empty, and the final unlinkat then fails.
bool DeleteTreeAt(int parent, const char* name) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    // fdopendir takes over the descriptor only when it succeeds; after that closedir closes it, so
    // fd must not be closed again.
    close(fd);
    return false;
  }
  while (dirent* ent = readdir(dir)) {
    if (!std::strcmp(ent->d_name, ".") || !std::strcmp(ent->d_name, "..")) continue;
    struct stat st;
    // Without following links, a link to a folder is not a folder here: it is itself unlinked and
    // its target left alone.
    if (fstatat(fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      DeleteTreeAt(fd, ent->d_name);
    } else {
      unlinkat(fd, ent->d_name, 0);
    }
  }
  closedir(dir);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

FILE* DKOpenFile(const wchar_t* path, DK_STREAM_OPENMODE_TYPE mode, bool noLock) {
  const char* cmode = CMode(mode);
  NarrowPath p(path);
  if (!cmode || !p.ok()) return nullptr;
  FILE* f = nullptr;
  if (mode == DK_OPENMODE_RECREATE) {
    // Truncating a file that is already empty (a temporary just made by mkstemp, a save's
    // side file) is not free on ext4: it marks the file so that its close starts writeback
    // and a later unlink waits for it. Only a file with bytes in it is cut back.
    const int fd = open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || (st.st_size != 0 && ftruncate(fd, 0) != 0) ||
        !(f = fdopen(fd, cmode))) {
      // Until fdopen succeeds the descriptor still belongs to this function, so each failure up to
      // then closes it.
      close(fd);
      return nullptr;
    }
  } else {
    f = std::fopen(p.c_str(), cmode);
  }
  if (!f) return nullptr;
  if (!noLock && !FileLocks::Instance().Acquire(f, mode != DK_OPENMODE_READ)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

void DKCloseFile(FILE* file, bool noLock) {
  if (!file) return;
  // Release comes before fclose because a FILE address may be reused once the stream is closed,
  // and another thread's new stream could then meet this record. noLock must match the value given
  // at open: true for a locked handle would leave its count in place.
  if (!noLock) FileLocks::Instance().Release(file);
  std::fclose(file);
}

bool DKDeleteFile(const wchar_t* path) {
  NarrowPath p(path);
  return p.ok() && std::remove(p.c_str()) == 0;
}

bool DKCreateDirectory(const wchar_t* path) {
  NarrowPath p(path);
  return p.ok() && mkdir(p.c_str(), 0775) == 0;
}

bool DKFileExists(const wchar_t* path) {
  NarrowPath p(path);
  struct stat st;
  return p.ok() && stat(p.c_str(), &st) == 0;
}

int64_t DKGetFileSize(const wchar_t* path) {
  NarrowPath p(path);
  struct stat st;
  if (!p.ok() || stat(p.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool DKGetFileIdentity(const char* path, DKFileIdentity& out) {
  struct stat st;
  if (!path || !*path || stat(path, &st) != 0) return false;
  auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  out.device = static_cast<uint64_t>(st.st_dev);
  out.inode = static_cast<uint64_t>(st.st_ino);
  out.size = static_cast<int64_t>(st.st_size);
  out.modifiedNs = ns(st.st_mtim);
  out.changedNs = ns(st.st_ctim);
  return true;
}

bool DKGetFileIdentity(const wchar_t* path, DKFileIdentity& out) {
  NarrowPath p(path);
  return p.ok() && DKGetFileIdentity(p.c_str(), out);
}

bool DKFileIdentitySettled(const DKFileIdentity& identity) {
  constexpr int64_t kMarginNs = 50000000;  // well past a tick of the file clock
  timespec now;
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
  // Both times must lie more than 50 ms back. With the clock at 10.000 s the limit is 9.950 s: a
  // file changed at 9.940 is settled, one changed at 9.960 is not.
  const int64_t limit = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec - kMarginNs;
  return identity.modifiedNs < limit && identity.changedNs < limit;
}

bool SafeDeleteDirectory(const wchar_t* path) {
  NarrowPath p(path);
  return p.ok() && SafeDeleteLinuxDirectory(p.c_str());
}

bool SafeDeleteLinuxDirectory(const char* path) {
  if (!path || !*path) return false;
  return DeleteTreeAt(AT_FDCWD, path);
}

long DKGetTempFilePath(unsigned long capacity, wchar_t* path) {
  if (!path || capacity < 1) return 0;
  const char* env = std::getenv("TMPDIR");
  CUnicodeString dir = (env && env[0] == '/') ? CUnicodeString(env, DK_MULTIBYTE_SYSTEM)
                                              : CUnicodeString(DKC_STRING_TEMP_PATH);
  if (dir.IsEmpty()) dir = DKC_STRING_TEMP_PATH;
  SafeCopySubWString(path, capacity, dir.GetBuffer(), dir.Length());
  return static_cast<long>(std::wcslen(path));
}

namespace {
// An empty result means failure. The six X must end the string, because mkstemp and mkdtemp
// replace them in place: folder /tmp with prefix dk gives /tmp/dkXXXXXX.
std::string TempTemplate(const wchar_t* folder, const wchar_t* prefix) {
  NarrowPath f(folder);
  if (!f.ok()) return std::string();
  std::string out = f.c_str();
  if (out.back() != '/') out += '/';
  if (prefix && *prefix) {
    NarrowPath pre(prefix);
    if (!pre.ok()) return std::string();
    out += pre.c_str();
  }
  return out + "XXXXXX";
}
}  // namespace

long DKGetTempFileName(unsigned long capacity, wchar_t* name, const wchar_t* folder,
                       const wchar_t* prefix) {
  if (capacity < 2 || !name || !folder || !prefix || !*folder) return 0;
  std::string tmpl = TempTemplate(folder, prefix);
  if (tmpl.empty()) return 0;
  // mkstemp writes the chosen name into tmpl and creates the file in the same step. The file stays
  // after the close, which keeps the name taken.
  int fd = mkstemp(&tmpl[0]);  // mode 0600
  if (fd < 0) return 0;
  close(fd);
  CUnicodeString w(tmpl.c_str(), DK_MULTIBYTE_SYSTEM);
  if (w.Length() + 1 > capacity) {
    // The terminator needs room too, so a name of 13 characters needs a capacity of 14. When it
    // does not fit, the caller gets no name, so the new file is removed.
    unlink(tmpl.c_str());
    return 0;
  }
  SafeCopySubWString(name, capacity, w.GetBuffer(), w.Length());
  return static_cast<long>(w.Length());
}

bool DKCreateTempDirectory(const wchar_t* folder, const wchar_t* prefix, CUnicodeString& out) {
  std::string tmpl = TempTemplate(folder, prefix ? prefix : L"");
  if (tmpl.empty() || !mkdtemp(&tmpl[0])) return false;  // mode 0700
  out = CUnicodeString(tmpl.c_str(), DK_MULTIBYTE_SYSTEM);
  return true;
}

long CloneDKFileInfo(const __DKFILEINFO& source, __DKFILEINFO& target) {
  // Cloning a record onto itself must stop here, as the next step frees the target's data.
  if (&source == &target) return DKR_OK;
  delete[] target.data;
  // Cleared before the allocation, so that a failure leaves no freed pointer behind.
  target.data = nullptr;
  target.length = 0;
  if (source.data && source.length >= 1) {
    target.data = new (std::nothrow) unsigned char[source.length];
    if (!target.data) return DKR_OUTOFMEMORY;
    std::memcpy(target.data, source.data, source.length);
    target.length = source.length;
  }
  std::wmemcpy(target.name, source.name, 32);
  target.name[31] = 0;
  return DKR_OK;
}

void FillDKFileInfo(const CUnicodeString& from, unsigned char* data, long long length,
                    __DKFILEINFO& info) {
  CUnicodeString extension;
  const int dot = from.ReverseFind(L'.');
  const int slash = from.ReverseFind(L'/');
  // The dot must come after the last slash, so a.b/c has no extension. For x/y.png the dot is at 3
  // and the length is 7, so Mid(4, 3) takes png.
  if (dot >= 0 && dot > slash) extension = from.Mid(dot + 1, from.Length() - dot - 1);
  const size_t capacity = sizeof(info.name) / sizeof(info.name[0]) - 1;
  size_t n = extension.Length() < capacity ? extension.Length() : capacity;
  for (size_t i = 0; i < n; ++i) info.name[i] = extension.GetAt(static_cast<unsigned>(i));
  info.name[n] = 0;
  // The former pointer is overwritten without being freed, so info must not own data on entry.
  info.data = data;
  info.length = static_cast<int32_t>(length);
}

unsigned char GetXorByte(const unsigned char* bytes, long length) {
  unsigned char x = 0;
  if (!bytes || length < 1) return 0;
  for (long i = 0; i < length; ++i) x ^= bytes[i];
  return x;
}

void GetFileExtName(const CUnicodeString& location, CUnicodeString& extension) {
  int dot = location.ReverseFind(L'.');
  if (dot < 0) return;
  extension = location.Mid(static_cast<unsigned>(dot) + 1, location.Length());
}

void GetMaxPath(const CUnicodeString& location, CUnicodeString& folder) {
  if (location.IsEmpty()) return;
  int a = location.ReverseFind(L'/'), b = location.ReverseFind(L'\\');
  int last = a > b ? a : b;
  if (last < 0) {
    // A bare name belongs to the root. Otherwise the last separator is kept: a/b/c.xml gives a/b/.
    folder = L"/";
  } else {
    folder = location.Left(static_cast<unsigned>(last) + 1);
  }
}

CUnicodeString DKReplacePathInRes(const CUnicodeString& location, const CUnicodeString& folder) {
  if (folder.IsEmpty()) return location;
  int a = location.ReverseFind(L'/'), b = location.ReverseFind(L'\\');
  int last = a > b ? a : b;
  CUnicodeString out = folder;
  if (out[out.Length() - 1] != L'/') out += L'/';
  // Only the part after the last separator is carried over: a/b.png with folder res gives
  // res/b.png.
  out += last < 0 ? location : location.Mid(static_cast<unsigned>(last) + 1, location.Length());
  return out;
}

namespace {

// A segment of a location or of its base, read in place.
struct LocSegment {
  // Points into the buffer of the string it came from, without a terminator of its own, so that
  // string must stay unchanged meanwhile.
  const wchar_t* text;
  size_t length;
  bool Is(const wchar_t* word) const {
    return std::wcslen(word) == length && std::wmemcmp(text, word, length) == 0;
  }
};

// The non-empty segments between separators, a leading separator skipped.
void AddSegments(const CUnicodeString& s, std::vector<LocSegment>& out) {
  const wchar_t* p = s.GetBuffer();
  const size_t n = s.Length();
  size_t start = n && IsSep(p[0]) ? 1 : 0;
  for (size_t i = start; i < n; ++i) {
    if (!IsSep(p[i])) continue;
    if (i > start) out.push_back({p + start, i - start});
    start = i + 1;
  }
  if (n > start) out.push_back({p + start, n - start});
}

}  // namespace

// Every page location of a book goes through here at each open: the segments are read where
// they stand and the result is made once.
bool RelToAbsLoc(CUnicodeString& location, const CUnicodeString& base) {
  std::vector<LocSegment> segs;
  segs.reserve(16);
  const bool relative = location.IsEmpty() || !IsSep(location[0]);
  // An absolute location ignores the base. Otherwise the whole base is kept, so it has to name a
  // folder: base /a/b with ../c.xml gives /a/c.xml, while a file name at its end would count as a
  // folder.
  if (!base.IsEmpty() && relative) AddSegments(base, segs);
  const size_t first = segs.size();
  AddSegments(location, segs);
  // A location naming a folder (ending in a separator, ".", "..", or empty) keeps its
  // trailing separator.
  const size_t n = location.Length();
  const bool folder = location.IsEmpty() || IsSep(location[n - 1]) ||
                      (segs.size() > first && (segs.back().Is(L".") || segs.back().Is(L"..")));
  std::vector<LocSegment> out;
  out.reserve(segs.size() + 1);
  for (const LocSegment& s : segs) {
    if (s.Is(L".")) continue;
    if (s.Is(L"..")) {
      if (out.empty()) return false;  // above the root: the caller's location stays as given
      out.pop_back();
      continue;
    }
    out.push_back(s);
  }
  std::wstring r = L"/";
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) r += L'/';
    r.append(out[i].text, out[i].length);
  }
  if (folder) {
    if (!out.empty()) r += L'/';
  }
  // Assigned last, because the segments may point into location's own buffer until r is complete.
  location = r.c_str();
  return true;
}
