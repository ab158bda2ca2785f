/*
 * Works out two folder paths on demand, one for written data and one for bundled resources, and
 * caches each in a single mutex-guarded record. A setter stores its path in the same slot that the
 * lookup fills, so an override wins because the slot is no longer empty. The public lookups take
 * the lock and return copies; the folder-making helper takes no lock, so it can be called while
 * the lock is held.
 */
#include "platform/foundation/dataroot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace qx {
namespace {
// Never destroyed: threads that outlive main (the download writer, the logger) still ask
// for paths while exit handlers run.
struct Roots {
  std::mutex mu;
  std::string root;
  std::string bundle;
};
Roots& R() {
  static Roots* roots = new Roots();
  return *roots;
}

std::string StripSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  // Nearly every call finds the folder made already: one stat instead of one per component.
  if (IsDir(path)) return true;
  std::string cur;
  size_t pos = 0;
  // Makes "a/b" as "a", then "a/b". A leading slash gives an empty prefix, which is skipped.
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    cur = path.substr(0, next);
    if (!cur.empty() && !IsDir(cur)) {
      // EEXIST can mean that another thread or process made the folder first, or that a plain file
      // holds the name; the final IsDir tells which.
      if (mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    pos = next + 1;
  }
  return IsDir(path);
}

// Caller holds R().mu.
const std::string& RootLocked() {
  if (R().root.empty()) {
    const char* env = std::getenv("QX_DATA_ROOT");
    if (env && *env) {
      R().root = StripSlash(env);
    } else {
      const char* home = std::getenv("HOME");
      R().root = std::string(home && *home ? home : "/tmp") + "/.local/share/quorbel";
    }
  }
  return R().root;
}

std::string DataRoot() {
  std::lock_guard<std::mutex> lock(R().mu);
  MakeDirs(RootLocked());
  return R().root;
}

std::string DataRootPath() {
  std::lock_guard<std::mutex> lock(R().mu);
  return RootLocked();
}

void SetDataRoot(const std::string& path) {
  std::lock_guard<std::mutex> lock(R().mu);
  R().root = StripSlash(path);
  MakeDirs(R().root);
}

std::string BundleDir() {
  std::lock_guard<std::mutex> lock(R().mu);
  if (!R().bundle.empty()) return R().bundle;
  if (const char* env = std::getenv("QX_BUNDLE_DIR"); env && *env) return R().bundle = StripSlash(env);
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (n > 0) {
    // readlink adds no terminator, hence the byte held back above.
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    // For /opt/app/bin/prog this tries /opt/app/resources, then /opt/app/bin/resources.
    std::string beside = dir.substr(0, dir.rfind('/')) + "/resources";
    if (IsDir(beside)) return R().bundle = beside;
    if (IsDir(dir + "/resources")) return R().bundle = dir + "/resources";
  }
#ifdef QX_SOURCE_DIR
  return R().bundle = std::string(QX_SOURCE_DIR) + "/iphone/Resources";
#else
  return R().bundle = "resources";
#endif
}

void SetBundleDir(const std::string& path) {
  std::lock_guard<std::mutex> lock(R().mu);
  R().bundle = StripSlash(path);
}

}  // namespace qx
