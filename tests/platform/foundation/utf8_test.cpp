/*
 * Checks UTF-8 encoding of single code points and the test for characters that draw nothing, each
 * with a table of code points and expected results.
 */
#include "platform/foundation/utf8.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(Utf8Test, EncodesEveryLengthAndReplacesWhatIsNotAScalarValue) {
  struct Case { const char* name; uint32_t cp; const char* expect; };
  // 0x4E2D splits into the bit groups 0100, 111000 and 101101, which give E4 B8 AD. Surrogates and
  // values above 0x10FFFF have no encoding and turn into U+FFFD, the bytes EF BF BD.
  const Case kCases[] = {
      {"ascii", 0x41, "A"},
      {"two bytes", 0xE9, "\xC3\xA9"},
      {"three bytes", 0x4E2D, "\xE4\xB8\xAD"},
      {"four bytes", 0x1F600, "\xF0\x9F\x98\x80"},
      {"last scalar", 0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {"surrogate", 0xD800, "\xEF\xBF\xBD"},
      {"beyond Unicode", 0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The text starts non-empty to show that the call appends and does not overwrite.
    std::string out = "x";
    AppendUtf8(&out, c.cp);
    EXPECT_EQ(out, std::string("x") + c.expect);
  }
}

// What a reader sees: controls, format characters, variation selectors and non-characters
// draw nothing.
TEST(Utf8Test, InvisibleCharacters) {
  struct Cp { uint32_t cp; bool invisible; };
  // Some rows sit next to a border: 0xFFFD is drawn while 0xFFFE is not, and 0x1FFFF shows that
  // the non-characters at the end of a later plane count as well.
  const Cp kCps[] = {
      {0x41, false}, {0x4E2D, false}, {0x1F600, false}, {0xFFFD, false}, {0x20, false},
      {0x01, true}, {0x7F, true}, {0x90, true}, {0x9F, true}, {0xAD, true}, {0x200B, true},
      {0x200D, true}, {0x200F, true}, {0x202E, true}, {0x2060, true}, {0xFEFF, true},
      {0xFE0F, true}, {0xFDD0, true}, {0xFFFE, true}, {0xFFFF, true}, {0x1FFFF, true},
      {0xE0041, true}, {0xE0100, true},
  };
  for (const Cp& c : kCps) {
    SCOPED_TRACE(c.cp);
    EXPECT_EQ(c.invisible, IsInvisibleCodePoint(c.cp));
  }
}

}  // namespace
}  // namespace qx
