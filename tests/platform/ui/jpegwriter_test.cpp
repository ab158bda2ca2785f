// JPEG encoding checked by decoding it again with libjpeg (through Image): size, colours,
// transparency over white, and the quality knob.
#include "platform/ui/jpegwriter.h"

#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

// Plain one-colour images are encoded to JPEG, decoded again and compared by pixel size and by the
// colour of the middle pixel. JPEG is lossy, so colours may differ by 3 levels out of 255.
class JpegWriterTest : public UITest {};

TEST_F(JpegWriterTest, DecodesBackToItsSizeAndColour) {
  struct Case {
    const char* name;
    Color color;
    Size size;
    double quality;
    int r, g, b;  // expected after decoding, each within 3
  };
  // JPEG has no alpha, so see-through colours are expected blended with white: half clear red
  // gives 0.5 * 255 = 127 for green and blue, while red stays 255.
  const Case kCases[] = {
      {"one pixel", Color::rgb255(200, 40, 90), Size(1, 1), 0.8, 200, 40, 90},
      {"odd sizes", Color::rgb255(10, 120, 250), Size(37, 19), 0.8, 10, 120, 250},
      {"a picture to upload", Color::rgb255(90, 90, 90), Size(1200, 900), 0.8, 90, 90, 90},
      {"lowest quality", Color::rgb255(0, 0, 0), Size(16, 16), 0, 0, 0, 0},
      {"clear is white", Color::clear(), Size(8, 8), 1, 255, 255, 255},
      {"half clear red", Color::rgb255(255, 0, 0, 0.5), Size(8, 8), 1, 255, 127, 127},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ImagePtr in = Image::withColor(c.color, c.size);
    const std::string jpeg = JpegData(*in, c.quality);
    ASSERT_GT(jpeg.size(), 4u);
    // A JPEG stream opens with the start marker FF D8, followed by the FF of the next marker.
    EXPECT_EQ(jpeg.substr(0, 3), std::string("\xFF\xD8\xFF"));
    ImagePtr out = Image::fromData(jpeg);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelWidth(), in->pixelWidth());
    EXPECT_EQ(out->pixelHeight(), in->pixelHeight());
    // Integer division keeps the point inside the image even for one pixel, where it gives (0, 0).
    const Color p = out->pixelAt(out->pixelWidth() / 2, out->pixelHeight() / 2);
    EXPECT_NEAR(p.r() * 255, c.r, 3);
    EXPECT_NEAR(p.g() * 255, c.g, 3);
    EXPECT_NEAR(p.b() * 255, c.b, 3);
  }
}

}  // namespace
}  // namespace qx::ui::test
