// The codec's own streams and conversions.
#include "engine/xml/sxc/SXCLibStream.h"
#include "sxc_testutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace sxctest;

// A stream over ten bytes read past its end and sought beyond both ends.
template <typename Stream>
void ExpectReadsTenBytes(Stream& s) {
  // The stream must hold exactly ten bytes, whatever their values. The steps build on one another,
  // since each starts from the position the last one left.
  EXPECT_EQ(s.GetLength(), 10);
  EXPECT_EQ(s.SetPos(6, SXCLIB_SEEK_BEGIN), 0);
  unsigned char buf[16];
  long n = 0;
  EXPECT_EQ(s.GetData(buf, 10, n), DKR_FAILED);  // 4 of 10 came
  EXPECT_EQ(n, 4);
  unsigned char c;
  EXPECT_EQ(s.GetChar(c), DKR_FAILED);  // at the end: no made-up byte
  EXPECT_EQ(s.SkipChar(), DKR_FAILED);
  // A relative move past either end succeeds and stops at that end: 100 further on gives 10, and
  // 100 back from the end gives 0. An absolute position below zero is an error instead.
  EXPECT_EQ(s.SetPos(100, SXCLIB_SEEK_CURRENT), 0);
  EXPECT_EQ(s.GetPos(), 10);
  EXPECT_EQ(s.SetPos(-100, SXCLIB_SEEK_END), 0);
  EXPECT_EQ(s.GetPos(), 0);
  EXPECT_EQ(s.SetPos(-1, SXCLIB_SEEK_BEGIN), DKR_FAILED);
}

TEST(SXCLibStream, FileStream) {
  qx::test::TempDir dir;
  std::string path = dir / "f.bin";
  qx::test::WriteFile(path, "0123456789");
  {
    CFileStream s(W(path).c_str(), true);
    ExpectReadsTenBytes(s);
    unsigned char b = 'x';
    EXPECT_EQ(s.WriteData(&b, 1), DKR_FAILED);  // read-only
  }
  {
    // This stream is writable, so the failure comes from the length of zero alone. It is made with
    // new because Destroy frees it.
    CFileStream* s = new CFileStream(W(path).c_str(), false);
    unsigned char b = 'x';
    EXPECT_EQ(s->WriteData(&b, 0), DKR_FAILED);
    s->Destroy();  // frees the object; the file stays
  }
  EXPECT_EQ(qx::test::ReadFile(path), "0123456789");
  // The folder does not exist, so the open fails, and the constructor reports that by throwing, as
  // it has no result to return.
  EXPECT_THROW(CFileStream(W(dir / "missing/none").c_str(), true), std::runtime_error);
}

TEST(SXCLibStream, MemStreamBlocks) {
  CMemStream m;
  std::string data(2500, 'q');
  m.WriteData(reinterpret_cast<const unsigned char*>(data.data()), 2500);
  EXPECT_EQ(m.GetContentSize(), 2500u);
  // Reading block by block starts only after MoveFirst. The blocks hold 1024 bytes each, so 2500
  // bytes come back as 1024, 1024 and the remaining 452.
  m.MoveFirst();
  std::vector<int> sizes;
  int n;
  while (m.Next(n)) sizes.push_back(n);
  EXPECT_EQ(sizes, (std::vector<int>{1024, 1024, 452}));
}

TEST(SXCLibStream, MemoryStream) {
  CMemoryStream s(std::vector<unsigned char>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  ExpectReadsTenBytes(s);
  unsigned char b = 'x';
  EXPECT_EQ(s.WriteData(&b, 0), DKR_FAILED);
  // Written over its bytes, and past its end with zeros between.
  EXPECT_EQ(s.SetPos(8, SXCLIB_SEEK_BEGIN), 0);
  EXPECT_EQ(s.WriteData(reinterpret_cast<const unsigned char*>("ab"), 2), 0);
  // After "ab" the stream still has ten bytes, so 12 lies two past its end. The z lands at offset
  // 12, offsets 10 and 11 become zero, and the length is 13.
  EXPECT_EQ(s.SetPos(12, SXCLIB_SEEK_BEGIN), 0);
  EXPECT_EQ(s.WriteChar('z'), 0);
  const std::vector<unsigned char> bytes = s.Release();
  // The length 13 is passed because the expected bytes contain zeros, at which a plain literal
  // would end.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("01234567ab\0\0z", 13));
  // Release hands the bytes over and leaves the stream empty.
  EXPECT_EQ(s.GetLength(), 0);
}

TEST(SXCLibStream, SectionsDeflatedOneAfterAnother) {
  // One thread's deflate state serves section after section, and a second writer at the
  // same time gets one of its own: each section is still the stream zlib makes alone.
  const std::string texts[] = {std::string(70000, 'a'), "short", std::string(3000, 'q') + "end"};
  // The reference: the whole text compressed in one call at the default level, with the buffer
  // then cut to the size zlib reports in cap.
  auto alone = [](const std::string& text) {
    uLongf cap = compressBound(static_cast<uLong>(text.size()));
    std::string z(cap, '\0');
    compress2(reinterpret_cast<Bytef*>(&z[0]), &cap, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION);
    z.resize(cap);
    return z;
  };
  CMemoryStream first, second;
  CZipFileStream out, other;
  ASSERT_TRUE(out.OpenMemory(&first));
  ASSERT_TRUE(other.OpenMemory(&second));
  std::string expect;
  for (const std::string& text : texts) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    out.BeginZipWrite();
    // Both sections are open before either gets data, so the two writers cannot take turns with
    // one deflate state. Sharing it would mix their output.
    other.BeginZipWrite();
    out.WriteData(p, static_cast<long>(text.size()));
    other.WriteData(p, static_cast<long>(text.size()));
    out.EndZipWrite();
    other.EndZipWrite();
    // The sections stand directly one after another with nothing between them, so the expected
    // file is simply the sum of the separate streams.
    expect += alone(text);
  }
  EXPECT_EQ(out.Close(), 0);
  EXPECT_EQ(other.Close(), 0);
  for (CMemoryStream* m : {&first, &second}) {
    const std::vector<unsigned char> bytes = m->Release();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the compressed bytes.
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == expect);
  }
}

TEST(SXCLibStream, Inflation) {
  std::string text(100000, 'a');
  uLongf cap = compressBound(static_cast<uLong>(text.size()));
  std::string z(cap, '\0');
  compress(reinterpret_cast<Bytef*>(&z[0]), &cap, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  z.resize(cap);
  std::vector<unsigned char> out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(z.data());
  // The limit is the largest output allowed, and it is inclusive: 100000 bytes pass with a limit
  // of 100000 and fail with 99999.
  struct Case { const char* name; size_t size; size_t limit; bool ok; };
  const Case kCases[] = {
      {"whole", z.size(), 100000, true},
      {"past the limit", z.size(), 99999, false},
      {"cut short", z.size() - 5, 200000, false},
      {"empty", 0, 10, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CZipFileStream::UnZipData(p, c.size, c.limit, out), c.ok);
    // The same vector serves all cases and still holds 100000 bytes after the first. A failure has
    // to empty it, or a caller could take old or partial data for a result.
    EXPECT_EQ(out.size(), c.ok ? text.size() : 0u);
  }
  std::string trailing = z + "x";
  // The stream must end exactly where the input does: a single byte after a complete stream is
  // refused, even with room under the limit.
  EXPECT_FALSE(CZipFileStream::UnZipData(reinterpret_cast<const unsigned char*>(trailing.data()),
                                         trailing.size(), 200000, out));
}

TEST(SXCLibStream, Conversions) {
  // The pair D83D DE00 makes 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, a single wchar_t. A
  // surrogate without its partner becomes FFFD and the unit after it is kept.
  struct Case { const char* name; std::vector<uint16_t> units; std::wstring wide; };
  const Case kCases[] = {
      {"BMP", {0x41, 0x4E2D}, L"A\x4E2D"},
      {"surrogate pair combined", {0xD83D, 0xDE00}, std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {"lone surrogate", {0xD83D, 0x41}, L"\xFFFD" L"A"},
      {"stops at 0", {0x41, 0, 0x42}, L"A"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CUTF16ToWCharT(c.units.data(), static_cast<unsigned>(c.units.size())).GetWString(), c.wide);
  }
  // The result is allocated with new[] and belongs to the caller, even when it is empty. Null
  // input gives null, so there is nothing to free.
  char* s = XCWCharToChar(L"", true, 0);
  EXPECT_STREQ(s, "");
  delete[] s;
  EXPECT_EQ(XCWCharToChar(nullptr, true, -1), nullptr);
  // With -1 the whole string is converted. The two characters take three and four bytes in UTF-8.
  s = XCWCharToChar(L"\x4E2D\x1F600", true, -1);
  EXPECT_STREQ(s, "\xE4\xB8\xAD\xF0\x9F\x98\x80");
  delete[] s;
  EXPECT_EQ(XCOpenFile(L"/tmp/x", static_cast<XC_OPENFILE_MODE_TYPE>(5)), nullptr);
  const char* utf8 = "a\xE4\xB8\xAD";
  wchar_t wide[8] = {};
  char* in = const_cast<char*>(utf8);
  char* out = reinterpret_cast<char*>(wide);
  // The four input bytes are the a and the three of the second character, without the terminator.
  // The zeroed wide buffer ends the string instead. Both sizes count bytes, not characters.
  unsigned long inLeft = 4, outLeft = sizeof wide;
  EXPECT_EQ(XCCodeConvert(XC_UTF8_TO_WIDE, &in, &inLeft, &out, &outLeft), 0);
  EXPECT_EQ(std::wstring(wide), L"a\x4E2D");
  EXPECT_EQ(XCCodeConvert(static_cast<XC_CODECONVERT_TYPE>(4), &in, &inLeft, &out, &outLeft), -1);
  EXPECT_TRUE(XCGetSysLocaleCode());
  char buf[64];
  EXPECT_STREQ(xc_itoa_s(1234, buf, 64, 10), "1234");
  // The smallest int has no positive counterpart in int, so simply negating it before taking the
  // digits would overflow. It is written as a subtraction because 2147483648 does not fit an int
  // either.
  EXPECT_STREQ(xc_itoa_s(-2147483647 - 1, buf, 64, 10), "-2147483648");
  // Three bytes hold two characters and the terminator, so the number is cut after its leading
  // digits.
  EXPECT_STREQ(xc_itoa_s(98765, buf, 3, 10), "98");
}
