// Reflowed pages: the structure root chooses the paragraphs that fill one page around a flow
// position, lays them out with its flow layout engine, moves the layout along the flow axis
// until the page is filled and starts with whole rows, reports where the page starts and ends
// and draws the rows. Also the range helpers pagination, text and export share.
//
// Flow-axis coordinates: horizontal text flows down page y; vertical text flows right to left,
// a page x reading (x1 - x0) - x, so that the layout's rows always stack along its y.
#include "engine/base/DKGeometry.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CParagraphMRUList.h"
#include "engine/structure/CXPLFlowLayoutEngine.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLFlowRender.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <set>

namespace {

// Slack for comparing flow coordinates, so that rounding cannot push a row that just touches a
// page edge to the wrong side. It also serves as the smallest page length and scale accepted.
constexpr double kFlowTolerance = 0.0001;
// Marks a paragraph or element index beyond the document. Loops that count paragraphs test for it
// so that an index never wraps round to 0.
constexpr uint32_t kFlowPastEnd = 0xFFFFFFFFu;
// Each correction adds paragraphs by an element budget, so a page takes one or two layouts;
// the cap only guards against a layout that never converges.
constexpr int kMaxLayouts = 64;

// Lets a unique_ptr own the output system that OnOptionDevice creates.
struct DeviceDeleter {
  void operator()(ICPKOutputSystem* device) const { delete device; }
};

/// The page's axes: where the flow starts and ends, the cross-axis origin and the flow
/// coordinate of the start offset.
struct FlowAxes {
  // All but crossOrigin are in the flow coordinates of the layout, whichever way the text runs.
  double flowStart = 0, flowEnd = 0, crossOrigin = 0, startOffset = 0;
};

/// DKR_OK, DKR_FAILED for an unknown direction, DKR_INVALIDARG for an empty flow range.
long MakeAxes(int direction, const __DK_BOX& paint, double startOffset, FlowAxes& axes) {
  if (direction == 0) {
    axes.flowStart = paint.y0;
    axes.flowEnd = paint.y1;
    axes.crossOrigin = paint.x0;
    axes.startOffset = startOffset;
  } else if (direction == 1) {
    // Vertical text: page x becomes (x1 - x0) - x. With x0 = 10 and x1 = 110 the right edge maps
    // to -10 (flowStart) and the left edge to 90 (flowEnd); a start offset at x = 110 gives -10,
    // the start of the page.
    axes.flowStart = -paint.x0;
    axes.flowEnd = paint.x1 - 2 * paint.x0;
    axes.crossOrigin = paint.y0;
    axes.startOffset = paint.x1 - startOffset - paint.x0;
  } else {
    return DKR_FAILED;
  }
  // The negated comparison also rejects NaN coordinates, and a box whose flow edges are reversed.
  if (!(axes.flowStart < axes.flowEnd) || axes.flowEnd - axes.flowStart <= kFlowTolerance)
    return DKR_INVALIDARG;
  return DKR_OK;
}

// A paragraph that cannot be had counts as empty, so callers walk past it.
unsigned Elements(IXPLParagraph* paragraph) { return paragraph ? paragraph->GetElementCount() : 0; }

/// What a render answers for a bad scale, a missing target, a device that cannot be made and
/// a failed layout.
struct DeviceCodes {
  // Kept as data because Render and RenderRange share OnOptionDevice but answer with different
  // codes.
  long scale, noTarget, device, failed;
};

/// Runs run on a device made over the option's target (none for a layout only).
template <typename Option, typename Run>
long OnOptionDevice(const Option& option, const DeviceCodes& codes, Run run) {
  // Written as a negation so that a NaN scale is refused too.
  if (!(option.dScale > 0)) return codes.scale;
  long rc;
  if (option.bLayoutOnly) {
    rc = run(nullptr);
  } else {
    if (!option.pDevice) return codes.noTarget;
    ICPKOutputSystem* made = nullptr;
    rc = ICPKOutputSystem::CreateDefaultOutputSystem(option.nDevType, option.pDevice, made);
    // Takes ownership before rc is looked at, so a device handed back along with an error is still
    // deleted.
    std::unique_ptr<ICPKOutputSystem, DeviceDeleter> device(made);
    if (rc == DKR_FAILED) return codes.device;
    if (rc != DKR_OK) return rc;
    if (!device) return XPLR_FLOWRENDER_NODEVICE;
    rc = run(device.get());
  }
  // Only the plain DKR_FAILED is translated into the caller's own code; others, such as
  // DKR_INVALIDARG, pass through unchanged.
  return rc == DKR_FAILED ? codes.failed : rc;
}

/// A fresh layout at the option's resolution, paint box size and scale.
template <typename Option>
void SetUpForOption(CXPLFlowLayoutEngine& engine, const Option& option, CXPLStyleTable* styles) {
  // The engine is reused from render to render, so the previous rows must go before new settings
  // apply.
  engine.ResetFlowResult();
  engine.SetResolution(option.nDPI);
  // Only the size is passed on; the position of the box comes in through FlowAxes when laying out
  // and drawing.
  engine.SetBoxSize(std::fabs(option.rcPaint.x1 - option.rcPaint.x0),
                    std::fabs(option.rcPaint.y1 - option.rcPaint.y0));
  engine.SetScale(option.dScale);
  engine.SetStyleTable(styles);
}

}  // namespace

// The engine is made on first use and kept, since its rows are still needed after a render has
// returned. False means that memory ran out.
bool CXPLStructureRoot::InitFlowLayoutEngine() {
  if (!m_pFlowEngine)
    m_pFlowEngine.reset(new (std::nothrow) CXPLFlowLayoutEngine(GetParserContext()));
  return m_pFlowEngine != nullptr;
}

long CXPLStructureRoot::Render(const __DK_FLOWRENDEROPTION& option, __DK_FLOWRENDERRESULT& result) {
  const DeviceCodes codes{XPLR_FLOWRENDER_SCALE, XPLR_FLOWRENDER_NOTARGET, XPLR_FLOWRENDER_DEVICE,
                          XPLR_FLOWRENDER_FAILED};
  return OnOptionDevice(option, codes,
                        [&](ICPKOutputSystem* device) { return Render(device, option, result); });
}

// Translates a render mode into the first option form: which position to anchor, at which page
// edge, and how to align the rows.
long CXPLStructureRoot::Render(const __DK_FLOWRENDEROPTION2& option,
                               __DK_FLOWRENDERRESULT& result) {
  __DK_FLOWRENDEROPTION one;
  one.nDevType = option.nDevType;
  one.pDevice = option.pDevice;
  one.nDPI = option.nDPI;
  one.rcPaint = option.rcPaint;
  one.dScale = option.dScale;
  one.nSmoothFlag = option.nSmoothFlag;
  one.gamma = option.gamma;
  one.bLayoutOnly = option.bLayoutOnly;
  const int direction = m_pStyleTable ? m_pStyleTable->GetLayoutDirection() : 0;
  // a is the page edge where the flow starts and b the one where it ends, both in page
  // coordinates. For vertical text these are the right and the left edge.
  double a, b;
  if (direction == 0) {
    a = option.rcPaint.y0;
    b = option.rcPaint.y1;
  } else if (direction == 1) {
    a = option.rcPaint.x1;
    b = option.rcPaint.x0;
  } else {
    return DKR_INVALIDARG;
  }
  switch (option.nRenderMode) {
    case DK_FLOWRENDER_FROMSTART:
      one.posStart = option.posStart;
      one.nAlignMode = DK_FLOWALIGN_REACHINSIDE;
      one.dStartOffset = a;
      break;
    // The page before a position: the position is anchored at the end edge, so the content in
    // front of it fills the page.
    case DK_FLOWRENDER_BEFORESTART:
      one.posStart = option.posStart;
      one.nAlignMode = DK_FLOWALIGN_STARTINSIDE;
      one.dStartOffset = b;
      break;
    case DK_FLOWRENDER_FROMNEXT:
      one.posStart = option.posNext;
      one.nAlignMode = DK_FLOWALIGN_REACHINSIDE;
      one.dStartOffset = a;
      break;
    default:
      return DKR_INVALIDARG;
  }
  // A length, like the limit of the first form: the page's extent, whichever way it runs.
  one.dPartialRowLimit = std::fabs(b - a) * option.dPartialRowFraction;
  return Render(one, result);
}

// Lays out a guessed paragraph range, measures how much of the page it fills and widens the range
// at either end until the page is full or the document ends. M is the shift along the flow from
// layout to page. The rows on the page then give the result and m_renderState, and drawing comes
// last, so a layout-only call leaves the same state behind.
long CXPLStructureRoot::Render(ICPKOutputSystem* device, const __DK_FLOWRENDEROPTION& option,
                               __DK_FLOWRENDERRESULT& result) {
  result = __DK_FLOWRENDERRESULT();
  if (!m_pSource || m_pSource->IsEmpty()) {
    result.bDocBegin = result.bDocEnd = true;
    return DKR_OK;
  }
  // Stricter than OnOptionDevice: a positive scale of 0.0001 or less gets that far and is refused
  // here.
  if ((!device && !option.bLayoutOnly) || !(option.dScale > kFlowTolerance) || option.nDPI < 1)
    return DKR_INVALIDARG;
  const int direction = m_pStyleTable ? m_pStyleTable->GetLayoutDirection() : 0;
  FlowAxes axes;
  long rc = MakeAxes(direction, option.rcPaint, option.dStartOffset, axes);
  if (rc != DKR_OK) return rc;
  const double flowStart = axes.flowStart, flowEnd = axes.flowEnd;
  const double pageLength = flowEnd - flowStart;
  if (!InitFlowLayoutEngine()) return DKR_FAILED;
  CXPLFlowLayoutEngine& engine = *m_pFlowEngine;
  CXPLFlowLayoutEngine::UseScope inUse(engine);
  SetUpForOption(engine, option, m_pStyleTable.get());

  CXPLPageProvider pages(m_pDoc);
  // Paragraphs gathered for this page stay built until it is done, however low the limit.
  CParagraphMRUList::Pin pin(*m_pCache);
  unsigned first = option.posStart.nParaIndex, last = first;
  // A start paragraph beyond the document is no error: the requested position comes back as both
  // ends, marked as the document's end.
  if (m_pSource->ParseToParagraph(first, &pages) != DKR_OK) {
    result.posStart = result.posEnd = option.posStart;
    result.bDocEnd = true;
    return DKR_OK;
  }
  // The ratio is the share of the page lying before the start position: 0 when it is anchored at
  // the page's start, 1 when at its end.
  EstimateParaRange(&pages, first, option.posStart.nElemIndex,
                    (axes.startOffset - flowStart) / pageLength, last);

  // Added to every layout coordinate to get the place on the page. It stays 0 until the rows are
  // aligned or the document's beginning is moved to the page start, and later layouts keep it.
  double M = 0;
  for (int layouts = 0;; ++layouts) {
    unsigned offset = 0;
    // offset receives the number of gathered elements before the start position. It grows when
    // first moves back, so it is worked out anew for each layout.
    GetDispPiecesInRange(&pages, first, last, m_laidOutPieces, &option.posStart, &offset);
    HoldLaidOutParagraphs(first, last);
    if (!m_laidOutPieces.empty()) {
      if (engine.ProcessPieces(&pages, &m_laidOutPieces, static_cast<int>(offset), axes.startOffset,
                               false) != DKR_OK)
        return DKR_FAILED;
      // Done only after ProcessPieces, which takes the pieces as gathered; the list is refilled
      // from the paragraphs if another layout follows.
      BreakDownDispPiece(m_laidOutPieces);
    } else {
      engine.ResetFlowResult();
    }
    const auto& rows = engine.GetRows();
    const auto& merged = engine.GetMergedRows();
    const size_t laidOut = engine.GetAtoms().size();
    double top = flowStart, bottom = flowStart;
    if (laidOut > 0 && !rows.empty() && !merged.empty()) {
      top = rows.front().top;
      bottom = merged.back().bottom;
    }
    double topS = M + top, bottomS = M + bottom;
    // True when the content reaches back to the page start, so nothing is missing in front.
    const bool covered = topS - flowStart <= kFlowTolerance;
    unsigned need = 0;
    // The length of the page already filled. With a page of 800 and 100 elements spanning 400
    // inside it, the ratio is (800 - 400) / 400 = 1, so about 100 more elements are needed.
    const double visible = std::min(flowEnd, bottomS) - std::max(flowStart, topS);
    if (visible >= 0 && bottomS > topS) {
      const double ratio = (pageLength - visible) / (bottomS - topS);
      if (ratio > 0) need = static_cast<unsigned>(std::ceil(ratio * static_cast<double>(laidOut)));
    }
    if (covered && bottomS - flowEnd >= -kFlowTolerance) need = 0;
    const bool lastTry = layouts + 1 >= kMaxLayouts;

    bool extendBackwards = false;
    // No paragraph precedes the first one, so the gap in front cannot be filled; the content is
    // shifted instead and its bottom measured again.
    if (!covered && first == 0) {
      M = flowStart - top;  // the content moves up to the page start
      result.bDocBegin = true;
      bottomS = M + bottom;
    } else if (!covered) {
      // Alignment runs only while M is 0. Once a shift has been chosen, further layouts at the end
      // of the range must not choose another.
      extendBackwards = true;
    } else if (option.nAlignMode != DK_FLOWALIGN_NONE && M == 0 && !merged.empty()) {
      // With the start anchored at the page's end, the row holding the element just before it is
      // set to end there: a row from 780 to 795 on a page ending at 800 gives M = 5. A row
      // beginning at or above the page start is put at the page start instead, so that its
      // beginning shows.
      if (option.nAlignMode == DK_FLOWALIGN_STARTINSIDE &&
          axes.startOffset - flowEnd >= -kFlowTolerance) {
        int m = 0;
        engine.FindRowIndexForElem(offset > 0 ? static_cast<int>(offset) - 1 : 0, m);
        if (m >= 0 && m < static_cast<int>(merged.size())) {
          M = merged[m].top - flowStart < kFlowTolerance ? flowStart - merged[m].top
                                                         : axes.startOffset - merged[m].bottom;
        }
      }
      for (const __XPL_MERGEDROWINFO& row : merged) {
        if (option.nAlignMode == DK_FLOWALIGN_STARTINSIDE) {
          // The first row starting inside the page moves up to the page start. With M = 5 and row
          // tops at -20 and 3, the shifted tops are -15 and 8; the second row is taken and M
          // becomes -3.
          if (M + row.top - flowStart >= -kFlowTolerance) {
            if (M + row.top - flowEnd < -kFlowTolerance) M = flowStart - row.top;
            break;
          }
        } else if (option.nAlignMode == DK_FLOWALIGN_REACHINSIDE) {
          // The first row reaching into the page is shown whole. On a page starting at 0, a row
          // from -10 to 15 gives M = 10, which moves the content down.
          if (M + row.bottom - flowStart > kFlowTolerance) {
            M = flowStart - row.top;
            break;
          }
        } else {
          break;
        }
      }
      bottomS = M + bottom;
    }

    bool relayout = false;
    if (extendBackwards) {
      // Walks back until a paragraph holds more elements than the budget left. A need of 0 still
      // takes in the nearest paragraph with elements, so each correction makes progress. Running
      // out of paragraphs leaves newFirst at 0.
      unsigned budget = need, newFirst = 0;
      for (unsigned p = first; p-- > 0;) {
        const unsigned n = Elements(GetFullParsedParagraph(&pages, p));
        if (n != 0 && n > budget) {
          newFirst = p;
          break;
        }
        budget -= n;
      }
      relayout = newFirst != first;
      first = newFirst;
      // The end of the page is filled already, so only the front needs the new layout and last
      // stays as it is.
      if (bottomS - flowEnd >= -kFlowTolerance) {
        if (relayout && !lastTry) continue;
        break;
      }
    } else if (bottomS - flowEnd >= -kFlowTolerance) {
      break;  // the page is full
    }
    // Extend forwards with the budget.
    unsigned newLast = kFlowPastEnd;
    if (last != kFlowPastEnd) {
      // The same budget again for the end of the range; after a backward extension both ends may
      // grow before the next layout.
      unsigned budget = need;
      for (unsigned p = last + 1;; ++p) {
        if (p == kFlowPastEnd) break;
        if (m_pSource->ParseToParagraph(p, &pages) != DKR_OK) {
          // The document ended during the walk: take the last paragraph that could be parsed. If
          // not even last + 1 exists, newLast is that missing paragraph, and the parse test below
          // then reports the document's end.
          newLast = p > last + 1 ? p - 1 : p;
          break;
        }
        const unsigned n = Elements(GetFullParsedParagraph(&pages, p));
        if (n != 0 && n > budget) {
          newLast = p;
          break;
        }
        budget -= n;
      }
    }
    if (newLast != kFlowPastEnd && newLast != last &&
        m_pSource->ParseToParagraph(newLast, &pages) == DKR_OK) {
      last = newLast;
      if (lastTry) break;
      continue;
    }
    result.bDocEnd = true;
    // The document ends: a range that grew backwards still needs its layout.
    if (!relayout || lastTry) break;
  }

  const auto& rows = engine.GetRows();
  const auto& merged = engine.GetMergedRows();
  if (rows.empty()) {
    // Nothing to show from here (a start past its paragraph's elements, say).
    result.posStart = result.posEnd = option.posStart;
    result.bDocEnd = IsDocEndPos(&pages, option.posStart);
    return DKR_OK;
  }
  // P becomes the index of the first row not wholly before the page, Q that of the last row ending
  // within it. Merged rows stand for rowCount rows each: counts of 1, 2 and 1, with the first
  // above the page and the others inside, give P = 1, Q = 3 and three rows.
  int P = 0, Q = -1;
  for (const __XPL_MERGEDROWINFO& row : merged) {
    const double b = M + row.bottom;
    if (b - flowStart <= kFlowTolerance) P += row.rowCount;
    if (b - flowEnd > kFlowTolerance) break;
    Q += row.rowCount;
  }
  result.nRowCount = Q + 1 - P > 0 ? static_cast<unsigned>(Q + 1 - P) : 0;
  unsigned shown = 0;
  // No whole row fits, for instance when one row is longer than the page; both ends then stay at
  // the requested position.
  if (result.nRowCount == 0 || Q < 0) {
    result.posStart = result.posEnd = option.posStart;
  } else {
    // Atom indices count from the first element of paragraph first, which is what
    // GetElemFlowPosition expects. endElem is exclusive, so posEnd names the first element after
    // the page.
    const unsigned startElem = static_cast<unsigned>(rows[P].firstAtom);
    const unsigned endElem = static_cast<unsigned>(rows[Q].firstAtom + rows[Q].atomCount);
    GetElemFlowPosition(&pages, first, startElem, result.posStart);
    GetElemFlowPosition(&pages, first, endElem, result.posEnd);
    shown = endElem - startElem;
  }
  // An element index of 0 is not enough: an earlier paragraph with elements means there is more
  // before this page, while empty ones do not count.
  result.bDocBegin = result.posStart.nElemIndex == 0;
  if (result.bDocBegin && result.posStart.nParaIndex != kFlowPastEnd) {
    for (unsigned p = result.posStart.nParaIndex; p-- > 0;) {
      if (Elements(GetFullParsedParagraph(&pages, p)) != 0) {
        result.bDocBegin = false;
        break;
      }
    }
  }
  result.bDocEnd = IsDocEndPos(&pages, result.posEnd);
  result.bPageBreak = false;

  // Describes the shown rows for later queries. The element offset is 0 because this layout begins
  // with the first element of firstPara.
  m_renderState.firstRow = P;
  m_renderState.rowCount = static_cast<int>(result.nRowCount);
  m_renderState.firstPara = first;
  m_renderState.elemOffset = 0;
  m_renderState.crossOrigin = axes.crossOrigin;
  m_renderState.flowOffset = M;
  // Feeds EstimateParaRange at the next render as the guess of how many elements fill a page.
  m_nShownElems = shown;

  if (option.bLayoutOnly) return DKR_OK;
  // Without a limit only the whole rows P to Q are drawn. The limit below changes what is drawn,
  // not the row count or positions already reported.
  int firstDrawn = P, lastDrawn = Q;
  if (option.dPartialRowLimit >= 0) {
    if (merged.empty()) return DKR_OK;
    const double L = option.dPartialRowLimit;
    firstDrawn = 0;
    for (const __XPL_MERGEDROWINFO& row : merged) {
      // Skips rows that begin before the page and show less than L inside it. With L = 20 and a
      // page from 0, a row from -30 to 15 is left out and one from -10 to 25 is drawn.
      if (!(M + row.top - flowStart < -kFlowTolerance &&
            M + row.bottom - (flowStart + L) <= -kFlowTolerance))
        break;
      firstDrawn += row.rowCount;
    }
    lastDrawn = -1;
    for (const __XPL_MERGEDROWINFO& row : merged) {
      // A row cut off by the page end is drawn if at least L of it shows. With L = 20 and an end
      // at 800, a row from 770 to 815 is drawn, one from 790 to 810 is not.
      if (!(M + row.bottom - flowEnd <= kFlowTolerance ||
            M + row.top - (flowEnd - L) <= kFlowTolerance))
        break;
      lastDrawn += row.rowCount;
    }
  }
  if (lastDrawn < 0) return DKR_OK;
  if (device->BeginPage(option.nDevType, option.pDevice, false, nullptr, nullptr) != 1)
    return DKR_FAILED;
  device->SetSmoothFlag(option.nSmoothFlag);
  device->SetTextGamma(option.gamma.dTextGamma);
  engine.Render(&pages, device, firstDrawn, lastDrawn, 0, axes.crossOrigin, M);
  device->EndPage();
  return DKR_OK;
}

long CXPLStructureRoot::RenderRange(const __DK_FLOWRENDERRANGEOPTION& option,
                                    __DK_FLOWRENDERRANGERESULT& result) {
  const DeviceCodes codes{XPLR_FLOWRANGE_SCALE, XPLR_FLOWRANGE_NOTARGET, XPLR_FLOWRANGE_DEVICE,
                          XPLR_FLOWRANGE_FAILED};
  return OnOptionDevice(option, codes, [&](ICPKOutputSystem* device) {
    return RenderRange(device, option, result);
  });
}

// Lays out a given range from the page start in a single pass, with no search for a fitting range
// and no alignment; every resulting row is counted and drawn, even beyond the page's end.
long CXPLStructureRoot::RenderRange(ICPKOutputSystem* device,
                                    const __DK_FLOWRENDERRANGEOPTION& option,
                                    __DK_FLOWRENDERRANGERESULT& result) {
  result = __DK_FLOWRENDERRANGERESULT();
  if ((!device && !option.bLayoutOnly) || !(option.dScale > kFlowTolerance) || option.nDPI < 1)
    return DKR_INVALIDARG;
  const int direction = m_pStyleTable ? m_pStyleTable->GetLayoutDirection() : 0;
  FlowAxes axes;
  long rc = MakeAxes(direction, option.rcPaint, 0, axes);
  if (rc != DKR_OK) return rc;
  if (!InitFlowLayoutEngine()) return DKR_FAILED;
  CXPLFlowLayoutEngine& engine = *m_pFlowEngine;
  CXPLFlowLayoutEngine::UseScope inUse(engine);
  SetUpForOption(engine, option, m_pStyleTable.get());

  CXPLPageProvider pages(m_pDoc);
  // Keeps the paragraphs built while their pieces are gathered and laid out.
  CParagraphMRUList::Pin pin(*m_pCache);
  GetDispPiecesInRange(&pages, option.posStart.nParaIndex, option.posEnd.nParaIndex,
                       m_laidOutPieces);
  HoldLaidOutParagraphs(option.posStart.nParaIndex, option.posEnd.nParaIndex);
  // Nothing to show is a success with a zeroed result.
  if (m_laidOutPieces.empty()) return DKR_OK;
  m_renderState.crossOrigin = axes.crossOrigin;
  m_renderState.flowOffset = axes.flowStart;
  if (engine.ProcessPieces(&pages, &m_laidOutPieces, static_cast<int>(option.posStart.nElemIndex),
                           axes.flowStart, true) != DKR_OK)
    return DKR_FAILED;
  BreakDownDispPiece(m_laidOutPieces);
  const auto& rows = engine.GetRows();
  result.nRowCount = static_cast<unsigned>(rows.size());
  if (rows.empty()) return DKR_OK;
  m_nShownElems =
      static_cast<unsigned>(rows.back().firstAtom + rows.back().atomCount - rows.front().firstAtom);
  m_renderState.firstRow = 0;
  m_renderState.rowCount = static_cast<int>(rows.size());
  m_renderState.firstPara = option.posStart.nParaIndex;
  // Here the rows count their atoms from the start element, not from the paragraph's beginning.
  // The offset is recorded, and passed to the engine's Render, to bridge the two.
  m_renderState.elemOffset = option.posStart.nElemIndex;
  if (option.bLayoutOnly) return DKR_OK;
  if (device->BeginPage(option.nDevType, option.pDevice, false, nullptr, nullptr) != 1)
    return DKR_FAILED;
  device->SetSmoothFlag(option.nSmoothFlag);
  device->SetTextGamma(option.gamma.dTextGamma);
  engine.Render(&pages, device, 0, static_cast<int>(rows.size()) - 1,
                static_cast<int>(option.posStart.nElemIndex), axes.crossOrigin, axes.flowStart);
  device->EndPage();
  return DKR_OK;
}

// Saves layouts by guessing the range from the element count of the previous render. first may
// move back and last forward; before any render has shown elements the range is just the start
// paragraph, and Render's corrections do the rest.
void CXPLStructureRoot::EstimateParaRange(CXPLPageProvider* pages, unsigned& first,
                                          unsigned startElem, double ratio, unsigned& last) {
  last = first;
  const unsigned previous = m_nShownElems;
  if (previous == 0 || !m_pSource) return;
  const unsigned n = Elements(m_pSource->GetParagraph(first));
  if (n == 0) return;
  // Clamped to the last element, since a start position may lie past the end of its paragraph.
  const double c = std::min(startElem, n - 1);
  const unsigned start = first;
  if (ratio > 0) {
    // Elements wanted before the start, less those its own paragraph supplies. With 300 shown
    // before, a ratio of 1 and c = 40, 260 are wanted; going back over paragraphs of 100 and 120
    // leaves 40, so a paragraph of 90 ends the walk.
    double need = std::ceil(previous * ratio) - c;
    if (need >= 1 && first > 0) {
      unsigned found = 0;
      for (unsigned p = first; p-- > 0;) {
        const unsigned count = Elements(GetFullParsedParagraph(pages, p));
        if (count != 0 && count > need) {
          found = p;
          break;
        }
        need -= count;
      }
      first = found;
    }
  }
  if (ratio < 1) {
    // The same for the part after the start. With 300 shown, a ratio of 0, n = 100 and c = 0, the
    // paragraph itself covers 99 and 201 are still wanted.
    double need = std::ceil((1 - ratio) * previous) - (n - 1 - c);
    if (need >= 1) {
      for (unsigned p = start + 1;; ++p) {
        if (p == kFlowPastEnd) {
          last = kFlowPastEnd;
          break;
        }
        if (m_pSource->ParseToParagraph(p, pages) != DKR_OK) {
          last = p > start + 1 ? p - 1 : p;
          break;
        }
        const unsigned count = Elements(GetFullParsedParagraph(pages, p));
        if (count != 0 && count > need) {
          last = p;
          break;
        }
        need -= count;
      }
    }
  }
}

// Collects the pieces of paragraphs first to last and returns their element count. The pointers
// are borrowed from the paragraphs' own lists, so they hold only as long as those lists do. For
// paragraphs 3 to 5 with 50, 80 and 60 elements and a start at paragraph 4, element 20, offset is
// 70 and the count 190.
unsigned CXPLStructureRoot::GetDispPiecesInRange(CXPLPageProvider* pages, unsigned first,
                                                 unsigned last, std::vector<CXPLDispPiece*>& pieces,
                                                 const __DK_FLOWPOSITION* startPos,
                                                 unsigned* offset) {
  pieces.clear();
  unsigned at = 0;
  if (last < first || !m_pSource || m_pSource->ParseToParagraph(first, pages) != DKR_OK) {
    m_nGatheredElems = 0;
    if (offset) *offset = 0;
    return 0;
  }
  // The result may be ignored: parsing goes as far as the document allows, and last is then cut to
  // the paragraphs there are.
  m_pSource->ParseToParagraph(last, pages);
  const unsigned count = m_pSource->GetParaCount();
  last = std::min(last, count ? count - 1 : 0);
  unsigned gathered = 0;
  for (unsigned p = first; p <= last; ++p) {
    IXPLParagraph* paragraph = GetFullParsedParagraph(pages, p);
    const XPLDispPieceList* list = paragraph ? paragraph->GetDispPieceList() : nullptr;
    if (!list) continue;
    pieces.insert(pieces.end(), list->begin(), list->end());
    unsigned n = 0;
    for (const CXPLDispPiece* piece : *list) n += piece ? piece->GetElementCount() : 0;
    gathered += n;
    if (startPos) {
      if (p < startPos->nParaIndex)
        at += n;
      else if (p == startPos->nParaIndex)
        at += std::min(n, startPos->nElemIndex);
    }
    if (p == kFlowPastEnd) break;
  }
  if (offset) *offset = at;
  m_nGatheredElems = gathered;
  return gathered;
}

// m_laidOutPieces points into these paragraphs and outlives the render, while the pin ends with
// it. Handing them to the cache keeps them past that moment.
void CXPLStructureRoot::HoldLaidOutParagraphs(unsigned first, unsigned last) {
  std::set<IXPLParagraph*> held;
  const unsigned count = m_pSource ? m_pSource->GetParaCount() : 0;
  for (unsigned p = first; p <= last && p < count; ++p) {
    if (IXPLParagraph* paragraph = m_pSource->GetParagraph(p)) held.insert(paragraph);
  }
  m_pCache->Hold(std::move(held));
}

void CXPLStructureRoot::BreakDownDispPiece(std::vector<CXPLDispPiece*>& pieces) {
  XPLDispPieceList basic;
  basic.reserve(pieces.size());
  for (CXPLDispPiece* piece : pieces)
    if (piece) piece->GetBasicDispPiece(basic);
  pieces.swap(basic);
}

// Finds the paragraph after p that holds the element skip places further on. With skip = 30 and
// paragraphs of 20, 0 and 25 elements, skip falls to 10 and the third is returned. If the document
// ends first, the answer is the last paragraph, or p + 1 when none follows.
unsigned CXPLStructureRoot::GetNextNonEmptyPara(CXPLPageProvider* pages, unsigned p, unsigned skip,
                                                bool* stop) {
  if (p == kFlowPastEnd || !m_pSource) return kFlowPastEnd;
  if (stop) *stop = false;
  for (unsigned i = p + 1;; ++i) {
    if (i == kFlowPastEnd) return kFlowPastEnd;
    if (m_pSource->ParseToParagraph(i, pages) != DKR_OK) {
      if (stop) *stop = true;
      return i > p + 1 ? i - 1 : i;
    }
    IXPLParagraph* paragraph = GetFullParsedParagraph(pages, i);
    const unsigned n = Elements(paragraph);
    if (n != 0 && n > skip) return i;
    // Page breaks matter only to callers that pass stop; the others look straight through them.
    if (stop && paragraph && paragraph->EndsWithPageBreak()) {
      *stop = true;
      return i;
    }
    skip = skip > n ? skip - n : 0;
  }
}

// Turns an element count from the start of paragraph first into a paragraph and element index.
// Past the last element both indices become kFlowPastEnd, and the answer is still DKR_OK.
long CXPLStructureRoot::GetElemFlowPosition(CXPLPageProvider* pages, unsigned first,
                                            unsigned offset, __DK_FLOWPOSITION& pos) {
  if (!m_pSource || m_pSource->ParseToParagraph(first, pages) != DKR_OK) return DKR_FAILED;
  for (unsigned p = first;; ++p) {
    if (p == kFlowPastEnd || m_pSource->ParseToParagraph(p, pages) != DKR_OK) {
      pos.nParaIndex = pos.nElemIndex = kFlowPastEnd;
      return DKR_OK;
    }
    const unsigned n = Elements(GetFullParsedParagraph(pages, p));
    // An offset equal to the paragraph's count moves on to the next one: with 50 elements in
    // first, offset 50 becomes element 0 of the next paragraph that has any. Empty paragraphs are
    // never named.
    if (offset < n) {
      pos.nParaIndex = p;
      pos.nElemIndex = offset;
      return DKR_OK;
    }
    offset -= n;
  }
}

// True when no element lies at or after the position, so trailing empty paragraphs still count as
// the end. A paragraph that cannot be parsed or built is taken as the end too.
bool CXPLStructureRoot::IsDocEndPos(CXPLPageProvider* pages, const __DK_FLOWPOSITION& pos) {
  if (!m_pSource || pos.nParaIndex == kFlowPastEnd) return true;
  if (m_pSource->ParseToParagraph(pos.nParaIndex, pages) != DKR_OK) return true;
  IXPLParagraph* paragraph = GetFullParsedParagraph(pages, pos.nParaIndex);
  if (!paragraph) return true;
  if (paragraph->GetElementCount() > pos.nElemIndex) return false;
  for (unsigned p = pos.nParaIndex + 1; p != kFlowPastEnd; ++p) {
    if (m_pSource->ParseToParagraph(p, pages) != DKR_OK) return true;
    IXPLParagraph* next = GetFullParsedParagraph(pages, p);
    if (!next) return true;
    if (next->GetElementCount() != 0) return false;
  }
  return true;
}

long CXPLStructureRoot::ReloadPageData(unsigned pageNumber) {
  if (!m_pSource) return XPLR_RELOADPAGE_NOSOURCE;
  const long id = m_pDoc ? m_pDoc->GetPageIDByNum(pageNumber) : 0;
  if (id == 0) return XPLR_RELOADPAGE_NOPAGE;
  bool cleared = false;
  // Only paragraphs parsed so far are looked at.
  const unsigned count = m_pSource->GetParaCount();
  for (unsigned i = 0; i < count; ++i) {
    IXPLParagraph* paragraph = m_pSource->GetParagraph(i);
    if (paragraph && paragraph->ContainsPage(id)) {
      paragraph->ClearDispPieceList();
      cleared = true;
    }
  }
  // The layout and m_laidOutPieces refer to pieces that may just have been dropped, so both must
  // go with them.
  if (cleared && m_pFlowEngine) {
    m_pFlowEngine->ResetFlowResult();
    m_laidOutPieces.clear();
  }
  return DKR_OK;
}

long CXPLStructureRoot::ReloadAllPageData() {
  ClearAllDispPieces();
  return DKR_OK;
}

// Draws one graphic reference or block of a fixed page, scaled to width by height at pos. The id
// is tried as a graphic reference first and as a block only if that finds nothing.
long CXPLStructureRoot::Draw(CXPLPage* page, long id, ICPKOutputSystem* device, const __DK_BOX& box,
                             const __DK_POS& pos, double width, double height, int direction) {
  if (!page || !device) return DKR_FAILED;
  CXPLGraphicRef* ref = nullptr;
  CXPLPageBlock* block = nullptr;
  if (id != 0) {
    ref = page->GetGraphicRefByID(id);
    if (!ref) block = page->GetPageBlock(id);
  }
  if (!ref && !block) return DKR_FAILED;
  const double w = std::fabs(box.x1 - box.x0), h = std::fabs(box.y1 - box.y0);
  // Both sizes are divisors below, so an empty or NaN box has to fail here.
  if (!(w > 0) || !(h > 0)) return DKR_FAILED;
  __DK_MATRIX toOrigin;
  // The box corner moves to the origin first, so that scaling and rotation turn about it and it
  // lands on pos. A box of 100 by 50 drawn at 200 by 100 is scaled by 2 both ways.
  toOrigin.e = static_cast<float>(-box.x0);
  toOrigin.f = static_cast<float>(-box.y0);
  __DK_MATRIX place;
  CalcMatrix(width / w, CharDir2RotateAngle(direction), 0, height / h, pos.x, pos.y, place);
  __DK_MATRIX m;
  MatrixMulpy(toOrigin, place, m);
  CXPLGRefAutoClipper clipper(device, m);
  if (ref)
    ref->Draw(device, m, clipper, nullptr);
  else
    block->Draw(device, m, clipper, nullptr, false, nullptr);
  return DKR_OK;
}
