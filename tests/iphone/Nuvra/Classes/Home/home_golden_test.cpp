// The home menu, the sign-in form with the keyboard up and the settings' detail level
// painted to PNG. QX_UPDATE_GOLDEN=1 rewrites the pictures.
#include <cstdlib>

#include "iphone/Nuvra/Classes/Home/KVSystemSettingViewController.h"
#include "iphone/Nuvra/Classes/Home/KVViewController.h"
#include "iphone/Nuvra/Classes/Home/UserViewController.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Nuvra/Classes/Home/hometest.h"
#include "tests/support/viewgolden.h"

namespace qx::test {
namespace {

using namespace qx::ui;

void ExpectGolden(View& view, const std::string& name) {
  qx::test::ExpectViewMatchesGolden(view, name);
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
