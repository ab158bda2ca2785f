// The settings list painted to PNG and compared with the checked-in picture: the three
// switches, the player's values, the password and cache rows and the version. Set
// QX_UPDATE_GOLDEN=1 to rewrite it after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXSettingControl.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;

class SettingsGoldenTest : public shell_test::MainFrameTest {};

TEST_F(SettingsGoldenTest, SettingsList) {
  ASSERT_TRUE(SignIn());
  QXSettings* st = QXSettings::GetInstance();
  st->SetShake(1);
  st->SetAutoLogin(0);
  st->SetAutoLoadMore(1);
  st->SetBufTime(60);
  st->SetPlayMode(2);
  st->SetFullScreenMode(1);
  auto s = ViewController::make<QXSettingControl>();
  s->setTitle("设置");
  Nav()->pushViewController(s, false);
  UITestDriver::advance(1);
  ASSERT_EQ(4, s->tableViews->numberOfSections());

  qx::test::TempDir dir;
  const std::string golden = qx::test::SourceDir() + "/tests/golden/settings_list.png";
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(RenderViewToPng(*Nav()->view(), golden, 1));
  }
  ASSERT_TRUE(RenderViewToPng(*Nav()->view(), dir / "now.png", 1));
  PngDiff d = ComparePng(dir / "now.png", golden, 40);
  EXPECT_TRUE(d.ok(0.005)) << d.error << " differing=" << d.differing << " of " << d.total;
}

}  // namespace
