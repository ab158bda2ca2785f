// 3mv courseware through the whole player: from a file and over the loopback server, with a
// seek that lands on an indexed key frame.
#include <gtest/gtest.h>

#include "platform/foundation/runloop.h"
#include "tests/libs/player/playertest.h"
#include "tools/mk3mv/mk3mv.h"
#include "tools/testserver/testserver.h"

namespace qx::test {
namespace {

class ThreemvPlayTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    qx::tools::Mk3mvOptions o;
    o.path = dir_ / "ware.3mv";
    o.seconds = 5;
    o.width = 160;
    o.height = 120;
    std::string error;
    ASSERT_TRUE(qx::tools::Make3mv(o, &error)) << error;
    server_.SetFilesDir(dir_.path());
  }
  void TearDown() override {
    server_.Stop();
    PlayerTest::TearDown();
  }
  TempDir dir_;
  TestServer server_;
};

TEST_F(ThreemvPlayTest, PlaysAndSeeksToAKeyFrame) {
  ASSERT_TRUE(server_.Start());
  struct Case {
    const char* name;
    std::string url;
  };
  const Case kCases[] = {
      {"file", dir_ / "ware.3mv"},
      {"test server", server_.FileUrl("ware.3mv") + "?sid=S1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    obs_.Clear();
    ASSERT_TRUE(OpenAndPlay(c.url));
    EXPECT_EQ(5000, player_->Duration());
    size_t before = obs_.states.size();
    player_->SetPosition(2000);
    ASSERT_TRUE(WaitStateAfter(before + 1, {kStatePlaying, kStatePaused}));
    EXPECT_EQ(kStatePlaying, obs_.Last());
    // The first picture after the seek is the key frame at 2 s.
    size_t shown = obs_.Frames().size();
    ASSERT_TRUE(RunLoop::Main().RunUntil([&] { return obs_.Frames().size() > shown + 2; }, 20));
    std::vector<ShownFrame> frames = obs_.Frames();
    EXPECT_EQ(160, frames.back().width);
    EXPECT_GE(frames[shown].pos, 2000);
    EXPECT_LT(frames[shown].pos, 2200);
    EXPECT_TRUE(obs_.errors.empty());
  }
}

}  // namespace
}  // namespace qx::test
