// The pictures the build draws into the kit bundle are where the settings look for them and
// are real PNGs of the sizes the views expect: the lens frame is clear in the middle so the
// magnified page shows through.
#include <cairo.h>

#include <cstdlib>
#include <string>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "tests/support/testenv.h"

namespace {

uint32_t Pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* row =
      cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(row)[x];
}

TEST(KitImages, DrawnIntoTheBundle) {
  const char* bin = std::getenv("QX_BINARY_DIR");
  ASSERT_NE(nullptr, bin);
  setenv("QX_KIT_RESOURCE_DIR", (std::string(bin) + "/NuvraKitResources.bundle").c_str(), 1);
  QXKSettingValues v = QXKSettingData::defaults();
  unsetenv("QX_KIT_RESOURCE_DIR");
  struct Row {
    const char* name;
    std::string path;
    int size;
    int clearX, clearY;   // a pixel that must be fully transparent
    int solidX, solidY;   // a pixel that must be opaque
  } rows[] = {
      {"selection grip", v.selectTextImagePath, 22, 0, 0, 11, 11},
      {"magnifier frame", v.selectMagicGlassImagePath, 60, 30, 30, 30, 2},
  };
  for (const Row& r : rows) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(r.path.c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(s)) << r.name << " " << r.path;
    EXPECT_EQ(r.size, cairo_image_surface_get_width(s)) << r.name;
    EXPECT_EQ(r.size, cairo_image_surface_get_height(s)) << r.name;
    EXPECT_EQ(0u, Pixel(s, r.clearX, r.clearY) >> 24) << r.name;
    EXPECT_EQ(0xFFu, Pixel(s, r.solidX, r.solidY) >> 24) << r.name;
    cairo_surface_destroy(s);
  }
}

}  // namespace
