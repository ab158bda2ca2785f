// The renderer's pixels and tree dump, and the golden picture of a small screen with Chinese
// text. Set QX_UPDATE_GOLDEN=1 to rewrite the golden after an intended change.
#include <cairo.h>

#include <cstdlib>

#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

// View trees are built in memory, rendered to images without being shown on a window, and judged
// by single pixels, by the extent of dark ink, by a text dump or against a stored picture.
// GoldenScreen builds the composed screen for the golden test, which renders it once as it is and
// once with its title moved, to prove that the comparison can fail. The last test checks how the
// PNG comparison reports missing files and differing sizes.
class RendererTest : public UITest {};

// Channels run from 0 to 1 and each is compared separately, alpha included. The default tolerance
// of 0.02 is about 5 of 255 levels.
bool Near(const Color& c, const Color& e, double tol = 0.02) {
  return std::abs(c.r() - e.r()) <= tol && std::abs(c.g() - e.g()) <= tol && std::abs(c.b() - e.b()) <= tol &&
         std::abs(c.a() - e.a()) <= tol;
}

TEST_F(RendererTest, PaintsBackgroundsAlphaHiddenClipsAndBorders) {
  auto root = View::make<View>(Rect(0, 0, 100, 100));
  root->setBackgroundColor(Color::whiteColor());
  auto red = View::make<View>(Rect(0, 0, 50, 50));
  red->setBackgroundColor(Color::red());
  red->setBorderWidth(2);
  red->setBorderColor(Color::blue());
  // This view has the same frame as the red one and is added after it, so it would cover the red
  // if hidden views were painted.
  auto hidden = View::make<View>(Rect(0, 0, 50, 50));
  hidden->setBackgroundColor(Color::green());
  hidden->setHidden(true);
  auto faded = View::make<View>(Rect(50, 0, 50, 50));
  faded->setBackgroundColor(Color::black());
  faded->setAlpha(0.5);
  auto round = View::make<View>(Rect(0, 50, 50, 50));
  round->setBackgroundColor(Color::green());
  round->setCornerRadius(20);
  round->setClipsToBounds(true);
  // In root coordinates this child reaches from (-10, 40) to (90, 140). Unclipped, it would turn
  // both the rounded corner and the point (75, 75) green.
  auto spill = View::make<View>(Rect(-10, -10, 100, 100));  // clipped to the round parent
  spill->setBackgroundColor(Color::green());
  round->addSubview(spill);
  root->addSubview(red);
  root->addSubview(hidden);
  root->addSubview(faded);
  root->addSubview(round);

  // At scale 1 a pixel equals a point, so the table can use view coordinates directly.
  ImagePtr img = RenderView(*root, 1);
  ASSERT_TRUE(img);
  struct Case {
    const char* name;
    int x, y;
    Color expect;
  };
  // The corner probe (1, 98) is (1, 48) inside the rounded view. The corner's circle is centred at
  // (20, 30) there, about 26 away and beyond the radius of 20, so the white root shows. The border
  // probe at x 0 lies in the 2-point border drawn inside the left edge.
  const Case kCases[] = {
      {"red fill", 25, 25, Color::red()},
      {"border inside the bounds", 0, 25, Color::blue()},
      {"half black over white", 75, 25, Color::white(0.5)},
      {"rounded corner shows the parent", 1, 98, Color::whiteColor()},
      {"inside the rounded view", 25, 75, Color::green()},
      {"clipped child outside its parent", 75, 75, Color::whiteColor()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Color got = img->pixelAt(c.x, c.y);
    EXPECT_TRUE(Near(got, c.expect, 0.03)) << got.toString() << " vs " << c.expect.toString();
  }
}

TEST_F(RendererTest, ScaleMultipliesPixels) {
  auto v = View::make<View>(Rect(0, 0, 10, 20));
  ImagePtr img = RenderView(*v, 2);
  EXPECT_EQ(img->pixelWidth(), 20);
  EXPECT_EQ(img->pixelHeight(), 40);
  // The scale changes only the pixel count; the size in points stays that of the view.
  EXPECT_EQ(img->size(), Size(10, 20));
}

TEST_F(RendererTest, LabelTextLandsWhereItsAlignmentSays) {
  struct Case {
    TextAlignment align;
    double inkFrom, inkTo;  // fraction of the width where ink must appear
  };
  // Two full-width characters at 20 points take about 40 of the 200 points. The ranges, such as 60
  // to 140 for centred text, leave slack but still tell the three alignments apart.
  const Case kCases[] = {{TextAlignment::Left, 0, 0.4}, {TextAlignment::Center, 0.3, 0.7},
                         {TextAlignment::Right, 0.6, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.align));
    auto label = View::make<Label>(Rect(0, 0, 200, 30));
    label->setBackgroundColor(Color::whiteColor());
    label->setText("中文");
    label->setFont(Font::systemFont(20));
    label->setTextAlignment(c.align);
    ImagePtr img = RenderView(*label, 1);
    // Both start values lie outside the image. If no dark pixel is found, maxX stays -1 and the
    // assertion below stops the test before the ranges are checked.
    int minX = 1000, maxX = -1;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 200; ++x)
        if (img->pixelAt(x, y).r() < 0.5) minX = std::min(minX, x), maxX = std::max(maxX, x);
    ASSERT_GE(maxX, 0) << "no ink: the CJK face did not draw";
    EXPECT_GE(minX, c.inkFrom * 200 - 1);
    EXPECT_LE(maxX, c.inkTo * 200 + 1);
    // The ink is compared with the measured text width; 4 pixels allow for the blank margins that
    // belong to the glyphs.
    EXPECT_NEAR(maxX - minX, Font::systemFont(20).widthOf("中文"), 4);
  }
}

TEST_F(RendererTest, DumpIsOneStableLinePerView) {
  auto w = View::make<Window>(Rect(0, 0, 320, 480));
  auto label = View::make<Label>(Rect(10, 20.5, 300, 21));
  // The line break and the quotes must come out escaped, or this label would spill over several
  // lines of the dump.
  label->setText("你好\n\"x\"");
  label->setTag(3);
  auto button = std::make_shared<Button>(Rect(10, 60, 80, 44));
  button->setTitle("OK");
  // A title for another state must not appear in the dump, which shows the current one.
  button->setTitle("按下", StateHighlighted);
  auto faded = View::make<ImageView>(Rect(0, 0, 1, 1));
  faded->setAlpha(0.25);
  w->addSubview(label);
  w->addSubview(button);
  button->addSubview(faded);
  // Children are indented by two spaces per level. Tag and alpha are printed only where they were
  // set, and the window reads as hidden because it was never shown.
  EXPECT_EQ(DumpViewTree(*w),
            "Window (0,0,320,480) hidden\n"
            "  Label (10,20.5,300,21) \"你好\\n\\\"x\\\"\" tag=3\n"
            "  Button (10,60,80,44) \"OK\"\n"
            "    ImageView (0,0,1,1) alpha=0.25\n");
}

// A small screen: title with Chinese text, a rounded bordered button with an image, a picture.
std::shared_ptr<View> GoldenScreen() {
  auto root = View::make<View>(Rect(0, 0, 200, 150));
  root->setBackgroundColor(Color::rgb255(240, 240, 240));
  auto title = View::make<Label>(Rect(10, 10, 180, 24));
  title->setText("学习中心 Quorbel");
  title->setFont(Font::boldSystemFont(16));
  title->setTextColor(Color::rgb255(200, 21, 45));
  title->setTextAlignment(TextAlignment::Center);
  // The title must stay the first subview, because the golden test moves it through index 0.
  root->addSubview(title);

  auto body = View::make<Label>(Rect(10, 38, 120, 40));
  body->setText("这是一段需要换行显示的中文说明文字");
  body->setFont(Font::systemFont(12));
  // Seventeen characters at 12 points need about 204 points, more than the 120 available, so the
  // text has to wrap onto the second line.
  body->setNumberOfLines(2);
  root->addSubview(body);

  // A 16x16 picture: a blue disc on yellow, drawn here so no binary fixture is needed.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0.85, 0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0.3, 0.9);
  cairo_arc(cr, 16, 16, 10, 0, 6.2832);
  cairo_fill(cr);
  cairo_destroy(cr);
  // At scale 2 the 32 pixels become 16 points. The surface is handed to the image here, so unlike
  // the drawing context it is not destroyed in this function.
  ImagePtr pic = Image::adoptSurface(s, 2);

  auto image = View::make<ImageView>(Rect(140, 40, 48, 36));
  image->setImage(pic);
  // The square picture grows by the smaller of 48 / 16 and 36 / 16, to 36 x 36, and leaves 6
  // points free on either side.
  image->setContentMode(ContentMode::ScaleAspectFit);
  image->setBorderWidth(1);
  image->setBorderColor(Color::gray());
  root->addSubview(image);

  auto button = std::make_shared<Button>(Rect(30, 95, 140, 40));
  button->setBackgroundColor(Color::rgb255(204, 15, 48));
  button->setCornerRadius(8);
  button->setBorderWidth(2);
  button->setBorderColor(Color::rgb255(120, 0, 20));
  button->setTitle("开始学习");
  button->setImage(pic);
  button->titleLabel()->setFont(Font::systemFont(15));
  root->addSubview(button);
  return root;
}

TEST_F(RendererTest, SmallScreenMatchesItsGolden) {
  auto root = GoldenScreen();
  ImagePtr img = RenderView(*root, 2);
  ASSERT_TRUE(img);
  ExpectMatchesGolden(*img, "ui_core_screen.png");
  // The golden is loaded at the scale the screen was rendered at, so the two images agree in
  // points as well as in pixels.
  ImagePtr want = Image::fromFile(qx::test::SourceDir() + "/tests/golden/ui_core_screen.png", 2);
  ASSERT_TRUE(want);
  // The comparison itself catches a change: the same screen with the title moved fails.
  root->subviews()[0]->setFrame(Rect(10, 14, 180, 24));
  PngDiff moved = CompareImages(*RenderView(*root, 2), *want, 40);
  EXPECT_FALSE(moved.ok(0.005));
}

TEST_F(RendererTest, ComparePngReportsUnreadableAndMismatchedFiles) {
  qx::test::TempDir dir;
  Image::withColor(Color::red(), Size(4, 4))->writePng(dir / "a.png");
  Image::withColor(Color::red(), Size(5, 4))->writePng(dir / "b.png");
  EXPECT_FALSE(ComparePng(dir / "a.png", dir / "missing.png", 0).error.empty());
  // Two readable files of different width are reported through sameSize, and that alone must make
  // ok() false.
  PngDiff d = ComparePng(dir / "a.png", dir / "b.png", 0);
  EXPECT_FALSE(d.sameSize);
  EXPECT_FALSE(d.ok());
  EXPECT_TRUE(ComparePng(dir / "a.png", dir / "a.png", 0).ok());
}

}  // namespace
}  // namespace qx::ui::test
