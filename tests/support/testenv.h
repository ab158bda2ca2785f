// What every test shares: a private temporary data root for the binary, temporary folders,
// and a fixture that gives each test a clean main run loop.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace qx::test {

/// A fresh folder (mkdtemp, mode 0700) removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// Removes a folder tree; harmless when it does not exist.
void RemoveTree(const std::string& path);
/// Whole-file helpers for fixtures.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);
/// The source tree (for fixtures under tests/).
std::string SourceDir();
/// Runs a shell command line, keeps its standard output in *out (when given) and answers its
/// exit status (-1 when it could not run or did not exit).
int RunCommand(const std::string& command, std::string* out);
/// How many rounds (seeds) a long property test runs: `full` in an optimised build or with
/// QX_LONG_TESTS=1, `reduced` under the sanitizers, so a case keeps a fixed budget there.
int PropertyRounds(int full, int reduced);

/// Base fixture: the main loop bound to the test thread, emptied before and after, real time
/// unless the test calls UseVirtualTime().
class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void UseVirtualTime();
};

}  // namespace qx::test
