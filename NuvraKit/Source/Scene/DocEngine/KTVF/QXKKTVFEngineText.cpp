// The text of fixed KTVF pages as the selection and annotation controllers need it: the text,
// boxes and stored range between two character positions, a stored position back to a page
// point, and the highlight boxes of a stored range on the shown page.
//
// Stored ranges name characters by reference id, the offset within the whole text unit and,
// where the book has flow content, the flow paragraph and element as well, so a range made on
// fixed pages can be shown on reflowed ones.
#include <algorithm>
#include <cmath>

#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFixed.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlow.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/page/text/IXEKText.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"

namespace {

// Both the existence and the visibility of the unit are checked before the text interface is asked
// for. Callers treat null as "no text here" and fall back to their default result.
IXEKText* VisibleText(IXEKGraphicRef* ref) {
  IXEKGraphicUnit* unit = ref ? ref->GetGraphicUnit() : nullptr;
  if (!unit || unit->GetInvisible()) return nullptr;
  return static_cast<IXEKText*>(unit->QueryInterface(XEK_IID_IXEKText));
}

// Counts wchar_t units up to the terminator, and null counts as 0. Stored offsets are sums of
// these lengths, so writing and reading a position must both use this count.
size_t WideLength(const wchar_t* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

/// Run `index`, else the nearest lower run that reads; false when none does.
bool ReadCodeDown(IXEKText* text, int* index, XEK_TEXTCODE* code) {
  // Starting from the smaller of the wanted index and the last run keeps a too large index in
  // range. A text without runs starts at -1, so the loop is skipped and `index` stays as it was.
  for (int i = std::min(*index, text->GetTextCodeCount() - 1); i >= 0; --i) {
    // The engine's calls return 0 for success.
    if (text->GetTextCodeByIndex(i, *code) == 0) {
      *index = i;
      return true;
    }
  }
  return false;
}

// Applies the matrix to a point: with a = d = 2, b = c = 0, e = 10 and f = 5, the point (3, 4)
// becomes (16, 13).
__DK_POS Map(const __DK_MATRIX& m, double x, double y) {
  __DK_POS p;
  p.x = m.a * x + m.c * y + m.e;
  p.y = m.b * x + m.d * y + m.f;
  return p;
}

/// The page's distiller; null when the page has none.
/// Inserted before the first rectangle whose y is at least its own: the list stays ordered by
/// y, rows in reading order.
void InsertByY(std::vector<qx::ui::Rect>* list, const qx::ui::Rect& r) {
  auto at = std::find_if(list->begin(), list->end(),
                         [&](const qx::ui::Rect& o) { return o.y() >= r.y(); });
  list->insert(at, r);
}

}  // namespace

// Turns a run and character into one offset by adding the lengths of the runs before it. With runs
// "Hello" and "world", codeIndex 1 and charIndex 2 give 5 + 2 = 7. getPosfromRefPosObject undoes
// this.
unsigned QXKKTVFEngine::getRefElemObjIndex(const __DK_GREFELEMPOS& pos, int pageNumber) {
  CXPLPage* page = getPage(pageNumber);
  if (!page) return 0;
  unsigned offset = 0;
  if (IXEKText* text = VisibleText(page->GetGraphicRefByID(pos.refID))) {
    for (int i = 0; i < pos.codeIndex && i < text->GetTextCodeCount(); ++i) {
      XEK_TEXTCODE code;
      // An unreadable run adds nothing, and getPosfromRefPosObject skips such runs too, so offsets
      // stay consistent.
      if (text->GetTextCodeByIndex(i, code) == 0)
        offset += static_cast<unsigned>(WideLength(code.text));
    }
    // A negative charIndex counts as 0, since the cast to unsigned would otherwise make it huge.
    offset += static_cast<unsigned>(std::max(0, pos.charIndex));
  }
  releasePage(pageNumber);
  return offset;
}

std::unique_ptr<QXKPageTextObject> QXKKTVFEngine::getTextInfofromElemPos(
    const __DK_GREFELEMPOS& start, const __DK_GREFELEMPOS& end, int pageNumber, double scale,
    const __DK_POS& startPoint, const __DK_POS& endPoint, const qx::ui::Rect& rcOriginal,
    bool isAll) {
  CXPLPage* page = getPage(pageNumber);
  if (!page) return nullptr;
  CXPLPageDistiller* tool = pageDistiller(page);
  // Written as a negation so that a NaN scale is refused along with zero and negative ones, before
  // anything is divided by it.
  if (!tool || !(scale > 0)) {
    releasePage(pageNumber);
    return nullptr;
  }
  __DK_FLOWPOSITION flowStart, flowEnd;
  if (usableStructure()) {
    // A whole-page selection starts at the page's first flow element. Otherwise the start
    // character's element is used, with the page's first element as the fallback.
    if (isAll || !flowPositionOfElem(pageNumber, start, &flowStart))
      flowPositionOfPage(pageNumber, &flowStart);
    // A whole-page selection ends where the next page's flow begins. On the last page, or when
    // that lookup fails, the end character's element is tried, then the element nearest the end
    // point.
    if (!(isAll && pageNumber < nTotalNumber_ && flowPositionOfPage(pageNumber + 1, &flowEnd)) &&
        !flowPositionOfElem(pageNumber, end, &flowEnd))
      flowPositionOfPoint(pageNumber, endPoint, &flowEnd);
  }
  auto object = std::make_unique<QXKPageTextObject>();
  QXKRefContentObject ref;
  // getRefElemObjIndex fetches and releases this page again. The fetch held here keeps the count
  // above zero, so `page` and `tool` stay usable afterwards.
  ref.startPos = QXKRefPosObject(static_cast<uint32_t>(start.refID), pageNumber,
                                 getRefElemObjIndex(start, pageNumber), flowStart.nParaIndex,
                                 flowStart.nElemIndex);
  ref.endPos = QXKRefPosObject(static_cast<uint32_t>(end.refID), pageNumber,
                               getRefElemObjIndex(end, pageNumber), flowEnd.nParaIndex,
                               flowEnd.nElemIndex);
  object->refContent = ref;
  const __DK_BOX* boxes = nullptr;
  unsigned count = 0;
  const wchar_t* text = nullptr;
  unsigned length = 0;
  // When the tool fails, the object is still returned with its reference, but without text or
  // rectangles.
  if (tool->GetTextContentEx(startPoint, endPoint, 1, boxes, count, text, length, true, true,
                             true) == 0) {
    for (unsigned i = 0; i < count; ++i) {
      const __DK_BOX& b = boxes[i];
      // Moves the box to the origin of rcOriginal, then scales it: x0 = 120, x1 = 180, an origin
      // of 20 and a scale of 2 give x = 50 and width 30.
      InsertByY(&object->textRectArray,
                qx::ui::Rect((b.x0 - rcOriginal.x()) / scale, (b.y0 - rcOriginal.y()) / scale,
                             (b.x1 - b.x0) / scale, (b.y1 - b.y0) / scale));
      // Source rectangles stay in page units and in the tool's order, while textRectArray is
      // sorted, so equal indexes in the two lists need not mean the same box.
      object->srcRectArray.emplace_back(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    }
    // The text is copied by its given length, and a null pointer must not reach the wstring
    // constructor.
    if (text) object->strContent = QXKDocEngineBuilder::utf8String(std::wstring(text, length));
  }
  releasePage(pageNumber);
  return object;
}

// The order of the arguments matters: `first` must be the earlier part. The texts are joined
// without a separator, and a part without a reference leaves its end of the range unset.
std::unique_ptr<QXKPageTextObject> QXKKTVFEngine::mergeTextInfo(const QXKPageTextObject& first,
                                                                const QXKPageTextObject& second) {
  auto merged = std::make_unique<QXKPageTextObject>();
  merged->strContent = first.strContent + second.strContent;
  QXKRefContentObject ref;
  if (first.refContent) ref.startPos = first.refContent->startPos;
  if (second.refContent) ref.endPos = second.refContent->endPos;
  merged->refContent = ref;
  return merged;
}

__DK_POS QXKKTVFEngine::getPosfromRefPosObject(const QXKRefPosObject& pos) {
  const int pageNumber = static_cast<int>(pos.nPageNumber);
  CXPLPage* page = getPage(pageNumber);
  if (!page) return {};
  __DK_POS point;
  CXPLGraphicRef* ref = page->GetGraphicRefByID(static_cast<long>(pos.nRefID));
  if (IXEKText* text = VisibleText(ref)) {
    // The run holding the offset, then the character within it.
    int code = 0;
    long remaining = pos.nObjectElemIndex;
    // Whole runs are subtracted until one holds the offset. For "Hello" and "world", offset 7
    // leaves 2 in the second run; offset 5 is already that run's first character, because the
    // comparison is strict.
    for (; code < text->GetTextCodeCount(); ++code) {
      XEK_TEXTCODE c;
      if (text->GetTextCodeByIndex(code, c) != 0) continue;
      const long n = static_cast<long>(WideLength(c.text));
      if (n > remaining) break;
      remaining -= n;
    }
    XEK_TEXTCODE c;
    if (ReadCodeDown(text, &code, &c) && c.ends) {
      const long n = static_cast<long>(WideLength(c.text));
      const long index = std::min(remaining, std::max(0L, n - 1));
      double x;
      // ends[i] serves as the right edge of character i. With box.x0 = 10 and ends 14, 20, index 0
      // gives 12 and index 1 gives 17. A run of one character or none uses the box's own right
      // edge.
      if (index == 0) x = (c.box.x0 + (n > 1 ? c.ends[0] : c.box.x1)) / 2;
      else x = (c.ends[index - 1] + c.ends[index]) / 2;
      const double y = (c.box.y0 + c.box.y1) / 2;
      // Box and ends are in the text's own coordinates, so the reference's matrix is needed to
      // reach page coordinates.
      point = Map(ref->GetCTM(), x, y);
    }
  }
  releasePage(pageNumber);
  return point;
}

std::vector<qx::ui::Rect> QXKKTVFEngine::getRectsfromRefContent(const QXKRefContentObject& ref,
                                                                qx::ui::View* pageView,
                                                                const QXKDocPageData& page,
                                                                qx::ui::View* toView) {
  std::vector<qx::ui::Rect> out;
  if (!dynamic_cast<const QXKKTVFDocPageData*>(&page) || !ref.startPos || !ref.endPos) return out;
  if (getCurrentStrategy() == QXKStrategyReflow) {
    // A reflowed page has no page units: the range is found by its flow positions.
    if (ktvfFlow()) out = ktvfFlow()->getRectsfromRefContent(*ref.startPos, *ref.endPos, page);
    // Converted only when both views are given; otherwise the rectangles stay as the strategy
    // returned them.
    if (pageView && toView)
      for (qx::ui::Rect& r : out) r = pageView->convertRectTo(r, toView);
    return out;
  }
  if (!ktvfFixed()) return out;
  const int number = page.nPageNumber;
  const int startPage = static_cast<int>(ref.startPos->nPageNumber);
  const int endPage = static_cast<int>(ref.endPos->nPageNumber);
  if (number < startPage || number > endPage) return out;
  const qx::ui::Rect R = ktvfFixed()->getPageRectByPageNumber(cropsInfo().eCropsType, number);
  const qx::ui::Rect view = pageView ? pageView->bounds() : page.rcPage;
  // Keeps empty or NaN sizes out of the divisions below.
  if (!(view.width() > 0) || !(view.height() > 0) || !(R.width() > 0) || !(R.height() > 0))
    return out;
  // Page units per view unit. A page of 600 by 800 in a view of 300 by 400 gives 2, so a box 100
  // units from the page's left edge lands at 50.
  const double f = std::min(R.width() / view.width(), R.height() / view.height());
  __DK_POS a, b;
  // Each page gets its own part of the range. For a range over pages 3 to 5, page 3 runs from the
  // stored start to the far corner, page 4 from corner to corner, and page 5 from the near corner
  // to the stored end.
  if (startPage == endPage) {
    a = getPosfromRefPosObject(*ref.startPos);
    b = getPosfromRefPosObject(*ref.endPos);
  } else if (number == startPage) {
    a = getPosfromRefPosObject(*ref.startPos);
    b = __DK_POS{R.x() + R.width(), R.y() + R.height()};
  } else {
    a = __DK_POS{R.x(), R.y()};
    b = number == endPage ? getPosfromRefPosObject(*ref.endPos)
                          : __DK_POS{R.x() + R.width(), R.y() + R.height()};
  }
  CXPLPage* fetched = getPage(number);
  CXPLPageDistiller* tool = pageDistiller(fetched);
  const __DK_BOX* boxes = nullptr;
  unsigned count = 0;
  const wchar_t* text = nullptr;
  unsigned length = 0;
  if (tool && tool->GetTextContentEx(a, b, 1, boxes, count, text, length, true, true, true) == 0) {
    for (unsigned i = 0; i < count; ++i) {
      const __DK_BOX& box = boxes[i];
      qx::ui::Rect r((box.x0 - R.x()) / f, (box.y0 - R.y()) / f, (box.x1 - box.x0) / f,
                     (box.y1 - box.y0) / f);
      if (pageView && toView) r = pageView->convertRectTo(r, toView);
      out.push_back(r);
    }
  }
  // Only a successful fetch is given back; pageDistiller accepts the null page of a failed one.
  if (fetched) releasePage(number);
  return out;
}

// Goes from flow position to fixed character to page point. `pageNumber` is written once the
// character's page is known, so it may change even when the result is false; `point` is written
// only on success.
bool QXKKTVFEngine::getPointfromAnn(const QXKRefPosObject& ann, const QXKDocPageData&,
                                    int* pageNumber, qx::ui::Point* point) {
  if (!usableStructure() || !pageNumber || !point) return false;
  __DK_FLOWPOSITION flow;
  flow.nParaIndex = ann.nParaIndex;
  flow.nElemIndex = ann.nParaElemIndex;
  int found = 1;
  __DK_GREFELEMPOS elem;
  if (!fixedPositionOfFlow(flow, &found, &elem)) return false;
  *pageNumber = found;
  CXPLPage* page = getPage(found);
  if (!page) return false;
  bool ok = false;
  CXPLGraphicRef* ref = pageDistiller(page) ? page->GetGraphicRefByID(elem.refID) : nullptr;
  if (IXEKText* text = VisibleText(ref)) {
    int code = elem.codeIndex;
    XEK_TEXTCODE c;
    if (ReadCodeDown(text, &code, &c) && c.ends) {
      const int index = elem.charIndex;
      const long last = static_cast<long>(WideLength(c.text));
      // Takes the character's left edge, which is the end of the one before it. With ends 14, 20,
      // 27, index 2 gives 20, and index 9 is held to the last end, 27.
      const double x =
          index <= 0 || last == 0 ? c.box.x0 : c.ends[std::min<long>(index, last) - 1];
      __DK_POS p = Map(ref->GetCTM(), x, c.box.y0);
      *point = qx::ui::Point(p.x, p.y);
      ok = true;
    }
  }
  releasePage(found);
  return ok;
}

// Neither fetches nor counts the page, so the caller must hold its own fetch for as long as it
// uses the tool.
CXPLPageDistiller* QXKKTVFEngine::pageDistiller(CXPLPage* page) {
  return page ? static_cast<CXPLPageDistiller*>(page->QueryInterface(XEK_IID_IXEKPageDistiller))
              : nullptr;
}
