// The training screens painted to PNG and compared with the checked-in pictures: the
// application screen with a picture card and a text card, and a class detail with its
// arrangement card. Set QX_UPDATE_GOLDEN=1 to rewrite them after an intended change.
#include <cstdlib>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/QXTrainApplyController.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/traintest.h"
#include "tests/support/viewgolden.h"

namespace traintest {
namespace {

using namespace qx::ui;

class TrainGoldenTest : public TrainTest {
 protected:
  void ExpectGolden(const std::string& name) {
    UITestDriver::settle();
    qx::test::ExpectViewMatchesGolden(*nav_->view(), name);
  }
};

TEST_F(TrainGoldenTest, ApplicationScreenWithAPictureAndATextCard) {
  const std::string picture = Png("train1.png", Color::rgb255(70, 130, 180), Size(288, 144));
  server_.SetReply("1000", Page(1000, 2, 1,
                                Classes({{"c1", "新任经理培训", "1", "train_apply", picture},
                                         {"c2", "销售技巧提升班", "2", "train_apply", ""}})));
  auto screen = ViewController::make<QXTrainApplyController>();
  screen->setTitle("培训报名");
  nav_->pushViewController(screen, false);
  UITestDriver::settle();
  ASSERT_TRUE(WaitRequests("1000", 1));
  Wait([&] { return !screen->trainlistView->handler()->IsRunning(); });
  UITestDriver::advance(1);
  ASSERT_TRUE(Wait([] { return QXImageLoader::Shared().answeredCount() > 0; }));
  UITestDriver::advance(1);
  ExpectGolden("train_apply.png");
}

TEST_F(TrainGoldenTest, ClassDetailWithItsArrangement) {
  server_.SetReply("1010", Detail("traindate=\"2026-12-20\" applydate=\"2026-12-10\" object=\"新任经理\" "
                                  "purpose=\"提升管理能力\" evaluateid=\"ev-1\"",
                                  {{"09:00", "沟通技巧", "a-1", "张老师", 0, 0}, {"14:00", "团队决策", "", "李老师", 0, 0}}));
  OpenDetail(Item("train_apply"));
  UITestDriver::advance(1);
  ExpectGolden("train_detail.png");
}

}  // namespace
}  // namespace traintest
