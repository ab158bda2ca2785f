// Word boundaries: the characters of the touched line are collected from the page's runs, a
// tab separator goes in where two characters stand apart by more than the line's average gap
// plus a fifth of a character (or where a character wraps back to the left), and the word is
// the stretch of one class (letters and digits, or other text) around the touched character.
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFSelectPage.h"

#include <cmath>
#include <cwctype>
#include <vector>

#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"

namespace {

// The vertical distance is measured down from the page rectangle's upper edge, which flips the
// axis. With R = (0, 0, 600, 800) and k = 2, page point (100, 700) becomes (50, 50). k is a
// divisor, so each caller has already refused a k that is not above zero.
qx::ui::Point ToView(double x, double y, const qx::ui::Rect& r, double k) {
  return {(x - r.x()) / k, (r.y() + r.height() - y) / k};
}

// The text object of an engine answer, or null when it gave nothing.
std::unique_ptr<QXKPageTextObject> FromAnswer(long result, const std::vector<__DPK_RECT>& rects,
                                              const std::wstring& text, const qx::ui::Rect& R,
                                              double k) {
  // A success code without rectangles counts as no answer, so an object that is returned has at
  // least one rectangle.
  if (result != DPKR_OK || rects.empty()) return nullptr;
  auto object = std::make_unique<QXKPageTextObject>();
  for (const __DPK_RECT& rc : rects) {
    // Ordering the two edges by value makes the result independent of which one the engine calls
    // top. With R = (0, 0, 600, 800) and k = 2, a box from (10, 688) to (40, 700) is stored as
    // (10, 700, 30, -12) for the page and (5, 50, 15, 6) for the view. Both arrays grow together,
    // so one index means the same box in each.
    double top = std::max(rc.top, rc.bottom), bottom = std::min(rc.top, rc.bottom);
    // From the upper-left corner down, as the annotation holder writes marks: y grows upwards
    // on a page, so the height is negative.
    object->srcRectArray.emplace_back(rc.left, top, rc.right - rc.left, bottom - top);
    object->textRectArray.emplace_back((rc.left - R.x()) / k, (R.y() + R.height() - top) / k,
                                       (rc.right - rc.left) / k, (top - bottom) / k);
  }
  if (!text.empty()) object->strContent = QXKDocEngineBuilder::utf8String(text);
  return object;
}

// Tells whether a neighbour continues a word of the touched character's class. The second class is
// what is left after letters, digits, white space and punctuation, so a separator tab ends it.
bool Belongs(uint32_t c, bool alnum) {
  if (alnum) return QXKDocEngineBuilder::isAlphaOrNumber(c);
  if (c == 9) return false;
  return !QXKDocEngineBuilder::isAlphaOrNumber(c) && !std::iswspace(static_cast<wint_t>(c)) &&
         !QXKDocEngineBuilder::isPunct(c);
}

}  // namespace

// Adds both lengths and takes away the length of the span that covers them. [10, 20] and [15, 30]
// give 16 + 11 - 21 = 6; [10, 20] and [25, 30] give -4, hence 0. Because ends are counted in,
// intervals less than one unit apart still overlap a little.
double QXKPDFSelectPage::intersectline(double s1, double e1, double s2, double e2) {
  double v = (e2 - s2 + 1) + (e1 - s1 + 1) - (std::max(e1, e2) - std::min(s1, s2) + 1);
  return v > 0 ? v : 0;
}

std::unique_ptr<QXKPageTextObject> QXKPDFSelectPage::hitTestByLine(int n, const qx::ui::Rect& R,
                                                                   const qx::ui::Rect&,
                                                                   double k,
                                                                   qx::ui::Point* start,
                                                                   qx::ui::Point* end) {
  // Written as a negation so that a NaN scale is refused together with zero and negative ones.
  if (!start || !end || !(k > 0)) return nullptr;
  DPKHeldPage page(pdfDoc_, n);
  if (!page.get()) return nullptr;
  // The engine is asked with truncated coordinates, and the out points are made from the same
  // values, so they match the query. They are written even when the engine then finds no text.
  double sx = std::trunc(start->x), sy = std::trunc(start->y);
  double ex = std::trunc(end->x), ey = std::trunc(end->y);
  *start = ToView(sx, sy, R, k);
  *end = ToView(ex, ey, R, k);
  std::vector<__DPK_RECT> rects;
  std::wstring text;
  long r = page.get()->GetTextContentEx({sx, sy}, {ex, ey}, DPK_TEXT_LINES, true, &rects, &text);
  return FromAnswer(r, rects, text, R, k);
}

std::unique_ptr<QXKPageTextObject> QXKPDFSelectPage::getSelectAll(int n, const qx::ui::Rect& R,
                                                                  const qx::ui::Rect&, double k,
                                                                  qx::ui::Point,
                                                                  qx::ui::Point* start,
                                                                  qx::ui::Point* end) {
  if (!start || !end || !(k > 0)) return nullptr;
  DPKHeldPage page(pdfDoc_, n);
  if (!page.get()) return nullptr;
  // The query runs from the upper-left to the lower-right corner; y grows upwards, so the upper
  // edge is y plus height. R = (0, 0, 595.5, 842.25) asks from (0, 842) to (595, 0).
  double sx = std::trunc(R.x()), sy = std::trunc(R.y() + R.height());
  double ex = std::trunc(R.x() + R.width()), ey = std::trunc(R.y());
  *start = ToView(sx, sy, R, k);
  *end = ToView(ex, ey, R, k);
  std::vector<__DPK_RECT> rects;
  std::wstring text;
  long r = page.get()->GetTextContentEx({sx, sy}, {ex, ey}, DPK_TEXT_CHARS, true, &rects, &text);
  return FromAnswer(r, rects, text, R, k);
}

// Finds the touched character, rebuilds its line from the page's runs, widens to the word there,
// and asks the engine for the text between the word's ends. The out points stay unwritten on each
// null return before that last query.
std::unique_ptr<QXKPageTextObject> QXKPDFSelectPage::getWordByPointFixed(
    int n, const qx::ui::Rect& R, const qx::ui::Rect&, double k, qx::ui::Point point,
    qx::ui::Point* start, qx::ui::Point* end) {
  if (!start || !end || !(k > 0)) return nullptr;
  DPKHeldPage page(pdfDoc_, n);
  if (!page.get()) return nullptr;
  double px = std::trunc(point.x), py = std::trunc(point.y);
  IDPKPageDistiller* distiller = page.get()->GetPageDistiller();
  if (!distiller || distiller->CheckPointOnText(px, py) != DPKR_OK) return nullptr;

  std::vector<__DPK_RECT> hitRects;
  std::wstring hitText;
  // Equal start and end points ask for the text at the touch alone; its first rectangle is the
  // reference for finding the line and the character below.
  long hit = page.get()->GetTextContentEx({px, py}, {px, py}, DPK_TEXT_CHARS, true, &hitRects,
                                          &hitText);
  if (hit != DPKR_OK || hitText.empty() || hitRects.empty()) return nullptr;
  const __DPK_RECT& H = hitRects[0];
  double ht = std::max(H.top, H.bottom), hb = std::min(H.top, H.bottom);
  uint32_t c = static_cast<uint32_t>(hitText[0]);
  if (QXKDocEngineBuilder::isSpecial(c)) return nullptr;
  // Punctuation never grows into a word: the engine's first answer is returned, and both out
  // points are the truncated touch.
  if (QXKDocEngineBuilder::isPunct(c)) {
    *start = *end = ToView(px, py, R, k);
    return FromAnswer(hit, hitRects, hitText, R, k);
  }
  bool alnum = QXKDocEngineBuilder::isAlphaOrNumber(c);

  std::vector<__DPKTEXTINFO> runs;
  if (page.get()->GetPageTextContentStream(&runs, 0) == 0) return nullptr;
  std::vector<FixedTextInfo> chars;
  double gap = 0;
  for (const __DPKTEXTINFO& run : runs) {
    // A run is on the touched line when its y lies strictly inside the touched character's height.
    // For a box from 688 to 700, a run at 691 is taken and one at 676 is skipped.
    if (run.text.empty() || !(run.y > hb && run.y < ht) || run.chars.empty()) continue;
    for (const __DPKCHARINFO& ch : run.chars) {
      FixedTextInfo info;
      info.wChar = ch.code;
      info.dLeft = ch.box.left;
      info.dRight = ch.box.right;
      info.dTop = ch.box.top;
      info.dBottom = ch.box.bottom;
      if (!chars.empty()) {
        double d = info.dLeft - chars.back().dRight;
        // A running mean that favours the latest gaps: gaps of 2 and then 3 give 1 and then 2.
        // Overlaps, and distances of 1.5 character widths or more, are left out so that column
        // jumps do not inflate it.
        if (d > 0 && d < 1.5 * (info.dRight - info.dLeft)) gap = (gap + d) / 2;
      }
      chars.push_back(info);
    }
  }
  if (chars.empty()) return nullptr;

  std::vector<FixedTextInfo> line{chars[0]};
  size_t h = 0;
  double best = 0;
  for (size_t i = 1; i < chars.size(); ++i) {
    const FixedTextInfo& P = chars[i - 1];
    const FixedTextInfo& C = chars[i];
    double d = C.dLeft - P.dRight;
    // With a gap of 2 and a character 10 wide the limit is 4, so a distance of 5 splits and 3 does
    // not. A slight overlap, such as 100 to 110 followed by 109 to 118, stays joined, while a jump
    // back from 510 to 50 splits.
    bool split = (d <= 0 && intersectline(P.dLeft, P.dRight, C.dLeft, C.dRight) == 0) ||
                 (d > 0 && d > gap + (C.dRight - C.dLeft) / 5);
    if (split) {
      FixedTextInfo tab = C;
      tab.wChar = 9;
      line.push_back(tab);
    }
    line.push_back(C);
    double ox = intersectline(H.left, H.right, C.dLeft, C.dRight);
    double oy = intersectline(hb, ht, C.dBottom, C.dTop);
    // The largest overlap area with the touched box wins, and the earlier character on a tie. The
    // index is read after the push, so it counts the tabs already inserted.
    if (ox != 0 && oy != 0 && ox * oy > best) {
      best = ox * oy;
      h = line.size() - 1;
    }
  }

  // Widens both ways until a tab, another class or the end of the line. In a, b, tab, c, d with d
  // touched (index 4), s ends at 3 and e at 4.
  size_t s = h, e = h;
  while (s > 0 && Belongs(line[s - 1].wChar, alnum)) --s;
  while (e + 1 < line.size() && Belongs(line[e + 1].wChar, alnum)) ++e;
  // Centres leave room for truncation: a box from 100.6 to 107 gives 103, still inside, while its
  // left edge would give 100, outside.
  double sx = std::trunc(line[s].dLeft + (line[s].dRight - line[s].dLeft) / 2);
  double sy = std::trunc(line[s].dTop + (line[s].dBottom - line[s].dTop) / 2);
  double ex = std::trunc(line[e].dLeft + (line[e].dRight - line[e].dLeft) / 2);
  double ey = std::trunc(line[e].dTop + (line[e].dBottom - line[e].dTop) / 2);
  *start = ToView(sx, sy, R, k);
  *end = ToView(ex, ey, R, k);
  std::vector<__DPK_RECT> rects;
  std::wstring text;
  // The text comes from the engine and not from the collected characters, so the inserted tabs
  // never reach the result.
  long r = page.get()->GetTextContentEx({sx, sy}, {ex, ey}, DPK_TEXT_CHARS, true, &rects, &text);
  return FromAnswer(r, rects, text, R, k);
}
