// The shake screen painted to PNG and compared with the checked-in pictures: the curtains
// closed over the window, and the list of an answer. Set QX_UPDATE_GOLDEN=1 to rewrite them
// after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXShakeListController.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/browsetest.h"
#include "tests/iphone/Classes/goldentest.h"
#include "tests/support/viewgolden.h"

namespace {

using namespace qx::ui;
using browsetest::BrowseTest;
using liststest::L;

using goldentest::ExpectMatchesGolden;

using ShakeGoldenTest = BrowseTest;

TEST_F(ShakeGoldenTest, CurtainsClosedAndAResultListMatchTheirGoldens) {
  qx::test::TempDir dir;
  auto screen = ViewController::make<QXShakeListController>();
  screen->setTitle(L("shake"));
  nav_->pushViewController(screen, false);
  Settle();
  server_.SetVariant("213", "mixed");
  server_.FailCommand("213", qx::test::Fault::Delay(200));

  MotionResponder::Deliver(MotionResponder::Phase::Began);
  UITestDriver::advance(QXShakeCurtains::kDuration + 0.01);
  ASSERT_TRUE(screen->curtains()->IsClosed());
  ExpectMatchesGolden(*window_, "shake_curtains_closed.png", dir);

  UITestDriver::advance(QXShakeCurtains::kResetDelay + 0.01);
  ASSERT_TRUE(Wait([&] { return screen->isShakeReady(); }));
  UITestDriver::advance(1);
  window_->layoutIfNeeded();
  screen->tableviewlist()->layoutIfNeeded();
  ASSERT_EQ(3, screen->tableviewlist()->numberOfRowsInSection(0));
  ExpectMatchesGolden(*screen->view(), "shake_result_list.png", dir);
}

}  // namespace
