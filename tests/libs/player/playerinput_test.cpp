// The player's input policy: which names reach libavformat, and as what.
#include "libs/player/playerinput.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/testenv.h"

namespace qx::test {
namespace {

using qx::player::FileUnderFolder;
using qx::player::InputKind;
using qx::player::PlanInput;

// The local flag chooses the rule, not the look of the name: an absolute path is refused as an
// address, and an address is refused as a local path. A refused plan has an empty open_name, so
// there is nothing to hand on.
TEST(PlayerInput, PlanTable) {
  struct Case {
    const char* name;
    std::string input;
    bool local;
    InputKind kind;
    std::string open_name;
  };
  // 19 characters and 3000 more: a copy through a shorter fixed buffer would cut the address and
  // fail the comparison.
  const std::string long_url = "http://127.0.0.1/a?" + std::string(3000, 'x');
  const Case kCases[] = {
      {"http", "http://127.0.0.1:80/a.mp4?sid=1", false, InputKind::kRemote, "http://127.0.0.1:80/a.mp4?sid=1"},
      {"https any case", "HTTPS://host/a", false, InputKind::kRemote, "HTTPS://host/a"},
      {"long address kept whole", long_url, false, InputKind::kRemote, long_url},
      {"file address", "file:///etc/passwd", false, InputKind::kRefused, ""},
      {"concat", "concat:/a|/b", false, InputKind::kRefused, ""},
      {"subfile", "subfile,,start,0,end,0,,:/etc/passwd", false, InputKind::kRefused, ""},
      {"no host", "http:///etc/passwd", false, InputKind::kRefused, ""},
      {"path as address", "/tmp/a.mp4", false, InputKind::kRefused, ""},
      {"tcp", "tcp://127.0.0.1:1", false, InputKind::kRefused, ""},
      {"control character", "http://h/a\nb", false, InputKind::kRefused, ""},
      {"empty", "", false, InputKind::kRefused, ""},
      {"local path", "/data/a.mp4", true, InputKind::kLocal, "file:/data/a.mp4"},
      {"local path with colon", "/data/concat:x.mp4", true, InputKind::kLocal, "file:/data/concat:x.mp4"},
      {"local relative", "a.mp4", true, InputKind::kRefused, ""},
      {"local address", "http://h/a", true, InputKind::kRefused, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto plan = PlanInput(c.input, c.local);
    EXPECT_EQ(c.kind, plan.kind);
    EXPECT_EQ(c.open_name, plan.open_name);
  }
}

TEST(PlayerInput, FileUnderFolderTable) {
  TempDir dir;
  std::string folder = dir / "download";
  mkdir(folder.c_str(), 0700);
  ASSERT_TRUE(WriteFile(folder + "/a.mp4", "x"));
  // This file has to exist, so that the rows leading to it are refused for where it lies and not
  // for being missing.
  ASSERT_TRUE(WriteFile(dir / "outside.mp4", "x"));
  // The link's own name is inside the folder and its target is not, so the check has to resolve
  // links before comparing.
  ASSERT_EQ(0, symlink((dir / "outside.mp4").c_str(), (folder + "/link.mp4").c_str()));
  // Serves two rows: sub/../a.mp4 needs a real folder to pass through, and sub itself shows that a
  // folder is refused even under the right parent.
  mkdir((folder + "/sub").c_str(), 0700);
  struct Case {
    const char* name;
    std::string path;
    bool inside;
  };
  const Case kCases[] = {
      {"inside", folder + "/a.mp4", true},
      {"dot dot out", folder + "/../outside.mp4", false},
      {"dot dot in", folder + "/sub/../a.mp4", true},
      {"link out", folder + "/link.mp4", false},
      {"folder itself", folder + "/sub", false},
      {"missing", folder + "/none.mp4", false},
      {"sibling prefix", dir / "download2", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.inside, FileUnderFolder(c.path, folder + "/"));
  }
}

}  // namespace
}  // namespace qx::test
