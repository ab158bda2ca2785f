// The record: "VWCD", a 32-bit version, then the key, the status and its text, the response
// headers, the URL, the body and an optional redirect request (method, URL, headers). Numbers
// are little-endian; a text is a 32-bit length and its bytes. The reader trusts no length.
#include "iphone/Classes/VWCachedData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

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

class Reader {
 public:
  explicit Reader(const std::string& b) : b_(b) {}
  bool U32(uint32_t* v) {
    if (b_.size() - pos_ < 4) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(static_cast<unsigned char>(b_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool Text(std::string* s, size_t limit) {
    uint32_t n;
    if (!U32(&n) || n > limit || n > b_.size() - pos_) return false;
    s->assign(b_, pos_, n);
    pos_ += n;
    return true;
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
  bool Byte(unsigned char* v) {
    if (pos_ >= b_.size()) return false;
    *v = static_cast<unsigned char>(b_[pos_++]);
    return true;
  }
  bool AtEnd() const { return pos_ == b_.size(); }
  static bool Exact(const std::string& s) { return QXString(s.c_str()).Utf8() == s; }
  bool Magic() {
    if (b_.size() < 4 || std::memcmp(b_.data(), kMagic, 4) != 0) return false;
    pos_ = 4;
    return true;
  }

 private:
  static constexpr size_t kMaxHeaderBytes = 64 * 1024;
  const std::string& b_;
  size_t pos_ = 0;
};

}  // namespace

std::string VWCachedData::Encode() const {
  std::string out(kMagic, 4);
  PutU32(&out, kVersion);
  PutText(&out, key);
  QXString text;
  const int status = response.header().GetHttpReturn(&text);
  PutU32(&out, static_cast<uint32_t>(status));
  PutText(&out, text.Utf8());
  PutHeaders(&out, response.header());
  PutText(&out, response.url());
  PutText(&out, data);
  out.push_back(redirectRequest ? 1 : 0);
  if (redirectRequest) {
    out.push_back(redirectRequest->isGet() ? 0 : 1);
    PutText(&out, redirectRequest->url());
    PutHeaders(&out, redirectRequest->header());
  }
  return out;
}

bool VWCachedData::Decode(const std::string& bytes, VWCachedData* out) {
  Reader r(bytes);
  uint32_t version = 0, status = 0;
  VWCachedData d;
  std::string text, url;
  if (!r.Magic() || !r.U32(&version) || version != kVersion) return false;
  if (!r.Text(&d.key, 64 * 1024) || !r.U32(&status) || status < 100 || status > 999 || !r.Text(&text, 1024) ||
      !Reader::Exact(text))
    return false;
  QXHTTPRspHeader h;
  if (!r.Headers(&h)) return false;
  h.SetHttpReturn(static_cast<int>(status), QXString(text.c_str()));
  if (!r.Text(&url, 64 * 1024) || !r.Text(&d.data, kMaxBodyBytes)) return false;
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

bool VWCachedData::WriteFile(const std::string& path) const {
  const std::string bytes = Encode();
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && ::fchmod(fd, 0600) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool VWCachedData::ReadFile(const std::string& path, VWCachedData* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  return Decode(ss.str(), out);
}
