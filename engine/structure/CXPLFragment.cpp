// Fragments and their components as read: the post-parse checks of pieces and markers, the
// read interfaces, the display pieces each kind builds, and the map between element indexes
// and graphic-reference positions.
#include "engine/structure/CXPLFragment.h"

#include "engine/model/document/CXPLDocument.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureResult.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <climits>
#include <new>

// Grows the bounds by one contribution. The first one is taken as it is, so whatever box held
// before never enters the result; m_bBoxSet tells the two cases apart.
void XPLFlowItems::AddBox(const __DK_BOX& contribution) {
  box = m_bBoxSet ? GetBoxBounds(box, contribution) : contribution;
  m_bBoxSet = true;
}

// ---- Reference-object lists

void* CXPLReferenceObjList::QueryInterface(XEK_IID id) {
  // The cast to the interface comes before the conversion to void*, because an interface base may
  // sit at another address than the object; returning this as it is could give the caller a wrong
  // pointer.
  if (id == XEK_IID_IXEKReferenceObjList) return static_cast<IXEKReferenceObjList*>(this);
  if (id == XEK_IID_IXEKReferenceObjListEditor) return EditorInterface(id);
  return CXPLObject::QueryInterface(id);
}

// Fills out with a copy of the ids that the caller owns and gives back through FreeReferenceObj. A
// reference without ids yields null and 0. When the array can't be allocated the style is already
// written, but the ids are null and the count 0, so the record can still go to FreeReferenceObj.
// An index out of range leaves out untouched.
long CXPLReferenceObjList::GetReferenceObjByIndex(unsigned index,
                                                  __XEK_PIECEREFERENCEOBJ& out) const {
  if (index >= m_pRefs.size()) return DKR_INVALIDARG;
  const XPL_PIECEREFOBJ& ref = *m_pRefs[index];
  out.styleID = ref.m_nStyle;
  out.refIDs = nullptr;
  out.refIDCount = 0;
  if (!ref.m_refIDs.empty()) {
    out.refIDs = new (std::nothrow) long[ref.m_refIDs.size()];
    if (!out.refIDs) return DKR_OUTOFMEMORY;
    std::copy(ref.m_refIDs.begin(), ref.m_refIDs.end(), out.refIDs);
    out.refIDCount = static_cast<unsigned>(ref.m_refIDs.size());
  }
  return DKR_OK;
}

// Clearing pointer and count means that a second call on the same record deletes null, which does
// nothing.
void CXPLReferenceObjList::FreeReferenceObj(__XEK_PIECEREFERENCEOBJ& record) const {
  delete[] record.refIDs;
  record.refIDs = nullptr;
  record.refIDCount = 0;
}

bool CXPLReferenceObjList::ContainsGRef(long grefID) const {
  for (const std::unique_ptr<XPL_PIECEREFOBJ>& ref : m_pRefs)
    if (std::find(ref->m_refIDs.begin(), ref->m_refIDs.end(), grefID) != ref->m_refIDs.end())
      return true;
  return false;
}

void CXPLReferenceObjList::GetFlowRefItemList(CXPLPage* page, const CXPLStyleTable* table,
                                              const CXPLPieceStyle* pieceStyle,
                                              XPLFlowItems& items) const {
  if (!page) return;
  // units and styles must grow together: the style of units[i] is styles[i]. An id that the page
  // doesn't know is skipped in both, so no gap arises. Without a table the style is null; with
  // one, a reference whose own style isn't found takes the piece's.
  for (const std::unique_ptr<XPL_PIECEREFOBJ>& ref : m_pRefs) {
    const CXPLPieceStyle* style = nullptr;
    if (table) {
      style = table->GetStyleByID(ref->m_nStyle);
      if (!style) style = pieceStyle;
    }
    for (long id : ref->m_refIDs) {
      CXPLGraphicRef* gref = page->GetGraphicRefByID(id);
      if (!gref) continue;
      items.units.push_back(gref);
      items.styles.push_back(style);
      if (const __DK_BOX* boundary = gref->GetBoundary()) items.AddBox(*boundary);
    }
  }
}

// Deep copy: each entry gets its own object, so the two lists can change apart. The old entries go
// first, so other must be a different list, and running out of memory leaves only the entries
// copied up to then.
long CXPLReferenceObjList::CopyFrom(const CXPLReferenceObjList& other) {
  m_pRefs.clear();
  for (const std::unique_ptr<XPL_PIECEREFOBJ>& ref : other.m_pRefs) {
    std::unique_ptr<XPL_PIECEREFOBJ> copy(new (std::nothrow) XPL_PIECEREFOBJ(*ref));
    if (!copy) return DKR_OUTOFMEMORY;
    m_pRefs.push_back(std::move(copy));
  }
  return DKR_OK;
}

// ---- Components

void* CXPLFragmentComponent::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKFragmentComponent) return static_cast<IXEKFragmentComponent*>(this);
  return CXPLObject::QueryInterface(id);
}

namespace {

// Climbs from the parent, not from the object itself, to the nearest structure root. Null means
// that the object isn't attached below one, or that the climb hit its step limit; callers then
// work without a style table or document.
CXPLStructureRoot* FindRootOf(const CXPLObject* object) {
  // Component, fragment, paragraph, sections, story, root: bounded by the parse's nesting.
  CXPLObject* at = object->GetParent();
  for (unsigned steps = 0; at && steps <= CXPLParserSAXHandler::kMaxDepth; ++steps) {
    if (at->GetObjType() == XPL_OBJ_STRUCTUREROOT) return static_cast<CXPLStructureRoot*>(at);
    at = at->GetParent();
  }
  return nullptr;
}

}  // namespace

const CXPLStyleTable* CXPLFragmentComponent::FindStyleTable() const {
  CXPLStructureRoot* root = FindRootOf(this);
  return root ? root->GetStyleTableObj() : nullptr;
}

// Builds the pieces through the five-argument overload and records how many were appended. If out
// grows from 5 to 8, the count is 3. The paragraph functions below rely on this count to tell
// which stretch of the flat piece list belongs to which component.
unsigned CXPLFragmentComponent::GetAllDispPieces(XPLDispPieceOwners& out, long pageID,
                                                 CXPLPage* page, bool textDelimiter) {
  SetDispPieceCount(0);
  const size_t before = out.size();
  GetAllDispPieces(out, pageID, page, textDelimiter, nullptr);
  SetDispPieceCount(static_cast<unsigned>(out.size() - before));
  return GetDispPieceCount();
}

bool CXPLFragmentComponent::GetElemIndexFromGRefPos(CXPLPage* page, bool textDelimiter,
                                                    const __DK_GREFELEMPOS& pos,
                                                    unsigned& elemIndex) {
  // The pieces are built again only for the positions they report, and scratch frees them on
  // return. Calling the five-argument overload directly leaves the recorded piece count alone; the
  // other overload would overwrite it. The index into positions serves as the element index within
  // this component.
  XPLDispPieceOwners scratch;
  std::vector<__DK_GREFELEMPOS> positions;
  GetAllDispPieces(scratch, page ? page->GetPageID() : 0, page, textDelimiter, &positions);
  return FindElemIndex(positions, pos, elemIndex);
}

bool CXPLFragmentComponent::GetGRefPosFromElemIndex(CXPLPage* page, bool textDelimiter,
                                                    unsigned elemIndex, __DK_GREFELEMPOS& pos) {
  XPLDispPieceOwners scratch;
  std::vector<__DK_GREFELEMPOS> positions;
  GetAllDispPieces(scratch, page ? page->GetPageID() : 0, page, textDelimiter, &positions);
  return GetPosAt(positions, elemIndex, pos);
}

// Looks for an exact match and otherwise settles for the closest entry in the first run of the
// reference. With (ref, code, char) entries (7,0,0), (7,0,1), (7,1,0), (8,0,0), the position
// (7,0,1) gives 1. (7,0,5) runs through code 0 and stops at the entry after it, 2. (7,9,0) matches
// the reference only and gives its last entry, 2. An unknown reference returns false and sets
// elemIndex to 0.
bool CXPLFragmentComponent::FindElemIndex(const std::vector<__DK_GREFELEMPOS>& positions,
                                          const __DK_GREFELEMPOS& pos, unsigned& elemIndex) {
  // How closely the run being walked matches: by reference only, or by text code too.
  enum { kNone, kReference, kBoth } level = kNone;
  unsigned candidate = 0;
  for (unsigned k = 0; k < positions.size(); ++k) {
    const __DK_GREFELEMPOS& at = positions[k];
    if (at.refID != pos.refID) {
      // The run of the wanted reference has ended. A later run of the same reference isn't looked
      // at.
      if (level != kNone) break;
      continue;
    }
    if (level == kNone) level = kReference;
    if (at.codeIndex != pos.codeIndex) {
      candidate = k;
      // The wanted code was already seen and has just ended, so the entry after it is the answer.
      // Before the wanted code is met, the walk goes on, since it may still come.
      if (level == kBoth) break;
      continue;
    }
    level = kBoth;
    candidate = k;
    if (at.charIndex == pos.charIndex) {
      elemIndex = k;
      return true;
    }
  }
  elemIndex = candidate;
  return level != kNone;
}

// An index past the end gives the last position: with 4 entries, index 9 reads entry 3. Only an
// empty list fails, and pos then stays as it was.
bool CXPLFragmentComponent::GetPosAt(const std::vector<__DK_GREFELEMPOS>& positions,
                                     unsigned elemIndex, __DK_GREFELEMPOS& pos) {
  if (positions.empty()) return false;
  pos = positions[std::min<size_t>(elemIndex, positions.size() - 1)];
  return true;
}

// ---- Pieces

void* CXPLPiece::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKPiece) return static_cast<IXEKPiece*>(this);
  if (id == XEK_IID_IXEKPieceEditor) return EditorInterface(id);
  return CXPLFragmentComponent::QueryInterface(id);
}

bool CXPLPiece::HasReferences() const {
  return !m_blocks.m_blockIDs.empty() || (m_pRefs && !m_pRefs->m_pRefs.empty());
}

// Only a piece without references fails. A wrong line count is milder: 4 lines, for example, are
// logged and the attribute is dropped, and the piece still passes. With the attribute gone,
// GetAllDispPieces builds no combined group for it and GetAdvAttr reports none.
long CXPLPiece::PostParse() {
  CXPLParserLogger* logger = GetLogger();
  if (!HasReferences()) {
    if (logger) logger->AddError(XPL_LOG_PIECE_NOREFERENCE, m_pName ? m_pName->GetBuffer() : L"");
    return DKR_FAILED;
  }
  if (m_pAdvAttr && m_pAdvAttr->m_pCombineLines) {
    const unsigned lines = m_pAdvAttr->m_pCombineLines->m_nLines;
    if (lines != 2 && lines != 3) {
      if (logger) logger->AddError(XPL_LOG_PIECE_LINECOUNT, lines);
      m_pAdvAttr->m_pCombineLines.reset();
    }
  }
  return DKR_OK;
}

void CXPLPiece::GetFlowRefItemList(CXPLPage* page, const CXPLStyleTable* table,
                                   XPLFlowItems& items) const {
  if (!page) return;
  const CXPLPieceStyle* style = table ? table->GetStyleByID(m_nStyle) : nullptr;
  // A reference list takes precedence: when it is set, the page blocks aren't read. Its entries
  // may have styles of their own, with the piece's style as the fallback, while units that come
  // from blocks all take the piece's style.
  if (m_pRefs) {
    m_pRefs->GetFlowRefItemList(page, table, style, items);
    return;
  }
  for (long id : m_blocks.m_blockIDs) {
    if (id < 1) continue;
    CXPLPageBlock* block = page->GetPageBlock(id);
    if (!block) continue;
    std::vector<CXPLBaseUnit*> units;
    block->GetFlowRefItemList(units, false);
    for (CXPLBaseUnit* unit : units) {
      // Each unit joins the list, but only graphic references with a boundary and nested page
      // blocks widen the box. Other kinds of unit take part in the flow without changing the
      // piece's bounds.
      if (unit->GetUnitType() == XEK_UNIT_GRAPHICREF) {
        if (const __DK_BOX* boundary = static_cast<CXPLGraphicRef*>(unit)->GetBoundary())
          items.AddBox(*boundary);
      } else if (unit->GetUnitType() == XEK_UNIT_PAGEBLOCK) {
        items.AddBox(static_cast<CXPLPageBlock*>(unit)->GetContentBoundary());
      }
      items.units.push_back(unit);
      items.styles.push_back(style);
    }
  }
}

void CXPLPiece::GetAllDispPieces(XPLDispPieceOwners& out, long pageID, CXPLPage* page,
                                 bool textDelimiter, std::vector<__DK_GREFELEMPOS>* positions) {
  // An invisible piece, one without references or one without a page appends nothing, so the
  // counting overload records 0 for it. It also leaves the box from an earlier build as it was.
  if (!m_bVisible || !HasReferences() || !page) return;
  const CXPLStyleTable* table = FindStyleTable();
  const CXPLPieceStyle* style = table ? table->GetStyleByID(m_nStyle) : nullptr;
  if (textDelimiter) page->GetContent();
  XPLFlowItems items;
  GetFlowRefItemList(page, table, items);
  // The box is stored on the component because the position and hit-test functions below read it
  // from there. It is set before the check for units, so a piece that finds nothing on this page
  // doesn't keep bounds from an earlier build.
  SetBox(items.box);
  if (items.units.empty()) return;
  XPLDispPieceOwners made;
  CXPLDispPiece::GetDispPiecesFromFlowRefItemList(items.units, items.styles, pageID,
                                                  textDelimiter, m_nType == 17, made, positions);
  // A group swallows all pieces made so far and counts as a single display piece, whatever it
  // holds. Combined lines win when both attributes are present. The positions were filled before
  // the grouping and so still describe the inner pieces.
  if (m_pAdvAttr && (m_pAdvAttr->m_pCombineLines || m_pAdvAttr->m_pHorzInvert)) {
    // Out of memory for the group: nothing is appended, and made frees its pieces.
    std::unique_ptr<CXPLDispPiece> group;
    if (m_pAdvAttr->m_pCombineLines)
      group.reset(new (std::nothrow) CXPLDispCombLinesPiece(
          std::move(made), m_pAdvAttr->m_pCombineLines->m_nLines));
    else
      group.reset(new (std::nothrow) CXPLDispHorInVerPiece(
          std::move(made), m_pAdvAttr->m_pHorzInvert->m_bInvert));
    if (!group) return;
    group->SetStyle(style);
    // made was moved from; clearing it gives it a known empty state before the group becomes its
    // only entry.
    made.clear();
    made.push_back(std::move(group));
  }
  // The attributes go on the outermost pieces only: for a group that is the group itself, not the
  // pieces inside it.
  for (std::unique_ptr<CXPLDispPiece>& piece : made) {
    piece->SetPieceAttrs(m_nType, GetWrapping(), GetAscent(), m_nAlign);
    out.push_back(std::move(piece));
  }
}

// Either id is enough. The block list is searched even when a reference list is set, unlike in
// GetFlowRefItemList.
bool CXPLPiece::ContainsPageBlockOrGRef(long blockID, long grefID) const {
  if (m_pRefs && m_pRefs->ContainsGRef(grefID)) return true;
  const std::vector<long>& blocks = m_blocks.m_blockIDs;
  return std::find(blocks.begin(), blocks.end(), blockID) != blocks.end();
}

const wchar_t* CXPLPiece::GetName() const { return CUnicodeString::GetBufferOrNull(m_pName.get()); }

const wchar_t* CXPLPiece::GetAlternativeText() const {
  return CUnicodeString::GetBufferOrNull(m_pAlternativeText.get());
}

// Fails and leaves out untouched when the piece has no advanced attributes. lineCount and fitLine
// are written only when their flags come out true, so a caller must test the flag before reading
// the value.
long CXPLPiece::GetAdvAttr(__XEK_PIECEADVATTR& out) const {
  if (!m_pAdvAttr) return DKR_FAILED;
  out.wrapping = m_pAdvAttr->m_nWrap;
  out.ascent = m_pAdvAttr->m_nAscent;
  out.hasCombineLines = m_pAdvAttr->m_pCombineLines != nullptr;
  if (out.hasCombineLines) out.lineCount = m_pAdvAttr->m_pCombineLines->m_nLines;
  out.hasHorzInVert = m_pAdvAttr->m_pHorzInvert != nullptr;
  if (out.hasHorzInVert) out.fitLine = m_pAdvAttr->m_pHorzInvert->m_bInvert;
  return DKR_OK;
}

// ---- Markers

void* CXPLMarker::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKMarker) return static_cast<IXEKMarker*>(this);
  if (id == XEK_IID_IXEKMarkerEditor) return EditorInterface(id);
  return CXPLFragmentComponent::QueryInterface(id);
}

// The checks lean on the order of the marker values: space is the lowest, new page the highest,
// and nothing but space and tab lies at or below tab. A level of 5 thus passes for a space marker
// and fails for a new line. Only the level failure is logged.
long CXPLMarker::PostParse() {
  if (m_nType < XEK_MARKER_SPACE || m_nType > XEK_MARKER_NEWPAGE) return DKR_FAILED;
  // Spaces and tabs carry a count; the breaks a flag.
  const int most = m_nType <= XEK_MARKER_TAB ? INT_MAX : 1;
  if (m_nLevel < 0 || m_nLevel > most) {
    if (CXPLParserLogger* logger = GetLogger()) logger->AddError(XPL_LOG_MARKER_VALUE, nullptr);
    return DKR_FAILED;
  }
  return DKR_OK;
}

CUnicodeString CXPLMarker::GetText() const {
  CUnicodeString text;
  switch (m_nType) {
    case XEK_MARKER_SPACE:
      // PostParse lets a count go up to INT_MAX, so the cap keeps one marker from producing an
      // enormous string.
      for (int i = 0; i < std::min(m_nLevel, kMaxSpaces); ++i) text += L' ';
      break;
    case XEK_MARKER_TAB:
      // A tab marker gives one tab character whatever its count: a level of 3 still yields a
      // single tab, and 0 yields none.
      if (m_nLevel >= 1) text = L'\t';
      break;
    case XEK_MARKER_NEWPARAGRAPH: text = L'\n'; break;
    default: break;
  }
  return text;
}

// Replaces the overload that counts, so it has to record its own count, 0 or 1. The reset at the
// top covers the exit without a piece. The markers' box isn't touched here.
unsigned CXPLMarker::GetAllDispPieces(XPLDispPieceOwners& out, long, CXPLPage*, bool) {
  SetDispPieceCount(0);
  // Out of memory the marker gives no piece, as one that shows nothing.
  std::unique_ptr<CXPLDispPiece> piece;
  switch (m_nType) {
    case XEK_MARKER_SPACE:
    case XEK_MARKER_TAB:
      // A count of 0 shows nothing, so no piece is made and the recorded count stays 0.
      if (m_nLevel >= 1)
        piece.reset(new (std::nothrow)
                        CXPLDispTextPiece(GetText(), false, XPL_DISPPIECE_SUB_PLAIN));
      break;
    case XEK_MARKER_NEWLINE: piece.reset(new (std::nothrow) CXPLDispNewLine(m_nLevel == 0)); break;
    case XEK_MARKER_NEWPARAGRAPH:
      piece.reset(new (std::nothrow)
                      CXPLDispTextPiece(GetText(), m_nLevel == 0, XPL_DISPPIECE_SUB_LINEBREAK));
      break;
    case XEK_MARKER_NEWPAGE: piece.reset(new (std::nothrow) CXPLDispPageBreak()); break;
    default: break;
  }
  if (!piece) return 0;
  out.push_back(std::move(piece));
  SetDispPieceCount(1);
  return 1;
}

// ---- Ruby groups

void CXPLRubyGroup::GetAllDispPieces(XPLDispPieceOwners& out, long pageID, CXPLPage* page,
                                     bool textDelimiter,
                                     std::vector<__DK_GREFELEMPOS>* positions) {
  if (!page) return;
  // Each ruby becomes one piece that owns the pieces of its base and its guide text. A ruby whose
  // base has nothing on the page is skipped, even if its guide text has. The lists are read
  // without a style table, so all their styles are null. Base positions are reported before guide
  // positions into the same vector, which puts guide elements after base elements in the index.
  for (const std::unique_ptr<XPL_RUBY>& ruby : m_pRubies) {
    XPLFlowItems base;
    ruby->m_base.GetFlowRefItemList(page, nullptr, nullptr, base);
    if (base.units.empty()) continue;
    if (textDelimiter) page->GetContent();
    XPLDispPieceOwners basePieces;
    CXPLDispPiece::GetDispPiecesFromFlowRefItemList(base.units, base.styles, pageID,
                                                    textDelimiter, false, basePieces, positions);
    XPLFlowItems guide;
    ruby->m_guideText.GetFlowRefItemList(page, nullptr, nullptr, guide);
    XPLDispPieceOwners guidePieces;
    if (!guide.units.empty()) {
      SetBox(GetBoxBounds(base.box, guide.box));
      CXPLDispPiece::GetDispPiecesFromFlowRefItemList(guide.units, guide.styles, pageID,
                                                      textDelimiter, false, guidePieces,
                                                      positions);
    }
    // Out of memory the ruby is left out; its pieces go with it.
    std::unique_ptr<CXPLDispPiece> piece(new (std::nothrow) CXPLDispRubyPiece(
        std::move(basePieces), std::move(guidePieces), m_nAlign, m_nPosition));
    if (piece) out.push_back(std::move(piece));
  }
}

void* CXPLRubyGroup::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKRubyGroup) return static_cast<IXEKRubyGroup*>(this);
  if (id == XEK_IID_IXEKRubyGroupEditor) return EditorInterface(id);
  return CXPLFragmentComponent::QueryInterface(id);
}

// The block id can't match, since a ruby holds reference lists and no page blocks.
bool CXPLRubyGroup::ContainsPageBlockOrGRef(long blockID, long grefID) const {
  (void)blockID;
  for (const std::unique_ptr<XPL_RUBY>& ruby : m_pRubies)
    if (ruby->m_base.ContainsGRef(grefID) || ruby->m_guideText.ContainsGRef(grefID)) return true;
  return false;
}

// The two pointers lead into the ruby itself, so the caller must not delete them and may use them
// only while the group keeps that ruby. An index out of range leaves both untouched.
long CXPLRubyGroup::GetRubyByIndex(unsigned index, IXEKReferenceObjList*& guideText,
                                   IXEKReferenceObjList*& base) {
  if (index >= m_pRubies.size()) return DKR_INVALIDARG;
  guideText = &m_pRubies[index]->m_guideText;
  base = &m_pRubies[index]->m_base;
  return DKR_OK;
}

// ---- Fragments

void* CXPLFragment::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKFragment) return static_cast<IXEKFragment*>(this);
  if (id == XEK_IID_IXEKFragmentEditor) return EditorInterface(id);
  return CXPLObject::QueryInterface(id);
}

const wchar_t* CXPLFragment::GetName() const {
  return CUnicodeString::GetBufferOrNull(m_pName.get());
}

IXEKFragmentComponent* CXPLFragment::GetChildByIndex(unsigned index) const {
  return index < m_pComponents.size() ? m_pComponents[index].get() : nullptr;
}

// Sums what the last build recorded, so it has a meaning only after GetAllDispPieces ran. A line
// end added by ForceNewParagraph is included.
unsigned CXPLFragment::GetDispPieceCount() const {
  unsigned count = 0;
  for (const std::unique_ptr<CXPLFragmentComponent>& c : m_pComponents)
    count += c->GetDispPieceCount();
  return count;
}

void CXPLFragment::GetAllDispPieces(XPLDispPieceOwners& out, long pageID, CXPLPage* page,
                                   bool textDelimiter) {
  for (const std::unique_ptr<CXPLFragmentComponent>& c : m_pComponents)
    c->GetAllDispPieces(out, pageID, page, textDelimiter);
}

// Ends the paragraph with a line break piece, unless its last piece is a page break or an image
// with wrapping 0 or 1. Without components it does nothing, as no component could take the extra
// piece into its count.
void CXPLFragment::ForceNewParagraph(XPLDispPieceOwners& out) {
  if (m_pComponents.empty()) return;
  if (!out.empty()) {
    const CXPLDispPiece* last = out.back().get();
    if (last->GetType() == XPL_DISPPIECE_PAGEBREAK) return;
    if (last->GetType() == XPL_DISPPIECE_IMAGE && (last->GetWrapping() == 0 || last->GetWrapping() == 1))
      return;
  }
  std::unique_ptr<CXPLDispPiece> end(new (std::nothrow) CXPLDispTextPiece(
      CUnicodeString(L"\n"), false, XPL_DISPPIECE_SUB_LINEBREAK));
  if (!end) return;  // out of memory: the paragraph runs on without its break
  out.push_back(std::move(end));
  // The new piece is charged to the last component, turning a count of 2 into 3. Without this the
  // counts would add up to less than the piece list, and the walks that pair the two would miss
  // the final piece.
  CXPLFragmentComponent& last = *m_pComponents.back();
  last.SetDispPieceCount(last.GetDispPieceCount() + 1);
}

// Finds the page through the root's document and remembers it. A failed lookup isn't remembered,
// so a later call tries again, for example once the fragment is attached to a root. The type is
// checked before the cast because GetPage returns a plain object.
CXPLPage* CXPLFragment::GetOwnerPage() {
  if (m_pOwnerPage) return m_pOwnerPage;
  CXPLStructureRoot* root = FindRootOf(this);
  CXPLDocument* doc = root ? root->GetDocument() : nullptr;
  if (!doc) return nullptr;
  CXPLObject* page = doc->GetPage(doc->GetPageNumByID(m_nPageID), false);
  if (page && page->GetObjType() == XPL_OBJ_PAGE) m_pOwnerPage = static_cast<CXPLPage*>(page);
  return m_pOwnerPage;
}

// Builds one paragraph's pieces and returns their element total. The order matters: the pieces are
// gathered, the start and end adjusted, inner page breaks removed, and only then styles handed on
// and elements counted, so the total covers just what remains. A fragment whose page can't be had
// adds no pieces.
unsigned XPLBuildParagraphDispPieces(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                                     CXPLPageProvider* provider, bool textDelimiter,
                                     const CXPLStyleTable* table, long paraStyleID,
                                     XPLDispPieceOwners& out) {
  if (!provider || fragments.empty()) return 0;
  // out may already hold pieces of other paragraphs; every later step starts at first to leave
  // those alone.
  const size_t first = out.size();
  for (const std::unique_ptr<CXPLFragment>& fragment : fragments) {
    CXPLObject* page = provider->GetPageByID(fragment->m_nPageID);
    if (page && page->GetObjType() == XPL_OBJ_PAGE)
      fragment->GetAllDispPieces(out, fragment->m_nPageID, static_cast<CXPLPage*>(page),
                                 textDelimiter);
  }
  for (size_t i = first; i < out.size(); ++i)
    if (out[i]->AdjustParagraphStart()) break;
  if (out.size() > first && !out.back()->AdjustParagraphEnd())
    fragments.back()->ForceNewParagraph(out);
  // Only a page break that ends the paragraph stays; the markers keep their counts.
  for (size_t i = out.size() >= 2 ? out.size() - 1 : first; i-- > first;) {
    // The loop runs backwards so that an erase shifts only pieces already looked at. It begins at
    // the last but one: with first 0 and 4 pieces it visits 2, 1, 0, and piece 3 is kept whatever
    // its type.
    if (out[i]->GetType() != XPL_DISPPIECE_PAGEBREAK) continue;
    out.erase(out.begin() + static_cast<long>(i));
  }
  // A piece without style takes that of the nearest styled piece before it, and the leading ones
  // take the first style found. With styles none, A, none, B, none the result is A, A, A, B, B.
  const CXPLDispPiece* styled = nullptr;
  const CXPLDispPiece* firstStyled = nullptr;
  for (size_t i = first; i < out.size(); ++i) {
    if (out[i]->GetStyle()) {
      styled = out[i].get();
      if (!firstStyled) firstStyled = out[i].get();
    } else if (styled) {
      out[i]->CopyStyle(styled);
    }
  }
  const CXPLPieceStyle* paraStyle = table ? table->GetStyleByID(paraStyleID) : nullptr;
  if (firstStyled) {
    for (size_t i = first; i < out.size() && out[i].get() != firstStyled; ++i)
      out[i]->CopyStyle(firstStyled);
    // The paragraph's own style comes first, then that of the first styled piece. If neither
    // exists, the pieces are given a null paragraph style.
    if (!paraStyle) paraStyle = firstStyled->GetStyle();
  }
  unsigned elements = 0;
  for (size_t i = first; i < out.size(); ++i) {
    out[i]->SetParaStyle(paraStyle);
    elements += out[i]->GetElementCount();
  }
  return elements;
}

// ---- Paragraph positions

namespace {

/// Moves over the pieces a component owns, summing their elements.
struct PieceCursor {
  // A reference, not a copy: the list must outlive the cursor and keep its order while the cursor
  // is in use.
  const XPLDispPieceList& pieces;
  size_t at = 0;
  // Steps over count pieces and returns their elements. With pieces of 3, 1 and 5 elements,
  // Take(2) gives 4 and a following Take(1) gives 5. At the end of the list it stops and returns
  // what it has.
  unsigned Take(unsigned count) {
    unsigned elements = 0;
    for (; count > 0 && at < pieces.size(); --count, ++at) elements += pieces[at]->GetElementCount();
    return elements;
  }
};

// Both sides must be zero; a box with only a width or only a height counts as filled.
bool IsEmptyBox(const __DK_BOX& box) { return box.x0 == box.x1 && box.y0 == box.y1; }

}  // namespace

// Gives the first element of the first fragment on the page. With fragments of 10, 6 and 8
// elements on pages 4, 4 and 5, page 5 starts at 16. If no fragment lies on the page, the result
// is false and elemIndex holds the sum of them all, so it must not be used.
bool XPLParaGetElemIndexForPage(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                                const XPLDispPieceList& pieces, long pageID,
                                unsigned& elemIndex) {
  if (fragments.empty()) return false;
  elemIndex = 0;
  PieceCursor cursor{pieces};
  for (const std::unique_ptr<CXPLFragment>& fragment : fragments) {
    if (fragment->m_nPageID == pageID) return true;
    elemIndex += cursor.Take(fragment->GetDispPieceCount());
  }
  return false;
}

// Turns a range of pieces, its end excluded, into a range of elements. With pieces of 3, 1 and 5
// elements, pieces 1 to 3 give elements 3 to 9. An end at or before the start gives an empty
// range, and indexes past the list stop at its end.
long XPLParaGetElemIndexRange(const XPLDispPieceList& pieces, unsigned firstPiece,
                              unsigned endPiece, unsigned& startElem, unsigned& endElem) {
  if (pieces.empty()) return DKR_FAILED;
  PieceCursor cursor{pieces};
  startElem = cursor.Take(firstPiece);
  endElem = startElem + (endPiece > firstPiece ? cursor.Take(endPiece - firstPiece) : 0);
  return DKR_OK;
}

long XPLParaGetFixedPosition(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                             const XPLDispPieceList& pieces, unsigned elemIndex, long& pageID,
                             __DK_POS& pos) {
  if (pieces.empty() || fragments.empty()) return XPLR_PARA_NOPIECES_POS;
  pageID = fragments.front()->m_nPageID;
  unsigned passed = 0;
  double share = 0;
  const CXPLFragmentComponent* last = nullptr;
  size_t at = 0;
  bool found = false;
  for (size_t f = 0; f < fragments.size() && !found; ++f) {
    for (size_t c = 0; c < fragments[f]->m_pComponents.size() && !found; ++c) {
      const CXPLFragmentComponent& component = *fragments[f]->m_pComponents[c];
      const bool boxed = !IsEmptyBox(component.GetBox());
      // Only components with a box can give a place on the page. One without leaves pageID and
      // last at the previous boxed component, which then stands in for it.
      if (boxed) {
        pageID = fragments[f]->m_nPageID;
        last = &component;
        share = 0;
      }
      for (unsigned n = component.GetDispPieceCount(); n > 0 && at < pieces.size(); --n, ++at) {
        const unsigned length = pieces[at]->GetElementCount();
        if (elemIndex < passed + length) {
          if (boxed && length > 0)
            share = elemIndex == passed ? 0 : double(elemIndex - passed - 1) / length;
          found = true;
          break;
        }
        passed += length;
        // Passing a piece sets the share to 1. An element in a following component without a box,
        // or an index past the end, therefore lands at the lower end of the last boxed component.
        share = 1;
      }
    }
  }
  pos = __DK_POS();
  // The place is the box's left edge, moved down by the share of its height: from y0 100 to y1 140
  // with a share of 0.4 it is 116. If no component had a box, pos stays at its default and pageID
  // at the first fragment's page.
  if (last) {
    const __DK_BOX& box = last->GetBox();
    const double f = std::min(1.0, std::max(0.0, share));
    pos.x = box.x0;
    pos.y = box.y0 + f * std::fabs(box.y1 - box.y0);
  }
  return DKR_OK;
}

long XPLParaGetGRefPosition(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                            const XPLDispPieceList& pieces, CXPLPageProvider* provider,
                            bool textDelimiter, unsigned elemIndex, long& pageID,
                            __DK_GREFELEMPOS& pos) {
  if (!provider) return DKR_INVALIDARG;
  if (pieces.empty() || fragments.empty()) return XPLR_PARA_NOPIECES_GREF;
  pageID = fragments.front()->m_nPageID;
  unsigned passed = 0;
  size_t at = 0;
  bool visited = false;
  for (const std::unique_ptr<CXPLFragment>& fragment : fragments) {
    for (const std::unique_ptr<CXPLFragmentComponent>& component : fragment->m_pComponents) {
      pageID = fragment->m_nPageID;
      visited = true;
      // passed counts elements from the start of the paragraph, within only those of this
      // component. Both are needed, since the component looks up positions by its own index.
      unsigned within = 0;
      for (unsigned n = component->GetDispPieceCount(); n > 0 && at < pieces.size(); --n, ++at) {
        const unsigned length = pieces[at]->GetElementCount();
        if (elemIndex < passed + length && !IsEmptyBox(component->GetBox()) && length > 0) {
          CXPLObject* page = provider->GetPageByID(pageID);
          auto* fixed = page && page->GetObjType() == XPL_OBJ_PAGE ? static_cast<CXPLPage*>(page)
                                                                   : nullptr;
          // With 10 elements in earlier components and pieces of 4 and 6 in this one, element 16
          // falls in the second piece: passed is 14, within is 4, and the index is 16 - 14 + 4 =
          // 6.
          const unsigned index = elemIndex - passed + within;
          if (fixed && component->GetGRefPosFromElemIndex(fixed, textDelimiter, index, pos))
            return DKR_OK;
          return XPLR_PARA_GREFPOS;
        }
        passed += length;
        within += length;
      }
    }
  }
  if (visited) return DKR_OK;
  return XPLR_PARA_NOCOMPONENT;
}

bool XPLParaHitTest(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                    const XPLDispPieceList& pieces, long pageID, const __DK_POS& pos,
                    double& distance, unsigned& elemIndex) {
  if (pieces.empty() || fragments.empty() || pageID < 1) return false;
  // The largest double stands for no candidate yet. If it is still there at the end, the page has
  // no boxed component, the result is false and elemIndex was never written.
  const double far = std::numeric_limits<double>::max();
  distance = far;
  unsigned sum = 0;
  PieceCursor cursor{pieces};
  for (const std::unique_ptr<CXPLFragment>& fragment : fragments) {
    for (const std::unique_ptr<CXPLFragmentComponent>& component : fragment->m_pComponents) {
      const __DK_BOX& box = component->GetBox();
      if (fragment->m_nPageID == pageID) {
        if (IsEmptyBox(box)) continue;  // markers: neither cursor nor sum moves
        // min and max accept a box whose corners are stored in either order.
        const bool inside = pos.x >= std::min(box.x0, box.x1) &&
                            pos.x <= std::max(box.x0, box.x1) &&
                            pos.y >= std::min(box.y0, box.y1) && pos.y <= std::max(box.y0, box.y1);
        if (inside) {
          // A second cursor counts this component's elements from the same place, leaving the main
          // one where it is.
          const unsigned own = PieceCursor{pieces, cursor.at}.Take(component->GetDispPieceCount());
          const double height = std::fabs(box.y1 - box.y0);
          const double f = height > 0 ? std::min(1.0, std::max(0.0, (pos.y - box.y0) / height)) : 1;
          distance = 0;
          // The height of the point picks the element: with 20 elements, a box 40 high and a point
          // 10 below y0, the share is 0.25 and the result sum + 5. On the far edge the share is 1,
          // which gives the index just past the component.
          elemIndex = sum + static_cast<unsigned>(std::floor(own * f));
          return true;
        }
        const double d = Pos2BoxMinDist(pos, box);
        // Outside all boxes, the start of the nearest component is taken. The strict comparison
        // keeps the earlier component when two are equally far away.
        if (d < distance) {
          distance = d;
          elemIndex = sum;
        }
      }
      // Components on other pages are counted too, because the result is an index into the whole
      // paragraph.
      sum += cursor.Take(component->GetDispPieceCount());
    }
  }
  return distance < far;
}

bool XPLParaFindGRefPos(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                        const XPLDispPieceList& pieces, CXPLPage* page, long pageID,
                        long blockID, bool textDelimiter, const __DK_GREFELEMPOS& pos,
                        unsigned& elemIndex) {
  if (pieces.empty() || fragments.empty() || pageID < 1 || blockID < 1) return false;
  unsigned sum = 0;
  PieceCursor cursor{pieces};
  for (const std::unique_ptr<CXPLFragment>& fragment : fragments) {
    for (const std::unique_ptr<CXPLFragmentComponent>& component : fragment->m_pComponents) {
      // The order of the tests saves work: page and id are compared first, and only a component
      // that holds one of the ids has its pieces built again. If it can't place the position, the
      // search goes on with the next component.
      if (fragment->m_nPageID == pageID &&
          component->ContainsPageBlockOrGRef(blockID, pos.refID) &&
          component->GetElemIndexFromGRefPos(page, textDelimiter, pos, elemIndex)) {
        // The component answers with an index of its own; adding the elements before it makes it
        // an index into the paragraph.
        elemIndex += sum;
        return true;
      }
      sum += cursor.Take(component->GetDispPieceCount());
    }
  }
  return false;
}

// Works in two steps, from element to piece and from piece to component. With pieces of 3, 1 and 5
// elements, element 3 lies in piece 1, as the total first exceeds 3 at 4. If the first component
// owns one piece and the second two, piece 1 belongs to the second. The fragment keeps ownership
// of the result; null means the index is past the end or no component accounts for the piece.
IXEKFragmentComponent* XPLParaGetFragmentCompByElemIndex(
    const std::vector<std::unique_ptr<CXPLFragment>>& fragments, const XPLDispPieceList& pieces,
    unsigned elemIndex) {
  size_t piece = 0;
  unsigned total = 0;
  for (; piece < pieces.size(); ++piece) {
    total += pieces[piece]->GetElementCount();
    if (total > elemIndex) break;
  }
  if (piece >= pieces.size()) return nullptr;
  size_t counted = 0;
  for (const std::unique_ptr<CXPLFragment>& fragment : fragments) {
    // A fragment whose pieces all lie before the wanted one is passed as a whole, without looking
    // at its components.
    if (counted + fragment->GetDispPieceCount() <= piece) {
      counted += fragment->GetDispPieceCount();
      continue;
    }
    for (const std::unique_ptr<CXPLFragmentComponent>& component : fragment->m_pComponents) {
      counted += component->GetDispPieceCount();
      if (counted > piece) return component.get();
    }
    return nullptr;
  }
  return nullptr;
}
