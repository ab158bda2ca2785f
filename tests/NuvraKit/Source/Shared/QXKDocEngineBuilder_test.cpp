// Render geometry, boxes, wide strings by code point, word-ending characters, backgrounds,
// the shared buffer, and tiles read back by cairo's own PNG reader.
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKBitMap.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"

namespace {

// Exercises the static helpers that lay out, fill and export a rendered page, together with the
// one shared pixel buffer they draw into. The fixture fixes the screen as a phone at scale 2, so
// sizes given in points come out doubled in pixels, and it clears the settings, the buffer and the
// screen afterwards because these are global and would leak into the next test. Most tests walk a
// table of named cases, and the pixel tests read raw bytes in blue, green, red, alpha order.
class QXKDocEngineBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qx::ui::Screen::usePhone(true, 2);  // margins 10 and 15 at scale 2
    QXKSettingData::destroy();
  }
  void TearDown() override {
    QXKSettingData::destroy();
    QXKBitMap::releaseBitMap();
    qx::ui::Screen::reset();
  }
};

// A page of 320x480 points becomes 640x960 pixels at scale 2, and the margins 10 and 15 become 20
// and 30. For types 0 and 2 the box ends inside the page, at 640 - 20 = 620 and 960 - 30 = 930.
// For type 3 it is the full page shifted by the margins, 20 + 640 = 660 and 30 + 960 = 990, so its
// far corner lies beyond the bitmap.
TEST_F(QXKDocEngineBuilderTest, RenderPageSizeAndPaintBox) {
  struct Case { const char* name; int type; __DK_BOX box; };
  const Case kCases[] = {
      {"KTVF page inside its margins", 0, {20, 30, 620, 930}},
      {"plain text the same", 2, {20, 30, 620, 930}},
      {"EPUB width from x1 - x0, margins from x0", 3, {20, 30, 660, 990}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Left uninitialised on purpose of the check: the call has to write all four corners itself,
    // whatever the type.
    __DK_BOX box;
    int w = 0, h = 0;
    QXKDocEngineBuilder::getRenderPageSize(qx::ui::Size(320, 480), &box, &w, &h, c.type);
    EXPECT_EQ(640, w);
    EXPECT_EQ(960, h);
    EXPECT_EQ(c.box.x0, box.x0);
    EXPECT_EQ(c.box.y0, box.y0);
    EXPECT_EQ(c.box.x1, box.x1);
    EXPECT_EQ(c.box.y1, box.y1);
  }
  __DK_POS offset;
  // The offset is the same point as the box's top left corner, here without passing a page size or
  // a type.
  QXKDocEngineBuilder::getRenderOffset(&offset);
  EXPECT_EQ(20, offset.x);
  EXPECT_EQ(30, offset.y);
}

// Edges count as inside: for boxes that touch at x = 10 the larger left side is 10 and the smaller
// right side is 10, so the result keeps its position with zero width. Boxes that are really apart
// give all zeros instead, whether they miss each other sideways or downwards.
TEST_F(QXKDocEngineBuilderTest, BoxIntersection) {
  struct Case { const char* name; __DK_BOX a, b, expect; };
  const Case kCases[] = {
      {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
      {"apart", {0, 0, 10, 10}, {11, 0, 20, 10}, {0, 0, 0, 0}},
      {"touching edges", {0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}},
      {"inside", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
      {"below", {0, 0, 10, 10}, {0, 11, 10, 20}, {0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_BOX got = QXKDocEngineBuilder::getBoxIntersect(c.a, c.b);
    EXPECT_EQ(c.expect.x0, got.x0);
    EXPECT_EQ(c.expect.y0, got.y0);
    EXPECT_EQ(c.expect.x1, got.x1);
    EXPECT_EQ(c.expect.y1, got.y1);
  }
}

// Converts UTF-8 to wide text and back. Malformed input is never dropped or refused: each bad byte
// turns into one U+FFFD, so the cut sequence of two bytes after "x" gives two marks. The way back
// writes the marks as UTF-8, which is why the returned text differs from the input in those cases.
TEST_F(QXKDocEngineBuilderTest, WideStringsByCodePoint) {
  struct Case { const char* name; const char* utf8; std::wstring wide; const char* back; };
  // Some literals are split, as in "a\x80" "b", because a hex escape takes in every hex digit that
  // follows and "b" is one.
  const Case kCases[] = {
      {"Chinese and an emoji: three characters", "\xe4\xbd\xa0\xe5\xa5\xbd\xf0\x9f\x98\x80",
       L"\u4f60\u597d\U0001F600", "\xe4\xbd\xa0\xe5\xa5\xbd\xf0\x9f\x98\x80"},
      {"ASCII", "abc", L"abc", "abc"},
      {"a stray continuation byte", "a\x80" "b", L"a\uFFFDb", "a\xef\xbf\xbd" "b"},
      {"an overlong slash", "\xc0\xaf", L"\uFFFD\uFFFD", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"a cut sequence at the end", "x\xe4\xbd", L"x\uFFFD\uFFFD",
       "x\xef\xbf\xbd\xef\xbf\xbd"},
      {"an encoded surrogate", "\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The wide array belongs to the caller and goes back through deleteWChar once both comparisons
    // are done.
    wchar_t* w = QXKDocEngineBuilder::NSStringToWCharArray(std::string(c.utf8));
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(c.wide, std::wstring(w));
    EXPECT_EQ(c.back, *QXKDocEngineBuilder::WCharArrayToNSString(w));
    QXKDocEngineBuilder::deleteWChar(w);
  }
  // Empty text and absent text both give a null pointer, not an empty array, so a caller has to
  // test the result before reading it.
  EXPECT_EQ(nullptr, QXKDocEngineBuilder::NSStringToWCharArray(std::string()));
  EXPECT_EQ(nullptr, QXKDocEngineBuilder::NSStringToWCharArray(std::nullopt));
  EXPECT_FALSE(QXKDocEngineBuilder::WCharArrayToNSString(nullptr).has_value());
  // Wide text made from 16-bit units: a surrogate pair is one character, a lone half is not.
  const wchar_t pair[] = {0xD83D, 0xDE00, 0};
  // The halves join as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes in UTF-8.
  EXPECT_EQ("\xf0\x9f\x98\x80", *QXKDocEngineBuilder::WCharArrayToNSString(pair));
  // The lone half is followed by a plain letter, which must survive, and by 0x110000, one past the
  // last valid code point. Both bad units become U+FFFD.
  const wchar_t lone[] = {0xD83D, L'a', static_cast<wchar_t>(0x110000), 0};
  EXPECT_EQ("\xef\xbf\xbd" "a\xef\xbf\xbd", *QXKDocEngineBuilder::WCharArrayToNSString(lone));
}

// The three tests are not exclusive and do not cover everything. Space and tab are both
// punctuation and special, while ideographs and accented letters belong to no class, so an
// accented letter does not end a word as punctuation would. Neighbouring codes can differ too:
// 8216 and 8217 are punctuation, 8218 is not.
TEST_F(QXKDocEngineBuilderTest, CharacterClasses) {
  struct Case { const char* name; uint32_t c; bool punct, alnum, special; };
  const Case kCases[] = {
      {"ideographic full stop", 12290, true, false, false},
      {"fullwidth comma", 65292, true, false, false},
      {"right single quote (apostrophe)", 8217, true, false, false},
      {"left single quote", 8216, true, false, false},
      {"A", 65, false, true, false},
      {"7", 55, false, true, false},
      {"low single quote", 8218, false, false, false},
      {"e acute: a letter", 233, false, false, false},
      {"sharp s: a letter", 223, false, false, false},
      {"A grave", 192, false, false, false},
      {"feminine ordinal", 170, false, false, false},
      {"micro sign", 181, false, false, false},
      {"inverted question mark", 191, true, false, false},
      {"section sign", 167, true, false, false},
      {"multiplication sign", 215, true, false, false},
      {"division sign", 247, true, false, false},
      {"space", 32, true, false, true},
      {"tab", 9, true, false, true},
      {"ideograph", 0x4F60, false, false, false},
      {"beyond the basic plane", 0x1F600, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.punct, QXKDocEngineBuilder::isPunct(c.c));
    EXPECT_EQ(c.alnum, QXKDocEngineBuilder::isAlphaOrNumber(c.c));
    EXPECT_EQ(c.special, QXKDocEngineBuilder::isSpecial(c.c));
  }
}

// A path ending in a slash gives an empty name, not the folder before it, and a missing path stays
// missing. Comparing optionals keeps those two results apart.
TEST_F(QXKDocEngineBuilderTest, LastPathComponent) {
  struct Case { const char* name; std::optional<std::string> path, expect; };
  const Case kCases[] = {
      {"three folders", std::string("/a/b/c/book.ktvf"), std::string("book.ktvf")},
      {"bare name", std::string("book.ktvf"), std::string("book.ktvf")},
      {"trailing slash", std::string("/a/"), std::string("")},
      {"none", std::nullopt, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, QXKDocEngineBuilder::getFileNameByExt(c.path));
  }
}

TEST_F(QXKDocEngineBuilderTest, Backgrounds) {
  const int w = 7, h = 5;
  // The filler 0x11 occurs in none of the expected results, so a byte the call failed to write
  // shows up.
  std::vector<uint8_t> buf(w * h * 4, 0x11);
  // With neither a colour nor an image the page turns opaque white, every byte 0xFF.
  QXKDocEngineBuilder::setEnvironmentBackgroundImageData(buf.data(), w, h, buf.size(),
                                                         std::nullopt, nullptr, false);
  for (uint8_t b : buf) ASSERT_EQ(0xFF, b);

  // Color takes red, green, blue, but the buffer stores blue first, so (255, 128, 0) is written as
  // 00 80 FF with alpha FF.
  QXKDocEngineBuilder::setEnvironmentBackgroundImageData(
      buf.data(), w, h, buf.size(), qx::ui::Color::rgb255(255, 128, 0), nullptr, false);
  for (int i = 0; i < w * h; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(0x00, buf[i * 4 + 0]);  // blue
    ASSERT_EQ(0x80, buf[i * 4 + 1]);  // green
    ASSERT_EQ(0xFF, buf[i * 4 + 2]);  // red
    ASSERT_EQ(0xFF, buf[i * 4 + 3]);
  }

  // A 2x1 image of a red and a blue pixel, repeated across the buffer.
  auto image = qx::ui::Image::withColor(qx::ui::Color::red(), qx::ui::Size(2, 1));
  ASSERT_TRUE(image);
  cairo_surface_t* s = image->cairoSurface();
  // Cairo needs a flush before its pixels are touched directly and a mark_dirty afterwards, or it
  // may work from stale contents.
  cairo_surface_flush(s);
  uint32_t* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  // As a 32-bit ARGB word this is alpha FF, red 00, green 00, blue FF, so the second pixel turns
  // from red to blue.
  px[1] = 0xFF0000FF;
  cairo_surface_mark_dirty(s);
  QXKDocEngineBuilder::setEnvironmentBackgroundImageData(buf.data(), w, h, buf.size(),
                                                         std::nullopt, image, false);
  // The pattern restarts on every row. The width 7 is odd to prove it: the first pixel of row 1 is
  // number 7 in the buffer, yet it must be red like x = 0 in row 0. A fill that ran on through the
  // buffer would put blue there.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      SCOPED_TRACE(x);
      const uint8_t* p = &buf[(y * w + x) * 4];
      EXPECT_EQ(x % 2 ? 0xFF : 0x00, p[0]);
      EXPECT_EQ(x % 2 ? 0x00 : 0xFF, p[2]);
    }
}

// The buffer is replaced only when a request exceeds it in width or height, and then it takes the
// requested size exactly, even if the other side shrinks. The cases build on each other, so their
// order matters: 700 exceeds 640 and the height drops from 1136 to 500, then 600 exceeds 500 and
// the width drops from 700 to 10. The fraction in 600.7 is cut off.
TEST_F(QXKDocEngineBuilderTest, SharedBufferGrowsAndErases) {
  QXKBitMap::releaseBitMap();
  EXPECT_EQ(qx::ui::Size(0, 0), QXKBitMap::getMapSize());
  QXKBitMap::sharedBitMap();
  EXPECT_EQ(qx::ui::Size(640, 1136), QXKBitMap::getMapSize());  // 320x568 at scale 2
  struct Case { const char* name; qx::ui::Size ask, expect; };
  const Case kCases[] = {
      {"smaller keeps it", {100, 100}, {640, 1136}},
      {"wider replaces both sides", {700, 500}, {700, 500}},
      {"taller replaces both sides", {10, 600.7}, {10, 600}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKDocEngineBuilder::reSizeMap(c.ask);
    EXPECT_EQ(c.expect, QXKBitMap::getMapSize());
    QXKDocEngineBuilder::erasePageImage();
    // Fetched again after each resize, since a replaced buffer may live at another address.
    const uint8_t* bytes = QXKDocEngineBuilder::getPageImageByte();
    // Four bytes a pixel, so the last case checks 10 * 600 * 4 = 24000 bytes.
    size_t n = static_cast<size_t>(c.expect.width * c.expect.height * 4);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(0xFF, bytes[i]);
  }
  __DK_BITMAPBUFFER_DEV dev;
  // This form points the device at the shared buffer and fills in 326 as the resolution. The
  // stride is in bytes, 10 * 4 = 40.
  QXKDocEngineBuilder::setBaseDevOption(&dev, 10, 600, true);
  EXPECT_EQ(QXKDocEngineBuilder::getPageImageByte(), dev.pbyData);
  EXPECT_EQ(40, dev.lStride);
  EXPECT_EQ(1, dev.nPixelFormat);
  EXPECT_EQ(326, dev.nDPI);
  uint8_t other[4];
  // This form takes the resolution and the caller's own memory. The device only borrows the
  // pointer, so the memory has to outlive its use.
  QXKDocEngineBuilder::setBaseDevOption(&dev, 72, 1, 1, other);
  EXPECT_EQ(other, dev.pbyData);
  EXPECT_EQ(72, dev.nDPI);
  // A null buffer leaves the earlier pointer in place, so a device reused this way still draws
  // into the old memory.
  QXKDocEngineBuilder::setBaseDevOption(&dev, 72, 2, 2, nullptr);  // pointer kept
  EXPECT_EQ(other, dev.pbyData);
}

// Makes images from the same pixels in two ways, one reading through a plain pointer and one
// taking over the array.
TEST_F(QXKDocEngineBuilderTest, ImagesFromPixels) {
  const int w = 3, h = 2;
  std::unique_ptr<uint8_t[]> data(new uint8_t[w * h * 4]);
  for (int i = 0; i < w * h; ++i) {
    data[i * 4 + 0] = static_cast<uint8_t>(i * 10);  // blue
    data[i * 4 + 1] = 0;
    data[i * 4 + 2] = 200;  // red
    data[i * 4 + 3] = 0xFF;
  }
  // Has to come first, because the next call takes the array away and leaves data null.
  auto copy = QXKDocEngineBuilder::createImageByARGBDataWithContext(data.get(), w, h);
  ASSERT_TRUE(copy);
  auto taken = QXKDocEngineBuilder::createImageByARGBData(std::move(data), w, h);
  ASSERT_TRUE(taken);
  EXPECT_EQ(nullptr, data);
  for (const auto& img : {copy, taken}) {
    EXPECT_EQ(w, img->pixelWidth());
    // The image carries the screen scale set by the fixture, while pixelWidth still counts raw
    // pixels.
    EXPECT_EQ(2.0, img->scale());
    // Pixel (2, 1) is number 1 * 3 + 2 = 5, so its blue is 5 * 10 = 50 beside the constant red
    // 200.
    EXPECT_EQ(qx::ui::Color::rgb255(200, 0, 50), img->pixelAt(2, 1));
  }
  EXPECT_EQ(nullptr, QXKDocEngineBuilder::createImageByARGBDataWithContext(nullptr, w, h));
  // The array is valid here, so it is the zero width alone that makes the call return null.
  std::unique_ptr<uint8_t[]> none(new uint8_t[4]);
  EXPECT_EQ(nullptr, QXKDocEngineBuilder::createImageByARGBData(std::move(none), 0, 1));
}

// Cuts 600x300 pixels into tiles of at most 256x256: columns of 256, 256 and 88, rows of 256 and
// 44, which makes six files. Edge tiles are written at their real size, not padded.
TEST_F(QXKDocEngineBuilderTest, TilesReadBackEqualToTheSource) {
  const int w = 600, h = 300;
  std::vector<uint8_t> buf(w * h * 4);
  // The fixed seed gives the same pixels on each run, so a mismatch can be repeated.
  std::mt19937 rng(7);
  // Alpha is kept at FF because cairo's ARGB pixels are premultiplied, and random colours under a
  // lower alpha would not come back unchanged.
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = i % 4 == 3 ? 0xFF : rng() & 0xFF;
  std::string dir = qx::DataRoot() + "/tiles";
  ASSERT_TRUE(qx::MakeDirs(dir));
  ASSERT_TRUE(QXKDocEngineBuilder::saveTilesOfSize(qx::ui::Size(256, 256), buf.data(),
                                                   qx::ui::Size(w, h), dir, "p7"));
  int files = 0;
  // Goes one row and one column past the expected grid, to catch surplus tiles as well as missing
  // ones.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) {
      std::string path = dir + "/p7_" + std::to_string(row) + "_" + std::to_string(col) + ".png";
      // On failure cairo returns a surface in an error state, not null, so the status tells
      // whether the file exists and the surface can be destroyed either way.
      cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
      bool exists = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
      if (row < 2 && col < 3) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(exists);
        ++files;
        int tw = cairo_image_surface_get_width(s), th = cairo_image_surface_get_height(s);
        EXPECT_EQ(col < 2 ? 256 : 600 - 512, tw);
        EXPECT_EQ(row < 1 ? 256 : 300 - 256, th);
        const uint8_t* d = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        // Rows are stepped by cairo's stride, which may include padding, while the source is
        // packed. Pixel (3, 2) of tile row 1, column 2 is source row 258, column 515. Only the
        // three colour bytes are compared, as an opaque PNG may come back without a meaningful
        // fourth byte.
        for (int y = 0; y < th; ++y)
          for (int x = 0; x < tw; ++x)
            for (int k = 0; k < 3; ++k)
              ASSERT_EQ(buf[((row * 256 + y) * w + col * 256 + x) * 4 + k], d[y * stride + x * 4 + k]);
      } else {
        EXPECT_FALSE(exists) << path;
      }
      cairo_surface_destroy(s);
    }
  EXPECT_EQ(6, files);
  // The prefix becomes part of the file name, so one that climbs out of the folder makes the call
  // return false.
  EXPECT_FALSE(QXKDocEngineBuilder::saveTilesOfSize(qx::ui::Size(256, 256), buf.data(),
                                                    qx::ui::Size(w, h), dir, "../escape"));
}

}  // namespace
