// NetworkProxy: the system's HTTP proxy — the http_proxy/https_proxy/no_proxy environment,
// or a setting that replaces it — and which proxy, if any, a given URL goes through.
#pragma once
#include <string>

namespace qx {

struct ProxyConfig {
  std::string http;     // proxy for http:// addresses, "" for none ("host:port" or a URL)
  std::string https;    // proxy for https:// addresses, "" for none
  std::string noProxy;  // hosts that go direct: "localhost,127.0.0.1,.example.com,10.0.0.0/8,*"
};

class NetworkProxy {
 public:
  /// Any thread. The setting when one is made, else the environment as read at first use:
  /// http_proxy (else HTTP_PROXY), https_proxy (else HTTPS_PROXY), no_proxy (else NO_PROXY).
  static ProxyConfig Current();
  /// The proxy plain HTTP goes through, as "scheme://host:port" ("" for direct).
  static std::string HttpProxy();
  /// The proxy `url` goes through ("http://host:port"), or "" for a direct connection: the
  /// scheme's proxy unless the host matches a no-proxy entry. A name entry matches the host
  /// and its sub-domains (a leading "." or "*." is ignored); an IP entry matches exactly or,
  /// written as address/bits, by prefix; "*" matches every host. Hosts compare
  /// case-insensitively; ports in entries are ignored. A URL without a scheme counts as http.
  static std::string ForUrl(const std::string& url);

  /// A setting that replaces the environment (an empty config means: always direct).
  static void SetProxy(const ProxyConfig& config);
  static void SetProxyForTesting(const ProxyConfig& config) { SetProxy(config); }
  /// Drops the setting and reads the environment again at the next use.
  static void UseEnvironment();
};

}  // namespace qx
