/*
 * Checks whom a notification reaches, in what order and on which thread. Callbacks append to a
 * local list of strings, which is compared with the expected calls after posting. Post delivers
 * before it returns, whereas PostOnMain leaves delivery to the main run loop, so the last test
 * must run the loop before it finds the notice.
 */
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"

namespace qx {
namespace {

class NotificationCenterTest : public test::LoopTest {};

TEST_F(NotificationCenterTest, DeliversToMatchingObserversInRegistrationOrder) {
  NotificationCenter center;
  std::vector<std::string> calls;
  // Owners and posters are told apart by address, not value: poster1 and poster2 both hold 0 and
  // still count as different.
  int a, b, c, d;
  const int poster1 = 0, poster2 = 0;
  center.AddObserver(&a, "loginstate", [&](const Notification& n) {
    calls.push_back("a:" + n.userInfo.at("name"));
  });
  center.AddObserver(&b, "", [&](const Notification& n) { calls.push_back("b:" + n.name); });
  // The address given last limits this observer to posts from poster1; a and b leave it out and
  // hear both posters.
  center.AddObserver(&c, "loginstate", [&](const Notification&) { calls.push_back("c"); },
                     &poster1);
  center.AddObserver(&d, "completeexam", [&](const Notification&) { calls.push_back("d"); });

  struct Case { const char* name; const char* post; const void* object; std::vector<std::string> expect; };
  const Case kCases[] = {
      {"from another poster", "loginstate", &poster2, {"a:2", "b:loginstate"}},
      {"from the watched poster", "loginstate", &poster1, {"a:2", "b:loginstate", "c"}},
      {"another name", "completeexam", nullptr, {"b:completeexam", "d"}},
      {"a name nobody named", "other", nullptr, {"b:other"}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    calls.clear();
    center.Post(k.post, k.object, {{"name", "2"}});
    EXPECT_EQ(calls, k.expect);
  }
}

TEST_F(NotificationCenterTest, ObserversMayRemoveThemselvesAndOthersWhileBeingNotified) {
  NotificationCenter center;
  std::vector<std::string> calls;
  int a, b, c, d, e;
  center.AddObserver(&a, "n", [&](const Notification&) {
    calls.push_back("a");
    center.RemoveObserver(&a);  // itself, while running
  });
  center.AddObserver(&b, "n", [&](const Notification&) {
    calls.push_back("b");
    center.RemoveObserver(&c);  // a later observer, not yet called
  });
  center.AddObserver(&c, "n", [&](const Notification&) { calls.push_back("c"); });
  center.AddObserver(&d, "n", [&](const Notification&) {
    calls.push_back("d");
    // By the time d runs in the first post, a and c are gone and two observers are left, so e is
    // added. In the second post the count is three, which keeps e from being added twice.
    if (center.ObserverCount() == 2) {
      center.AddObserver(&e, "n", [&](const Notification&) { calls.push_back("e"); });
    }
  });
  center.Post("n");
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "d"}));  // e joined too late for this one
  calls.clear();
  center.Post("n");
  EXPECT_EQ(calls, (std::vector<std::string>{"b", "d", "e"}));
}

TEST_F(NotificationCenterTest, RemovingByOwnerByNameAndById) {
  NotificationCenter center;
  std::vector<std::string> calls;
  int owner, other;
  center.AddObserver(&owner, "x", [&](const Notification&) { calls.push_back("owner x"); });
  center.AddObserver(&owner, "y", [&](const Notification&) { calls.push_back("owner y"); });
  auto id = center.AddObserver(&other, "x", [&](const Notification&) { calls.push_back("other x"); });
  center.AddObserver(&other, "y", [&](const Notification&) { calls.push_back("other y"); });

  // Taking x from owner leaves its y, and the id covers only the x of other, so one post of each
  // name reaches just the two y callbacks.
  center.RemoveObserver(&owner, "x");
  center.RemoveObserverById(id);
  center.Post("x");
  center.Post("y");
  EXPECT_EQ(calls, (std::vector<std::string>{"owner y", "other y"}));
  center.RemoveObserver(&owner);
  center.RemoveObserver(&other);
  EXPECT_EQ(center.ObserverCount(), 0u);
}

TEST_F(NotificationCenterTest, PostOnMainFromAWorkerArrivesOnTheMainThread) {
  NotificationCenter& center = NotificationCenter::Default();
  int owner;
  std::vector<std::string> got;
  bool onMain = false;
  center.AddObserver(&owner, "fromworker", [&](const Notification& n) {
    onMain = RunLoop::Main().IsMainThread();
    got.push_back(n.userInfo.at("k"));
  });
  // The worker is joined before the check, so an empty list means the notice was queued, not that
  // the worker had yet to post it.
  std::thread worker([&] { center.PostOnMain("fromworker", nullptr, {{"k", "v1"}}); });
  worker.join();
  EXPECT_TRUE(got.empty());  // not delivered on the worker
  RunLoop::Main().RunPending();
  EXPECT_EQ(got, std::vector<std::string>{"v1"});
  EXPECT_TRUE(onMain);
  // The default center outlives this test, while the callback refers to locals, so it has to be
  // removed here.
  center.RemoveObserver(&owner);
}

}  // namespace
}  // namespace qx
