// Shared fixture of the UI foundation tests: a clean loop on virtual time, a fresh
// application with one visible main window on the default phone screen, no scripted alert
// answers and no indicators left from an earlier case.
#pragma once
#include <memory>

#include "iphone/Classes/Common/tool.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/reachability.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/ui.h"
#include "tests/support/testenv.h"

namespace uifound_test {

class UIFoundTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    qx::ui::Application::shared().reset();
    qx::ui::Screen::reset();
    qx::ui::Device::reset();
    qx::ui::ClearScriptedAlertAnswers();
    qx::Reachability::ResetForTesting();
    window = qx::ui::View::make<qx::ui::Window>();
    window->setBackgroundColor(qx::ui::Color::whiteColor());
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    tool::removeAllChildView();
    tool::DisimissActivityIndicator();
    tool::CancelWait();
    tool::DismissAtEnd();
    WaitingView::WaitingStop();
    qx::ui::UITestDriver::advance(1);
    qx::ui::ClearScriptedAlertAnswers();
    qx::ui::Application::shared().reset();
    window.reset();
    LoopTest::TearDown();
  }
  std::shared_ptr<qx::ui::Window> window;
};

/// Views of a class anywhere under `root`.
inline int CountClass(const qx::ui::View& root, const char* cls) {
  int n = std::string(root.className()) == cls ? 1 : 0;
  for (const auto& s : root.subviews()) n += CountClass(*s, cls);
  return n;
}

}  // namespace uifound_test
