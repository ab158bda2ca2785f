// Image, frame and dump helpers: fitting and cropping checked on the pixels of the written
// PNG, the thumbnail box sizes, the resolution-aware file loader, the frame setters and the
// indented tree dump.
#include "iphone/Classes/Common/QXImage.h"

#include "iphone/Classes/Common/UIViewFrame.h"
#include "tests/iphone/Classes/uifoundtest.h"

namespace uifound_test {
namespace {

using namespace qx::ui;

using ImageHelpersTest = UIFoundTest;

// A red picture of `size` points at scale 1.
ImagePtr Red(Size size) { return Image::withColor(Color::red(), size); }

// The margins allow for rounding in 8-bit channels: 253/255 is 0.992 and still passes as full,
// 252/255 is 0.988 and does not. Alpha is checked too, so a half-covered edge pixel does not count
// as red.
bool IsRed(const Color& c) { return c.a() > 0.99 && c.r() > 0.99 && c.g() < 0.01 && c.b() < 0.01; }

// Pixel rows/columns of the written-and-read PNG, in points (the image's scale applied).
struct Sampled {
  ImagePtr png;
  // Takes points and cuts the product down to a pixel index: at scale 2, x 24.5 becomes pixel 49.
  // Coordinates must lie inside the image.
  Color at(double x, double y) const {
    return png->pixelAt(static_cast<int>(x * png->scale()), static_cast<int>(y * png->scale()));
  }
};

// Goes through a file so that the checks see what was really encoded, alpha included. The scale is
// passed back in on reading, which keeps at() working in the same points as the source. A failed
// write is reported without stopping, so callers check png before sampling.
Sampled WriteAndRead(const ImagePtr& img, const std::string& path) {
  EXPECT_TRUE(img->writePng(path));
  return Sampled{Image::fromFile(path, img->scale())};
}

// The smaller of the two side ratios sets the scale, and the rest is split into equal margins.
// 200x100 into 100x100 gives 0.5, so 100x50 at y 25. 30x10 into 50x25 gives 1.6667, so the height
// is 16.6667 and the margin 4.1667, cut down to 4.
TEST_F(ImageHelpersTest, ScaleToSizeFitsCentredWithTransparentMarginsOnThePixels) {
  qx::test::TempDir dir;
  struct Case { const char* name; Size source; Size target; Rect drawn; };
  const Case kCases[] = {
      {"wide into square",  Size(200, 100), Size(100, 100), Rect(0, 25, 100, 50)},
      {"tall into square",  Size(50, 100),  Size(100, 100), Rect(25, 0, 50, 100)},
      {"small enlarged",    Size(10, 20),   Size(60, 60),   Rect(15, 0, 30, 60)},
      {"origin cut down",   Size(30, 10),   Size(50, 25),   Rect(0, 4, 50, 16.6667)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ImagePtr out = ImageScaleToSize(*Red(c.source), c.target);
    ASSERT_TRUE(out);
    // The result has the full target size, margins included, not the size of the drawn part.
    EXPECT_EQ(out->size(), c.target);
    Sampled s = WriteAndRead(out, dir / "fit.png");
    ASSERT_TRUE(s.png);
    const Rect& d = c.drawn;
    // Inside the drawn rectangle: red; just outside it: transparent.
    EXPECT_TRUE(IsRed(s.at(d.minX() + 0.5, d.minY() + 0.5)));
    // Samples stay half a point off each edge, because a fractional edge leaves a partly covered
    // pixel. At scale 2 a bottom edge of 20.6667 falls inside pixel 41, and the samples use pixels
    // 40 and 42.
    EXPECT_TRUE(IsRed(s.at(d.maxX() - 0.5, d.maxY() - 0.5)));
    EXPECT_TRUE(IsRed(s.at(d.midX(), d.midY())));
    // A side without a margin of at least one point is skipped, since the sample would fall
    // outside the bitmap.
    if (d.minY() >= 1) { EXPECT_TRUE(s.at(d.midX(), d.minY() - 0.5).isClear()); }
    if (d.minX() >= 1) { EXPECT_TRUE(s.at(d.minX() - 0.5, d.midY()).isClear()); }
    if (d.maxY() + 1 <= c.target.height) { EXPECT_TRUE(s.at(d.midX(), d.maxY() + 0.5).isClear()); }
    if (d.maxX() + 1 <= c.target.width) { EXPECT_TRUE(s.at(d.maxX() + 0.5, d.midY()).isClear()); }
  }
  // A target with a zero side gives null instead of an empty image.
  EXPECT_EQ(ImageScaleToSize(*Red(Size(10, 10)), Size(0, 10)), nullptr);
}

// Apart from the exact 472x550, which is returned unchanged, sizes are fitted into 236x275. A wide
// 400x100 is bound by the width: 236 * 100 / 400 = 59. A tall 100x200 is bound by the height: 275
// * 100 / 200 = 137.5.
TEST_F(ImageHelpersTest, CroppingBoxKeepsTheRatioAndFillsOneSide) {
  struct Case { const char* name; Size in; Size out; };
  const Case kCases[] = {
      {"exact ratio stays", Size(472, 550), Size(472, 550)},
      {"square",            Size(100, 100), Size(236, 236)},
      {"tall",              Size(100, 200), Size(137.5, 275)},
      {"wide",              Size(400, 100), Size(236, 59)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CroppingBoxSize(c.in), c.out);
    ImagePtr out = ImageByScalingAndCroppingForSize(*Red(c.in));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), c.out);
    // Red in both opposite corners shows that the picture fills the whole result, with no
    // transparent margin.
    EXPECT_TRUE(IsRed(out->pixelAt(0, 0)));
    EXPECT_TRUE(IsRed(out->pixelAt(out->pixelWidth() - 1, out->pixelHeight() - 1)));
  }
}

TEST_F(ImageHelpersTest, SubImageCutsBitmapPixels) {
  // A red square centred on a transparent 40x20 canvas (scale 2: 80x40 pixels, red 20..59).
  ImagePtr canvas = ImageScaleToSize(*Red(Size(20, 20)), Size(40, 20));
  ASSERT_TRUE(canvas);
  // The rectangle counts bitmap pixels, not points. It covers columns 18 to 21 and red starts at
  // 20, so columns 0 and 1 of the cut are clear and 2 is the first red one.
  ImagePtr edge = ImageGetSubImage(*canvas, Rect(18, 0, 4, 40));
  ASSERT_TRUE(edge);
  EXPECT_TRUE(edge->pixelAt(1, 10).isClear());
  EXPECT_TRUE(IsRed(edge->pixelAt(2, 10)));
  // Columns 30 to 49 are asked for but the bitmap ends at 39, which leaves 10. A rectangle wholly
  // outside, as the last one at x 50, gives null.
  ImagePtr cut = ImageGetSubImage(*Red(Size(40, 20)), Rect(30, 5, 20, 10));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->pixelWidth(), 10);  // clipped to the bitmap
  EXPECT_EQ(cut->pixelHeight(), 10);
  EXPECT_EQ(ImageGetSubImage(*Red(Size(40, 20)), Rect(50, 0, 5, 5)), nullptr);
}

// The file is 40x20 pixels throughout and only its size in points changes. Scale 2 halves it to
// 20x10 on system 7.0, while on 3.1 the screen scale is ignored and the size stays 40x20.
TEST_F(ImageHelpersTest, ResolutionIndependentLoaderUsesTheScreenScale) {
  qx::test::TempDir dir;
  ASSERT_TRUE(Red(Size(40, 20))->writePng(dir / "pic.png"));
  struct Case { const char* name; double scale; const char* system; Size size; };
  const Case kCases[] = {
      {"scale 2, system 7", 2, "7.0", Size(20, 10)},
      {"scale 2, system 3", 2, "3.1", Size(40, 20)},
      {"scale 1",           1, "7.0", Size(40, 20)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Screen and system version are shared state that the loader reads when called, so both are
    // set before each load.
    Screen::set(Size(320, 568), c.scale);
    Device::setSystemVersion(c.system);
    ImagePtr img = QXImage::imageWithContentsOfResolutionIndependentFile(dir / "pic.png");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), c.size);
    EXPECT_EQ(QXImage::imageWithContentsOfResolutionIndependentFile(dir / "missing.png"), nullptr);
  }
  QXImage noLoader;
  EXPECT_EQ(noLoader.init(1, "http://127.0.0.1/a.png"), nullptr);
  ImagePtr dot = QXImage::imageWithColor(Color::blue());
  EXPECT_EQ(dot->size(), Size(1, 1));
  // Each side is stretched on its own, without keeping the ratio, so even the corner is red. A
  // centred fit of 3x7 would leave clear margins left and right.
  ImagePtr stretched = QXImage::imageWithImageScaledToSize(Red(Size(3, 7)), Size(10, 10));
  EXPECT_EQ(stretched->size(), Size(10, 10));
  EXPECT_TRUE(IsRed(stretched->pixelAt(0, 0)));
}

// Every case starts from the frame (1, 2, 30, 40). Two-value setters take their values in the
// order of their name, so y+width with 7, 8 gives y 7 and width 8. Centring keeps the size and
// moves the origin by half of it: 100 - 15 = 85 and 100 - 20 = 80.
TEST_F(ImageHelpersTest, FrameSettersChangeOnlyTheirComponents) {
  struct Case { const char* name; void (*set)(View&); Rect expect; };
  const Case kCases[] = {
      {"x",        [](View& v) { setFrameX(v, 7); },            Rect(7, 2, 30, 40)},
      {"y",        [](View& v) { setFrameY(v, 7); },            Rect(1, 7, 30, 40)},
      {"width",    [](View& v) { setFrameWidth(v, 7); },        Rect(1, 2, 7, 40)},
      {"height",   [](View& v) { setFrameHeight(v, 7); },       Rect(1, 2, 30, 7)},
      {"y+height", [](View& v) { setFrameYHeight(v, 7, 8); },   Rect(1, 7, 30, 8)},
      {"y+width",  [](View& v) { setFrameYWidth(v, 7, 8); },    Rect(1, 7, 8, 40)},
      {"x+width",  [](View& v) { setFrameXWidth(v, 7, 8); },    Rect(7, 2, 8, 40)},
      {"centre x", [](View& v) { setCenterX(v, 100); },         Rect(85, 2, 30, 40)},
      {"centre y", [](View& v) { setCenterY(v, 100); },         Rect(1, 80, 30, 40)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto v = View::make<View>(Rect(1, 2, 30, 40));
    c.set(*v);
    EXPECT_EQ(v->frame(), c.expect);
  }
}

// Each level adds two dashes, and the level number is padded to two places. The walk goes depth
// first, so the child of the first view is printed before the second view.
TEST_F(ImageHelpersTest, TreeDumpMarksLevelsAndNamesClasses) {
  auto lone = View::make<Label>();
  EXPECT_EQ(displayViews(*lone), "[ 0] Label\n");

  auto root = View::make<View>(Rect(0, 0, 100, 100));
  auto a = View::make<View>();
  auto b = View::make<Button>();
  root->addSubview(a);
  a->addSubview(View::make<ImageView>());
  root->addSubview(b);
  EXPECT_EQ(displayViews(*root),
            "[ 0] View\n"
            "--[ 1] View\n"
            "----[ 2] ImageView\n"
            "--[ 1] Button\n");
  std::string into = "x";
  // The text is appended to what the string already holds. The level comes from the caller, not
  // from the view's place in the tree: 11 gives 22 dashes and fills both places of the number.
  dumpView(*b, 11, &into);
  EXPECT_EQ(into, "x----------------------[11] Button\n");
}

}  // namespace
}  // namespace uifound_test
