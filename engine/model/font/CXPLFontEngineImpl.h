// CXPLFontEngineImpl: a document's font engine over FreeType and its caches. It turns font
// descriptors into loaded faces (embedded data, system faces by name, default faces for what
// cannot be loaded) and measures and draws glyphs on the face it made current.
//
// Threads: one engine per document. InitFreeType, DoneFreeType, RegisterFont and
// UnRegisterFont take the engine's lock themselves; every other call changes the current face
// and must be made under LockHandle() held for writing, from LoadFont through the measuring
// or drawing calls that use its result.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/base/CUnicodeString.h"
#include "engine/model/font/XPLFontTypes.h"
#include "engine/xml/parse/CXPLFontEngine.h"

#include <memory>
#include <vector>

class CXPLFont;
class CXPLParserContext;
struct XPLTFont;

// Result codes of the engine (module 2057) besides 0, 1, 5 and 8.
enum : long {
  XPLR_FE_INITLIB = 20570175,
  XPLR_FE_INITMANAGER = 20570179,
  XPLR_FE_INITSBIT = 20570182,
  XPLR_FE_INITIMAGE = 20570185,
  XPLR_FE_INITCMAP = 20570188,
  XPLR_FE_NOTSTARTED = 20570214,
  XPLR_FE_NOALIKE = 20570381,
  XPLR_FE_ALIKENOFILE = 20570382,
  XPLR_FE_NOFACE = 20570385,
  XPLR_FE_IDSEXHAUSTED = 20570404,
  XPLR_FE_SYSLOAD = 20570406,
  XPLR_FE_PATHNOFONT = 20570432,
  XPLR_FE_PATHMEMORY = 20570435,
  XPLR_FE_NOSIMILAR = 20570532,
  XPLR_FE_SIMILARNOFILE = 20570533,
  // Character and glyph calls: first code (font), second (glyph), third (FreeType).
  XPLR_FE_CHARWIDTH_FONT = 20571084,
  XPLR_FE_CHARWIDTH_GLYPH = 20571087,
  XPLR_FE_GLYPHWIDTH_FONT = 20571098,
  XPLR_FE_GLYPHWIDTH_GLYPH = 20571101,
  XPLR_FE_ADVANCE = 20571120,
  XPLR_FE_CHARMETRICS_FONT = 20571137,
  XPLR_FE_CHARMETRICS_GLYPH = 20571140,
  XPLR_FE_CHARMETRICS_LOAD = 20571142,
  XPLR_FE_GLYPHMETRICS_FONT = 20571150,
  XPLR_FE_GLYPHMETRICS_GLYPH = 20571153,
  XPLR_FE_GLYPHMETRICS_LOAD = 20571155,
  XPLR_FE_METRICS_LOAD = 20571164,
  XPLR_FE_ASCENT_FONT = 20571195,
  XPLR_FE_ASCENT_GLYPH = 20571198,
  XPLR_FE_ASCENT_LOAD = 20571200,
  XPLR_FE_DESCENT_FONT = 20571213,
  XPLR_FE_DESCENT_GLYPH = 20571216,
  XPLR_FE_DESCENT_LOAD = 20571218,
  XPLR_FE_MAX_FONT = 20571259,
  XPLR_FE_MAX_LATIN = 20571274,
  XPLR_FE_MAX_GB = 20571291,
  XPLR_FE_MAX_NOCHARSET = 20571306,
  XPLR_FE_WIDTH_FONT = 20571340,
  XPLR_FE_WIDTH_GLYPH = 20571343,
  XPLR_FE_WIDTH_ADVANCE = 20571345,
  XPLR_FE_KERN_FONT = 20571368,
  XPLR_FE_KERN_GLYPH = 20571375,
  XPLR_FE_KERN_GET = 20571380,
  XPLR_FE_CHARBITMAP_FONT = 20571415,
  XPLR_FE_CHARBITMAP_GLYPH = 20571418,
  XPLR_FE_CHARBITMAP_RENDER = 20571420,
  XPLR_FE_GLYPHBITMAP_GLYPH = 20571429,
  XPLR_FE_GLYPHBITMAP_FONT = 20571432,
  XPLR_FE_GLYPHBITMAP_RENDER = 20571434,
  XPLR_FE_CHARPATH_FONT = 20571751,
  XPLR_FE_CHARPATH_GLYPH = 20571754,
  XPLR_FE_CHARPATH_OUTLINE = 20571756,
  XPLR_FE_GLYPHPATH_GLYPH = 20571765,
  XPLR_FE_GLYPHPATH_FONT = 20571768,
  XPLR_FE_GLYPHPATH_OUTLINE = 20571770,
  XPLR_FE_PATH_SIZE = 20571838,
  XPLR_FE_PATH_LOAD = 20571841,
  XPLR_FE_PATH_GLYPH = 20571852,
  XPLR_FE_PATH_CACHE = 20571873,
  XPLR_FE_PATH_DECOMPOSE = 20571891,
  // A glyph whose bitmap would pass kMaxBitmapPixels a side: draw its outline instead.
  XPLR_FE_BITMAP_TOOLARGE = 20571900,
  XPLR_FE_PIXELFORMAT = 18,
};

class CXPLFontEngineImpl final : public CXPLFontEngine {
 public:
  static constexpr long kFirstSystemId = -9999;
  static constexpr long kDefaultLatinId = -10000;
  static constexpr long kDefaultGBId = -10001;
  static constexpr long kDefaultBig5Id = -10002;
  /// Bitmaps larger than this (pixels a side) are refused; callers draw such glyphs as
  /// outlines, which cost nothing in memory.
  static constexpr unsigned kMaxBitmapPixels = 2048;

  CXPLFontEngineImpl();
  ~CXPLFontEngineImpl() override;
  CXPLFontEngineImpl(const CXPLFontEngineImpl&) = delete;
  CXPLFontEngineImpl& operator=(const CXPLFontEngineImpl&) = delete;

  /// The engine of a parser context; null when it has none.
  static CXPLFontEngineImpl* Of(CXPLParserContext* context);

  long InitFreeType() override;
  void InitCodeConverter(const wchar_t* resourceFolder) override;
  void DoneFreeType() override;
  /// 0, or XPLR_FE_NOTSTARTED when FreeType was not started.
  long Done();
  DK_RWLOCK_HANDLE LockHandle() const { return m_hLock; }

  // Faces. See the class note for the lock.
  void RegisterFont(CXPLFont* font);
  void UnRegisterFont(CXPLFont* font);
  /// This engine's default face for charset 0 (Latin), 134 (GB) or 136 (Big5); other
  /// engines keep theirs. Ignored when the face cannot be loaded.
  void SetDefaultFont(const wchar_t* face, DK_CHARSET_TYPE charset);
  /// The face name this engine uses for a default record (0, 1, 2).
  const wchar_t* DefaultFaceName(int record) const;
  /// The starting names ("Arial", "SimSun", "MingLiu"); other charsets ask the catalogue.
  static const wchar_t* GetDefaultFontFaceName(DK_CHARSET_TYPE charset);
  void GetActualFaceName(const wchar_t* face, CUnicodeString& actual);
  /// Makes the font's face current, loading it when needed; removes from font's style the
  /// bits the face provides itself. 0 also when a default face serves the font; 1 when not
  /// even a default face loads.
  long LoadFont(__DK_FONT& font);
  long LoadSystemFont(const wchar_t* face, DK_CHARSET_TYPE charset, DK_FONT_STYLE& style,
                      long& id);
  long LoadFileFont(long id, const wchar_t* requested, const wchar_t* display,
                    const wchar_t* path);
  /// data must outlive the face (the font unit or cluster owns it).
  long LoadMemoryFont(long id, const wchar_t* face, const unsigned char* data,
                      unsigned long size, void* userData);
  /// Takes the candidate whose name is the catalogue's name of requested (else the first)
  /// and puts it under id, replacing a face loaded there before.
  long SelectAndLoadFont(long id, const wchar_t* requested,
                         std::vector<std::unique_ptr<XPLTFont>>& candidates);
  bool SetCurrentFont(long id);
  long GetFontFilePath(const __DK_FONT& font, CUnicodeString& path, int& faceIndex);
  void InternalUnloadFont(long id);
  bool IsMissing(long id) const;
  long CurrentId() const { return m_nCurrentId; }

  // Glyphs, metrics, rendering (on the face LoadFont made current).
  unsigned long GetCharIndex(unsigned long code, bool vertical, bool* substituted);
  long GetCharWidth(const __DK_FONT& font, unsigned long code, const __DK_MATRIX& matrix,
                    bool vertical, __XPL_GLYPHMETRICS& metrics);
  long GetGlyphWidth(const __DK_FONT& font, unsigned long glyph, const __DK_MATRIX& matrix,
                     bool vertical, __XPL_GLYPHMETRICS& metrics);
  long GetCharMetrics(const __DK_FONT& font, unsigned long code, const __DK_MATRIX& matrix,
                      bool vertical, __XPL_GLYPHMETRICS& metrics);
  long GetGlyphMetrics(const __DK_FONT& font, unsigned long glyph, const __DK_MATRIX& matrix,
                       bool vertical, __XPL_GLYPHMETRICS& metrics);
  long GetCharAscent(const __DK_FONT& font, unsigned long code, double& ascent);
  long GetCharDescent(const __DK_FONT& font, unsigned long code, double& descent);
  long GetCharWidth(const __DK_FONT& font, unsigned long code, double& width);
  long GetMaxAscent(const __DK_FONT& font, double& value);
  long GetMaxDescent(const __DK_FONT& font, double& value);
  long GetMaxHeight(const __DK_FONT& font, double& value);
  long GetMaxWidth(const __DK_FONT& font, double& value);
  long GetMaxValueForFonts(const __DK_FONT& font, DK_FONT_BOUNDARY_TYPE type, bool smallest,
                           double& value);
  void SetSupportedCharset(XPL_FONTCHARSET_TYPE charsets);
  bool HasKerning(const __DK_FONT& font);
  bool HasVertical(const __DK_FONT& font);
  long GetKerning(const __DK_FONT& font, unsigned long left, unsigned long right,
                  double& kerning);
  unsigned long GetVerticalGlyphIndex(const __DK_FONT& font, unsigned long code,
                                      bool& substituted);
  long GetCharBitmap(const __DK_FONT& font, unsigned long code, const __DK_MATRIX& matrix,
                     bool antialias, bool vertical, DK_LCDMODE_TYPE lcd,
                     __DK_BITMAPGRAY8& bitmap, int& left, int& top);
  long GetGlyphBitmap(const __DK_FONT& font, unsigned long glyph, const __DK_MATRIX& matrix,
                      bool antialias, bool vertical, DK_LCDMODE_TYPE lcd,
                      __DK_BITMAPGRAY8& bitmap, int& left, int& top);
  void ReleaseBitmap(__DK_BITMAPGRAY8& bitmap);
  long GetCharStrokePath(const __DK_FONT& font, unsigned long code, IXPLGlyphPathSink* path,
                         const __DK_MATRIX& matrix, bool antialias, bool vertical);
  long GetGlyphStrokePath(const __DK_FONT& font, unsigned long glyph, IXPLGlyphPathSink* path,
                          const __DK_MATRIX& matrix, bool antialias, bool vertical);
  /// On the face that is current; false with (0, -0.3, 1, 0.95) when the glyph has no outline.
  bool GetGlyphBBox(__DK_BOX& box, unsigned long code, bool vertical);

  struct State;  // FreeType handles, faces and the rest; private to the engine's files

 private:
  long CharGlyph(const __DK_FONT& font, unsigned long code, bool vertical, long fontCode,
                 long glyphCode, unsigned long& glyph);
  long InternalGetGlyphMetrics(const __DK_FONT& font, unsigned long glyph,
                               const __DK_MATRIX& matrix, bool vertical,
                               __XPL_GLYPHMETRICS& metrics);
  long Advance(const __DK_FONT& font, unsigned long glyph, const __DK_MATRIX& matrix,
               bool vertical, __XPL_GLYPHMETRICS& metrics);
  long InternalGetGlyphBitmap(const __DK_FONT& font, unsigned long glyph,
                              const __DK_MATRIX& matrix, bool antialias, DK_LCDMODE_TYPE lcd,
                              __DK_BITMAPGRAY8& bitmap, int& left, int& top);
  long InternalGetGlyphStrokePath(const __DK_FONT& font, unsigned long glyph,
                                  IXPLGlyphPathSink* path, const __DK_MATRIX& matrix,
                                  bool antialias, int cacheCode);

  std::unique_ptr<State> m;
  DK_RWLOCK_HANDLE m_hLock = nullptr;
  long m_nCurrentId = -1;
};

/// Registers the engine maker with the parser contexts (once per process; harmless again).
void XPLRegisterFontEngine();
