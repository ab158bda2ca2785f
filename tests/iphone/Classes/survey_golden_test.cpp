// The survey answering screen painted to PNG and compared with the checked-in pictures: a
// single-choice question with an option chosen, and the text question with its counter red
// past the limit. Set QX_UPDATE_GOLDEN=1 to rewrite them after an intended change.
#include <cstdlib>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/QXSurveyControl.h"
#include "libs/business_model/assessment/qxsurvey.h"
#include "platform/ui/renderer.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/goldentest.h"
#include "tests/iphone/Classes/liststest.h"
#include "tests/support/viewgolden.h"

namespace {

using namespace qx::ui;

using goldentest::ExpectMatchesGolden;

using SurveyGoldenTest = liststest::ListsTest;

TEST_F(SurveyGoldenTest, ChoiceAndTextQuestionsMatchTheirGoldens) {
  qx::test::TempDir dir;
  auto s = ViewController::make<QXSurveyControl>();
  s->OpenSurvey("满意度调查", "S1");
  // The application's own navigation controller, as the screen is shown in it.
  auto nav = std::make_shared<QXNavigationController>(s);
  window_->setRootViewController(nav);
  ASSERT_TRUE(Wait([&] { return s->isDataReady; }));
  s->didSelectRowAtIndexPath(*s->table(), IndexPath(0, 1));
  UITestDriver::advance(2);
  ExpectMatchesGolden(*window_, "survey_single_chosen.png", dir);

  for (int i = 0; i < 3; ++i) {
    s->didSelectRowAtIndexPath(*s->table(), IndexPath(0, 0));
    s->nextQ();
  }
  UITestDriver::advance(2);
  ASSERT_TRUE(s->answerView && s->answerView->becomeFirstResponder());
  ASSERT_TRUE(UITestDriver::type(std::string(195, 'x') + "停电检修前验电"));
  s->hidenKeyboard();
  UITestDriver::advance(2);
  ASSERT_TRUE(s->isBeyond);
  ExpectMatchesGolden(*window_, "survey_text_beyond.png", dir);
  window_->setRootViewController(nav_);
  UITestDriver::advance(1);
}

}  // namespace
