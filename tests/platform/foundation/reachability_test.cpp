/*
 * Checks the network status kept for the whole process and the notice posted when it changes. A
 * status set on a worker thread is readable at once, while its notice waits in the main run loop
 * until a test runs it. The fixture resets the shared status around each test and records the
 * notices that arrive.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"

namespace qx {
namespace {

class ReachabilityTest : public test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    Reachability::ResetForTesting();
    NotificationCenter::Default().AddObserver(this, kReachabilityChangedNotification,
                                              [this](const Notification& n) {
                                                notices_.push_back(n.userInfo.at("status"));
                                                onMain_ = RunLoop::Main().IsMainThread();
                                                // Reading the status inside the callback shows that
                                                // the new value is already in place when its notice
                                                // arrives.
                                                seenStatus_ = Reachability::Status();
                                              });
  }
  void TearDown() override {
    // The callback captures this fixture, so it must leave the shared center before the fixture is
    // destroyed.
    NotificationCenter::Default().RemoveObserver(this);
    Reachability::ResetForTesting();
    LoopTest::TearDown();
  }
  std::vector<std::string> notices_;
  bool onMain_ = false;
  // Starts as something other than the kNone a test expects, so a callback that never ran would be
  // noticed.
  NetworkStatus seenStatus_ = NetworkStatus::kWiFi;
};

TEST_F(ReachabilityTest, DefaultIsWiFi) {
  EXPECT_EQ(Reachability::Status(), NetworkStatus::kWiFi);
  EXPECT_TRUE(Reachability::IsReachable());
  EXPECT_EQ(Reachability::StatusForHost("127.0.0.1"), NetworkStatus::kWiFi);
}

TEST_F(ReachabilityTest, OverrideChangesTheStatusAndPostsOneNoticeOnMain) {
  std::thread worker([] { Reachability::SetStatusForTesting(NetworkStatus::kNone); });
  worker.join();
  EXPECT_EQ(Reachability::Status(), NetworkStatus::kNone);  // at once, for every thread
  EXPECT_FALSE(Reachability::IsReachable());
  EXPECT_TRUE(notices_.empty());  // the notice waits for the main loop
  RunLoop::Main().RunPending();
  EXPECT_EQ(notices_, std::vector<std::string>{"0"});
  EXPECT_TRUE(onMain_);
  EXPECT_EQ(seenStatus_, NetworkStatus::kNone);

  Reachability::SetStatusForTesting(NetworkStatus::kNone);  // no change, no notice
  Reachability::SetStatusForTesting(NetworkStatus::kCellular);
  RunLoop::Main().RunPending();
  EXPECT_EQ(notices_, (std::vector<std::string>{"0", "2"}));
  EXPECT_EQ(Reachability::StatusForHost("example.com"), NetworkStatus::kCellular);
}

TEST_F(ReachabilityTest, HostsCanBeUnreachableWhileTheNetworkIsUp) {
  // Set in mixed case and asked for in lower case: host names match whatever their case. Only this
  // host is affected, and the overall status stays up.
  Reachability::SetHostReachableForTesting("Dead.Example", false);
  EXPECT_EQ(Reachability::StatusForHost("dead.example"), NetworkStatus::kNone);
  EXPECT_EQ(Reachability::StatusForHost("alive.example"), NetworkStatus::kWiFi);
  EXPECT_TRUE(Reachability::IsReachable());
  Reachability::SetHostReachableForTesting("dead.example", true);
  EXPECT_EQ(Reachability::StatusForHost("dead.example"), NetworkStatus::kWiFi);
  // Having no network outranks the host entries: alive.example was reachable a moment ago and is
  // now kNone too.
  Reachability::SetStatusForTesting(NetworkStatus::kNone);
  EXPECT_EQ(Reachability::StatusForHost("alive.example"), NetworkStatus::kNone);
}

TEST_F(ReachabilityTest, ReadsFromManyThreadsWhileItChanges) {
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        NetworkStatus s = Reachability::StatusForHost("a.b");
        EXPECT_TRUE(s == NetworkStatus::kNone || s == NetworkStatus::kWiFi || s == NetworkStatus::kCellular);
        ++reads;
      }
    });
  }
  // The status starts as kWiFi, so i = 0 sets kCellular as a first change, and the alternation
  // makes each later call a change too: 200 in all. The last, i = 199, is odd and sets kNone,
  // announced as 0.
  for (int i = 0; i < 200; ++i) {
    Reachability::SetStatusForTesting(i % 2 ? NetworkStatus::kNone : NetworkStatus::kCellular);
  }
  stop = true;
  for (auto& t : readers) t.join();
  RunLoop::Main().RunPending();
  EXPECT_EQ(notices_.size(), 200u);  // every change announced, in order
  EXPECT_EQ(notices_.back(), "0");
}

}  // namespace
}  // namespace qx
