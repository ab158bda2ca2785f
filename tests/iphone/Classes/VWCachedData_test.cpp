// The offline page cache's record on disk: the bytes a record is written as (files stored by
// earlier builds must still read), large bodies read back byte for byte through the file
// reader's window, records cut anywhere or grown read as no record, and a record written as
// it arrives that replaces the stored file only when it is committed.
#include "iphone/Classes/VWCachedData.h"

#include <dirent.h>

#include <vector>

#include "tests/support/testenv.h"

namespace {

using qx::test::ReadFile;
using qx::test::TempDir;
using qx::test::WriteFile;

/// Bytes of every value, NULs included, in a fixed-seed order.
std::string Body(size_t n) {
  std::string b(n, '\0');
  uint32_t x = 7;
  for (char& c : b) {
    // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform. The
    // top byte is used because the low bits of such a generator repeat after short periods.
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return b;
}

// Everything but the body is fixed, so two pages differ only in the body's length and bytes.
VWCachedData Page(const std::string& body) {
  VWCachedData d;
  d.key = "http://h/p?a=1";
  QXHTTPRspHeader h;
  h.SetHttpReturn(200, QXString("OK"));
  h.AddValue(QXString("Content-Type"), QXString("text/html"));
  d.response = qx::url::URLResponse("http://h/p?a=1", h);
  d.data = body;
  return d;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      // Skips "." and "..", and with them any other dot file. Entries come in no set order, so the
      // tests compare either a single name or the count.
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    ::closedir(d);
  }
  return names;
}

std::string Le32(uint32_t v) {
  std::string s;
  // Shifting makes the lowest byte first on any host: 200 becomes C8 00 00 00.
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return s;
}
// Length first, then the bytes with no terminator: "OK" becomes 02 00 00 00 4F 4B.
std::string Text(const std::string& s) { return Le32(static_cast<uint32_t>(s.size())) + s; }

TEST(VWCachedDataTest, FileBytesAreTheRecordFormat) {
  TempDir dir;
  const VWCachedData page = Page("<p>hi</p>");
  // Put together by hand rather than with Encode, so a change of format fails here. The address
  // occurs twice, as the key and as the response's own. The last byte is the redirect flag, zero
  // here; it is built by count because a "\0" literal would add nothing.
  const std::string expected = std::string("VWCD") + Le32(1) + Text("http://h/p?a=1") + Le32(200) + Text("OK") +
                               Le32(1) + Text("Content-Type") + Text("text/html") + Text("http://h/p?a=1") +
                               Text("<p>hi</p>") + std::string(1, '\0');
  EXPECT_EQ(page.Encode(), expected);
  ASSERT_TRUE(page.WriteFile(dir / "page"));
  EXPECT_EQ(ReadFile(dir / "page"), expected);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"page"}) << "no file left beside it";
}

TEST(VWCachedDataTest, LargeBodiesAndRedirectsReadBackWhole) {
  TempDir dir;
  struct Case {
    const char* name;
    size_t bodyBytes;
    bool redirect;
  };
  // The odd tails, as in 50 * 1024 + 3 = 51203, keep a body from ending on a round buffer
  // boundary.
  const Case kCases[] = {
      {"empty body", 0, false},
      {"inside the reader's window", 100, false},
      {"a few windows", 50 * 1024 + 3, false},
      {"megabytes", 3 * 1024 * 1024 + 1, false},
      {"redirect after a body", 40000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VWCachedData page = Page(Body(c.bodyBytes));
    if (c.redirect) {
      page.redirectRequest = std::make_unique<qx::url::URLRequest>("http://h/next");
      page.redirectRequest->setHeader("Accept", "*/*");
    }
    // All cases share one path, so each write replaces the last. The 40000-byte body follows one
    // of megabytes, and any leftover tail would show in the next comparison.
    ASSERT_TRUE(page.WriteFile(dir / "page"));
    EXPECT_EQ(ReadFile(dir / "page"), page.Encode());
    VWCachedData back;
    ASSERT_TRUE(VWCachedData::ReadFile(dir / "page", &back));
    EXPECT_EQ(back.key, page.key);
    // Compared as a bool so that a failure does not print megabytes of binary data.
    EXPECT_TRUE(back.data == page.data) << "body differs";
    EXPECT_EQ(back.response.statusCode(), 200);
    EXPECT_EQ(back.response.headerValue("Content-Type"), "text/html");
    // Compares presence only, and stops the test on a mismatch because the request is dereferenced
    // next.
    ASSERT_EQ(!back.redirectRequest, !c.redirect);
    if (c.redirect) {
      EXPECT_EQ(back.redirectRequest->url(), "http://h/next");
      EXPECT_EQ(back.redirectRequest->headerValue("Accept"), "*/*");
    }
  }
}

TEST(VWCachedDataTest, ARecordCutOrGrownIsNoRecord) {
  TempDir dir;
  const std::string whole = Page(Body(70 * 1024)).Encode();
  // Counting from the end, one byte of redirect flag and then the body. The cut at bodyAt
  // therefore keeps the body's length but none of its bytes.
  const size_t bodyAt = whole.size() - 1 - 70 * 1024;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case kCases[] = {
      {"empty", ""},
      {"magic only", whole.substr(0, 4)},
      {"inside the headers", whole.substr(0, 40)},
      {"before the body", whole.substr(0, bodyAt)},
      {"inside the body", whole.substr(0, bodyAt + 20000)},
      {"without the redirect flag", whole.substr(0, whole.size() - 1)},
      {"a byte more", whole + "x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFile(dir / "page", c.bytes));
    VWCachedData out;
    // A marker: a failed read must leave the caller's object as it was, not half filled. The same
    // object goes through both readers, so a trace from either one shows.
    out.key = "untouched";
    EXPECT_FALSE(VWCachedData::ReadFile(dir / "page", &out));
    EXPECT_FALSE(VWCachedData::Decode(c.bytes, &out));
    EXPECT_EQ(out.key, "untouched");
    EXPECT_TRUE(out.data.empty());
  }
  VWCachedData out;
  EXPECT_FALSE(VWCachedData::ReadFile(dir / "none", &out));
  // POSIX lets a directory be opened for reading, so a successful open alone proves nothing.
  EXPECT_FALSE(VWCachedData::ReadFile(dir.path(), &out)) << "a folder is no record";
}

TEST(VWCachedDataTest, AStreamedRecordReplacesTheStoredOneOnlyWhenCommitted) {
  TempDir dir;
  const std::string path = dir / "page";
  const VWCachedData old = Page("old page");
  ASSERT_TRUE(old.WriteFile(path));
  const std::string body = Body(200 * 1024);
  {
    VWCachedDataWriter w;
    // The page passed to Begin supplies the key and response; its data counts as the start of the
    // body, empty here.
    ASSERT_TRUE(w.Begin(path, Page("")));
    ASSERT_TRUE(w.Append(body.data(), 1000));
    EXPECT_EQ(Names(dir.path()).size(), 2u) << "written beside the stored file";
  }  // dropped uncommitted
  // Destroying the writer without Commit removes its file and leaves the stored one unchanged.
  EXPECT_EQ(ReadFile(path), old.Encode());
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"page"});

  VWCachedDataWriter w;
  ASSERT_TRUE(w.Begin(path, Page(body.substr(0, 10))));
  // Begin already has the first 10 bytes. The other 204790 go in as three pieces of 65536 and a
  // last one of 8182, which the min keeps from running past the end.
  for (size_t at = 10; at < body.size(); at += 64 * 1024) {
    ASSERT_TRUE(w.Append(body.data() + at, std::min<size_t>(64 * 1024, body.size() - at)));
  }
  EXPECT_EQ(ReadFile(path), old.Encode()) << "the stored page answers until the new one is whole";
  ASSERT_TRUE(w.Commit());
  // The body's length stands ahead of its bytes, so the finished record must state all 204800
  // although Begin was given only 10.
  EXPECT_EQ(ReadFile(path), Page(body).Encode());
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"page"});
  EXPECT_FALSE(w.Append("x", 1)) << "nothing after the end";

  VWCachedDataWriter nowhere;
  // The parent folder does not exist and is not created, so Begin itself reports the failure.
  EXPECT_FALSE(nowhere.Begin(dir / "missing/page", Page("x")));
}

}  // namespace
