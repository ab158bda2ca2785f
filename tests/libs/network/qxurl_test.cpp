// QXUrl: which texts split into which parts, and which are refused.
#include "libs/network/qxurl.h"
#include "tests/libs/tools/qxstring_testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qx::test::U8;

// Parses address texts and checks either that they are refused or how they split into host, port,
// path and query, with the original text still readable. A second test looks at the scheme alone.
// Both call Parse first and read the parts after it has succeeded.
TEST(QXUrlTest, SplitsOrRefuses) {
  struct Case {
    const char* name;
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* path;
    const char* query;
  };
  const Case kCases[] = {
      {"http, nothing behind the host", "http://h", true, "h", 80, "/", ""},
      {"port, path and query", "http://h:8080/a/b?x=1&y=2", true, "h", 8080, "/a/b", "?x=1&y=2"},
      {"https without port gets 443", "https://h/p", true, "h", 443, "/p", ""},
      {"https with a written port", "https://h:8443/p", true, "h", 8443, "/p", ""},
      {"scheme in capitals", "HTTP://H/x", true, "H", 80, "/x", ""},
      {"HTTPS in capitals", "HTTPS://h", true, "h", 443, "/", ""},
      {"no scheme, host and port", "proxy.example:3128", true, "proxy.example", 3128, "/", ""},
      {"query right behind the host", "http://h?a=1", true, "h", 80, "/", "?a=1"},
      {"fragment dropped", "http://h/p?q=1#frag", true, "h", 80, "/p", "?q=1"},
      {"user information is not the host", "http://u:pw@h:81/p", true, "h", 81, "/p", ""},
      {"IPv6 literal", "http://[::1]:8080/p", true, "[::1]", 8080, "/p", ""},
      {"empty", "", false, "", 0, "", ""},
      {"ftp without port", "ftp://h/x", false, "", 0, "", ""},
      {"ftp with a port", "ftp://h:21/x", true, "h", 21, "/x", ""},
      {"slash right behind the scheme", "http:///x", false, "", 0, "", ""},
      {"port 70000", "http://h:70000/", false, "", 0, "", ""},
      {"port 65535", "http://h:65535/", true, "h", 65535, "/", ""},
      {"negative port", "http://h:-1/", false, "", 0, "", ""},
      {"port with letters", "http://h:80a/", false, "", 0, "", ""},
      {"only a scheme", "http://", false, "", 0, "", ""},
      {"empty host before the port", "http://:80/", false, "", 0, "", ""},
      {"IPv6 literal without port", "https://[::1]/p?q", true, "[::1]", 443, "/p", "?q"},
      {"IPv6 literal left open", "http://[::1/p", false, "", 0, "", ""},
      {"IPv6 literal with junk behind", "http://[::1]x/p", false, "", 0, "", ""},
      {"nothing behind the user information", "http://u@/p", false, "", 0, "", ""},
      {"empty port", "http://h:/p", true, "h", 0, "/p", ""},
      {"fragment before a question mark", "http://h/p#a?b", true, "h", 80, "/p", ""},
      {"long path", "http://h/0123456789012345678901234567890123456789012345678901234567890123456789"
                    "0123456789012345678901234567890123456789012345678901234567890123456789?x",
       true, "h", 80, "/0123456789012345678901234567890123456789012345678901234567890123456789"
                      "0123456789012345678901234567890123456789012345678901234567890123456789", "?x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXUrl url{QXString(c.url)};
    // A mismatch here leaves the whole test, so the rows after it are not run.
    ASSERT_EQ(c.ok, url.Parse());
    // The empty parts in the refused rows are fillers that are not compared.
    if (!c.ok) continue;
    // The host keeps its capitals and the brackets of an IPv6 literal, whose inner colons do not
    // start a port. User information is left out: "u:pw@h:81" gives "h".
    EXPECT_EQ(c.host, U8(url.Host()));
    EXPECT_EQ(c.port, url.Port());
    EXPECT_EQ(c.path, U8(url.Path()));
    // The query keeps its question mark. In "/p#a?b" the mark belongs to the fragment, so the
    // query is empty.
    EXPECT_EQ(c.query, U8(url.Query()));
    // The full text still holds the fragment and user information that the parts leave out.
    EXPECT_EQ(c.url, U8(url.Url()));
  }
}

TEST(QXUrlTest, SchemeIsLowerCase) {
  // A text without a scheme, such as "h:81", counts as http, while "://h:1/" has an empty scheme
  // and is still accepted with its written port.
  const struct { const char* url; const char* scheme; } kCases[] = {
      {"HTTPS://h/x", "https"}, {"h:81", "http"}, {"Ftp://h:21/", "ftp"}, {"://h:1/", ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    QXUrl url{QXString(c.url)};
    ASSERT_TRUE(url.Parse());
    EXPECT_EQ(c.scheme, U8(url.Scheme()));
  }
}

}  // namespace
