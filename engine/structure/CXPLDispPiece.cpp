// Display pieces: the builders over a page's flow items, what each kind counts, the atoms it
// hands the layout, the HTML it writes and how a picture draws its page region.
//
// HTML is written for an XML reader as well as a browser: text and attribute values escape
// the markup characters and drop what XML cannot carry (controls, U+FFFE, U+FFFF,
// surrogates without their partner, values past U+10FFFF), and sizes taken from the document
// are written only when finite.
#include "engine/structure/CXPLDispPiece.h"

#include "engine/base/DKGeometry.h"
#include "engine/base/DKResult.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/text/CTextUnit.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/StringHelper.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/CXPLStructureRoot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

namespace {

// Stands in wherever a font size is missing, not finite or not above zero.
constexpr double kDispDefaultPoints = 10.0;
constexpr double kDispSameValue = 0.0001;      // attributes closer than this share a span

// The type is checked before the cast, so a provider that answers the ID with some other object
// yields null, as does page ID 0. Callers therefore need only test for null.
CXPLPage* DispPageByID(CXPLPageProvider* provider, long pageID) {
  if (!provider || pageID == 0) return nullptr;
  CXPLObject* page = provider->GetPageByID(pageID);
  return page && page->GetObjType() == XPL_OBJ_PAGE ? static_cast<CXPLPage*>(page) : nullptr;
}

bool IsLeadSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrailSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// The code point at text[i] as XML can carry it, advancing i past a surrogate pair; 0 for a
/// character to drop.
uint32_t XMLChar(const wchar_t* text, size_t length, size_t& i) {
  uint32_t c = static_cast<uint32_t>(text[i]);
  if (IsLeadSurrogate(c) && i + 1 < length && IsTrailSurrogate(static_cast<uint32_t>(text[i + 1]))) {
    // The lead gives the high ten bits and the trail the low ten: D83D DE00 becomes 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
    ++i;
    return c;
  }
  // Reached by a surrogate only when it has no partner. Controls pass through here, so each caller
  // has to filter them itself.
  if (IsLeadSurrogate(c) || IsTrailSurrogate(c) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF) return 0;
  return c;
}

void AppendMarkupSafe(uint32_t c, std::wstring& out) {
  switch (c) {
    case '&': out += L"&amp;"; break;
    case '<': out += L"&lt;"; break;
    case '>': out += L"&gt;"; break;
    case '"': out += L"&quot;"; break;
    default: out += static_cast<wchar_t>(c); break;
  }
}

/// An attribute value from a helper: markup escaped, controls and what XML forbids dropped.
void AppendAttr(const wchar_t* value, std::wstring& out) {
  if (!value) return;
  const size_t length = wcslen(value);
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = XMLChar(value, length, i);
    // The limit also removes the 0 that XMLChar returns for a character to drop, and with it tabs
    // and line breaks, which the text path treats separately.
    if (c >= 0x20) AppendMarkupSafe(c, out);
  }
}

std::wstring DecimalText(long value) { return std::to_wstring(value); }

std::wstring OneDecimal(double value) {
  // Room for the longest finite double: the largest negative one prints a sign, 309 digits and
  // ".0", 312 characters in all.
  char buffer[512];
  snprintf(buffer, sizeof buffer, "%.1f", value);
  return std::wstring(buffer, buffer + strlen(buffer));
}

void AssignWide(CUnicodeString& out, const std::wstring& text) { out = text.c_str(); }

void AppendWide(CUnicodeString& out, const std::wstring& text) { out += text.c_str(); }

// The list passes below read a borrowed list and a group's owned children alike.
CXPLDispPiece* PieceOf(CXPLDispPiece* piece) { return piece; }
CXPLDispPiece* PieceOf(const std::unique_ptr<CXPLDispPiece>& piece) { return piece.get(); }

template <class Pieces>
std::vector<__XEK_DPPIECECONTINUITYINFO> ContinuityOf(const Pieces& pieces,
                                                      IXEKHTMLHelper* helper) {
  std::vector<__XEK_DPPIECECONTINUITYINFO> records;
  if (pieces.empty()) return records;
  __XEK_DPPIECECONTINUITYINFO start;
  // Each record carries the first piece's style ID, not its own piece's. GetHTML compares against
  // it and leaves out the style class of a piece that matches the list's first.
  start.styleID = pieces[0] ? PieceOf(pieces[0])->GetStyleID() : 0;
  start.attrMask = helper ? helper->GetTextAttrMask() : 0;
  records.assign(pieces.size(), start);
  for (size_t i = 1; i < pieces.size(); ++i) {
    // Compares neighbours only, under the helper's attribute mask. A mask of 0, as without a
    // helper, leaves style, type and line breaks as the tests.
    if (!CXPLDispPiece::CanUseLastDPStyle(PieceOf(pieces[i]), PieceOf(pieces[i - 1]),
                                          start.attrMask))
      continue;
    // The piece before was the last of its span until now, so its mark is moved on. Three pieces
    // that belong together go from OWNSPAN to OPENSPAN, CONTINUESPAN, CLOSESPAN: the second is
    // first marked as closing and then changed when the third joins it.
    int& before = records[i - 1].continuity;
    if (before == XEK_DPPIECE_CLOSESPAN) before = XEK_DPPIECE_CONTINUESPAN;
    else if (before == XEK_DPPIECE_OWNSPAN) before = XEK_DPPIECE_OPENSPAN;
    records[i].continuity = XEK_DPPIECE_CLOSESPAN;
  }
  return records;
}

template <class Pieces>
void ArrayInnerHTML(CXPLPageProvider& provider, const Pieces& pieces, CUnicodeString& out,
                    IXEKHTMLHelper* helper) {
  const std::vector<__XEK_DPPIECECONTINUITYINFO> records = ContinuityOf(pieces, helper);
  for (size_t i = 0; i < pieces.size(); ++i) {
    CUnicodeString html;
    // A piece that is null or gives no HTML adds nothing, but its record stays in place so that
    // the indexes of both lists keep matching.
    if (pieces[i] && PieceOf(pieces[i])->GetHTML(provider, html, helper, &records[i]))
      out += html;
  }
}

template <class Pieces>
void AtomsOf(const XPLDispAtomContext& context, const Pieces& pieces, XPLAtomList& atoms,
             const __MP_BASICATOM*& first, int& count) {
  // The list gets its full size first and is cut afterwards. A piece that gives no atom does not
  // advance the index, so the next piece writes to the same slot and the result has no gaps.
  atoms.assign(pieces.size(), __MP_BASICATOM());
  size_t used = 0;
  for (const auto& piece : pieces)
    if (piece && PieceOf(piece)->GetMPBasicAtom(context, atoms[used])) ++used;
  atoms.resize(used);
  // Taken only after the resize, and it points into the caller's list: that list must outlive the
  // pointer and stay unchanged while the layout reads it.
  first = atoms.empty() ? nullptr : atoms.data();
  count = static_cast<int>(atoms.size());
}

}  // namespace

// ---- The base

long CXPLDispPiece::GetStyleID() const { return m_pStyle ? m_pStyle->GetID() : 0; }

void CXPLDispPiece::CopyStyle(const CXPLDispPiece* other) {
  // A source without a style leaves the present one alone. The text piece overrides this and takes
  // over a missing style too.
  if (other && other->m_pStyle) m_pStyle = other->m_pStyle;
}

void CXPLDispPiece::SetPieceAttrs(XEK_PIECE_TYPE type, XEK_PIECEWRAP_TYPE wrap, int ascent,
                                  XEK_PIECEALIGN_TYPE align) {
  m_nPieceType = type;
  m_nWrap = wrap;
  m_nAscent = ascent;
  m_nAlign = align;
}

bool CXPLDispPiece::GetHTML(CXPLPageProvider& provider, CUnicodeString& out,
                            IXEKHTMLHelper* helper, const __XEK_DPPIECECONTINUITYINFO* record) {
  out.Empty();
  // Without a record the piece stands alone and writes both its opening and its closing tag.
  const int continuity = record ? record->continuity : XEK_DPPIECE_OWNSPAN;
  const bool open = continuity == XEK_DPPIECE_OWNSPAN || continuity == XEK_DPPIECE_OPENSPAN;
  const bool close = continuity == XEK_DPPIECE_OWNSPAN || continuity == XEK_DPPIECE_CLOSESPAN;

  std::wstring tag;
  if (open) {
    const long styleID = GetStyleID();
    // True when the record already names this piece's style, which then needs no class of its own
    // in the span.
    const bool recordStyle = record && record->styleID == styleID;
    wchar_t* name = nullptr;
    // Only text pieces have the attributes a text class is made from, and a mask of 0 means the
    // helper wants none compared, so it is not asked for a name.
    if (record && helper && record->attrMask != 0 && GetType() == XPL_DISPPIECE_TEXT) {
      const auto* text = static_cast<const CXPLDispTextPiece*>(this);
      __XEK_DPPIECETEXTATTR attr;
      attr.attrMask = record->attrMask;
      attr.pageID = text->GetPageID();
      attr.fontID = text->GetFontID();
      attr.drawParamID = text->GetDrawParamID();
      attr.fontSize = text->GetFontSize();
      attr.alpha = text->GetAlpha();
      name = helper->GetTextClassName(&attr);
    }
    if (name && *name) {
      tag = L"<span class=\"";
      AppendAttr(name, tag);
      // Both classes share one attribute: a helper name "t3" on a piece with style 7 that differs
      // from the record's gives class="t3 style7".
      if (m_pStyle && !recordStyle) tag += L" style" + DecimalText(styleID);
      tag += L"\">";
    } else if (!m_pStyle || recordStyle) {
      tag = L"<span>";
    } else {
      tag = L"<span class=\"style" + DecimalText(styleID) + L"\">";
    }
    // The helper allocated the name, so the helper frees it. A name that came back empty is freed
    // too, which is why this stands after all the branches.
    if (name) helper->FreeString(name);
  }

  CUnicodeString inner;
  // The inner HTML goes into a string of its own, because some kinds append to what they are given
  // and others empty it first. The tag is joined only when this succeeds, so a piece with nothing
  // to show leaves no empty span.
  if (!GetInnerHTML(provider, inner, helper)) {
    out.Empty();
    return false;
  }
  AssignWide(out, tag);
  out += inner;
  if (close) out += L"</span>";
  return true;
}

// ---- Lists

bool CXPLDispPiece::CanUseLastDPStyle(const CXPLDispPiece* piece, const CXPLDispPiece* previous,
                                      uint32_t mask) {
  // Styles are compared as pointers, so two style objects with equal contents still keep the
  // pieces apart. Two pieces without any style count as alike.
  if (!piece || !previous || piece->m_pStyle != previous->m_pStyle) return false;
  if (piece->GetType() != XPL_DISPPIECE_TEXT || previous->GetType() != XPL_DISPPIECE_TEXT)
    return false;
  // A line break piece neither joins the span before it nor lets the next piece join its own.
  if (piece->GetSubType() == XPL_DISPPIECE_SUB_LINEBREAK ||
      previous->GetSubType() == XPL_DISPPIECE_SUB_LINEBREAK)
    return false;
  const auto* a = static_cast<const CXPLDispTextPiece*>(piece);
  const auto* b = static_cast<const CXPLDispTextPiece*>(previous);
  if ((mask & XEK_TEXTATTR_FONT) && a->GetFontID() != b->GetFontID()) return false;
  // Written as a negated "<=" so that a NaN size counts as different. Sizes 10.5 and 10.50005
  // share a span, 10.5 and 10.6 do not.
  if ((mask & XEK_TEXTATTR_SIZE) && !(std::fabs(a->GetFontSize() - b->GetFontSize()) <= kDispSameValue))
    return false;
  // The alpha bit also covers the draw parameters: pieces of equal alpha but different draw
  // parameter IDs are kept apart.
  if ((mask & XEK_TEXTATTR_ALPHA) &&
      (!(std::fabs(a->GetAlpha() - b->GetAlpha()) <= kDispSameValue) ||
       a->GetDrawParamID() != b->GetDrawParamID()))
    return false;
  return true;
}

std::vector<__XEK_DPPIECECONTINUITYINFO> CXPLDispPiece::CreateContinuityInfoArray(
    const XPLDispPieceList& pieces, IXEKHTMLHelper* helper) {
  return ContinuityOf(pieces, helper);
}

void CXPLDispPiece::GetArrayInnerHTML(CXPLPageProvider& provider, const XPLDispPieceList& pieces,
                                      CUnicodeString& out, IXEKHTMLHelper* helper) {
  ArrayInnerHTML(provider, pieces, out, helper);
}

void CXPLDispPiece::DispPieceVecToMercBasicAtomVec(const XPLDispAtomContext& context,
                                                   const XPLDispPieceList& pieces,
                                                   XPLAtomList& atoms,
                                                   const __MP_BASICATOM*& first, int& count) {
  AtomsOf(context, pieces, atoms, first, count);
}

// ---- Breaks

bool CXPLDispNewLine::GetInnerHTML(CXPLPageProvider&, CUnicodeString& out, IXEKHTMLHelper*) {
  out += L"<br/>";
  return true;
}

bool CXPLDispPageBreak::GetInnerHTML(CXPLPageProvider&, CUnicodeString& out, IXEKHTMLHelper*) {
  out += L"<span style=\"page-break-after: always;\"></span>";
  return true;
}

// ---- Text

bool CXPLDispTextPiece::Merge(CXPLDispPiece* other) {
  if (!other || other->GetType() != XPL_DISPPIECE_TEXT) return false;
  // A piece with a style takes only text of that same style, while one without accepts any and
  // adopts the other's style below. Page, font, size and alpha stay those of this piece, and the
  // other piece is left unchanged for the caller to dispose of.
  if (GetStyle() && other->GetStyle() != GetStyle()) return false;
  m_strText += static_cast<CXPLDispTextPiece*>(other)->m_strText;
  if (!GetStyle()) SetStyle(other->GetStyle());
  return true;
}

bool CXPLDispTextPiece::AdjustParagraphEnd() {
  // The newline becomes part of the text itself: GetInnerHTML writes it as a line break, and a
  // count taken earlier has to be made again.
  m_strText += L'\n';
  return true;
}

void CXPLDispTextPiece::PrefetchPage(CXPLPageProvider* provider) {
  // Only the call matters and its result is dropped: the page's resource is asked for early, the
  // same one GetTextInfo needs to find the font.
  if (CXPLPage* page = DispPageByID(provider, m_nPageID)) page->GetResource();
}

void CXPLDispTextPiece::CopyStyle(const CXPLDispPiece* other) {
  if (!other || other->GetType() != XPL_DISPPIECE_TEXT) return;
  const auto* text = static_cast<const CXPLDispTextPiece*>(other);
  // The style is taken even when it is null, together with the page ID. The font and draw
  // parameter IDs are looked up in that page's resource, so they must travel with it.
  SetStyle(text->GetStyle());
  m_nPageID = text->m_nPageID;
  SetTextAttrs(text->m_nFontID, text->m_nDrawParamID, text->m_dFontSize, text->m_fAlpha);
}

void CXPLDispTextPiece::SetGRef(long pageID, CXPLGraphicRef* ref) {
  // Set before the checks, so the piece knows its page even when the reference is missing or does
  // not show text. In that case the text attributes keep their earlier values.
  m_nPageID = pageID;
  const CXPLGraphicUnit* unit = ref ? ref->GetGraphicUnitObj() : nullptr;
  if (!unit || unit->GetUnitType() != XEK_UNIT_TEXT) return;
  const auto* text = static_cast<const CXPLText*>(unit);
  // The size is the one seen on the page: a 12 point font under a matrix with horizontal scale 1.5
  // is kept as 18.
  SetTextAttrs(text->m_nFont, ref->m_nDrawParam,
               text->GetFontSize() * GetAbsMatrixScaleX(ref->GetCTM()), text->GetAlpha());
}

bool CXPLDispTextPiece::GetTextInfo(CXPLPageProvider* provider, CXPLFont*& font,
                                    CXPLDrawParam*& drawParam) {
  font = nullptr;
  drawParam = nullptr;
  // Both outputs are already null at this point. An ID of 0 means there is nothing to look up.
  if (!provider || m_nPageID == 0 || m_nFontID == 0) return false;
  CXPLPage* page = DispPageByID(provider, m_nPageID);
  CXPLResource* resource = page ? page->GetResource() : nullptr;
  if (!resource) return false;
  font = static_cast<CXPLFont*>(XPLLookUpBaseUnit(resource, m_nFontID, XEK_UNIT_FONT));
  if (!font) return false;
  // Draw parameters are optional: when they are absent or not found the call still succeeds with a
  // null pointer, whereas a missing font makes it fail.
  if (m_nDrawParamID != 0)
    drawParam = static_cast<CXPLDrawParam*>(
        XPLLookUpBaseUnit(resource, m_nDrawParamID, XEK_UNIT_DRAWPARAM));
  return true;
}

bool CXPLDispTextPiece::GetMPBasicAtom(const XPLDispAtomContext& context, __MP_BASICATOM& atom) {
  if (m_strText.IsEmpty()) return false;
  // Bits of the document font usage: which of the four font properties come from the page's own
  // font instead of the piece style.
  enum : int { kFace = 1, kSize = 2, kSlant = 4, kWeight = 8 };
  atom.nKind = 0;
  // The atom borrows the piece's text buffer, so the piece must stay alive with its text unchanged
  // for as long as the atom is in use.
  atom.pszText = m_strText.GetBuffer();
  // Without a style table the value is -1, which has every bit set, so all four properties are
  // taken from the page font.
  int usage = context.styleTable ? context.styleTable->GetDocumentFontUsage() : -1;
  CXPLFont* pageFont = nullptr;
  if (usage != 0) {
    CXPLDrawParam* drawParam = nullptr;
    // When the page font cannot be found all the bits are dropped together. The size then comes
    // from the style as well, so the atom does not mix a page size with a style face.
    if (!GetTextInfo(context.pages, pageFont, drawParam)) usage = 0;
  }
  const __XPL_PIECESTYLEFONT* fontStyle = GetStyle() ? GetStyle()->GetFontStyle(0) : nullptr;
  atom.font.nFontStyle = MP_FONTSTYLE_NORMAL;
  atom.font.nFontWeight = MP_FONTWEIGHT_NORMAL;
  if (usage & kFace) {
    atom.font.nFontType = 2;
    // With font type 2 this field carries the font object itself, not a name. With type 0 it
    // points to a family name.
    atom.font.pszFontName = pageFont;
    // A 0 here marks slant or weight as left to the page font, and the steps below fill in only
    // values that are not 0. Both bits count only together with the face bit: usage 5 (face and
    // slant) keeps the page font's slant but takes the weight from the style, while usage 4 alone
    // takes both from the style.
    if (usage & kSlant) atom.font.nFontStyle = 0;
    if (usage & kWeight) atom.font.nFontWeight = 0;
  } else {
    atom.font.nFontType = 0;
    atom.font.pszFontName = fontStyle && !fontStyle->m_strFamily.IsEmpty()
                                ? fontStyle->m_strFamily.GetBuffer()
                                : context.defaultFace;
  }
  if (atom.font.nFontStyle != 0)
    atom.font.nFontStyle = fontStyle && fontStyle->m_nStyle == 1 ? MP_FONTSTYLE_ITALIC
                                                                   : MP_FONTSTYLE_NORMAL;
  if (atom.font.nFontWeight != 0)
    atom.font.nFontWeight = fontStyle && fontStyle->m_nWeight == 1 ? MP_FONTWEIGHT_BOLD
                                                                     : MP_FONTWEIGHT_NORMAL;
  // The size bit works without the face bit: usage 2 gives the page's size in the style's face.
  // With neither the bit nor a font style the default of 10 applies.
  double size = (usage & kSize) ? m_dFontSize
                : fontStyle     ? fontStyle->m_dSize
                                : kDispDefaultPoints;
  if (!std::isfinite(size) || size <= 0) size = kDispDefaultPoints;
  // The limit is applied before the conversion, so it works on the document's size and not on
  // pixels.
  if (context.styleTable) context.styleTable->LimitFontSize(size);
  atom.font.dFontSize = context.FontSizeToPixel(size);
  return true;
}

bool CXPLDispTextPiece::GetInnerHTML(CXPLPageProvider&, CUnicodeString& out, IXEKHTMLHelper*) {
  // An empty piece reports failure, which makes GetHTML drop its span too.
  if (m_strText.IsEmpty()) return false;
  std::wstring html;
  const wchar_t* text = m_strText.GetBuffer();
  const size_t length = m_strText.Length();
  for (size_t i = 0; i < length; ++i) {
    const wchar_t ch = text[i];
    if (ch == 0) break;
    if (ch == L'\n') {
      html += L"<br/>";
    } else if (ch == L'\r') {
      // A carriage return followed by a newline writes nothing and leaves the break to the
      // newline, so "a\r\nb" gets one break and not two. A lone one gives a break of its own.
      if (i + 1 >= length || text[i + 1] != L'\n') html += L"<br/>";
    } else if (ch == L' ') {
      // A browser folds runs of ordinary spaces into one and drops them at line ends, so each is
      // written as a no-break space.
      html += L"&#160;";
    } else if (ch == L'\t' || ch >= 0x20) {
      // May move the index on by one when the character is a surrogate pair. Controls other than
      // the tab and the two line ends match no branch and drop out.
      const uint32_t c = XMLChar(text, length, i);
      if (c) AppendMarkupSafe(c, html);
    }
  }
  // The wrapping comes after the escaping, otherwise these tags would be escaped as text.
  if (GetPieceType() == 14) html = L"<sup>" + html + L"</sup>";
  else if (GetPieceType() == 15) html = L"<sub>" + html + L"</sub>";
  AppendWide(out, html);
  return true;
}

// ---- Pictures

namespace {
// Shared by all picture pieces. While no procedure is set, pictures that need their region drawn
// are written without a source.
CXPLDispImagePiece::RegionImageProc s_makeRegionImage = nullptr;
CXPLDispImagePiece::FreeRegionImageProc s_freeRegionImage = nullptr;
}  // namespace

void CXPLDispImagePiece::SetRegionImageProcs(RegionImageProc make, FreeRegionImageProc free) {
  s_makeRegionImage = make;
  s_freeRegionImage = free;
}

CXPLDispImagePiece::CXPLDispImagePiece(long pageID, CXPLGraphicRef* ref) : m_nPageID(pageID) {
  if (!ref) return;
  // Two different IDs: the reference is this one placement on the page, the other is the unit it
  // shows, which several references may share.
  m_nGRefID = ref->GetID();
  m_nUnitRefID = ref->m_nRefID;
  if (const __DK_BOX* boundary = ref->GetBoundary()) m_box = *boundary;
  // The box shrinks to the part the clips leave visible: a boundary from 0 to 100 under a clip
  // from 20 to 60 becomes 20 to 60. The size in the layout, the size in the HTML and the region
  // drawn all follow this box.
  if (!ref->m_pClips.empty()) m_box = GetBoxIntersect(m_box, ref->GetClipBox());
}

CXPLDispImagePiece::CXPLDispImagePiece(long pageID, CXPLPageBlock* block) : m_nPageID(pageID) {
  // A block without this flag gives a piece that knows only its page, with no block ID or box
  // taken over. The builder below makes the same test and creates no piece for such a block.
  if (!block || block->m_nFlag != 1) return;
  m_nBlockID = block->GetID();
  m_box = block->GetContentBoundary();
}

bool CXPLDispImagePiece::GetMPBasicAtom(const XPLDispAtomContext& context,
                                        __MP_BASICATOM& atom) {
  atom.nKind = 4;
  const __XPL_PIECESTYLEFONT* fontStyle = GetStyle() ? GetStyle()->GetFontStyle(0) : nullptr;
  if (fontStyle) {
    atom.font = __MP_FONT();
    atom.font.nFontType = 0;
    // A family name is borrowed from the style, so the style has to outlive the atom.
    atom.font.pszFontName = fontStyle->m_strFamily.IsEmpty() ? context.defaultFace
                                                            : fontStyle->m_strFamily.GetBuffer();
    // In pixels as every other size, so a line that inherits it is as high as its text.
    double size = fontStyle->m_dSize;
    if (!std::isfinite(size) || size <= 0) size = kDispDefaultPoints;
    atom.font.dFontSize = context.FontSizeToPixel(size);
    atom.font.nFontStyle = fontStyle->m_nStyle == 1 ? MP_FONTSTYLE_ITALIC : MP_FONTSTYLE_NORMAL;
    atom.font.nFontWeight = fontStyle->m_nWeight == 1 ? MP_FONTWEIGHT_BOLD : MP_FONTWEIGHT_NORMAL;
  } else {
    // Without a font style the picture takes the font that is current in the layout.
    atom.font = context.currentFont;
  }
  const double width = context.DocUnitToPixel(m_box.x1 - m_box.x0);
  const double height = context.DocUnitToPixel(m_box.y1 - m_box.y0);
  // A size that is not finite or not positive is not written: the atom keeps the box it came with.
  if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0) {
    atom.rcBox.dX1 = width;
    atom.rcBox.dY1 = height;
  }
  if (GetStyle() && GetStyle()->m_pMargin) {
    const __XPL_PIECESTYLEMARGIN& margin = *GetStyle()->m_pMargin;
    // The order is left, right, top, bottom, and the atom's margin array follows it.
    const double sides[4] = {margin.m_dLeft, margin.m_dRight, margin.m_dTop, margin.m_dBottom};
    for (int i = 0; i < 4; ++i) {
      const double pixels = context.DocUnitToPixel(sides[i]);
      // Margins only ever add room: one of -3, or one that is not finite, becomes 0.
      atom.dMargin[i] = std::isfinite(pixels) && pixels > 0 ? pixels : 0;
    }
  }
  return true;
}

namespace {

/// The helper names the file it stores after the data's extension: only 1 to 8 ASCII letters
/// and digits reach it, anything else goes as none.
void KeepPlainExt(__DKFILEINFO& data) {
  constexpr size_t kMaxExt = 8;
  size_t n = 0;
  bool plain = true;
  // The scan stops at the end of the array as well as at a zero, so a name that fills the array
  // without a terminator is not read past its end.
  for (; n < sizeof data.name / sizeof data.name[0] && data.name[n]; ++n) {
    const wchar_t c = data.name[n];
    plain = plain && ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') ||
                      (c >= L'a' && c <= L'z'));
  }
  // The whole array is zeroed, not just its first character. "jpeg" stays, while "tar.gz" is
  // cleared for its dot and a nine-letter name for its length.
  if (!plain || n == 0 || n > kMaxExt) std::fill(std::begin(data.name), std::end(data.name), 0);
}

/// Reads one file of a unit and hands it to the helper: its href, or null when there is no
/// helper (nothing is read then: nobody would keep it) or the file cannot be read.
template <class Read, class Release>
wchar_t* StoreFileHref(IXEKHTMLHelper* helper, long id, long unitID, long pageID, Read read,
                       Release release) {
  if (!helper) return nullptr;
  __DKFILEINFO data;
  wchar_t* href = nullptr;
  if (read(data) == 0) {
    KeepPlainExt(data);
    // The returned string belongs to the helper. GetInnerHTML copies it into the tag and gives it
    // back through FreeString.
    href = helper->GetFileHref(id, unitID, pageID, &data);
  }
  release(data);  // also what a failed read may have left
  return href;
}

/// The image unit a video shows before it plays, when it has one.
const CXPLImage* PosterOf(const IXEKVideo& video) {
  const CXPLGraphicUnit* poster = video.GetPosterImage();
  // The unit type is checked before the cast, so a poster of another kind counts as no poster.
  return poster && poster->GetUnitType() == XEK_UNIT_IMAGE ? static_cast<const CXPLImage*>(poster)
                                                           : nullptr;
}

}  // namespace

bool CXPLDispImagePiece::GetHrefInfoForGRef(CXPLPageProvider& provider, IXEKHTMLHelper* helper,
                                            __XPLDIPIMGHREFINFO* record, double docUnit) const {
  if (!record) return false;
  // Filled in before the checks below: the ID names the img element even when no file can be
  // stored.
  record->id = m_nGRefID;
  record->unitRefID = m_nUnitRefID;
  CXPLPage* page = DispPageByID(&provider, m_nPageID);
  if (!page) return false;
  CXPLResource* resource = page->GetResource();
  CXPLBaseUnit* unit = resource ? XPLLookUpBaseUnit(resource, m_nUnitRefID, 0) : nullptr;
  // False means there is nothing to show and the piece writes no HTML. Failures further down
  // return true instead, so the element is still written with its size but without a source.
  if (!unit) return false;

  // Sounds and films are written with their own files: the picture shown before playing
  // (a film's poster, a sound's face) as src, the media file as dynsrc.
  if (unit->GetUnitType() == XEK_UNIT_VIDEO) {
    auto* video = static_cast<IXEKVideo*>(unit->QueryInterface(XEK_IID_IXEKVideo));
    if (!video) return true;
    if (const CXPLImage* poster = PosterOf(*video))
      record->pictureHref = StoreFileHref(
          helper, m_nGRefID, m_nUnitRefID, m_nPageID,
          [&](__DKFILEINFO& data) { return poster->GetImageData(data); },
          [](__DKFILEINFO& data) { CXPLImage::FreeImageData(data); });
    // The media file goes under the unit's ID and the picture under the reference's. Two
    // placements of one film on a page thus give the helper the same media ID but different
    // picture IDs.
    record->mediaHref = StoreFileHref(
        helper, m_nUnitRefID, m_nUnitRefID, m_nPageID,
        [&](__DKFILEINFO& data) {
          const long rc = video->GetFile(data);
          // The film is named as the reader kit names it: the location's checked extension.
          if (rc == 0) video->GetFileExt(data.name, sizeof data.name / sizeof data.name[0]);
          return rc;
        },
        [&](__DKFILEINFO& data) { video->FreeFileData(data); });
    return true;
  }
  if (unit->GetUnitType() == XEK_UNIT_AUDIO) {
    auto* audio = static_cast<IXEKAudio*>(unit->QueryInterface(XEK_IID_IXEKAudio));
    if (!audio) return true;
    auto release = [&](__DKFILEINFO& data) { audio->FreeFileData(data); };
    // The face and the sound are read independently: a sound without a face still gets its media
    // file, and the other way round.
    record->pictureHref = StoreFileHref(
        helper, m_nGRefID, m_nUnitRefID, m_nPageID,
        [&](__DKFILEINFO& data) { return audio->GetCustomFace(data); }, release);
    record->mediaHref = StoreFileHref(
        helper, m_nUnitRefID, m_nUnitRefID, m_nPageID,
        [&](__DKFILEINFO& data) { return audio->GetFile(data); }, release);
    return true;
  }

  // Drawing and encoding a region is the export's costliest step: only for a helper to keep.
  if (!s_makeRegionImage || !helper) return true;
  __DKFILEINFO data;
  if (!s_makeRegionImage(page, m_nGRefID, docUnit, helper->GetImageZoom(), data)) return true;
  record->pictureHref = helper->GetFileHref(m_nGRefID, m_nUnitRefID, m_nPageID, &data);
  // Released only after the helper has had the data.
  if (s_freeRegionImage) s_freeRegionImage(data);
  return true;
}

long CXPLDispImagePiece::Draw(CXPLPageProvider* provider, ICPKOutputSystem* device,
                              const __DK_POS& corner, double width, double height,
                              DK_CHAR_DIRECT direction) const {
  CXPLPage* page = DispPageByID(provider, m_nPageID);
  if (!page || !device) return DKR_FAILED;
  // Both boxes come from document values scaled by the layout: one that is not finite or
  // has no area would make a matrix that draws nowhere or everywhere.
  const double finite[] = {corner.x, corner.y, width, height, m_box.x0, m_box.y0, m_box.x1,
                           m_box.y1};
  // Checked before the comparison with zero, which infinity would pass.
  for (double value : finite)
    if (!std::isfinite(value)) return DKR_INVALIDARG;
  if (!(width > 0) || !(height > 0)) return DKR_INVALIDARG;
  // A reference is drawn when the piece has one, otherwise its block. The piece's box is the
  // region taken from the page, and the corner, width and height say where it lands on the device.
  return CXPLStructureRoot::Draw(page, m_nGRefID != 0 ? m_nGRefID : m_nBlockID, device, m_box,
                                 corner, width, height, direction);
}

bool CXPLDispImagePiece::GetHrefInfoForPageBlock(CXPLPageProvider& provider,
                                                 IXEKHTMLHelper* helper,
                                                 __XPLDIPIMGHREFINFO& record,
                                                 double docUnit) const {
  record.id = m_nBlockID;
  CXPLPage* page = DispPageByID(&provider, m_nPageID);
  // A block that is no longer on its page fails the call, so no element is written for it. A
  // region that merely cannot be drawn does not.
  if (!page || !page->GetPageBlock(m_nBlockID)) return false;
  if (!s_makeRegionImage || !helper) return true;  // nobody would keep the picture
  __DKFILEINFO data;
  if (!s_makeRegionImage(page, m_nBlockID, docUnit, helper->GetImageZoom(), data)) return true;
  // A block shows no separate unit, so its own ID is passed in both places.
  record.pictureHref = helper->GetFileHref(m_nBlockID, m_nBlockID, m_nPageID, &data);
  if (s_freeRegionImage) s_freeRegionImage(data);
  return true;
}

bool CXPLDispImagePiece::GetInnerHTML(CXPLPageProvider& provider, CUnicodeString& out,
                                      IXEKHTMLHelper* helper) {
  out.Empty();
  // Used when the page or its document cannot be reached. The unit is the length of one page unit
  // in millimetres: a box 300 wide at 0.1 is written as 30.0mm.
  double docUnit = 0.1;
  if (CXPLPage* page = DispPageByID(&provider, m_nPageID))
    if (page->GetParentDoc()) docUnit = page->GetParentDoc()->GetDocUnit();
  __XPLDIPIMGHREFINFO record;
  bool found = false;
  // A reference has precedence over a block. A piece with neither ID falls through as not found.
  if (m_nUnitRefID != 0) found = GetHrefInfoForGRef(provider, helper, &record, docUnit);
  else if (m_nBlockID != 0) found = GetHrefInfoForPageBlock(provider, helper, record, docUnit);
  if (!found) {
    if (helper) {
      if (record.pictureHref) helper->FreeString(record.pictureHref);
      if (record.mediaHref) helper->FreeString(record.mediaHref);
    }
    return false;
  }

  std::wstring tag = L"<img id=\"image" + DecimalText(record.id) + L"\"";
  // Without a helper the element has only its ID, since size, source and media are all written
  // inside this branch.
  if (helper) {
    const double width = docUnit * (m_box.x1 - m_box.x0);
    const double height = docUnit * (m_box.y1 - m_box.y0);
    // A size the document cannot give is left to the picture itself.
    if (std::isfinite(width) && std::isfinite(height))
      tag += L" style=\"width:" + OneDecimal(width) + L"mm;height:" + OneDecimal(height) +
             L"mm;\"";
    if (record.pictureHref && *record.pictureHref) {
      tag += L" src=\"";
      AppendAttr(record.pictureHref, tag);
      tag += L"\"";
    }
    if (record.mediaHref && *record.mediaHref) {
      tag += L" dynsrc=\"";
      AppendAttr(record.mediaHref, tag);
      tag += L"\" start=\"mouseover\" loop=\"1\"";
    }
    // The strings were copied into the tag above, so they can go back to the helper now.
    if (record.pictureHref) helper->FreeString(record.pictureHref);
    if (record.mediaHref) helper->FreeString(record.mediaHref);
  }
  tag += L"></img>";

  std::wstring html;
  const XEK_PIECEALIGN_TYPE align = GetAlign();
  switch (GetWrapping()) {
    // The picture floats, and text flows beside it. Alignment 1 sends it to the right, any other
    // value to the left.
    case 0:  // Around
      html = align == 1 ? L"<span style=\"float:right\">" : L"<span style=\"float:left\">";
      html += tag + L"</span>";
      break;
    case 1: {  // Alone
      // A line of its own, as a block-level span: the piece always stands inside its
      // paragraph's element and its own span, where a nested paragraph is invalid XHTML.
      std::wstring attrs = L" style=\"display:block";
      if (align == 1 || align == 2) {
        if (GetStyle()) attrs = L" class=\"style" + DecimalText(GetStyleID()) + L"\"" + attrs;
        attrs += align == 1 ? L";text-align:right" : L";text-align:center";
      }
      html = L"<span" + attrs + L"\">" + tag + L"</span>";
      break;
    }
    default: html = tag; break;
  }
  AssignWide(out, html);
  return true;
}

CUnicodeString CXPLDispImagePiece::GetText(CXPLPageProvider* provider) const {
  CUnicodeString text;
  CXPLPage* page = DispPageByID(provider, m_nPageID);
  if (!page) return text;
  std::vector<CXPLBaseUnit*> items;
  // When the reference is found the block is not tried. A reference to anything but a composite
  // unit leaves the list empty, and the result is then an empty string.
  CXPLGraphicRef* ref = m_nGRefID != 0 ? page->GetGraphicRefByID(m_nGRefID) : nullptr;
  if (ref) {
    CXPLGraphicUnit* unit = ref->GetGraphicUnitObj();
    if (unit && unit->GetUnitType() == XEK_UNIT_COMPOSITEGRAPHICUNIT) {
      std::unique_ptr<CXPLGREnumerator> walk =
          static_cast<CXPLCompositeGraphicUnit*>(unit)->GetGREnumerator();
      if (walk) {
        walk->SetTraverseCGU(true);
        while (walk->MoveNext()) items.push_back(walk->Current());
      }
    }
  } else if (m_nBlockID != 0) {
    // Expanded: the block flows as one, and unexpanded it would list only itself.
    if (CXPLPageBlock* block = page->GetPageBlock(m_nBlockID))
      block->GetFlowRefItemList(items, true);
  }
  XPLDispPieceOwners pieces;
  const std::vector<const CXPLPieceStyle*> styles(items.size(), nullptr);
  // The text is built the same way as a paragraph's, by rows and without repeated units. The
  // pieces exist only for this call and need neither styles nor positions.
  GetDispPiecesFromFlowRefItemList(items, styles, m_nPageID, true, false, pieces, nullptr);
  for (const std::unique_ptr<CXPLDispPiece>& piece : pieces)
    if (piece->GetType() == XPL_DISPPIECE_TEXT)
      text += static_cast<CXPLDispTextPiece*>(piece.get())->GetText();
  return text;
}

// ---- Groups

unsigned CXPLDispGroupPiece::GetElementCount() const {
  // A child may be a group itself, so the count runs down through the nesting. The children must
  // not be null here, although the HTML and atom passes skip null ones.
  unsigned count = 0;
  for (const auto& child : m_children) count += child->GetElementCount();
  return count;
}

// Hands out borrowed pointers to the direct children only. They hold as long as the group keeps
// those children.
void CXPLDispGroupPiece::GetBasicDispPiece(XPLDispPieceList& out) {
  for (const std::unique_ptr<CXPLDispPiece>& child : m_children) out.push_back(child.get());
}

bool CXPLDispGroupPiece::GetInnerHTML(CXPLPageProvider& provider, CUnicodeString& out,
                                      IXEKHTMLHelper* helper) {
  out.Empty();
  ArrayInnerHTML(provider, m_children, out, helper);
  // A group whose children give no HTML counts as empty, so GetHTML writes no span for it.
  return !out.IsEmpty();
}

// The returned record and the atoms it points to are members, so the result is valid only until
// the next call or the end of the piece. Neither may be freed by the caller.
const __MP_HORINVERGROUP* CXPLDispHorInVerPiece::GetMPHorInVerPiece(
    const XPLDispAtomContext& context) {
  m_atoms.clear();
  AtomsOf(context, m_children, m_atoms, m_record.pItems, m_record.nCount);
  m_record.bFitToLine = m_bFitLine;
  return &m_record;
}

const __MP_COMBINELINESGROUP* CXPLDispCombLinesPiece::GetMPCombineLinesPiece(
    const XPLDispAtomContext& context) {
  m_atoms.clear();
  AtomsOf(context, m_children, m_atoms, m_record.pItems, m_record.nCount);
  m_record.nLineCount = static_cast<int>(m_nLines);
  // The same record is returned each time, so what an earlier layout left in it has to be reset.
  m_record.nConsumed = 0;
  return &m_record;
}

unsigned CXPLDispRubyPiece::GetElementCount() const {
  unsigned count = 0;
  // Base before ruby, the same order in which GetBasicDispPiece lists them, so an index counted
  // over one fits the other.
  for (const std::unique_ptr<CXPLDispPiece>& piece : m_base) count += piece->GetElementCount();
  for (const std::unique_ptr<CXPLDispPiece>& piece : m_ruby) count += piece->GetElementCount();
  return count;
}

void CXPLDispRubyPiece::GetBasicDispPiece(XPLDispPieceList& out) {
  for (const std::unique_ptr<CXPLDispPiece>& piece : m_base) out.push_back(piece.get());
  for (const std::unique_ptr<CXPLDispPiece>& piece : m_ruby) out.push_back(piece.get());
}

const __MP_RUBYGROUP* CXPLDispRubyPiece::GetMPRubyPiece(const XPLDispAtomContext& context) {
  m_baseAtoms.clear();
  m_rubyAtoms.clear();
  // Base and ruby need separate atom lists: the record keeps a pointer into each, and refilling
  // one shared list would leave the first pointer stale.
  AtomsOf(context, m_base, m_baseAtoms, m_record.pBase, m_record.nBaseCount);
  AtomsOf(context, m_ruby, m_rubyAtoms, m_record.pRuby, m_record.nRubyCount);
  // Values outside the known range fall back to 0. An alignment of 7 becomes 0 here, while the
  // HTML writes "auto" for it.
  m_record.nAlign = m_nRubyAlign >= 1 && m_nRubyAlign <= 4 ? m_nRubyAlign : 0;
  m_record.nPosition = m_nPosition == 1 ? 1 : 0;
  return &m_record;
}

bool CXPLDispRubyPiece::GetInnerHTML(CXPLPageProvider& provider, CUnicodeString& out,
                                     IXEKHTMLHelper* helper) {
  static const wchar_t* const kAligns[] = {L"center", L"left", L"right", L"distribute-letter",
                                           L"distribute-space"};
  out.Empty();
  std::wstring style = L"ruby-align:";
  // The range is tested before the table is read: 3 gives "distribute-letter", and -1 or 7 gives
  // "auto".
  style += m_nRubyAlign >= 0 && m_nRubyAlign <= 4 ? kAligns[m_nRubyAlign] : L"auto";
  // Readers of the export know only "above" and "inline": After is written as above too.
  style += L";ruby-position:above;";
  out += (L"<span><ruby style=\"" + style + L"\"><rb>").c_str();
  ArrayInnerHTML(provider, m_base, out, helper);
  out += L"</rb>";
  if (!m_ruby.empty()) {
    // The parentheses are for browsers that do not know ruby, which then show the reading in
    // brackets after the base. Without ruby pieces the whole part is left out.
    out += L"<rp>(</rp><rt>";
    ArrayInnerHTML(provider, m_ruby, out, helper);
    out += L"</rt><rp>)</rp>";
  }
  out += L"</ruby></span>";
  return true;
}

// ---- Builders

namespace {

// Null for a missing reference and for one that shows something other than text, so callers can
// pass mixed lists and skip what comes back null.
CXPLText* TextUnitOf(CXPLGraphicRef* ref) {
  CXPLGraphicUnit* unit = ref ? ref->GetGraphicUnitObj() : nullptr;
  if (!unit || unit->GetUnitType() != XEK_UNIT_TEXT) return nullptr;
  return static_cast<CXPLText*>(unit);
}

bool IsPictureUnit(XEK_UNIT_TYPE type) {
  switch (type) {
    case XEK_UNIT_PATH:
    case XEK_UNIT_IMAGE:
    case XEK_UNIT_AUDIO:
    case XEK_UNIT_VIDEO:
    case XEK_UNIT_COMPOSITEGRAPHICUNIT:
    case XEK_UNIT_SHADING:
    case XEK_UNIT_PATTERN:
    case XEK_UNIT_TABLE: return true;
    default: return false;
  }
}

/// Positions for one character of a unit, one per element it becomes in the piece's text:
/// none for a line break (removed), two or three for a ligature (spelt out).
void AddCharPositions(wchar_t ch, const __DK_GREFELEMPOS& pos, XPLGRefPosList& positions) {
  // The copies must match what AddTextDispPiece does to the text, or every later position shifts.
  // The ligature U+FB01 is spelt out as "fi" and gets two, U+FB03 as "ffi" gets three.
  int copies = 1;
  if (ch == L'\r' || ch == L'\n') copies = 0;
  else if (ch == 0xFB03 || ch == 0xFB04) copies = 3;
  else if (ch >= 0xFB00 && ch <= 0xFB06) copies = 2;
  positions.insert(positions.end(), copies, pos);
}

}  // namespace

bool CXPLDispPiece::AddTextDispPiece(const std::wstring& text, long pageID, CXPLGraphicRef* ref,
                                     const CXPLPieceStyle* style, XPLDispPieceOwners& out) {
  std::wstring clean = text;
  // Line breaks from the source are removed, so a newline in a text piece comes from a later step
  // such as AdjustParagraphEnd. Text made of nothing else gives no piece and returns false.
  StringHelper::RemoveNewLine(clean);
  StringHelper::ReplaceLigatures(clean);
  if (clean.empty()) return false;
  auto piece = std::make_unique<CXPLDispTextPiece>(CUnicodeString(clean.c_str()), false,
                                                   XPL_DISPPIECE_SUB_PLAIN);
  piece->SetStyle(style);
  piece->SetGRef(pageID, ref);
  out.push_back(std::move(piece));
  return true;
}

void CXPLDispPiece::GetRawTextFromGRefList(const std::vector<CXPLGraphicRef*>& refs, long pageID,
                                           const std::vector<const CXPLPieceStyle*>& styles,
                                           XPLDispPieceOwners& out, XPLGRefPosList* positions) {
  // Takes the text runs just as they are stored, with no row, spacing or repeat handling, and
  // makes at most one piece for each reference.
  for (size_t r = 0; r < refs.size(); ++r) {
    CXPLText* unit = TextUnitOf(refs[r]);
    if (!unit) continue;
    std::wstring text;
    for (int code = 0; code < unit->GetTextCodeCount(); ++code) {
      const XPLTextRun* run = unit->GetTextCodeByIndex(code);
      if (!run) continue;
      text += run->text;
      // A position holds the reference's ID, the run's index in its unit and the character's index
      // in that run. Runs of line breaks alone add no positions, just as they add no piece.
      if (positions)
        for (size_t j = 0; j < run->text.size(); ++j)
          AddCharPositions(run->text[j], {refs[r]->GetID(), code, static_cast<int>(j)},
                           *positions);
    }
    if (!text.empty())
      AddTextDispPiece(text, pageID, refs[r], r < styles.size() ? styles[r] : nullptr, out);
  }
}

void CXPLDispPiece::GetTextFromGRefList(const std::vector<CXPLGraphicRef*>& refs, long pageID,
                                        const std::vector<const CXPLPieceStyle*>& styles,
                                        XPLDispPieceOwners& out, XPLGRefPosList* positions) {
  // Which kept units belong to which reference: units before `end` are the reference's or an
  // earlier one's.
  struct TextTUInfo {
    size_t end;
    CXPLGraphicRef* ref;
    const CXPLPieceStyle* style;
  };
  std::vector<std::unique_ptr<CTextUnit>> units;
  std::vector<TextTUInfo> records;
  for (size_t r = 0; r < refs.size(); ++r) {
    CXPLText* text = TextUnitOf(refs[r]);
    if (!text) continue;
    for (int code = 0; code < text->GetTextCodeCount(); ++code) {
      const XPLTextRun* run = text->GetTextCodeByIndex(code);
      if (!run) continue;
      auto unit = std::make_unique<CTextUnit>(text, run, &refs[r]->GetCTM(), text->GetReadDir());
      if (!units.empty()) {
        CTextUnit& previous = *units.back();
        // The comparison is with the last unit kept, which may belong to an earlier reference, so
        // rows and repeats are recognised across references. At a row end the earlier unit gets
        // its neighbours on both sides, or null when it is the first.
        if (!previous.IsSameRow(*unit)) {
          previous.AdjustRowEnd(units.size() >= 2 ? units[units.size() - 2].get() : nullptr,
                                unit.get());
        } else if (previous.IsRepeatOverlap(*unit, true)) {
          continue;  // a copy drawn over the same place (fake bold)
        } else {
          previous.AdjustTrailingSpace(*unit);
        }
      }
      units.push_back(std::move(unit));
    }
    // Written for a reference that kept no unit too: three references that keep 2, 0 and 3 units
    // get the ends 2, 2 and 5.
    records.push_back({units.size(), refs[r], r < styles.size() ? styles[r] : nullptr});
  }

  size_t current = 0;
  // A reference that kept no unit of its own gives no piece.
  auto skipEmpty = [&](size_t done) {
    while (current < records.size() && records[current].end <= done) ++current;
  };
  // Steps over leading references whose end is still 0, so the first unit is matched to the first
  // reference that kept one.
  skipEmpty(0);
  std::wstring accumulator;
  size_t flushFrom = 0;  // the first unit not yet in a piece
  for (size_t k = 1; k <= units.size(); ++k) {
    if (current >= records.size()) break;
    // The text is read only in this second pass, because the first pass may still change a unit
    // when it meets the one after it.
    accumulator += units[k - 1]->GetText();
    if (k < records[current].end) continue;
    const TextTUInfo& record = records[current];
    if (!AddTextDispPiece(accumulator, pageID, record.ref, record.style, out)) {
      StringHelper::RemoveNewLine(accumulator);
      continue;
    }
    if (positions) {
      for (size_t u = flushFrom, d = 0; u < k; ++u, ++d) {
        const CTextUnit& unit = *units[u];
        // A unit's adjusted text can be longer than its original. The extra characters take the
        // position of the last original one: with 3 original characters and 4 now, index 3 is
        // mapped to 2. A unit with no original text uses 0.
        const size_t own = std::min(unit.GetLength(), unit.GetOriginalLength());
        for (size_t j = 0; j < unit.GetLength(); ++j)
          AddCharPositions(unit.GetText()[j],
                           {record.ref->GetID(), static_cast<int>(d),
                            static_cast<int>(j < own ? j : (own ? own - 1 : 0))},
                           *positions);
      }
    }
    accumulator.clear();
    flushFrom = k;
    ++current;
    // With ends of 2, 2 and 5, finishing at 2 also passes the second reference, so units 3 to 5 go
    // to the third.
    skipEmpty(k);
  }
}

void CXPLDispPiece::CreateTextDispPieceFromGRefList(
    const std::vector<CXPLGraphicRef*>& refs, long pageID,
    const std::vector<const CXPLPieceStyle*>& styles, bool textDelimiter, bool parenthesised,
    XPLDispPieceOwners& out, XPLGRefPosList* positions) {
  // The run is built in a list of its own, so the parentheses go round its first and last pieces
  // and not round whatever the caller's list already holds.
  XPLDispPieceOwners made;
  const size_t positionsFrom = positions ? positions->size() : 0;
  if (textDelimiter) GetTextFromGRefList(refs, pageID, styles, made, positions);
  else GetRawTextFromGRefList(refs, pageID, styles, made, positions);
  if (!made.empty() && parenthesised) {
    // The cast holds because both builders above add text pieces only. With a single piece, front
    // and back are the same one and it gets both signs.
    static_cast<CXPLDispTextPiece*>(made.front().get())->GetText().Insert(0, L'(');
    static_cast<CXPLDispTextPiece*>(made.back().get())->GetText() += L')';
    // One position for each parenthesis, copies of the run's first and last.
    if (positions && positions->size() > positionsFrom) {
      // Copied by value, since the insert may move the list's storage. With 4 earlier positions
      // and 3 from this run, the new first goes in at index 4 and the run ends up with 5.
      const __DK_GREFELEMPOS first = (*positions)[positionsFrom];
      const __DK_GREFELEMPOS last = positions->back();
      positions->insert(positions->begin() + static_cast<long>(positionsFrom), first);
      positions->push_back(last);
    }
  }
  for (std::unique_ptr<CXPLDispPiece>& piece : made) out.push_back(std::move(piece));
}

void CXPLDispPiece::GetDispPiecesFromFlowRefItemList(
    const std::vector<CXPLBaseUnit*>& items, const std::vector<const CXPLPieceStyle*>& styles,
    long pageID, bool textDelimiter, bool parenthesised, XPLDispPieceOwners& out,
    XPLGRefPosList* positions) {
  std::vector<CXPLGraphicRef*> run;
  std::vector<const CXPLPieceStyle*> runStyles;
  auto flush = [&] {
    // Called before every picture and once at the end, so it must do nothing for an empty run.
    // That happens with two pictures in a row.
    if (run.empty()) return;
    CreateTextDispPieceFromGRefList(run, pageID, runStyles, textDelimiter, parenthesised, out,
                                    positions);
    run.clear();
    runStyles.clear();
  };
  for (size_t i = 0; i < items.size(); ++i) {
    CXPLBaseUnit* item = items[i];
    if (!item) continue;
    const CXPLPieceStyle* style = i < styles.size() ? styles[i] : nullptr;
    std::unique_ptr<CXPLDispImagePiece> picture;
    if (item->GetUnitType() == XEK_UNIT_GRAPHICREF) {
      auto* ref = static_cast<CXPLGraphicRef*>(item);
      // References without a unit are passed over without ending the run, so the text on both
      // sides stays together. The same goes for the unit kinds that are neither text nor picture.
      if (!ref->GetGraphicUnitObj()) continue;
      const XEK_UNIT_TYPE type = ref->GetGraphicUnitObj()->GetUnitType();
      if (type == XEK_UNIT_TEXT) {
        // Text is gathered and not built at once, because the row and repeat checks need to see
        // neighbouring references together.
        run.push_back(ref);
        runStyles.push_back(style);
        continue;
      }
      if (!IsPictureUnit(type)) continue;
      // The waiting text is written out before the picture, which keeps the pieces in the order of
      // the items.
      flush();
      picture = std::make_unique<CXPLDispImagePiece>(pageID, ref);
      if (positions) positions->push_back({ref->GetID(), 0, 0});
    } else if (item->GetUnitType() == XEK_UNIT_PAGEBLOCK) {
      auto* block = static_cast<CXPLPageBlock*>(item);
      if (block->m_nFlag != 1) continue;
      flush();
      picture = std::make_unique<CXPLDispImagePiece>(pageID, block);
    } else {
      continue;
    }
    picture->SetStyle(style);
    out.push_back(std::move(picture));
  }
  // Text after the last picture, or all of it when there is no picture, is still waiting in the
  // run.
  flush();
}
