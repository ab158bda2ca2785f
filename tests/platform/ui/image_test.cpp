// Image decoding of generated PNG, JPEG and GIF files, large pictures reduced as they are
// decoded, broken input, and bundle lookup.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <cairo.h>
#include <gif_lib.h>
#include <jpeglib.h>

#include "platform/foundation/dataroot.h"
#include "platform/ui/jpegwriter.h"
#include "tests/platform/ui/uitest.h"
#include "tests/support/filesizelimit.h"

namespace qx::ui::test {
namespace {

class ImageTest : public UITest {
 protected:
  // Each test gets its own fixture and so its own directory; equal file names in different tests
  // do not meet.
  qx::test::TempDir dir;
};

// A 4x2 JPEG of one grey level.
std::string MakeJpeg(int grey) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error handler has to be in place before the compressor is created, since creating it can
  // already report an error.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // The library allocates this buffer and may replace it as the data grows. Pointer and size are
  // final only after jpeg_finish_compress, and the memory is the caller's to free.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = 4;
  c.image_height = 2;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  // Equal red, green and blue make the grey; the same row is written for both scanlines.
  std::vector<unsigned char> row(4 * 3, static_cast<unsigned char>(grey));
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    // Writing advances next_scanline, which is what ends the loop.
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  free(buf);
  return out;
}

// A 3x1 GIF: red, transparent, blue.
std::string MakeGif(const std::string& path) {
  int err = 0;
  GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
  // A GIF colour map needs a power of two of entries, so the three colours in use are filled up to
  // four.
  GifColorType colors[4] = {{255, 0, 0}, {0, 0, 0}, {0, 0, 255}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifPutScreenDesc(g, 3, 1, 2, 0, map);
  GraphicsControlBlock gcb{};
  // Index 1, the middle pixel, is marked see-through. The block applies to the image that follows
  // it, so it must be written before the image descriptor; without it the pixel would be opaque
  // black.
  gcb.TransparentColor = 1;
  GifByteType ext[4];
  size_t n = EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  EGifPutImageDesc(g, 0, 0, 3, 1, false, nullptr);
  GifPixelType line[3] = {0, 1, 2};
  EGifPutLine(g, line, 3);
  // Closing finishes the file, so it comes before the bytes are read back.
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return qx::test::ReadFile(path);
}

TEST_F(ImageTest, DecodesEachFormat) {
  auto png = Image::withColor(Color::rgb255(10, 200, 30, 0.5), Size(3, 2));
  ASSERT_TRUE(png);
  auto back = Image::fromData(png->pngData());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 3);
  Color c = back->pixelAt(1, 1);
  // At half alpha a premultiplied channel has only about half its steps (200 is held as 100), so
  // rounding by one step can move the result by 2.
  EXPECT_NEAR(c.g() * 255, 200, 2);
  EXPECT_NEAR(c.a(), 0.5, 0.01);

  auto jpeg = Image::fromData(MakeJpeg(128));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->size(), Size(4, 2));
  // JPEG is lossy and gets a tolerance; the GIF colours below come straight from the palette and
  // must match exactly.
  EXPECT_NEAR(jpeg->pixelAt(0, 0).r() * 255, 128, 3);

  auto gif = Image::fromData(MakeGif(dir / "a.gif"));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->pixelAt(0, 0), Color::rgb255(255, 0, 0));
  EXPECT_EQ(gif->pixelAt(1, 0).a(), 0);
  EXPECT_EQ(gif->pixelAt(2, 0), Color::rgb255(0, 0, 255));
}

TEST_F(ImageTest, BrokenInputFailsWithAReason) {
  std::string png = Image::withColor(Color::red(), Size(8, 8))->pngData();
  std::string jpeg = MakeJpeg(10);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case kCases[] = {
      {"empty", ""},
      {"unknown", "hello world"},
      {"png cut short", png.substr(0, png.size() / 2)},
      {"jpeg cut short", jpeg.substr(0, 20)},
      {"gif header only", "GIF89a\x01\x00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared afresh for each row, so a reason left by an earlier one cannot pass for this one's.
    std::string err;
    EXPECT_EQ(Image::fromData(c.bytes, 1, &err), nullptr);
    EXPECT_FALSE(err.empty());
  }
}

TEST_F(ImageTest, ScaleComesFromTheNameOrTheCaller) {
  auto img = Image::withColor(Color::red(), Size(20, 10));
  ASSERT_TRUE(img->writePng(dir / "pic@2x.png"));
  ASSERT_TRUE(img->writePng(dir / "pic.png"));
  // Without a scale from the caller the name decides: 20x10 pixels with "@2x" are 10x5 points.
  // Passing 2 gives the plain name the same size.
  EXPECT_EQ(Image::fromFile(dir / "pic@2x.png")->size(), Size(10, 5));
  EXPECT_EQ(Image::fromFile(dir / "pic.png")->size(), Size(20, 10));
  EXPECT_EQ(Image::fromFile(dir / "pic.png", 2)->size(), Size(10, 5));
  EXPECT_EQ(Image::fromFile(dir / "missing.png"), nullptr);
}

// A disk that fills up while a picture is written (a chat picture, a screenshot): the writer
// says so, no cut picture takes the name and none is left beside it; the earlier picture stays.
TEST_F(ImageTest, AFullDiskFailsTheWriteAndLeavesNoCutPicture) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 300);
  unsigned char* px = cairo_image_surface_get_data(s);
  // Noise hardly compresses, so the PNG stays large enough for the limit to strike in the middle
  // of the write; a plain colour would shrink to almost nothing. The fixed seed gives the same
  // picture on every run.
  unsigned seed = 7;
  for (int i = 0; i < cairo_image_surface_get_stride(s) * 300; ++i) px[i] = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
  // Cairo must be told that the pixels were changed behind its back.
  cairo_surface_mark_dirty(s);
  ImagePtr noise = Image::adoptSurface(s, 1);
  const std::string png = noise->pngData();
  ASSERT_GT(png.size(), 100000u);
  const std::string path = dir / "chat.png";
  // An earlier picture under the same name lets the test tell "left alone" from "never written".
  ASSERT_TRUE(Image::withColor(Color::red(), Size(4, 4))->writePng(path));
  const std::string before = qx::test::ReadFile(path);
  bool written;
  {
    // The limit is 1000 bytes short of the whole, so the write fails near its end, when most of
    // the data is already out. It lasts only to the closing brace, since the retry below has to
    // succeed.
    qx::test::FileSizeLimit full(png.size() - 1000);
    ASSERT_TRUE(full.Set());
    written = noise->writePng(path);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(qx::test::ReadFile(path), before);
  // The picture is built under this name beside its target, so a failed write must remove it.
  FILE* tmp = std::fopen((path + ".tmp").c_str(), "rb");
  EXPECT_EQ(tmp, nullptr) << "nothing left beside";
  if (tmp) std::fclose(tmp);
  // The same picture and path now succeed, which pins the failure on the limit.
  EXPECT_TRUE(noise->writePng(path));
  EXPECT_EQ(qx::test::ReadFile(path), png);
}

TEST_F(ImageTest, NamedLooksInTheBundleOnly) {
  qx::SetBundleDir(dir.path());
  // Named pictures are cached across tests, so one from another bundle directory could answer
  // here. The cache is cleared again at the end, when this directory is about to go.
  Image::clearCache();
  qx::MakeDirs(dir / "theme");
  auto img = Image::withColor(Color::blue(), Size(4, 4));
  img->writePng(dir / "back.png");
  img->writePng(dir / "theme/nav.png");
  img->writePng(dir / "back@2x.png");
  Screen::usePhone(true, 1);
  EXPECT_EQ(Image::named("back")->scale(), 1);
  Screen::usePhone(true, 2);
  EXPECT_EQ(Image::named("back")->scale(), 2);  // the double-size file on a scale-2 screen
  EXPECT_TRUE(Image::named("theme/nav.png"));
  EXPECT_EQ(Image::named("../back.png"), nullptr);
  // This path and the absolute one below lead to a file that exists, so a null result means the
  // name itself was refused.
  EXPECT_EQ(Image::named("theme/../back"), nullptr);
  EXPECT_EQ(Image::named((dir / "back.png")), nullptr);  // absolute
  EXPECT_EQ(Image::named("nothing"), nullptr);
  Image::clearCache();
}

// Most of the bundle is drawn at double size only: a scale-1 screen shows those pictures at
// half their pixels rather than not at all.
TEST_F(ImageTest, NamedFallsBackToTheDoubleSizeFileOnAScaleOneScreen) {
  qx::SetBundleDir(dir.path());
  Image::clearCache();
  Image::withColor(Color::blue(), Size(40, 20))->writePng(dir / "only@2x.png");
  Image::withColor(Color::blue(), Size(40, 20))->writePng(dir / "both@2x.png");
  Image::withColor(Color::red(), Size(10, 10))->writePng(dir / "both.png");
  struct Case {
    const char* name;
    double screenScale;
    Size points;
    double scale;
  };
  // The 40x20 double-size files show as 20x10 points on either screen. Where both files exist,
  // scale 1 takes the plain 10x10 one, and adding ".png" to the name changes nothing.
  const Case kCases[] = {
      {"only", 1, Size(20, 10), 2},      {"only.png", 1, Size(20, 10), 2},
      {"only", 2, Size(20, 10), 2},      {"both", 1, Size(10, 10), 1},
      {"both.png", 1, Size(10, 10), 1},  {"both", 2, Size(20, 10), 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(c.screenScale));
    Screen::usePhone(true, c.screenScale);
    ImagePtr img = Image::named(c.name);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), c.points);
    EXPECT_EQ(img->scale(), c.scale);
  }
  Image::clearCache();
}

TEST_F(ImageTest, SubImageAndScaling) {
  auto img = Image::withColor(Color::red(), Size(10, 10));
  // Starting at 8 in a picture 10 wide, only 2 of the 5 columns asked for exist.
  auto part = img->subImage(Rect(8, 8, 5, 5));  // clipped to the bitmap
  ASSERT_TRUE(part);
  EXPECT_EQ(part->pixelWidth(), 2);
  // A rectangle wholly outside gives null, not an empty picture.
  EXPECT_EQ(img->subImage(Rect(20, 20, 5, 5)), nullptr);
  auto big = img->scaledTo(Size(30, 5));
  EXPECT_EQ(big->pixelWidth(), 30);
  // The far corner keeps the full colour: scaling must not fade the edges. The new size also need
  // not keep the old proportions.
  EXPECT_EQ(big->pixelAt(29, 4), Color::red());
}

}  // namespace
}  // namespace qx::ui::test

namespace qx::ui::test {
namespace {

// A wide picture of four vertical bands: opaque red, green, blue and a see-through one.
ImagePtr Bands(int w, int h) {
  // The surface starts fully transparent and painting with alpha 0 adds nothing, so the fourth
  // band stays clear.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  const double colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    cairo_set_source_rgba(cr, colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
    cairo_rectangle(cr, w / 4.0 * i, 0, w / 4.0, h);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  return Image::adoptSurface(s);
}

TEST_F(ImageTest, LargePicturesAreDecodedReducedKeepingTheirSizeInPoints) {
  ImagePtr big = Bands(3000, 1000);
  ASSERT_TRUE(big->writePng(dir / "big@2x.png"));
  qx::test::WriteFile(dir / "big.jpg", JpegData(*big, 0.9));
  ASSERT_TRUE(Bands(300, 100)->writePng(dir / "small.png"));
  struct Case {
    const char* name;
    std::string file;
    Size points;
    // JPEG has no alpha, so its see-through band cannot come back and only the first three are
    // checked.
    int bands;     // the opaque bands checked for colour
    int tolerance;  // of each colour channel, out of 255
  };
  const Case kCases[] = {
      {"png, named for scale 2", dir / "big@2x.png", Size(1500, 500), 4, 2},
      {"jpeg", dir / "big.jpg", Size(3000, 1000), 3, 12},
  };
  constexpr int kSide = 400;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The pixels shrink but the size in points stays, so the scale has to change with them: 400
    // pixels for 1500 points is a scale of about 0.27.
    ImagePtr img = Image::fromFileFitting(c.file, kSide);
    ASSERT_TRUE(img);
    EXPECT_LE(img->pixelWidth(), kSide);
    EXPECT_LE(img->pixelHeight(), kSide);
    EXPECT_GE(img->pixelWidth(), kSide / 2) << "reduced to the limit, not far below it";
    // Whole pixels cannot keep the 3:1 shape exactly (400 wide would need 133.3 high), hence one
    // per cent of leeway.
    EXPECT_NEAR(img->size().width, c.points.width, c.points.width / 100);
    EXPECT_NEAR(img->size().height, c.points.height, c.points.height / 100);
    const Color want[4] = {Color::rgb255(255, 0, 0), Color::rgb255(0, 255, 0), Color::rgb255(0, 0, 255),
                           Color::clear()};
    for (int b = 0; b < c.bands; ++b) {
      SCOPED_TRACE(b);
      // Samples the middle of each band, at 1/8, 3/8, 5/8 and 7/8 of the width, away from edges
      // where reducing mixes neighbouring colours.
      const Color got = img->pixelAt(img->pixelWidth() * (2 * b + 1) / 8, img->pixelHeight() / 2);
      EXPECT_NEAR(got.r() * 255, want[b].r() * 255, c.tolerance);
      EXPECT_NEAR(got.g() * 255, want[b].g() * 255, c.tolerance);
      EXPECT_NEAR(got.b() * 255, want[b].b() * 255, c.tolerance);
      EXPECT_NEAR(got.a() * 255, want[b].a() * 255, c.tolerance);
    }
  }
  // Without a limit of its own the picture fits the screen.
  Screen::usePhone(true, 2);
  ImagePtr screen = Image::fromFileFitting(dir / "big.jpg");
  ASSERT_TRUE(screen);
  const Size s = Screen::bounds().size;
  // Bounds are in points, so the longer side is doubled to get pixels on this scale-2 screen.
  EXPECT_LE(screen->pixelWidth(), std::max(s.width, s.height) * 2);
  // A picture within the limit decodes as it always did.
  ImagePtr small = Image::fromFileFitting(dir / "small.png", kSide), plain = Image::fromFile(dir / "small.png");
  ASSERT_TRUE(small && plain);
  EXPECT_EQ(small->pixelWidth(), plain->pixelWidth());
  EXPECT_EQ(small->size(), plain->size());
  // Equal PNG bytes show that a picture 300 wide under a limit of 400 is not resampled at all.
  EXPECT_EQ(small->pngData(), plain->pngData());
}

}  // namespace
}  // namespace qx::ui::test
