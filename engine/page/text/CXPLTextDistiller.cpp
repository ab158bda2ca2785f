// The text distiller's selection. One end of a drag is located by rank: the run under
// the point (0), a run just above or below it within half its height (1), a run beside it on
// its line within one mean character width (2), a run diagonally towards the other end within
// its height (3); else the nearest run in the column, then on the line, then diagonally,
// which reports the run but no text to start from. Runs read in other directions have their
// boxes turned about the point first, so "beside" and "above" follow the reading axis.
#include "engine/page/text/CXPLTextDistiller.h"

#include "engine/base/CDKRWLock.h"
#include "engine/base/DKGeometry.h"
#include "engine/base/DKResult.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

// Tolerance in page coordinates. It decides when two boxes count as equal and when a drag has no
// extent along one axis.
constexpr double kEpsilon = 0.0001;
/// Composite units nested deeper than this are not stepped into (one may hold itself).
constexpr size_t kMaxDistillDepth = 16;

// Compares corner by corner within kEpsilon. SelectRect uses it to recognise containment: an
// intersection equal to one of its two boxes means that box lies inside the other.
bool Near(const __DK_BOX& p, const __DK_BOX& q) {
  return std::fabs(p.x0 - q.x0) <= kEpsilon && std::fabs(p.y0 - q.y0) <= kEpsilon &&
         std::fabs(p.x1 - q.x1) <= kEpsilon && std::fabs(p.y1 - q.y1) <= kEpsilon;
}

// The string holds the spaces GetTextString puts into wide gaps, so it can be longer than
// run->text. Character indices in this file refer to this string, which is why the hit tests and
// GetTextBoundary are called with withSpaces true.
std::wstring RunText(const XPLTextRun* run) {
  std::wstring text;
  run->GetTextString(text);
  return text;
}

__DK_BOX PageBoundary(const CXPLTextDistiller::TextCode& code, long first, long last) {
  return TransformBox2Bounding(code.matrix,
                               code.text->GetTextBoundary(code.run, first, last, true));
}

}  // namespace

// Walks the page depth first with an explicit stack of enumerators, so the runs of a composite
// unit come at the place where the composite stands. The result order is the order of selection,
// and two calls with the same descend under one page lock give matching ordinals.
std::vector<CXPLTextDistiller::TextCode> CXPLTextDistiller::TextCodes(bool descend) {
  std::vector<TextCode> codes;
  CXPLContent* content = Page() ? Page()->GetContent() : nullptr;
  if (!content) return codes;
  struct Level {
    std::unique_ptr<CXPLGREnumerator> refs;
    __DK_MATRIX outer;
  };
  std::vector<Level> levels;
  // Descending needs an enumerator that is not limited to text units, since composites must turn
  // up as well.
  levels.push_back({content->GetGREnumerator(descend ? 0 : XEK_UNIT_TEXT), __DK_MATRIX()});
  while (!levels.empty()) {
    // This reference dies when push_back below reallocates the stack, so nothing may use level
    // after a push; the next pass fetches the top again.
    Level& level = levels.back();
    if (!level.refs || !level.refs->MoveNext()) {
      levels.pop_back();
      continue;
    }
    CXPLGraphicRef* ref = level.refs->Current();
    if (!ref || !ref->m_pUnit) continue;
    __DK_MATRIX matrix;
    // Joins the unit's own matrix with that of the enclosing levels, so nested runs also get their
    // boxes in page space.
    MatrixMulpy(ref->m_matrix, level.outer, matrix);
    if (auto* text = dynamic_cast<CXPLText*>(ref->m_pUnit)) {
      if (text->IsRubyText()) continue;
      for (int i = 0; i < text->GetTextCodeCount(); ++i) {
        XPLTextRun* run = text->GetTextCodeByIndex(i);
        if (!run || !run->Measured()) continue;  // not laid out: it has no place yet
        TextCode code;
        // Equals the entry's index in codes. SelectRaw relies on this to use ordinals as list
        // positions.
        code.ordinal = codes.size();
        code.ref = ref;
        code.text = text;
        code.run = run;
        code.matrix = matrix;
        code.box = TransformBox2Bounding(matrix, run->box);
        codes.push_back(code);
      }
    } else if (auto* composite = dynamic_cast<CXPLCompositeGraphicUnit*>(ref->m_pUnit)) {
      // The page content is itself one level, so at most 16 enumerators are ever stacked, and a
      // composite that holds itself ends there.
      if (descend && composite->m_pContent && levels.size() < kMaxDistillDepth)
        levels.push_back({composite->m_pContent->GetGREnumerator(0), matrix});
    }
  }
  return codes;
}

bool CXPLTextDistiller::LocateEnd(const __DK_POS& a, const __DK_POS& b, TextCode& code,
                                  long& index, bool snap, bool descend) {
  index = -1;
  // On a drag without extent along one axis the other axis decides: from (10,20) to (10,50) x is
  // equal, so forwardX follows 20 < 50 and is true. If both points coincide, both flags are false.
  const bool forwardX = std::fabs(a.x - b.x) <= kEpsilon ? a.y < b.y : a.x < b.x;
  const bool forwardY = std::fabs(a.y - b.y) <= kEpsilon ? a.x < b.x : a.y < b.y;
  constexpr double kFar = std::numeric_limits<double>::infinity();
  int rank = 4;
  const TextCode* ranked = nullptr;
  const TextCode* onLine = nullptr;
  const TextCode* inColumn = nullptr;
  const TextCode* diagonal = nullptr;
  double lineDist = kFar, columnDist = kFar, diagonalDist = kFar;

  std::vector<TextCode> codes = TextCodes(descend);
  for (const TextCode& c : codes) {
    __DK_BOX box = c.box;
    // Tested on the untouched page box, edges included. The first run in page order that holds the
    // point ends the search, even where runs overlap.
    if (box.x0 <= a.x && a.x <= box.x1 && box.y0 <= a.y && a.y <= box.y1) {
      ranked = &c;
      rank = 0;
      break;
    }
    const size_t length = c.run->GetTextLength();
    // An empty run has no mean character width; going on would divide by zero below.
    if (length == 0) continue;
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    switch (c.text->GetReadDir()) {
      case 90:
        box.x0 = a.x + (box.y0 - a.y);
        box.y0 = a.y + (c.box.x1 - a.x);
        box.x1 = box.x0 + h;
        box.y1 = box.y0 + w;
        break;
      case 180:
        box.x0 = c.box.x1;
        box.y0 = c.box.y1;
        box.x1 = c.box.x1 + w;
        box.y1 = c.box.y1 + h;
        break;
      case 270:
        box.x0 = a.x + (box.y1 - a.y);
        box.y0 = a.y + (c.box.x0 - a.x);
        box.x1 = box.x0 + h;
        box.y1 = box.y0 + w;
        break;
      default:
        break;
    }
    if (box.y0 <= a.y && a.y <= box.y1) {
      // Measured to the edge the drag meets first: the left one when dragging forward, otherwise
      // the right one.
      const double d = std::fabs((forwardX ? box.x0 : box.x1) - a.x);
      // A box 60 wide with 12 characters allows 5: a point 4 away gets rank 2, one 8 away only
      // competes for onLine. With rank >= 3 an earlier run of rank 1 or 2 keeps its place.
      if (d < (box.x1 - box.x0) / static_cast<double>(length) && rank >= 3) {
        ranked = &c;
        rank = 2;
      } else if (d < lineDist) {
        lineDist = d;
        onLine = &c;
      }
    } else if (box.x0 <= a.x && a.x <= box.x1) {
      const double d = std::fabs((forwardY ? box.y0 : box.y1) - a.y);
      // A box 12 high accepts points less than 6 away. This displaces rank 2 or 3, but not an
      // earlier run of rank 1.
      if (d < (box.y1 - box.y0) / 2 && rank >= 2) {
        ranked = &c;
        rank = 1;
      } else if (d < columnDist) {
        columnDist = d;
        inColumn = &c;
      }
    } else {
      // Only runs lying towards the other end of the drag.
      if (forwardX == (a.x > box.x1) || forwardY == (a.y > box.y1)) continue;
      const double dx = forwardX ? box.x0 - a.x : a.x - box.x1;
      const double dy = forwardY ? box.y0 - a.y : a.y - box.y1;
      const double d = std::fabs(dx) + std::fabs(dy);
      // The two gaps are added, not taken as a straight line: 3 across and 4 down make 7, which is
      // within a height of 12. Only the first such run is taken, and only while nothing better is
      // known.
      if (d < box.y1 - box.y0 && rank == 4) {
        ranked = &c;
        rank = 3;
      } else if (d < diagonalDist) {
        diagonalDist = d;
        diagonal = &c;
      }
    }
  }

  // Rank 3 leaves both flags false, so its run is reported with index -1, although the function
  // returns true.
  const TextCode* chosen = ranked;
  bool alongLine = false, acrossLine = false;  // which hit test the chosen run gets
  if (rank == 0) {
    alongLine = acrossLine = true;
  } else if (rank == 1) {
    acrossLine = true;
  } else if (rank == 2) {
    alongLine = true;
  } else if (rank == 4) {
    if (inColumn) {
      chosen = inColumn;
      acrossLine = true;
    } else if (onLine) {
      chosen = onLine;
      alongLine = true;
    } else {
      chosen = diagonal;
    }
  }
  if (!chosen) {
    code = TextCode();
    return false;
  }
  // Must be a copy: chosen points into the local list, which is gone after the return.
  code = *chosen;
  const int dir = code.text->GetReadDir();
  const bool horizontal = dir == 0 || dir == 180;
  __DK_POS at = a;
  bool test = false;
  if (rank == 0) {
    test = true;
  } else if (acrossLine && !alongLine && horizontal) {
    // Keeps x and moves the point to mid-height, so that the hit test finds the character above or
    // below it: with a box from y 100 to 112, a point at 97 is tested at 106.
    at.y = (code.box.y0 + code.box.y1) / 2;
    test = true;
  } else if (alongLine && !acrossLine && !horizontal) {
    at.x = (code.box.x0 + code.box.x1) / 2;
    test = true;
  }
  if (test) index = code.text->HitTestInTextCode(at, code.matrix, code.run, snap, true);
  return rank < 4;
}

int CXPLTextDistiller::GetSelectionType(const __DK_POS& a, const __DK_POS& b) {
  CDKRWLock lock(PageLock(), DK_RWLOCK_READ);
  if (lock.Failed()) return XEK_TEXT_SELECTION_RECT;
  TextCode code;
  long index = -1;
  const bool located = LocateEnd(a, b, code, index, false, true);
  // Any run near the starting point makes it a raw selection; a start in empty space makes it a
  // rectangle.
  return located ? XEK_TEXT_SELECTION_RAW : XEK_TEXT_SELECTION_RECT;
}

int CXPLTextDistiller::GetTextRawDirection(const __DK_POS& a, const __DK_POS& b) {
  CDKRWLock lock(PageLock(), DK_RWLOCK_READ);
  if (lock.Failed()) return 0;
  TextCode code;
  long index = -1;
  // The result is ignored on purpose of the fallback: a distant run also supplies a direction, and
  // 0 remains when there is no candidate.
  LocateEnd(a, b, code, index, false, true);
  return code.text ? code.text->GetReadDir() : 0;
}

bool CXPLTextDistiller::CheckPointOnText(const __DK_POS& a) {
  CDKRWLock lock(PageLock(), DK_RWLOCK_READ);
  if (lock.Failed()) return false;
  // The reference's own hit test decides, not the run's box, but units without a measured run and
  // ruby text are never asked.
  for (const TextCode& code : TextCodes(true))
    if (code.ref->HitTest(a, code.matrix)) return true;
  return false;
}

// Takes the text between two located ends in page order, whichever way the drag went. codes must
// come from TextCodes with the same descend and under the same page lock as both ends, or the
// ordinals point at other runs.
void CXPLTextDistiller::SelectRaw(const TextCode& first, long firstIndex, const TextCode& second,
                                  long secondIndex, const std::vector<TextCode>& codes) {
  m_selection.Clear();
  const TextCode* start = &first;
  const TextCode* end = &second;
  long from = firstIndex, to = secondIndex;
  if (first.ordinal == second.ordinal) {
    // Ends 7 and 3 become 3 to 7. An end of -1 stands for the run's last character, so it must not
    // be swapped to the front.
    if (to != -1 && to < from) std::swap(from, to);
  } else if (second.ordinal < first.ordinal) {
    std::swap(start, end);
    std::swap(from, to);
  }
  for (size_t i = start->ordinal; i <= end->ordinal && i < codes.size(); ++i) {
    const TextCode& code = codes[i];
    const std::wstring text = RunText(code.run);
    const long last = static_cast<long>(text.size()) - 1;
    if (last < 0) continue;
    const int dir = code.text->GetReadDir();
    // Runs strictly between the ends go in whole, with their stored box.
    if (i != start->ordinal && i != end->ordinal) {
      m_selection.Add(code.box, static_cast<unsigned>(dir), text);
      continue;
    }
    // Negative ends widen to the run's limits: with 10 characters, from 4 and to -1 give 4 to 9,
    // hence substr(4, 6).
    long lo = 0, hi = last;
    if (i == start->ordinal) lo = from < 0 ? 0 : from;
    if (i == end->ordinal) hi = to < 0 ? last : to;
    if (hi > last) hi = last;
    if (lo > hi) continue;
    m_selection.Add(PageBoundary(code, lo, hi), static_cast<unsigned>(dir),
                    text.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo + 1)));
  }
}

void CXPLTextDistiller::SelectRect(const __DK_POS& a, const __DK_POS& b,
                                   const std::vector<TextCode>& codes) {
  m_selection.Clear();
  __DK_BOX s{a.x, a.y, b.x, b.y};
  // The drag may go in any direction, while the comparisons below need x0 <= x1 and y0 <= y1.
  NormalizeBox(s);
  for (const TextCode& code : codes) {
    const __DK_BOX& box = code.box;
    if (box.x1 < s.x0 || s.x1 < box.x0 || box.y1 < s.y0 || s.y1 < box.y0) continue;
    const std::wstring text = RunText(code.run);
    const long last = static_cast<long>(text.size()) - 1;
    if (last < 0) continue;
    const int dir = code.text->GetReadDir();
    const __DK_BOX inter = GetBoxIntersect(box, s);
    // Covers a run wholly inside the selection and also a selection wholly inside one run; both
    // add the entire run.
    if (Near(inter, box) || Near(inter, s)) {
      m_selection.Add(box, static_cast<unsigned>(dir), text);
      continue;
    }
    // Partly covered runs are probed on their centre line at both ends of the overlap, in reading
    // order. For a box from x 0 to 100 and a selection from 40 to 150, direction 0 probes 40 then
    // 100, direction 180 probes 100 then 40.
    __DK_POS first, lastAt;
    if (dir == 90 || dir == 270) {
      first.x = lastAt.x = (box.x0 + box.x1) / 2;
      first.y = dir == 90 ? inter.y0 : inter.y1;
      lastAt.y = dir == 90 ? inter.y1 : inter.y0;
    } else {
      first.y = lastAt.y = (box.y0 + box.y1) / 2;
      first.x = dir == 180 ? inter.x1 : inter.x0;
      lastAt.x = dir == 180 ? inter.x0 : inter.x1;
    }
    long lo = code.text->HitTestInTextCode(first, code.matrix, code.run, false, true);
    long hi = code.text->HitTestInTextCode(lastAt, code.matrix, code.run, true, true);
    // A probe that hits no character falls back to the run's beginning or end, so the partial run
    // is kept.
    if (lo < 0) lo = 0;
    if (hi < 0 || hi > last) hi = last;
    if (lo > hi) continue;
    m_selection.Add(PageBoundary(code, lo, hi), static_cast<unsigned>(dir),
                    text.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo + 1)));
  }
}

long CXPLTextDistiller::GetTextContentEx(const __DK_POS& a, const __DK_POS& b, int type,
                                         const __DK_BOX*& boxes, unsigned& boxCount,
                                         const wchar_t*& text, unsigned& textLength,
                                         bool newLines, bool mergeRows, bool descend) {
  // Cleared before the first possible return, so a failing call leaves no stale pointers or
  // counts.
  boxes = nullptr;
  text = nullptr;
  boxCount = textLength = 0;
  CDKRWLock pageLock(PageLock(), DK_RWLOCK_READ);
  if (pageLock.Failed()) return DKR_LOCK_FAILED;
  // Write access, because m_selection is rebuilt. The page lock comes first here and in
  // GetSelectionEndpoint; keep that order, since opposite orders could deadlock.
  CDKRWLock ownLock(OwnLock(), DK_RWLOCK_WRITE);
  if (ownLock.Failed()) return DKR_LOCK_FAILED;
  TextCode start;
  long startIndex = -1;
  const bool located = LocateEnd(a, b, start, startIndex, false, descend);
  const std::vector<TextCode> codes = TextCodes(descend);
  // The two named types force their mode; any other value lets the start decide, as in
  // GetSelectionType.
  if (type == XEK_TEXT_SELECTION_RECT || (type != XEK_TEXT_SELECTION_RAW && !located)) {
    SelectRect(a, b, codes);
  } else {
    if (!start.run) return XPLR_DISTILL_TEXT_NOSTART;
    TextCode end;
    long endIndex = -1;
    // The points are exchanged, so the search looks back from b towards a, and snap is on for this
    // end.
    LocateEnd(b, a, end, endIndex, true, descend);
    if (!end.run) return XPLR_DISTILL_TEXT_NOEND;
    SelectRaw(start, startIndex, end, endIndex, codes);
  }
  m_selection.GetData(boxes, boxCount, text, textLength, true, newLines, mergeRows);
  return 0;
}

// Reports the ends as dragged, not in reading order, so start may lie after end on the page. When
// the second end fails, start has already been written.
long CXPLTextDistiller::GetSelectionEndpoint(const __DK_POS& a, const __DK_POS& b,
                                             __DK_GREFELEMPOS& start, __DK_GREFELEMPOS& end,
                                             bool descend) {
  CDKRWLock pageLock(PageLock(), DK_RWLOCK_READ);
  if (pageLock.Failed()) return DKR_LOCK_FAILED;
  CDKRWLock ownLock(OwnLock(), DK_RWLOCK_WRITE);
  if (ownLock.Failed()) return DKR_LOCK_FAILED;
  TextCode code;
  long index = -1;
  LocateEnd(a, b, code, index, false, descend);
  if (!code.run) return XPLR_DISTILL_POS_NOSTART;
  int codeIndex = code.text->GetTextCodeIndex(code.run);
  if (!code.ref || code.ref->m_pUnit->GetUnitType() != XEK_UNIT_TEXT || codeIndex < 0)
    return XPLR_DISTILL_POS_STARTUNIT;
  start.refID = code.ref->GetID();
  start.codeIndex = codeIndex;
  start.charIndex = static_cast<int>(index < 0 ? 0 : index);

  // Reusing code and index is fine because LocateEnd resets index first and clears code when it
  // finds no run.
  LocateEnd(b, a, code, index, true, descend);
  if (!code.run) return XPLR_DISTILL_POS_NOEND;
  codeIndex = code.text->GetTextCodeIndex(code.run);
  if (!code.ref || code.ref->m_pUnit->GetUnitType() != XEK_UNIT_TEXT || codeIndex < 0)
    return XPLR_DISTILL_POS_ENDUNIT;
  end.refID = code.ref->GetID();
  end.codeIndex = codeIndex;
  // Without a character the end is the run's text length, whereas a hit gives the index of the
  // character itself.
  end.charIndex = static_cast<int>(index < 0 ? code.run->GetTextLength() : index);
  return 0;
}
