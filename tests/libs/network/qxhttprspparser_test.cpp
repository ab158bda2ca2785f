// Response header lines to the final block: status codes read safely, interim and followed
// redirect blocks dropped, odd lines ignored.
#include "libs/network/qxhttprspparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds header lines one by one into a single parser and copies its results whenever a line
// completes a final block, so that a table of replies can be compared by status, text and fields.
// Interim blocks and followed redirects must not count as final, which the tally of finals
// catches. The status starts at -1, so a reply that never finishes differs from one whose status
// reads as 0.
struct Result {
  int finals = 0;
  int status = -1;
  std::string text;
  QXHttpRspParser::Fields fields;
};

Result FeedAll(const std::vector<std::string>& lines, bool follow) {
  QXHttpRspParser parser(follow);
  Result r;
  for (const std::string& line : lines) {
    // The size goes along with the pointer, so a NUL inside a line does not end it: the 8 bytes of
    // "A: b\0c\r\n" give a 3-byte value.
    if (parser.Feed(line.data(), line.size()) != QXHttpRspParser::kFinal) continue;
    ++r.finals;
    r.status = parser.Status();
    r.text = parser.StatusText();
    r.fields = parser.TakeFields();
  }
  return r;
}

TEST(QXHttpRspParser, FinalBlock) {
  using F = QXHttpRspParser::Fields;
  struct Case { const char* name; std::vector<std::string> lines; bool follow; int status;
                const char* text; F fields; };
  const Case kCases[] = {
      {"plain", {"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "\r\n"}, false, 200, "OK",
       {{"Content-Length", "5"}}},
      {"interim block dropped", {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 206 Partial\r\n",
                                 "Content-Range: bytes 0-1/2\r\n", "\r\n"}, false, 206, "Partial",
       {{"Content-Range", "bytes 0-1/2"}}},
      {"followed redirect dropped", {"HTTP/1.1 302 Found\r\n", "Location: /x\r\n", "\r\n",
                                     "HTTP/1.1 200 OK\r\n", "\n"}, true, 200, "OK", {}},
      {"redirect reported when not followed", {"HTTP/1.1 302 Found\r\n", "location: /x\r\n", "\r\n"},
       false, 302, "Found", {{"location", "/x"}}},
      {"a name twice keeps the last", {"HTTP/1.0 200 OK\r\n", "X: a\r\n", "X:  b \r\n", "\r\n"}, false,
       200, "OK", {{"X", "b"}}},
      {"lines without a name ignored", {"HTTP/1.1 200 OK\r\n", ": v\r\n", "junk\r\n", "\r\n"}, false,
       200, "OK", {}},
      {"huge status is no status", {"HTTP/1.1 99999999999999999999 X\r\n", "\r\n"}, false, 0, "X", {}},
      {"four digits is no status", {"HTTP/1.1 2000 X\r\n", "\r\n"}, false, 0, "X", {}},
      {"status without text", {"HTTP/1.1 404\r\n", "\r\n"}, false, 404, "", {}},
      {"blank values and text are empty", {"HTTP/1.1 200  \r\n", "X: \r\n", "Y:\t \n", "Z:\r\n", "\r\n"},
       false, 200, "", {{"X", ""}, {"Y", ""}, {"Z", ""}}},
      {"NUL inside a value kept", {"HTTP/1.1 200 OK\r\n", std::string("A: b\0c\r\n", 8), "\r\n"}, false,
       200, "OK", {{"A", std::string("b\0c", 3)}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Result r = FeedAll(c.lines, c.follow);
    // The parser keeps running after a final block, so an interim 100 block wrongly taken as final
    // would make this 2.
    EXPECT_EQ(r.finals, 1);
    // A status of 2000, or one too large for an int, reads as 0, yet the block still ends as final
    // and keeps its text "X".
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.text, c.text);
    // Names keep the spelling that was sent, and "X:  b " after "X: a" leaves one entry, "b",
    // without its outer blanks.
    EXPECT_EQ(r.fields, c.fields);
  }
}

}  // namespace
