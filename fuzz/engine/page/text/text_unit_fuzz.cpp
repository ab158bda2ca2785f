// Text units from outside bytes: the input is the inside of a resource part's "Texts" (runs,
// kerning gaps, clusters with their counts and glyph adjustments). Each unit is measured,
// drawn on a small page, asked for glyph positions, clusters, its text with spaces, character
// hits and range boxes, as a page's reader would.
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

#include <cstdint>
#include <string>
#include <vector>

namespace {

bool Start() {
  XEKAddStartHook(DKOutputSystemStartHook());
  XEKAddStartHook(XPLTextStartHook());
  XEKAddStartHook(XPLFontStartHook());
  if (XEK_Initialize(L"/nonexistent/", L"/tmp/") != 0) return false;
  XEK_RegisterFontFaceName(L"DejaVu Sans", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei", L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
  return true;
}

void Use(CXPLText* text) {
  __DK_BOX box;
  text->CalcBoundary(nullptr, box);
  std::vector<uint32_t> words(64 * 32, 0xFFFFFFFF);
  __DK_OUTPUTBITMAP bmp;
  bmp.width = 64;
  bmp.height = 32;
  bmp.format = DK_BITMAP_OPAQUE;
  bmp.rowBytes = 4 * 64;
  bmp.resolution = 96;
  bmp.pixels = words.data();
  {
    CCPKSkiaOutputSystem dev;
    dev.BeginPage(DK_OUTPUTDEV_BITMAP, &bmp, false, nullptr, nullptr);
    __DK_MATRIX m;
    m.a = m.d = 0.5f;
    text->DoDraw(&dev, m, nullptr);
    dev.EndPage();
  }
  for (int i = 0; i < text->GetTextCodeCount() && i < 16; ++i) {
    XPLTextRun* run = text->GetTextCodeByIndex(i);
    __DK_POS* positions = nullptr;
    int count = 0;
    if (text->GetTextCodeGlyphPositions(i, positions, count) == 0) {
      for (int k = 0; k < count; ++k) (void)positions[k].x;
      CXPLText::FreeTextCodeGlyphPositions(positions);
    }
    XEK_TRANSFORM* transforms = nullptr;
    if (text->GetTextCodeTransform(i, transforms, count) == 0) {
      for (int k = 0; k < count; ++k)
        for (int g = 0; g < transforms[k].glyphCount; ++g) (void)transforms[k].glyphs[g];
      CXPLText::FreeTextCodeTransform(transforms, count);
    }
    XEK_TEXTKERNING* kernings = nullptr;
    if (text->GetTxtCodeKernings(i, kernings, count) == 0) CXPLText::FreeTextCodeKernings(kernings);
    std::wstring s;
    run->GetTextString(s);
    if (s.size() != run->GetTextLength()) __builtin_trap();
    const long n = static_cast<long>(s.size());
    text->GetTextBoundary(run, 0, n - 1, true);
    text->GetTextBoundary(run, n / 2, n + 3, true);
    text->GetTextBoundary(run, -1, 1, false);
    // The hit is answered in the first run whose box holds the point, which need not be this
    // one (a run without coordinates starts where the one before it did): the index is the
    // named run's.
    XPLTextRun* hit = nullptr;
    const __DK_POS mid{(run->box.x0 + run->box.x1) / 2, (run->box.y0 + run->box.y1) / 2};
    const long at = text->HitTestInText(mid, __DK_MATRIX(), hit, true, true);
    if (at != -1 && (!hit || at < 0 || at > static_cast<long>(hit->GetTextLength())))
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started || size > 4096) return 0;
  const std::string xml = "<Res BaseLoc='Res'><Fonts><Font ID='2' FontName='DejaVu Sans'/>"
                          "<Font ID='3' FontName='WenQuanYi Zen Hei'/></Fonts><Texts>" +
                          std::string(reinterpret_cast<const char*>(data), size) +
                          "</Texts></Res>";
  CXPLParserContext context(L"/nonexistent");
  context.SetKTVFVersionSpec(KTVF_VERSION_12, KTVF_SUBSET_FULL);
  if (context.InitFontEngine() != 0) return 0;
  {
    CXPLSingleResource resource;
    resource.SetParserContext(&context);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
    CXPLParserSAXHandler handler(trees->GetResourceParserTree(), &resource, &context.Logger());
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&handler);
    reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                 static_cast<unsigned>(xml.size()));
    for (const std::unique_ptr<CXPLBaseUnitCollection>& c : resource.m_pCollections)
      for (size_t i = 0; i < c->GetUnitCount() && i < 8; ++i)
        if (auto* text = dynamic_cast<CXPLText*>(c->GetUnitByIndex(i))) Use(text);
  }
  return 0;
}
