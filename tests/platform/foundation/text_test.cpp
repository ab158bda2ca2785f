/*
 * Checks the ASCII text helpers and the two escapers against tables of literal inputs and expected
 * outputs. Each test loops over its own table and names the row through SCOPED_TRACE, so a failed
 * check tells which case broke. The tests share no state and can run in any order.
 */
#include "platform/foundation/text.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

// Folding must never depend on the process locale (the test runner sets the user's one), so
// bytes past ASCII, UTF-8 or Latin-1, come back untouched.
TEST(TextTest, LowerFoldsOnlyAsciiLetters) {
  struct Case { const char* name; std::string in; std::string expect; };
  // The letter edges row holds the ASCII neighbours of A, Z, a and z: the letters A and Z change,
  // while the signs next to them must stay. The embedded NUL row needs std::string with an
  // explicit length, since a plain literal would end at the NUL.
  const Case kCases[] = {
      {"empty", "", ""},
      {"mixed ascii", "Content-Type: X-Foo", "content-type: x-foo"},
      {"letter edges", "@AZ[`az{", "@az[`az{"},
      {"utf-8 kept", "\xC3\x89t\xC3\xA9 \xC4\xB0I", "\xC3\x89t\xC3\xA9 \xC4\xB0i"},
      {"latin-1 byte kept", "\xC9T\xC9", "\xC9t\xC9"},
      {"embedded nul", std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsciiLower(c.in), c.expect);
  }
}

TEST(TextTest, TrimDropsAsciiBlanksAtBothEndsOnly) {
  struct Case { const char* name; std::string in; std::string expect; };
  // Blanks here are space, tab, CR and LF. Vertical tab and form feed do not count, so their row
  // comes back whole.
  const Case kCases[] = {
      {"empty", "", ""},
      {"only blanks", " \t\r\n ", ""},
      {"header value", "  text/html\r", "text/html"},
      {"line ends", "\r\nvalue\r\n", "value"},
      {"inner blanks kept", " a \t b ", "a \t b"},
      {"other controls kept", "\v\fx\f\v", "\v\fx\f\v"},
      {"no-break space kept", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
      {"nothing to trim", "x", "x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsciiTrimView(c.in), c.expect);
    EXPECT_EQ(AsciiTrim(c.in), c.expect);
  }
}

TEST(TextTest, EqualsNoCaseFoldsAsciiLettersOnly) {
  struct Case { const char* name; const char* a; const char* b; bool expect; };
  // [ is 0x5B and { is 0x7B, so they differ just by bit 0x20, the bit that also separates A from
  // a. A comparison that merely masked that bit would call them equal. The second bytes of the
  // unfolded UTF-8 row, 0x89 and 0xA9, differ by the same bit.
  const Case kCases[] = {
      {"both empty", "", "", true},
      {"same", "Host", "Host", true},
      {"case differs", "CONTENT-length", "content-LENGTH", true},
      {"prefix is not equal", "Content", "Content-Length", false},
      {"letter against neighbour", "[", "{", false},
      {"at against backtick", "@", "`", false},
      {"utf-8 not folded", "\xC3\x89", "\xC3\xA9", false},
      {"utf-8 same", "caf\xC3\xA9", "CAF\xC3\xA9", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsciiEqualsNoCase(c.a, c.b), c.expect);
    // Swapping the arguments puts the shorter text of the prefix row on either side.
    EXPECT_EQ(AsciiEqualsNoCase(c.b, c.a), c.expect);
  }
}

}  // namespace
TEST(TextTest, XmlEscapedEscapesMarkupAndQuotesOnly) {
  struct Case { const char* name; const char* in; const char* out; };
  const Case kCases[] = {
      {"markup", "a<b>&c", "a&lt;b&gt;&amp;c"},
      {"double quote", "say \"hi\"", "say &quot;hi&quot;"},
      {"apostrophe and UTF-8 kept", "读书 & Co's", "读书 &amp; Co's"},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.out, qx::XmlEscaped(c.in));
  }
}

TEST(TextTest, UrlQueryEscapedKeepsOnlyUnreservedBytes) {
  struct Case { const char* name; const char* in; const char* out; };
  // A space becomes %20 and a literal plus becomes %2B, so a reader cannot confuse them. Text past
  // ASCII is escaped byte by byte: one character of three UTF-8 bytes gives three groups.
  const Case kCases[] = {
      {"unreserved kept", "Az09-_.~", "Az09-_.~"},
      {"query separators", "a&b=c#d?e", "a%26b%3Dc%23d%3Fe"},
      {"space, plus and percent", "1 +%", "1%20%2B%25"},
      {"UTF-8 bytes", "问", "%E9%97%AE"},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.out, qx::UrlQueryEscaped(c.in));
  }
}

}  // namespace qx
