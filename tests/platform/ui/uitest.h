// Shared fixture of the UI core tests: a clean loop on virtual time, a fresh application and
// the default phone screen.
#pragma once
#include <cstdlib>
#include <string>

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

/// Compares a rendered picture with tests/golden/<name> at scale 2. Small anti-aliasing
/// differences between cairo or FreeType builds pass; a moved or missing element does not.
/// QX_UPDATE_GOLDEN=1 rewrites the golden first (after an intended change).
inline void ExpectMatchesGolden(const Image& img, const std::string& name) {
  std::string golden = qx::test::SourceDir() + "/tests/golden/" + name;
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(img.writePng(golden));
  }
  ImagePtr want = Image::fromFile(golden, 2);
  ASSERT_TRUE(want) << "missing golden " << golden;
  PngDiff d = CompareImages(img, *want, 40);
  EXPECT_TRUE(d.ok(0.005)) << name << ": " << d.error << " differing=" << d.differing << " of "
                           << d.total;
}

}  // namespace qx::ui::test
