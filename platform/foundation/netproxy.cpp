/*
 * Decides which proxy a URL should use, or none. The configuration comes from an explicit setting
 * or a cached reading of the environment, both behind one mutex, and is copied out so that
 * matching runs without the lock. A lookup takes the host from the URL, picks the proxy by scheme,
 * brings it into URL form and then tests the host against the no-proxy entries until one matches.
 * Host and entries are lower-cased first, so names can be compared byte by byte.
 */
#include "platform/foundation/netproxy.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/foundation/text.h"

namespace qx {
namespace {

std::mutex g_proxyMu;
// Once engaged, this wins even when its strings are empty, which is how direct connections are
// forced.
std::optional<ProxyConfig> g_setting;
std::optional<ProxyConfig> g_environment;

std::string Env(const char* lower, const char* upper) {
  const char* v = std::getenv(lower);
  // A lower-case variable that is set but empty falls through to the upper-case one.
  if (!v || !*v) v = std::getenv(upper);
  return v ? AsciiTrim(v) : "";
}

std::string Normalize(const std::string& proxy) {
  std::string p = AsciiTrim(proxy);
  if (p.empty()) return p;
  if (p.find("://") == std::string::npos) p = "http://" + p;
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}

// Raw address bytes of an IPv4 or IPv6 literal; family 0 when it is a name.
struct Ip {
  int family = 0;
  unsigned char bytes[16] = {};
};

Ip ParseIp(const std::string& text) {
  Ip ip;
  if (inet_pton(AF_INET, text.c_str(), ip.bytes) == 1) {
    ip.family = AF_INET;
  } else if (inet_pton(AF_INET6, text.c_str(), ip.bytes) == 1) {
    ip.family = AF_INET6;
  }
  return ip;
}

// For 12 bits, whole is 1 and rest is 4, so the mask is 0xF0: second bytes 16 (0x10) and 20 (0x14)
// agree, while 32 (0x20) differs. The caller must keep bits within the family's size.
bool PrefixEqual(const Ip& a, const Ip& b, int bits) {
  int whole = bits / 8, rest = bits % 8;
  if (std::memcmp(a.bytes, b.bytes, whole) != 0) return false;
  // At 128 bits whole is 16, so going on would read past the end of bytes.
  if (rest == 0) return true;
  unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;
  return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

// Lower-case host of a URL, without brackets, user info, port or trailing dot.
std::string HostOf(const std::string& url, std::string* scheme) {
  size_t sep = url.find("://");
  size_t start = 0;
  *scheme = "http";
  if (sep != std::string::npos) {
    *scheme = AsciiLower(url.substr(0, sep));
    start = sep + 3;
  }
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  std::string host;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    // An IPv6 literal has colons of its own, so the bracket, not the first colon, marks its end.
    host = authority.substr(1, close == std::string::npos ? close : close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  host = AsciiLower(host);
  if (host.size() > 1 && host.back() == '.') host.pop_back();
  return host;
}

bool EntryMatches(std::string entry, const std::string& host, const Ip& hostIp) {
  entry = AsciiLower(AsciiTrim(entry));
  if (entry.empty()) return false;
  if (entry == "*") return true;
  if (entry[0] == '[') {
    size_t close = entry.find(']');
    entry = entry.substr(1, close == std::string::npos ? close : close - 1);
  }
  size_t slash = entry.find('/');
  if (slash != std::string::npos) {  // address/bits
    Ip net = ParseIp(entry.substr(0, slash));
    char* endp = nullptr;
    long bits = std::strtol(entry.c_str() + slash + 1, &endp, 10);
    int maxBits = net.family == AF_INET ? 32 : 128;
    // The families must agree, so a block never matches a host name, whose family is 0; text after
    // the number also voids the entry.
    if (!net.family || net.family != hostIp.family || *endp || bits < 0 || bits > maxBits) {
      return false;
    }
    return PrefixEqual(net, hostIp, static_cast<int>(bits));
  }
  // The whole entry is tried before a port is cut off, because cutting "::1" at its first colon
  // would leave nothing.
  Ip ip = ParseIp(entry);
  if (!ip.family) {
    size_t colon = entry.find(':');  // a name with a port
    if (colon != std::string::npos) entry.erase(colon);
    ip = ParseIp(entry);
  }
  if (ip.family) {
    return hostIp.family == ip.family &&
           std::memcmp(ip.bytes, hostIp.bytes, ip.family == AF_INET ? 4 : 16) == 0;
  }
  if (hostIp.family) return false;  // names never match address literals by suffix
  if (entry.compare(0, 2, "*.") == 0) entry.erase(0, 2);
  else if (entry[0] == '.') entry.erase(0, 1);
  if (entry.size() > 1 && entry.back() == '.') entry.pop_back();
  if (host == entry) return true;
  // The byte before the suffix must be a dot: for entry example.com, api.example.com has one at
  // index 3, while badexample.com has a d at index 2.
  return host.size() > entry.size() &&
         host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
         host[host.size() - entry.size() - 1] == '.';
}

bool Bypass(const std::string& host, const std::string& noProxy) {
  Ip hostIp = ParseIp(host);
  size_t start = 0;
  // Runs of separators give empty entries, which match nothing.
  while (start <= noProxy.size()) {
    size_t end = noProxy.find_first_of(", \t", start);
    if (end == std::string::npos) end = noProxy.size();
    if (EntryMatches(noProxy.substr(start, end - start), host, hostIp)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

ProxyConfig NetworkProxy::Current() {
  std::lock_guard<std::mutex> lock(g_proxyMu);
  if (g_setting) return *g_setting;
  if (!g_environment) {
    g_environment = ProxyConfig{Env("http_proxy", "HTTP_PROXY"), Env("https_proxy", "HTTPS_PROXY"),
                                Env("no_proxy", "NO_PROXY")};
  }
  return *g_environment;
}

std::string NetworkProxy::HttpProxy() { return Normalize(Current().http); }

std::string NetworkProxy::ForUrl(const std::string& url) {
  ProxyConfig cfg = Current();
  // Every request asks; with no proxy set (the usual case) the URL need not be taken apart.
  if (cfg.http.empty() && cfg.https.empty()) return "";
  std::string scheme;
  std::string host = HostOf(url, &scheme);
  std::string proxy;
  // Schemes other than http and https leave proxy empty and so go direct.
  if (scheme == "http") {
    proxy = cfg.http;
  } else if (scheme == "https") {
    proxy = cfg.https;
  }
  proxy = Normalize(proxy);
  if (proxy.empty() || host.empty() || Bypass(host, cfg.noProxy)) return "";
  return proxy;
}

void NetworkProxy::SetProxy(const ProxyConfig& config) {
  std::lock_guard<std::mutex> lock(g_proxyMu);
  g_setting = config;
}

void NetworkProxy::UseEnvironment() {
  std::lock_guard<std::mutex> lock(g_proxyMu);
  g_setting.reset();
  // Without this reset, Current would go on answering the earlier reading.
  g_environment.reset();
}

}  // namespace qx
