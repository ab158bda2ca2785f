// ktvf-text run as a program on the page-text fixture package: stream-order and rectangle
// text (rows, spaces, a fake-bold duplicate, a hyphenated row end, runs placed by different
// matrices in page order), search matches with their boxes and context, the empty page, and
// bad arguments, pages and packages failing with their exit status.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fixture script runs once, on the first call, and later calls reuse its packages. The folder
// object is never deleted, so the files stay in place for every test in the process. A failing
// script is recorded as a test failure but does not stop the caller, which still gets the path.
const std::string& Package() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/page/text/pagetext_fixtures.py " +
                                          made->path(),
                                      &out))
        << out;
    return made;
  }();
  static const std::string path = *dir / "pagetext.ktvf";
  return path;
}

int RunTool(const std::string& args, std::string* out) {
  // The resource folder is added to every run, after the positional arguments. Standard error is
  // folded into the same string, so a case that expects exact text also fails when the tool prints
  // a stray diagnostic.
  const std::string res = std::string(QX_BINARY_DIR) + "/page-text-resources";
  return qx::test::RunCommand(std::string(KTVF_TEXT_PATH) + " " + args + " --res " + res +
                                  " 2>&1",
                              out);
}

TEST(KtvfText, PrintsWhatThePageGives) {
  struct Case {
    const char* name;
    std::string args;
    const char* out;
  };
  // The three overlapping boxes start at 100, 120 and 140 and are each 40 wide, so a new match may
  // begin one 20-unit letter after the last. In the accented case "at 2+3" counts characters, not
  // bytes: the match starts 2 characters into the excerpt and is 3 long, though each accented
  // letter takes two bytes in UTF-8.
  const Case kCases[] = {
      {"raw rows", "2 --raw", "Hello world\nan inter-\nnational 2008\nwas\n"},
      {"raw joined", "2 --raw --join", "Hello world an international 2008 was\n"},
      {"rectangle", "2 --rect '0 0 2100 2970'", "Hello world\nan inter-\nnational 2008\nwas\n"},
      {"rectangle of the first row", "2 --rect 0,0,2100,130", "Hello world\n"},
      {"stream order under matrices", "3 --raw", "second\nfirst\nturned\n"},
      {"page order under matrices", "3 --rect '0 0 2100 2970'", "first\nturned\nsecond\n"},
      {"empty page", "1 --raw", ""},
      {"overlapping matches", "5 --find aa",
       "3 matches\n1: [100.00 32.97 140.00 121.17]\n2: [120.00 32.97 160.00 121.17]\n"
       "3: [140.00 32.97 180.00 121.17]\n"},
      {"accented, case-blind, with context", "5 --find \xC3\x89T\xC3\x89 --context 2",
       "1 matches\n1: [160.00 182.97 220.00 271.17] \"n \xC3\xA9t\xC3\xA9 c\" at 2+3\n"},
      {"whole word", "5 --find cat --whole --context 0",
       "1 matches\n1: [180.00 332.97 240.00 421.17] \"cat\" at 0+3\n"},
      {"across two runs", "5 --find foo", "1 matches\n1: [120.00 482.97 180.00 571.17]\n"},
      {"no match", "5 --find dog", "0 matches\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(0, RunTool(Package() + " " + c.args, &out)) << out;
    EXPECT_EQ(c.out, out);
  }
}

TEST(KtvfText, Refusals) {
  struct Case {
    const char* name;
    std::string args;
    int status;
  };
  // Status 2 means the arguments themselves were refused, and status 1 that they were well formed
  // but the package or page could not be had. Page 0 is therefore a 2, while page 9 is a 1, since
  // only the opened book can tell that it is too high.
  const Case kCases[] = {
      {"no mode", Package() + " 2", 2},
      {"two modes", Package() + " 2 --raw --find a", 2},
      {"bad box", Package() + " 2 --rect '1 2 3'", 2},
      {"reversed box", Package() + " 2 --rect '10 10 0 0'", 2},
      {"page zero", Package() + " 0 --raw", 2},
      {"page past the end", Package() + " 9 --raw", 1},
      {"not a package", "/nonexistent.ktvf 1 --raw", 1},
      {"unknown option", Package() + " 2 --raw --fast", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(c.status, RunTool(c.args, &out)) << out;
  }
}

}  // namespace
