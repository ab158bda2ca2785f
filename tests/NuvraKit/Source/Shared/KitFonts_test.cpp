// The standard PDF faces the build links into the kit bundle's font folder resolve to real
// fonts of the metric-compatible families, so text set in them keeps its widths.
#include <cstdlib>
#include <string>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/ZFont.h"
#include "tests/support/testenv.h"

namespace {

TEST(KitFonts, StandardFacesResolve) {
  const char* bin = std::getenv("QX_BINARY_DIR");
  ASSERT_NE(nullptr, bin);
  setenv("QX_KIT_RESOURCE_DIR", (std::string(bin) + "/NuvraKitResources.bundle").c_str(), 1);
  std::string folder = QXKSettingData::resourceFolder() + "Resource/Font/";
  unsetenv("QX_KIT_RESOURCE_DIR");
  struct Row {
    const char* file;
    const char* family;
  } rows[] = {
      {"Courier.ttf", "Liberation Mono"},        {"Courier-BoldOblique.ttf", "Liberation Mono"},
      {"Helvetica.ttf", "Liberation Sans"},      {"Helvetica-Bold.ttf", "Liberation Sans"},
      {"Times-Roman.ttf", "Liberation Serif"},   {"Times-Italic.ttf", "Liberation Serif"},
      {"Symbol.ttf", "DejaVu Sans"},             {"ZapfDingbats.ttf", "DejaVu Sans"},
  };
  for (const Row& r : rows) {
    auto font = ZFont::fontWithURL(folder + r.file, "", "", 12);
    ASSERT_NE(nullptr, font) << r.file;
    EXPECT_EQ(r.family, font->familyName()) << r.file;
  }
}

}  // namespace
