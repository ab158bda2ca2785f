/*
 * Moves bytes between files and memory in whole units, and turns lists of strings into single text
 * lines and back. The descriptor loops retry interrupted calls and carry on after short ones; the
 * path-based read and the atomic save are built on them. Escaping and unescaping are inverse
 * passes over one field, and the record functions apply them around raw tabs, which can separate
 * fields because an escaped field contains none.
 */
#include "platform/foundation/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace qx {
namespace {

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool WriteAllFd(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool ReadAllFd(int fd, char* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool ReadWholeFd(int fd, std::string* out, size_t limit) {
  out->clear();
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) break;
    // Exactly limit bytes still pass; one more fails, and out stays empty because data is handed
    // over only at the end.
    if (data.size() + static_cast<size_t>(r) > limit) return false;
    data.append(buf, static_cast<size_t>(r));
  }
  out->swap(data);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* out, size_t limit) {
  out->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ReadWholeFd(fd, out, limit);
  ::close(fd);
  return ok;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
  // The temporary name is unique per process and call, so concurrent savers of one file never
  // share a temporary; the last rename wins whole.
  static std::atomic<unsigned> counter{0};
  std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." +
                    std::to_string(counter.fetch_add(1));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
  // O_EXCL refuses a name that already exists, and returning here leaves that file alone instead
  // of unlinking it.
  if (fd < 0) return false;
  // fchmod undoes the umask's cut: under umask 077, mode 0644 opens as 0600 and becomes 0644 here.
  // fsync must precede the rename, or path could name a file whose bytes were not yet flushed.
  bool ok = ::fchmod(fd, mode & 0777) == 0 && WriteAllFd(fd, bytes.data(), bytes.size()) &&
            ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even when a step above failed.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  int dfd = ::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::string EscapeField(std::string_view raw) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(raw.size());
  for (char ch : raw) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable.
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

bool UnescapeField(std::string_view field, std::string* out) {
  out->clear();
  out->reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (c == '\t' || c == '\n') return false;
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i >= field.size()) return false;
    switch (field[i]) {
      case '\\': *out += '\\'; break;
      case 't': *out += '\t'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 'x': {
        // i stands on the x, so the digits are at i + 1 and i + 2: in the four-byte field \x1f, i
        // is 1 and 3 is the last valid index.
        if (i + 2 >= field.size()) return false;
        int hi = HexValue(field[i + 1]), lo = HexValue(field[i + 2]);
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

std::string JoinRecord(const std::vector<std::string>& rawFields) {
  std::string line;
  for (size_t i = 0; i < rawFields.size(); ++i) {
    if (i) line += '\t';
    line += EscapeField(rawFields[i]);
  }
  return line;
}

bool SplitRecord(std::string_view line, std::vector<std::string>* rawFields) {
  rawFields->clear();
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    // With no tab left, npos as the length takes the rest. An empty line gives one empty field, so
    // a record joined from no fields reads back as one empty field.
    std::string_view f = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
    std::string raw;
    if (!UnescapeField(f, &raw)) return false;
    rawFields->push_back(std::move(raw));
    if (tab == std::string_view::npos) return true;
    start = tab + 1;
  }
}

}  // namespace qx
