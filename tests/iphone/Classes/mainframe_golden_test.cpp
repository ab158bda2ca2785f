// The main frame painted to PNG and compared with the checked-in pictures: the home tab with
// banner, shortcuts, notice and sections; the open drawer menu; the tab bar. Set
// QX_UPDATE_GOLDEN=1 to rewrite them after an intended change.
#include <cstdlib>

#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/MainFrameTest.h"
#include "tests/iphone/Classes/goldentest.h"
#include "tests/support/viewgolden.h"

namespace {

using namespace qx::ui;

const char* kHomeReply =
    "<root no=\"201\" errno=\"0\">"
    "<item type=\"news\" id=\"n1\" title=\"年终安全生产培训开始报名\" categoryid=\"n\" categoryname=\"要闻\"/>"
    "<item type=\"news\" id=\"n2\" title=\"新版学习平台上线\" categoryid=\"n\" categoryname=\"要闻\"/>"
    "<item type=\"course\" id=\"c1\" title=\"领导力基础\" categoryid=\"k1\" categoryname=\"管理\"/>"
    "<item type=\"course\" id=\"c2\" title=\"高效会议\" categoryid=\"k1\" categoryname=\"管理\"/>"
    "<item type=\"course\" id=\"c3\" title=\"团队协作\" categoryid=\"k1\" categoryname=\"管理\"/>"
    "<item type=\"course\" id=\"c4\" title=\"数据分析\" categoryid=\"k2\" categoryname=\"技术\"/>"
    "<item type=\"train\" id=\"t1\" title=\"新员工培训\"/>"
    "<item type=\"survey\" id=\"s1\" title=\"调查\" count=\"2\"/>"
    "</root>";

// Renders `view`, rewrites the golden when asked, and compares within anti-aliasing noise.
using goldentest::ExpectMatchesGolden;

class MainFrameGoldenTest : public shell_test::MainFrameTest {};

TEST_F(MainFrameGoldenTest, HomeTabDrawerAndTabBarMatchTheirGoldens) {
  server_.SetReply("201", kHomeReply);
  ASSERT_TRUE(SignIn());
  QXGetRecommendControl* home = ShowHome();
  ASSERT_NE(nullptr, home);
  UITestDriver::advance(1);
  qx::test::TempDir dir;
  ExpectMatchesGolden(*Main()->view(), "mainframe_home.png", dir);
  ExpectMatchesGolden(*Main()->tabBar(), "mainframe_tabbar.png", dir);
  Drawer()->openDrawerSide(DrawerSide::Left, false);
  UITestDriver::advance(1);
  ExpectMatchesGolden(*Drawer()->view(), "mainframe_drawer.png", dir);
}

}  // namespace
