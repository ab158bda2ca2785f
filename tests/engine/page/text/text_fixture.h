// Text units parsed from resource parts written in the tests, on an engine started over the
// build's font folder (DejaVu Sans, and WenQuanYi Zen Hei registered by the application), and
// a cairo device that also records what the renderers hand it.
#pragma once
#include "engine/model/base/CXPLSingleResource.h"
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

#include <gtest/gtest.h>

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
    if (!resource.m_pCollections) return nullptr;
    for (CXPLBaseUnitCollection* c : *resource.m_pCollections) {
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

}  // namespace text_test
