/*
 * Checks which proxy a URL is given, from a configuration set directly and from the environment
 * variables. ForUrl returns the proxy as a URL, or an empty string for a direct connection. The
 * configuration is shared by the whole process: a test sets it through static calls, asks for
 * URLs, and the fixture puts it back afterwards.
 */
#include <cstdlib>
#include <string>

#include "platform/foundation/netproxy.h"
#include "tests/support/testenv.h"

namespace qx {
namespace {

class NetworkProxyTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The variables go first, so that the environment switched back on below holds none of the
    // values a test set. HTTP_PROXY and http_proxy both count, so both spellings are cleared.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(v);
    }
    NetworkProxy::UseEnvironment();
  }
};

TEST_F(NetworkProxyTest, ChoosesTheProxyForEachUrl) {
  const ProxyConfig kBoth{"proxy.lan:3128", "http://secure.lan:8443/",
                          "localhost, 127.0.0.1,.example.com,corp.net,10.0.0.0/8,[::1],host.io:8080"};
  struct Case { const char* name; ProxyConfig config; const char* url; const char* expect; };
  const Case kCases[] = {
      {"no proxy configured", {}, "http://a.com/x", ""},
      {"http through the http proxy", kBoth, "http://a.com/x?no=1", "http://proxy.lan:3128"},
      {"https through the https proxy", kBoth, "https://a.com/", "http://secure.lan:8443"},
      {"https does not borrow the http proxy", {"p:1", "", ""}, "https://a.com/", ""},
      {"other schemes go direct", kBoth, "ftp://a.com/f", ""},
      {"no scheme counts as http", kBoth, "a.com:8080/x", "http://proxy.lan:3128"},
      {"localhost", kBoth, "http://localhost:8080/x", ""},
      {"localhost in capitals", kBoth, "http://LOCALHOST/", ""},
      {"loopback address", kBoth, "http://127.0.0.1:5000/", ""},
      {"another loopback address", kBoth, "http://127.0.0.2/", "http://proxy.lan:3128"},
      {"sub-domain of a dotted entry", kBoth, "http://cdn.example.com/", ""},
      {"the dotted entry's own domain", kBoth, "http://example.com/", ""},
      {"a name ending the same without a dot", kBoth, "http://badexample.com/", "http://proxy.lan:3128"},
      {"sub-domain of a plain entry", kBoth, "https://mail.corp.net/", ""},
      {"trailing dot of the host", kBoth, "http://corp.net./", ""},
      {"address in a network", kBoth, "http://10.20.30.40/", ""},
      {"address outside the network", kBoth, "http://11.0.0.1/", "http://proxy.lan:3128"},
      {"a name never matches an address by suffix", {"p:1", "", "0.0.1"}, "http://127.0.0.1/", "http://p:1"},
      {"IPv6 loopback", kBoth, "http://[::1]:8080/", ""},
      {"entry with a port matches the host", kBoth, "http://host.io/", ""},
      {"user info is not the host", kBoth, "http://localhost@evil.com/", "http://proxy.lan:3128"},
      {"user info before a bypassed host", kBoth, "http://u:p@localhost/", ""},
      {"star bypasses everything", {"p:1", "p:2", "*"}, "https://any.where/", ""},
      {"star inside a name is no wildcard", {"p:1", "", "*.example.com"}, "http://a.example.com/", ""},
      {"empty no_proxy entries", {"p:1", "", ",, ,"}, "http://a.com/", "http://p:1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NetworkProxy::SetProxyForTesting(c.config);
    EXPECT_EQ(NetworkProxy::ForUrl(c.url), c.expect);
  }
}

TEST_F(NetworkProxyTest, EnvironmentUntilASettingReplacesIt) {
  setenv("HTTP_PROXY", "upper:1", 1);
  setenv("http_proxy", "lower:2", 1);
  setenv("HTTPS_PROXY", "secure:3", 1);
  setenv("NO_PROXY", "localhost,127.0.0.1", 1);
  NetworkProxy::UseEnvironment();
  EXPECT_EQ(NetworkProxy::Current().http, "lower:2");  // the lower-case name wins
  EXPECT_EQ(NetworkProxy::HttpProxy(), "http://lower:2");
  EXPECT_EQ(NetworkProxy::ForUrl("https://a.com/"), "http://secure:3");
  EXPECT_EQ(NetworkProxy::ForUrl("http://127.0.0.1:9/"), "");

  NetworkProxy::SetProxy({});  // a setting of "no proxy" beats the environment
  EXPECT_EQ(NetworkProxy::ForUrl("http://a.com/"), "");
  EXPECT_EQ(NetworkProxy::HttpProxy(), "");

  NetworkProxy::SetProxy({"set:4", "", ""});
  EXPECT_EQ(NetworkProxy::ForUrl("http://a.com/"), "http://set:4");

  // With the lower-case name gone, going back to the environment finds HTTP_PROXY, and the setting
  // of set:4 no longer applies.
  unsetenv("http_proxy");
  NetworkProxy::UseEnvironment();
  EXPECT_EQ(NetworkProxy::ForUrl("http://a.com/"), "http://upper:1");
}

}  // namespace
}  // namespace qx
