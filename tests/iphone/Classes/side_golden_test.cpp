// The side screens painted to PNG and compared with the checked-in pictures: the password
// retrieval screen counting down, the side menu with its profile, the learning slider with
// its left side open, the personal centre with its profile and the about page. Set QX_UPDATE_GOLDEN=1 to rewrite them after an intended change.
#include <cstdlib>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/LeftVC.h"
#include "iphone/Classes/QXAboutController.h"
#include "iphone/Classes/QXMailViewController.h"
#include "iphone/Classes/QXPersonController.h"
#include "iphone/Classes/QXSliderBrowseController.h"
#include "iphone/Classes/SliderViewController.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/MainFrameTest.h"
#include "tests/iphone/Classes/goldentest.h"
#include "tests/support/viewgolden.h"

namespace {

using namespace qx::ui;

using goldentest::ExpectMatchesGolden;

class SideGoldenTest : public shell_test::MainFrameTest {};

TEST_F(SideGoldenTest, RetrievalScreenCountingDown) {
  Launch();
  ASSERT_NE(nullptr, Login());
  // Opens the retrieval screen from the login screen. `TopAs` below gives null if some other
  // screen is on top, which stops the test before the fields are used.
  Login()->findPasswordPressed();
  UITestDriver::advance(1);
  auto* mail = TopAs<QXMailViewController>();
  ASSERT_NE(nullptr, mail);
  mail->mailTextField->setText("E-1024");
  mail->phoneTextField->setText("13800000000");
  UITestDriver::tap(mail->rightBtn.get());
  // The countdown runs on virtual time, so five seconds after the tap it shows the same remaining
  // value on every run. Another step here would need a new golden.
  UITestDriver::advance(5);
  ExpectMatchesGolden(*Nav()->view(), "side_retrieval.png");
}

TEST_F(SideGoldenTest, SideMenuWithProfile) {
  ASSERT_TRUE(SignIn());
  // The profile reply is set before the menu is made, so the menu's own request finds it.
  server_.SetReply("600", "<root no='600' errno='0'><item title='工程师' fullname='林 小明'"
                          " department='研发' position='开发' rank='7' credit='45' studyrecord='3'"
                          " positioncoursecount='150'/></root>");
  auto center = std::make_shared<QXNavigationController>(ViewController::make<QXSliderBrowseController>());
  auto menu = ViewController::make<LeftVC>();
  auto drawer = std::make_shared<DrawerController>(center, menu);
  Nav()->pushViewController(drawer, false);
  // Opened without animation, so the menu is in place at once and the waits below are only for its
  // data.
  drawer->openDrawerSide(DrawerSide::Left, false);
  // `isDataLoad` shows that a profile came in and `isUpdating` that no refresh is under way;
  // either alone could let a half-filled menu be painted. The limit is 10 seconds.
  ASSERT_TRUE(UITestDriver::waitUntil([&menu] { return menu->isDataLoad && !menu->isUpdating(); }, 10));
  UITestDriver::advance(1);
  // Only the menu's view is painted, so changes to the centre screen do not touch this golden.
  ExpectMatchesGolden(*menu->view(), "side_menu.png");
}

TEST_F(SideGoldenTest, SliderWithItsLeftSideOpen) {
  Launch();
  auto slider = ViewController::make<SliderViewController>();
  // A plain controller with one label stands in as the left side, so the picture tests the
  // slider's placing of it and not the real menu's content.
  auto left = ViewController::make<ViewController>();
  left->view()->setBackgroundColor(Color::rgb255(52, 58, 72));
  auto label = View::make<Label>(Rect(20, 80, 200, 30));
  label->setText("学习菜单");
  label->setTextColor(Color::whiteColor());
  label->setBackgroundColor(Color::clear());
  left->view()->addSubview(label);
  // The left side and the flag are set before the push, so they are there when the slider's view
  // comes on screen.
  slider->LeftVC = left;
  slider->setFlag("course");
  Nav()->pushViewController(slider, false);
  UITestDriver::advance(0.5);
  slider->showLeftViewController();
  UITestDriver::advance(1);
  // Checks the slider's own state first, so a side that did not open fails here and not as a
  // picture difference.
  ASSERT_TRUE(slider->showingLeft);
  ExpectMatchesGolden(*slider->view(), "side_slider_left.png");
}

TEST_F(SideGoldenTest, PersonalCentreWithProfile) {
  // Set before signing in, unlike in the side menu test, so that a profile request made at any
  // point from sign-in on gets this reply.
  server_.SetReply("600", "<root no='600' errno='0'><item title='工程师' fullname='林 小明'"
                          " department='研发' position='开发' rank='7' credit='45' studyrecord='3'"
                          " positioncoursecount='150'/></root>");
  ASSERT_TRUE(SignIn());
  ASSERT_NE(nullptr, Main());
  Main()->setSelectedViewController(Main()->mycenterController.get());
  UITestDriver::advance(1);
  // The tab holds a navigation controller, and the personal centre is the first screen in its
  // stack. The cast gives null if that screen is of another type.
  auto* centre = dynamic_cast<QXPersonController*>(Main()->mycenterController->viewControllers()[0].get());
  ASSERT_NE(nullptr, centre);
  QXMyInfo* info = QXMyInfo::GetInstance();
  // The profile model is a shared instance with its own request, so both it and the screen must be
  // idle before painting.
  ASSERT_TRUE(UITestDriver::waitUntil([centre, info] { return !centre->isUpdating() && !info->IsRunning(); }, 10));
  UITestDriver::advance(1);
  ExpectMatchesGolden(*Main()->view(), "side_centre.png");
}

TEST_F(SideGoldenTest, AboutPage) {
  Launch();
  auto about = ViewController::make<QXAboutController>();
  Nav()->setNavigationBarHidden(false, false);  // as under the settings screen
  Nav()->pushViewController(about, false);
  UITestDriver::advance(1);
  // The navigation controller's view is painted, not the page's alone, so the bar shown above is
  // part of the golden.
  ExpectMatchesGolden(*Nav()->view(), "side_about.png");
}

}  // namespace
