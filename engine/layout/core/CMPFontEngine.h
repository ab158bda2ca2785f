// The layout library's own font engine over FreeType: fonts are loaded by file only, each
// file opened once and kept until Destroy, with its GSUB reader made on the first vertical
// lookup. It has its own FT_Library, apart from the UI's.
#pragma once
#include "engine/layout/core/IMPFontEngine.h"

#include <map>
#include <memory>
#include <string>

class CMercOTFeature;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

class CMPFontEngine : public IMPFontEngine {
 public:
  /// dpi <= 0 means 72.
  CMPFontEngine(MP_MEASURE_TYPE unit, int dpi);
  ~CMPFontEngine() override;

  int Init() override;
  int Destroy() override;
  int LoadFont(const wchar_t*, double, MP_FONTSTYLE_TYPE, MP_FONTWEIGHT_TYPE) override { return 0; }
  /// Style and weight are not applied: the file is the face. A file FreeType cannot open
  /// gives 0 and keeps the previous font current.
  int LoadFontFile(const wchar_t* path, double size, MP_FONTSTYLE_TYPE style,
                   MP_FONTWEIGHT_TYPE weight) override;
  int LoadFontHandle(const void*, double, MP_FONTSTYLE_TYPE, MP_FONTWEIGHT_TYPE) override { return 0; }
  int SetActiveFont(const wchar_t*) override { return 0; }
  int SetActiveFontHandle(const void*) override { return 0; }
  int SetSupportedCharset(MP_FONTCHARSET_TYPE) override { return 1; }  // accepted (a flag)
  int SetFontSize(double size) override;
  int SetFontStyle(MP_FONTSTYLE_TYPE) override { return 1; }  // accepted (a flag)
  int SetFontWeight(MP_FONTWEIGHT_TYPE) override { return 1; }  // accepted (a flag)
  double GetCharAscent(wchar_t ch) override;
  double GetCharDescent(wchar_t ch) override;
  double GetMaxAscent() override;
  double GetMaxDescent() override;
  double GetMaxHeight() override;
  double GetMaxWidth() override;
  double GetCharWidth(wchar_t ch) override;
  bool HasKerning() override;
  int GetKerning(wchar_t left, wchar_t right, double* x, double* y) override;
  bool HasVertical() override;
  int GetCharMetrics(wchar_t ch, __MP_GLYPHMETRICS& metrics) override;
  int GetGlyphMetrics(unsigned glyph, __MP_GLYPHMETRICS& metrics) override;
  unsigned GetVerticalGlyphIndex(wchar_t ch, bool* found) override;
  /// (0, -0.3, 1.0, 0.95) and 0 when the character has no outline to measure.
  int GetGlyphBBox(__MP_BOX& box, wchar_t ch, bool vertical) override;
  long GetActiveFontID() override { return 0; }

  /// The current size in device pixels.
  double PixelSize() const { return m_dPixelSize; }
  /// How many files are open (each is opened once however often it is loaded).
  size_t OpenFaceCount() const { return m_faces.size(); }

 private:
  struct CachedFace {
    FT_Face face = nullptr;
    std::unique_ptr<CMercOTFeature> gsub;
  };
  double Convert(long fontUnits) const;
  bool LoadUnscaled(unsigned glyph);

  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
  CachedFace* m_current = nullptr;
  double m_dPixelSize = 0;
  MP_MEASURE_TYPE m_unit;
  int m_dpi;
  std::map<std::wstring, CachedFace> m_faces;
  std::wstring m_currentPath;
};
