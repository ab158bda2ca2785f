// The shared fixture folders: made once however many ask at once, nothing left behind by a
// failing command, and a fresh folder whenever the command or one of its inputs changes.
#include "tests/support/testenv.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qx::test {
namespace {

// Points QX_BINARY_DIR at a private folder for one test (set before any thread starts).
class SharedFixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("QX_BINARY_DIR");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("QX_BINARY_DIR", build_.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) setenv("QX_BINARY_DIR", old_.c_str(), 1);
    else unsetenv("QX_BINARY_DIR");
  }
  /// The entries of the shared root, locks left out.
  std::set<std::string> Entries() const {
    std::set<std::string> out;
    if (DIR* d = opendir((build_ / "test-fixtures").c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != ".." && n.find(".lock") == std::string::npos) out.insert(n);
      }
      closedir(d);
    }
    return out;
  }
  /// A command that counts its runs in a file outside the folder and writes two files into it.
  std::string Counting() const {
    return "f() { echo run >> " + ShellQuote(work_ / "runs") + " && echo a > \"$1/a\" && " +
           "echo b > \"$1/b\"; }; f";
  }
  int Runs() const {
    std::string text = ReadFile(work_ / "runs");
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
  }

  TempDir build_;
  TempDir work_;
  bool hadOld_ = false;
  std::string old_;
};

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST_F(SharedFixtureTest, ConcurrentCallersShareOneRunAndSeeItWhole) {
  constexpr int kThreads = 8;
  std::vector<std::string> got(kThreads);
  std::vector<char> whole(kThreads);  // not vector<bool>: its elements share words
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  const std::string command = Counting();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      got[t] = SharedFixtureDir("shared", command, {});
      whole[t] = ReadFile(got[t] + "/a") == "a\n" && ReadFile(got[t] + "/b") == "b\n";
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, Runs());
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(got[0], got[t]);
    EXPECT_TRUE(whole[t]) << t;
  }
  EXPECT_EQ(0u, got[0].rfind(build_ / "test-fixtures/shared-", 0)) << got[0];
  // A later process of the same build finds the folder done.
  EXPECT_EQ(got[0], SharedFixtureDir("shared", command, {}));
  EXPECT_EQ(1, Runs());
}

TEST_F(SharedFixtureTest, AFailingCommandLeavesNothingAndReportsItsOutput) {
  const std::string command = "f() { echo partial > \"$1/a\"; echo went wrong; exit 3; }; f";
  std::string dir;
  EXPECT_NONFATAL_FAILURE(dir = SharedFixtureDir("broken", command, {}), "went wrong");
  EXPECT_FALSE(Exists(dir));
  EXPECT_TRUE(Entries().empty());
  // The next caller tries again rather than taking the failure for done.
  EXPECT_NONFATAL_FAILURE(SharedFixtureDir("broken", command, {}), "exit 3");
  EXPECT_TRUE(Entries().empty());
}

TEST_F(SharedFixtureTest, AKilledRunsLeftoversAreNotTakenAndAreCleared) {
  const std::string first = SharedFixtureDir("killed", Counting(), {});
  ASSERT_TRUE(Exists(first + "/b"));
  // What a run killed half way leaves: its temporary folder, and the finished one gone.
  const std::string leftover = first + ".tmp.AbC123";
  RemoveTree(first);
  ASSERT_EQ(0, mkdir(leftover.c_str(), 0755));
  EXPECT_EQ(first, SharedFixtureDir("killed", Counting(), {}));
  EXPECT_EQ(2, Runs());
  EXPECT_FALSE(Exists(leftover));
  EXPECT_TRUE(Exists(first + "/b"));
}

TEST_F(SharedFixtureTest, AChangedCommandOrInputGivesAFreshFolder) {
  const std::string small = work_ / "script.py";
  const std::string big = work_ / "tool";
  ASSERT_TRUE(WriteFile(small, "print(1)\n"));
  ASSERT_TRUE(WriteFile(big, std::string((1 << 20) + 1, 'x')));
  const std::vector<std::string> inputs = {small, big};
  const std::string other = "g() { echo c > \"$1/c\"; }; g";  // another name's folder stays
  const std::string kept = SharedFixtureDir("other", other, {});

  struct Case {
    const char* name;
    std::string command;
    void (*change)(const std::string& small, const std::string& big);
  };
  const Case kCases[] = {
      {"script edited", Counting(),
       [](const std::string& s, const std::string&) { WriteFile(s, "print(2)\n"); }},
      {"tool rebuilt with the same size",
       Counting(),
       [](const std::string&, const std::string& b) {
         struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
         utimensat(AT_FDCWD, b.c_str(), times, 0);
       }},
      {"command changed", Counting() + " ", [](const std::string&, const std::string&) {}},
  };
  std::string before = SharedFixtureDir("inputs", Counting(), inputs);
  int runs = Runs();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.change(small, big);
    const std::string after = SharedFixtureDir("inputs", c.command, inputs);
    EXPECT_NE(before, after);
    EXPECT_EQ(++runs, Runs());
    EXPECT_TRUE(Exists(after + "/b"));
    EXPECT_FALSE(Exists(before));  // the stale folder went
    before = after;
  }
  EXPECT_TRUE(Exists(kept + "/c"));
  // Unchanged inputs find the folder again.
  EXPECT_EQ(before, SharedFixtureDir("inputs", Counting() + " ", inputs));
  EXPECT_EQ(runs, Runs());
}

TEST_F(SharedFixtureTest, WithoutABuildFolderEachCallGetsAPrivateOne) {
  unsetenv("QX_BINARY_DIR");
  const std::string one = SharedFixtureDir("private", Counting(), {});
  const std::string two = SharedFixtureDir("private", Counting(), {});
  EXPECT_NE(one, two);
  EXPECT_EQ(2, Runs());
  EXPECT_TRUE(Exists(one + "/b"));
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace qx::test
