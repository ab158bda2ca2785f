// Parsing and raw socket helpers of the loopback peers. The parsers are deliberately our own
// rather than the HTTP library's, so a test sees exactly what the client put on the wire.
#include "tools/testserver/wire.h"

#include "platform/foundation/text.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qx::test::wire {
namespace {

// Returns -1 for a character that is no hex digit; PercentDecode relies on that to leave a
// malformed escape as it came.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parameters of a header value such as `form-data; name="a"; filename="b.txt"`.
std::vector<std::pair<std::string, std::string>> HeaderParams(const std::string& value) {
  std::vector<std::pair<std::string, std::string>> out;
  // The text before the first ';' is the main value, not a parameter. A header without ';' skips
  // the loop and gives an empty list.
  size_t i = value.find(';');
  while (i != std::string::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    size_t eq = value.find('=', i);
    size_t semi = value.find(';', i);
    // A segment with no '=' of its own is skipped. When no ';' follows either, i becomes npos and
    // the loop ends.
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      i = semi;
      continue;
    }
    std::string name = AsciiLower(AsciiTrim(value.substr(i, eq - i)));
    std::string v;
    size_t j = eq + 1;
    if (j < value.size() && value[j] == '"') {
      for (++j; j < value.size() && value[j] != '"'; ++j) {
        // A backslash makes the next character literal, so "a\"b" yields a"b and the escaped quote
        // does not end the value.
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        v.push_back(value[j]);
      }
      // The search resumes at the closing quote, so a ';' inside the quotes stays part of the
      // value.
      i = value.find(';', j);
    } else {
      semi = value.find(';', j);
      v = AsciiTrim(value.substr(j, semi == std::string::npos ? std::string::npos : semi - j));
      i = semi;
    }
    out.emplace_back(name, v);
  }
  return out;
}

bool ParseNumber(const std::string& s, long long* out) {
  // Eighteen digits at most keep the value below 10^18, which fits long long, so the loop cannot
  // overflow. Signs and blanks fail the digit test.
  if (s.empty() || s.size() > 18) return false;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// False for any family but IPv4 and IPv6, such as a Unix socket, which makes the caller pass over
// it. A null loopback skips the address test.
bool PortOf(const sockaddr_storage& ss, int* port, bool* loopback) {
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    *port = ntohs(in->sin_port);
    if (loopback) *loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    return true;
  }
  if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    *port = ntohs(in6->sin6_port);
    if (loopback) {
      *loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) || IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr);
    }
    return true;
  }
  return false;
}

// Calls fn(fd, local port, peer port) for every connected loopback socket of the process.
template <typename Fn>
void ForEachLoopbackSocket(Fn fn) {
  // The kernel lists this process's open descriptors here. If the folder cannot be opened, fn is
  // simply not called and callers see no sockets.
  DIR* d = opendir("/proc/self/fd");
  if (!d) return;
  const int dir_fd = dirfd(d);
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    // Drops "." and "..", which are not numbers, and the descriptor that readdir itself is using.
    if (end == e->d_name || *end != '\0' || fd == dir_fd) continue;
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    // Plain files already failed getsockname; a listening socket fails here because it has no
    // peer, so only connected sockets go on.
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    int lport = 0, pport = 0;
    bool loop = false;
    if (!PortOf(local, &lport, nullptr) || !PortOf(peer, &pport, &loop) || !loop) continue;
    fn(static_cast<int>(fd), lport, pport);
  }
  closedir(d);
}

}  // namespace

// Works in one pass, so decoded bytes are not decoded again: "%2541" gives "%41". A "%2B" gives
// '+' even when plus_is_space is set, since only a literal '+' becomes a space.
std::string PercentDecode(const std::string& text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie inside the text; a cut escape such as "%4" at the end is copied
    // literally.
    if (c == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ParseQuery(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  // When no '&' remains, amp is the size and i ends one past it, which stops the loop; an empty
  // query takes one pass and adds nothing.
  while (i <= query.size()) {
    size_t amp = query.find('&', i);
    if (amp == std::string::npos) amp = query.size();
    // Splitting comes before decoding, so an encoded "%26" or "%3D" stays inside its name or
    // value. For example, "a=1&&b=x%26y" gives (a, 1) and (b, x&y).
    std::string item = query.substr(i, amp - i);
    if (!item.empty()) {
      size_t eq = item.find('=');
      if (eq == std::string::npos) {
        out.emplace_back(PercentDecode(item, true), "");
      } else {
        out.emplace_back(PercentDecode(item.substr(0, eq), true),
                         PercentDecode(item.substr(eq + 1), true));
      }
    }
    i = amp + 1;
  }
  return out;
}

std::string MultipartBoundary(const std::string& content_type) {
  if (AsciiLower(AsciiTrim(content_type)).rfind("multipart/form-data", 0) != 0) return "";
  // Reads the original header rather than the lower-cased copy, because the boundary must match
  // the body byte for byte.
  for (const auto& p : HeaderParams(content_type)) {
    if (p.first == "boundary") return p.second;
  }
  return "";
}

// Parts are appended as each one completes, so after a false return *parts still holds those read
// before the body broke off.
bool ParseMultipart(const std::string& boundary, const std::string& body,
                    std::vector<RecordedPart>* parts) {
  if (boundary.empty()) return false;
  const std::string delim = "--" + boundary;
  // Anything ahead of the first delimiter is skipped as preamble.
  size_t pos = body.find(delim);
  if (pos == std::string::npos) return false;
  pos += delim.size();
  while (true) {
    // At the top of each pass pos stands just behind a delimiter: "--" ends the body, a line break
    // opens another part. A body that stops here matches neither and fails.
    if (body.compare(pos, 2, "--") == 0) return true;  // closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) return false;
    pos += 2;
    size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string::npos) return false;
    RecordedPart part;
    size_t line = pos;
    while (line < head_end) {
      size_t eol = body.find("\r\n", line);
      if (eol == std::string::npos || eol > head_end) eol = head_end;
      std::string h = body.substr(line, eol - line);
      size_t colon = h.find(':');
      if (colon != std::string::npos) {
        std::string name = AsciiLower(AsciiTrim(h.substr(0, colon)));
        std::string value = AsciiTrim(h.substr(colon + 1));
        if (name == "content-disposition") {
          for (const auto& p : HeaderParams(value)) {
            if (p.first == "name") part.name = p.second;
            if (p.first == "filename") part.filename = p.second;
          }
        } else if (name == "content-type") {
          part.content_type = value;
        }
      }
      line = eol + 2;
    }
    size_t content = head_end + 4;
    // The line break before a delimiter belongs to the delimiter, not to the content, so it is
    // part of the search text. Other line breaks in the content are kept.
    size_t next = body.find("\r\n" + delim, content);
    if (next == std::string::npos) return false;
    part.content = body.substr(content, next - content);
    parts->push_back(std::move(part));
    pos = next + 2 + delim.size();
  }
}

// Sets *start and *length only for kSatisfiable. With size 1000, "bytes=-200" gives start 800 and
// length 200, and "bytes=900-5000" gives start 900 and length 100.
RangeResult ParseRange(const std::string& header, long long size, long long* start,
                       long long* length) {
  std::string h = AsciiTrim(header);
  if (h.rfind("bytes=", 0) != 0) return RangeResult::kNone;
  std::string spec = AsciiTrim(h.substr(6));
  if (spec.find(',') != std::string::npos) return RangeResult::kNone;
  size_t dash = spec.find('-');
  if (dash == std::string::npos) return RangeResult::kNone;
  std::string a = AsciiTrim(spec.substr(0, dash)), b = AsciiTrim(spec.substr(dash + 1));
  long long first = 0, last = 0;
  if (a.empty()) {  // suffix: the last b bytes
    if (!ParseNumber(b, &last)) return RangeResult::kNone;
    if (last == 0 || size == 0) return RangeResult::kUnsatisfiable;
    // A suffix longer than the file means the whole file.
    first = last >= size ? 0 : size - last;
    last = size - 1;
  } else {
    if (!ParseNumber(a, &first)) return RangeResult::kNone;
    if (b.empty()) {
      last = size - 1;
    } else {
      // The order test runs before the end is clamped. With size 1000, "1000-1005" therefore
      // reaches the test below and is unsatisfiable, while a reversed "5-2" is kNone.
      if (!ParseNumber(b, &last) || last < first) return RangeResult::kNone;
      if (last >= size) last = size - 1;
    }
    // Also catches an empty file, where even "0-" has no first byte to send.
    if (first >= size) return RangeResult::kUnsatisfiable;
  }
  *start = first;
  *length = last - first + 1;
  return RangeResult::kSatisfiable;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Codes not listed still get a non-empty phrase.
    default: return "Status";
  }
}

// When client and server share the process, both ends of a connection are listed with their ports
// swapped; matching both ports picks the server's end. Returns -1 when none matches, and the
// descriptor stays owned by whoever opened it.
int FindAcceptedSocket(int local_port, int remote_port) {
  int found = -1;
  ForEachLoopbackSocket([&](int fd, int lport, int pport) {
    if (lport == local_port && pport == remote_port) found = fd;
  });
  return found;
}

// A snapshot: connections made or closed after the scan are not reflected in it.
std::vector<int> AcceptedSockets(int local_port) {
  std::vector<int> out;
  ForEachLoopbackSocket([&](int fd, int lport, int) {
    if (lport == local_port) out.push_back(fd);
  });
  return out;
}

// Loops because one write may take only part of the data. On false, some bytes may already have
// gone out.
bool SendAll(const Conn& conn, const char* data, size_t size) {
  while (size > 0) {
    if (conn.ssl) {
      // SSL_write takes an int length, so each call is capped at 1 MiB.
      int n = SSL_write(static_cast<SSL*>(conn.ssl), data,
                        static_cast<int>(size > (1u << 20) ? (1u << 20) : size));
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    } else {
      if (conn.fd < 0) return false;
      // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE could
      // end the whole process.
      ssize_t n = send(conn.fd, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
  }
  return true;
}

// Ends both directions and wakes a thread blocked on the socket, but does not close the
// descriptor, so its number cannot be reused until its owner closes it.
void Shut(const Conn& conn) {
  if (conn.fd >= 0) shutdown(conn.fd, SHUT_RDWR);
}

}  // namespace qx::test::wire
