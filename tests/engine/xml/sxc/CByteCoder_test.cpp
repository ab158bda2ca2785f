// The structure section's variable-length integers.
#include "engine/xml/sxc/CByteCoder.h"
#include "sxc_testutil.h"

#include <gtest/gtest.h>

using sxctest::Hex;

// Checks the values on both sides of each change of length. The first byte's leading bits give the
// length: 128 no longer fits seven bits, so it becomes 80 80, a two-byte mark over fourteen bits
// of value.
TEST(CByteCoder, ShortestFormsBothWays) {
  struct Case { uint32_t value; const char* bytes; };
  const Case kCases[] = {
      {0, "00"},          {127, "7F"},          {128, "80 80"},          {16383, "BF FF"},
      {16384, "C0 40 00"}, {2097151, "DF FF FF"}, {2097152, "E0 20 00 00"}, {268435455, "EF FF FF FF"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    std::string out;
    ASSERT_TRUE(CByteCoder::Encode(c.value, out));
    EXPECT_EQ(Hex(out), c.bytes);
    uint32_t v = 0;
    size_t used = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(out.data());
    ASSERT_TRUE(CByteCoder::Decode(p, p + out.size(), v, used));
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(used, out.size());
    EXPECT_FALSE(CByteCoder::Decode(p, p + out.size() - 1, v, used));  // cut short
  }
  std::string none;
  // One past the 28 bits that the four-byte form holds; a refusal must leave the output untouched.
  EXPECT_FALSE(CByteCoder::Encode(268435456u, none));
  EXPECT_TRUE(none.empty());
  const unsigned char bad[] = {0xF0, 0, 0, 0, 0};
  uint32_t v;
  size_t used;
  EXPECT_FALSE(CByteCoder::Decode(bad, bad + 5, v, used));
  // The variable starts unset, so a failed decode must write the zero itself.
  EXPECT_EQ(used, 0u);
}
