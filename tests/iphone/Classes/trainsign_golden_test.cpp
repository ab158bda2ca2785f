// The sign-in screens painted to PNG and compared with the checked-in pictures: the list with
// a signed and an unsigned tab's rows, and a button-mode detail. Set QX_UPDATE_GOLDEN=1 to
// rewrite them after an intended change.
#include <cstdlib>

#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/trainsigntest.h"

namespace trainsigntest {
namespace {

using namespace qx::ui;

class TrainSignGoldenTest : public SignTest {
 protected:
  void ExpectGolden(const std::string& name) {
    UITestDriver::settle();
    qx::test::TempDir dir;
    const std::string golden = qx::test::SourceDir() + "/tests/golden/" + name;
    if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
      ASSERT_TRUE(RenderViewToPng(*nav_->view(), golden, 1));
    }
    ASSERT_TRUE(RenderViewToPng(*nav_->view(), dir / "now.png", 1));
    PngDiff d = ComparePng(dir / "now.png", golden, 40);
    EXPECT_TRUE(d.ok(0.005)) << name << ": " << d.error << " differing=" << d.differing << " of " << d.total;
  }
};

TEST_F(TrainSignGoldenTest, SignInList) {
  OpenList({{"s-1", "第一天上午签到"}, {"s-2", "第一天下午签到", "nosignin", 1}, {"s-3", "第二天签到"}});
  ExpectGolden("train_signin_list.png");
}

TEST_F(TrainSignGoldenTest, ButtonModeDetail) {
  OpenDetail({"s-1", "第一天上午签到", "nosignin", 0, 3});
  ExpectGolden("train_signin_detail.png");
}

}  // namespace
}  // namespace trainsigntest
