// Auto-built paragraphs: pieces with their row boxes, the nearest-piece hit test and the point
// of an element.
#include "engine/structure/CXPLAutoBuildParagraph.h"

#include "engine/structure/CXPLDispPiece.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Keeps a paragraph's pieces in three parallel views: the owned list, the borrowed list handed to
// callers and the records that tie each piece to its page and row box. AppendDispPiece fills them
// together, and AdjustStartEnd closes the paragraph once the pieces are in. Clearing empties all
// three but keeps the page IDs, so page queries still answer and FullParseParagraph can refill
// them through the rebuilder. Lookups between points and element indexes walk the records in
// order, summing element counts.
CXPLAutoBuildParagraph::CXPLAutoBuildParagraph() = default;
CXPLAutoBuildParagraph::~CXPLAutoBuildParagraph() = default;

const XPLDispPieceList* CXPLAutoBuildParagraph::FullParseParagraph(CXPLPageProvider* provider,
                                                                   bool) {
  if (!m_pDispPieces && m_rebuild && provider) {
    std::unique_ptr<CXPLAutoBuildParagraph> again = m_rebuild(provider);
    if (again && again->m_pDispPieces) {
      // Moving the owned list does not move the pieces themselves, so the raw pointers in the
      // records taken over next still hold. The borrowed list is made afresh from the owned one.
      m_pDispPieces = std::move(again->m_pDispPieces);
      m_records = std::move(again->m_records);
      m_lentPieces = XPLLendDispPieces(*m_pDispPieces);
      Recount();
    }
  }
  return GetDispPieceList();
}

long CXPLAutoBuildParagraph::ClearDispPieceList() {
  // The pages stay: the paragraph still lies on them, built or not.
  m_records.clear();
  // The borrowed pointers go before the owned list frees the pieces behind them.
  m_lentPieces.clear();
  m_pDispPieces.reset();
  m_nElementCount = 0;
  return 0;
}

bool CXPLAutoBuildParagraph::ContainsPage(long pageId) const {
  if (pageId <= 0) return false;
  return std::find(m_pageIds.begin(), m_pageIds.end(), pageId) != m_pageIds.end();
}

bool CXPLAutoBuildParagraph::ContainsPage(long pageId, __DK_POS pos, double& distance,
                                          unsigned& elemIndex) const {
  if (pageId <= 0) return false;
  distance = DBL_MAX;
  elemIndex = 0;
  unsigned start = 0;
  for (const CXPLDispPieceData& r : m_records) {
    const unsigned count = r.piece->GetElementCount();
    if (r.pageId == pageId) {
      const __DK_BOX& b = r.box;
      if (b.x0 <= pos.x && pos.x <= b.x1 && b.y0 <= pos.y && pos.y <= b.y1) {
        distance = 0;
        elemIndex = start;
        return true;
      }
      // Measured to the top-left corner, not the nearest edge: for a corner at (0, 0) the point
      // (3, 4) outside the box gives 5. On a tie the earlier piece stays.
      const double d = std::hypot(pos.x - b.x0, pos.y - b.y0);
      if (d < distance) {
        distance = d;
        elemIndex = start;
      }
    }
    start += count;
  }
  return distance != DBL_MAX;
}

bool CXPLAutoBuildParagraph::ContainsPage(CXPLPage*, long, long, const __DK_GREFELEMPOS&,
                                          unsigned&) const {
  return false;
}

bool CXPLAutoBuildParagraph::GetElemIndexForPage(long pageId, unsigned& elemIndex) const {
  if (!ContainsPage(pageId)) return false;
  elemIndex = 0;
  return true;
}

long CXPLAutoBuildParagraph::GetFixedPosition(unsigned elemIndex, long& pageId,
                                              __DK_POS& pos) const {
  pos.x = 0;
  pos.y = 0;
  pageId = 0;
  unsigned start = 0;
  for (const CXPLDispPieceData& r : m_records) {
    const unsigned count = r.piece->GetElementCount();
    if (count == 0) continue;
    if (elemIndex < start + count) {
      // With start 10 and count 5, index 12 gives (12 - 10 - 1) / 5 = 0.2 of the box height.
      // Indexes 10 and 11 both give the top.
      double f = elemIndex == start ? 0.0 : double(elemIndex - start - 1) / count;
      f = std::min(1.0, std::max(0.0, f));
      pos.x = r.box.x0;
      pos.y = r.box.y0 + f * std::fabs(r.box.y1 - r.box.y0);
      pageId = r.pageId;
      return 0;
    }
    start += count;
  }
  return 0;
}

long CXPLAutoBuildParagraph::GetFixedPosition(CXPLPageProvider*, unsigned, long&,
                                              __DK_GREFELEMPOS&) const {
  return XPLR_AUTOPARA_NOGREFPOS;
}

void CXPLAutoBuildParagraph::AppendDispPiece(CXPLDispPiece* piece, long pageId,
                                             const __DK_BOX& box) {
  // Ownership is taken first, so the piece is freed on an early exit as well.
  std::unique_ptr<CXPLDispPiece> owned(piece);
  if (!m_pDispPieces) m_pDispPieces = std::make_unique<XPLDispPieceOwners>();
  if (!owned) return;
  if (pageId > 0 && std::find(m_pageIds.begin(), m_pageIds.end(), pageId) == m_pageIds.end())
    m_pageIds.push_back(pageId);
  m_records.push_back(CXPLDispPieceData{piece, pageId, box});
  m_lentPieces.push_back(piece);
  m_pDispPieces->push_back(std::move(owned));
  m_nElementCount += piece->GetElementCount();
}

void CXPLAutoBuildParagraph::AdjustStartEnd() {
  if (!m_pDispPieces) return;
  for (const std::unique_ptr<CXPLDispPiece>& piece : *m_pDispPieces) {
    // Pieces are tried in order until one reports that it took the adjustment.
    if (piece->AdjustParagraphStart()) break;
  }
  if (!m_pDispPieces->empty()) m_pDispPieces->back()->AdjustParagraphEnd();
  // The adjustments can change a piece's text, such as the newline a text piece adds at its end,
  // so the running count is made again.
  Recount();
}

void CXPLAutoBuildParagraph::Recount() {
  m_nElementCount = 0;
  for (const CXPLDispPieceData& r : m_records) m_nElementCount += r.piece->GetElementCount();
}

void CXPLAutoBuildParagraph::CollectPageIDs(std::set<long>& ids) const {
  ids.insert(m_pageIds.begin(), m_pageIds.end());
}
