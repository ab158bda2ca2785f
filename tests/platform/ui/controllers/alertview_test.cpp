// Alerts and action sheets: a tap answers once with the button's index and closes the own
// window; a scripted answer reaches a screen waiting in a nested run loop.
#include "platform/ui/controllers/alertview.h"

#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/textfield.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

// Shows alerts and action sheets, answers them by tap, by direct call or by a scripted answer, and
// checks the button index that comes back through the delegate and the completion. AskModally
// covers the waiting form: it runs the main loop until the completion stores a result, so its
// answer has to be scripted or posted before the call.
class AlertTest : public ControllerTest {};

// Puts all five callbacks into one list, so a comparison checks their order and their number
// together.
class Recorder : public AlertViewDelegate {
 public:
  Trace calls;
  void alertViewClickedButtonAtIndex(AlertView&, int i) override { calls.push_back("clicked " + std::to_string(i)); }
  void willPresentAlertView(AlertView&) override { calls.push_back("willPresent"); }
  void didPresentAlertView(AlertView&) override { calls.push_back("didPresent"); }
  void alertViewWillDismiss(AlertView&, int i) override { calls.push_back("willDismiss " + std::to_string(i)); }
  void alertViewDidDismiss(AlertView&, int i) override { calls.push_back("didDismiss " + std::to_string(i)); }
};

TEST_F(AlertTest, TappedButtonAnswersOnceWithItsIndex) {
  struct Case {
    const char* name;
    const char* tap;
    int index;
  };
  const Case kCases[] = {{"cancel", "取消", 0}, {"first other", "确定", 1}, {"second other", "稍后", 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    std::vector<int> answers;
    std::weak_ptr<AlertView> weak;
    {
      auto alert = AlertView::create("提示", "确定要退出吗?", "取消", {"确定", "稍后"});
      alert->setDelegate(&r);
      alert->setCompletion([&](AlertView&, int i) { answers.push_back(i); });
      alert->show();
      // Just this weak pointer outlives the block, so the test itself does not keep the shown
      // alert alive.
      weak = alert;
    }
    ASSERT_EQ(ModalChoiceView::visible().size(), 1u) << "a shown alert keeps itself alive";
    Window* w = ModalChoiceView::visible()[0]->choiceWindow();
    EXPECT_EQ(w->windowLevel(), Window::kLevelAlert);
    EXPECT_TRUE(w->isKeyWindow());
    View* button = UITestDriver::find("Button", c.tap);
    ASSERT_NE(button, nullptr);
    // A strong pointer is taken before the tap, because dismissal lets go of the alert and the
    // repeated click below still needs an object to call. It is dropped again before the expiry
    // check.
    auto alert = weak.lock();
    UITestDriver::tap(button);
    alert->clickButtonAtIndex(c.index);  // a second tap finds the alert gone
    EXPECT_EQ(answers, (std::vector<int>{c.index}));
    std::string i = std::to_string(c.index);
    EXPECT_EQ(r.calls, (Trace{"willPresent", "didPresent", "clicked " + i, "willDismiss " + i, "didDismiss " + i}));
    EXPECT_TRUE(ModalChoiceView::visible().empty());
    EXPECT_TRUE(window->isKeyWindow()) << "the main window is key again";
    alert.reset();
    EXPECT_TRUE(weak.expired()) << "a dismissed alert nobody holds is gone";
  }
}

// What a screen's modal message box does: show, then wait in a nested loop for the answer.
int AskModally(const std::string& message) {
  // -1 means no answer yet, which works because button indexes start at 0. It is also what the
  // caller gets if the wait ends unanswered.
  int result = -1;
  // With an empty cancel title no cancel button takes index 0, so "OK" is 0 and "cancel" is 1.
  auto alert = AlertView::create("", message, "", {"OK", "cancel"});
  alert->setCompletion([&result](AlertView&, int i) { result = i; });
  alert->show();
  RunLoop::Main().RunUntil([&result] { return result != -1; }, 3600);
  return result;
}

TEST_F(AlertTest, NestedLoopModalIsAnsweredByAScriptedTap) {
  // Scripted answers are used up in the order they were queued: 1 goes to the first alert and 0 to
  // the second.
  ScriptNextAlertAnswer(1);
  ScriptNextAlertAnswer(0);
  EXPECT_EQ(AskModally("first"), 1);
  EXPECT_EQ(AskModally("second"), 0);
  EXPECT_EQ(PendingScriptedAlertAnswers(), 0);
  EXPECT_TRUE(ModalChoiceView::visible().empty());

  // A test may also tap the real button from inside the nested loop.
  RunLoop::Main().Post([] { UITestDriver::tap(UITestDriver::find("Button", "cancel")); });
  // The tap was posted before the alert existed. It runs inside the nested loop, after show(), and
  // so finds the button.
  EXPECT_EQ(AskModally("third"), 1);
}

TEST_F(AlertTest, TextInputStylesGiveFieldsAndTheFirstTakesTheKeyboard) {
  auto alert = AlertView::create("登录", "", "取消", {"确定"});
  alert->setAlertViewStyle(AlertViewStyle::LoginAndPasswordInput);
  std::string typed;
  alert->setCompletion([&](AlertView& a, int) { typed = a.textFieldAtIndex(0)->text() + "/" + a.textFieldAtIndex(1)->text(); });
  alert->show();
  ASSERT_NE(alert->textFieldAtIndex(1), nullptr);
  EXPECT_EQ(alert->textFieldAtIndex(2), nullptr);
  EXPECT_TRUE(alert->textFieldAtIndex(1)->isSecureTextEntry());
  // No field has been tapped yet, so this succeeds only if showing the alert gave the first field
  // the keyboard.
  EXPECT_TRUE(UITestDriver::type("li"));
  UITestDriver::tap(alert->textFieldAtIndex(1));
  UITestDriver::type("pw");
  // Two typed characters show as two dots, while text() still returns "pw" to the completion.
  EXPECT_EQ(alert->textFieldAtIndex(1)->displayText(), "\u25CF\u25CF");
  UITestDriver::tap(UITestDriver::find("Button", "确定"));
  EXPECT_EQ(typed, "li/pw");
}

TEST_F(AlertTest, ActionSheetOrdersDestructiveOthersCancel) {
  int answer = -1;
  auto sheet = ActionSheet::create("分享到", "取消", "删除", {"微信", "微博"});
  // Indexes run 删除 0, 微信 1, 微博 2, 取消 3. Cancel comes last here and moves with the number of other
  // buttons, unlike in an alert, where it is 0.
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  sheet->setCompletion([&](ActionSheet&, int i) { answer = i; });
  sheet->showInView(window.get());
  UITestDriver::tap(UITestDriver::find("Button", "微博"));
  EXPECT_EQ(answer, 2);
  EXPECT_FALSE(sheet->isVisible());
}

}  // namespace
}  // namespace qx::ui::test
