// QV code conversion over a small table the test writes (face names, the full-width GB forms
// of ASCII, record reading, a missing table) and over the table the build ships.
#include "engine/model/font/CXPLQVCodeCovert.h"
#include "tests/support/testenv.h"

#include <cstdlib>
#include <string>

namespace {

std::wstring WidePath(const std::string& s) { return std::wstring(s.begin(), s.end()); }

/// A resource folder holding the table with these "QV GBK" records (12 bytes each).
std::string TableFolder(const qx::test::TempDir& dir, const std::string& records) {
  const std::string folder = dir.path() + "/Resource/CodeConvert";
  EXPECT_EQ(0, qx::test::RunCommand("mkdir -p '" + folder + "'", nullptr));
  EXPECT_TRUE(qx::test::WriteFile(folder + "/QVtoGBK.dat", records));
  return dir.path();
}

}  // namespace

TEST(CXPLQVCodeCovert, FaceNames) {
  struct Case {
    const char* name;
    const wchar_t* face;
    bool qv;
  };
  const Case kCases[] = {
      {"lower case", L"qv-st", true},     {"upper case", L"QV-HT", true},
      {"mixed case", L"Qv-kT", true},     {"every suffix", L"qv-xb", true},
      {"trailing character", L"qv-stx", false},
      {"no hyphen", L"qv_st", false},     {"unknown suffix", L"qv-zz", false},
      {"too short", L"qv-s", false},      {"other prefix", L"eu-st", false},
      {"null", nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.qv, CXPLQVCodeCovert::IsQVFont(c.face));
  }
}

TEST(CXPLQVCodeCovert, ConvertsThroughTheTable) {
  qx::test::TempDir dir;
  // QV code, GBK code (12-byte lines): "A" (GB A3C1), space (A1A1), "-" (AAB2) and U+4E2D (GB D6D0).
  const std::string records =
      "B0A1\tA3C1\t\r\n"
      "B0A2\tA1A1\t\r\n"
      "B0A3\tAAB2\t\r\n"
      "B0A4\tD6D0\t\r\n"
      "x";  // a short tail is ignored
  CXPLQVCodeCovert qv;
  ASSERT_TRUE(qv.Initialize(WidePath(TableFolder(dir, records)).c_str()));
  struct Case {
    const char* name;
    unsigned short code;
    unsigned short expect;  // the character GBK B0Ax stands for
  };
  const Case kCases[] = {
      {"letter A via its full-width form", 'A', 0x554A},  // GBK B0A1
      {"space via the ideographic space", ' ', 0x963F},    // GBK B0A2
      {"hyphen", '-', 0x57C3},                             // GBK B0A3
      {"Chinese character", 0x4E2D, 0x6328},               // GBK B0A4
      {"not in the table", 'B', 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, qv.CovertToQV(c.code));
  }
  EXPECT_EQ(4, qv.Count());
  EXPECT_EQ(0xD6D0, qv.ConvertCode(0xB0A4));
  EXPECT_EQ(0, qv.ConvertCode(0xB0A9));
}

TEST(CXPLQVCodeCovert, TwoRecordsInTwentyFiveBytes) {
  qx::test::TempDir dir;
  CXPLQVCodeCovert qv;
  ASSERT_TRUE(
      qv.Initialize(WidePath(TableFolder(dir, "B0A1\tA3C1\t\r\nB0A2\tA1A1\t\r\nz")).c_str()));
  EXPECT_EQ(0xA3C1, qv.ConvertCode(0xB0A1));
  EXPECT_EQ(2, qv.Count());
}

TEST(CXPLQVCodeCovert, MissingTableAnswersZero) {
  qx::test::TempDir dir;
  CXPLQVCodeCovert qv;
  EXPECT_FALSE(qv.Initialize(L""));
  ASSERT_TRUE(qv.Initialize(WidePath(dir.path()).c_str()));
  EXPECT_EQ(0, qv.CovertToQV('A'));
  EXPECT_EQ(0, qv.CovertToQV(0x4E2D));
  EXPECT_EQ(0, qv.ConvertCode(0xB0A1));
}

// The table the build puts into the kit's resource folder: every GB 2312 character at its own
// code, ASCII through its full-width forms, nothing outside GB 2312.
TEST(CXPLQVCodeCovert, TheShippedTableCoversGB2312) {
  const char* bin = std::getenv("QX_BINARY_DIR");
  ASSERT_NE(nullptr, bin);
  CXPLQVCodeCovert qv;
  ASSERT_TRUE(qv.Initialize(WidePath(std::string(bin) + "/NuvraKitResources.bundle").c_str()));
  EXPECT_EQ(0x4E2D, qv.CovertToQV(0x4E2D));  // 中, GB D6D0
  EXPECT_EQ(0xFF21, qv.CovertToQV('A'));     // Ａ
  EXPECT_EQ(0x3000, qv.CovertToQV(' '));     // the ideographic space
  EXPECT_EQ(0, qv.CovertToQV(0x4E02));       // 丂: GBK only
  EXPECT_EQ(0xB0A1, qv.ConvertCode(0xB0A1));
  EXPECT_EQ(0, qv.ConvertCode(0x8140));
  EXPECT_EQ(682 + 6763, qv.Count());         // symbols and characters of GB 2312
}
