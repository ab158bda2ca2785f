// Pictures of the standard controls, checked on their pixels at scale 2: an alert and an
// action sheet over a dimmed screen, text fields (placeholder, text with caret, secure), and
// a tab bar whose badges stay on the screen.
#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/renderer.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

// Renders the whole screen at two pixels per point and judges it by counting pixels of a colour
// class inside rectangles, with no stored reference picture. Shoot settles the UI, renders it,
// leaves a PNG behind and returns the image; Count doubles a rectangle from points to pixels and
// applies one of the colour tests. Most rectangles come from the live views, converted to window
// coordinates, so the checks follow the layout. The literals 320 and 568 are the screen size in
// points.
bool IsRed(const Color& c) { return c.r() > 0.85 && c.g() < 0.4 && c.b() < 0.4; }
bool IsBlue(const Color& c) { return c.b() > 0.8 && c.r() < 0.3; }
// The three channels must all be low, so a dimmed backdrop passes as empty only while one of its
// channels stays at 0.3 or above.
bool IsDark(const Color& c) { return c.r() < 0.3 && c.g() < 0.3 && c.b() < 0.3; }

/// Pixels of a rectangle (points) matching a test.
int Count(const Image& img, const Rect& r, bool (*test)(const Color&)) {
  int n = 0;
  // The ends are exclusive and fractions are cut off: a width of 320 points scans pixels 0 to 639.
  // Nothing clips the rectangle to the image, so callers must pass one that lies on it.
  for (int y = static_cast<int>(r.minY() * 2); y < static_cast<int>(r.maxY() * 2); ++y)
    for (int x = static_cast<int>(r.minX() * 2); x < static_cast<int>(r.maxX() * 2); ++x)
      if (test(img.pixelAt(x, y))) ++n;
  return n;
}

class LooksTest : public ControllerTest {
 protected:
  ImagePtr Shoot(const std::string& name) {
    UITestDriver::settle();
    ImagePtr img = RenderScreen(2);
    std::string path = std::string(QX_BINARY_DIR) + "/uictl_" + name + ".png";
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A null image
    // fails here without being dereferenced, and the callers stop on it themselves.
    EXPECT_TRUE(img && img->writePng(path)) << path;
    return img;
  }
};

TEST_F(LooksTest, AlertAndSheetSitOverADimmedScreen) {
  auto alert = AlertView::create("提示", "确定要退出登录吗?退出后不会删除任何历史数据。", "取消", {"确定"});
  alert->show();
  ImagePtr img = Shoot("alert");
  ASSERT_NE(img, nullptr);
  Rect box = alert->convertRectTo(alert->bounds(), nullptr);
  // pixelAt takes pixels, not points: (10, 10) is the point (5, 5), in the corner away from the
  // box.
  EXPECT_LT(img->pixelAt(10, 10).r(), 0.8) << "the screen behind is dimmed";
  EXPECT_GT(Count(*img, Rect(box.minX(), box.minY(), box.width(), 40), IsDark), 0) << "title";
  EXPECT_EQ(Count(*img, Rect(0, 0, 320, box.minY()), IsDark), 0) << "no text above the box";
  EXPECT_EQ(Count(*img, Rect(0, box.maxY(), 320, 568 - box.maxY()), IsDark), 0) << "no text below";
  // Two buttons: the cancel button and the one extra title passed to create.
  for (int i = 0; i < 2; ++i) {
    Rect b = alert->buttonAtIndex(i)->convertRectTo(alert->buttonAtIndex(i)->bounds(), nullptr);
    EXPECT_GT(Count(*img, b, IsBlue), 0) << "button " << i;
  }
  // Without this the alert would still be on the screen in the sheet's picture.
  ModalChoiceView::dismissAll();

  auto sheet = ActionSheet::create("选择", "取消", "删除", {"拍照", "从相册选择"});
  sheet->showInView(window.get());
  img = Shoot("sheet");
  ASSERT_NE(img, nullptr);
  Button* destructive = sheet->buttonAtIndex(sheet->destructiveButtonIndex());
  EXPECT_GT(Count(*img, destructive->convertRectTo(destructive->bounds(), nullptr), IsRed), 0);
  Button* cancel = sheet->buttonAtIndex(sheet->cancelButtonIndex());
  Rect cancelRect = cancel->convertRectTo(cancel->bounds(), nullptr);
  EXPECT_LE(cancelRect.maxY(), 568);
  EXPECT_GT(Count(*img, cancelRect, IsBlue), 0);
}

TEST_F(LooksTest, TextFieldsShowPlaceholderTextCaretAndMask) {
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  // Rows start 50 points apart and are 36 high, so 14 points separate two fields and their
  // counting rectangles never overlap.
  auto make = [&](double y, TextBorderStyle border) {
    auto f = std::make_shared<TextField>(Rect(20, y, 280, 36));
    f->setBorderStyle(border);
    root->view()->addSubview(f);
    return f;
  };
  auto empty = make(60, TextBorderStyle::RoundedRect);
  empty->setPlaceholder("请输入用户名");
  auto filled = make(110, TextBorderStyle::RoundedRect);
  filled->setText("zhangsan 张三");
  auto secure = make(160, TextBorderStyle::Line);
  secure->setSecureTextEntry(true);
  secure->setText("secret");
  // One field alone takes the focus, before the picture, so that blue pixels can be told apart as
  // its caret.
  filled->becomeFirstResponder();
  ImagePtr img = Shoot("textfields");
  ASSERT_NE(img, nullptr);
  // Cuts 2 points off each side so the border is not counted: 280 by 36 becomes 276 by 32. The
  // frame is used unconverted, which needs the root view to start at the screen's origin.
  auto inner = [](const std::shared_ptr<TextField>& f) {
    Rect r = f->frame();
    return Rect(r.minX() + 2, r.minY() + 2, r.width() - 4, r.height() - 4);
  };
  // The range 0.5 to 0.85 cannot overlap IsDark, which ends at 0.3. The lambda captures nothing,
  // so it converts to the function pointer Count takes.
  auto grey = [](const Color& c) { return c.r() < 0.85 && c.r() > 0.5 && std::abs(c.r() - c.g()) < 0.1; };
  EXPECT_GT(Count(*img, inner(empty), grey), 100) << "the placeholder is grey";
  EXPECT_EQ(Count(*img, inner(empty), IsDark), 0) << "and nothing in it is text-black";
  EXPECT_GT(Count(*img, inner(filled), IsDark), 100);
  EXPECT_GT(Count(*img, inner(filled), IsBlue), 20) << "the caret of the field being edited";
  EXPECT_EQ(Count(*img, inner(secure), IsBlue), 0) << "no caret where nobody edits";
  EXPECT_GT(Count(*img, inner(secure), IsDark), 100) << "the mask is drawn";
  EXPECT_EQ(DumpViewTree(*window).find("secret"), std::string::npos) << "the dump shows the mask only";
}

TEST_F(LooksTest, TabBarBadgesStayOnTheScreen) {
  auto tab = std::make_shared<TabBarController>();
  std::vector<ViewControllerPtr> vcs;
  const char* titles[] = {"首页", "消息", "发现", "我"};
  const char* badges[] = {"", "3", "99+", "new"};
  for (int i = 0; i < 4; ++i) {
    auto vc = std::make_shared<ViewController>();
    vc->tabBarItem().setTitle(titles[i]);
    vc->tabBarItem().setBadgeValue(badges[i]);
    vcs.push_back(vc);
  }
  tab->setViewControllers(vcs);
  window->setRootViewController(tab);
  ImagePtr img = Shoot("tabbar");
  ASSERT_NE(img, nullptr);
  Rect bar = tab->tabBar()->convertRectTo(tab->tabBar()->bounds(), nullptr);
  EXPECT_EQ(bar.maxY(), 568);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(titles[i]);
    // Four tabs share 320 points, 80 each; the last cell spans 240 to 320.
    Rect cell(bar.minX() + i * 80, bar.minY(), 80, bar.height());
    // Comparing two booleans checks both directions: a missing badge fails, and so does red in a
    // cell whose tab has no badge text.
    EXPECT_EQ(Count(*img, cell, IsRed) > 0, badges[i][0] != '\0');
  }
  // The last badge ends with its rounded cap before the screen's edge.
  int y = static_cast<int>((bar.minY() + 11) * 2);
  // The scan runs left to right, so the last red pixel wins; with no red at all the value stays -1
  // and fails the first check below.
  int right = -1;
  for (int x = 0; x < img->pixelWidth(); ++x)
    if (IsRed(img->pixelAt(x, y))) right = x;
  // The third cell ends at pixel 480, so a value above 600 can only come from the last tab's
  // badge.
  EXPECT_GT(right, 600);
  // The image is 640 pixels wide, so the last red pixel is at most 637 and the two at the edge
  // stay free.
  EXPECT_LT(right, img->pixelWidth() - 2);
}

}  // namespace
}  // namespace qx::ui::test
