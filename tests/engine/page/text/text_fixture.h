// Text units parsed from resource parts written in the tests, on an engine started over the
// build's font folder (DejaVu Sans, and WenQuanYi Zen Hei registered by the application), and
// a cairo device that also records what the renderers hand it.
#pragma once
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/CCPKSkiaOutputSystem.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/parse/CXPLParserTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include "tests/support/testenv.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace text_test {

constexpr const wchar_t* kZenHei = L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

/// Starts the engine once per process on the build's resource folder.
inline void StartEngine() {
  static bool started = [] {
    XEKAddStartHook(DKOutputSystemStartHook());
    XEKAddStartHook(XPLTextStartHook());
    XEKAddStartHook(XPLFontStartHook());
    const char* bin = getenv("QX_BINARY_DIR");
    std::string res = std::string(bin ? bin : QX_BINARY_DIR) + "/page-text-resources/";
    std::wstring wres(res.begin(), res.end());
    EXPECT_EQ(0, XEK_Initialize(wres.c_str(), L"/tmp/"));
    EXPECT_EQ(0, XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei", kZenHei));
    return true;
  }();
  (void)started;
}

/// A resource part with a Latin font (2) and a CJK font (3) around the given texts.
inline std::string Res(const std::string& texts) {
  return "<Res BaseLoc='Res'><Fonts><Font ID='2' FontName='DejaVu Sans'/>"
         "<Font ID='3' FontName='WenQuanYi Zen Hei'/></Fonts><Texts>" +
         texts + "</Texts></Res>";
}

struct Parsed {
  explicit Parsed(const std::string& xml) {
    StartEngine();
    context.Logger().SetEnabled(true);
    context.SetKTVFVersionSpec(KTVF_VERSION_12, KTVF_SUBSET_FULL);
    EXPECT_EQ(0, context.InitFontEngine());
    resource.SetParserContext(&context);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
    CXPLParserSAXHandler handler(trees->GetResourceParserTree(), &resource, &context.Logger());
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&handler);
    result = reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                          static_cast<unsigned>(xml.size()));
    for (unsigned i = 0; i < context.Logger().GetLogCount(); ++i) {
      __XEK_VERIFYRESULT r{};
      context.Logger().GetLog(i, r);
      codes.push_back(r.code);
      CXPLParserLogger::FreeResult(r);
    }
  }
  /// The index-th text unit of the part.
  CXPLText* Text(size_t index = 0) {
    for (const std::unique_ptr<CXPLBaseUnitCollection>& c : resource.m_pCollections) {
      for (size_t i = 0; i < c->GetUnitCount(); ++i) {
        auto* t = dynamic_cast<CXPLText*>(c->GetUnitByIndex(i));
        if (t && index-- == 0) return t;
      }
    }
    return nullptr;
  }

  CXPLParserContext context{L"/nonexistent"};
  CXPLSingleResource resource;
  long result = -1;
  std::vector<long> codes;
};

/// The cairo device over a white page, telling which road each glyph took.
class RecordingDevice : public CCPKSkiaOutputSystem {
 public:
  RecordingDevice(int w, int h, bool printing = false) : words(static_cast<size_t>(w) * h, 0xFFFFFFFF) {
    bmp.width = w;
    bmp.height = h;
    bmp.format = DK_BITMAP_OPAQUE;
    bmp.rowBytes = 4 * w;
    bmp.resolution = 96;
    bmp.pixels = words.data();
    EXPECT_EQ(1, BeginPage(DK_OUTPUTDEV_BITMAP, &bmp, printing, nullptr, nullptr));
  }
  ~RecordingDevice() override { EndPage(); }
  void OutputTextImgData(const __DK_BITMAPGRAY8& glyph, double x, double y) override {
    bitmaps.push_back({glyph.width, glyph.height});
    CCPKSkiaOutputSystem::OutputTextImgData(glyph, x, y);
  }
  void OutputTextPath(IDKOutputPath* path, bool fill, bool stroke) override {
    ++paths;
    CCPKSkiaOutputSystem::OutputTextPath(path, fill, stroke);
  }
  uint32_t At(int x, int y) const { return words[static_cast<size_t>(y) * bmp.width + x]; }

  struct Size { int w, h; };
  std::vector<Size> bitmaps;
  int paths = 0;
  std::vector<uint32_t> words;
  __DK_OUTPUTBITMAP bmp;
};

/// Compares a page of `w` x `h` RGB words with its golden picture at `path` (from the source
/// tree; QX_UPDATE_GOLDEN=1 rewrites it first): at most one pixel in a hundred may differ by
/// more than a quarter of the range in a channel.
inline void ExpectGoldenPage(std::vector<uint32_t>& words, int w, int h, const std::string& path) {
  const std::string file = qx::test::SourceDir() + "/" + path;
  cairo_surface_t* page = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(words.data()), CAIRO_FORMAT_RGB24, w, h, 4 * w);
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1")
    cairo_surface_write_to_png(page, file.c_str());
  cairo_surface_destroy(page);
  cairo_surface_t* golden = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(golden)) << file;
  ASSERT_EQ(w, cairo_image_surface_get_width(golden));
  ASSERT_EQ(h, cairo_image_surface_get_height(golden));
  cairo_surface_flush(golden);
  const unsigned char* data = cairo_image_surface_get_data(golden);
  const int stride = cairo_image_surface_get_stride(golden);
  long differing = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t g = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
      const uint32_t d = words[static_cast<size_t>(y) * w + x];
      for (int shift = 0; shift < 24; shift += 8) {
        const int a = (g >> shift) & 0xFF, b = (d >> shift) & 0xFF;
        if (std::abs(a - b) > 64) {
          ++differing;
          break;
        }
      }
    }
  }
  cairo_surface_destroy(golden);
  EXPECT_LE(differing, static_cast<long>(w) * h / 100) << file;
}

}  // namespace text_test
