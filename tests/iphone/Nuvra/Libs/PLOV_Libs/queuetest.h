// Shared by the download queue's tests: a data root of its own per test (so the caches
// folder starts empty) and the loopback server from the network tests.
#pragma once
#include <string>

#include "tests/libs/network/nettest.h"

namespace qx::test {

class QueueTest : public NetTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Caches() const;

  TempDir root_;
  std::string oldRoot_;
};

/// Parses a plist file with Python's plistlib and prints what the test asks of it; "" when
/// Python cannot read the file.
std::string PythonPlist(const std::string& path, const std::string& expression);

}  // namespace qx::test
