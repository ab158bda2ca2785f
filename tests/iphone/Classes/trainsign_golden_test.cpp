// The sign-in screens painted to PNG and compared with the checked-in pictures: the list with
// a signed and an unsigned tab's rows, and a button-mode detail. Set QX_UPDATE_GOLDEN=1 to
// rewrite them after an intended change.
#include <cstdlib>

#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/trainsigntest.h"
#include "tests/support/viewgolden.h"

namespace trainsigntest {
namespace {

using namespace qx::ui;

class TrainSignGoldenTest : public SignTest {
 protected:
  void ExpectGolden(const std::string& name) {
    UITestDriver::settle();
    qx::test::ExpectViewMatchesGolden(*nav_->view(), name);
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
