// The rows of a laid-out reflowed page and the hit tests over them. Rows and elements keep the
// order the structure reports; nothing is sorted, so an element's index in its row is its
// offset from the row's flow position.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlowPage.h"

#include <cwctype>

#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "engine/structure/CXPLFlowLayoutEngine.h"
#include "engine/structure/XPLFlowRender.h"

namespace {

constexpr int kLineEnd = 10;  // the element closing a paragraph: neither text nor image

qx::ui::Rect RectOf(const __DK_BOX& b) { return qx::ui::Rect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0); }

// The closing zero makes the single character a C string for the builder. A failed conversion
// gives an empty string, so a caller that appends it loses that character and nothing else.
std::string Utf8Of(uint32_t c) {
  const wchar_t one[2] = {static_cast<wchar_t>(c), 0};
  return QXKDocEngineBuilder::WCharArrayToNSString(one).value_or(std::string());
}

bool IsText(const KTVFFlowElemInfo& e) { return e.nElemType == QXKFlowHitText; }

/// Neighbours joining a run: letters and digits with letters and digits; anything else with
/// whatever is neither those nor punctuation.
bool SameClass(bool alnum, uint32_t c) {
  if (alnum) return QXKDocEngineBuilder::isAlphaOrNumber(c);
  // A mark that either the C library or the builder calls punctuation ends such a run, so both
  // have to say no.
  return !QXKDocEngineBuilder::isAlphaOrNumber(c) && !std::iswpunct(static_cast<wint_t>(c)) &&
         !QXKDocEngineBuilder::isPunct(c);
}

}  // namespace

QXKKTVFFlowPage::QXKKTVFFlowPage(const __DK_FLOWRENDERRESULT& result,
                                 IXEKStructureDoc* structDoc)
    : posStart_(result.posStart),
      posEnd_(result.posEnd),
      structDoc_(structDoc) {
  // Runs in the body, once structDoc_ is set; a null structure leaves the page without rows.
  initLineInfo(result.nRowCount);
}

void QXKKTVFFlowPage::initLineInfo(unsigned rowCount) {
  lines_.clear();
  if (!structDoc_) return;
  for (unsigned row = 0; row < rowCount; ++row) {
    __DK_BOX box;
    __DK_FLOWPOSITION pos;
    unsigned count = 0;
    __DK_FLOWELEMINFO* elems = nullptr;
    // A row the structure cannot report is left out, so an index into lines_ may be lower than the
    // structure's own row number.
    if (structDoc_->GetRowElemInfo(static_cast<int>(row), box, pos, count, elems) != 0) continue;
    KTVFLineInfo line;
    line.rcRow = RectOf(box);
    line.nParaIndex = pos.nParaIndex;
    line.nElemIndex = pos.nElemIndex;
    // Elements of other types are stored too, with type none: leaving one out would shift the
    // index of those after it, from which positionOf works out flow positions.
    for (unsigned i = 0; elems && i < count; ++i) {
      const __DK_FLOWELEMINFO& in = elems[i];
      KTVFFlowElemInfo e;
      e.bVisible = in.visible;
      e.chText = static_cast<uint32_t>(in.character);
      e.lPageID = in.pageID;
      e.lGRefID = in.objectID;
      if (in.type == DK_FLOWELEM_CHAR) {
        e.nElemType = in.character == kLineEnd ? QXKFlowHitNone : QXKFlowHitText;
        e.nStartX = static_cast<int>(in.origin.x);
        // The width runs to the neighbour's left edge with both ends truncated, so neighbouring
        // characters meet without a gap: x 10.7 followed by x 18.2 gives start 10 and width 18 -
        // 10 = 8.
        const double right = i + 1 < count ? elems[i + 1].origin.x : box.x1;
        e.nWidth = static_cast<int>(right) - e.nStartX;
      } else if (in.type == DK_FLOWELEM_IMAGE) {
        e.nElemType = QXKFlowHitImage;
        e.rcBoundary = RectOf(in.box);
      }
      line.elems.push_back(e);
    }
    // The array goes back to the structure once its values are copied; lines_ keeps no pointer
    // into it.
    if (elems) structDoc_->FreeRowElemInfo(elems);
    lines_.push_back(std::move(line));
  }
}

// The width is halved as an integer, so start 10 and width 7 give x 13, while the row's middle
// keeps its fraction.
qx::ui::Point QXKKTVFFlowPage::centreOf(const KTVFLineInfo& line, size_t i) {
  const KTVFFlowElemInfo& e = line.elems[i];
  return qx::ui::Point(e.nStartX + e.nWidth / 2, line.rcRow.y() + line.rcRow.height() * 0.5);
}

// Holds only while elems mirrors the structure's order without gaps: in a row starting at element
// 12, i = 3 gives element 15.
__DK_FLOWPOSITION QXKKTVFFlowPage::positionOf(const KTVFLineInfo& line, size_t i) {
  __DK_FLOWPOSITION pos;
  pos.nParaIndex = line.nParaIndex;
  pos.nElemIndex = line.nElemIndex + static_cast<uint32_t>(i);
  return pos;
}

int QXKKTVFFlowPage::getLineIndexByPoint(qx::ui::Point p) const {
  if (lines_.empty()) return 0;
  // The first match wins where the tolerance makes rows overlap: with rows at y 100 and 120, both
  // 20 high, y 118 is also within 4 of the second row's top, yet the first row is returned.
  for (size_t i = 0; i < lines_.size(); ++i) {
    const qx::ui::Rect& r = lines_[i].rcRow;
    if (p.x >= r.x() - kRowTolerance && p.x <= r.x() + r.width() && p.y >= r.y() - kRowTolerance &&
        p.y <= r.y() + r.height())
      return static_cast<int>(i);
  }
  // From here x no longer matters. A point beside a middle row, or in a gap between rows, ends at
  // -1, which is why callers check the range; the same check catches the 0 returned for a page
  // without rows.
  if (p.y < lines_.front().rcRow.y()) return 0;
  if (p.y > lines_.back().rcRow.y()) return static_cast<int>(lines_.size()) - 1;
  return -1;
}

// The row settles the vertical question; after that x alone is compared, in element order. The
// tolerance of 1 on both sides makes neighbours overlap, and the earlier one gives the answer.
// Line ends carry type none and never match.
QXKFlowHit QXKKTVFFlowPage::hitTestAtPoint(qx::ui::Point p) const {
  const int index = getLineIndexByPoint(p);
  if (index < 0 || index >= static_cast<int>(lines_.size())) return QXKFlowHitNone;
  for (const KTVFFlowElemInfo& e : lines_[index].elems) {
    if (IsText(e) && p.x >= e.nStartX - kElemTolerance &&
        p.x <= e.nStartX + e.nWidth + kElemTolerance)
      return QXKFlowHitText;
    if (e.nElemType == QXKFlowHitImage && p.x >= e.rcBoundary.x() - kElemTolerance &&
        p.x <= e.rcBoundary.x() + e.rcBoundary.width() + kElemTolerance)
      return QXKFlowHitImage;
  }
  return QXKFlowHitNone;
}

// Uses the row choice and image bounds of hitTestAtPoint but passes over text, so an image is
// found even where a character beside it would win there. The outputs may be null and stay
// untouched on false.
bool QXKKTVFFlowPage::getImageContent(qx::ui::Point p, long* pageID, long* refID,
                                      qx::ui::Rect* bound) const {
  const int index = getLineIndexByPoint(p);
  if (index < 0 || index >= static_cast<int>(lines_.size())) return false;
  for (const KTVFFlowElemInfo& e : lines_[index].elems) {
    if (e.nElemType != QXKFlowHitImage || p.x < e.rcBoundary.x() - kElemTolerance ||
        p.x > e.rcBoundary.x() + e.rcBoundary.width() + kElemTolerance)
      continue;
    if (pageID) *pageID = e.lPageID;
    if (refID) *refID = e.lGRefID;
    if (bound) *bound = e.rcBoundary;
    return true;
  }
  return false;
}

bool QXKKTVFFlowPage::getLineTextContent(double startX, double endX, int lineIndex,
                                         qx::ui::Rect* rc, std::string* text) const {
  if (lineIndex < 0 || lineIndex >= static_cast<int>(lines_.size())) return false;
  const KTVFLineInfo& line = lines_[lineIndex];
  const auto& elems = line.elems;
  if (elems.empty()) return false;
  int first = -1, last = -1;
  for (size_t i = 0; i < elems.size(); ++i) {
    if (!elems[i].bVisible) continue;
    // Touching edges do not count as overlap. With elements 8 wide at 10, 18 and 26, startX 18
    // skips the first, whose right edge is exactly 18, and endX 26 skips the third, which leaves
    // the middle one.
    if (startX == -1 || elems[i].nStartX + elems[i].nWidth > startX) {
      first = static_cast<int>(i);
      break;
    }
  }
  for (size_t i = elems.size(); i-- > 0;) {
    if (!elems[i].bVisible) continue;
    if (endX == -1 || elems[i].nStartX < endX) {
      last = static_cast<int>(i);
      break;
    }
  }
  if (first < 0 || last < 0) return false;
  if (rc)
    *rc = qx::ui::Rect(elems[first].nStartX, line.rcRow.y(),
                       elems[last].nStartX + elems[last].nWidth - elems[first].nStartX,
                       line.rcRow.height());
  // Invisible elements inside the range add no text, though the rectangle spans them. Existing
  // text is kept, so a caller can gather several rows in one string.
  if (text)
    for (int i = first; i <= last; ++i)
      if (elems[i].bVisible) *text += Utf8Of(elems[i].chText);
  return true;
}

// Finds the element under x, then widens from it to both sides within the row; a word broken over
// two rows gives just the part in this row.
bool QXKKTVFFlowPage::getSentenceByPoint(qx::ui::Point p, qx::ui::Rect* rc,
                                         __DK_FLOWPOSITION* start, __DK_FLOWPOSITION* end,
                                         qx::ui::Point* startPoint,
                                         qx::ui::Point* endPoint) const {
  const int index = getLineIndexByPoint(p);
  if (index < 0 || index >= static_cast<int>(lines_.size())) return false;
  const KTVFLineInfo& line = lines_[index];
  const auto& elems = line.elems;
  size_t at = elems.size();
  // There is no tolerance here, and on an edge shared by two elements the earlier one is taken.
  for (size_t i = 0; i < elems.size(); ++i)
    if (p.x >= elems[i].nStartX && p.x <= elems[i].nStartX + elems[i].nWidth) {
      at = i;
      break;
    }
  if (at == elems.size()) return false;
  const uint32_t c = elems[at].chText;
  if (QXKDocEngineBuilder::isSpecial(c) || !IsText(elems[at])) return false;
  size_t first = at, last = at;
  if (!QXKDocEngineBuilder::isPunct(c)) {
    const bool alnum = QXKDocEngineBuilder::isAlphaOrNumber(c);
    // In "ab,cd" a point on c stops at the comma on its left and takes c and d. The IsText test
    // also ends the run at an image or a line end.
    while (first > 0 && IsText(elems[first - 1]) && SameClass(alnum, elems[first - 1].chText))
      --first;
    while (last + 1 < elems.size() && IsText(elems[last + 1]) &&
           SameClass(alnum, elems[last + 1].chText))
      ++last;
  }
  if (start) *start = positionOf(line, first);
  if (end) *end = positionOf(line, last);
  if (rc)
    *rc = qx::ui::Rect(elems[first].nStartX, line.rcRow.y(),
                       elems[last].nStartX + elems[last].nWidth - elems[first].nStartX,
                       line.rcRow.height());
  if (startPoint) *startPoint = centreOf(line, first);
  if (endPoint) *endPoint = centreOf(line, last);
  return true;
}

bool QXKKTVFFlowPage::getSelectAll(__DK_FLOWPOSITION* start, __DK_FLOWPOSITION* end,
                                   qx::ui::Point* startPoint, qx::ui::Point* endPoint) const {
  const KTVFLineInfo* firstLine = nullptr;
  size_t first = 0;
  for (const KTVFLineInfo& line : lines_) {
    for (size_t i = 0; i < line.elems.size() && !firstLine; ++i)
      if (IsText(line.elems[i])) {
        firstLine = &line;
        first = i;
      }
    if (firstLine) break;
  }
  __DK_FLOWPOSITION lastPos;
  qx::ui::Point lastPoint;
  // Both ends are found before an output is written, so false leaves the caller's values alone.
  // Once a first text element exists, getLastElem has one to find, at worst the same one.
  if (!firstLine || !getLastElem(&lastPos, &lastPoint)) return false;
  if (start) *start = positionOf(*firstLine, first);
  if (startPoint) *startPoint = centreOf(*firstLine, first);
  if (end) *end = lastPos;
  if (endPoint) *endPoint = lastPoint;
  return true;
}

bool QXKKTVFFlowPage::getLastElem(__DK_FLOWPOSITION* pos, qx::ui::Point* endPoint) const {
  // The last row may hold no text, so the search goes on upwards. Testing before the decrement
  // keeps the unsigned index from wrapping below zero.
  for (size_t l = lines_.size(); l-- > 0;) {
    const KTVFLineInfo& line = lines_[l];
    for (size_t i = line.elems.size(); i-- > 0;) {
      if (!IsText(line.elems[i])) continue;
      if (pos) *pos = positionOf(line, i);
      if (endPoint) {
        const KTVFFlowElemInfo& e = line.elems[i];
        *endPoint = qx::ui::Point(e.nStartX + e.nWidth / 2,
                                  static_cast<int>(line.rcRow.y()) + line.rcRow.height() * 0.5);
      }
      return true;
    }
  }
  return false;
}

bool QXKKTVFFlowPage::getPosbyParaIndexElemIndex(uint32_t para, uint32_t elem,
                                                 qx::ui::Rect* rc) const {
  for (const KTVFLineInfo& line : lines_) {
    // A paragraph may span several rows, so the element range must match too: a row starting at
    // element 12 with 5 elements answers for 12 to 16. The lower bound is tested because the
    // unsigned subtraction that follows would wrap.
    if (line.nParaIndex != para || line.elems.empty() || elem < line.nElemIndex ||
        elem >= line.nElemIndex + line.elems.size())
      continue;
    const KTVFFlowElemInfo& e = line.elems[elem - line.nElemIndex];
    if (rc) *rc = qx::ui::Rect(e.nStartX, line.rcRow.y(), e.nWidth, line.rcRow.height());
    return true;
  }
  return false;
}

std::string QXKKTVFFlowPage::getPageContent() const {
  if (!structDoc_) return "";
  const wchar_t* text = nullptr;
  unsigned length = 0;
  // Unlike the hit tests, this asks the structure itself, which must therefore still be alive when
  // it is called.
  if (structDoc_->GetTextContent(posStart_, posEnd_, text, length) != 0 || !text) return "";
  std::string out = QXKDocEngineBuilder::utf8String(std::wstring(text, length));
  structDoc_->FreeTextContent(text);
  return out;
}
