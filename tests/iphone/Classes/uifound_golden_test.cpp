// A small screen of the UI foundation's pieces with Chinese text (bar title, a grouped row,
// the empty-list text, the loading box) painted to PNG and compared with the checked-in
// picture. Set QX_UPDATE_GOLDEN=1 to rewrite it after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXViewController.h"
#include "iphone/Classes/UITableViewCellHelpper.h"
#include "tests/iphone/Classes/uifoundtest.h"

namespace uifound_test {
namespace {

using namespace qx::ui;

using UIFoundGoldenTest = UIFoundTest;

std::shared_ptr<View> SmallScreen() {
  auto root = View::make<View>(Rect(0, 0, 320, 360));
  root->setBackgroundColor(Color::rgb255(240, 240, 240));

  auto bar = View::make<View>(Rect(0, 0, 320, 44));
  bar->setBackgroundColor(Color::whiteColor());
  auto title = View::make<Label>(Rect(60, 0, 200, 44));
  title->setText("我的课程");
  title->setTextAlignment(TextAlignment::Center);
  title->setTextColor(QXViewController::TitleRed());
  title->setFont(Font::systemFont(20));
  bar->addSubview(title);
  root->addSubview(bar);

  auto row = backViewFrame(Rect(10, 56, 300, 44), Rect(0, 0, 300, 44), Color::whiteColor(), true);
  auto text = View::make<Label>(Rect(12, 0, 276, 44));
  text->setText("安全生产培训（第二期）");
  text->setFont(Font::systemFont(15));
  row->addSubview(text);
  root->addSubview(row);

  auto list = View::make<View>(Rect(0, 110, 320, 150));
  root->addSubview(list);
  list->addSubview(tool::generatePlaceholderView(false, list.get()));
  auto panel = View::make<View>(Rect(0, 200, 320, 160));
  root->addSubview(panel);
  tool::ShowLoadingView(panel.get());
  tool::stopAnimating();
  return root;
}

TEST_F(UIFoundGoldenTest, SmallScreenWithChineseTextMatchesItsGolden) {
  std::string golden = qx::test::SourceDir() + "/tests/golden/uifound_screen.png";
  auto root = SmallScreen();
  ImagePtr img = RenderView(*root, 2);
  ASSERT_TRUE(img);
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(img->writePng(golden));
  }
  qx::test::TempDir dir;
  ASSERT_TRUE(RenderViewToPng(*root, dir / "now.png", 2));
  // Anti-aliasing may differ between cairo or FreeType builds; a moved or missing element
  // may not.
  PngDiff d = ComparePng(dir / "now.png", golden, 40);
  EXPECT_TRUE(d.ok(0.005)) << d.error << " differing=" << d.differing << " of " << d.total;
  // The comparison notices a change of text.
  root->subviews()[1]->subviews()[1]->setHidden(true);
  ASSERT_TRUE(RenderViewToPng(*root, dir / "changed.png", 2));
  EXPECT_FALSE(ComparePng(dir / "changed.png", golden, 40).ok(0.005));
}

}  // namespace
}  // namespace uifound_test
