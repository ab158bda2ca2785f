#include "platform/foundation/utf8.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(Utf8Test, EncodesEveryLengthAndReplacesWhatIsNotAScalarValue) {
  struct Case { const char* name; uint32_t cp; const char* expect; };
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
    std::string out = "x";
    AppendUtf8(&out, c.cp);
    EXPECT_EQ(out, std::string("x") + c.expect);
  }
}

}  // namespace
}  // namespace qx
