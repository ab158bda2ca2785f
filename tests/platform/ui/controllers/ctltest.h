// Shared fixture of the controller-layer tests: virtual time, a fresh application and phone
// screen, a shown key window, and a controller that records its life cycle into a trace.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/noticeview.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/ui.h"
#include "tests/support/testenv.h"

namespace qx::ui::test {

using Trace = std::vector<std::string>;

/// Appends "<name>.<call>" for every life-cycle call, and "<name>.dealloc" when destroyed.
class TraceController : public ViewController {
 public:
  TraceController(std::string name, std::shared_ptr<Trace> trace) : name_(std::move(name)), trace_(std::move(trace)) {}
  ~TraceController() override { add("dealloc"); }
  void viewDidLoad() override { add("load"); }
  void viewWillAppear(bool) override { add("willAppear"); }
  void viewDidAppear(bool) override { add("didAppear"); }
  void viewWillDisappear(bool) override { add("willDisappear"); }
  void viewDidDisappear(bool) override { add("didDisappear"); }
  const std::string& name() const { return name_; }

 private:
  void add(const char* what) { trace_->push_back(name_ + "." + what); }
  std::string name_;
  std::shared_ptr<Trace> trace_;
};

class ControllerTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    Application::shared().reset();
    Screen::reset();
    Device::reset();
    trace = std::make_shared<Trace>();
    window = View::make<Window>();
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    ModalChoiceView::dismissAll();
    ClearScriptedAlertAnswers();
    NoticeView::hideCurrent();
    UITestDriver::advance(2);  // lets running animations end and release what they hold
    window->setRootViewController(nullptr);
    window.reset();
    Application::shared().reset();
    LoopTest::TearDown();
  }
  std::shared_ptr<TraceController> Make(const std::string& name) {
    return std::make_shared<TraceController>(name, trace);
  }
  /// The trace so far, emptied.
  Trace Take() {
    Trace t = *trace;
    trace->clear();
    return t;
  }

  std::shared_ptr<Trace> trace;
  std::shared_ptr<Window> window;
};

}  // namespace qx::ui::test
