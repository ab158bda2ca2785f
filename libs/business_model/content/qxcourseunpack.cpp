// Package unpacking. Every file is reached through directory descriptors opened one segment
// at a time below the destination (O_NOFOLLOW), so neither a crafted name nor a link left in
// the folder can place bytes outside it. The declared sizes of all entries are added up before
// anything is written, and real sizes are checked while each is written, since an archive may
// lie about either. Entries go to a hidden folder beside the destination that takes the
// destination's place only once every entry is in; any failure removes it, so a refused
// package leaves nothing behind and an earlier whole unpacking stays as it was.
#include "libs/business_model/content/qxcourseunpack.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>
#include <unzip.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "libs/tools/qxfile.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxxmlguard.h"
#include "platform/foundation/fileio.h"

namespace {

constexpr size_t kNameBuffer = 300;
constexpr size_t kCopyBuffer = 8192;
constexpr size_t kMaxEntryPath = 299;  // what a courseware record holds
const char kManifest[] = "scorm.xml";
constexpr size_t kMaxManifestBytes = 1u << 20;  // it names a few pages

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) close(fd);
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
};

// Creates an absolute folder path with its parents (our own path, not an entry name).
bool MakeDirs(const std::string& path) {
  std::string built;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos + 1);
    if (slash == std::string::npos) slash = path.size();
    built = path.substr(0, slash);
    if (!built.empty() && mkdir(built.c_str(), 0755) != 0 && errno != EEXIST) return false;
    pos = slash;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> Segments(const std::string& rel) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= rel.size()) {
    size_t slash = rel.find('/', pos);
    if (slash == std::string::npos) slash = rel.size();
    if (slash > pos) out.push_back(rel.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return out;
}

// Opens (creating when missing) the folder `count` segments deep below root; a link or a file
// in the way fails.
Fd OpenDirChain(int root, const std::vector<std::string>& segs, size_t count) {
  Fd cur(dup(root));
  for (size_t i = 0; i < count && cur.fd >= 0; ++i) {
    if (mkdirat(cur.fd, segs[i].c_str(), 0755) != 0 && errno != EEXIST) return Fd();
    cur = Fd(openat(cur.fd, segs[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return cur;
}

struct Unpacker {
  const QXUnpackJob& job;
  const std::atomic<bool>& running;
  unzFile zip = nullptr;
  int root = -1;
  uint64_t written = 0;
  std::unique_ptr<char[]> buf;

  int Entry();
  int WriteEntry(const std::vector<std::string>& segs, const std::string& rel);
};

int Unpacker::Entry() {
  unz_file_info64 info;
  char name[kNameBuffer];
  int err = unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error %d with zipfile in unzGetCurrentFileInfo\n", err);
    return UNPACK_READ_FAILED;
  }
  // A name that did not fit is cut by minizip: never write under a cut name.
  if (info.size_filename >= sizeof name) return UNPACK_BAD_NAME;
  std::string rel;
  bool isDir = false;
  if (!QXSafeEntryName(name, info.size_filename, &rel, &isDir)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "unsafe entry name in package refused");
    return UNPACK_BAD_NAME;
  }
  std::vector<std::string> segs = Segments(rel);
  if (isDir) return OpenDirChain(root, segs, segs.size()).fd >= 0 ? UNPACK_OK : UNPACK_WRITE_FAILED;
  if (info.uncompressed_size > job.maxBytes - written) return UNPACK_TOO_LARGE;
  return WriteEntry(segs, rel);
}

int Unpacker::WriteEntry(const std::vector<std::string>& segs, const std::string& rel) {
  Fd dir = OpenDirChain(root, segs, segs.size() - 1);
  if (dir.fd < 0) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error opening folder of %s\n", rel.c_str());
    return UNPACK_WRITE_FAILED;
  }
  int err = unzOpenCurrentFile(zip);
  if (err != UNZ_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error %d with zipfile in unzOpenCurrentFilePassword\n", err);
    return UNPACK_READ_FAILED;
  }
  int result = UNPACK_OK;
  Fd out(openat(dir.fd, segs.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.fd < 0) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error opening %s\n", rel.c_str());
    result = UNPACK_WRITE_FAILED;
  }
  while (result == UNPACK_OK) {
    int n = unzReadCurrentFile(zip, buf.get(), kCopyBuffer);
    if (n < 0) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error %d with zipfile in unzReadCurrentFile\n", n);
      result = UNPACK_READ_FAILED;
      break;
    }
    if (n == 0) break;
    if (static_cast<uint64_t>(n) > job.maxBytes - written) {
      result = UNPACK_TOO_LARGE;
      break;
    }
    written += static_cast<uint64_t>(n);
    for (int done = 0; done < n;) {
      ssize_t w = write(out.fd, buf.get() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error %d in writing extracted file\n", errno);
        result = UNPACK_WRITE_FAILED;
        break;
      }
      done += static_cast<int>(w);
    }
  }
  // Closing checks the CRC once the whole entry was read: a damaged entry fails here.
  err = unzCloseCurrentFile(zip);
  if (err != UNZ_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error %d with zipfile in unzCloseCurrentFile\n", err);
    if (result == UNPACK_OK) result = UNPACK_READ_FAILED;
  }
  return result;
}

// The first "item" of the manifest names the entry page; it must stay inside the folder.
bool EntryPage(const std::string& destination, std::string* entry) {
  const std::string manifest = destination + kManifest;
  struct stat st;
  if (lstat(manifest.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The manifest comes inside the package: the depth check keeps a deeply nested one from
  // overflowing the stack in TinyXML's recursive parser.
  std::string bytes;
  TiXmlDocument doc;
  if (!qx::ReadWholeFile(manifest, &bytes, kMaxManifestBytes) || !qx::ParseXml(&doc, bytes.c_str()))
    return false;
  TiXmlElement* root = doc.RootElement();
  TiXmlElement* item = root ? root->FirstChildElement("item") : nullptr;
  const char* href = item ? item->Attribute("href") : nullptr;
  if (!href || !*href) return false;
  std::string text = href;
  if (text.size() > kMaxEntryPath) return false;
  std::string path = text.substr(0, text.find_first_of("?#"));
  std::string rel;
  bool isDir = false;
  if (!QXSafeEntryName(path.data(), path.size(), &rel, &isDir) || isDir) return false;
  *entry = text;
  return true;
}

// The declared sizes and the count of every entry, from the central directory alone.
int CheckDeclaredSizes(unzFile zip, const QXUnpackJob& job) {
  uint64_t declared = 0;
  int entries = 0;
  for (int err = unzGoToFirstFile(zip); err != UNZ_END_OF_LIST_OF_FILE; err = unzGoToNextFile(zip)) {
    if (err != UNZ_OK) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error %d with zipfile in unzGoToNextFile\n", err);
      return UNPACK_READ_FAILED;
    }
    unz_file_info64 info;
    err = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error %d with zipfile in unzGetCurrentFileInfo\n", err);
      return UNPACK_READ_FAILED;
    }
    if (++entries > job.maxEntries || info.uncompressed_size > job.maxBytes - declared) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "package declares more than the caps allow");
      return UNPACK_TOO_LARGE;
    }
    declared += info.uncompressed_size;
  }
  return UNPACK_OK;
}

// "/a/courseware/w1/" -> "/a/courseware/.w1.unpacking": a folder name no courseware gets (their
// names never start with a dot), on the destination's file system.
std::string StagingDir(const std::string& destination) {
  std::string dest = destination;
  while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
  const size_t slash = dest.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : dest.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? dest : dest.substr(slash + 1);
  return parent + "." + name + ".unpacking";
}

// The whole unpacking takes the destination's place; what stood there is removed.
bool MoveIntoPlace(const std::string& staging, const std::string& destination) {
  std::string dest = destination;
  while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
  struct stat st;
  if (lstat(dest.c_str(), &st) != 0) return rename(staging.c_str(), dest.c_str()) == 0;
  if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) == 0) {
    DeleteFile(staging.c_str());  // now the earlier unpacking
    return true;
  }
  // A file system without the exchange: the earlier unpacking goes first.
  return DeleteFile(dest.c_str()) && rename(staging.c_str(), dest.c_str()) == 0;
}

}  // namespace

bool QXSafeEntryName(const char* name, size_t len, std::string* out, bool* isDir) {
  if (!name || len == 0) return false;
  if (std::memchr(name, '\0', len)) return false;
  std::string text(name, len);
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text[0] == '/') return false;
  std::string rel;
  for (const std::string& seg : Segments(text)) {
    if (seg == "..") return false;
    if (seg == ".") continue;
    if (!rel.empty()) rel += '/';
    rel += seg;
  }
  if (rel.empty()) return false;
  *out = rel;
  *isDir = text.back() == '/';
  return true;
}

QXUnpackResult QXUnpackPackage(const QXUnpackJob& job, const std::atomic<bool>& running) {
  QXUnpackResult result;
  result.serial = job.serial;
  result.courseId = job.courseId;
  result.coursewareId = job.coursewareId;
  result.code = UNPACK_NOT_ZIP;

  unzFile zip = unzOpen64(job.package.c_str());
  unz_global_info64 global;
  if (!zip || unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "wrong path or not a zip file.");
    if (zip) unzClose(zip);
    return result;
  }
  if (global.number_entry > static_cast<uint64_t>(job.maxEntries)) {
    unzClose(zip);
    result.code = UNPACK_TOO_LARGE;
    return result;
  }
  int code = CheckDeclaredSizes(zip, job);
  if (code != UNPACK_OK) {
    unzClose(zip);
    result.code = code;
    return result;
  }
  const std::string staging = StagingDir(job.destination);
  DeleteFile(staging.c_str());  // left by an unpacking the process did not live to finish
  if (!MakeDirs(staging)) {
    unzClose(zip);
    DeleteFile(staging.c_str());
    result.code = UNPACK_WRITE_FAILED;
    return result;
  }
  Fd root(open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  Unpacker u{job, running, zip, root.fd, 0, std::unique_ptr<char[]>(new char[kCopyBuffer])};
  code = root.fd >= 0 ? UNPACK_OK : UNPACK_WRITE_FAILED;
  int err = code == UNPACK_OK ? unzGoToFirstFile(zip) : UNZ_OK;
  if (err != UNZ_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error %d with zipfile in unzGoToFirstFile\n", err);
    code = UNPACK_READ_FAILED;
  }
  int entries = 0;
  while (code == UNPACK_OK) {
    if (!running.load()) {
      code = UNPACK_STOPPED;
      break;
    }
    // The global count may lie: count what is really walked as well.
    if (++entries > job.maxEntries) {
      code = UNPACK_TOO_LARGE;
      break;
    }
    code = u.Entry();
    if (code != UNPACK_OK) break;
    err = unzGoToNextFile(zip);
    if (err == UNZ_END_OF_LIST_OF_FILE) break;
    if (err != UNZ_OK) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "error %d with zipfile in unzGoToNextFile\n", err);
      code = UNPACK_READ_FAILED;
    }
  }
  unzClose(zip);
  if (code == UNPACK_OK) code = EntryPage(staging + "/", &result.entryfilepath) ? UNPACK_OK : UNPACK_NO_ENTRY_PAGE;
  if ((code == UNPACK_OK || code == UNPACK_NO_ENTRY_PAGE) && !MoveIntoPlace(staging, job.destination)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "unpacked package cannot take its folder's place");
    code = UNPACK_WRITE_FAILED;
  }
  if (code != UNPACK_OK && code != UNPACK_NO_ENTRY_PAGE) {
    result.entryfilepath.clear();
    DeleteFile(staging.c_str());
  }
  result.code = code;
  return result;
}
