// The e-book module's utilities: size and date texts, digests, Base64 with line breaks,
// percent-escaping, pinyin, version order, folders, and the remote fetch against the real
// loopback server (only a whole 2xx body is ever written).
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include "iphone/Nuvra/Classes/Utility/POAPinyin.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_String.h"
#include "libs/network/qxnetconnmgr.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/reachability.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace qx::test {
namespace {

// Each unit starts exactly at its power of 1024, and 1023 is still written in bytes. Two decimals
// are always given: 1572864 / 1048576 is written as 1.50M.
TEST(PLOVCommonStuffTest, SizeTexts) {
  struct Case { const char* name; float size; const char* text; };
  const Case kCases[] = {
      {"below a kilobyte", 1023, "1023.00B"},
      {"one kilobyte", 1024, "1.00K"},
      {"one megabyte", 1048576, "1.00M"},
      {"one gigabyte", 1073741824, "1.00G"},
      {"one and a half megabytes", 1572864, "1.50M"},
      {"nothing", 0, "0.00B"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, PLOV_CommonStuff::fileSizeToString(c.size));
  }
}

// The sizes in the table are exact as floats, so they are compared with plain equality: 0.50K is
// 0.5 * 1024 = 512. A number without a unit is taken as bytes, and text without digits gives 0.
TEST(PLOVCommonStuffTest, SizesFromTexts) {
  struct Case { const char* name; const char* text; float size; };
  const Case kCases[] = {
      {"gigabytes", "2.00G", 2147483648.0f},
      {"half a kilobyte", "0.50K", 512},
      {"megabytes", "1.50M", 1572864},
      {"bytes", "512B", 512},
      {"read by its M", "1MB", 1048576},
      {"no unit", "77", 77},
      {"no digits", "abc", 0},
      {"empty", "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.size, PLOV_CommonStuff::stringToFileSize(c.text));
  }
}

TEST(PLOVCommonStuffTest, Md5IsUpperCaseHexUpToTheFirstZero) {
  EXPECT_EQ("900150983CD24FB0D6963F7D28E17F72", PLOV_CommonStuff::md5("abc"));
  // The length of 7 keeps the zero byte and the letters after it in the string. The digest still
  // equals that of the three letters before the zero.
  EXPECT_EQ(PLOV_CommonStuff::md5("abc"), PLOV_CommonStuff::md5(std::string("abc\0def", 7)));
  // For Chinese text only the form is checked: 32 digits, with no lower-case letter among them.
  const std::string d = PLOV_CommonStuff::md5("中文");
  ASSERT_EQ(32u, d.size());
  EXPECT_EQ(std::string::npos, d.find_first_not_of("0123456789ABCDEF"));
}

TEST(PLOVCommonStuffTest, DateTextsRoundTripWithoutAYear) {
  // The text is read as local time, so the zone is fixed first: 15:04:05 at eight hours ahead is
  // 07:04:05 UTC. tzset makes the C library take up the new value.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  auto date = PLOV_CommonStuff::stringToDate("12-14 15:04:05");
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ("12-14 15:04:05", PLOV_CommonStuff::dateToString(*date));
  // 2000-12-14 07:04:05 UTC.
  EXPECT_EQ(976777445.0 - QXDateTime::kSince1970, date->AbsoluteTime());
  struct Case { const char* name; const char* text; };
  // Each text breaks one rule. February 31 has a day and a month that are each in range, so it
  // must be refused as a date and not rolled over into March.
  const Case kBad[] = {
      {"empty", ""},       {"with a year", "2000-12-14 15:04:05"}, {"month 13", "13-01 00:00:00"},
      {"hour 24", "01-01 24:00:00"}, {"day 31 of February", "02-31 10:00:00"},
      {"letters", "ab-cd ef:gh:ij"}, {"trailing text", "12-14 15:04:05x"},
  };
  for (const Case& c : kBad) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(PLOV_CommonStuff::stringToDate(c.text).has_value());
  }
  // The zone belongs to the whole process, so it is dropped again for later tests.
  unsetenv("TZ");
  tzset();
}

// Three bytes become four characters, so 54 bytes fill one line of 72 and no break follows. Byte
// 55 starts a second line: a break, then the four characters YQ==.
TEST(PLOVCommonStuffTest, Base64BreaksLinesAfter72Characters) {
  struct Case { const char* name; std::string text; std::string encoded; };
  const std::string long54(54, 'a');   // exactly 72 characters of output
  const std::string long55(55, 'a');
  std::string line72;
  // YWFh encodes three letters a, and 18 groups of four characters make the 72.
  for (int i = 0; i < 18; ++i) line72 += "YWFh";
  const Case kCases[] = {
      {"empty", "", ""},
      {"short", "secret", "c2VjcmV0"},
      {"Chinese", "中文", "5Lit5paH"},
      {"exactly one line", long54, line72},
      {"a second line", long55, line72 + "\r\nYQ=="},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encoded, PLOV_String::base64Encode(c.text));
    // Decoding has to skip the line break to give back the 55 letters.
    auto back = PLOV_String::base64Decode(c.encoded);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(c.text, *back);
  }
  EXPECT_FALSE(PLOV_String::base64Decode("/w==").has_value());  // 0xFF is not UTF-8
  // Three characters are not a whole group of four, so the text is refused and not decoded in
  // part.
  EXPECT_FALSE(PLOV_String::base64Decode("abc").has_value());
}

// Escaping works on UTF-8 bytes, so one Chinese character becomes three escapes. Everything except
// letters, digits and - . _ ~ is escaped, including the separators & and =, so a value cannot
// split a query in two.
TEST(PLOVCommonStuffTest, PercentEscapingKeepsOneComponent) {
  struct Case { const char* name; const char* text; const char* escaped; };
  const Case kCases[] = {
      {"plain", "abc-._~09", "abc-._~09"},
      {"separators", "a&b=c+d", "a%26b%3Dc%2Bd"},
      {"reserved", "!*'();:@$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%24%2C%2F%3F%25%23%5B%5D"},
      {"space", "a b", "a%20b"},
      {"Chinese", "中", "%E4%B8%AD"},
      {"line break", "\r\n", "%0D%0A"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.escaped, PLOV_String::URLEncodedString(c.text));
    auto back = PLOV_String::URLDecodedString(c.escaped);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(c.text, *back);
  }
  // Refused in turn: an escape cut after one digit, one with letters that are not hex, and one
  // whose byte is not valid UTF-8.
  EXPECT_FALSE(PLOV_String::URLDecodedString("%4").has_value());
  EXPECT_FALSE(PLOV_String::URLDecodedString("%zz").has_value());
  EXPECT_FALSE(PLOV_String::URLDecodedString("%FF").has_value());
}

// A character with several readings gets the first one in the table, whatever the word around it.
// Latin letters are raised to upper case, and characters without a reading pass through unchanged.
// A sequence cut short is dropped: the letter a followed by two bytes of a three-byte character
// gives just A.
TEST(PLOVCommonStuffTest, PinyinTakesTheFirstRowOfEachCharacter) {
  struct Case { const char* name; const char* text; const char* pinyin; };
  const Case kCases[] = {
      {"Chinese and Latin", "中文abc", "ZHONGWENABC"},
      {"A before E", "阿", "A"},
      {"HANG before XING", "行", "HANG"},
      {"CHANG before ZHANG", "长", "CHANG"},
      {"full-width comma stays", "，", "，"},
      {"digits and letters once each", "a1", "A1"},
      {"empty", "", ""},
      {"outside the basic plane stays", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"broken UTF-8 dropped", "a\xE4\xB8", "A"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.pinyin, POAPinyin::Convert(c.text));
  }
}

// Components are compared as numbers, so 10 is above 9 although a text comparison would put it
// below. A component that is absent counts as zero, which makes 1.2 and 1.2.0 equal. Equal
// versions are not greater.
TEST(PLOVCommonStuffTest, VersionsCompareByComponent) {
  struct Case { const char* name; const char* mine; const char* theirs; bool greater; };
  const Case kCases[] = {
      {"1.10 above 1.9", "1.10", "1.9", true},
      {"1.9 below 1.10", "1.9", "1.10", false},
      {"equal with a zero", "1.2", "1.2.0", false},
      {"a third component", "1.2.1", "1.2", true},
      {"major wins", "2.0", "1.99", true},
      {"equal", "3.4", "3.4", false},
      {"letters after digits", "2a", "1", true},
      {"empty below", "0.1", "", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.greater, PLOV_CommonStuff::isVersionGreater(c.mine, c.theirs));
  }
  EXPECT_FALSE(PLOV_CommonStuff::hasNewVersion(PLOV_CommonStuff::appVersion()));
  // The argument is the version to be beaten: the answer is true when the app's own version is
  // above it, and false when the two are equal.
  EXPECT_TRUE(PLOV_CommonStuff::hasNewVersion("0.0.1"));
}

TEST(PLOVCommonStuffTest, FoldersAndFiles) {
  TempDir dir;
  const std::string nested = dir / "a/b/c";
  // The parents a and a/b do not exist yet, so one call has to make all three levels. The second
  // call succeeds because the folder it wants is there.
  EXPECT_TRUE(PLOV_CommonStuff::createDir(nested));
  EXPECT_TRUE(PLOV_CommonStuff::createDir(nested));  // already there
  EXPECT_TRUE(PLOV_CommonStuff::isPathExist(nested));
  ASSERT_TRUE(WriteFile(dir / "a/file", "x"));
  EXPECT_FALSE(PLOV_CommonStuff::createDir(dir / "a/file"));  // a file holds the name
  EXPECT_EQ("x", ReadFile(dir / "a/file"));
  // A link inside a removed folder goes, its target stays.
  ASSERT_TRUE(WriteFile(dir / "keep", "k"));
  ASSERT_EQ(0, symlink((dir / "keep").c_str(), (dir / "a/b/link").c_str()));
  EXPECT_TRUE(PLOV_CommonStuff::removeDir(dir / "a"));
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(dir / "a"));
  EXPECT_EQ("k", ReadFile(dir / "keep"));
  EXPECT_TRUE(PLOV_CommonStuff::removeFile(dir / "keep"));
  // The first call has already removed the file, and removing what is not there reports failure.
  EXPECT_FALSE(PLOV_CommonStuff::removeFile(dir / "keep"));
  EXPECT_EQ(qx::DataRoot() + "/Documents", PLOV_CommonStuff::getAppDocumentPath());
  EXPECT_EQ(qx::DataRoot() + "/Library/Caches", PLOV_CommonStuff::getAppLibCaches());
}

// The two queries answer different questions. The text also depends on the fixed host being
// reachable, while connectedToNetwork looks at the link alone: Wi-Fi with that host down gives an
// empty text and still true.
TEST(PLOVCommonStuffTest, NetworkAndDeviceQueries) {
  struct Case { const char* name; NetworkStatus status; bool hostDown; const char* text; bool connected; };
  const Case kCases[] = {
      {"Wi-Fi", NetworkStatus::kWiFi, false, "wifi", true},
      {"cellular", NetworkStatus::kCellular, false, "3g", true},
      {"none", NetworkStatus::kNone, false, "", false},
      {"the fixed host unreachable", NetworkStatus::kWiFi, true, "", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Reachability is shared state, so each round starts from a reset and the last one is cleared
    // after the loop.
    Reachability::ResetForTesting();
    Reachability::SetStatusForTesting(c.status);
    Reachability::SetHostReachableForTesting(PLOV_CommonStuff::kReachabilityHost, !c.hostDown);
    EXPECT_EQ(c.text, PLOV_CommonStuff::GetCurrntNetworkStatus());
    EXPECT_EQ(c.connected, PLOV_CommonStuff::connectedToNetwork());
  }
  Reachability::ResetForTesting();
  EXPECT_FALSE(PLOV_CommonStuff::getDeviceVersion().empty());
}

TEST(PLOVCommonStuffTest, RemoteFileWritesOnlyAWhole2xxBody) {
  NetworkProxy::SetProxyForTesting(ProxyConfig{});  // direct, whatever the environment says
  TestServer server;
  TempDir files, out;
  ASSERT_TRUE(WriteFile(files / "cover.jpg", "JPEGDATA"));
  server.SetFilesDir(files.path());
  ASSERT_TRUE(server.Start());
  struct Case {
    const char* name;
    Fault fault;
    // Tells whether the fault is to be used; where it is false, the Fault() beside it only fills
    // the field.
    bool armed;
    std::string url;
    // The body is 8 bytes long, so a ceiling of 4 stops it and 1024 lets it through.
    size_t ceiling;
    bool written;
  };
  const Case kCases[] = {
      {"fetched", Fault(), false, server.FileUrl("cover.jpg"), 1024, true},
      {"with a query", Fault(), false, server.FileUrl("cover.jpg") + "?x=1", 1024, true},
      {"404", Fault(), false, server.FileUrl("missing.jpg"), 1024, false},
      {"500 page", Fault::Status(500), true, server.FileUrl("cover.jpg"), 1024, false},
      {"cut body", Fault::CutAfter(3), true, server.FileUrl("cover.jpg"), 1024, false},
      {"over the ceiling", Fault(), false, server.FileUrl("cover.jpg"), 4, false},
      {"not http", Fault(), false, "file:///etc/passwd", 1024, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string local = out / "cover.jpg";
    // The file written by the round before is deleted, or a failed fetch would seem to have
    // written one.
    unlink(local.c_str());
    if (c.armed) server.FailNext(c.fault);
    server.ClearRequests();
    EXPECT_EQ(c.written, PLOV_CommonStuff::getRemoteFile(c.url, local, c.ceiling, 5));
    EXPECT_EQ(c.written, PLOV_CommonStuff::isPathExist(local));
    if (c.written) {
      EXPECT_EQ("JPEGDATA", ReadFile(local));
      // The time stamp makes every fetch a new address.
      const std::string q = server.LastRequest().query;
      EXPECT_NE(std::string::npos, q.find('.'));
      // An address that has a query keeps it in front and gets the stamp after an ampersand, as in
      // x=1& and then the stamp. Without a query the stamp stands alone, so x=1& is not found at
      // the start.
      EXPECT_EQ(c.url.find('?') != std::string::npos, q.find("x=1&") == 0);
    }
  }
  // A failed fetch leaves the file that was there.
  ASSERT_TRUE(WriteFile(out / "old.jpg", "OLD"));
  // A missing page must fail without opening or emptying the old file, which is read back next.
  EXPECT_FALSE(PLOV_CommonStuff::getRemoteFile(server.FileUrl("missing.jpg"), out / "old.jpg"));
  EXPECT_EQ("OLD", ReadFile(out / "old.jpg"));
}

}  // namespace
}  // namespace qx::test
