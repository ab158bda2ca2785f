// Transient notices: one at a time, gone after their time on virtual time.
#include "platform/ui/controllers/noticeview.h"

#include "platform/ui/controllers/activityindicator.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

class NoticeTest : public ControllerTest {};

TEST_F(NoticeTest, TheNextNoticeReplacesTheFirstAndGoesAfterItsTime) {
  NoticeView::show("已收藏");
  UITestDriver::advance(0.5);
  NoticeView::show("提交失败!");
  EXPECT_EQ(UITestDriver::findAll("NoticeView").size(), 1u);
  ASSERT_NE(NoticeView::current(), nullptr);
  EXPECT_EQ(NoticeView::current()->text(), "提交失败!");
  UITestDriver::advance(0.6);  // the first one's time is over; the second stays
  EXPECT_NE(UITestDriver::find("NoticeView", "提交失败!"), nullptr);
  UITestDriver::advance(0.5);
  EXPECT_EQ(NoticeView::current(), nullptr);
  EXPECT_TRUE(UITestDriver::findAll("NoticeView").empty());
}

TEST_F(NoticeTest, HudHidesAfterItsDelayAndANullHostShowsNothing) {
  EXPECT_EQ(ProgressHUD::showIn(nullptr, "x"), nullptr);
  auto hud = ProgressHUD::showIn(window.get(), "加载中");
  EXPECT_EQ(hud->superview(), window.get());
  Rect box = hud->boxFrame();
  EXPECT_NEAR(box.midX(), 160, 0.5);
  hud->hide(20);
  UITestDriver::advance(19.9);
  EXPECT_NE(hud->superview(), nullptr);
  UITestDriver::advance(0.2);
  EXPECT_EQ(hud->superview(), nullptr);
}

}  // namespace
}  // namespace qx::ui::test
