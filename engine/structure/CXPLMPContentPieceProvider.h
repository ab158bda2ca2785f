// CXPLMPContentPieceProvider: hands a run of display pieces to the stream block processor as
// content records, one per read, with fonts, indents, gaps, margins and picture boxes in
// output pixels.
//
// Each provider owns its default face name (the document's CJK default, copied at
// construction), so providers of two documents, or of flow layout and form drawing on two
// threads, never share one. Not thread-safe itself: one layout at a time.
//
// Lock order: reads run under the font engine's write lock, while page parsing holds the
// document's lock and the page's and measures text under the font lock. So every page a read
// resolves fonts through is fetched by SetDispPieces, before the layout takes the font lock;
// the reads then find it in the page provider's map and take no document or page lock.
#pragma once
#include "engine/layout/core/MPLayoutDefine.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/structure/CXPLDispPiece.h"

#include <string>

class CXPLPageProvider;
class CXPLParserContext;
class CXPLPieceStyle;
class CXPLStyleTable;

class CXPLMPContentPieceProvider : public CXPLObject {
 public:
  static constexpr double kDefaultSize = 10.0;  // points; also the first "last normal size"

  /// context may be null (document unit 0.1 mm, version 0x102, the starting default face).
  explicit CXPLMPContentPieceProvider(CXPLParserContext* context);
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_MPCONTENTPIECEPROVIDER; }

  /// Starts a read: pieces (borrowed, flow order) from their skip-th element on. Fetches the
  /// pages the pieces name (FetchPages); call it without the font engine's lock.
  void SetDispPieces(CXPLPageProvider* pages, const XPLDispPieceList* pieces, int skip);
  /// Fetches, and leaves held by pages, every page that pieces and their group members take
  /// fonts from, with its resources parsed: later lookups of them through pages take no lock.
  static void FetchPages(CXPLPageProvider* pages, const XPLDispPieceList* pieces);
  /// The style table fonts and default styles come from; may be null.
  void SetStyleTable(const CXPLStyleTable* table) { m_pStyleTable = table; }

  double FontSizeToPixel(double points) const;
  double DocUnitToPixel(double value) const;
  /// Gives a non-text piece its font: the style's first font style, in pixels, or the
  /// current font.
  void SetDefaultFontStyle(const CXPLPieceStyle* style, __MP_CONTENTPIECE& piece);
  /// The read callback of CreateStreamBlockProcessor, user data the provider: true with
  /// piece written, false at the end of the stream (also a page break or an unknown kind).
  static bool ReadContentStream(void* provider, __MP_CONTENTPIECE& piece);

  /// What display pieces need to build their atoms, from this provider's settings.
  XPLDispAtomContext AtomContext() const;
  const wchar_t* GetDefaultFaceName() const { return m_strDefaultFace.c_str(); }
  CXPLPageProvider* GetPageProvider() const { return m_pPages; }
  int GetConsumed() const { return m_nConsumed; }

  // Set by the layout engine before every layout.
  double m_dScale = 0;
  int m_nResolution = 96;
  double m_dBoxWidth = 0;
  double m_dBoxHeight = 0;

 private:
  bool Read(__MP_CONTENTPIECE& piece);
  void ResolveTextFont(CXPLDispTextPiece& text, const CXPLPieceStyle* style,
                       __MP_CONTENTPIECE& piece);
  void ReadImage(const CXPLDispImagePiece& image, const CXPLPieceStyle* style,
                 __MP_CONTENTPIECE& piece);
  const CXPLPieceStyle* DisplayStyleOf(const CXPLPieceStyle* style) const;

  std::wstring m_strDefaultFace;
  __MP_FONT m_curFont;
  double m_dLastNormalSize = kDefaultSize;
  CXPLPageProvider* m_pPages = nullptr;
  const XPLDispPieceList* m_pPieces = nullptr;
  const CXPLStyleTable* m_pStyleTable = nullptr;
  int m_nNext = 0;
  int m_nSkip = 0;
  int m_nConsumed = 0;
  bool m_bSuppressIndent = false;
};
