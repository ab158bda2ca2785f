// Start and stop of the layout library, and the line-rule environment's sets.
#include "engine/layout/core/MPInitialize.h"

#include "engine/layout/core/CMercEnviroment.h"
#include "tests/engine/layout/core/layout_testutil.h"

#include <gtest/gtest.h>

#include <string>

using layout_test::W;

namespace {

// Starts and stops the library and reads back its start count and resource folder. That state is
// process-wide, so a test that starts the library stops it as often before it ends; a count left
// over would make the next start ignore its folder. The line-rule sets are checked on an object of
// their own, without a start.
TEST(MPInitialize, RefusesFoldersThatAreNotAbsoluteExistingDirectories) {
  qx::test::TempDir dir;
  qx::test::WriteFile(dir / "file", "x");
  struct Case {
    const char* name;
    const wchar_t* dir;
  };
  // The rows keep bare pointers from c_str, so these strings must outlive the table.
  std::wstring missing = W(dir / "missing"), file = W(dir / "file");
  const Case kCases[] = {
      {"null", nullptr},
      {"empty", L""},
      {"relative", L"engine/resources"},
      {"dot", L"."},
      {"missing", missing.c_str()},
      {"a file", file.c_str()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, MP_Initialize(c.dir));
    // A refused start leaves the count at 0 and no folder, so no MP_Destroy follows.
    EXPECT_EQ(0, MPGetInitRef());
    EXPECT_EQ(nullptr, MPGetResourceDir());
  }
}

TEST(MPInitialize, StoresTheFolderWithOneTrailingSlash) {
  qx::test::TempDir dir;
  struct Case {
    const char* name;
    std::string given;
    std::string stored;
  };
  const Case kCases[] = {
      {"without slash", dir.path(), dir.path() + "/"},
      {"with slash", dir.path() + "/", dir.path() + "/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, MP_Initialize(W(c.given).c_str()));
    ASSERT_NE(nullptr, MPGetResourceDir());
    EXPECT_EQ(W(c.stored), MPGetResourceDir());
    // Needed before the next row: a start while the count is above 0 would keep this row's folder.
    EXPECT_EQ(1, MP_Destroy());
    EXPECT_EQ(nullptr, MPGetResourceDir());
  }
}

TEST(MPInitialize, CountsStartsAndStops) {
  qx::test::TempDir a, b;
  ASSERT_EQ(1, MP_Initialize(W(a.path()).c_str()));
  // A second start while running counts only; its folder is ignored.
  ASSERT_EQ(1, MP_Initialize(W(b.path()).c_str()));
  EXPECT_EQ(2, MPGetInitRef());
  EXPECT_EQ(W(a.path() + "/"), MPGetResourceDir());
  // The count goes from 2 to 1 and the folder stays; the stop that reaches 0 clears it.
  EXPECT_EQ(1, MP_Destroy());
  EXPECT_EQ(1, MPGetInitRef());
  EXPECT_NE(nullptr, MPGetResourceDir());
  EXPECT_EQ(1, MP_Destroy());
  EXPECT_EQ(nullptr, MPGetResourceDir());
  // A stop too many returns 0 and does not take the count below 0, so a later start counts from 0
  // again.
  EXPECT_EQ(0, MP_Destroy());
  EXPECT_EQ(0, MPGetInitRef());
  // Started again, the library takes the new folder.
  ASSERT_EQ(1, MP_Initialize(W(b.path()).c_str()));
  EXPECT_EQ(W(b.path() + "/"), MPGetResourceDir());
  EXPECT_EQ(1, MP_Destroy());
}

TEST(CMercEnviroment, HoldsTheLineRuleSets) {
  CMercEnviroment env;
  EXPECT_EQ(63u, env.HeadForbidden().size());
  EXPECT_EQ(27u, env.TailForbidden().size());
  EXPECT_EQ(18u, env.AllowCompressPunc().size());
  struct Case {
    const char* name;
    wchar_t ch;
    bool head, tail, compress;
  };
  // The flags are independent: U+3002 may not begin a line but may be compressed, U+FF0E may
  // neither begin nor end one. The 0 row catches a search that matches a string's own terminator,
  // as wcschr does.
  const Case kCases[] = {
      {"U+FEFF compressible", 0xFEFF, false, false, true},
      {"U+FF0E both forbidden", 0xFF0E, true, true, false},
      {"U+00B7 both forbidden", 0x00B7, true, true, false},
      {"ideographic full stop", 0x3002, true, false, true},
      {"opening bracket", 0x3010, false, true, true},
      {"fullwidth left paren", 0xFF08, false, true, true},
      {"dollar", L'$', false, true, false},
      {"letter", L'a', false, false, false},
      {"ideograph", 0x4E00, false, false, false},
      {"terminator", 0, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.head, env.IsHeadForbiddenChar(c.ch));
    EXPECT_EQ(c.tail, env.IsTailForbiddenChar(c.ch));
    EXPECT_EQ(c.compress, env.IsChsAllowCompressPunc(c.ch));
  }
  // Vertical quotation marks replace the horizontal ones one for one.
  EXPECT_EQ(std::wcslen(CMercEnviroment::MC_STRING_CHS_QUOTATION_MARK),
            std::wcslen(CMercEnviroment::MC_STRING_VERTICAL_CHS_QUOTATION_MARK));
}

}  // namespace
