// Flow positions of the structure root: fixed-page places to flow positions and back, and
// one-element steps through the flow.
//
// A fixed page maps to paragraphs only through their fragments' page ids, so the lookups from
// a page scan the paragraphs from the first, registering them as they go, and fully parse only
// those with a fragment on the page. Paragraphs of one page are consecutive: the point lookup
// stops at the first paragraph after the page's, the reference lookup likewise.
#include "engine/structure/CXPLFlowPosition.h"

#include "engine/base/DKGeometry.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPageDistiller.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLFlowLayoutEngine.h"
#include "engine/structure/CXPLStructureRoot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

// Used in two ways: as an element index it stands for the end of a paragraph, and in both fields
// of a position it stands for past the end of the flow. Adding 1 wraps it to 0, which
// GetNextFlowPosition has to allow for.
constexpr uint32_t kPastEnd = 0xFFFFFFFFu;
constexpr double kOnElement = 0.0001;  // a point this close lies on the element

// A null paragraph counts as one without pieces, so callers can pass the result of
// GetFullParsedParagraph without testing it first.
bool HasPieces(IXPLParagraph* paragraph) {
  const XPLDispPieceList* pieces = paragraph ? paragraph->GetDispPieceList() : nullptr;
  return pieces && !pieces->empty();
}

// The type tag is tested before the static_cast, so an object of another kind comes back as null
// and the lookups treat it like a missing page.
CXPLPage* AsPage(CXPLObject* object) {
  return object && object->GetObjType() == XPL_OBJ_PAGE ? static_cast<CXPLPage*>(object)
                                                         : nullptr;
}

/// pos, or the end of the last paragraph read when pos lies past it.
__DK_FLOWPOSITION ReadablePosition(IXPLStructureBuilder& source, CXPLPageProvider& provider,
                                   __DK_FLOWPOSITION pos) {
  // A failed parse is handled as a position past the end. With 10 paragraphs read, (12, 3) becomes
  // (9, kPastEnd). With none read the index becomes 0, and the caller's own paragraph lookup
  // decides what happens.
  if (source.ParseToParagraph(pos.nParaIndex, &provider) != DKR_OK) {
    const unsigned count = source.GetParaCount();
    pos.nParaIndex = count > 0 ? count - 1 : 0;
    pos.nElemIndex = kPastEnd;
  }
  return pos;
}

}  // namespace

// Gives the start of a page in the flow: the first paragraph with a fragment on the page that can
// also name an element for it. Page numbers start at 1. pos is reset before the scan, so after
// XPLR_FLOWPOS_PAGE_NOMATCH it holds a default position.
long CXPLStructureRoot::GetFlowPosition(unsigned pageNum, __DK_FLOWPOSITION& pos) {
  if (pageNum == 0 || !m_pDoc || pageNum > m_pDoc->GetPageCount()) return DKR_INVALIDARG;
  if (!m_pSource) return XPLR_FLOWPOS_PAGE_NOSOURCE;
  const long pageID = m_pDoc->GetPageIDByNum(pageNum);
  if (pageID == 0) return XPLR_FLOWPOS_PAGE_NOPAGEID;
  pos = __DK_FLOWPOSITION();
  CXPLPageProvider provider(m_pDoc);
  // The scan ends on the first result other than DKR_OK, so the end of the flow and a failed parse
  // both come out as no match.
  for (unsigned i = 0; m_pSource->ParseToParagraph(i, &provider) == DKR_OK; ++i) {
    IXPLParagraph* paragraph = m_pSource->GetParagraph(i);
    if (!paragraph || !paragraph->ContainsPage(pageID)) continue;
    // The full parse replaces the pointer and may give null, hence the second test. A paragraph
    // that names no element for the page does not end the search.
    paragraph = GetFullParsedParagraph(&provider, i);
    unsigned elem = 0;
    if (paragraph && paragraph->GetElemIndexForPage(pageID, elem)) {
      pos.nParaIndex = i;
      pos.nElemIndex = elem;
      return DKR_OK;
    }
  }
  return XPLR_FLOWPOS_PAGE_NOMATCH;
}

// Finds the element nearest to a point of a fixed page by comparing the distance reported by the
// paragraphs on that page. pos is written when a candidate turns up, so a failed lookup leaves the
// caller's value alone.
long CXPLStructureRoot::GetFlowPosition(unsigned pageNum, const __DK_POS& point,
                                        __DK_FLOWPOSITION& pos) {
  if (pageNum == 0 || !m_pDoc || pageNum > m_pDoc->GetPageCount()) return DKR_INVALIDARG;
  if (!m_pSource) return XPLR_FLOWPOS_POINT_NOSOURCE;
  const long pageID = m_pDoc->GetPageIDByNum(pageNum);
  if (pageID == 0) return XPLR_FLOWPOS_POINT_NOPAGEID;
  CXPLPageProvider provider(m_pDoc);
  double best = std::numeric_limits<double>::max();
  bool found = false;
  for (unsigned i = 0; m_pSource->ParseToParagraph(i, &provider) == DKR_OK; ++i) {
    IXPLParagraph* paragraph = m_pSource->GetParagraph(i);
    if (!paragraph || !paragraph->ContainsPage(pageID)) {
      // The early stop needs a candidate, not just a paragraph on the page. If the page's
      // paragraphs gave no distance, the scan runs on to the end of the flow.
      if (found) return DKR_OK;
      continue;
    }
    paragraph = GetFullParsedParagraph(&provider, i);
    double distance = 0;
    unsigned elem = 0;
    if (!paragraph || !paragraph->ContainsPage(pageID, point, distance, elem)) continue;
    // The comparison is strict, so of two equally distant paragraphs the earlier one wins.
    // Distances of 12, 5 and 0.00005 are taken in turn, and the last ends the search at once
    // because it is within kOnElement.
    if (std::fabs(distance) <= kOnElement || distance < best) {
      pos.nParaIndex = i;
      pos.nElemIndex = elem;
      found = true;
      best = distance;
      if (std::fabs(distance) <= kOnElement) return DKR_OK;
    }
  }
  if (!found) return XPLR_FLOWPOS_POINT_NOMATCH;
  return DKR_OK;
}

// Resolves an anchor to its page block and graphic reference, then looks for the paragraph holding
// that pair. The answer is the paragraph's first element, not the exact place of the anchor inside
// it.
long CXPLStructureRoot::GetFlowPosition(unsigned pageNum, const wchar_t* anchor,
                                        __DK_FLOWPOSITION& pos) {
  if (pageNum == 0 || !m_pDoc || pageNum > m_pDoc->GetPageCount()) return DKR_INVALIDARG;
  if (!m_pSource) return XPLR_FLOWPOS_ANCHOR_NOSOURCE;
  // Anchors name blocks of the stored structure's pages; a built one has no such tie.
  if (m_nMode != DK_STRUCTURE_STORED) return DKR_FAILED;
  CXPLPageProvider provider(m_pDoc);
  long pageID = 0;
  CXPLPage* page = AsPage(provider.GetPageByPageNum(pageNum, &pageID));
  if (!page || pageID == 0) return XPLR_FLOWPOS_ANCHOR_NOPAGE;
  CXPLGraphicRef* ref = nullptr;
  CXPLPageBlock* block = anchor ? page->GetPageBlockByAnchorName(anchor, ref) : nullptr;
  if (!block || !ref) return XPLR_FLOWPOS_ANCHOR_NOBLOCK;
  // Paragraphs are used here as registered, without the full parse, since no element index is
  // needed. ContainsGraphicRef is called through CXPLParagraph, so paragraphs of another class
  // fail the dynamic_cast and are skipped.
  for (unsigned i = 0; m_pSource->ParseToParagraph(i, &provider) == DKR_OK; ++i) {
    auto* paragraph = dynamic_cast<CXPLParagraph*>(m_pSource->GetParagraph(i));
    if (paragraph && paragraph->ContainsPage(pageID) &&
        paragraph->ContainsGraphicRef(block->GetID(), ref->GetID())) {
      pos.nParaIndex = i;
      pos.nElemIndex = 0;
      return DKR_OK;
    }
  }
  return XPLR_FLOWPOS_ANCHOR_NOMATCH;
}

// Maps an element of a graphic reference to the flow. The reference's block is looked up on the
// page first, because the paragraphs are asked with the block ID as well as the reference
// position.
long CXPLStructureRoot::GetFlowPosition(unsigned pageNum, const __DK_GREFELEMPOS& gref,
                                        __DK_FLOWPOSITION& pos) {
  if (pageNum == 0 || !m_pDoc || pageNum > m_pDoc->GetPageCount()) return DKR_INVALIDARG;
  if (!m_pSource) return XPLR_FLOWPOS_GREF_NOSOURCE;
  const long pageID = m_pDoc->GetPageIDByNum(pageNum);
  if (pageID == 0) return XPLR_FLOWPOS_GREF_NOPAGEID;
  CXPLPageProvider provider(m_pDoc);
  CXPLPage* page = AsPage(provider.GetPageByID(pageID));
  if (!page) return XPLR_FLOWPOS_GREF_NOPAGE;
  CXPLGraphicRef* ref = page->GetGraphicRefByID(gref.refID);
  if (!ref) return XPLR_FLOWPOS_GREF_NOREF;
  long blockID = 0;
  int layer = 0;
  if (page->GetGraphicRefPosition(ref, blockID, layer) != DKR_OK)
    return XPLR_FLOWPOS_GREF_REFPLACE;
  // Set at the first paragraph on the page whether or not it matches, unlike found in the point
  // lookup. The scan therefore ends after the page's paragraphs even when the reference is in none
  // of them.
  bool seen = false;
  for (unsigned i = 0; m_pSource->ParseToParagraph(i, &provider) == DKR_OK; ++i) {
    IXPLParagraph* paragraph = m_pSource->GetParagraph(i);
    if (!paragraph || !paragraph->ContainsPage(pageID)) {
      if (seen) break;
      continue;
    }
    seen = true;
    paragraph = GetFullParsedParagraph(&provider, i);
    unsigned elem = 0;
    if (paragraph && paragraph->ContainsPage(page, pageID, blockID, gref, elem)) {
      pos.nParaIndex = i;
      pos.nElemIndex = elem;
      return DKR_OK;
    }
  }
  return XPLR_FLOWPOS_GREF_NOMATCH;
}

// Turns a flow position into a page number and a point. The outputs get defaults first, so the
// early failures leave page 1 and a default point. A page ID without a page number fails and
// leaves pageNum at 0.
long CXPLStructureRoot::GetFixedPosition(const __DK_FLOWPOSITION& pos, unsigned& pageNum,
                                         __DK_POS& point) {
  pageNum = 1;
  point = __DK_POS();
  if (!m_pSource) return XPLR_FIXEDPOS_POINT_NOSOURCE;
  CXPLPageProvider provider(m_pDoc);
  __DK_FLOWPOSITION at = ReadablePosition(*m_pSource, provider, pos);
  IXPLParagraph* paragraph = nullptr;
  // Walks back to the nearest paragraph with display pieces, since an empty one has no place on a
  // page. Index 0 is tested before the decrement, because the unsigned index would otherwise wrap
  // and the loop would not end.
  for (;;) {
    paragraph = GetFullParsedParagraph(&provider, at.nParaIndex);
    if (!paragraph) return XPLR_FIXEDPOS_POINT_NOPARA;
    if (HasPieces(paragraph)) break;
    if (at.nParaIndex == 0) return XPLR_FIXEDPOS_POINT_NOPIECES;
    --at.nParaIndex;
  }
  long pageID = 0;
  const long rc = paragraph->GetFixedPosition(at.nElemIndex, pageID, point);
  if (rc != DKR_OK) return DKSiteCode(rc, XPLR_FIXEDPOS_POINT_PARA);
  pageNum = m_pDoc ? m_pDoc->GetPageNumByID(pageID) : 0;
  if (pageNum == 0) return XPLR_FIXEDPOS_POINT_PAGENUM;
  return DKR_OK;
}

// Differs from the point overload in that it does not walk back: a paragraph without pieces is
// reported as XPLR_FIXEDPOS_GREF_NOPARA.
long CXPLStructureRoot::GetFixedPosition(const __DK_FLOWPOSITION& pos, unsigned& pageNum,
                                         __DK_GREFELEMPOS& gref) {
  pageNum = 1;
  gref = __DK_GREFELEMPOS();
  if (!m_pSource) return XPLR_FIXEDPOS_GREF_NOSOURCE;
  CXPLPageProvider provider(m_pDoc);
  __DK_FLOWPOSITION at = ReadablePosition(*m_pSource, provider, pos);
  IXPLParagraph* paragraph = GetFullParsedParagraph(&provider, at.nParaIndex);
  if (!HasPieces(paragraph)) return XPLR_FIXEDPOS_GREF_NOPARA;
  long pageID = 0;
  const long rc = paragraph->GetFixedPosition(&provider, at.nElemIndex, pageID, gref);
  if (rc != DKR_OK) return DKSiteCode(rc, XPLR_FIXEDPOS_GREF_PARA);
  pageNum = m_pDoc ? m_pDoc->GetPageNumByID(pageID) : 0;
  if (pageNum == 0) return XPLR_FIXEDPOS_GREF_PAGENUM;
  return DKR_OK;
}

// Steps back one element, passing over paragraphs without elements. (3, 4) becomes (3, 3) without
// parsing anything; (3, 0) becomes (1, 6) when paragraph 2 is empty and paragraph 1 has 7
// elements. pos is changed in place, so after a failed walk it names the paragraph where the walk
// stopped.
long CXPLStructureRoot::GetPreviousFlowPosition(__DK_FLOWPOSITION& pos) {
  if (pos.nElemIndex > 0) {
    --pos.nElemIndex;
    return DKR_OK;
  }
  if (pos.nParaIndex == 0) return XPLR_FLOWPOS_PREV_ATSTART;
  CXPLPageProvider provider(m_pDoc);
  while (pos.nParaIndex > 0) {
    --pos.nParaIndex;
    IXPLParagraph* paragraph = GetFullParsedParagraph(&provider, pos.nParaIndex);
    if (!paragraph) return XPLR_FLOWPOS_PREV_NOPARA;
    const unsigned count = paragraph->GetElementCount();
    if (count > 0) {
      pos.nElemIndex = count - 1;
      return DKR_OK;
    }
  }
  return XPLR_FLOWPOS_PREV_ALLEMPTY;
}

// Steps forward one element, moving to the next paragraph that has elements once the current one
// is used up. pos is changed in place: from the last element of the last paragraph, index 9, it
// fails with pos at (10, 0).
long CXPLStructureRoot::GetNextFlowPosition(__DK_FLOWPOSITION& pos) {
  if (pos.nParaIndex == kPastEnd && pos.nElemIndex == kPastEnd) return XPLR_FLOWPOS_NEXT_PASTEND;
  CXPLPageProvider provider(m_pDoc);
  IXPLParagraph* paragraph = GetFullParsedParagraph(&provider, pos.nParaIndex);
  if (!paragraph) return XPLR_FLOWPOS_NEXT_NOPARA;
  const uint32_t next = pos.nElemIndex + 1;
  // An element index of kPastEnd wraps to 0 here. Without the test for 0 the step would jump back
  // to the start of the same paragraph instead of moving on to the next one.
  if (next != 0 && next < paragraph->GetElementCount()) {
    pos.nElemIndex = next;
    return DKR_OK;
  }
  pos.nElemIndex = 0;
  for (;;) {
    ++pos.nParaIndex;
    // The next paragraph may not be registered yet, so the source has to parse up to it before the
    // full parse is asked for. This call is also what detects the end of the flow.
    const long rc = m_pSource->ParseToParagraph(pos.nParaIndex, &provider);
    if (rc != DKR_OK) return DKSiteCode(rc, XPLR_FLOWPOS_NEXT_NONEXT);
    paragraph = GetFullParsedParagraph(&provider, pos.nParaIndex);
    if (!paragraph) return XPLR_FLOWPOS_NEXT_NOPARA_AFTER;
    if (paragraph->GetElementCount() > 0) return DKR_OK;
  }
}

// A position past the last paragraph gives null; it is not moved back to the end as
// GetFixedPosition does through ReadablePosition.
IXEKFragmentComponent* CXPLStructureRoot::GetFragmentCompByFlowPos(
    const __DK_FLOWPOSITION& pos) {
  if (!m_pSource) return nullptr;
  CXPLPageProvider provider(m_pDoc);
  if (m_pSource->ParseToParagraph(pos.nParaIndex, &provider) != DKR_OK) return nullptr;
  IXPLParagraph* paragraph = GetFullParsedParagraph(&provider, pos.nParaIndex);
  if (!HasPieces(paragraph)) return nullptr;
  return paragraph->GetFragmentCompByElemIndex(pos.nElemIndex);
}

// ---- Rows of the rendered page
//
// The layout engine answers in page coordinates. Highlight boxes are joined in layout
// coordinates instead, where rows stack along y whichever way the text runs, so one rule
// serves horizontal and vertical pages; they go through the layout matrix once joined.

namespace {

/// A row's box and first element; rows count from the first row shown.
long RowBounds(CXPLStructureRoot& root, CXPLFlowLayoutEngine& engine, CXPLPageProvider& pages,
               int row, __DK_BOX& box, __DK_FLOWPOSITION& pos, long posCode) {
  const CXPLStructureRoot::FlowRenderState& state = root.GetRenderState();
  // Converts a row counted from the first one shown into an index into the layout's rows: with
  // firstRow 5, row 2 is layout row 7. The check below is against the whole layout, so rows after
  // the shown ones are accepted too.
  const long at = static_cast<long>(row) + state.firstRow;
  if (at < 0 || at >= static_cast<long>(engine.GetRows().size())) return DKR_INVALIDARG;
  const __XPL_FLOWLAYOUTROWINFO& info = engine.GetRows()[at];
  box = engine.ToPage(info.left, info.top, info.right, info.bottom, state.crossOrigin,
                      state.flowOffset);
  // Atoms count from the start of the layout, so elemOffset is added to reach the element index
  // that goes with firstPara. With elemOffset 15, a row whose first atom is 40 is looked up as
  // element 55.
  const long rc = root.GetElemFlowPosition(
      &pages, state.firstPara, static_cast<unsigned>(info.firstAtom) + state.elemOffset, pos);
  // Relies on DKSiteCode passing DKR_OK through unchanged, since callers compare this result with
  // DKR_OK.
  return DKSiteCode(rc, posCode);
}

/// A row's elements in layout coordinates (moved by the render's offsets), the character the
/// layout added at its end last.
long InternalRowElems(CXPLStructureRoot& root, CXPLFlowLayoutEngine& engine, int row,
                      std::vector<__DK_FLOWELEMINFO>& elems) {
  elems.clear();
  const CXPLStructureRoot::FlowRenderState& state = root.GetRenderState();
  const long at = static_cast<long>(row) + state.firstRow;
  if (at < 0 || at >= static_cast<long>(engine.GetRows().size())) return DKR_INVALIDARG;
  const __XPL_FLOWLAYOUTROWINFO& info = engine.GetRows()[at];
  const int extra = info.HasExtraAtom() ? 1 : 0;
  try {
    elems.resize(static_cast<size_t>(info.atomCount) + extra);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  if (elems.empty()) return DKR_OK;
  // Asking for more than atomCount is what makes the engine write the added character, and count
  // comes back without it. A row of 12 elements and a hyphen goes in as 13 and returns 12, so the
  // resize below adds the extra again to keep the hyphen.
  int count = info.atomCount + extra;
  const long rc = engine.GetRowElemInfo(static_cast<int>(at), state.crossOrigin, state.flowOffset,
                                        false, elems.data(), count);
  if (rc != DKR_OK) {
    elems.clear();
    return DKSiteCode(rc, XPLR_FLOWROWS_INTERNAL_ENGINE);
  }
  elems.resize(static_cast<size_t>(count) + extra);  // the added character follows them
  // The inverse matrix undoes the turn into the page but not the offsets, which were added before
  // it. To return to page coordinates apply the layout matrix alone; ToPage would add the offsets
  // a second time.
  const __DK_MATRIX& inverse = engine.GetInverseMatrix();
  for (__DK_FLOWELEMINFO& elem : elems) {
    TransformPos(inverse, elem.origin);
    elem.box = TransformBox2Bounding(inverse, elem.box);
  }
  return DKR_OK;
}

// Strict, so equal positions are not before each other. GetElemRects depends on this to reject an
// empty range and to keep a row that begins exactly at the start position.
bool PosBefore(const __DK_FLOWPOSITION& a, const __DK_FLOWPOSITION& b) {
  return a.nParaIndex < b.nParaIndex ||
         (a.nParaIndex == b.nParaIndex && a.nElemIndex < b.nElemIndex);
}

/// Two boxes of one row lie on one line: their bottoms within half the smaller height of
/// each other, or overlapping by more than that along the axis rows stack on.
bool OnOneLine(const __DK_BOX& a, const __DK_BOX& b) {
  // Boxes spanning 0 to 20 and 0 to 8 give half = 4: the bottoms are 12 apart, but the overlap of
  // 8 joins them. Boxes 0 to 20 and 18 to 38 give half = 10 and overlap by 2, so they stay apart.
  // A box of zero height joins nothing, as both tests are strict.
  const double half =
      std::min(std::fabs(a.y1 - a.y0), std::fabs(b.y1 - b.y0)) / 2;
  const double aTop = std::min(a.y0, a.y1), aBottom = std::max(a.y0, a.y1);
  const double bTop = std::min(b.y0, b.y1), bBottom = std::max(b.y0, b.y1);
  if (std::fabs(aBottom - bBottom) < half) return true;
  return std::min(aBottom, bBottom) - std::max(aTop, bTop) > half;
}

}  // namespace

long CXPLStructureRoot::GetRowBounds(int row, __DK_BOX& box, __DK_FLOWPOSITION& pos) {
  if (!m_pFlowEngine) return XPLR_FLOWROWS_BOUNDS_NOENGINE;
  // The scope is taken in the public methods and not in RowBounds or InternalRowElems, because a
  // nested use of the engine would trip its debug assertion. Code already holding it must call
  // those helpers, not the public methods.
  CXPLFlowLayoutEngine::UseScope use(*m_pFlowEngine);
  CXPLPageProvider pages(m_pDoc);
  return RowBounds(*this, *m_pFlowEngine, pages, row, box, pos, XPLR_FLOWROWS_BOUNDS_POS);
}

// Walks down the shown rows comparing y, with row serving as both loop counter and result. If row
// 0 ends at 100 and row 1 begins at 110, the gap is split at 105: y = 104 steps back to row 0 and
// y = 107 gives row 1.
long CXPLStructureRoot::GetRowIndexByPos(const __DK_POS& point, int& row) {
  if (!m_pFlowEngine) return XPLR_FLOWROWS_BYPOS_NOENGINE;
  if (point.x <= 0 || point.y <= 0) return DKR_INVALIDARG;
  if (m_renderState.rowCount <= 0) return DKR_FAILED;
  CXPLFlowLayoutEngine::UseScope use(*m_pFlowEngine);
  CXPLPageProvider pages(m_pDoc);
  double bottom = 0;
  for (row = 0; row < m_renderState.rowCount; ++row) {
    __DK_BOX box;
    __DK_FLOWPOSITION first;
    const long rc = RowBounds(*this, *m_pFlowEngine, pages, row, box, first, DKR_FAILED);
    if (rc != DKR_OK) return DKSiteCode(rc, XPLR_FLOWROWS_BYPOS_BOUNDS);
    // A point in the gap between two rows belongs to the nearer one.
    if (row > 0 && point.y <= (bottom + box.y0) / 2) {
      --row;
      return DKR_OK;
    }
    bottom = box.y1;
    if (bottom >= point.y) return DKR_OK;
  }
  return DKR_OK;
}

// Gives a row's box, first position and element records in page coordinates. The array belongs to
// the caller, who returns it through FreeRowElemInfo. A row without elements succeeds with a null
// array and count 0.
long CXPLStructureRoot::GetRowElemInfo(int row, __DK_BOX& box, __DK_FLOWPOSITION& pos,
                                       unsigned& count, __DK_FLOWELEMINFO*& elems) {
  if (!m_pFlowEngine) return XPLR_FLOWROWS_ELEMS_NOENGINE;
  count = 0;
  elems = nullptr;
  CXPLFlowLayoutEngine::UseScope use(*m_pFlowEngine);
  CXPLPageProvider pages(m_pDoc);
  long rc = RowBounds(*this, *m_pFlowEngine, pages, row, box, pos, XPLR_FLOWROWS_ELEMS_POS);
  if (rc != DKR_OK) return rc;
  // Indexing without a check is allowed here because RowBounds has just accepted the same row.
  const __XPL_FLOWLAYOUTROWINFO& info = m_pFlowEngine->GetRows()[row + m_renderState.firstRow];
  if (info.atomCount <= 0) return DKR_OK;
  std::unique_ptr<__DK_FLOWELEMINFO[]> made(new (std::nothrow)
                                                __DK_FLOWELEMINFO[info.atomCount]);
  if (!made) return DKR_OUTOFMEMORY;
  int filled = info.atomCount;
  // Passing true for noExtra leaves out a character the layout added, so the records stand for
  // real elements and the buffer needs no spare slot.
  rc = m_pFlowEngine->GetRowElemInfo(row + m_renderState.firstRow, m_renderState.crossOrigin,
                                     m_renderState.flowOffset, true, made.get(), filled);
  if (rc != DKR_OK) return DKSiteCode(rc, XPLR_FLOWROWS_ELEMS_ENGINE);
  count = static_cast<unsigned>(filled);
  elems = made.release();
  return DKR_OK;
}

// Must be used for arrays from GetRowElemInfo, which allocates with new[]. Null is accepted.
void CXPLStructureRoot::FreeRowElemInfo(__DK_FLOWELEMINFO* elems) { delete[] elems; }

long CXPLStructureRoot::InternalGetRowElemInfo(int row, std::vector<__DK_FLOWELEMINFO>& elems) {
  elems.clear();
  if (!m_pFlowEngine) return XPLR_FLOWROWS_INTERNAL_NOENGINE;
  CXPLFlowLayoutEngine::UseScope use(*m_pFlowEngine);
  return InternalRowElems(*this, *m_pFlowEngine, row, elems);
}

long CXPLStructureRoot::GetElemRects(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                                     __DK_BOX*& boxes, unsigned& count) {
  return GetElemRects(start, end, DK_FLOWELEM_ALL, boxes, count);
}

// Builds highlight boxes for the elements from start up to but not including end. It finds the
// first and last rows touched, joins neighbouring element boxes row by row in layout coordinates,
// then maps the joined boxes to the page. The caller frees the result with FreeElemRects.
long CXPLStructureRoot::GetElemRects(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                                     int type, __DK_BOX*& boxes, unsigned& count) {
  boxes = nullptr;
  count = 0;
  if (!m_pFlowEngine) return XPLR_FLOWRECTS_NOENGINE;
  CXPLFlowLayoutEngine& engine = *m_pFlowEngine;
  if (engine.GetRows().empty()) return XPLR_FLOWRECTS_NOROW;
  if (!PosBefore(start, end)) return DKR_INVALIDARG;
  CXPLFlowLayoutEngine::UseScope use(engine);
  CXPLPageProvider pages(m_pDoc);
  // Counts up to the end of the layout rather than using rowCount, so a range may reach rows laid
  // out after the shown ones.
  const long rows = static_cast<long>(engine.GetRows().size()) - m_renderState.firstRow;

  // The row holding the start: the one before the first row starting after it.
  int row = 0;
  __DK_BOX box;
  __DK_FLOWPOSITION first;
  bool read = false;
  for (; row < rows; ++row) {
    if (RowBounds(*this, engine, pages, row, box, first, DKR_FAILED) != DKR_OK) break;
    read = true;
    // With rows starting at elements 0, 30 and 60 of one paragraph, a start of 30 stops the loop
    // at row 2 and startRow becomes 1. If no row begins later, the loop runs out and the last row
    // is taken.
    if (PosBefore(start, first)) break;
  }
  // first now holds the last row read. If even that row belongs to an earlier paragraph than
  // start, the range begins beyond the layout.
  if (read && first.nParaIndex < start.nParaIndex) return XPLR_FLOWRECTS_STARTAFTER;
  const int startRow = row > 0 ? row - 1 : 0;
  for (row = startRow; row < rows; ++row) {
    if (RowBounds(*this, engine, pages, row, box, first, DKR_FAILED) != DKR_OK) break;
    if (!PosBefore(first, end)) break;
  }
  // Testing for 0 is enough: when startRow is above 0, that row begins at or before start and so
  // before end, which moves row at least one further.
  if (row == 0) return XPLR_FLOWRECTS_ENDBEFORE;
  const int lastRow = row - 1;

  std::vector<__DK_BOX> rects;
  std::vector<__DK_FLOWELEMINFO> elems;
  for (row = startRow; row <= lastRow; ++row) {
    long rc = RowBounds(*this, engine, pages, row, box, first, DKR_FAILED);
    if (rc == DKR_OK) rc = InternalRowElems(*this, engine, row, elems);
    if (rc != DKR_OK) return DKSiteCode(rc, XPLR_FLOWRECTS_ELEMS);
    // Indexes in elems are relative to the row's first element. For a row of 12 starting at
    // element 30, a range from 35 to 40 gives from = 5 and to = 10, covering 35 to 39. Rows before
    // the last keep the full size, so an added hyphen is highlighted when the range runs on past
    // it.
    long from = 0, to = static_cast<long>(elems.size());
    if (row == startRow && first.nParaIndex == start.nParaIndex)
      from = static_cast<long>(start.nElemIndex) - first.nElemIndex;
    if (row == lastRow && first.nParaIndex == end.nParaIndex)
      to = std::min(to, static_cast<long>(end.nElemIndex) - first.nElemIndex);
    // Reset for each row, so boxes of different rows are not joined. An element skipped by the
    // type filter does not reset it: with characters selected, those on both sides of an image can
    // share one box that spans the image.
    bool open = false;
    for (long i = std::max(0L, from); i < to; ++i) {
      const __DK_FLOWELEMINFO& elem = elems[static_cast<size_t>(i)];
      if (type != DK_FLOWELEM_ALL && elem.type != type) continue;
      if (open && OnOneLine(rects.back(), elem.box)) {
        rects.back() = GetBoxBounds(rects.back(), elem.box);
      } else {
        rects.push_back(elem.box);
        open = true;
      }
    }
  }
  // Reached when the start lies past the elements of its row or when the range holds no element of
  // the wanted type.
  if (rects.empty()) return XPLR_FLOWRECTS_NONE;
  std::unique_ptr<__DK_BOX[]> made(new (std::nothrow) __DK_BOX[rects.size()]);
  if (!made) return DKR_OUTOFMEMORY;
  for (size_t i = 0; i < rects.size(); ++i)
    made[i] = TransformBox2Bounding(engine.GetLayoutMatrix(), rects[i]);
  count = static_cast<unsigned>(rects.size());
  boxes = made.release();
  return DKR_OK;
}

void CXPLStructureRoot::FreeElemRects(__DK_BOX* boxes) { delete[] boxes; }

// Turns two page points into a range that GetElemRects can take. Both points snap to the nearest
// element among the shown rows, so points outside the text still select something.
long CXPLStructureRoot::GetSelectionPosition(const __DK_POS& from, const __DK_POS& to,
                                             __DK_FLOWPOSITION& start, __DK_FLOWPOSITION& end) {
  if (!m_pFlowEngine) return XPLR_FLOWSEL_NOENGINE;
  CXPLFlowLayoutEngine& engine = *m_pFlowEngine;
  if (engine.GetAtoms().empty()) return XPLR_FLOWSEL_NOELEMENT;
  CXPLFlowLayoutEngine::UseScope use(engine);
  const FlowRenderState& state = m_renderState;
  int first = 0, second = 0;
  long rc = engine.GetNearestElemIndex(from, state.firstRow, state.rowCount, state.crossOrigin,
                                       state.flowOffset, first);
  if (rc != DKR_OK) return DKSiteCode(rc, XPLR_FLOWSEL_NEAREST_FIRST);
  rc = engine.GetNearestElemIndex(to, state.firstRow, state.rowCount, state.crossOrigin,
                                  state.flowOffset, second);
  if (rc != DKR_OK) return DKSiteCode(rc, XPLR_FLOWSEL_NEAREST_SECOND);
  // A drag backwards selects what the same drag forwards would: the range is put in order.
  if (second < first) std::swap(first, second);
  CXPLPageProvider pages(m_pDoc);
  rc = GetElemFlowPosition(&pages, state.firstPara, state.elemOffset + first, start);
  if (rc != DKR_OK) return DKSiteCode(rc, XPLR_FLOWSEL_POS_START);
  // The 1 makes end exclusive. Nearest elements 7 and 3 are swapped to 3 and 7, and end is looked
  // up for 8 so that element 7 is included. Two points on the same element select that one
  // element.
  rc = GetElemFlowPosition(&pages, state.firstPara, state.elemOffset + second + 1, end);
  return DKSiteCode(rc, XPLR_FLOWSEL_POS_END);
}
