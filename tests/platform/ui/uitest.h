// Shared fixture of the UI core tests: a clean loop on virtual time, a fresh application and
// the default phone screen.
#pragma once
#include "platform/foundation/clock.h"
#include "platform/ui/ui.h"
#include "tests/support/testenv.h"

namespace qx::ui::test {

class UITest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    Application::shared().reset();
    Screen::reset();
    Device::reset();
  }
  void TearDown() override {
    Application::shared().reset();
    LoopTest::TearDown();
  }
  /// A visible key window of the screen's size with a white background.
  std::shared_ptr<Window> ShowWindow() {
    auto w = View::make<Window>();
    w->setBackgroundColor(Color::whiteColor());
    w->makeKeyAndVisible();
    return w;
  }
};

}  // namespace qx::ui::test
