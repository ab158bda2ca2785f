// The engine's log lines caught while a LogCapture lives, for tests that check what was logged.
#pragma once
#include <string>
#include <vector>

#include "engine/base/DKLog.h"

namespace units_test {

/// One at a time: the engine has a single log sink, put back when the capture ends.
struct LogCapture {
  std::vector<std::string> lines;
  DK_LOG_SINK old;
  LogCapture() {
    Target() = &lines;
    old = DKSetLogSink(&Sink);
  }
  ~LogCapture() {
    DKSetLogSink(old);
    Target() = nullptr;
  }

 private:
  static std::vector<std::string>*& Target() {
    static std::vector<std::string>* target = nullptr;
    return target;
  }
  static void Sink(const char* line) {
    if (Target()) Target()->push_back(line);
  }
};

}  // namespace units_test
