// The flow layout engine: one stream block processor over the layout content provider, its
// result kept as atoms (element i of the run is atom i), rows and merged rows, and the rows
// drawn with the glyph renderers.
#include "engine/structure/CXPLFlowLayoutEngine.h"

#include "engine/base/CDKRWLock.h"
#include "engine/base/DKGeometry.h"
#include "engine/layout/fontengine/CXPLMPFontEngine.h"
#include "engine/layout/stream/IStreamBlockProcessor.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/device/IDKOutputObjects.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/CXPLTextRenderer.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/structure/CXPLPieceStyle.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <new>

namespace {

// Stands in for the far edge of a box without an end. InitBlockProcessor puts it on the axis along
// which lines stack, so an unbounded run is never cut by the page height or width.
constexpr double kEndless = 1e12;
constexpr int kCJKEnvironment = 13;

// Bits of the style table's document font usage.
enum : int {
  kLayoutUseFace = 1,
  kLayoutUseSize = 2,
  kLayoutUseColor = 16,
  // Taken when there is no style table. 31 sets the three bits named above and also 4 and 8, which
  // this code does not test one by one.
  kLayoutUseAll = 31,
};
// Whole values compared with a style font's m_nStyle and m_nWeight, not bits of one mask, so both
// can be 1.
constexpr int kLayoutItalic = 1;
constexpr int kLayoutBold = 1;

// Codes count quarter turns: 1 gives 90 and 3 gives 270, while 0 and unknown codes give 0.
// drawAtom and DrawImage compare with these exact degrees.
int DirectionDegrees(int code) {
  switch (code) {
    case 1:
      return 90;
    case 2:
      return 180;
    case 3:
      return 270;
    default:
      return 0;
  }
}

__DK_MATRIX Narrow(const __MP_MATRIX& m) {
  __DK_MATRIX d;
  d.a = static_cast<float>(m.dA);
  d.b = static_cast<float>(m.dB);
  d.c = static_cast<float>(m.dC);
  d.d = static_cast<float>(m.dD);
  d.e = static_cast<float>(m.dE);
  d.f = static_cast<float>(m.dF);
  return d;
}

// The result stays in layout space; m_matrix is applied only when a position goes to the page. A
// glyph number of zero or below becomes 0, so a negative one cannot wrap into a huge unsigned
// index.
__XPL_FLOWLAYOUTATOMINFO FromLayoutAtom(const __MP_PIECEATOMINFO& a) {
  __XPL_FLOWLAYOUTATOMINFO out;
  out.x = a.dX;
  out.y = a.dY;
  out.left = a.rcBox.dX0;
  out.top = a.rcBox.dY0;
  out.right = a.rcBox.dX1;
  out.bottom = a.rcBox.dY1;
  out.character = a.chCode;
  out.glyph = a.nVertGlyph > 0 ? static_cast<uint32_t>(a.nVertGlyph) : 0;
  out.hScale = a.dScale;
  out.visible = a.bVisible;
  out.boxDirection = DirectionDegrees(a.nGravity);
  out.charDirection = DirectionDegrees(a.nRotated);
  return out;
}

// Pen position and box move together, otherwise a glyph would be drawn away from the box that
// hit-testing uses.
void ShiftY(__XPL_FLOWLAYOUTATOMINFO& a, double dy) {
  a.y += dy;
  a.top += dy;
  a.bottom += dy;
}

// May return null. The callers then take their lock on a null handle.
CXPLFontEngineImpl* DocumentFontEngine(const CXPLFlowLayoutEngine& engine) {
  return CXPLFontEngineImpl::Of(engine.GetParserContext());
}

// Which piece of a flat list holds an element, and the element index its first element has.
bool FindPiece(const XPLDispPieceList& pieces, int elem, size_t& index, int& first) {
  // Adds up element counts until the sum passes elem. With pieces of 3, 0 and 4 elements, element
  // 3 gives index 2 and first 3: empty and null pieces add nothing and are stepped over. Past the
  // last element it returns false and leaves index and first untouched.
  int at = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const int n = pieces[i] ? static_cast<int>(pieces[i]->GetElementCount()) : 0;
    if (elem < at + n) {
      index = i;
      first = at;
      return true;
    }
    at += n;
  }
  return false;
}

}  // namespace

// The processor comes from CreateStreamBlockProcessor, so it has to go back through the matching
// destroy function and not through delete.
void CXPLFlowLayoutEngine::ProcessorDeleter::operator()(IStreamBlockProcessor* p) const {
  DestroyStreamBlockProcessor(p);
}

// Without a document font engine, or when the allocation fails, m_pFontEngine stays null and
// Render answers DKR_INVALIDARG.
CXPLFlowLayoutEngine::CXPLFlowLayoutEngine(CXPLParserContext* context) : m_provider(context) {
  SetParserContext(context);
  if (CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(context))
    m_pFontEngine.reset(new (std::nothrow) CXPLMPFontEngine(engine));
}

CXPLFlowLayoutEngine::~CXPLFlowLayoutEngine() {
  // The processor measures through the adapter: it goes first.
  m_pProcessor.reset();
}

// Counts the users of one engine, which must come one at a time because they share the provider,
// the processor and the result vectors. fetch_add returns the count before the call, so the first
// user sees 0. The scope does not wait; callers have to keep apart by themselves.
CXPLFlowLayoutEngine::UseScope::UseScope(CXPLFlowLayoutEngine& engine) : m_engine(engine) {
  const int before = m_engine.m_nUsers.fetch_add(1);
  assert(before == 0 && "rendering, hit-testing and pagination of one root overlap");
  (void)before;
}

CXPLFlowLayoutEngine::UseScope::~UseScope() { m_engine.m_nUsers.fetch_sub(1); }

// The engine and its provider must hold the same table, as both take defaults from it. Only the
// pointer is kept. A change reaches the processor at the next InitBlockProcessor; rows already
// laid out stay as they are.
void CXPLFlowLayoutEngine::SetStyleTable(const CXPLStyleTable* table) {
  m_pStyleTable = table;
  m_provider.SetStyleTable(table);
}

void CXPLFlowLayoutEngine::ResetFlowResult() {
  m_atoms.clear();
  m_rows.clear();
  m_mergedRows.clear();
  m_nFirstRow = 0;
}

// Makes the processor ready for one run. Only directions 0 and 1 can run unbounded, because only
// for them is the stacking axis known here; another direction returns false, which the callers
// report as DKR_FAILED.
bool CXPLFlowLayoutEngine::InitBlockProcessor(bool bounded) {
  m_nDirection = m_pStyleTable ? m_pStyleTable->GetLayoutDirection() : 0;
  __MP_BOX box{0, 0, m_dBoxWidth, m_dBoxHeight};
  if (!bounded) {
    if (m_nDirection == 0)
      box.dY1 = kEndless;
    else if (m_nDirection == 1)
      box.dX1 = kEndless;
    else
      return false;
  }
  // The processor is created once and kept for later runs, which only give it a new box. It reads
  // its content through m_provider, so SetDispPieces must be called before the layout runs.
  if (!m_pProcessor) {
    m_pProcessor.reset(CreateStreamBlockProcessor(box, 0, 0, &m_provider,
                                                  &CXPLMPContentPieceProvider::ReadContentStream,
                                                  m_pFontEngine.get()));
    if (!m_pProcessor) return false;
  } else {
    m_pProcessor->SetBoundingBox(box);
  }
  // Set again on every run, since a reused processor would otherwise keep the values of an earlier
  // style table.
  m_pProcessor->SetHyphenationLanguage(m_pStyleTable ? m_pStyleTable->GetHyphenationLanguage() : 0);
  m_pProcessor->SetLayoutDirection(m_nDirection);
  m_pProcessor->SetCJKLayoutEnvironment(kCJKEnvironment);
  m_pProcessor->IgnoreParaFirstBlanksIfIndentExist(
      m_pStyleTable ? m_pStyleTable->WhetherIgnoreParaFirstBlanksIfIndentExist() : true);
  return true;
}

// Clears the old result first, so a run that fails leaves no rows from the one before. The
// comparisons are written as !(x > 0) so that NaN is refused too. A null list is valid and gives a
// total of 0. The list is kept by pointer for Render and GetRowElemInfo, so it must live as long
// as the result is used.
long CXPLFlowLayoutEngine::Prepare(const XPLDispPieceList* pieces, int start, int& total) {
  ResetFlowResult();
  if (!(m_dBoxWidth > 0) || !(m_dScale > 0) || start < 0) return DKR_INVALIDARG;
  m_pPieces = pieces;
  total = 0;
  if (pieces) {
    for (CXPLDispPiece* piece : *pieces)
      if (piece) total += static_cast<int>(piece->GetElementCount());
  }
  return DKR_OK;
}

// Holds the document's font lock for writing during the whole layout. A failed lock comes back as
// MP_STREAM_NOT_READY, which both callers turn into DKR_FAILED because they accept only DONE and
// FULL.
int CXPLFlowLayoutEngine::RunLayout(bool newParagraph, bool countOnly) {
  CXPLFontEngineImpl* fonts = DocumentFontEngine(*this);
  CDKRWLock lock(fonts ? fonts->LockHandle() : nullptr, DK_RWLOCK_WRITE);
  if (lock.Failed()) return MP_STREAM_NOT_READY;
  __MP_INITIALSTATEPARA state;
  state.bNewParagraph = newParagraph;
  return m_pProcessor->ProcessContentEx(state, countOnly);
}

// Has two modes. Bounded lays out one box beginning at element start, so atom 0 is element start.
// Unbounded lays out the whole run from element 0 without an end, then shifts everything so that
// the row holding start has its top at y; y has no effect in bounded mode.
long CXPLFlowLayoutEngine::ProcessPieces(CXPLPageProvider* pages, const XPLDispPieceList* pieces,
                                         int start, double y, bool bounded) {
  int total = 0;
  long rc = Prepare(pieces, start, total);
  if (rc != DKR_OK) return rc;
  // Nothing is left to lay out: this is success with no rows, not an error.
  if (total <= start) return DKR_OK;
  if (!InitBlockProcessor(bounded)) return DKR_FAILED;
  m_provider.SetDispPieces(pages, pieces, bounded ? start : 0);
  m_provider.m_dScale = m_dScale;
  m_provider.m_nResolution = m_nResolution;
  m_provider.m_dBoxWidth = m_dBoxWidth;
  m_provider.m_dBoxHeight = m_dBoxHeight;
  // A bounded run that starts past element 0 continues a paragraph and must not be treated as the
  // beginning of one. An unbounded run always reads from element 0.
  const int result = RunLayout(!bounded || start == 0, false);
  auto* en = static_cast<IStreamBlockLayoutEnumerator*>(
      dynamic_cast<IStreamBlockLayoutEnumerator*>(m_pProcessor->GetLayoutEnumerator()));
  // FULL is success as well: the box was filled before the content ended, the normal end of a page
  // in the middle of a run.
  if ((result != MP_STREAM_DONE && result != MP_STREAM_FULL) || !en) return DKR_FAILED;

  m_matrix = Narrow(en->GetTransformMatrix());
  // In vertical text the layout is turned, and this offset puts its origin at the right edge of
  // the box on the page. It must be set before the inverse is computed, or hit-testing would not
  // undo what drawing does.
  if (m_nDirection == 1) m_matrix.e = static_cast<float>(m_dBoxWidth);
  if (!InvertMatrix(m_matrix, m_inverse)) m_inverse = __DK_MATRIX();

  // The layout's atoms in order; an atom repeating the position of the one before it is a
  // character the layout inserted (a hyphen) and stands for no element.
  std::vector<__XPL_FLOWLAYOUTATOMINFO> raw;
  std::vector<bool> inserted;
  // A bounded run from element 40 of 100 expects 60 atoms. The 8 extra places are room for
  // inserted characters; the vectors still grow if there are more.
  const size_t expected = static_cast<size_t>(total - (bounded ? start : 0));
  raw.reserve(expected + 8);
  inserted.reserve(expected + 8);
  m_atoms.reserve(expected);
  if (en->BeginEnum()) {
    int previous = -1;
    while (en->MoveToNextAtom()) {
      __MP_PIECEATOMINFO a;
      en->GetCurrentAtom(a);
      // Text positions 5, 6, 6, 7 mark only the third atom as inserted. The test for an empty list
      // keeps the first atom from being marked, whatever its position.
      inserted.push_back(!raw.empty() && a.nTextPos == previous);
      previous = a.nTextPos;
      raw.push_back(FromLayoutAtom(a));
    }
  }
  // Lines take their atoms one after the other.
  size_t at = 0;
  en->BeginEnum();
  while (en->MoveToNextPieceLine()) {
    __MP_PIECELINEINFO line;
    en->GetCurrentPieceLine(line);
    __XPL_FLOWLAYOUTROWINFO row;
    // An index into m_atoms, not into raw: the two drift apart by one for each inserted character
    // passed so far.
    row.firstAtom = static_cast<int>(m_atoms.size());
    row.left = line.dStartPos;
    row.right = line.dEndPos;
    row.top = line.dTop;
    row.bottom = line.dBottom;
    // Never negative, so the range that MergeRowInfo searches cannot end before the row itself.
    row.siblings = std::max(0, line.nWrapCount);
    row.extra.hScale = 1.0;
    // Line counts include inserted characters: a line of 5 atoms ending in a hyphen gives
    // atomCount 4 and puts the hyphen in extra. A row keeps one such character, the last one met.
    // The second bound stops a line that claims more atoms than were enumerated.
    for (int i = 0; i < line.nAtomCount && at < raw.size(); ++i, ++at) {
      if (inserted[at])
        row.extra = raw[at];
      else
        m_atoms.push_back(raw[at]);
    }
    row.atomCount = static_cast<int>(m_atoms.size()) - row.firstAtom;
    m_rows.push_back(row);
  }
  // Atoms that no line claimed are still kept, so that atom numbers go on matching element
  // numbers. They belong to no row.
  for (; at < raw.size(); ++at)
    if (!inserted[at]) m_atoms.push_back(raw[at]);
  en->EndEnum();

  m_nFirstRow = 0;
  if (!bounded) {
    for (size_t r = 0; r < m_rows.size(); ++r) {
      // Finds the first row that ends after start. With rows of 10 atoms and start 25, the rows
      // ending at 10 and 20 are passed and row 2 is taken. If its top is 300 and y is 0,
      // everything moves by -300 and the rows above get negative tops.
      if (m_rows[r].firstAtom + m_rows[r].atomCount <= start) continue;
      m_nFirstRow = static_cast<int>(r);
      const double shift = y - m_rows[r].top;
      for (__XPL_FLOWLAYOUTATOMINFO& a : m_atoms) ShiftY(a, shift);
      for (__XPL_FLOWLAYOUTROWINFO& row : m_rows) {
        row.top += shift;
        row.bottom += shift;
        if (row.HasExtraAtom()) ShiftY(row.extra, shift);
      }
      break;
    }
  }
  // Must follow the shift, because the merged rows copy tops and bottoms from the rows.
  MergeRowInfo();
  return DKR_OK;
}

// Measures how much fits in the box from start without keeping atoms or rows. Prepare has already
// dropped the previous result, so Render draws nothing until ProcessPieces runs again. more is
// true when the box filled up first; on failure count is 0 and more is false.
long CXPLFlowLayoutEngine::ProcessPiecesFast(CXPLPageProvider* pages,
                                             const XPLDispPieceList* pieces, int start, int& count,
                                             bool& more) {
  count = 0;
  more = false;
  int total = 0;
  long rc = Prepare(pieces, start, total);
  if (rc != DKR_OK) return rc;
  if (total <= start) return DKR_OK;
  if (!InitBlockProcessor(true)) return DKR_FAILED;
  m_provider.SetDispPieces(pages, pieces, start);
  m_provider.m_dScale = m_dScale;
  m_provider.m_nResolution = m_nResolution;
  m_provider.m_dBoxWidth = m_dBoxWidth;
  m_provider.m_dBoxHeight = m_dBoxHeight;
  const int result = RunLayout(start == 0, true);
  auto* en = dynamic_cast<IStreamBlockLayoutEnumerator*>(m_pProcessor->GetLayoutEnumerator());
  if ((result != MP_STREAM_DONE && result != MP_STREAM_FULL) || !en) return DKR_FAILED;
  more = result == MP_STREAM_FULL;
  count = static_cast<int>(en->GetAtomCount());
  en->EndEnum();
  return DKR_OK;
}

// Groups rows that stand side by side, such as the parts of a line split by a wrapped object. A
// row names how many followers may join it, and a follower whose bottom lies below the first row's
// ends the group. With one sibling, bottoms 20 and 18 make a group of two, while 20 and 25 make
// two groups. Each group holds at least one row, so the loop always advances.
void CXPLFlowLayoutEngine::MergeRowInfo() {
  m_mergedRows.clear();
  const int n = static_cast<int>(m_rows.size());
  int i = 0;
  while (i < n) {
    __XPL_MERGEDROWINFO group;
    group.top = m_rows[i].top;
    group.bottom = m_rows[i].bottom;
    group.rowCount = 1;
    const int limit = std::min(n - 1, i + m_rows[i].siblings);
    for (int j = i + 1; j <= limit; ++j) {
      group.top = std::min(group.top, m_rows[j].top);
      if (m_rows[j].bottom > m_rows[i].bottom) break;
      ++group.rowCount;
    }
    m_mergedRows.push_back(group);
    i += group.rowCount;
  }
}

// Walks groups and rows in step, relying on the group counts adding up to the number of rows. With
// rows of 10 and 5 atoms, element 10 is in row 1. An element past the end gives the last row, with
// merged one past the last group; with no rows the result is -1.
int CXPLFlowLayoutEngine::FindRowIndexForElem(int elem, int& merged) const {
  int row = 0;
  for (size_t m = 0; m < m_mergedRows.size(); ++m) {
    for (int k = 0; k < m_mergedRows[m].rowCount; ++k, ++row) {
      const __XPL_FLOWLAYOUTROWINFO& r = m_rows[row];
      if (r.firstAtom + r.atomCount > elem) {
        merged = static_cast<int>(m);
        return row;
      }
    }
  }
  merged = static_cast<int>(m_mergedRows.size());
  return static_cast<int>(m_rows.size()) - 1;
}

// The offset is added in layout space, before the matrix, so in turned text dy moves across the
// lines and not down the page. GetNearestElemIndex undoes the two steps in reverse order.
__DK_POS CXPLFlowLayoutEngine::ToPage(double x, double y, double dx, double dy) const {
  __DK_POS p{x + dx, y + dy};
  TransformPos(m_matrix, p);
  return p;
}

__DK_BOX CXPLFlowLayoutEngine::ToPage(double left, double top, double right, double bottom,
                                      double dx, double dy) const {
  return TransformBox2Bounding(m_matrix, __DK_BOX{left + dx, top + dy, right + dx, bottom + dy});
}

// count goes in as the number of records wanted, which the buffer must hold, and comes out as the
// number of element records written. Atom numbers are used directly as element numbers in
// m_pPieces, so this fits a result whose atom 0 is element 0.
long CXPLFlowLayoutEngine::GetRowElemInfo(int row, double dx, double dy, bool noExtra,
                                          __DK_FLOWELEMINFO* records, int& count) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_pPieces || m_pPieces->empty() ||
      m_atoms.empty() || !records || count < 0) {
    count = 0;
    return DKR_FAILED;
  }
  const __XPL_FLOWLAYOUTROWINFO& r = m_rows[row];
  const int asked = count;
  const int first = r.firstAtom;
  // The end is exclusive. A row starting at atom 10 with 8 atoms and a count of 3 gives 10 to 13;
  // a larger count stops at 18.
  const int end =
      std::min({first + std::min(count, r.atomCount), static_cast<int>(m_atoms.size())});
  size_t piece = 0;
  int pieceFirst = 0;
  int written = 0;
  if (first < end && FindPiece(*m_pPieces, first, piece, pieceFirst)) {
    int elem = first;
    for (; piece < m_pPieces->size() && elem < end; ++piece) {
      const CXPLDispPiece* p = (*m_pPieces)[piece];
      const int n = p ? static_cast<int>(p->GetElementCount()) : 0;
      const int pieceEnd = pieceFirst + n;
      if (n > 0) {
        const int type = p->GetType();
        for (; elem < std::min(end, pieceEnd); ++elem) {
          const __XPL_FLOWLAYOUTATOMINFO& a = m_atoms[elem];
          __DK_FLOWELEMINFO& out = records[written];
          out = __DK_FLOWELEMINFO();
          out.visible = a.visible;
          out.box = ToPage(a.left, a.top, a.right, a.bottom, dx, dy);
          if (type == XPL_DISPPIECE_IMAGE) {
            const auto* image = static_cast<const CXPLDispImagePiece*>(p);
            out.type = DK_FLOWELEM_IMAGE;
            out.pageID = image->GetPageID();
            // An image without a graphic reference is identified by its block instead.
            out.objectID = image->GetGRefID() ? image->GetGRefID() : image->GetBlockID();
          } else if (type == XPL_DISPPIECE_NEWLINE || type == XPL_DISPPIECE_TEXT) {
            out.type = DK_FLOWELEM_CHAR;
            out.character =
                type == XPL_DISPPIECE_NEWLINE
                    ? 10
                    : static_cast<int>(static_cast<const CXPLDispTextPiece*>(p)->GetText().GetAt(
                          static_cast<unsigned>(elem - pieceFirst)));
            // The character above is found by its offset in the piece: element 12 of a piece that
            // starts at 10 is character 2.
            out.origin = ToPage(a.x, a.y, dx, dy);
          } else {
            // The slot is not counted and the next element reuses it, so record numbers can fall
            // behind atom numbers.
            continue;  // only basic pieces describe elements
          }
          ++written;
        }
        // When the row ends inside this piece, this moves elem past end and stops the outer loop.
        elem = std::max(elem, pieceEnd);
      }
      pieceFirst = pieceEnd;
    }
  }
  count = written;
  // The inserted character needs a place beyond the row's own atoms: for a row of 8, asking for 9
  // returns it and asking for 8 does not. It is left out of count, so a caller has to look at the
  // record after the last one.
  if (!noExtra && r.HasExtraAtom() && asked > r.atomCount) {
    __DK_FLOWELEMINFO& out = records[written];
    out = __DK_FLOWELEMINFO();
    out.visible = r.extra.visible;
    out.character = static_cast<int>(r.extra.character);
    out.origin = ToPage(r.extra.x, r.extra.y, dx, dy);
    out.box = ToPage(r.extra.left, r.extra.top, r.extra.right, r.extra.bottom, dx, dy);
  }
  return DKR_OK;
}

// Turns the page point back into layout space to choose a row, then compares the untouched page
// point with the row's records, which are in page coordinates.
long CXPLFlowLayoutEngine::GetNearestElemIndex(const __DK_POS& point, int firstRow, int rowCount,
                                               double dx, double dy, int& elem) const {
  if (m_rows.empty()) return DKR_FAILED;
  __DK_POS layout = point;
  TransformPos(m_inverse, layout);
  layout.x -= dx;
  layout.y -= dy;
  const int total = static_cast<int>(m_rows.size());
  const int begin = std::max(0, firstRow);
  const int end = std::min(total, begin + std::max(0, rowCount));
  // The answer when the row range is empty: the first row asked for, held to the last row that
  // exists.
  int best = std::min(begin, total - 1);
  double bestDistance = DBL_MAX;
  for (int r = begin; r < end; ++r) {
    const __XPL_FLOWLAYOUTROWINFO& row = m_rows[r];
    const __DK_BOX box{row.left, row.top, row.right, row.bottom};
    if (layout.x >= box.x0 && layout.x <= box.x1 && layout.y >= box.y0 && layout.y <= box.y1) {
      best = r;
      break;
    }
    const double d = Pos2BoxMinDist(layout, box);
    // On equal distances the earlier row wins.
    if (d < bestDistance) {
      bestDistance = d;
      best = r;
    }
  }
  const __XPL_FLOWLAYOUTROWINFO& row = m_rows[best];
  std::vector<__DK_FLOWELEMINFO> records;
  try {
    // The additional record keeps the buffer pointer non-null for a row without atoms, which
    // GetRowElemInfo would otherwise refuse.
    records.resize(static_cast<size_t>(row.atomCount) + 1);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  int count = row.atomCount;
  if (GetRowElemInfo(best, dx, dy, true, records.data(), count) != DKR_OK) return DKR_FAILED;
  // Elements of a row run along page x, or along page y in vertical text.
  const bool vertical = m_nDirection == 1;
  const double along = vertical ? point.y : point.x;
  int before = 0;
  for (int i = 0; i < count; ++i) {
    const __DK_FLOWELEMINFO& rec = records[i];
    const double start = rec.type == DK_FLOWELEM_CHAR ? (vertical ? rec.origin.y : rec.origin.x)
                                                      : (vertical ? rec.box.y0 : rec.box.x0);
    // Takes the last element that starts at or before the point. With starts 0, 10 and 20, a point
    // at 14 counts two and picks the second element. A point before them all picks the first.
    if (start > along) break;
    ++before;
  }
  elem = row.firstAtom + (before > 0 ? before - 1 : 0);
  return DKR_OK;
}

// Draws rows firstRow to lastRow, both included. elemOffset is what must be added to an atom
// number to get its element number: the start of a bounded run, or 0 for an unbounded one. Having
// nothing to draw returns 0, the same as success.
long CXPLFlowLayoutEngine::Render(CXPLPageProvider* pages, ICPKOutputSystem* device, int firstRow,
                                  int lastRow, int elemOffset, double dx, double dy) {
  if (!device || !m_pFontEngine) return DKR_INVALIDARG;
  const int rows = static_cast<int>(m_rows.size());
  if (rows == 0 || firstRow < 0 || firstRow >= rows || m_atoms.empty() || !m_pPieces) return 0;
  lastRow = std::min(lastRow, rows - 1);
  if (lastRow < firstRow) return 0;

  CXPLTextRenderConfig config;
  config.context = GetParserContext();
  // Declared before the renderer, which is given a bare pointer to it: locals are destroyed in
  // reverse order, so the renderer goes first.
  std::unique_ptr<IDKOutputPath> path;
  std::unique_ptr<CXPLTextRenderer> renderer;
  const __DK_MATRIX identity;
  if (device->PreferOutputTextAsPath()) {
    path.reset(device->CreatePath(nullptr));
    if (!path) return DKR_OUTOFMEMORY;
    renderer.reset(new (std::nothrow)
                       CXPLTextPathRenderer(&config, identity, device, path.get(), true));
  } else {
    renderer.reset(new (std::nothrow) CXPLTextBitmapRenderer(&config, identity, device));
  }
  if (!renderer) return DKR_OUTOFMEMORY;

  const int lastAtom = static_cast<int>(m_atoms.size()) - 1;
  // Both ends are element numbers and rangeEnd is included. For a bounded run from element 40, a
  // first row of 12 atoms covers 40 to 51.
  const int rangeFirst = m_rows[firstRow].firstAtom + elemOffset;
  const int rangeEnd =
      std::min(m_rows[lastRow].firstAtom + m_rows[lastRow].atomCount - 1, lastAtom) + elemOffset;
  size_t piece = 0;
  int pieceFirst = 0;
  if (!FindPiece(*m_pPieces, rangeFirst, piece, pieceFirst)) return 0;
  // Rows whose inserted character is drawn after their last element, in order.
  int extraRow = firstRow;
  // Returns rows when no further row has an inserted character, which ends the drawing loop's test
  // on extraRow.
  auto nextExtra = [&](int from) {
    for (int r = from; r <= lastRow; ++r)
      if (m_rows[r].HasExtraAtom()) return r;
    return rows;
  };
  extraRow = nextExtra(firstRow);

  // Text fonts and paints are looked up under the font lock; their pages must be held first.
  CXPLMPContentPieceProvider::FetchPages(pages, m_pPieces);
  CXPLFontEngineImpl* fonts = DocumentFontEngine(*this);
  const int usage = m_pStyleTable ? m_pStyleTable->GetDocumentFontUsage() : kLayoutUseAll;
  auto drawAtom = [&](const __XPL_FLOWLAYOUTATOMINFO& a) {
    __DK_POS origin = ToPage(a.x, a.y, dx, dy);
    if (m_nDirection == 1 && a.boxDirection == 270 && a.charDirection == 0) {
      // An upright character of a vertical line: its pen position is the start of its cell
      // along the line, which the turn of the layout carries to the wrong corner for a glyph
      // drawn upright on the page. Its baseline goes across the cell at the font's ascent.
      const __DK_BOX cell = ToPage(a.left, a.top, a.right, a.bottom, dx, dy);
      const double em = m_pFontEngine->GetDKFont().m_dSize;
      const double ascent = m_pFontEngine->GetMaxAscent();
      const double descent = std::fabs(m_pFontEngine->GetMaxDescent());
      const double along = cell.y1 - cell.y0;
      // Centres an em square across the column and divides the cell's height by ascent and
      // descent. A cell from x 100 to 120 with em 16 gives x 102; from y 50 to 70 with ascent 12
      // and descent 4 it gives y 50 + 20 × 12 / 16 = 65. Without font metrics the baseline is the
      // cell's bottom edge.
      origin.x = (cell.x0 + cell.x1 - em) / 2;
      origin.y = cell.y0 + (ascent + descent > 0 ? along * ascent / (ascent + descent) : along);
    }
    renderer->ChangeCharDir(a.charDirection);
    renderer->ChangeHScale(a.hScale);
    __XPL_GLYPHINFO glyph;
    glyph.index = a.glyph;
    renderer->DrawChar(origin, a.character, glyph, false);
  };

  for (; piece < m_pPieces->size() && pieceFirst <= rangeEnd; ++piece) {
    CXPLDispPiece* p = (*m_pPieces)[piece];
    const int n = p ? static_cast<int>(p->GetElementCount()) : 0;
    const int pieceEnd = pieceFirst + n;
    // Skipping the update at the end of the loop is harmless here, as an empty piece ends where it
    // starts.
    if (n == 0) continue;
    if (p->GetType() == XPL_DISPPIECE_TEXT) {
      auto* text = static_cast<CXPLDispTextPiece*>(p);
      // Held from choosing the font until the piece's last glyph, because the font adapter carries
      // one current font. Released before the next piece; images are drawn without it.
      CDKRWLock lock(fonts ? fonts->LockHandle() : nullptr, DK_RWLOCK_WRITE);
      if (!lock.Failed() && SelectTextFont(pages, *text, usage)) {
        SetTextPaint(pages, *text, device, usage);
        config.font = m_pFontEngine->GetDKFont();
        // The renderer was built with a pointer to config, so the new font has to be in place
        // before it rebuilds its data.
        renderer->InitInternalData();
        const int from = std::max(rangeFirst, pieceFirst), to = std::min(rangeEnd + 1, pieceEnd);
        for (int e = from; e < to; ++e) {
          const int atom = e - elemOffset;
          if (atom < 0 || atom > lastAtom) continue;
          if (m_atoms[atom].visible) drawAtom(m_atoms[atom]);
          // The hyphen follows its row's last element and shares that piece's font and paint. A
          // loop is needed because a row with no atoms of its own ends at the same atom as the row
          // before it.
          while (extraRow < rows &&
                 atom == m_rows[extraRow].firstAtom + m_rows[extraRow].atomCount - 1) {
            drawAtom(m_rows[extraRow].extra);
            extraRow = nextExtra(extraRow + 1);
          }
        }
      }
    } else if (p->GetType() == XPL_DISPPIECE_IMAGE) {
      // An image is drawn once, at its first element.
      const int atom = pieceFirst - elemOffset;
      if (pieceFirst >= rangeFirst && atom >= 0 && atom <= lastAtom && m_atoms[atom].visible)
        DrawImage(pages, *static_cast<CXPLDispImagePiece*>(p), device, m_atoms[atom], dx, dy);
    }
    pieceFirst = pieceEnd;
  }
  return 0;
}

// Loads into the adapter the font for one text piece, taking face and size each from the page or
// from the style as the usage bits say. Returns false when no font could be loaded, and the piece
// is then not drawn.
bool CXPLFlowLayoutEngine::SelectTextFont(CXPLPageProvider* pages, CXPLDispTextPiece& text,
                                          int usage) {
  const CXPLPieceStyle* style = text.GetStyle();
  if (style) {
    CXPLPieceStyle* copy = const_cast<CXPLPieceStyle*>(style)->GetDisplayStyle();
    if (copy) style = copy;
  } else if (m_pStyleTable) {
    style = dynamic_cast<CXPLPieceStyle*>(
        const_cast<CXPLStyleTable*>(m_pStyleTable)->GetDefaultDisplayStyle());
  }
  CXPLFont* pageFont = nullptr;
  CXPLDrawParam* drawParam = nullptr;
  // Without a page font both face and size fall back to the style. Only the local copy of usage
  // changes, so SetTextPaint still follows the caller's bits for colour.
  if (usage != 0 && (!text.GetTextInfo(pages, pageFont, drawParam) || !pageFont)) usage = 0;
  const __XPL_PIECESTYLEFONT* font =
      style && style->GetFontStyleCount() > 0 ? style->GetFontStyle(0) : nullptr;
  double size = (usage & kLayoutUseSize) ? text.GetFontSize()
                : font                   ? font->m_dSize
                                         : CXPLMPContentPieceProvider::kDefaultSize;
  // Limited before the conversion to pixels, so the limit applies to the font size and not to the
  // zoomed result.
  if (m_pStyleTable) m_pStyleTable->LimitFontSize(size);
  const double pixels = m_provider.FontSizeToPixel(size);
  // pageFont cannot be null here: the check above clears usage when it is missing.
  if (usage & kLayoutUseFace) return m_pFontEngine->LoadFontHandle(pageFont, pixels, 0, 0) == 1;
  const wchar_t* name = font && !font->m_strFamily.IsEmpty() ? font->m_strFamily.GetBuffer()
                                                             : m_provider.GetDefaultFaceName();
  const int slant =
      font && font->m_nStyle == kLayoutItalic ? MP_FONTSTYLE_ITALIC : MP_FONTSTYLE_NORMAL;
  const int weight =
      font && font->m_nWeight == kLayoutBold ? MP_FONTWEIGHT_BOLD : MP_FONTWEIGHT_NORMAL;
  return m_pFontEngine->LoadFont(name, pixels, slant, weight) == 1;
}

// Sets the device's current brush and pen before a piece's glyphs are drawn. Page colours bring
// the text's own alpha and line settings; style colours use full opacity, a black pen and zero
// line width.
void CXPLFlowLayoutEngine::SetTextPaint(CXPLPageProvider* pages, CXPLDispTextPiece& text,
                                        ICPKOutputSystem* device, int usage) {
  __DK_COLOR black;
  RGB2DKColor(__DK_RGBCOLOR{0, 0, 0}, black);
  if (usage & kLayoutUseColor) {
    CXPLFont* font = nullptr;
    CXPLDrawParam* param = nullptr;
    text.GetTextInfo(pages, font, param);
    if (param) {
      const __DK_COLOR* fill = param->GetPFillColor();
      const __DK_COLOR* stroke = param->GetPStrokeColor();
      // Fill and stroke fall back to black separately, so a missing stroke does not lose the fill.
      XPLUpdateDrawParam(device->GetCurBrush(), device->GetCurPen(), fill ? fill : &black,
                         stroke ? stroke : &black, text.GetAlpha(), 1.0, param->GetLineWidth(false),
                         param->GetLineJoin(false), param->GetPDashStyle(),
                         param->GetLineCap(false), param->GetMiterLimit(false));
    } else {
      XPLUpdateDrawParam(device->GetCurBrush(), device->GetCurPen(), &black, &black,
                         text.GetAlpha(), 1.0, 0, 0, nullptr, 0, 0);
    }
    return;
  }
  const CXPLPieceStyle* style = text.GetStyle();
  if (style) {
    CXPLPieceStyle* copy = const_cast<CXPLPieceStyle*>(style)->GetDisplayStyle();
    if (copy) style = copy;
  }
  __DK_COLOR fill;
  if (style) {
    const uint32_t argb = style->GetColor();
    // Splits the packed value from the top byte down: 0xFF336699 gives alpha 255, red 51, green
    // 102 and blue 153.
    ARGB2DKColor(
        __DK_ARGBCOLOR{static_cast<int32_t>(argb >> 24), static_cast<int32_t>((argb >> 16) & 0xff),
                       static_cast<int32_t>((argb >> 8) & 0xff), static_cast<int32_t>(argb & 0xff)},
        fill);
  } else {
    fill = black;
  }
  XPLUpdateDrawParam(device->GetCurBrush(), device->GetCurPen(), &fill, &black, 1.0f, 1.0, 0, 0,
                     nullptr, 0, 0);
}

// The picture is placed by one corner, a size and a turn. The corner has to be the one where the
// turned picture begins, so it is chosen in layout space by direction before the matrix moves it.
void CXPLFlowLayoutEngine::DrawImage(CXPLPageProvider* pages, const CXPLDispImagePiece& image,
                                     ICPKOutputSystem* device, const __XPL_FLOWLAYOUTATOMINFO& atom,
                                     double dx, double dy) {
  if (!pages) return;
  const double l = atom.left + dx, t = atom.top + dy, r = atom.right + dx, b = atom.bottom + dy;
  __DK_POS corner{l, t};
  double w = r - l, h = b - t;
  switch (atom.boxDirection) {
    case 90:
      corner = __DK_POS{r, t};
      // A quarter turn exchanges the sides: a layout box 100 wide and 40 high is drawn as a
      // picture 40 wide and 100 high, turned.
      std::swap(w, h);
      break;
    case 180:
      corner = __DK_POS{r, b};
      break;
    case 270:
      corner = __DK_POS{l, b};
      std::swap(w, h);
      break;
    default:
      break;
  }
  TransformPos(m_matrix, corner);
  image.Draw(pages, device, corner, w, h, atom.boxDirection);
}
