// The sxc tool over a generated corpus: each document compressed and expanded by the tool is
// canonically equal (xmllint --c14n) to the document it came from.
#include "sxc_corpus.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

int Shell(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  if (out) *out = text;
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(sxc_tool, CorpusRoundTripIsCanonicallyEqual) {
  if (Shell("xmllint --version") != 0) GTEST_SKIP() << "xmllint missing (scripts/setup installs it)";
  qx::test::TempDir dir;
  const std::string tool = SXC_TOOL_PATH;
  std::string text = dir / "schema.txt", bsg = dir / "schema.bsg";
  ASSERT_TRUE(qx::test::WriteFile(text, sxctest::kSchemaText));
  std::string out;
  ASSERT_EQ(Shell(Q(tool) + " schema " + Q(text) + " " + Q(bsg), &out), 0) << out;
  int rounds = qx::test::PropertyRounds(20, 4);
  for (int seed = 1; seed <= rounds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string xml = dir / "d.xml", sxc = dir / "d.sxc", back = dir / "back.xml";
    ASSERT_TRUE(qx::test::WriteFile(xml, sxctest::MakeDocument(static_cast<uint32_t>(100 + seed),
                                                               static_cast<size_t>(500 * seed))));
    ASSERT_EQ(Shell(Q(tool) + " compress " + Q(bsg) + " " + Q(xml) + " " + Q(sxc), &out), 0) << out;
    ASSERT_EQ(Shell(Q(tool) + " expand " + Q(bsg) + " " + Q(sxc) + " " + Q(back), &out), 0) << out;
    std::string a, b;
    ASSERT_EQ(Shell("xmllint --c14n " + Q(xml), &a), 0) << a;
    ASSERT_EQ(Shell("xmllint --c14n " + Q(back), &b), 0) << b;
    ASSERT_EQ(a, b);
  }
  // Refusals go to the exit status.
  std::string bad = dir / "bad.xml";
  ASSERT_TRUE(qx::test::WriteFile(bad, "<Doc ID=\"1\" Extra=\"2\"/>"));
  EXPECT_EQ(Shell(Q(tool) + " compress " + Q(bsg) + " " + Q(bad) + " " + Q(dir / "bad.sxc"), &out), 1);
  EXPECT_NE(out.find("undeclared attribute"), std::string::npos) << out;
}
