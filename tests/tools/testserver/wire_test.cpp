// The byte-level parsers behind the test server's record and ranges, on hostile input.
#include "tools/testserver/wire.h"

#include <gtest/gtest.h>

namespace qx::test::wire {
namespace {

// A header that cannot be used as a single byte range yields kNone, while a well-formed range that
// selects no bytes of the given size yields kUnsatisfiable.
TEST(TestServerWireTest, ParsesRangesAgainstASize) {
  struct Case {
    const char* name;
    const char* header;
    long long size;
    RangeResult result;
    long long start;
    long long length;
  };
  // End positions are inclusive and clipped to the size: "bytes=90-1000" of 100 stops at byte 99,
  // so the length is 99 - 90 + 1 = 10. A suffix counts back from the end, so "-30" starts at 100 -
  // 30 = 70.
  const Case kCases[] = {
      {"open", "bytes=10-", 100, RangeResult::kSatisfiable, 10, 90},
      {"closed", "bytes=0-0", 100, RangeResult::kSatisfiable, 0, 1},
      {"clipped", "bytes=90-1000", 100, RangeResult::kSatisfiable, 90, 10},
      {"suffix", "bytes=-30", 100, RangeResult::kSatisfiable, 70, 30},
      {"suffix longer than file", "bytes=-300", 100, RangeResult::kSatisfiable, 0, 100},
      {"start at size", "bytes=100-", 100, RangeResult::kUnsatisfiable, 0, 0},
      {"empty file", "bytes=0-", 0, RangeResult::kUnsatisfiable, 0, 0},
      {"zero suffix", "bytes=-0", 100, RangeResult::kUnsatisfiable, 0, 0},
      {"reversed", "bytes=50-10", 100, RangeResult::kNone, 0, 0},
      {"several ranges", "bytes=0-1,5-6", 100, RangeResult::kNone, 0, 0},
      {"other unit", "items=0-1", 100, RangeResult::kNone, 0, 0},
      {"garbage number", "bytes=1x-", 100, RangeResult::kNone, 0, 0},
      {"huge number", "bytes=99999999999999999999-", 100, RangeResult::kNone, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // No row expects -1, so a satisfiable result that leaves an output unset fails the checks
    // below.
    long long start = -1, length = -1;
    EXPECT_EQ(ParseRange(c.header, c.size, &start, &length), c.result);
    // The zeros in the other rows are only fillers and are not compared.
    if (c.result == RangeResult::kSatisfiable) {
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(length, c.length);
    }
  }
}

TEST(TestServerWireTest, SplitsMultipartBodies) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
    size_t parts;
  };
  const std::string part = "--b\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n";
  // A part counts only once a delimiter follows it, so a lone part gives 0. The count is checked
  // on failure too: "second part cut" returns false but still keeps the first part.
  const Case kCases[] = {
      {"one part", part + "--b--\r\n", true, 1},
      {"two parts", part + part + "--b--", true, 2},
      {"no parts", "--b--\r\n", true, 0},
      {"part never delimited", part, false, 0},
      {"second part cut", part + "--b\r\nContent-Disp", false, 1},
      {"headers never end", "--b\r\nContent-Disposition: form-data", false, 0},
      {"no boundary at all", "plain text", false, 0},
      {"empty", "", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<RecordedPart> parts;
    EXPECT_EQ(ParseMultipart("b", c.body, &parts), c.ok);
    EXPECT_EQ(parts.size(), c.parts);
  }
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=\"a b\""), "a b");
  EXPECT_EQ(MultipartBoundary("Multipart/Form-Data;boundary=x"), "x");
  EXPECT_EQ(MultipartBoundary("text/plain; boundary=x"), "");
  std::vector<RecordedPart> named;
  // The semicolon inside the quoted filename must not end the parameter.
  ASSERT_TRUE(ParseMultipart(
      "b",
      "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a;b.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\nx\r\n--b--",
      &named));
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].filename, "a;b.txt");
  EXPECT_EQ(named[0].content_type, "text/plain");
}

TEST(TestServerWireTest, DecodesQueries) {
  // The empty piece in "&&" adds no pair, which leaves five. Malformed escapes such as "%zz" and
  // the truncated "%4" stay as literal text.
  auto q = ParseQuery("a=1&b=x%20y+z&&c&d=%zz&e=%4");
  ASSERT_EQ(q.size(), 5u);
  EXPECT_EQ(q[1].second, "x y z");
  EXPECT_EQ(q[2].first, "c");
  EXPECT_EQ(q[2].second, "");
  EXPECT_EQ(q[3].second, "%zz");
  EXPECT_EQ(q[4].second, "%4");
}

}  // namespace
}  // namespace qx::test::wire
