// The record: "VWCD", a 32-bit version, then the key, the status and its text, the response
// headers, the URL, the body and an optional redirect request (method, URL, headers). Numbers
// are little-endian; a text is a 32-bit length and its bytes. The reader trusts no length.
//
// Pages run to megabytes, so the body is copied as little as it can be: a file is read
// through a small window with the body read straight into `data`, and a record is written in
// three parts (what precedes the body, the body from where it lies, what follows it) rather
// than encoded whole first.
#include "iphone/Classes/VWCachedData.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/foundation/fileio.h"

namespace {

constexpr char kMagic[4] = {'V', 'W', 'C', 'D'};

void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutText(std::string* out, const std::string& s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  out->append(s);
}
void PutHeaders(std::string* out, const QXHttpHeader& h) {
  std::vector<std::pair<std::string, std::string>> rows;
  const auto& entries = h.Entries();
  for (auto it = entries.begin(); it != entries.end(); ++it) rows.emplace_back(it.key().Utf8(), it.value().Utf8());
  PutU32(out, static_cast<uint32_t>(rows.size()));
  for (const auto& r : rows) {
    PutText(out, r.first);
    PutText(out, r.second);
  }
}

/// Everything before the body's length.
std::string EncodeHead(const VWCachedData& d) {
  std::string out(kMagic, 4);
  PutU32(&out, VWCachedData::kVersion);
  PutText(&out, d.key);
  QXString text;
  const int status = d.response.header().GetHttpReturn(&text);
  PutU32(&out, static_cast<uint32_t>(status));
  PutText(&out, text.Utf8());
  PutHeaders(&out, d.response.header());
  PutText(&out, d.response.url());
  return out;
}

/// Everything after the body.
std::string EncodeTail(const VWCachedData& d) {
  std::string out(1, d.redirectRequest ? 1 : 0);
  if (d.redirectRequest) {
    out.push_back(d.redirectRequest->isGet() ? 0 : 1);
    PutText(&out, d.redirectRequest->url());
    PutHeaders(&out, d.redirectRequest->header());
  }
  return out;
}

/// Reads a record from memory or from a file of known size. `left_` counts the record's
/// bytes not yet taken, so a length is checked against it before anything is allocated.
class Reader {
 public:
  explicit Reader(const std::string& b) : p_(b.data()), avail_(b.size()), left_(b.size()) {}
  Reader(int fd, uint64_t size) : fd_(fd), left_(size) {}

  bool U32(uint32_t* v) {
    unsigned char b[4];
    if (!Take(reinterpret_cast<char*>(b), 4)) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(b[i]) << (8 * i);
    return true;
  }
  bool Text(std::string* s, size_t limit) {
    uint32_t n;
    if (!U32(&n) || n > limit || n > left_) return false;
    s->resize(n);
    return Take(s->data(), n);
  }
  bool Headers(QXHttpHeader* h) {
    uint32_t n;
    if (!U32(&n) || n > VWCachedData::kMaxHeaders) return false;
    for (uint32_t i = 0; i < n; ++i) {
      std::string name, value;
      if (!Text(&name, kMaxHeaderBytes) || !Text(&value, kMaxHeaderBytes) || name.empty()) return false;
      // Header tables hold wide text: a name or value that would not come back byte for
      // byte (bad UTF-8, a NUL) makes the record one this build never wrote.
      if (!Exact(name) || !Exact(value)) return false;
      h->AddValue(QXString(name.c_str()), QXString(value.c_str()));
    }
    return true;
  }
  bool Byte(unsigned char* v) { return Take(reinterpret_cast<char*>(v), 1); }
  bool AtEnd() const { return left_ == 0; }
  static bool Exact(const std::string& s) { return QXString(s.c_str()).Utf8() == s; }
  bool Magic() {
    char m[4];
    return Take(m, 4) && std::memcmp(m, kMagic, 4) == 0;
  }

 private:
  static constexpr size_t kMaxHeaderBytes = 64 * 1024;
  static constexpr size_t kWindow = 16 * 1024;

  bool Take(char* dst, size_t n) {
    if (n > left_) return false;
    left_ -= n;
    const size_t now = std::min(n, avail_);
    if (now > 0) {
      std::memcpy(dst, p_, now);
      p_ += now;
      avail_ -= now;
      n -= now;
    }
    if (n == 0) return true;
    if (fd_ < 0) return false;
    if (n >= kWindow) return qx::ReadAllFd(fd_, dst + now, n);  // a body: no stop in the window
    const size_t fill = static_cast<size_t>(std::min<uint64_t>(kWindow, n + left_));
    if (!qx::ReadAllFd(fd_, window_, fill)) return false;
    std::memcpy(dst + now, window_, n);
    p_ = window_ + n;
    avail_ = fill - n;
    return true;
  }

  int fd_ = -1;
  const char* p_ = nullptr;
  size_t avail_ = 0;  // bytes at p_ not yet taken
  uint64_t left_;
  char window_[kWindow];
};

bool Parse(Reader& r, VWCachedData* out) {
  uint32_t version = 0, status = 0;
  VWCachedData d;
  std::string text, url;
  if (!r.Magic() || !r.U32(&version) || version != VWCachedData::kVersion) return false;
  if (!r.Text(&d.key, 64 * 1024) || !r.U32(&status) || status < 100 || status > 999 || !r.Text(&text, 1024) ||
      !Reader::Exact(text))
    return false;
  QXHTTPRspHeader h;
  if (!r.Headers(&h)) return false;
  h.SetHttpReturn(static_cast<int>(status), QXString(text.c_str()));
  if (!r.Text(&url, 64 * 1024) || !r.Text(&d.data, VWCachedData::kMaxBodyBytes)) return false;
  d.response = qx::url::URLResponse(url, h);
  unsigned char redirect = 0;
  if (!r.Byte(&redirect) || redirect > 1) return false;
  if (redirect) {
    unsigned char method = 0;
    std::string next;
    if (!r.Byte(&method) || method > 1 || !r.Text(&next, 64 * 1024) || next.empty()) return false;
    auto req = std::make_unique<qx::url::URLRequest>(
        next, method ? QXHTTPReqHeader::HTTP_POST : QXHTTPReqHeader::HTTP_GET);
    req->header().Clean();
    if (!r.Headers(&req->header())) return false;
    d.redirectRequest = std::move(req);
  }
  if (!r.AtEnd()) return false;
  *out = std::move(d);
  return true;
}

}  // namespace

std::string VWCachedData::Encode() const {
  std::string out = EncodeHead(*this);
  const std::string tail = EncodeTail(*this);
  out.reserve(out.size() + 4 + data.size() + tail.size());
  PutText(&out, data);
  out += tail;
  return out;
}

bool VWCachedData::Decode(const std::string& bytes, VWCachedData* out) {
  Reader r(bytes);
  return Parse(r, out);
}

bool VWCachedData::WriteFile(const std::string& path) const {
  VWCachedDataWriter w;
  return w.Begin(path, *this) && w.Commit();
}

bool VWCachedData::ReadFile(const std::string& path, VWCachedData* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    Reader r(fd, static_cast<uint64_t>(st.st_size));
    ok = Parse(r, out);
  }
  ::close(fd);
  return ok;
}

bool VWCachedDataWriter::Begin(const std::string& path, const VWCachedData& record) {
  Abandon();
  // A name of its own: two loads of one page may be storing it at the same time.
  std::string tmp = path + ".XXXXXX";
  fd_ = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd_ < 0) return false;
  path_ = path;
  tmp_ = std::move(tmp);
  bodyBytes_ = 0;
  std::string head = EncodeHead(record);
  lengthAt_ = static_cast<off_t>(head.size());
  PutU32(&head, 0);  // the body's length, written at Commit
  tail_ = EncodeTail(record);
  if (::fchmod(fd_, 0600) != 0 || !qx::WriteAllFd(fd_, head.data(), head.size())) {
    Abandon();
    return false;
  }
  return Append(record.data.data(), record.data.size());
}

bool VWCachedDataWriter::Append(const char* bytes, size_t n) {
  if (fd_ < 0) return false;
  if (n > VWCachedData::kMaxBodyBytes - bodyBytes_ || !qx::WriteAllFd(fd_, bytes, n)) {
    Abandon();
    return false;
  }
  bodyBytes_ += n;
  return true;
}

bool VWCachedDataWriter::Commit() {
  if (fd_ < 0) return false;
  std::string length;
  PutU32(&length, static_cast<uint32_t>(bodyBytes_));
  bool ok = qx::WriteAllFd(fd_, tail_.data(), tail_.size()) &&
            ::pwrite(fd_, length.data(), length.size(), lengthAt_) == static_cast<ssize_t>(length.size());
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (!ok) {
    std::remove(tmp_.c_str());
    return false;
  }
  // Swapped with the stored file rather than renamed over it: ext4 writes out a file that
  // replaces another at once (its guard for programs that skip fsync), milliseconds for a
  // large page on the run loop; an unwritten record after a crash is a miss anyway.
  if (::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) {
    std::remove(tmp_.c_str());  // now the record it replaced
    return true;
  }
  if (std::rename(tmp_.c_str(), path_.c_str()) != 0) {
    std::remove(tmp_.c_str());
    return false;
  }
  return true;
}

void VWCachedDataWriter::Abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  std::remove(tmp_.c_str());
}
