// QXTimerObject on virtual time: ticks carry the business-layer timer, a null notify object
// makes them do nothing, rescheduling replaces the timer, and release stops it, also from
// inside a tick.
#include "libs/tools/qxtimerobject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"

namespace {

struct Ticks : IMNotifyTimer {
  void OnTimer(void* timer) override {
    seen.push_back(timer);
    if (stopAt && static_cast<int>(seen.size()) == stopAt) owner.reset();
  }
  std::vector<void*> seen;
  int stopAt = 0;
  std::unique_ptr<QXTimerObject> owner;  // released from the tick when stopAt is reached
};

class QXTimerObjectTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
  }
  int timer_ = 0;  // the business-layer timer: only its address travels
};

TEST_F(QXTimerObjectTest, TicksCarryTheBusinessTimerUntilReleased) {
  struct Case {
    const char* name;
    double first, second;  // intervals; second 0: not rescheduled
    double run;            // seconds run after the last Schedule
    int ticks;
  };
  const Case kCases[] = {
      {"every second", 1, 0, 3.5, 3},
      {"rescheduled slower", 1, 2, 5, 2},
      {"zero interval stops it", 1, -1, 5, 0},
      {"not scheduled", 0, 0, 5, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Ticks t;
    std::unique_ptr<QXTimerObject> o = QXTimerObject::InitWithCTimer(&timer_, &t);
    EXPECT_FALSE(o->IsScheduled());
    if (c.first > 0) o->Schedule(c.first);
    if (c.second != 0) o->Schedule(c.second > 0 ? c.second : 0);
    qx::RunLoop::Main().RunFor(c.run);
    ASSERT_EQ(c.ticks, static_cast<int>(t.seen.size()));
    for (void* seen : t.seen) EXPECT_EQ(&timer_, seen);
    o.reset();  // released: the platform timer stops with it
    qx::RunLoop::Main().RunFor(3);
    EXPECT_EQ(c.ticks, static_cast<int>(t.seen.size()));
  }
}

TEST_F(QXTimerObjectTest, WithoutANotifyObjectTicksDoNothing) {
  std::unique_ptr<QXTimerObject> o = QXTimerObject::InitWithCTimer(&timer_, nullptr);
  o->Schedule(0.5);
  qx::RunLoop::Main().RunFor(2);
  EXPECT_TRUE(o->IsScheduled());
  o->myMethod();
}

TEST_F(QXTimerObjectTest, ReleasedFromItsOwnTickItStops) {
  Ticks t;
  t.owner = QXTimerObject::InitWithCTimer(&timer_, &t);
  t.stopAt = 2;
  t.owner->Schedule(1);
  qx::RunLoop::Main().RunFor(5);
  EXPECT_EQ(nullptr, t.owner);
  EXPECT_EQ(2u, t.seen.size());
}

}  // namespace
