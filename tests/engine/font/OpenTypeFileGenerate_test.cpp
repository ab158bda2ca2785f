// Subsets written by OpenTypeFile, each checked by fontTools (tables, checksums, outlines,
// metrics, numbering, cmap) and by FreeType (outlines and character lookups).
#include "engine/font/OpenTypeFile.h"

#include "engine/base/DKFile.h"
#include "engine/base/DKResult.h"
#include "tests/engine/font/font_testutil.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <dirent.h>

#include <map>

using namespace font_test;

namespace {

// Holds what a subset's table directory says. tags keeps the records in file order, so a test can
// check the order itself, while at finds one table by its tag.
struct Directory {
  uint16_t numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
  std::vector<std::string> tags;
  std::map<std::string, std::pair<uint32_t, uint32_t>> at;  // offset, length
};

// The font format stores numbers big-endian, so the bytes 00 01 00 00 give 0x00010000. Each byte
// goes through uint8_t first because char may be signed, and 0xFF would otherwise spread ones over
// the higher bytes. There is no bounds check: the caller must know that at + 3 is inside b.
uint32_t U32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
}
uint16_t U16(const std::string& b, size_t at) {
  return uint16_t((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}

// The header takes 12 bytes and is followed by 16-byte records of tag, checksum, offset and
// length. Input shorter than the header gives an empty Directory with numTables 0.
Directory ReadDirectory(const std::string& b) {
  Directory d;
  if (b.size() < 12) return d;
  d.numTables = U16(b, 4);
  d.searchRange = U16(b, 6);
  d.entrySelector = U16(b, 8);
  d.rangeShift = U16(b, 10);
  // Record i ends at 12 + 16 * (i + 1), which is 28 + 16 * i, so a record cut off by the end of
  // the file is not read. numTables keeps the claimed count, and comparing it with tags.size()
  // shows the difference.
  for (size_t i = 0; i < d.numTables && 28 + 16 * i <= b.size(); ++i) {
    std::string tag = b.substr(12 + 16 * i, 4);
    d.tags.push_back(tag);
    d.at[tag] = {U32(b, 12 + 16 * i + 8), U32(b, 12 + 16 * i + 12)};
  }
  return d;
}

std::vector<unsigned long> Codes(const std::wstring& text) {
  return std::vector<unsigned long>(text.begin(), text.end());
}

struct Subset {
  long rc = -1;
  // Glyph ids of the source font, in the order the subset numbers them: element i becomes glyph 3
  // + i.
  std::vector<unsigned long> wanted;
  std::string path;
};

// Writes one subset in either of two ways. By characters, the font picks the glyphs and reports
// them through WantedGlyphs; by pairs, the glyphs are looked up here and handed over next to their
// codes. The face is chosen before loading.
Subset Make(const std::string& font, unsigned face, const std::vector<unsigned long>& codes,
            bool pairs, const std::string& out) {
  Subset s;
  s.path = out;
  OpenTypeFile f(0);
  f.SetTTCSubFontID(face);
  // Clearing the flag asks for a cmap table. Subsets by characters leave it alone, and their
  // expected directories have no cmap.
  if (pairs) f.m_bNoCmap = 0;
  // After a failed load rc is still -1 and wanted is empty, so the caller's check of rc stops the
  // case.
  if (f.LoadOpenTypeFile(W(font).c_str()) != DKR_OK) return s;
  if (pairs) {
    for (unsigned long c : codes) s.wanted.push_back(f.FindGlyphIndex(c));
    f.AddDownloadCmap(codes.data(), s.wanted.data(), codes.size());
  } else {
    f.AddDownloadUnicodes(codes.data(), codes.size());
    s.wanted = f.WantedGlyphs();
  }
  f.SetNewFontFilePath(W(out).c_str());
  s.rc = f.GenerateNewFont();
  return s;
}

// Counts the entries of a folder apart from "." and "..", whatever their names, so a leftover
// temporary file is noticed too. A folder that cannot be opened counts as 0.
size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

TEST(OpenTypeFileGenerate, SystemFontSubsetsLoadInFontToolsAndFreeType) {
  qx::test::TempDir dir;
  std::wstring cjk;
  // Steps of 3 over a span of 300 give 100 characters, U+4E00 to U+4F29.
  for (wchar_t c = 0x4E00; c < 0x4E00 + 300; c += 3) cjk += c;
  struct Case { const char* name; const char* font; unsigned face; std::wstring text; bool pairs; };
  const Case kCases[] = {
      {"DejaVu by characters", kDejaVu, 0, L" AéÄǄﬁ%ŉ\u0410\u05D0\u4E2D", false},
      {"DejaVu by pairs", kDejaVu, 0, L" AéÄǄﬁ%ŉ\u0410\u05D0", true},
      {"WenQuanYi font 1 by characters", kZenHei, 1, L"Aé\u4E2D\u56FD" + cjk, false},
      {"WenQuanYi font 1 by pairs", kZenHei, 1, L"Aé\u4E2D\u56FD" + cjk, true},
      {"WenQuanYi font 0 by pairs", kZenHei, 0, L"Aé\u4E2D" + cjk, true},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned long> codes = Codes(c.text);
    Subset s = Make(c.font, c.face, codes, c.pairs, dir / ("s" + std::to_string(n++) + ".ttf"));
    ASSERT_EQ(DKR_OK, s.rc);
    std::string verdict = Check(s.path, c.font, c.face, s.wanted, c.pairs ? &codes : nullptr);
    // rfind with position 0 can only match at the start, so this asks whether the verdict begins
    // with "ok". On failure the whole verdict is printed.
    EXPECT_EQ(0u, verdict.rfind("ok", 0)) << verdict;
    // FreeType: every wanted glyph has the source's outline and advance under its new id.
    std::vector<unsigned long> ids;
    // The subset numbers the wanted glyphs from 3 upwards, so the first is 3 and the tenth is 12.
    for (size_t i = 0; i < s.wanted.size(); ++i) ids.push_back(3 + i);
    Outlines mine = FreeTypeOutlines(s.path, 0, ids);
    Outlines theirs = FreeTypeOutlines(c.font, c.face, s.wanted);
    ASSERT_TRUE(mine.ok);
    ASSERT_TRUE(theirs.ok);
    EXPECT_EQ(mine.points, theirs.points);
    if (c.pairs) {
      // U+4E2D stands third in the WenQuanYi texts and comes again inside cjk, 45 places after
      // U+4E00. With font 1 it is at index 2 and again at index 19, so it could map to glyph 5 or
      // 22; emplace ignores the second and keeps 5.
      std::map<unsigned long, long> first;  // a code given twice maps to its first glyph
      for (size_t i = 0; i < codes.size(); ++i) first.emplace(codes[i], long(3 + i));
      for (auto [code, glyph] : first) EXPECT_EQ(glyph, FreeTypeLookup(s.path, 0, code)) << code;
    }
  }
}

TEST(OpenTypeFileGenerate, PairsGiveTheirCmapSegments) {
  qx::test::TempDir dir;
  struct Case {
    const char* name;
    std::vector<unsigned long> codes, glyphs;
    const char* verdict;
    uint16_t segCountX2, searchRange, entrySelector, rangeShift;
  };
  // Each verdict lists a segment's code and its idDelta, which is the new glyph id minus the code,
  // modulo 65536. In the first case 0x4E2D is added first and becomes glyph 3, giving B1D6, and
  // 0x41 becomes glyph 4: 4 - 65 = -61, or FFC3. The closing FFFF:0001 maps to glyph 0. Three
  // segments make segCountX2 6; the largest power of two within 3 is 2, so searchRange is 4,
  // entrySelector 1 and rangeShift 6 - 4 = 2.
  const Case kCases[] = {
      {"two pairs, added out of order", {0x4E2D, 0x41}, {100, 36},
       "ok 0041:FFC3 4E2D:B1D6 FFFF:0001", 6, 4, 1, 2},
      {"a code beyond the BMP leaves a gap", {0x41, 0x1F600, 0x42}, {36, 37, 38},
       "ok 0041:FFC2 0042:FFC3 FFFF:0001", 6, 4, 1, 2},
      {"nothing below 0x10000: the sentinel alone", {0x1F600}, {37}, "ok FFFF:0001", 2, 2, 0, 0},
      {"a code given twice keeps its first glyph", {0x41, 0x41}, {36, 37},
       "ok 0041:FFC2 FFFF:0001", 4, 4, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenTypeFile f(0);
    f.m_bNoCmap = 0;
    ASSERT_EQ(DKR_OK, f.LoadOpenTypeFile(W(kDejaVu).c_str()));
    f.AddDownloadCmap(c.codes.data(), c.glyphs.data(), c.codes.size());
    std::string path = dir / "pairs.ttf";
    f.SetNewFontFilePath(W(path).c_str());
    ASSERT_EQ(DKR_OK, f.GenerateNewFont());
    EXPECT_EQ(c.verdict, Check(path, kDejaVu, 0, c.glyphs, &c.codes));
    std::string b = ReadBytes(path);
    Directory d = ReadDirectory(b);
    // Checked first because operator[] on the map would quietly insert offset 0 for a missing
    // table, and the reads below would then land in the font header.
    ASSERT_TRUE(d.at.count("cmap"));
    // The cmap header takes 4 bytes and its single encoding record 8, so the subtable is read 12
    // bytes in.
    size_t sub = d.at["cmap"].first + 12;
    EXPECT_EQ(1, U16(b, d.at["cmap"].first + 2));
    EXPECT_EQ(c.segCountX2, U16(b, sub + 6));
    EXPECT_EQ(c.searchRange, U16(b, sub + 8));
    EXPECT_EQ(c.entrySelector, U16(b, sub + 10));
    EXPECT_EQ(c.rangeShift, U16(b, sub + 12));
  }
}

TEST(OpenTypeFileGenerate, FixtureSubsets) {
  qx::test::TempDir dir;
  struct Case {
    const char* name;
    const char* font;
    std::wstring text;
    bool pairs;
    std::vector<std::string> tags;  // the directory, in order
    uint16_t locaFormat;
  };
  const std::vector<std::string> kPlain = {"OS/2", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post"};
  const std::vector<std::string> kHinted = {"OS/2", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx",
                                            "loca", "maxp", "name", "post", "prep"};
  std::vector<std::string> withCmap = kPlain;
  // Directory records are sorted by the byte values of their tags: capitals come before small
  // letters, which puts "cmap" right after "OS/2".
  withCmap.insert(withCmap.begin() + 1, "cmap");
  const Case kCases[] = {
      {"short loca, odd-length glyphs", "short_odd.ttf", L"ABCDEF", false, kPlain, 0},
      {"short loca, odd-length glyphs, three", "short_odd.ttf", L"BDF", false, kPlain, 0},
      {"long loca, odd offsets", "odd_long.ttf", L"FEDCBA", false, kPlain, 1},
      {"long loca by pairs", "odd_long.ttf", L"ACE", true, withCmap, 1},
      {"nested composites, a space, hinting tables", "composite.ttf", L"ABCD EF", false, kHinted, 0},
      {"a wanted glyph also used as a component", "composite.ttf", L"CA", false, kHinted, 0},
      {"a character nobody maps: the source's glyph 0", "cmaps.ttf", L"bA", false, kPlain, 0},
      {"nothing wanted", "composite.ttf", L"", false, kHinted, 0},
      {"nothing wanted, cmap asked", "short_odd.ttf", L"", true, kPlain, 0},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned long> codes = Codes(c.text);
    Subset s = Make(Fixture(c.font), 0, codes, c.pairs, dir / ("f" + std::to_string(n++) + ".ttf"));
    ASSERT_EQ(DKR_OK, s.rc);
    // Without any pair no cmap is written even when one was asked for, as the last case expects.
    bool cmapWritten = c.pairs && !codes.empty();
    std::string verdict = Check(s.path, Fixture(c.font), 0, s.wanted, cmapWritten ? &codes : nullptr);
    EXPECT_EQ(0u, verdict.rfind("ok", 0)) << verdict;
    std::string b = ReadBytes(s.path);
    Directory d = ReadDirectory(b);
    EXPECT_EQ(c.tags, d.tags);
    EXPECT_EQ(c.tags.size(), d.numTables);
    ASSERT_TRUE(d.at.count("head"));
    // Bytes 50 and 51 of head hold indexToLocFormat: 0 for short offsets, 1 for long ones.
    EXPECT_EQ(c.locaFormat, U16(b, d.at["head"].first + 50));
    ASSERT_TRUE(d.at.count("post"));
    // Version 3.0 of post carries no glyph names.
    EXPECT_EQ(0x00030000u, U32(b, d.at["post"].first));
    std::vector<unsigned long> ids;
    for (size_t i = 0; i < s.wanted.size(); ++i) ids.push_back(3 + i);
    Outlines mine = FreeTypeOutlines(s.path, 0, ids);
    Outlines theirs = FreeTypeOutlines(Fixture(c.font), 0, s.wanted);
    ASSERT_TRUE(mine.ok);
    EXPECT_EQ(mine.points, theirs.points);
  }
  // The italic angle travels into the subset's post table.
  std::string b = ReadBytes(dir / "f0.ttf");
  // The angle is a signed 16.16 number: -12.5 * 65536 = -819200, stored as 0xFFF38000. It passes
  // through int32_t because converting a negative double straight to an unsigned type is
  // undefined.
  EXPECT_EQ(uint32_t(int32_t(-12.5 * 65536)), U32(b, ReadDirectory(b).at["post"].first + 4));
}

TEST(OpenTypeFileGenerate, FontsThatCannotBeSubsetWriteNothing) {
  qx::test::TempDir dir;
  std::string shortOdd = ReadBytes(Fixture("short_odd.ttf"));
  std::string noLoca = shortOdd;
  // The directory stands before the table data, so the first match is the tag in the directory
  // record.
  size_t at = noLoca.find("loca");
  ASSERT_NE(std::string::npos, at);
  noLoca[at + 3] = 'b';  // the directory now names "locb"
  qx::test::WriteFile(dir / "noloca.ttf", noLoca);
  struct Case { const char* name; std::string font; };
  const Case kCases[] = {
      {"CFF outlines", Fixture("cff.otf")},
      {"glyf without loca", dir / "noloca.ttf"},
      {"composites that use each other", Fixture("loop.ttf")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenTypeFile f(0);
    ASSERT_EQ(DKR_OK, f.LoadOpenTypeFile(W(c.font).c_str()));
    const unsigned long codes[] = {'A', 'B'};
    f.AddDownloadUnicodes(codes, 2);
    std::string out = dir / "out.ttf";
    f.SetNewFontFilePath(W(out).c_str());
    // All three fonts load; the refusal comes only when the subset is generated.
    EXPECT_EQ(DKR_FAILED, f.GenerateNewFont());
    EXPECT_FALSE(DKFileExists(W(out).c_str()));
  }
  OpenTypeFile unloaded(0);
  unloaded.SetNewFontFilePath(W(dir / "out.ttf").c_str());
  EXPECT_EQ(DKR_FAILED, unloaded.GenerateNewFont());
  OpenTypeFile noPath(0);
  ASSERT_EQ(DKR_OK, noPath.LoadOpenTypeFile(W(Fixture("short_odd.ttf")).c_str()));
  EXPECT_EQ(DKR_FAILED, noPath.GenerateNewFont());
  noPath.SetNewFontFilePath(W(dir / "missing-folder/out.ttf").c_str());
  EXPECT_EQ(DKR_FAILED, noPath.GenerateNewFont());
  EXPECT_EQ(1u, FilesIn(dir.path()));  // noloca.ttf only
}

TEST(OpenTypeFileGenerate, AFailedWriteKeepsTheOldFileAndLeavesNoPartialOne) {
  qx::test::TempDir dir;
  std::string out = dir / "subset.ttf";
  ASSERT_TRUE(qx::test::WriteFile(out, "the previous subset"));
  OpenTypeFile f(0);
  ASSERT_EQ(DKR_OK, f.LoadOpenTypeFile(W(kDejaVu).c_str()));
  std::vector<unsigned long> codes;
  // Forty glyphs of outlines are meant to take the subset beyond the 4,096 bytes allowed below; a
  // smaller subset would be written whole and the test would prove nothing.
  for (unsigned long c = 0x41; c < 0x41 + 40; ++c) codes.push_back(c);
  f.AddDownloadUnicodes(codes.data(), codes.size());
  f.SetNewFontFilePath(W(out).c_str());
  // Files of this process may not grow past 4 KB: the write fails part way.
  struct sigaction ignore = {}, old = {};
  // Crossing the size limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write returns an error instead.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit goes down. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  long rc = f.GenerateNewFont();
  // Both settings are restored before the first check, so a failing check cannot leave the limit
  // in force for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(DKR_FAILED, rc);
  EXPECT_EQ("the previous subset", ReadBytes(out));
  EXPECT_EQ(1u, FilesIn(dir.path()));
}
