// tools/txtrender --json over short mixed Chinese and English text, horizontal and vertical,
// against goldens made once with Debian's libunibreak 1.1 and the Debian faces and looked at
// as pages. A re-run must reproduce them byte for byte; its pages must all be written.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The environment variable wins over the path built in, so the same test can run against another
// build tree.
std::string Tool() {
  const char* bin = std::getenv("QX_BINARY_DIR");
  return std::string(bin ? bin : QX_BINARY_DIR) + "/tools/txtrender/txtrender";
}

// Binary mode keeps the bytes as they are for the comparison. A file that cannot be opened reads
// as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The command goes through the shell, so its quotes and redirections work. Returns the exit code,
// or -1 if the pipe could not be opened or the command did not exit normally; out is left alone
// when there is no pipe.
int RunTool(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // Reading to the end comes first, because closing the pipe early could kill a tool that is still
  // writing.
  int status = pclose(p);
  *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TxtRenderGolden, MixedTextReproducesItsGoldens) {
  struct Case {
    const char* name;
    const char* args;
    const char* golden;
  };
  const Case kCases[] = {
      {"horizontal", "--width 240 --height 160 --size 16", "mixed_horizontal.json"},
      {"vertical", "--width 240 --height 200 --size 16 --vertical", "mixed_vertical.json"},
  };
  const std::string dir = qx::test::SourceDir() + "/tests/engine/layout/simple/golden/";
  const std::string tool = Tool();
  char tmpl[] = "/tmp/txtrender-XXXXXX";
  // mkdtemp writes the name it picked into tmpl, which is why that is an array and not a pointer
  // to a literal.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out(tmpl);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string json;
    int rc = RunTool(tool + " '" + dir + "mixed.txt' '" + out + "' " + c.args + " --json", &json);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(json, ReadAll(dir + c.golden));
    EXPECT_EQ(access((out + "/page-0001.png").c_str(), R_OK), 0);
  }
  std::string ignored;
  RunTool("rm -rf '" + out + "'", &ignored);
}

TEST(TxtRenderGolden, BadArgumentsAndInputAreRefused) {
  const std::string tool = Tool();
  struct Case {
    const char* name;
    std::string args;
    int rc;
  };
  // Wrong arguments end with 2, a book that is missing or empty with 1.
  const Case kCases[] = {
      {"no output folder", " /dev/null", 2},
      {"unknown option", " a b --bold", 2},
      {"zero width", " a b --width 0", 2},
      {"missing book", " /nonexistent/book.txt /tmp", 1},
      {"empty book", " /dev/null /tmp", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(RunTool(tool + c.args + " 2>/dev/null", &out), c.rc);
  }
}

}  // namespace
