// The answering screen and the exam tab painted to PNG and compared with the checked-in
// pictures: a single-choice question with its answers shown, a text question with its
// counter, and the exam tab. Set QX_UPDATE_GOLDEN=1 to rewrite them after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXExamControl.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/examtest.h"
#include "tests/iphone/Classes/goldentest.h"
#include "tests/support/viewgolden.h"

namespace exam_test {
namespace {

using namespace qx::ui;

using goldentest::ExpectMatchesGolden;

using ExamGoldenTest = ExamScreenTest;

TEST_F(ExamGoldenTest, AnsweringScreenAndExamTabMatchTheirGoldens) {
  qx::test::TempDir dir;
  server_.SetVariant("721", "three");
  Opening o;
  auto s = Open(o);
  ASSERT_TRUE(s->isDataReady);
  UITestDriver::settle();
  TableViewCell* wrong = s->table()->cellForRowAtIndexPath(IndexPath(0, 1));
  ASSERT_NE(nullptr, wrong);
  UITestDriver::tap(wrong);
  UITestDriver::advance(2);
  ExpectMatchesGolden(*window_, "exam_single_answered.png", dir);

  s->handler()->SetCurIndex(2);
  s->UpdateView();
  UITestDriver::settle();
  ASSERT_TRUE(s->answerView && s->answerView->becomeFirstResponder());
  ASSERT_TRUE(UITestDriver::type("停电检修前必须验电并挂接地线"));
  UITestDriver::advance(2);
  ExpectMatchesGolden(*window_, "exam_text_counter.png", dir);
  nav_->popToRootViewController(false);
  UITestDriver::advance(1);

  auto tab = ViewController::make<QXExamControl>();
  tab->setTitle("考试");
  nav_->pushViewController(tab, false);
  UITestDriver::advance(2);
  ExpectMatchesGolden(*window_, "exam_tab.png", dir);
}

}  // namespace
}  // namespace exam_test
