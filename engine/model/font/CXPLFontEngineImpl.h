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
#include "engine/model/base/XPLResult.h"
#include "engine/model/font/XPLFontTypes.h"
#include "engine/xml/parse/CXPLFontEngine.h"

#include <memory>
#include <vector>

class CXPLFont;
class CXPLParserContext;
struct XPLTFont;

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
  /// bits the face provides itself. 0 also when a default face serves the font; DKR_FAILED
  /// when not even a default face loads.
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
  long m_nLockResult = DKR_OK;  // of making m_hLock; InitFreeType answers it
  long m_nCurrentId = -1;
};

/// Registers the engine maker with the parser contexts (once per process; harmless again).
void XPLRegisterFontEngine();
