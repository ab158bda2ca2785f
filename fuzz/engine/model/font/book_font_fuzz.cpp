// libFuzzer target: arbitrary bytes as a font a book brings (an embedded font unit of a
// document, engine/model/font): registered and loaded by the font engine, then measured,
// outlined and bounded character by character, as the layout and the page device use it.
// A face that loads must measure every character in bounded time and stack; one that does
// not is served by a default face.
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/font/XPLFontTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

class Sink : public IXPLGlyphPathSink {
 public:
  void MoveTo(double, double) override { ++steps; }
  void Line(double, double) override { ++steps; }
  void QuadraticBezier(const __DK_POS&, const __DK_POS&) override { ++steps; }
  void Bezier(const __DK_POS&, const __DK_POS&, const __DK_POS&) override { ++steps; }
  void CloseSubPath() override { ++steps; }
  long steps = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  CXPLFontEngineImpl engine;
  if (engine.InitFreeType() != 0) return 0;
  {
    auto font = std::make_unique<CXPLFont>();
    font->SetID(7);
    font->m_strFontName = L"Book";
    font->m_pEmbeddedFont = std::make_unique<__XPL_EMBEDDEDFONTINFO>();
    font->m_pEmbeddedFont->m_strFontFile = L"/Res/font.ttf";
    font->m_pEmbeddedFont->m_pData.reset(new unsigned char[size]);
    std::copy(data, data + size, font->m_pEmbeddedFont->m_pData.get());
    font->m_pEmbeddedFont->m_nDataSize = static_cast<unsigned>(size);
    font->m_pEmbeddedFont->m_pFont = font.get();
    engine.RegisterFont(font.get());
    __DK_FONT dk;
    font->GetDKFont(dk);
    dk.m_dSize = 12;
    if (engine.LoadFont(dk) == 0) {
      for (unsigned long code : {0x20ul, 0x41ul, 0x42ul, 0x61ul, 0x4E2Dul, 0x3001ul}) {
        double width = 0;
        engine.GetCharWidth(dk, code, width);
        Sink path;
        engine.GetCharStrokePath(dk, code, &path, __DK_MATRIX(), true, false);
        __DK_BOX box;
        engine.GetGlyphBBox(box, code, false);
      }
    }
    engine.UnRegisterFont(font.get());
  }
  engine.DoneFreeType();
  return 0;
}
