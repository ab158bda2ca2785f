// What every test shares: a private temporary data root for the binary, temporary folders,
// and a fixture that gives each test a clean main run loop.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
/// Every regular file under `dir` whose bytes hold `needle` (a secret that must be nowhere).
std::vector<std::string> FilesHolding(const std::string& dir, const std::string& needle);
/// The source tree (for fixtures under tests/).
std::string SourceDir();
/// Runs a shell command line, keeps its standard output in *out (when given) and answers its
/// exit status (-1 when it could not run or did not exit).
int RunCommand(const std::string& command, std::string* out);
/// A folder of fixtures that every test process of one build shares, made once:
/// `command` runs (through the shell, with the folder appended as its last argument) into a
/// temporary sibling renamed into place only when it succeeds, while other processes asking
/// wait on a lock. The folder lives under $QX_BINARY_DIR/test-fixtures and is named `name`
/// plus a hash of the command and of `inputs` (absolute paths of the files the command reads:
/// small files by content, large ones by size and modification time), so an edited script or
/// a rebuilt tool gets a fresh folder; older folders of the same name (one name per command)
/// are removed then.
/// Without QX_BINARY_DIR the command runs into a private folder of this process. A failing
/// command fails the test with its output; the answer then names a folder that does not exist.
/// Callers must treat the folder as read-only: tests run as root, so nothing enforces it.
std::string SharedFixtureDir(const std::string& name, const std::string& command,
                             const std::vector<std::string>& inputs);
/// A path quoted for the shell.
std::string ShellQuote(const std::string& text);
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
