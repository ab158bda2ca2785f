// Shared fixture of the column list, column page and shake screen tests: the content list
// fixture plus the category tree from the loopback server, the shake switch on, the sound
// record cleared, and helpers that shake and count the server's commands.
#pragma once
#include <string>

#include "iphone/Classes/QXShakeCurtains.h"
#include "iphone/Classes/QXSystemSound.h"
#include "libs/business_model/content/qxcategory.h"
#include "platform/ui/motion.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/liststest.h"

namespace browsetest {

struct TreeListener : IMUpdateDataListener {
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override { ++calls; result = r; }
  int calls = 0;
  int result = -100;
};

class BrowseTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    QXCategory::GetInstance()->ResetForTesting();
    QXSettings::GetInstance()->SetShake(1);
    QXSystemSound::ClearRecord();
  }
  void TearDown() override {
    QXCategory* tree = QXCategory::GetInstance();
    tree->SetListener(nullptr);
    tree->ResetForTesting();
    ListsTest::TearDown();
  }
  /// Loads the category tree from the server (200.xml, or `reply`); false when it failed.
  bool LoadTree(const std::string& reply = "") {
    if (!reply.empty()) server_.SetReply("200", reply);
    QXCategory* tree = QXCategory::GetInstance();
    TreeListener done;
    tree->SetListener(&done);
    bool ok = tree->UpdateData() && Wait([&] { return done.calls > 0; }) && done.result == 0;
    tree->SetListener(nullptr);
    return ok && tree->TopItemCount() > 0;
  }
  size_t Count(const std::string& command) const {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == command;
    return n;
  }
  /// One shake gesture: begins, and ends at once.
  static void Shake() {
    qx::ui::MotionResponder::Deliver(qx::ui::MotionResponder::Phase::Began);
    qx::ui::MotionResponder::Deliver(qx::ui::MotionResponder::Phase::Ended);
  }
  static std::string GlassSound() { return "play:" + qx::Bundle::Main().PathForResource("glass", "wav"); }
  /// The sound and the vibration of one accepted shake.
  static std::vector<std::string> OneShake() { return {GlassSound(), "vibrate"}; }
};

}  // namespace browsetest
