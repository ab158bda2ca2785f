// About page: the version badge is as wide as its text plus 40 points, centred on the screen.
#include "iphone/Classes/QXAboutController.h"

#include <cmath>

#include "iphone/Classes/QXAppShell.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;
using shell_test::MainFrameTest;

class AboutTest : public MainFrameTest {};

TEST_F(AboutTest, BadgeFollowsTheVersionText) {
  Launch();
  auto about = ViewController::make<QXAboutController>();
  Nav()->pushViewController(about, false);
  UITestDriver::advance(1);
  ASSERT_NE(nullptr, about->badgeView);
  EXPECT_EQ("2.1.6", std::string(QuorbelShortVersionString()));
  EXPECT_EQ("V2.1.6", about->versionLabel->text());
  // The width is rounded up to whole points, and the label and the badge are both checked against
  // this one value.
  const double text = std::ceil(Font::boldSystemFont(16).widthOf("V2.1.6"));
  const Rect badge = about->badgeView->frame();
  EXPECT_EQ(text + 40, badge.size.width);
  EXPECT_EQ(25, badge.size.height);
  // For a text 50 points wide the badge is 90 wide and starts at (320 - 90) / 2 = 115.
  EXPECT_EQ((320 - badge.size.width) / 2, badge.origin.x);
  EXPECT_EQ(text, about->versionLabel->frame().size.width);
  // Of the 40 extra points, 18 lie to the left of the text and the other 22 to its right.
  EXPECT_EQ(18, about->versionLabel->frame().origin.x);
  ImagePtr picture = about->badgeView->image();
  ASSERT_NE(nullptr, picture);
  // At scale 2 the height of 25 points is 50 pixels.
  EXPECT_EQ(2, picture->scale());
  EXPECT_EQ(25, picture->size().height);
  // Calls the drawing function directly with two widths far apart, so the result does not depend
  // on the version text.
  for (double w : {60.0, 200.0}) {
    ImagePtr wider = QXAboutController::BadgeImage(w);
    EXPECT_EQ(w, wider->size().width);
    EXPECT_EQ(25, wider->size().height) << "wider, never taller";
  }
}

}  // namespace
