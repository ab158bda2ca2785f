// QXFile over stdio, created through open(2) so new files get mode 0600; the tree helpers walk
// with nftw without following links, so nothing outside the named folder is ever touched.
#include "libs/tools/qxfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "libs/tools/qxmd5.h"

namespace {
// Wraps one stdio stream in an object and gives path helpers for whole files and folders. Open
// settles the flags, the descriptor, the stream and the length before it stores any of them, so
// m_bOpen is true only while m_pFile is usable, and the other calls test it first. The static
// members turn a QXString into UTF-8 and mostly pass it to the free functions at the end, which
// check for null or empty paths and then call the recursive tree helpers.
constexpr int kMaxPathBytes = 260;

// Fails on an empty path, a failed conversion or an empty result, so a caller that gets true holds
// a non-empty path.
bool Utf8Path(const QXString& path, char (&buf)[kMaxPathBytes]) {
  memset(buf, 0, sizeof(buf));
  return !path.IsEmpty() && ConvertUnicodeToUtf8(path, buf, kMaxPathBytes) && buf[0];
}

// A nonzero answer stops the nftw walk, so the first entry that cannot be removed ends the
// deletion and what is left stays on disk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path) == 0 ? 0 : -1;
}

bool RemoveTree(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlink(path) == 0;
  // FTW_DEPTH visits a folder after its contents, which remove needs because it takes only empty
  // folders. FTW_PHYS reports a link as itself, so the link goes and its target stays. The walk
  // holds at most 16 descriptors open.
  return nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

bool Exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

bool CopyOneFile(const char* from, const char* to) {
  int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL makes an existing target fail here, so the unlink after a failed copy removes only a
  // file this call created.
  int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    close(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buf, sizeof(buf));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // write may take fewer bytes than asked, so the loop goes on from done until the whole chunk
    // is out; an interrupted call is simply repeated.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) { ok = false; break; }
      done += w;
    }
    if (!ok) break;
  }
  close(in);
  // Some file systems report a failed write only at close, so its result counts towards success.
  if (close(out) != 0) ok = false;
  if (!ok) unlink(to);
  return ok;
}

// Recurses by file type: regular files are copied, links are skipped as a success, and sockets,
// pipes or devices make the copy fail.
bool CopyTree(const std::string& from, const std::string& to) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return CopyOneFile(from.c_str(), to.c_str());
  if (S_ISLNK(st.st_mode)) return true;  // links are not carried across folders
  if (!S_ISDIR(st.st_mode)) return false;
  if (mkdir(to.c_str(), 0700) != 0) return false;
  DIR* dir = opendir(from.c_str());
  if (!dir) return false;
  bool ok = true;
  while (struct dirent* e = readdir(dir)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    // One failed entry does not stop its siblings. The result turns false, but what was copied
    // stays in the target folder.
    if (!CopyTree(from + "/" + e->d_name, to + "/" + e->d_name)) ok = false;
  }
  closedir(dir);
  return ok;
}
}  // namespace

QXFile::QXFile() : m_bOpen(false), m_pFile(nullptr), m_nLength(0) {}

QXFile::~QXFile() { Close(); }

bool QXFile::Open(const QXString& path, unsigned char mode, unsigned char) {
  if (path.IsEmpty()) return false;
  // An empty path has already returned and leaves the current file open; an unknown mode or a
  // failed open comes after this point and leaves the object closed.
  if (m_pFile) Close();
  int flags;
  const char* fmode;
  switch (mode) {
    case MODE_WRITE: flags = O_WRONLY | O_CREAT | O_EXCL; fmode = "wb"; break;
    case MODE_READ: flags = O_RDONLY; fmode = "rb"; break;
    case MODE_APPEND: flags = O_WRONLY | O_CREAT | O_APPEND; fmode = "ab"; break;
    case MODE_READWRITE: flags = O_RDWR; fmode = "r+b"; break;
    case MODE_APPENDREAD: flags = O_RDWR | O_CREAT | O_APPEND; fmode = "a+b"; break;
    default: return false;
  }
  char buf[kMaxPathBytes];
  if (!Utf8Path(path, buf)) return false;
  // Write mode replaces the file, so a link or a file of another owner is not written through;
  // O_EXCL keeps it so when something appears at the name between the unlink and the open.
  if (mode == MODE_WRITE) unlink(buf);
  int fd = open(buf, flags | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // On success the stream owns the descriptor and fclose closes both; on failure the descriptor is
  // still this function's to close.
  FILE* f = fdopen(fd, fmode);
  if (!f) {
    close(fd);
    return false;
  }
  // The length is the offset of the end, after which the position goes back to the start.
  // Something that cannot seek, such as a pipe, is refused here.
  if (fseeko(f, 0, SEEK_END) != 0) {
    fclose(f);
    return false;
  }
  const off_t len = ftello(f);
  fseeko(f, 0, SEEK_SET);
  m_pFile = f;
  m_nLength = len < 0 ? 0 : static_cast<int64_t>(len);
  m_bOpen = true;
  return true;
}

bool QXFile::Close() {
  if (m_pFile) fclose(m_pFile);
  m_pFile = nullptr;
  m_nLength = 0;
  m_bOpen = false;
  return false;
}

int QXFile::Read(char* buf, int len) {
  if (!buf || len <= 0 || !m_bOpen) return -1;
  // A count below len, down to 0, means the end of the file or a read error; -1 is kept for
  // refused calls.
  return static_cast<int>(fread(buf, 1, static_cast<size_t>(len), m_pFile));
}

int QXFile::Write(const char* buf, int len) {
  if (!buf || len <= 0 || !m_bOpen) return -1;
  return static_cast<int>(fwrite(buf, 1, static_cast<size_t>(len), m_pFile));
}

// The open test must come first, because fflush on a null stream would flush every output stream
// of the process.
bool QXFile::Flush() { return m_bOpen && fflush(m_pFile) == 0; }

bool QXFile::Seek(int64_t offset, unsigned char origin) {
  if (!m_bOpen) return false;
  int whence;
  // The class numbers its origins differently from stdio: SEEK_FROM_END is 1, which is commonly
  // SEEK_CUR there, so the value cannot be passed straight on.
  switch (origin) {
    case SEEK_FROM_BEGIN: whence = SEEK_SET; break;
    case SEEK_FROM_END: whence = SEEK_END; break;
    case SEEK_FROM_CURRENT: whence = SEEK_CUR; break;
    default: return false;
  }
  return fseeko(m_pFile, static_cast<off_t>(offset), whence) == 0;
}

int64_t QXFile::GetLength() const { return m_bOpen ? m_nLength : -1; }

bool QXFile::FileExist(const QXString& path) {
  if (path.IsEmpty()) return false;
  std::string p = path.Utf8();
  if (p.empty()) return false;
  FILE* f = fopen(p.c_str(), "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

int64_t QXFile::GetFileSize(const QXString& path) {
  std::string p = path.Utf8();
  struct stat st;
  if (p.empty() || lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool QXFile::DeleteFile(const QXString& path) {
  std::string p = path.Utf8();
  // The :: is needed: inside the class the plain name finds the member and hides the free
  // function.
  return !p.empty() && ::DeleteFile(p.c_str());
}

bool QXFile::DeleteFileList(const QXString& path) { return ::DeleteFileList(path.Utf8().c_str()); }

bool QXFile::ChangeFileName(const QXString& from, const QXString& to) {
  if (from.IsEmpty() || to.IsEmpty()) return false;
  return RenameFile(from.Utf8().c_str(), to.Utf8().c_str());
}

bool QXFile::CopyFile(const QXString& from, const QXString& to) {
  if (from.IsEmpty() || to.IsEmpty()) return false;
  return ::CopyFile(from.Utf8().c_str(), to.Utf8().c_str());
}

QXString QXFile::GetFileExt(const QXString& path) {
  int dot = path.ReverseFind(L".");
  if (dot < 0) return QXString();
  QXString ext = path.Mid(dot + 1);
  // "jpeg" with 4 characters is kept, while "torrent" with 7 gives the empty string.
  return ext.GetLength() >= 5 ? QXString() : ext;
}

QXString QXFile::GetTempFileName(const QXString& key, const QXString& ext) {
  // The key as stored: 4 little-endian bytes a character, whatever the host order.
  const wchar_t* chars = key;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(key.GetLength()) * 4);
  for (int i = 0; i < key.GetLength(); ++i) {
    uint32_t c = static_cast<uint32_t>(chars[i]);
    // Shifting takes the lowest byte first on any host: 'A' becomes 41 00 00 00 in hexadecimal.
    // Changing this layout would change the name of every key.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(c >> (8 * k)));
  }
  QXString name(MD5Hex(bytes.data(), bytes.size()).c_str());
  if (!ext.IsEmpty()) name = name + L"." + ext;
  return name;
}

bool DeleteFile(const char* path) { return path && *path && RemoveTree(path); }

bool RenameFile(const char* from, const char* to) {
  if (!from || !to || !*from || !*to || Exists(to)) return false;
  return rename(from, to) == 0;
}

bool CopyFile(const char* from, const char* to) {
  if (!from || !to || !*from || !*to || Exists(to)) return false;
  return CopyTree(from, to);
}

bool DeleteFileList(const char* path) {
  if (!path || !*path) return true;
  DIR* dir = opendir(path);
  if (!dir) return true;
  std::string base(path);
  if (base.back() != '/') base += '/';
  static const char* const kKeep[] = {"books", "cover", "dmsession", "dmtmp"};
  while (struct dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if (!strcmp(n, ".") || !strcmp(n, "..")) continue;
    bool keep = false;
    for (const char* k : kKeep) keep = keep || !strcmp(n, k);
    // The result is dropped, so an entry that cannot be removed stays and the rest are still
    // tried.
    if (!keep) RemoveTree((base + n).c_str());
  }
  closedir(dir);
  return true;
}
