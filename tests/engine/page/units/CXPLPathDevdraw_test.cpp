// Path units of a resource part drawn by the devdraw program's unit commands: the picture
// matches tests/golden/units_paths.png (small anti-aliasing differences between cairo builds
// pass). QX_UPDATE_GOLDEN=1 rewrites the golden after an intended change.
#include "tests/support/testenv.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(CXPLPathDevdraw, ResourcePartMatchesGolden) {
  qx::test::TempDir dir;
  const std::string src = qx::test::SourceDir() + "/tests/engine/page/units/";
  std::string script = qx::test::ReadFile(src + "units_paths.dds");
  // The script names its resource part with the placeholder RES. Skipping the four characters of
  // "res " puts the real path in place of those three letters, so the test does not depend on the
  // folder it is run from.
  const size_t at = script.find("res RES");
  ASSERT_NE(std::string::npos, at);
  script.replace(at + 4, 3, src + "units_paths.xml");
  ASSERT_TRUE(qx::test::WriteFile(dir / "units.dds", script));
  const std::string out = dir / "units.png";
  std::string err;
  const int rc = qx::test::RunCommand(std::string(DEVDRAW_PATH) + " " + (dir / "units.dds") +
                                          " " + out,
                                      &err);
  ASSERT_EQ(0, rc) << err;
  const std::string golden = qx::test::SourceDir() + "/tests/golden/units_paths.png";
  // Rewriting comes before the comparison, so the updating run compares the new picture with
  // itself.
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(qx::test::WriteFile(golden, qx::test::ReadFile(out)));
  }
  cairo_surface_t* got = cairo_image_surface_create_from_png(out.c_str());
  cairo_surface_t* want = cairo_image_surface_create_from_png(golden.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(got));
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(want)) << "missing golden " << golden;
  // The sizes must agree first, since the loop walks both pictures with one width and height.
  const int w = cairo_image_surface_get_width(got), h = cairo_image_surface_get_height(got);
  ASSERT_EQ(w, cairo_image_surface_get_width(want));
  ASSERT_EQ(h, cairo_image_surface_get_height(want));
  int differing = 0;
  for (int y = 0; y < h; ++y) {
    const unsigned char* a =
        cairo_image_surface_get_data(got) + y * cairo_image_surface_get_stride(got);
    const unsigned char* b =
        cairo_image_surface_get_data(want) + y * cairo_image_surface_get_stride(want);
    // Steps in bytes, four to a pixel. A pixel counts once, however many channels are off by more
    // than 40.
    for (int x = 0; x < 4 * w; x += 4) {
      for (int c = 0; c < 4; ++c) {
        if (std::abs(a[x + c] - b[x + c]) > 40) {
          ++differing;
          break;
        }
      }
    }
  }
  cairo_surface_destroy(got);
  cairo_surface_destroy(want);
  // Half a percent may differ: 50 pixels in a picture of 100 by 100.
  EXPECT_LE(differing, w * h / 200) << "of " << w * h;
}

}  // namespace
