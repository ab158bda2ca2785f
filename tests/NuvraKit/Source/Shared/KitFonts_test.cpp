// The standard PDF faces and the engine's built-in faces the build links into the kit bundle's
// font folder resolve to real fonts (the standard ones of the metric-compatible families, so
// text set in them keeps its widths), and the bundle holds a binary schema for every format
// version and subset.
#include <sys/stat.h>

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
      {"ARIAL.TTF", "Liberation Sans"},          {"simsun.TTF", "AR PL UMing CN"},
      {"mingliu.TTF", "AR PL UMing CN"},         {"batang.ttc", "WenQuanYi Zen Hei"},
      {"msmincho.ttc", "Droid Sans Fallback"},   {"DejaVuSans.ttf", "DejaVu Sans"},
  };
  for (const Row& r : rows) {
    auto font = ZFont::fontWithURL(folder + r.file, "", "", 12);
    ASSERT_NE(nullptr, font) << r.file;
    EXPECT_EQ(r.family, font->familyName()) << r.file;
  }
}

TEST(KitFonts, EverySchemaIsThere) {
  const char* bin = std::getenv("QX_BINARY_DIR");
  ASSERT_NE(nullptr, bin);
  const std::string folder = std::string(bin) + "/NuvraKitResources.bundle/Resource/BinarySchema/";
  for (const char* version : {"1.0", "1.1", "1.2"}) {
    for (const char* subset : {"A", "P", "I", "M", "Full"}) {
      const std::string file = folder + "KTVF_" + subset + "_v" + version + ".bsg";
      struct stat st {};
      ASSERT_EQ(0, stat(file.c_str(), &st)) << file;
      EXPECT_GT(st.st_size, 1000) << file;
    }
  }
}

}  // namespace
