// Design note. Both processors fill one area per call from a stream they cannot rewind: the
// read callback hands out each piece once, so a call reads exactly one piece past a run (the
// piece that ends it) and the caller resumes from the positions of the atoms laid out, not
// from what was read. Everything placed is measured from the area's top: boxes stack with the
// spacing rule (the larger of the pending spacing and the item's own; a negative pending
// spacing, the stream's state at an area's start, means none at all), text runs go to the
// complex processor inside an area below what is placed, and a float narrows the area of the
// run after it. The HTML flavour differs where the CSS box model does: margins add up rather
// than collapse, runs carry paragraph indents, the float's top moves down as paragraphs flow
// beside it, and tall inline images turn into blocks. Every area handed to the complex
// processor is checked to lie inside the box first: its extent is taken unsigned, so an area
// turned inside out would otherwise be laid out as a large one.
#include "engine/layout/stream/CPieceBlockCore.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

// Turns a stream of pieces into atoms and piece lines in m_out. Process and Measure reset the
// placement state and enter Loop, which gathers consecutive text-like pieces into m_run, lays that
// run out, then places the piece that ended it as a box. A run goes through ProcessPageArea and
// LayRun, either across the full width or beside a float and then below it. The steps share the
// bottoms and pending spacings of the last text and last box, and the outer rectangle of the
// current float. MP_STREAM codes decide whether Loop reads on or returns.
const double kTolerance = 1e-4;

bool Finite(double v) { return std::isfinite(v); }

// NaN and infinities fail here along with negative values, so later arithmetic can rely on finite
// sizes.
bool GoodSize(double v) { return Finite(v) && v >= 0; }

// Group items: a text whose given length runs past its NUL, or a broken count, is refused.
long ItemsSize(const __MP_BASICATOM* items, int count, bool* ok) {
  if (count < 0 || count > CPieceBlockCore::kMaxGroupItems || (count > 0 && !items)) {
    *ok = false;
    return 0;
  }
  long n = 0;
  for (int i = 0; i < count; ++i) {
    const __MP_BASICATOM& a = items[i];
    if (!GoodSize(a.font.dFontSize) || !GoodSize(a.font.dFlagSize) || !Finite(a.rcBox.dX0) ||
        !Finite(a.rcBox.dY0) || !Finite(a.rcBox.dX1) || !Finite(a.rcBox.dY1)) {
      *ok = false;
      return 0;
    }
    for (double m : a.dMargin)
      if (!GoodSize(m)) {
        *ok = false;
        return 0;
      }
    // An item that is not text counts as one character, whatever its size.
    if (a.nKind != 0) {
      ++n;
    } else if (a.pszText) {
      if (a.nTextLen < -1) {
        *ok = false;
        return 0;
      }
      // A negative length means the text runs to its NUL. Otherwise the scan stops at the given
      // length, so "abc" with length 5 yields 3 and is refused below, while length 2 yields 2.
      size_t len = a.nTextLen < 0 ? std::wcslen(a.pszText)
                                  : wcsnlen(a.pszText, static_cast<size_t>(a.nTextLen));
      if (a.nTextLen >= 0 && len < static_cast<size_t>(a.nTextLen)) {
        *ok = false;
        return 0;
      }
      n += static_cast<long>(len);
    } else if (a.nTextLen > 0) {
      *ok = false;
      return 0;
    }
  }
  return n;
}

// The characters a group stands for; -1 for a broken group.
long GroupSize(const __MP_CONTENTPIECE& p) {
  bool ok = true;
  long n = 0;
  switch (p.nPieceType) {
    case MP_PIECE_RUBY: {
      // The group pointer is not tested here. CheckPiece tests it before calling, and
      // SkipProcessedAtoms only sees pieces that passed CheckPiece.
      auto* g = static_cast<const __MP_RUBYGROUP*>(p.pGroup);
      n = ItemsSize(g->pRuby, g->nRubyCount, &ok);
      // ItemsSize writes to ok only to clear it, so a good base cannot hide a broken ruby.
      n += ItemsSize(g->pBase, g->nBaseCount, &ok);
      break;
    }
    case MP_PIECE_HOR_IN_VER: {
      auto* g = static_cast<const __MP_HORINVERGROUP*>(p.pGroup);
      n = ItemsSize(g->pItems, g->nCount, &ok);
      break;
    }
    case MP_PIECE_COMBINED_LINES: {
      auto* g = static_cast<const __MP_COMBINELINESGROUP*>(p.pGroup);
      n = ItemsSize(g->pItems, g->nCount, &ok);
      // Characters already laid out in an earlier part are taken off: 10 characters with nConsumed
      // 4 leave 6. A consumed count outside 0 to n marks the group as broken.
      if (ok && (g->nConsumed < 0 || g->nConsumed > n)) ok = false;
      if (ok) n -= g->nConsumed;
      break;
    }
    default:
      return 1;  // one position
  }
  return ok ? n : -1;
}

double Width(const __MP_BOX& b) { return b.dX1 - b.dX0; }
double Height(const __MP_BOX& b) { return b.dY1 - b.dY0; }

}  // namespace

CPieceBlockCore::CPieceBlockCore(Flavour flavour, const __MP_BOX& box)
    : m_box(box), m_bound(box), m_flavour(flavour),
      m_complex(new CComplexBlockProcessor(__MP_BOX{0, 0, 0, 0})) {
  CComplexBlockProcessor::InitLineBreak();
  // Zero lets HTML margins add up from the very start; the stream flavour uses a negative value
  // instead, which Process sets again for each call.
  if (flavour == kHTML) m_dTextSpacing = m_dBoxBottomMargin = 0;
}

CPieceBlockCore::~CPieceBlockCore() = default;

void CPieceBlockCore::SetDirection(MP_DIRECTION_TYPE d) {
  m_direction = d;
  m_complex->SetLayoutDirection(d);
}

// Validates a piece and also normalises it: a text piece leaves with its real length in nTextLen,
// never -1. Loop and SkipProcessedAtoms depend on that.
bool CPieceBlockCore::CheckPiece(__MP_CONTENTPIECE& p) {
  const double values[] = {p.dFirstLineIndent, p.dTabWidth,     p.dLineSpacing,
                           p.dLetterSpacing,   p.dWordSpacing,  p.dParaFirstLineIndent,
                           p.dParaLineSpacing, p.rcObject.dX0,  p.rcObject.dY0,
                           p.rcObject.dX1,     p.rcObject.dY1};
  for (double v : values)
    if (!Finite(v)) return false;
  const double sizes[] = {p.font.dFontSize, p.font.dFlagSize, p.dSpaceBefore, p.dParaSpaceBefore,
                          p.dMarginLeft,    p.dMarginRight,   p.dMarginTop,   p.dMarginBottom};
  for (double v : sizes)
    if (!GoodSize(v)) return false;
  // A reversed rectangle would give a negative width or height and upset the scaling in
  // ProcessBoxPiece; an empty one is accepted.
  if (p.rcObject.dX1 < p.rcObject.dX0 || p.rcObject.dY1 < p.rcObject.dY0) return false;
  switch (p.nPieceType) {
    case MP_PIECE_TEXT:
      if (p.nTextLen < -1) return false;
      if (!p.pszText) {
        if (p.nTextLen > 0) return false;
        p.nTextLen = 0;
      } else if (p.nTextLen < 0) {
        // Capped at 1 << 30 so that the length fits an int.
        p.nTextLen = static_cast<int>(std::min<size_t>(std::wcslen(p.pszText), 1 << 30));
      } else if (wcsnlen(p.pszText, static_cast<size_t>(p.nTextLen)) <
                 static_cast<size_t>(p.nTextLen)) {
        return false;
      }
      return true;
    case MP_PIECE_RUBY:
    case MP_PIECE_HOR_IN_VER:
    case MP_PIECE_COMBINED_LINES:
      return p.pGroup && GroupSize(p) >= 0;
    default:
      return true;
  }
}

// Decides whether a piece joins the current run. It has side effects: it tracks the run's largest
// font and may turn an inline picture into a block, so it should be called once per piece, in
// stream order.
bool CPieceBlockCore::TextLike(__MP_CONTENTPIECE& p) {
  switch (p.nPieceType) {
    case MP_PIECE_TEXT:
      if (m_flavour == kHTML) m_dMaxFont = std::max(m_dMaxFont, p.font.dFontSize);
      return true;
    case MP_PIECE_NEWLINE:
    case MP_PIECE_RUBY:
    case MP_PIECE_HOR_IN_VER:
    case MP_PIECE_COMBINED_LINES:
      return true;
    case MP_PIECE_IMAGE:
      if (p.nPlacement != MP_PLACE_INLINE) return false;
      if (m_flavour == kHTML) {
        // A picture much taller than the text around it, or wider than half the line, reads
        // better on a line of its own.
        double w = Width(p.rcObject), h = Height(p.rcObject);
        // With a largest font of 12 so far, a picture higher than 36 leaves the run, while one of
        // exactly 36 stays. Without earlier text in this run only the width counts: in a box 400
        // wide, anything over 200 becomes a block.
        if ((m_dMaxFont > 0 && h > 3 * m_dMaxFont) || w > 0.5 * Width(m_box)) {
          p.nPlacement = MP_PLACE_BLOCK;
          return false;
        }
      }
      return true;
    default:
      return false;
  }
}

// Returns where the next item starts, counted from whichever of text or box reaches lower. With a
// bottom of 100 and a pending spacing of 8, an item's own spacing of 12 gives 112 and one of 5
// gives 108; a pending 0 gives 100 plus its own, and a pending -1 gives 100.
double CPieceBlockCore::Spacing(double own) const {
  double base = m_dBoxBottom, s = m_dBoxBottomMargin;
  if (m_dTextBottom > m_dBoxBottom) {
    base = m_dTextBottom;
    s = m_dTextSpacing;
  }
  if (std::fabs(s) <= kTolerance) return base + own;
  if (s > 0) return base + std::max(s, own);
  return base;
}

int CPieceBlockCore::Process(CPieceLayoutStore* out, bool newParagraph, bool countOnly) {
  if (!HasCallback() || !m_complex) return MP_STREAM_NOT_READY;
  m_out = out;
  m_bFloat = false;
  m_nFloatSide = 0;
  m_dTextBottom = m_dBoxBottom = 0;
  m_dTextSpacing = m_dBoxBottomMargin = m_flavour == kHTML ? 0 : -1.0;
  if (m_flavour == kStream) {
    double W = Width(m_bound), H = Height(m_bound);
    // Vertical text is laid out as if horizontal in a box with its sides exchanged: a bound 300
    // wide and 500 high becomes 500 by 300 at the origin. The matrix given to the enumerator
    // carries the turn back.
    m_box = m_direction == MP_DIRECTION_VERTICAL ? __MP_BOX{0, 0, H, W} : m_bound;
    out->SetTransformMatrix(MPLayoutMatrix(m_direction, W));
  }
  const __MP_BOX& b = m_box;
  // The negated comparisons also reject NaN. The extents are tested separately because two finite
  // edges can lie so far apart that their difference overflows to infinity.
  if (!Finite(b.dX0) || !Finite(b.dY0) || !Finite(b.dX1) || !Finite(b.dY1) ||
      !(b.dY1 > b.dY0) || !(b.dX1 > b.dX0) || !Finite(Width(b)) || !Finite(Height(b)))
    return MP_STREAM_NOT_READY;
  return Loop(newParagraph, countOnly, false, nullptr, nullptr);
}

int CPieceBlockCore::Measure(CPieceLayoutStore* out, bool newParagraph, double* narrow,
                             double* wide) {
  if (!HasCallback() || !m_complex) return MP_STREAM_NOT_READY;
  const __MP_BOX saved = m_box;
  m_out = out;
  m_bFloat = false;
  m_nFloatSide = 0;
  m_dTextBottom = m_dBoxBottom = 0;
  m_dTextSpacing = m_dBoxBottomMargin = m_flavour == kHTML ? 0 : -1.0;
  // The area is wide enough that ordinary lines do not break at its edge. The outputs start at
  // opposite extremes, so if nothing is laid out narrow stays 1e7 and wide stays 0; the result
  // code has to be checked before they are used.
  m_box = __MP_BOX{0, 0, 1e7, 1e7};
  *narrow = 1e7;
  *wide = 0;
  m_complex->SetWidthMeasuring(true);
  int r = Loop(newParagraph, false, true, narrow, wide);
  m_complex->SetWidthMeasuring(false);
  // The caller's area stays theirs: a measuring pass must not leave the next layout in a
  // box of the measuring size.
  m_box = saved;
  return r;
}

int CPieceBlockCore::Loop(bool newParagraph, bool countOnly, bool measuring, double* narrow,
                          double* wide) {
  int result = MP_STREAM_NOTHING;
  for (;;) {
    m_run.clear();
    // Counted afresh for each run, so a picture is compared only with text that precedes it in its
    // own run.
    m_dMaxFont = 0;
    bool held = false, broken = false;
    for (;;) {
      // Starts from defaults each time, so fields the callback does not fill cannot carry over
      // from the previous piece.
      m_piece = __MP_CONTENTPIECE();
      if (!m_pfnRead(m_pUserData, m_piece)) break;
      if (!CheckPiece(m_piece)) {
        broken = true;
        break;
      }
      if (TextLike(m_piece)) {
        m_run.push_back(m_piece);
        continue;
      }
      held = true;
      break;
    }
    bool chars = false;
    // A run of empty texts is not laid out. Past this test m_run has at least one piece, which the
    // layout methods need because they read m_run.front().
    for (const __MP_CONTENTPIECE& p : m_run) chars = chars || p.nPieceType != 0 || p.nTextLen > 0;
    if (chars) {
      int r;
      if (measuring) {
        r = ProcessNormalTextPiece(newParagraph, false);
        *narrow = std::min(*narrow, m_complex->NarrowestWidth());
        *wide = std::max(*wide, m_complex->WidestWidth());
      } else {
        r = m_bFloat ? ProcessAroundTextPiece(countOnly)
                     : ProcessNormalTextPiece(newParagraph, countOnly);
      }
      result = r;
      if (r == MP_STREAM_NOTHING || r == MP_STREAM_FULL) return r;
    }
    // What came before a broken piece is kept; the piece itself ends the call.
    if (broken) return MP_STREAM_NOT_READY;
    // The stream has ended. The result is that of the last run or box, or MP_STREAM_NOTHING if
    // none was laid out.
    if (!held) return result;
    const int kind = m_piece.nPieceType;
    if (kind == MP_PIECE_OBJECT || kind == MP_PIECE_IMAGE) {
      if (measuring) {
        // A box cannot be broken, so its full width with margins bounds both measures: 120 wide
        // with margins of 10 counts as 140 for narrow and wide alike.
        double v = Width(m_piece.rcObject) + m_piece.dMarginLeft + m_piece.dMarginRight;
        *narrow = std::min(*narrow, v);
        *wide = std::max(*wide, v);
        result = MP_STREAM_DONE;
      } else {
        result = ProcessBoxPiece(m_piece, countOnly);
      }
    } else if (m_flavour == kHTML && kind == 2) {
      // This kind only separates runs: reading continues even while result is still
      // MP_STREAM_NOTHING, which the test below would return.
      continue;
    }
    if (result != MP_STREAM_DONE) return result;
  }
}

int CPieceBlockCore::ProcessBoxPiece(const __MP_CONTENTPIECE& piece, bool countOnly) {
  double L = piece.dMarginLeft, R = piece.dMarginRight, T = piece.dMarginTop,
         B = piece.dMarginBottom;
  double w = Width(piece.rcObject), h = Height(piece.rcObject);
  int gravity = 0;
  if (m_flavour == kStream && m_direction == MP_DIRECTION_VERTICAL) {
    // The turned layout needs the margins turned as well. Left 10, top 20, right 30 and bottom 40
    // become left 20, top 30, right 40 and bottom 10, and a 100 by 50 box becomes 50 by 100.
    double l = L, r = R, t = T, b = B;
    L = t;
    T = r;
    R = b;
    B = l;
    std::swap(w, h);
    gravity = 3;
  }
  // The margin on the side the box is aligned to is dropped, so the box touches that edge of the
  // area.
  if (piece.nAlign == MP_ALIGN_RIGHT) R = 0;
  if (piece.nAlign == MP_ALIGN_LEFT) L = 0;
  const double W = Width(m_box), H = Height(m_box);
  const double top = Spacing(T);
  // Only an area that already holds something sends the box on to the next one. In an empty area
  // it is scaled down instead, since a fresh area would offer no more room.
  if (Placed() && top + h > H) return MP_STREAM_FULL;
  double hs = w > W - L - R ? (W - L - R) / w : 1.0;
  // The bottom margin counts here but not in the test above. In an area 500 high with top 300 and
  // margin 20, a box 190 high is not sent on, yet it shrinks to 180.
  double vs = h > H - top - B ? (H - top - B) / h : 1.0;
  // Margins that use up the space make a scale zero or negative, and there is nothing left to draw
  // into.
  if (!(hs > 0) || !(vs > 0)) return MP_STREAM_NO_ROOM;
  auto alignX = [&](double width, double* x0, double* x1) {
    switch (piece.nAlign) {
      case MP_ALIGN_RIGHT: *x0 = W - R - width; *x1 = W - R; break;
      case MP_ALIGN_CENTER: *x0 = L + (W - width - L - R) * 0.5; *x1 = *x0 + width; break;
      case MP_ALIGN_LEFT:
      case MP_ALIGN_JUSTIFY: *x0 = L; *x1 = L + width; break;
      default: *x0 = *x1 = 0; break;
    }
  };
  __MP_BOX r;
  if (hs == 1.0 && vs == 1.0) {
    r.dY0 = top;
    r.dY1 = top + h;
    alignX(w, &r.dX0, &r.dX1);
  } else if (hs > vs) {
    r.dY0 = top;
    r.dY1 = H - B;
    alignX(w * vs, &r.dX0, &r.dX1);
  } else {
    r.dX0 = L;
    r.dX1 = W - R;
    r.dY0 = top;
    r.dY1 = top + h * hs;
  }
  __MP_PIECEATOMINFO atom;
  atom.nTextPos = piece.nTextPos;
  atom.nAtomType = piece.nPieceType;
  atom.rcBox = r;
  atom.nGravity = gravity;
  m_out->AddAtomInfo(atom);
  m_out->SetAtomCount(m_out->AtomCount() + 1);
  if (!countOnly) {
    __MP_PIECELINEINFO line;
    line.nTextPos = piece.nTextPos;
    line.nAtomCount = 1;
    line.dStartPos = r.dX0 - L;
    line.dEndPos = r.dX1 + R;
    line.dTop = r.dY0 - T;
    line.dBottom = r.dY1 + B;
    // Taken before the line is appended, so it is the index that line will get; SetWrapCount uses
    // it later.
    m_floatLine = m_out->PieceLines().size();
    m_out->AddPieceLineInfo(line);
  } else {
    // No line exists when only counting; this index is beyond any line, which makes SetWrapCount
    // do nothing.
    m_floatLine = static_cast<size_t>(-1);
  }
  // The bottom excludes the margin, which is kept apart so that Spacing can weigh it against the
  // next item's own.
  m_dBoxBottom = r.dY1;
  m_dBoxBottomMargin = B;
  // A float aligned any other way has no clear side for text, so what follows it is laid out
  // below.
  m_bFloat = piece.nPlacement == MP_PLACE_FLOAT &&
             (piece.nAlign == MP_ALIGN_LEFT || piece.nAlign == MP_ALIGN_RIGHT);
  if (m_bFloat) {
    m_nFloatSide = piece.nAlign;
    // Left, top, right and bottom of the float with its margins, the edges that text beside it
    // keeps clear of.
    m_float[0] = r.dX0 - L;
    m_float[1] = r.dY0 - T;
    m_float[2] = r.dX1 + R;
    m_float[3] = r.dY1 + B;
  }
  return MP_STREAM_DONE;
}

// Applies the margins of the run's first piece, in HTML only. Margins that would leave no width
// are ignored together: 60 and 50 in a width of 100 give back the full 100.
__MP_BOX CPieceBlockCore::IndentedArea(double x0, double x1, double y0, double y1) const {
  const __MP_CONTENTPIECE& p = m_run.front();
  double L = p.dMarginLeft, R = p.dMarginRight;
  if (m_flavour == kHTML && L >= 0 && R >= 0 && L + R < x1 - x0) {
    x0 += L;
    x1 -= R;
  }
  return __MP_BOX{x0, y0, x1, y1};
}

void CPieceBlockCore::GiveArea(const __MP_BOX& area) {
  if (m_flavour == kStream) m_complex->SetTransformedBoundingBox(area);
  else m_complex->SetBoundingBox(area);
}

int CPieceBlockCore::ProcessNormalTextPiece(bool newParagraph, bool countOnly) {
  if (!m_complex) return MP_STREAM_NOT_READY;
  const __MP_CONTENTPIECE& P = m_run.front();
  __MP_BOX area;
  if (m_flavour == kStream) {
    double b = Spacing(P.font.dFontSize * P.dSpaceBefore);
    area = __MP_BOX{m_box.dX0, m_box.dY0 + b, m_box.dX1, m_box.dY1};
  } else {
    // Both margins are added: text ending at 100 with a bottom margin of 10, followed by a top
    // margin of 15, starts at 125.
    double a = std::max(m_dTextBottom + m_dTextSpacing, m_dBoxBottom + m_dBoxBottomMargin) +
               P.dMarginTop;
    area = IndentedArea(m_box.dX0, m_box.dX1, m_box.dY0 + a, m_box.dY1);
  }
  m_complex->SetMayContinue(true);
  m_complex->SetFirstArea(!Placed());
  // The caller's flag describes how the area begins, so it applies only while nothing is placed;
  // any later run starts a paragraph.
  return ProcessPageArea(area, Placed() ? true : newParagraph, countOnly, false);
}

int CPieceBlockCore::ProcessPageArea(const __MP_BOX& area, bool newParagraph, bool countOnly,
                                     bool strict) {
  // Overwritten only now because callers have just used the previous run's margin to compute the
  // area; setting it sooner would space this run by its own bottom margin.
  if (m_flavour == kHTML) m_dTextSpacing = m_run.front().dMarginBottom;
  if (!(area.dY0 < area.dY1) || !(area.dX0 < area.dX1) || !Finite(Height(area)))
    return Placed() ? MP_STREAM_FULL : MP_STREAM_NO_ROOM;
  GiveArea(area);
  return LayRun(area, newParagraph, countOnly, strict);
}

int CPieceBlockCore::LayRun(const __MP_BOX& area, bool newParagraph, bool countOnly,
                            bool strict) {
  __MP_INITIALSTATEPARA state;
  state.bNewParagraph = newParagraph;
  int r = m_complex->ProcessTextEx(m_run.data(), static_cast<int>(m_run.size()), state,
                                   countOnly, strict);
  if (r != MP_STREAM_DONE && r != MP_STREAM_FULL) {
    // Drops partial output, so a failed run adds nothing to m_out.
    if (m_complex->Enumerator()) m_complex->Enumerator()->EndEnum();
    // A strict run, the one beside a float, keeps MP_STREAM_NO_ROOM so that its caller can tell
    // that nothing fitted and move the text below.
    return r == MP_STREAM_NO_ROOM && Placed() && !strict ? MP_STREAM_FULL : r;
  }
  const double dx = area.dX0 - m_box.dX0, dy = area.dY0 - m_box.dY0;
  AppendRunOutput(dx, dy, countOnly);
  // Descent is negative below the baseline, hence the subtraction: baseline 90 with descent -3
  // puts the bottom at 93.
  m_dTextBottom = dy + m_complex->CurrentBaseline() - m_complex->CurrentDescent();
  if (m_flavour == kStream)
    m_dTextSpacing = r == MP_STREAM_DONE
                         ? m_complex->LargestHeight() * m_complex->ParagraphSpacing()
                         : -1.0;
  return r;
}

void CPieceBlockCore::AppendRunOutput(double dx, double dy, bool countOnly) {
  CComplexBlockLayoutEnumerator* en = m_complex->Enumerator();
  if (!en) return;
  m_out->SetAtomCount(m_out->AtomCount() + en->GetCharCount());
  // Lines number their atoms within this run; this offset turns that into an index in m_out.
  const size_t first = m_out->Atoms().size();
  if (countOnly) {
    // Blank records keep the atom list growing although no positions are worked out.
    for (size_t i = 0; i < en->Chars().size(); ++i) m_out->AddAtomInfo(__MP_PIECEATOMINFO());
    return;
  }
  // Each atom's position follows its own piece, so pieces need not be numbered without gaps;
  // a generated record (a hyphen) keeps the position of the character before it, as the
  // enumerators' cursor (MPLayoutCursor) keeps its offset.
  // A sparse run keeps a line's first atom, its objects and the atom after each: positions
  // in the text cannot be followed through the characters left out, and are not kept.
  const bool sparse = m_complex->SparseOutput();
  std::vector<int> used(m_run.size(), 0);
  int previous = m_run.empty() ? 0 : m_run.front().nTextPos;
  for (const __MP_COMPLEX_CHARINFO& c : en->Chars()) {
    if (sparse) {
      __MP_PIECEATOMINFO a;
      a.nAtomType = c.nKind;
      a.bVisible = c.bVisible;
      a.chCode = c.chCode;
      if (c.nKind == 0) {
        a.dX = c.dX + dx;
        a.dY = c.dY + dy;
      }
      a.rcBox = __MP_BOX{c.rcBox.dX0 + dx, c.rcBox.dY0 + dy, c.rcBox.dX1 + dx, c.rcBox.dY1 + dy};
      m_out->AddAtomInfo(a);
      continue;
    }
    __MP_PIECEATOMINFO a;
    if (MPIsGeneratedRecord(c)) {
      a.nTextPos = previous;
    } else if (c.nElement >= 0 && c.nElement < static_cast<int>(m_run.size())) {
      size_t e = static_cast<size_t>(c.nElement);
      // The n-th atom of a piece gets the piece's position plus n: a piece at 40 gives 40, 41, 42.
      a.nTextPos = m_run[e].nTextPos + used[e]++;
    }
    previous = a.nTextPos;
    a.nAtomType = c.nKind;
    a.bVisible = c.bVisible;
    a.chCode = c.chCode;
    if (c.nKind == 0) {
      a.dX = c.dX + dx;
      a.dY = c.dY + dy;
      a.nVertGlyph = c.nVertGlyph;
      a.dScale = c.dScale;
    }
    a.rcBox = __MP_BOX{c.rcBox.dX0 + dx, c.rcBox.dY0 + dy, c.rcBox.dX1 + dx, c.rcBox.dY1 + dy};
    a.nGravity = c.nGravity;
    a.nRotated = c.nOrientation;
    m_out->AddAtomInfo(a);
  }
  for (const __MP_LINEINFO& l : en->Lines()) {
    __MP_PIECELINEINFO pl;
    size_t at = first + static_cast<size_t>(std::max(l.nFirstChar, 0));
    pl.nTextPos = !sparse && at < m_out->Atoms().size() ? m_out->Atoms()[at].nTextPos
                                                        : m_run.front().nTextPos + l.nTextStart;
    pl.nAtomCount = l.nCharCount;
    pl.dStartPos = l.dStartPos + dx;
    pl.dEndPos = l.dEndPos + dx;
    pl.dTop = l.dBaseLine - l.dAscent + dy;
    pl.dBottom = l.dBaseLine - l.dDescent + dy;
    m_out->AddPieceLineInfo(pl);
  }
}

void CPieceBlockCore::SetWrapCount(size_t linesBefore, bool countOnly) {
  std::vector<__MP_PIECELINEINFO>& lines = m_out->MutablePieceLines();
  if (countOnly || m_floatLine >= lines.size() || linesBefore > lines.size()) return;
  // Adds rather than assigns, because several HTML paragraphs can flow beside one float: 3 lines
  // and then 4 make 7.
  lines[m_floatLine].nWrapCount += static_cast<int>(lines.size() - linesBefore);
}

int CPieceBlockCore::ProcessAroundTextPiece(bool countOnly) {
  if (!m_complex || m_nFloatSide > 1 || m_nFloatSide < 0) return MP_STREAM_NOT_READY;
  return m_flavour == kStream ? AroundStream(countOnly) : AroundHTML(countOnly);
}

int CPieceBlockCore::AroundStream(bool countOnly) {
  const __MP_BOX& box = m_box;
  // A float's top margin may reach above the area (the first item gets no spacing); the
  // text beside it starts inside the area all the same.
  const double top = std::max(m_float[1], box.dY0);
  // Side 1 has the text left of the float, the other side right of it; the area ends at the
  // float's bottom either way.
  __MP_BOX beside = m_nFloatSide == 1 ? __MP_BOX{box.dX0, top, m_float[0], m_float[3]}
                                      : __MP_BOX{m_float[2], top, box.dX1, m_float[3]};
  if (Width(beside) < kTolerance) {
    const __MP_CONTENTPIECE& P = m_run.front();
    double g = P.font.dFontSize * P.dSpaceBefore, m = m_dBoxBottomMargin;
    double y0 = m_dBoxBottom + (std::fabs(m) <= kTolerance ? g : m > 0 ? std::max(m, g) : 0);
    // The run went below the float: later runs stack below it, not from the float again.
    m_bFloat = false;
    return LayBelow(__MP_BOX{box.dX0, y0, box.dX1, box.dY1}, true, countOnly);
  }
  long chars = 0;
  size_t n = 0;
  int r = LayBesideFloat(beside, countOnly, &chars, &n);
  // The stream flavour sets one run beside a float; whatever comes next is stacked normally.
  m_bFloat = false;
  if (r == MP_STREAM_DONE) {
    SetWrapCount(n, countOnly);
    return r;
  }
  if (r != MP_STREAM_FULL && r != MP_STREAM_NO_ROOM) return r;
  bool newline = false;
  // The growth in the atom count is what fitted beside the float. Cutting it from m_run leaves
  // exactly the text that still has to go below.
  SkipProcessedAtoms(m_out->AtomCount() - chars, &newline);
  // Has to happen before LayBelow appends its lines, or those would be counted as wrapped too.
  SetWrapCount(n, countOnly);
  if (m_run.empty()) return MP_STREAM_DONE;
  const __MP_CONTENTPIECE& P = m_run.front();
  double y0;
  if (r == MP_STREAM_FULL) {
    // The paragraph goes on below, so the gap is that between its lines. Spacing 1.5 at size 12
    // adds 6; for spacing 1, or 0 and less, a largest height of 14 with ascent 9 and descent -3
    // adds 2.
    double s = P.dLineSpacing;
    if (std::fabs(s - 1) <= kTolerance || s <= 0)
      y0 = m_dTextBottom + m_complex->LargestHeight() -
           (m_complex->CurrentAscent() - m_complex->CurrentDescent());
    else
      y0 = m_dTextBottom + (s - 1) * P.font.dFontSize;
  } else {
    y0 = Spacing(P.font.dFontSize * P.dSpaceBefore);
  }
  // The full-width part must not start above the float's bottom, even if the text beside it ended
  // earlier.
  y0 = std::max(y0, m_float[3]);
  if (y0 >= box.dY1) return MP_STREAM_FULL;
  return LayBelow(__MP_BOX{box.dX0, y0, box.dX1, box.dY1}, newline, countOnly);
}

int CPieceBlockCore::AroundHTML(bool countOnly) {
  const __MP_BOX& box = m_box;
  const __MP_CONTENTPIECE& P = m_run.front();
  // m_float[1] doubles as the place where the next paragraph beside the float begins, so the
  // paragraph's top margin moves it down.
  m_float[1] += P.dMarginTop;
  if (m_float[1] >= m_float[3]) {
    m_bFloat = false;
    return LayBelow(IndentedArea(box.dX0, box.dX1, box.dY0 + m_float[1], box.dY1), true, countOnly);
  }
  __MP_BOX beside = m_nFloatSide == 1
                        ? IndentedArea(box.dX0, box.dX0 + m_float[0], box.dY0 + m_float[1],
                                       box.dY0 + m_float[3])
                        : IndentedArea(box.dX0 + m_float[2], box.dX1, box.dY0 + m_float[1],
                                       box.dY0 + m_float[3]);
  if (Width(beside) < kTolerance) {
    double y0 = std::max(m_dTextBottom + m_dTextSpacing, m_dBoxBottom + m_dBoxBottomMargin) +
                P.dMarginTop;
    m_bFloat = false;
    return LayBelow(IndentedArea(box.dX0, box.dX1, box.dY0 + y0, box.dY1), true, countOnly);
  }
  long chars = 0;
  size_t n = 0;
  int r = LayBesideFloat(beside, countOnly, &chars, &n);
  if (r == MP_STREAM_DONE) {
    SetWrapCount(n, countOnly);
    // A float reaching to 100 with a paragraph ending at 60 and a bottom margin of 10 leaves 70,
    // so the next run may still flow beside it. Once this reaches the float's bottom, the float is
    // finished.
    m_float[1] = m_dTextBottom + m_dTextSpacing;
    if (m_float[1] >= m_float[3]) m_bFloat = false;
    return r;
  }
  if (r != MP_STREAM_FULL && r != MP_STREAM_NO_ROOM) return r;
  bool newline = false;
  SkipProcessedAtoms(m_out->AtomCount() - chars, &newline);
  SetWrapCount(n, countOnly);
  if (m_run.empty()) return MP_STREAM_DONE;
  // No margin is added, because this is the rest of the same paragraph.
  double y0 = std::max(m_float[3], m_dTextBottom);
  m_bFloat = false;
  if (y0 >= Height(box)) return MP_STREAM_FULL;
  return LayBelow(IndentedArea(box.dX0, box.dX1, box.dY0 + y0, box.dY1), newline, countOnly);
}

int CPieceBlockCore::LayBesideFloat(const __MP_BOX& beside, bool countOnly, long* atoms,
                                    size_t* lines) {
  m_complex->SetMayContinue(false);
  m_complex->SetFirstArea(false);
  // Tells the complex processor how much room lies below the float. It is shared by later runs, so
  // the value is put back to -1 after the layout.
  m_complex->SetExtraHeight(m_box.dY1 - beside.dY1);
  *atoms = m_out->AtomCount();
  *lines = m_out->PieceLines().size();
  int r = ProcessPageArea(beside, true, countOnly, true);
  m_complex->SetExtraHeight(-1.0);
  return r;
}

int CPieceBlockCore::LayBelow(const __MP_BOX& area, bool newParagraph, bool countOnly) {
  // Undoes the false that LayBesideFloat leaves behind in the shared complex processor.
  m_complex->SetMayContinue(true);
  m_complex->SetFirstArea(false);
  return ProcessPageArea(area, newParagraph, countOnly, false);
}

// Removes n laid-out atoms from the front of m_run and reports whether the last one removed was a
// line break, which tells the caller if the remainder starts a new paragraph.
int CPieceBlockCore::SkipProcessedAtoms(long n, bool* endedWithNewline) {
  *endedWithNewline = false;
  while (n > 0 && !m_run.empty()) {
    __MP_CONTENTPIECE& p = m_run.front();
    switch (p.nPieceType) {
      case MP_PIECE_TEXT: {
        long len = p.nTextLen > 0 ? p.nTextLen : 0;
        if (n < len) {
          // Moves the start of the run's own copy of the piece: position 40 and length 10 with n 4
          // become position 44 and length 6. Since n is above 0, the character before the new
          // start can be read.
          p.pszText += n;
          p.nTextLen -= static_cast<int>(n);
          p.nTextPos += static_cast<int>(n);
          *endedWithNewline = p.pszText[-1] == L'\n';
          return MP_STREAM_DONE;
        }
        *endedWithNewline = len > 0 && p.pszText[len - 1] == L'\n';
        m_run.erase(m_run.begin());
        n -= len;
        break;
      }
      case MP_PIECE_RUBY:
      case MP_PIECE_HOR_IN_VER: {
        long size = GroupSize(p);
        *endedWithNewline = false;
        // These groups are not split: one goes as a whole even if n is smaller than its size,
        // which ends the loop.
        m_run.erase(m_run.begin());
        n -= size > 0 ? size : 0;
        break;
      }
      case MP_PIECE_COMBINED_LINES: {
        long size = GroupSize(p);
        *endedWithNewline = false;
        if (size > 0 && n < size) {
          // The group is reached by pointer, so this changes the caller's own structure; GroupSize
          // then counts only what remains.
          static_cast<__MP_COMBINELINESGROUP*>(p.pGroup)->nConsumed += static_cast<int>(n);
          p.nTextPos += static_cast<int>(n);
          return MP_STREAM_DONE;
        }
        m_run.erase(m_run.begin());
        n -= size > 0 ? size : 1;
        break;
      }
      default:
        *endedWithNewline = p.nPieceType == MP_PIECE_NEWLINE;
        m_run.erase(m_run.begin());
        --n;
        break;
    }
  }
  return MP_STREAM_DONE;
}
