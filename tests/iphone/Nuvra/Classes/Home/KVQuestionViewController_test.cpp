// The feedback form against the content-management test server: checks before sending,
// the escaped text, the outcome shown and the inputs kept or emptied, one post at a time,
// an outcome that arrives while the form is hidden, and the panel above the keyboard.
#include "iphone/Nuvra/Classes/Home/KVQuestionViewController.h"

#include "iphone/Nuvra/Classes/Utility/PLOV_String.h"
#include "tests/iphone/Nuvra/Classes/Home/hometest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

class KVQuestionViewControllerTest : public HomeTest {
 protected:
  std::shared_ptr<KVQuestionViewController> ShowForm() {
    auto form = ViewController::make<KVQuestionViewController>();
    form->setTitle("问题反馈");
    Show(form);
    return form;
  }
  static constexpr const char* kFeedbackCommand = "nuvracms/sysFeedback-addContent";
};

TEST_F(KVQuestionViewControllerTest, EmptyInputsSendNothing) {
  auto form = ShowForm();
  struct Case { const char* name; const char* subject; const char* text; const char* message; };
  const Case kCases[] = {
      {"no subject", "", "正文", "请填写主题！"},
      {"no text", "主题", "", "请填写内容！"},
      {"neither", "", "", "请填写主题！"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    form->titleText()->setText(c.subject);
    form->detailText()->setText(c.text);
    UITestDriver::tap(form->submitButton());
    EXPECT_EQ(c.message, TakeAlert());
    EXPECT_EQ(c.subject, form->titleText()->text());
    EXPECT_EQ(c.text, form->detailText()->text());
    EXPECT_FALSE(form->acitivityView()->isAnimating());
  }
  EXPECT_EQ(0u, cms_.RequestCount());
}

TEST_F(KVQuestionViewControllerTest, OutcomeShownAndInputsKeptOnFailure) {
  auto form = ShowForm();
  struct Case {
    const char* name;
    bool fail;
    const char* subject;
    const char* text;
    const char* sent;  // the form field "content" as it should arrive
    const char* message;
    bool emptied;
  };
  const Case kCases[] = {
      {"escaped", false, "<b>&", "a\"b'c>", "<p>#&lt;b&gt;&amp;#</p><p>a&quot;b&#39;c&gt;</p>", "提交成功！", true},
      {"blanks count as filled", false, "  ", "好", "<p>#  #</p><p>好</p>", "提交成功！", true},
      {"server error", true, "主题", "正文", "<p>#主题#</p><p>正文</p>", "提交失败！", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cms_.ClearRequests();
    cms_.ClearFaults();
    form->titleText()->setText(c.subject);
    form->detailText()->setText(c.text);
    // The reply waits, so the checks below see the post still out.
    Fault slow = c.fail ? Fault::Status(500) : Fault::Delay(400);
    slow.delay_ms = 400;
    cms_.FailCommand(kFeedbackCommand, slow);
    UITestDriver::tap(form->submitButton());
    EXPECT_FALSE(form->submitButton()->isEnabled());  // disabled while the post is out
    EXPECT_TRUE(form->acitivityView()->isAnimating());
    UITestDriver::tap(form->submitButton());          // a second tap posts nothing more
    EXPECT_EQ(c.message, TakeAlert());
    ASSERT_EQ(1u, cms_.RequestCount());
    EXPECT_EQ("content=" + PLOV_String::URLEncodedString(c.sent), cms_.LastRequest().body);
    EXPECT_TRUE(form->submitButton()->isEnabled());
    EXPECT_FALSE(form->acitivityView()->isAnimating());
    EXPECT_EQ(c.emptied ? "" : c.subject, form->titleText()->text());
    EXPECT_EQ(c.emptied ? "" : c.text, form->detailText()->text());
  }
}

TEST_F(KVQuestionViewControllerTest, OutcomeWhileHiddenEndsTheSubmission) {
  auto form = ShowForm();
  form->titleText()->setText("主题");
  form->detailText()->setText("正文");
  cms_.FailCommand(kFeedbackCommand, Fault::Delay(400));  // still out while the checks run
  UITestDriver::tap(form->submitButton());
  nav_->pushViewController(ViewController::make<ViewController>(), false);
  UITestDriver::settle();
  // Another client's notice is not this form's outcome.
  NuvraPlatform::sharePlatform()->sendFeedbackNotificationStatus(false, 9999);
  EXPECT_TRUE(form->acitivityView()->isAnimating());
  EXPECT_EQ("提交成功！", TakeAlert());
  EXPECT_FALSE(form->acitivityView()->isAnimating());
  EXPECT_TRUE(form->submitButton()->isEnabled());
  EXPECT_EQ(0, form->pendingPost());
}

TEST_F(KVQuestionViewControllerTest, PanelMovesAboveTheKeyboard) {
  struct Case { const char* name; double window; double up; };
  const Case kCases[] = {{"568-point window", 568, 73}, {"480-point window", 480, -12}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WindowHeight(c.window);
    auto form = ShowForm();
    UITestDriver::tap(form->titleText());
    ASSERT_TRUE(form->titleText()->isFirstResponder());
    UITestDriver::advance(0.25);
    EXPECT_EQ(175, form->bgView()->frame().y());  // not before 0.3 s
    UITestDriver::advance(0.1);
    EXPECT_EQ(Rect(0, c.up, 320, 185), form->bgView()->frame());
    form->hideKeyboard();
    UITestDriver::advance(0.35);
    EXPECT_EQ(Rect(0, 175, 320, 185), form->bgView()->frame());
  }
}

}  // namespace
}  // namespace qx::test
