// The forwarding list listener: each answer reaches the screen given as user data, progress
// only where the screen takes it, and nothing reaches a screen that let go of its handler.
#include "iphone/Classes/Common/QXForwardUpdate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ProbeScreen {
  void Finished(int result) { finished.push_back(result); }
  void Progressed(int value) { progress.push_back(value); }
  std::vector<int> finished, progress;
};

using FinishOnly = QXForwardUpdate<ProbeScreen, &ProbeScreen::Finished>;
using WithProgress = QXForwardUpdate<ProbeScreen, &ProbeScreen::Finished, &ProbeScreen::Progressed>;

TEST(QXForwardUpdate, AnswersReachTheScreenOfTheUserData) {
  struct Case {
    const char* name;
    IMUpdateDataListener* listener;
    std::vector<int> expectProgress;
  };
  FinishOnly finishOnly;
  WithProgress withProgress;
  const Case kCases[] = {
      {"finish only: progress dropped", &finishOnly, {}},
      {"with progress", &withProgress, {40, 100}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProbeScreen screen;
    c.listener->OnUpdateDataProgress(&screen, 40);
    c.listener->OnUpdateDataProgress(&screen, 100);
    c.listener->OnUpdateDataFinish(&screen, RESULT_EMPTY);
    c.listener->OnUpdateDataFinish(&screen, RESULT_OFFLINE);
    EXPECT_EQ(c.expectProgress, screen.progress);
    EXPECT_EQ((std::vector<int>{RESULT_EMPTY, RESULT_OFFLINE}), screen.finished);
  }
}

// Calls made on a null screen would not crash here (the methods touch no member), so a
// forwarded null shows as a count.
struct CountingScreen {
  static int calls;
  void Finished(int) { ++calls; }
  void Progressed(int) { ++calls; }
};
int CountingScreen::calls = 0;

TEST(QXForwardUpdate, NullUserDataIsDropped) {
  QXForwardUpdate<CountingScreen, &CountingScreen::Finished, &CountingScreen::Progressed> listener;
  CountingScreen::calls = 0;
  listener.OnUpdateDataProgress(nullptr, 10);
  listener.OnUpdateDataFinish(nullptr, RESULT_OK);
  EXPECT_EQ(0, CountingScreen::calls);
  CountingScreen screen;
  listener.OnUpdateDataProgress(&screen, 10);
  listener.OnUpdateDataFinish(&screen, RESULT_OK);
  EXPECT_EQ(2, CountingScreen::calls) << "the same calls with a screen arrive";
}

}  // namespace
