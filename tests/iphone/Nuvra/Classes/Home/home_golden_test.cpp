// The home menu, the sign-in form with the keyboard up and the settings' detail level
// painted to PNG. QX_UPDATE_GOLDEN=1 rewrites the pictures.
#include <cstdlib>

#include "iphone/Nuvra/Classes/Home/KVSystemSettingViewController.h"
#include "iphone/Nuvra/Classes/Home/KVViewController.h"
#include "iphone/Nuvra/Classes/Home/UserViewController.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Nuvra/Classes/Home/hometest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

void ExpectGolden(View& view, const std::string& name) {
  std::string golden = SourceDir() + "/tests/golden/" + name;
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(RenderViewToPng(view, golden, 1));
  }
  TempDir dir;
  ASSERT_TRUE(RenderViewToPng(view, dir / "now.png", 1));
  PngDiff d = ComparePng(dir / "now.png", golden, 40);
  EXPECT_TRUE(d.ok(0.005)) << name << ": " << d.error << " differing=" << d.differing << " of " << d.total;
}

class HomeGoldenTest : public HomeTest {};

TEST_F(HomeGoldenTest, HomeMenu) {
  Show(ViewController::make<KVViewController>());
  ExpectGolden(*window_, "library_home_menu.png");
}

TEST_F(HomeGoldenTest, SignInWithKeyboard) {
  auto form = ViewController::make<UserViewController>();
  form->setTitle("用户登录");
  Show(form);
  UITestDriver::tap(form->accountText());
  UITestDriver::type("lib01");
  UITestDriver::advance(1);
  ExpectGolden(*window_, "library_sign_in_keyboard.png");
}

TEST_F(HomeGoldenTest, SettingsDetail) {
  auto s = ViewController::make<KVSystemSettingViewController>();
  s->setIsDetail(true);
  s->setTitle("流量控制");
  Show(s);
  ExpectGolden(*window_, "library_settings_detail.png");
}

}  // namespace
}  // namespace qx::test
