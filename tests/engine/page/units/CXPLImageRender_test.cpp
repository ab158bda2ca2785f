// The image package drawn by the ktvf-render program, as a reader draws a page: the PNG and
// JPEG files, the cluster's raw images and a composite unit each land where their references
// put them, on the white page.
#include "tests/support/testenv.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(CXPLImageRender, PageOfImagesDrawsEveryKind) {
  qx::test::TempDir dir;
  std::string err;
  ASSERT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                        "/tests/engine/page/units/image_fixtures.py " +
                                        dir.path(),
                                    &err))
      << err;
  const std::string out = dir / "page.png";
  ASSERT_EQ(0, qx::test::RunCommand(std::string(KTVF_RENDER_PATH) + " " +
                                        (dir / "images.ktvf") + " 1 " + out +
                                        " --zoom 2 --dpi 96",
                                    &err))
      << err;
  cairo_surface_t* page = cairo_image_surface_create_from_png(out.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(page));
  const unsigned char* data = cairo_image_surface_get_data(page);
  const int stride = cairo_image_surface_get_stride(page);
  auto rgb = [&](int x, int y) {
    const unsigned char* p = data + y * stride + 4 * x;
    return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
  };
  // At zoom 2 and 96 pixels per inch, 100 document units are 75.6 pixels.
  struct Case {
    const char* name;
    int x, y;
    uint32_t want;  // 1: anything but white
  };
  const Case cases[] = {
      {"the blue PNG", 30, 30, 0x0000FF},
      {"the JPEG", 113, 37, 1},
      {"the composite's red square", 155, 4, 0xFF0000},
      {"the 24-bit cluster image", 11, 158, 1},
      {"the 32-bit cluster image", 87, 158, 1},
      {"empty page", 600, 600, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.want == 1)
      EXPECT_NE(0xFFFFFFu, rgb(c.x, c.y));
    else
      EXPECT_EQ(c.want, rgb(c.x, c.y));
  }
  // The 1-bit image is drawn through its two-entry grey palette: black and white only.
  std::set<uint32_t> seen;
  for (int y = 78; y < 96; y += 2)
    for (int x = 2; x < 74; x += 2) seen.insert(rgb(x, y));
  EXPECT_TRUE(seen.count(0x000000u));
  EXPECT_TRUE(seen.count(0xFFFFFFu));
  cairo_surface_destroy(page);
}

}  // namespace
