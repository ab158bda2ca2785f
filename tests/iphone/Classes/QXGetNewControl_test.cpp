// The new-content screen against the loopback server: an exam opens its introduction with
// the derived texts and the screen leaves the stack; back during the request cancels it;
// a gone screen leaves the shared handler without a listener.
#include "iphone/Classes/QXGetNewControl.h"

#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "libs/business_model/content/qxnewcontent.h"
#include "platform/foundation/bundle.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;

class NewContentTest : public shell_test::MainFrameTest {
 protected:
  std::shared_ptr<QXGetNewControl> Open(const char* type, const char* id) {
    auto screen = ViewController::make<QXGetNewControl>();
    screen->sType = type;
    screen->sId = id;
    Nav()->pushViewController(screen, false);
    return screen;
  }
  bool Contains(const ViewController* vc) {
    for (const auto& v : Nav()->viewControllers())
      if (v.get() == vc) return true;
    return false;
  }
};

TEST_F(NewContentTest, ExamOpensItsIntroductionAndTheScreenLeaves) {
  ASSERT_TRUE(SignIn());
  server_.SetReply("230", "<root no=\"230\" errno=\"0\"><first tx_type=\"exam\" id=\"e-1\" title=\"年终考试\""
                          " requirecount=\"3\" uncompletecount=\"1\" duration=\"30\"/></root>");
  auto screen = Open("exam", "e-1");
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return TopAs<QXIntrodocutionViewController>() != nullptr; }, 20));
  UITestDriver::advance(1);
  auto* intro = TopAs<QXIntrodocutionViewController>();
  EXPECT_EQ("exam", intro->itemDic["type"]);
  EXPECT_EQ("2", intro->itemDic["completecount"]);
  EXPECT_EQ("1800", intro->itemDic["remaintime"]);
  EXPECT_EQ("年终考试", intro->itemDic["title"]);
  // The page names itself after its kind once built.
  EXPECT_EQ(qx::LocalizedString("exam") + qx::LocalizedString("detail"), intro->title());
  EXPECT_FALSE(Contains(screen.get())) << "the new-content screen left the stack";
}

TEST_F(NewContentTest, BackDuringTheRequestCancelsItAndStoresZero) {
  ASSERT_TRUE(SignIn());
  server_.FailCommand("230", qx::test::Fault::Silence());
  auto screen = Open("exam", "e-1");
  ASSERT_TRUE(QXGetNewContent::GetInstance()->IsRunning());
  screen->clickLeftButton();
  EXPECT_FALSE(QXGetNewContent::GetInstance()->IsRunning());
  EXPECT_EQ("0", qx::UserDefaults::Standard().GetString("OpenPush"));
  server_.ReleaseSilent();
  UITestDriver::advance(1);
  EXPECT_FALSE(Contains(screen.get()));
}

TEST_F(NewContentTest, EmptyReplySaysInexistenceAndAGoneScreenIsDetached) {
  ASSERT_TRUE(SignIn());
  server_.SetReply("230", "<root no=\"230\" errno=\"0\"></root>");
  std::weak_ptr<QXGetNewControl> weak;
  {
    auto screen = Open("exam", "e-1");
    weak = screen;
    ASSERT_TRUE(UITestDriver::waitUntil([&] { return screen->emptyAlert() != nullptr; }, 20));
    screen->emptyAlert()->clickButtonAtIndex(0);
  }
  UITestDriver::advance(2);
  EXPECT_TRUE(weak.expired()) << "popped by the alert's button and released";
  // A new request finds no stale listener: it runs and nobody is called.
  server_.SetReply("230", "<root no=\"230\" errno=\"0\"></root>");
  EXPECT_TRUE(QXGetNewContent::GetInstance()->GetNewContent("e-1", "exam"));
  UITestDriver::advance(2);
}

}  // namespace
