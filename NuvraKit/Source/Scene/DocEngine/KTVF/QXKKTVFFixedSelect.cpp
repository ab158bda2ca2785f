// Search and selection on fixed KTVF pages: the search step of one page with its context,
// the text between two touch points, from the page start or to the page end, the whole page,
// and the word under a finger.
//
// The word is found on the line the finger touches, rebuilt from the page's runs: a gap wider
// than a fifth of the next character plus the line's running gap between runs (the gap a
// justified line spreads between its runs) separates words, as does a run that starts back
// to the left without overlapping; the tapped character's class (letters and digits, or
// anything that is not punctuation) then spreads left and right.
#include <algorithm>
#include <cmath>
#include <cwctype>

#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFixed.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/IXEKText.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"

namespace {

constexpr int kContext = 20;   // characters of context each side of a hit
// Marks a word gap in the rebuilt line. sameClass refuses this value, so the spread to either side
// stops at it.
constexpr uint32_t kSeparator = 9;

// The ends run parallel to the text: ends[i] is the right edge of character i, and its left edge
// is ends[i - 1], or box.x0 for the first.
struct Run {
  __DK_BOX box;
  std::wstring text;
  std::vector<double> ends;
};

/// The page's runs in stream order, with their boxes and character ends, page units.
std::vector<Run> PageRuns(CXPLPage* page) {
  // Walks two nested enumerators, text nodes and the codes inside them, and copies out what it
  // needs, so the runs stay usable after the enumerators are freed and the page is released.
  std::vector<Run> runs;
  CXPLPageText pageText(page);
  IXEKTextEnumerator* nodes = pageText.GetPageTextContentEnumerator();
  if (!nodes) return runs;
  while (nodes->MoveNext()) {
    IXEKTextCodeEnumerator* codes = nodes->GetTCEnum();
    if (!codes) continue;
    while (codes->MoveNext()) {
      __XEK_TEXTCODEINFO info;
      // Empty codes are dropped here, so each run that comes out has at least one character and
      // one end.
      if (codes->Current(info) != 1 || !info.text || !*info.text) continue;
      Run run;
      run.box = info.box;
      run.text = info.text;
      // Without ends the run's right edge stands in for each character's, which keeps both lists
      // the same length; the first character then spans the box and later ones have no width.
      if (info.ends) run.ends.assign(info.ends, info.ends + run.text.size());
      else run.ends.assign(run.text.size(), info.box.x1);
      runs.push_back(std::move(run));
    }
    // The codes go back to the node that handed them out, before the loop moves to the next node.
    nodes->FreeTCEnum(codes);
  }
  CXPLPageText::FreePageTextContentEnumerator(nodes);
  return runs;
}

// The bound keeps values outside the Unicode range away from iswpunct, whose answers depend on the
// C locale.
bool StandardPunct(uint32_t c) { return c < 0x110000 && std::iswpunct(static_cast<wint_t>(c)); }

}  // namespace

// Adds both lengths and takes away the length of the span that covers them, each counted with both
// end units. [0, 10] and [5, 15] give 11 + 11 - 16 = 6. Segments that just touch, [0, 10] and [10,
// 20], still give 1, and the result reaches 0 once they lie a whole unit apart.
double QXKKTVFFixed::intersectline(double a1, double a2, double b1, double b2) {
  const double v = (b2 - b1 + 1) + (a2 - a1 + 1) - (std::max(a2, b2) - std::min(a1, b1) + 1);
  return v > 0 ? v : 0;
}

// A crop of 2100 x 2970 units in a view of 420 x 500 points gives the smaller of 5 and 5.94, so f
// is 5. R is filled in even when the answer is false; f is set only on true.
bool QXKKTVFFixed::viewFactor(const QXKDocPageData& page, qx::ui::Rect* R, double* f) {
  *R = getPageRectByPageNumber(cropsInfo().eCropsType, page.nPageNumber);
  const double vw = page.rcPage.width(), vh = page.rcPage.height();
  if (!(R->width() > 0) || !(R->height() > 0) || !(vw > 0) || !(vh > 0)) return false;
  *f = std::min(R->width() / vw, R->height() / vh);
  return true;
}

// One step of a search that the caller repeats with the same dictionary until "isEnd" appears. A
// page that can't be fetched or an empty title yields no results but still moves the search on.
void QXKKTVFFixed::searchingFor(QXKDictionary* request) {
  if (!request) return;
  auto pageIt = request->find("page");
  const int number = pageIt == request->end() ? 1 : static_cast<int>(pageIt->second.integer());
  QXKArray results;
  if (CXPLPage* page = engine_->getPage(number)) {
    auto titleIt = request->find("title");
    const std::string title = titleIt == request->end() ? "" : titleIt->second.string();
    if (!title.empty()) {
      // Asked for once a page, since the hits found on it share the same catalog text.
      const std::string catalog =
          docEngineDelegate() ? docEngineDelegate()->getCatalogTextByNumber(number) : "";
      // The option only points at these characters, so the string must stay alive until the search
      // has run.
      std::wstring wide = QXKDocEngine::wideString(title);
      __XEK_SEARCHOPTION option;
      option.text = wide.c_str();
      option.contextLength = kContext;
      CXPLPageText pageText(page);
      __XEK_SEARCHRESULT* hits = nullptr;
      unsigned count = 0;
      if (pageText.FindTextInPage(option, hits, count) == XEK_FIND_FOUND) {
        for (unsigned i = 0; i < count; ++i) {
          const __XEK_SEARCHRESULT& hit = hits[i];
          QXKDictionary entry;
          QXKArray rects;
          for (unsigned b = 0; b < hit.boxCount; ++b) {
            const __DK_BOX& box = hit.boxes[b];
            QXKDictionary rect;
            // Rectangles are left in page units; no view is known in this call.
            rect["x"] = box.x0;
            rect["y"] = box.y0;
            rect["width"] = box.x1 - box.x0;
            rect["height"] = box.y1 - box.y0;
            rects.push_back(rect);
          }
          entry["rects"] = rects;
          if (!catalog.empty()) entry["catalogInfo"] = catalog;
          std::wstring context = hit.context ? hit.context : L"";
          int begin = hit.matchOffset;
          // Context cut at its full length on a side says there was more text that side.
          const int rest = static_cast<int>(context.size()) - (begin + hit.matchLength);
          const bool after = rest >= kContext;
          // A match 20 characters into its context becomes 23 once the dots are in front; one at
          // offset 5 has less context than was asked for and stays at 5.
          if (begin == kContext) {
            context = L"..." + context;
            begin += 3;
          }
          if (after) context += L"...";
          entry["contentText"] = QXKDocEngineBuilder::utf8String(context);
          entry["matchbegin"] = begin;
          entry["matchlength"] = hit.matchLength;
          entry["page"] = number;  // a number, as in a position
          results.push_back(entry);
        }
      }
    }
    // Released inside the branch that fetched it, so a page that was never obtained is not given
    // back.
    engine_->releasePage(number);
  }
  (*request)["searchResultsArray"] = results;
  // A number at or past the total also ends the search, so a caller that loops until "isEnd"
  // stops.
  if (number < nTotalNumber()) {
    (*request)["page"] = number + 1;
  } else {
    (*request)["page"] = number;
    (*request)["isEnd"] = true;
  }
}

// Turns both view points into page units, lets the distiller find the text positions nearest to
// the drag, and has the engine build the text object from those positions.
std::unique_ptr<QXKPageTextObject> QXKKTVFFixed::hitTestByLine(const QXKDocPageData& page,
                                                               qx::ui::Point start,
                                                               qx::ui::Point end) {
  qx::ui::Rect R;
  double f = 0;
  if (!viewFactor(page, &R, &f)) return nullptr;
  const int number = page.nPageNumber;
  CXPLPage* fetched = engine_->getPage(number);
  CXPLPageDistiller* tool = QXKKTVFEngine::pageDistiller(fetched);
  if (!tool) {
    // The tool can be missing even though the page was fetched, so the page is handed back here
    // only if there is one.
    if (fetched) engine_->releasePage(number);
    return nullptr;
  }
  const __DK_POS a{R.x() + start.x * f, R.y() + start.y * f};
  const __DK_POS b{R.x() + end.x * f, R.y() + end.y * f};
  __DK_GREFELEMPOS first, last;
  const long rc = tool->GetSelectionEndpoint(a, b, first, last, true);
  engine_->releasePage(number);
  if (rc != 0) return nullptr;
  // A drag upwards can deliver the later element first; the engine gets the pair ordered by
  // reference. The points a and b keep the order of the drag.
  if (last.refID < first.refID) std::swap(first, last);
  return engine_->getTextInfofromElemPos(first, last, number, f, a, b, R, false);
}

// Places the start on the top left corner of the page's first run, takes it to view points, and
// leaves the rest to hitTestByLine, which converts back. First means first in stream order,
// wherever that run sits on the page.
std::unique_ptr<QXKPageTextObject> QXKKTVFFixed::selectTextFromPageStart(
    const QXKDocPageData& page, qx::ui::Point end) {
  if (!doc_ || !engine_->usableStructure()) return nullptr;
  CXPLPage* fetched = engine_->getPage(page.nPageNumber);
  if (!fetched) return nullptr;
  std::vector<Run> runs = PageRuns(fetched);
  // The runs are copies, so the page can be released before they are read. hitTestByLine fetches
  // it again for itself.
  engine_->releasePage(page.nPageNumber);
  if (runs.empty()) return nullptr;
  const qx::ui::Point first(runs.front().box.x0, runs.front().box.y0);
  qx::ui::Point start = logicalToDevicePoint(first, page.rcPage, page.nPageNumber);
  return hitTestByLine(page, start, end);
}

// The counterpart of selectTextFromPageStart: the end is the bottom right corner of the last run
// in stream order.
std::unique_ptr<QXKPageTextObject> QXKKTVFFixed::selectTextToPageEnd(const QXKDocPageData& page,
                                                                     qx::ui::Point start) {
  if (!doc_ || !engine_->usableStructure()) return nullptr;
  CXPLPage* fetched = engine_->getPage(page.nPageNumber);
  if (!fetched) return nullptr;
  std::vector<Run> runs = PageRuns(fetched);
  engine_->releasePage(page.nPageNumber);
  if (runs.empty()) return nullptr;
  // The corner has to be a view point here, because hitTestByLine multiplies by the view factor.
  qx::ui::Point end = logicalToDevicePoint(qx::ui::Point(runs.back().box.x1, runs.back().box.y1),
                                           page.rcPage, page.nPageNumber);
  return hitTestByLine(page, start, end);
}

std::unique_ptr<QXKPageTextObject> QXKKTVFFixed::getSelectAllPageTextInfo(
    const QXKDocPageData& page, __DK_POS* start, __DK_POS* end) {
  qx::ui::Rect R;
  double f = 0;
  if (!viewFactor(page, &R, &f)) return nullptr;
  const int number = page.nPageNumber;
  CXPLPage* fetched = engine_->getPage(number);
  CXPLPageDistiller* tool = QXKKTVFEngine::pageDistiller(fetched);
  if (!tool) {
    if (fetched) engine_->releasePage(number);
    return nullptr;
  }
  // The page stays fetched through both the runs and the endpoint search, as the distiller belongs
  // to it.
  std::vector<Run> runs = PageRuns(fetched);
  __DK_GREFELEMPOS first, last;
  __DK_POS a, b;
  bool ok = !runs.empty();
  if (ok) {
    // These corners are already page units and go to the distiller directly, without the detour
    // over view points that the partial selections take.
    a = __DK_POS{runs.front().box.x0, runs.front().box.y0};
    b = __DK_POS{runs.back().box.x1, runs.back().box.y1};
    ok = tool->GetSelectionEndpoint(a, b, first, last, true) == 0;
  }
  engine_->releasePage(number);
  if (!ok) return nullptr;
  // The out points are written only once the selection is known to exist, so on null they keep the
  // caller's values.
  if (start) *start = a;
  if (end) *end = b;
  return engine_->getTextInfofromElemPos(first, last, number, f, a, b, R, true);
}

std::unique_ptr<QXKPageTextObject> QXKKTVFFixed::getWordByPoint(const QXKDocPageData& page,
                                                                qx::ui::Point p,
                                                                qx::ui::Point* start,
                                                                qx::ui::Point* end,
                                                                bool selectAll) {
  qx::ui::Rect R;
  double f = 0;
  if (!viewFactor(page, &R, &f)) return nullptr;
  // The whole-page answer comes back in page units; the view points are worked out here.
  if (selectAll) {
    __DK_POS a, b;
    std::unique_ptr<QXKPageTextObject> all = getSelectAllPageTextInfo(page, &a, &b);
    if (all) {
      // The inverse of the mapping used for touches: with the crop starting at 100 and f = 5, page
      // x 600 is view x (600 - 100) / 5 = 100.
      if (start) *start = qx::ui::Point((a.x - R.x()) / f, (a.y - R.y()) / f);
      if (end) *end = qx::ui::Point((b.x - R.x()) / f, (b.y - R.y()) / f);
    }
    return all;
  }
  const int number = page.nPageNumber;
  CXPLPage* fetched = engine_->getPage(number);
  if (!fetched) return nullptr;
  qx::ui::Point viewStart, viewEnd;
  __DK_POS docStart, docEnd;
  __DK_GREFELEMPOS first, last;
  const bool found = getWordByPointFixed(number, fetched, R, page.rcPage, p, &viewStart, &viewEnd,
                                         &docStart, &docEnd, &first, &last);
  std::unique_ptr<QXKPageTextObject> word;
  if (found) {
    if (start) *start = viewStart;
    if (end) *end = viewEnd;
    word = engine_->getTextInfofromElemPos(first, last, number, f, docStart, docEnd, R, false);
  }
  // A single release serves both outcomes, a word found or not.
  engine_->releasePage(number);
  return word;
}

// Goes from the finger to the character under it, collects the characters of the touched line,
// puts separators where words part, and spreads from the tapped place over characters of the same
// class. The caller keeps the page fetched throughout. Some out arguments are written before the
// last checks, so they mean something only when the answer is true.
bool QXKKTVFFixed::getWordByPointFixed(int pageNumber, CXPLPage* page, const qx::ui::Rect& R,
                                       const qx::ui::Rect& view, qx::ui::Point p,
                                       qx::ui::Point* start, qx::ui::Point* end,
                                       __DK_POS* docStart, __DK_POS* docEnd,
                                       __DK_GREFELEMPOS* startPos, __DK_GREFELEMPOS* endPos) {
  (void)pageNumber;
  if (!(view.width() > 0) || !(view.height() > 0)) return false;
  const double f = std::min(R.width() / view.width(), R.height() / view.height());
  if (!(f > 0)) return false;
  auto toView = [&](const __DK_POS& q) {
    return qx::ui::Point((q.x - R.x()) / f, (q.y - R.y()) / f);
  };
  const __DK_POS P{R.x() + p.x * f, R.y() + p.y * f};
  CXPLPageDistiller* tool = QXKKTVFEngine::pageDistiller(page);
  // A touch on empty paper selects nothing instead of the nearest word.
  if (!tool || !tool->CheckPointOnText(P)) return false;
  const __DK_BOX* boxes = nullptr;
  unsigned count = 0;
  const wchar_t* text = nullptr;
  unsigned length = 0;
  if (tool->GetTextContentEx(P, P, 1, boxes, count, text, length, true, true, true) != 0 ||
      count < 1)
    return false;
  // The box is copied because the distiller owns the array; it later locates the touched character
  // among the line's characters.
  const __DK_BOX B = boxes[0];
  __DK_GREFELEMPOS E, E2;
  if (tool->GetSelectionEndpoint(P, P, E, E2, true) != 0) return false;
  IXEKGraphicRef* ref = page->GetGraphicRefByID(E.refID);
  IXEKGraphicUnit* unit = ref ? ref->GetGraphicUnit() : nullptr;
  // Text the page does not show can't be picked.
  if (!unit || unit->GetInvisible()) return false;
  auto* unitText = static_cast<IXEKText*>(unit->QueryInterface(XEK_IID_IXEKText));
  XEK_TEXTCODE code;
  // The index is tested against the code's real length because the character is read with it just
  // below.
  if (!unitText || unitText->GetTextCodeByIndex(E.codeIndex, code) != 0 || !code.text ||
      E.charIndex < 0 || static_cast<size_t>(E.charIndex) >= std::wcslen(code.text))
    return false;
  *docStart = *docEnd = P;
  *startPos = *endPos = E;
  const uint32_t c = static_cast<uint32_t>(code.text[E.charIndex]);
  if (QXKDocEngineBuilder::isSpecial(c)) return false;
  if (QXKDocEngineBuilder::isPunct(c)) {
    *start = *end = toView(P);
    return true;
  }
  // The tapped character settles for the whole search which class the word is made of.
  const bool alnum = QXKDocEngineBuilder::isAlphaOrNumber(c);

  // The touched line, character by character.
  std::vector<FixedTextInfo> line;
  // Starts at 0 and averages in each new distance: two distances of 4 give 2 and then 3, so the
  // value grows towards the line's usual spacing.
  double gap = 0;
  for (const Run& run : PageRuns(page)) {
    // Strict comparisons on both sides: a run whose edge lies exactly on the finger's height is
    // left out.
    if (!(run.box.y0 < P.y && P.y < run.box.y1)) continue;
    for (size_t i = 0; i < run.text.size(); ++i) {
      FixedTextInfo ch;
      ch.wChar = static_cast<uint32_t>(run.text[i]);
      ch.dLeft = i == 0 ? run.box.x0 : run.ends[i - 1];
      ch.dRight = run.ends[i];
      ch.dTop = run.box.y0;
      ch.dBottom = run.box.y1;
      if (i == 0 && !line.empty()) {
        const double d = ch.dLeft - line.back().dRight;
        // Only distances below one and a half character widths count as the line's spread; a wider
        // one, such as a column gap, would push the threshold up and glue words together.
        if (d > 0 && d < 1.5 * (ch.dRight - ch.dLeft)) gap = (gap + d) / 2;
      }
      line.push_back(ch);
    }
  }
  if (line.empty()) return false;
  std::vector<FixedTextInfo> rebuilt;
  rebuilt.push_back(line[0]);
  for (size_t i = 1; i < line.size(); ++i) {
    const FixedTextInfo& S = line[i - 1];
    const FixedTextInfo& V = line[i];
    const double width = V.dRight - V.dLeft;
    // For a character 10 wide and a running gap of 3 the threshold is 10 / 5 + 3 = 5: a distance
    // of 4 stays inside the word, one of 6 parts it.
    if (V.dLeft - S.dRight >= width / 5 + gap ||
        (V.dLeft < S.dLeft && intersectline(V.dLeft, V.dRight, S.dLeft, S.dRight) == 0)) {
      FixedTextInfo sep = V;
      sep.wChar = kSeparator;
      rebuilt.push_back(sep);
    }
    rebuilt.push_back(V);
  }
  size_t tapped = 0;
  double best = 0;
  for (size_t i = 1; i < rebuilt.size(); ++i) {
    const FixedTextInfo& t = rebuilt[i];
    const double overlap = intersectline(t.dLeft, t.dRight, B.x0, B.x1) *
                           intersectline(t.dTop, t.dBottom, B.y0, B.y1);
    if (overlap > best) {
      best = overlap;
      tapped = i;
    }
  }
  // Tapping the "b" in "ab1,c" takes in "ab1" and stops at the comma. For the other class a
  // letter, a digit or a mark known to either punctuation test ends the word.
  auto sameClass = [&](uint32_t n) {
    if (n == kSeparator) return false;
    if (alnum) return QXKDocEngineBuilder::isAlphaOrNumber(n);
    return !QXKDocEngineBuilder::isAlphaOrNumber(n) && !StandardPunct(n) &&
           !QXKDocEngineBuilder::isPunct(n);
  };
  size_t first = tapped, last = tapped;
  while (first > 0 && sameClass(rebuilt[first - 1].wChar)) --first;
  while (last + 1 < rebuilt.size() && sameClass(rebuilt[last + 1].wChar)) ++last;
  // The middle of a character is used, not its edge, because an edge is shared with the neighbour
  // and could select that one. A character from 100 to 110 gives 105.
  auto centre = [](const FixedTextInfo& t) {
    return __DK_POS{t.dLeft + (t.dRight - t.dLeft) / 2, t.dTop + (t.dBottom - t.dTop) / 2};
  };
  *docStart = centre(rebuilt[first]);
  *docEnd = centre(rebuilt[last]);
  *start = toView(*docStart);
  *end = toView(*docEnd);
  // The positions are looked up again from the word's two ends, replacing the touched position set
  // earlier; if that fails there is no word.
  return tool->GetSelectionEndpoint(*docStart, *docEnd, *startPos, *endPos, true) == 0;
}
