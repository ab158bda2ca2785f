// Shared by the network tests: a loopback server per test, network settings back to their
// defaults, and a recording listener that pulls a whole body through QXHttpC.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/network/qxhttpc.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace qx::test {

/// Deterministic bytes (a fixed-seed generator), so every file can be compared exactly.
std::string MakeBytes(size_t n, unsigned seed);

class NetTest : public LoopTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// Runs the loop until done or 20 s pass; false on the time limit.
  bool RunUntil(const std::function<bool()>& done, double seconds = 20);

  TestServer server_;
  TempDir files_;
};

/// Records every callback and reads the body in portions of `portion` bytes until the end
/// mark or a failure.
class BodyReader final : public IMNotifyHttpC {
 public:
  explicit BodyReader(int portion = 4096, bool follow = true);
  void Get(const std::string& url);
  void OnResponse(unsigned int code, const QXHTTPRspHeader* header) override;
  void OnRead(unsigned int code, int len) override;
  void OnSend(unsigned int code, int len) override;

  bool Done() const { return done_; }
  /// Asks for the first portion (after OnResponse with readBody off).
  void StartReading();

  QXHttpC client;
  int portion;
  bool readBody = true;      // false: stop after the header
  int responses = 0;
  unsigned responseCode = ~0u;
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the reported block
  std::vector<int> reads;    // len of each OnRead with code 0
  unsigned readCode = 0;     // the failure code of the last OnRead, 0 when none
  int sends = 0;
  std::string body;
  bool ended = false;        // an end mark arrived
  bool done_ = false;

 private:
  std::vector<char> buf_;
};

}  // namespace qx::test
