// Positional formatting: arguments land where their placeholder says and are never read as
// formats; a table text that takes another number of arguments falls back.
#include "platform/foundation/stringformat.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

namespace {

TEST(StringFormat, FillsPlaceholders) {
  struct Case {
    const char* name;
    const char* format;
    std::vector<std::string> args;
    const char* expect;
    int count;
  };
  // The count is the highest position the format asks for, not the number of arguments given:
  // %12$@ alone counts 12, and %% counts nothing. Text put in for a placeholder is not scanned
  // again, which is why %n in an argument comes out as it is.
  const Case kCases[] = {
      {"in order", "%@ 退出群 %@", {"王五", "读书会"}, "王五 退出群 读书会", 2},
      {"positions swapped", "%2$@ / %1$@", {"a", "b"}, "b / a", 2},
      {"numbers and texts", "共%d题，用时%@", {"3", "5分"}, "共3题，用时5分", 2},
      {"argument holding a format", "%@ 创建成功", {"%@%n%2$@"}, "%@%n%2$@ 创建成功", 1},
      {"percent sign", "100%% %@", {"x"}, "100% x", 1},
      {"missing argument fills nothing", "%@ and %@", {"one"}, "one and ", 2},
      {"stray percent kept", "50% off %x %", {}, "50% off %x %", 0},
      {"position zero is no placeholder", "%0$@", {"a"}, "%0$@", 0},
      {"far position", "%12$@", {}, "", 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, qx::FormatText(c.format, c.args));
    EXPECT_EQ(c.count, qx::FormatArgumentCount(c.format));
  }
}

TEST(StringFormat, TableTextWithOtherCountFallsBack) {
  qx::test::TempDir dir;
  {
    // The inner block closes the stream, so the table is written out before the bundle reads it.
    std::ofstream f(dir.path() + "/Localizable.strings");
    f << "\"good\" = \"%2$@ 收到 %1$@\";\n\"broken\" = \"%@ %@ %@\";\n\"none\" = \"固定\";\n";
  }
  qx::Bundle::Main().ClearCache();
  std::string old = qx::BundleDir();
  qx::SetBundleDir(dir.path());
  struct Case { const char* key; const char* expect; };
  // The fallback takes two arguments. good also takes two, in swapped order, and is used; broken
  // takes three, none takes zero and absent has no text, so each of those gives A+B.
  const Case kCases[] = {
      {"good", "B 收到 A"},
      {"broken", "A+B"},
      {"none", "A+B"},
      {"absent", "A+B"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.expect, qx::LocalizedFormat(c.key, "%@+%@", {"A", "B"}));
  }
  // The bundle folder and its cache belong to the whole process, so both are put back before the
  // temporary folder goes.
  qx::SetBundleDir(old);
  qx::Bundle::Main().ClearCache();
}

}  // namespace
