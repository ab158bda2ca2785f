/*
 * Gives tests scratch folders, whole-file reads and writes, settings taken from the environment,
 * and a run loop fixture. The fixture works on the shared main loop and clock, so it resets both
 * before and after each test.
 */
#include "tests/support/testenv.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"

namespace qx::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qxtest.XXXXXX";
  // mkdtemp writes the chosen name over the X's in place; if it fails, path_ stays empty and
  // RemoveTree does nothing.
  if (mkdtemp(tmpl.data())) path_ = tmpl;
}

TempDir::~TempDir() { RemoveTree(path_); }

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  // Depth first, so a folder's contents go before remove() reaches it; FTW_PHYS removes a symlink
  // itself, not its target.
  nftw(path.c_str(),
       [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as "", just like an empty one.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string SourceDir() {
  const char* env = std::getenv("QX_SOURCE_DIR");
  return env && *env ? env : QX_SOURCE_DIR_DEFAULT;
}

int PropertyRounds(int full, int reduced) {
  const char* env = std::getenv("QX_LONG_TESTS");
  if (env && std::string(env) == "1") return full;
#if defined(__SANITIZE_ADDRESS__)
  // Never more than full: (50, 200) gives 50.
  return reduced < full ? reduced : full;
#else
  return full;
#endif
}

void LoopTest::SetUp() {
  Clock::SetVirtual(false);
  RunLoop::Main().BindToCurrentThread();
  RunLoop::Main().Reset();
}

void LoopTest::TearDown() {
  RunLoop::Main().Reset();
  Clock::SetVirtual(false);
}

// Lasts for the current test: TearDown switches it off.
void LoopTest::UseVirtualTime() { Clock::SetVirtual(true); }

}  // namespace qx::test
