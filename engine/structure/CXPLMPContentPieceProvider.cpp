// The layout content provider: display pieces become content records for the stream block
// processor. Every size handed out is in output pixels: font sizes from points, lengths from
// document units, both at the layout's resolution and scale. A skip that ends inside a text
// or combined-lines piece hands out the rest of it and counts only what was handed out.
#include "engine/structure/CXPLMPContentPieceProvider.h"

#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <cmath>

namespace {

// Piece types (of the source piece) the provider treats apart.
enum : int {
  kPieceGraph = 1,
  kPieceImage = 2,
  kPieceFormula = 11,
  kPieceSuperscript = 14,
  kPieceSubscript = 15,
};

// Content kinds of the stream processor.
enum : int {
  kKindText = 0,
  kKindNewLine = 1,
  kKindBox = 4,
  kKindRuby = 6,
  kKindHorInVer = 7,
  kKindCombLines = 8,
};

// Bits of the style table's document font usage: what the page's own font keeps.
enum : int {
  kUseFace = 1,
  kUseSize = 2,
  kUseSlant = 4,
  kUseWeight = 8,
  // 31 sets the four bits named above, which sum to 15, and also 16, which nothing in this
  // provider tests.
  kUseAll = 31,
};

enum : int { kWrapAround = 0, kWrapAlone = 1, kWrapFollow = 2 };
enum : int { kAlignLeft = 0, kAlignRight = 1 };
constexpr int kItalic = 1;  // the piece style's font style
constexpr int kBold = 1;    // and weight
constexpr int kCJKDefaultRecord = 1;

// The comparison is false for NaN, so NaN becomes 0 just like a negative value; infinity passes
// through and has to be caught by the caller.
double NonNegative(double v) { return v > 0 ? v : 0; }

// Groups hold text pieces, never groups of groups; the bound only guards a malformed tree.
constexpr int kMaxGroupDepth = 8;

// Walks down to the pieces that list themselves as their own basic piece and has those prefetch
// their page. Other members are groups in turn and go one level deeper. Beyond depth 8 the branch
// is dropped silently, so a cyclic tree still ends.
void FetchPiecePages(CXPLPageProvider* pages, CXPLDispPiece* piece, int depth) {
  if (!piece || depth > kMaxGroupDepth) return;
  XPLDispPieceList members;
  piece->GetBasicDispPiece(members);
  for (CXPLDispPiece* member : members) {
    if (member == piece)
      member->PrefetchPage(pages);
    else
      FetchPiecePages(pages, member, depth + 1);
  }
}

}  // namespace

// The default face is looked up in three steps: the context's font engine, then the static default
// for the GB charset, then an empty string. A null context gives no engine and starts at the
// second step.
CXPLMPContentPieceProvider::CXPLMPContentPieceProvider(CXPLParserContext* context) {
  SetParserContext(context);
  const wchar_t* face = nullptr;
  if (CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(context))
    face = engine->DefaultFaceName(kCJKDefaultRecord);
  if (!face || !*face) face = CXPLFontEngineImpl::GetDefaultFontFaceName(DK_CHARSET_GB);
  // A copy: the engine's name may change or go while this provider lays out.
  m_strDefaultFace = face ? face : L"";
  // This points into m_strDefaultFace, so that string must not change while fonts that use it are
  // around. The size set next is still in points; SetDispPieces replaces it with a pixel size.
  m_curFont.pszFontName = m_strDefaultFace.c_str();
  m_curFont.dFontSize = kDefaultSize;
}

void CXPLMPContentPieceProvider::FetchPages(CXPLPageProvider* pages,
                                            const XPLDispPieceList* pieces) {
  if (!pages || !pieces) return;
  for (CXPLDispPiece* piece : *pieces) FetchPiecePages(pages, piece, 0);
}

// Resets all reading state, so a provider can be used for one run after another. Set m_dScale and
// m_nResolution before this call: the starting font size is converted here, and with the initial
// scale of 0 it would come out as 0. A negative skip counts as 0.
void CXPLMPContentPieceProvider::SetDispPieces(CXPLPageProvider* pages,
                                               const XPLDispPieceList* pieces, int skip) {
  FetchPages(pages, pieces);
  m_pPages = pages;
  m_pPieces = pieces;
  m_nNext = 0;
  m_nSkip = std::max(0, skip);
  m_nConsumed = 0;
  m_bSuppressIndent = false;
  m_curFont = __MP_FONT();
  m_curFont.pszFontName = m_strDefaultFace.c_str();
  m_curFont.dFontSize = FontSizeToPixel(kDefaultSize);
  m_dLastNormalSize = m_curFont.dFontSize;
}

// A point is 1/72 inch, so 10 points at 96 dots per inch and scale 1 give about 13.33 pixels.
double CXPLMPContentPieceProvider::FontSizeToPixel(double points) const {
  return points / 72.0 * m_nResolution * m_dScale;
}

// DocUnit is the length of one document unit in millimetres, and 25.4 mm make an inch. With a unit
// of 0.1 mm, 254 units at 96 dots per inch and scale 1 give 96 pixels.
double CXPLMPContentPieceProvider::DocUnitToPixel(double value) const {
  CXPLParserContext* context = GetParserContext();
  const double mm = context ? context->DocUnit() : CXPLParserContext::kDefaultDocUnit;
  return value * mm / 25.4 * m_nResolution * m_dScale;
}

// A snapshot: currentFont is copied, so later changes to m_curFont do not reach it, while
// defaultFace is borrowed from this provider and lives only as long as it does.
XPLDispAtomContext CXPLMPContentPieceProvider::AtomContext() const {
  XPLDispAtomContext c;
  c.pages = m_pPages;
  c.styleTable = m_pStyleTable;
  c.defaultFace = m_strDefaultFace.c_str();
  c.resolution = m_nResolution;
  c.scale = m_dScale;
  CXPLParserContext* context = GetParserContext();
  c.mmPerDocUnit = context ? context->DocUnit() : CXPLParserContext::kDefaultDocUnit;
  c.currentFont = m_curFont;
  return c;
}

// Falls back step by step: the style's display copy, the style itself if it has no copy, and for a
// null style the table's default. The result is null when there is neither style nor table, or
// when the default is of another type; Read then uses its built-in indents and gaps.
const CXPLPieceStyle* CXPLMPContentPieceProvider::DisplayStyleOf(
    const CXPLPieceStyle* style) const {
  // The display copy is a cache the style makes on first use; the style stays as it was.
  if (style) {
    CXPLPieceStyle* copy = const_cast<CXPLPieceStyle*>(style)->GetDisplayStyle();
    return copy ? copy : style;
  }
  if (!m_pStyleTable) return nullptr;
  return dynamic_cast<CXPLPieceStyle*>(
      const_cast<CXPLStyleTable*>(m_pStyleTable)->GetDefaultDisplayStyle());
}

// Only a style with a font changes m_curFont. Without one the record inherits the font of the
// piece before it, and m_curFont stays as it is.
void CXPLMPContentPieceProvider::SetDefaultFontStyle(const CXPLPieceStyle* style,
                                                     __MP_CONTENTPIECE& piece) {
  const __XPL_PIECESTYLEFONT* font =
      style && style->GetFontStyleCount() > 0 ? style->GetFontStyle(0) : nullptr;
  if (!font) {
    piece.font = m_curFont;
    return;
  }
  piece.font.nFontType = 0;
  piece.font.pszFontName =
      font->m_strFamily.IsEmpty() ? m_strDefaultFace.c_str() : font->m_strFamily.GetBuffer();
  // In pixels like every other size: this font becomes the current one that a following new
  // line or ruby inherits, and line heights come from it.
  piece.font.dFontSize = FontSizeToPixel(font->m_dSize);
  piece.font.nFontStyle = font->m_nStyle == kItalic ? MP_FONTSTYLE_ITALIC : MP_FONTSTYLE_NORMAL;
  piece.font.nFontWeight = font->m_nWeight == kBold ? MP_FONTWEIGHT_BOLD : MP_FONTWEIGHT_NORMAL;
  m_curFont = piece.font;
}

// Mixes the page's own font with the style's font, bit by bit as the table's usage says. With face
// and slant set (5), the face and slant come from the page while weight and size come from the
// style.
void CXPLMPContentPieceProvider::ResolveTextFont(CXPLDispTextPiece& text,
                                                 const CXPLPieceStyle* style,
                                                 __MP_CONTENTPIECE& piece) {
  int usage = m_pStyleTable ? m_pStyleTable->GetDocumentFontUsage() : kUseAll;
  CXPLFont* pageFont = nullptr;
  CXPLDrawParam* drawParam = nullptr;
  // Without a page font every bit is dropped, the size bit included, so the text falls back to the
  // style's font and size as a whole.
  if (usage != 0 && (!text.GetTextInfo(m_pPages, pageFont, drawParam) || !pageFont)) usage = 0;
  const __XPL_PIECESTYLEFONT* font =
      style && style->GetFontStyleCount() > 0 ? style->GetFontStyle(0) : nullptr;
  __MP_FONT& out = piece.font;
  if (usage & kUseFace) {
    // Type 2 means that pszFontName carries a CXPLFont object and not a face name; type 0 means a
    // wide string. Whoever reads the pointer has to check the type first.
    out.nFontType = 2;
    out.pszFontName = pageFont;
    // 0 leaves the slant or weight to the page font: the two tests further down then skip the
    // style's value. Any other value lets the style decide.
    out.nFontStyle = (usage & kUseSlant) ? 0 : MP_FONTSTYLE_NORMAL;
    out.nFontWeight = (usage & kUseWeight) ? 0 : MP_FONTWEIGHT_NORMAL;
  } else {
    out.nFontType = 0;
    out.pszFontName = font && !font->m_strFamily.IsEmpty() ? font->m_strFamily.GetBuffer()
                                                           : m_strDefaultFace.c_str();
    out.nFontStyle = MP_FONTSTYLE_NORMAL;
    out.nFontWeight = MP_FONTWEIGHT_NORMAL;
  }
  if (out.nFontStyle != 0)
    out.nFontStyle = font && font->m_nStyle == kItalic ? MP_FONTSTYLE_ITALIC : MP_FONTSTYLE_NORMAL;
  if (out.nFontWeight != 0)
    out.nFontWeight = font && font->m_nWeight == kBold ? MP_FONTWEIGHT_BOLD : MP_FONTWEIGHT_NORMAL;
  // The table gets the size in points, before conversion, so its limits do not depend on
  // resolution or scale. With neither the size bit nor a style font the size is kDefaultSize.
  double size = (usage & kUseSize) ? text.GetFontSize() : font ? font->m_dSize : kDefaultSize;
  if (m_pStyleTable) m_pStyleTable->LimitFontSize(size);
  out.dFontSize = FontSizeToPixel(size);
}

void CXPLMPContentPieceProvider::ReadImage(const CXPLDispImagePiece& image,
                                           const CXPLPieceStyle* style,
                                           __MP_CONTENTPIECE& piece) {
  SetDefaultFontStyle(style, piece);
  double l = 0, r = 0, t = 0, b = 0;
  if (style && style->m_pMargin) {
    l = NonNegative(DocUnitToPixel(style->m_pMargin->m_dLeft));
    r = NonNegative(DocUnitToPixel(style->m_pMargin->m_dRight));
    t = NonNegative(DocUnitToPixel(style->m_pMargin->m_dTop));
    b = NonNegative(DocUnitToPixel(style->m_pMargin->m_dBottom));
  }
  // The margin on the side the image is aligned to is dropped before the width test below. In a
  // box 100 wide, margins of 60 and 40 fill it and both become 0, but a left-aligned image has
  // already lost the 60 and keeps its 40.
  if (image.GetAlign() == kAlignLeft) l = 0;
  if (image.GetAlign() == kAlignRight) r = 0;
  if (!(l + r < m_dBoxWidth)) l = r = 0;  // NaN margins go too
  if (!(t + b < m_dBoxHeight)) t = b = 0;
  piece.dMarginLeft = l, piece.dMarginRight = r, piece.dMarginTop = t, piece.dMarginBottom = b;

  const __DK_BOX& box = image.GetBox();
  // The absolute difference accepts a box whose corners are given in either order.
  double w = DocUnitToPixel(std::fabs(box.x1 - box.x0));
  double h = DocUnitToPixel(std::fabs(box.y1 - box.y0));
  // A size the document cannot mean lays out as nothing rather than poisoning the line.
  if (!std::isfinite(w) || !std::isfinite(h)) w = h = 0;
  const double availW = NonNegative(m_dBoxWidth - l - r), availH = NonNegative(m_dBoxHeight - t - b);
  // One factor for both directions keeps the proportions. A 400 by 300 picture with 200 by 300
  // available gets a factor of 0.5 and becomes 200 by 150. A zero side is left out, which avoids
  // dividing by it, and the final std::min keeps rounding from pushing a side past the available
  // space.
  double factor = 1;  // never enlarged
  if (w > 0) factor = std::min(factor, availW / w);
  if (h > 0) factor = std::min(factor, availH / h);
  piece.rcObject = __MP_BOX();
  piece.rcObject.dX1 = std::min(w * factor, availW);
  piece.rcObject.dY1 = std::min(h * factor, availH);
  piece.nAlign = image.GetAlign();
  CXPLParserContext* context = GetParserContext();
  // The image's own ascent counts only from version 0x102 on; older documents get 1000 whatever
  // the image says. A missing context is treated like 0x102.
  const bool ascent = !context || context->Version() >= 0x102;
  piece.nBaselinePerMille = ascent ? image.GetAscent() : 1000;
}

bool CXPLMPContentPieceProvider::ReadContentStream(void* provider, __MP_CONTENTPIECE& piece) {
  return provider && static_cast<CXPLMPContentPieceProvider*>(provider)->Read(piece);
}

// Fills the record for the next piece. The caller passes the same record each time, so a field not
// written here keeps its value from the previous piece.
bool CXPLMPContentPieceProvider::Read(__MP_CONTENTPIECE& piece) {
  if (!m_pPieces) return false;
  const int count = static_cast<int>(m_pPieces->size());
  if (m_nNext >= count) return false;
  // Taken before this piece is counted, so it is the number of elements handed out so far, without
  // the skipped ones. If the first piece has 10 elements and 3 are skipped, this is 0 now and 7 on
  // the next read.
  piece.nTextPos = m_nConsumed;
  piece.dMarginLeft = piece.dMarginRight = piece.dMarginTop = piece.dMarginBottom = 0;
  // Drops pieces that lie wholly inside the skip. With a skip of 12 and pieces of 5, 4 and 6
  // elements, the first two go, 3 remain, and the third piece starts at its fourth element.
  while (m_nSkip >= 1 && m_nNext < count &&
         static_cast<int>((*m_pPieces)[m_nNext]->GetElementCount()) <= m_nSkip) {
    m_nSkip -= static_cast<int>((*m_pPieces)[m_nNext]->GetElementCount());
    // A skipped piece still decides whether the piece after it is indented, just as if it had been
    // handed out.
    m_bSuppressIndent = (*m_pPieces)[m_nNext]->GetNoIndent();
    ++m_nNext;
  }
  if (m_nNext >= count) return false;
  CXPLDispPiece* dp = (*m_pPieces)[m_nNext];
  if (!dp) return false;
  const CXPLPieceStyle* style = DisplayStyleOf(dp->GetStyle());
  const CXPLPieceStyle* para = DisplayStyleOf(dp->GetParaStyle());
  // Position and count move on before the type is looked at, so a page break that ends the stream
  // is already included in GetConsumed.
  ++m_nNext;
  m_nConsumed += static_cast<int>(dp->GetElementCount());
  piece.pGroup = nullptr;
  piece.pszText = nullptr;
  piece.nTextLen = 0;
  // Taken before the switch changes m_curFont, so groups are built with the font of the preceding
  // piece as their current font.
  const XPLDispAtomContext atoms = AtomContext();

  switch (dp->GetType()) {
    case XPL_DISPPIECE_NEWLINE:
      // The record is the processor's one record: it still holds the previous font.
      piece.nPieceType = kKindNewLine;
      break;
    case XPL_DISPPIECE_PAGEBREAK:
      return false;
    case XPL_DISPPIECE_TEXT: {
      auto* text = static_cast<CXPLDispTextPiece*>(dp);
      piece.nPieceType = kKindText;
      // The loop above leaves m_nSkip smaller than this piece's element count. The whole count was
      // added already, so the skipped part is taken off again: 10 elements with a skip of 3 count
      // as 7.
      const int skip = m_nSkip >= 1 ? m_nSkip : 0;
      piece.pszText = text->GetText().GetBuffer() + skip;
      piece.nTextLen = static_cast<int>(text->GetText().Length()) - skip;
      m_nConsumed -= skip;
      m_nSkip = 0;
      ResolveTextFont(*text, style, piece);
      if (!style) piece.nAlign = MP_ALIGN_LEFT;
      else if (style->GetAlign() >= 0 && style->GetAlign() <= MP_ALIGN_JUSTIFY)
        piece.nAlign = style->GetAlign();
      // Saved before the subscript and superscript handling at the end, so the current font keeps
      // the characters' own size and not the substituted one.
      m_curFont = piece.font;
      break;
    }
    case XPL_DISPPIECE_IMAGE:
      piece.nPieceType = kKindBox;
      ReadImage(*static_cast<CXPLDispImagePiece*>(dp), style, piece);
      break;
    case XPL_DISPPIECE_HORINVER:
      piece.nPieceType = kKindHorInVer;
      piece.pGroup = const_cast<__MP_HORINVERGROUP*>(
          static_cast<CXPLDispHorInVerPiece*>(dp)->GetMPHorInVerPiece(atoms));
      SetDefaultFontStyle(style, piece);
      break;
    case XPL_DISPPIECE_COMBLINES: {
      piece.nPieceType = kKindCombLines;
      // The record is the piece's own, rebuilt on each request: the start offset is ours.
      auto* group = const_cast<__MP_COMBINELINESGROUP*>(
          static_cast<CXPLDispCombLinesPiece*>(dp)->GetMPCombineLinesPiece(atoms));
      if (m_nSkip >= 1) {
        if (group) group->nConsumed = m_nSkip;
        m_nConsumed -= m_nSkip;
        m_nSkip = 0;
      }
      piece.pGroup = group;
      SetDefaultFontStyle(style, piece);
      break;
    }
    case XPL_DISPPIECE_RUBY: {
      piece.nPieceType = kKindRuby;
      const __MP_RUBYGROUP* group = static_cast<CXPLDispRubyPiece*>(dp)->GetMPRubyPiece(atoms);
      piece.pGroup = const_cast<__MP_RUBYGROUP*>(group);
      // A ruby takes the font of its first base entry and makes it current; an empty or missing
      // group inherits instead. Its margins, unlike an image's, are not checked against the box.
      if (group && group->nBaseCount >= 1 && group->pBase) {
        piece.font = group->pBase[0].font;
        m_curFont = piece.font;
      } else {
        piece.font = m_curFont;
      }
      if (style && style->m_pMargin) {
        piece.dMarginLeft = NonNegative(DocUnitToPixel(style->m_pMargin->m_dLeft));
        piece.dMarginRight = NonNegative(DocUnitToPixel(style->m_pMargin->m_dRight));
        piece.dMarginTop = NonNegative(DocUnitToPixel(style->m_pMargin->m_dTop));
        piece.dMarginBottom = NonNegative(DocUnitToPixel(style->m_pMargin->m_dBottom));
      }
      break;
    }
    default:
      return false;
  }

  // Indents and gaps are passed on in the style's own numbers, without the pixel conversions. With
  // no style at all they are 2.0 and 1.0.
  piece.dFirstLineIndent = style ? style->GetIndent() : 2.0;
  piece.dLineSpacing = style ? style->GetLineGap() : 1.0;
  piece.dSpaceBefore = style ? style->GetParaSpacing() : 0;
  piece.nParaAlign = para ? para->GetAlign() : MP_ALIGN_LEFT;
  piece.dParaFirstLineIndent = para ? para->GetIndent() : 2.0;
  piece.dParaLineSpacing = para ? para->GetLineGap() : 1.0;
  piece.dParaSpaceBefore = para ? para->GetParaSpacing() : 0;
  // The flag was set by the piece before this one and works once: it clears both indents here, and
  // the end of the method sets it anew from this piece.
  if (m_bSuppressIndent) {
    piece.dFirstLineIndent = 0;
    piece.dParaFirstLineIndent = 0;
    m_bSuppressIndent = false;
  }

  const int wrap = dp->GetWrapping();
  // A wrapping outside 0 to 2 leaves the record's placement as it was.
  if (wrap >= kWrapAround && wrap <= kWrapFollow) piece.nPlacement = wrap;
  if (dp->GetType() == XPL_DISPPIECE_IMAGE) {
    const int type = dp->GetPieceType();
    // A formula image is placed as kWrapFollow whatever its own wrapping says, so 0 becomes 2.
    // Graph and image pieces get that placement only if their wrapping is already 2.
    const bool inlined =
        type == kPieceFormula ||
        ((type == kPieceGraph || type == kPieceImage) && wrap == kWrapFollow);
    if (inlined) piece.nPlacement = kWrapFollow;
  }

  // dFlagSize keeps the characters' own size when dFontSize is replaced below. An 8 pixel
  // superscript after 13 pixel text gets dFontSize 13 and dFlagSize 8.
  piece.font.dFlagSize = piece.font.dFontSize;
  const int type = dp->GetPieceType();
  if (type == kPieceSubscript || type == kPieceSuperscript) {
    piece.font.bFlag1 = type == kPieceSubscript;
    piece.font.bFlag2 = type == kPieceSuperscript;
    // Lines are measured with the surrounding text's size; the characters keep their own.
    piece.font.dFontSize = m_dLastNormalSize;
  } else {
    piece.font.bFlag1 = piece.font.bFlag2 = false;
    m_dLastNormalSize = piece.font.dFontSize;
  }
  m_bSuppressIndent = dp->GetNoIndent();
  return true;
}
