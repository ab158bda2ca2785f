/*
 * Clears the saved download and sign-in choices, mounts the screen under test in a navigation
 * controller, and reads the alert it raises.
 */
#include "tests/iphone/Nuvra/Classes/Home/hometest.h"

#include "platform/foundation/reachability.h"
#include "platform/foundation/userdefaults.h"

namespace qx::test {

using namespace qx::ui;

void HomeTest::SetUp() {
  LibraryTest::SetUp();
  UserDefaults::Standard().Remove("allowDownloadWithoutWifi");
  UserDefaults::Standard().Remove("account");
  UserDefaults::Standard().Remove("pass");
}

void HomeTest::TearDown() {
  // Reset before the base teardown, so that a network state set by one test does not reach the
  // next.
  Reachability::ResetForTesting();
  LibraryTest::TearDown();
}

void HomeTest::Show(const ViewControllerPtr& vc) {
  nav_ = std::make_shared<NavigationController>(vc);
  nav_->navigationBar()->setTranslucent(false);
  window_->setRootViewController(nav_);
  UITestDriver::settle();
}

AlertView* HomeTest::ShownAlert() const {
  for (ModalChoiceView* m : ModalChoiceView::visible()) {
    if (auto* a = dynamic_cast<AlertView*>(m)) return a;
  }
  return nullptr;
}

// The message is copied before dismissAll, which closes the other modal choice views too. A "" can
// also mean an alert with an empty message.
std::string HomeTest::TakeAlert(double seconds) {
  if (!RunUntil([&] { return ShownAlert() != nullptr; }, seconds)) return "";
  std::string message = ShownAlert()->message();
  ModalChoiceView::dismissAll();
  RunLoop::Main().RunPending();
  return message;
}

void HomeTest::WindowHeight(double height) {
  Screen::set(Size(320, height), 2);
  window_->setFrame(Rect(0, 0, 320, height));
}

}  // namespace qx::test
