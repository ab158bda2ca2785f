// Shared by the e-book platform tests: the platform's web API and its content-management
// endpoint as two loopback servers, the client pointed at them, a test shared string in the
// keychain and a fixed time zone.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace qx::test {

inline constexpr const char* kTestSecret = "Tst#09Abc";  // nine characters, as agreed ones are

class NuvraTest : public LoopTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// The client's configuration for the two servers with the given time-out.
  NuvraPlatformConfig Config(double timeoutSec = 20) const;
  /// The platform's request whose "api" is `api` (the last one), or an empty record.
  RecordedRequest LastApi(const std::string& api) const;

  TestServer platform_;
  TestServer cms_;
  NuvraPlatform* client_ = nullptr;
};

}  // namespace qx::test
