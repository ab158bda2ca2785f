// Laying a run out glyph by glyph. One pass serves drawing, measuring, outlines and glyph
// positions, so what is drawn is exactly what hit tests and boxes report. The pen starts at
// the run's point and moves along the reading direction by each glyph's advance: a fixed
// CharDistance, or the width table's or the font's advance plus CharSpace, kerning gaps and
// WordSpace. Font metrics are read at device scale (the drawing matrix's scale) and brought
// back to document units, so hinting at the drawn size decides the advances. The first pass
// over a run also stores its box and the end coordinate of every character.
#include "engine/page/text/CXPLText.h"

#include "engine/base/CDKRWLock.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/device/IDKOutputObjects.h"
#include "engine/page/text/CXPLTextRenderer.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

// The comparisons are strict, so a box that merely touches the clip's edge still counts as inside:
// a box ending at x 10 against a clip starting at x 10 is drawn.
bool Outside(const __DK_BOX& box, const __DK_BOX& clip) {
  return box.x1 < clip.x0 || box.x0 > clip.x1 || box.y1 < clip.y0 || box.y0 > clip.y1;
}

// What a drawing matrix gives the glyph metrics: its scale and skew as a font matrix, and the
// factors back to document units. Every run of a page is drawn or measured with one matrix,
// and taking it apart costs more than measuring a glyph: the last one is kept.
struct FontScale {
  // These four values are the cache key. The translation is left out because the metrics don't
  // depend on it, so runs under matrices that differ just in their move share an entry. The known
  // flag keeps the first call from matching an all-zero matrix by accident.
  float a = 0, b = 0, c = 0, d = 0;
  bool known = false;
  __DK_MATRIX fontMatrix;
  double sx = 1, sy = 1;
};

// The result refers to the thread's single slot, which a later call with another matrix
// overwrites, so copy what you need before calling again. Rotation is passed to the font matrix as
// 0, leaving scale and skew.
const FontScale& FontScaleOf(const __DK_MATRIX& matrix) {
  thread_local FontScale last;
  if (last.known && matrix.a == last.a && matrix.b == last.b && matrix.c == last.c &&
      matrix.d == last.d)
    return last;
  double msx, rotation, skew, msy, tx, ty;
  AnalyzeMatrix(matrix, msx, rotation, skew, msy, tx, ty);
  CalcMatrix(msx, 0, skew, msy, 0, 0, last.fontMatrix);
  // A scale of 2 gives a factor of 0.5. A scale near zero gives 1, which avoids the division and
  // leaves the metrics as they are.
  last.sx = std::abs(msx) > 1e-9 ? 1 / msx : 1;
  last.sy = std::abs(msy) > 1e-9 ? 1 / msy : 1;
  last.a = matrix.a;
  last.b = matrix.b;
  last.c = matrix.c;
  last.d = matrix.d;
  last.known = true;
  return last;
}

}  // namespace

// Lays out one run, and draws, measures or reports positions in the same loop. The callers hold
// the font engine's write lock, since this method takes none. A renderer is required unless
// measureOnly is set. On entry count is the room in positions, on return the number written;
// positions past the room are dropped while layout goes on.
void CXPLText::DrawTextCode(CXPLTextRenderer* renderer, XPLTextRun* run,
                            const __DK_MATRIX& matrix, bool measureOnly, bool vertical,
                            __DK_POS* positions, int* count) {
  CXPLParserContext* context = GetParserContext();
  CXPLFontEngineImpl* engine = context ? CXPLFontEngineImpl::Of(context) : nullptr;
  if (!run || !engine || (!renderer && !measureOnly)) return;
  auto docUnits = [&](double points) {
    return context ? context->FontSize2DocUnit(points) : points;
  };
  int written = 0;
  const int room = count ? *count : 0;
  const size_t n = run->text.size();
  const bool measuring = !run->Measured();
  // The ends array has one entry per character, and still one for an empty text, which the branch
  // below fills from the run's point.
  if (measuring) run->ends.assign(n ? n : 1, 0.0);
  if (n == 0) {
    if (measuring) {
      run->ends[0] = run->x;
      run->box = __DK_BOX{run->x, run->y, run->x, run->y};
    }
    if (count) *count = 0;
    return;
  }

  __DK_POS pen{run->x, run->y};
  double sx = 1, sy = 1;
  __DK_MATRIX fontMatrix;
  // With a width table, or a fixed distance in horizontal text, the font need not be asked at all.
  // Vertical text without a table still needs the bearings to place its glyphs, even when the
  // distance is fixed.
  bool needMetrics = !m_pWidthTable && (vertical || !run->hasCharDistance);
  bool scaled = false;
  // Deferred because a run that never needs font metrics should not pay for the matrix work. The
  // character rotation goes in front of the font matrix, so the engine measures the glyph already
  // turned.
  auto scaleOnce = [&] {
    if (scaled) return;
    scaled = true;
    const FontScale& scale = FontScaleOf(matrix);
    fontMatrix = scale.fontMatrix;
    if (m_nCharDirection != 0) MatrixMulpy(m_charRotation, fontMatrix, fontMatrix);
    sx = scale.sx;
    sy = scale.sy;
  };
  // A copy, because the engine is given the size in document units while m_font and m_dSize must
  // stay as they are.
  __DK_FONT font = m_font;
  font.m_dSize = docUnits(m_dSize);
  const double u = docUnits(m_dSize);

  size_t kern = 0;
  // Every gap in document units, also in a run whose fixed advance ignores the gaps: their
  // offsets still decide which of them read as spaces.
  for (XEK_TEXTKERNING& k : run->kernings) k.offset = FontUnitToDocUnit(k.value);
  bool boxStarted = false;
  const __XPL_GLYPHINFO plain;

  for (size_t i = 0; i < n; ++i) {
    const XPLTextRun::Element* element = nullptr;
    bool multi = false;
    if (!run->glyphTable.empty()) {
      // The table is indexed by character, so when it isn't empty it must be as long as the text.
      // The first character of a cluster holds its glyph count and the others hold 0: three
      // letters joined in one glyph read 1, 0, 0.
      element = &run->glyphTable[i];
      if (element->count == 0) {
        if (i == 0) {  // a run that opens inside a cluster is neither drawn nor measured
          if (measuring) run->ends.clear();
          if (count) *count = 0;
          return;
        }
        // A later character of a cluster has no extent of its own: it repeats the end of the one
        // before it, and the pen stays put.
        if (measuring) run->ends[i] = run->ends[i - 1];
        continue;
      }
      multi = i + 1 < n && run->glyphTable[i + 1].count == 0;
      // A cluster's advance comes from the font, as a table width or fixed distance applies to
      // single characters. Once set, the flag stays on for the rest of the run.
      if (multi) needMetrics = true;
    }
    // Surrogate pairs (where a text carries them) are one character.
    unsigned long code = static_cast<unsigned long>(run->text[i]);
    size_t last = i;
    // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and last then points at the
    // trail unit. A high surrogate followed by something else is treated as a character by itself;
    // one at the very end of the text stops the loop.
    if (code >= 0xD800 && code < 0xDC00) {
      if (i + 1 >= n) break;
      const unsigned long trail = static_cast<unsigned long>(run->text[i + 1]);
      if (trail >= 0xDC00 && trail < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (trail - 0xDC00);
        last = i + 1;
      }
    }
    if (needMetrics) {
      scaleOnce();
      engine->LoadFont(font);
    }
    const int glyphs = element ? element->count : 1;
    for (int g = 0; g < glyphs; ++g) {
      // If the element lists fewer glyphs than its count, the default glyph info stands in for the
      // rest, so the list is not read past its end.
      const __XPL_GLYPHINFO& glyph =
          element && g < static_cast<int>(element->glyphs.size()) ? element->glyphs[g] : plain;
      __XPL_GLYPHMETRICS m;
      if (needMetrics) {
        long rc;
        if (glyph.index != 0) {
          rc = vertical ? engine->GetGlyphMetrics(font, glyph.index, fontMatrix, true, m)
                        : engine->GetGlyphWidth(font, glyph.index, fontMatrix, false, m);
        } else {
          rc = vertical ? engine->GetCharMetrics(font, code, fontMatrix, true, m)
                        : engine->GetCharWidth(font, code, fontMatrix, false, m);
        }
        // Failed metrics are replaced by default ones, so the run goes on without using a
        // half-filled result.
        if (rc != 0) m = __XPL_GLYPHMETRICS();
        // Metrics arrive at the drawn size: under a scale of 4, an advance of 22 becomes 5.5
        // document units. Horizontal values use sx and vertical ones sy, as the two scales may
        // differ.
        m.width *= sx;
        m.horiBearingX *= sx;
        m.horiAdvance *= sx;
        m.vertBearingX *= sx;
        m.height *= sy;
        m.horiBearingY *= sy;
        m.vertBearingY *= sy;
        m.vertAdvance *= sy;
      }
      double hadv = 0, vadv = 0;
      if (!run->hasCharDistance || multi) {
        if (m_pWidthTable && !multi) {
          if (vertical) {
            double advance = 0, ox = 0, oy = 0;
            m_pWidthTable->GetCharWidthV(code, m_dSize, advance, ox, oy);
            m = __XPL_GLYPHMETRICS();
            hadv = vadv = docUnits(advance);
            // The table's origin offset is stored negated in two bearings so that the placement
            // code below needs no special case: for a difference of 90 it works out to b = ox and
            // h = oy.
            m.vertBearingX = -docUnits(ox);
            m.horiBearingY = -docUnits(oy);
          } else {
            hadv = docUnits(m_pWidthTable->GetCharWidthH(code, m_dSize));
            vadv = m.vertAdvance;
          }
        } else {
          hadv = m.horiAdvance;
          vadv = m.vertAdvance;
        }
      } else {
        hadv = vadv = run->charDistance;
      }
      // Taken before spacing, kerning and glyph adjustments are added, so a character's box and
      // stored end leave out the gap that follows it.
      const double boxAdvance = hadv;
      if (!run->hasCharDistance) {
        hadv += run->charSpace;
        vadv += run->charSpace;
        // Kernings must be sorted by position, because the cursor moves forward and never back. A
        // position counts the characters before the gap: 2 means after the second character, when
        // last is 1. The test on g adds the gap once even if the character has several glyphs.
        if (kern < run->kernings.size()) {
          if (run->kernings[kern].position == last + 1 && g == 0) {
            hadv += run->kernings[kern].offset;
            vadv += run->kernings[kern].offset;
          }
          if (run->kernings[kern].position <= last + 1) ++kern;
        }
        if (code == 0x20) {
          hadv += run->wordSpace;
          vadv += run->wordSpace;
        }
      }
      // The glyph's own advance is a correction in thousandths of the font size: 120 at size 10
      // adds 1.2 points, then converted. It also applies on top of a fixed character distance.
      if (std::abs(glyph.advance) >= 0.0001) {
        const double adjust = docUnits(glyph.advance * 0.001 * m_dSize);
        hadv += adjust;
        vadv += adjust;
      }

      // b and h are the offsets from the pen to the glyph's origin, along and across the
      // character's own baseline. They depend on the angle between reading and character
      // direction: upright characters read at 180 get b = hadv, which puts the origin a full
      // advance left of the pen.
      double b = 0, h = 0;
      switch ((m_nReadDirection - m_nCharDirection + 360) % 360) {
        case 90:
          b = m.horiBearingX - m.vertBearingX;
          h = -m.vertBearingY - m.horiBearingY;
          break;
        case 180: b = hadv; break;
        case 270:
          b = m.horiBearingX - m.vertBearingX;
          h = vadv - m.vertBearingY - m.horiBearingY;
          break;
        default: break;
      }
      __DK_POS origin;
      switch (m_nCharDirection) {
        case 90: origin = {pen.x + h, pen.y - b}; break;
        case 180: origin = {pen.x + b, pen.y + h}; break;
        case 270: origin = {pen.x - h, pen.y + b}; break;
        default: origin = {pen.x - b, pen.y - h}; break;
      }
      // Offsets are thousandths of the font size too. The y offset is negated because y grows
      // downwards here: 100 at size 10 lifts the glyph by 1 point. The offset moves the drawn
      // glyph and leaves the pen alone.
      const double dx = std::abs(glyph.xOffset) < 0.0001 ? 0 : docUnits(glyph.xOffset * 0.001 * m_dSize);
      const double dy = std::abs(glyph.yOffset) < 0.0001 ? 0 : docUnits(glyph.yOffset * -0.001 * m_dSize);
      switch (m_nReadDirection) {
        case 90: origin.x -= dy, origin.y += dx; break;
        case 180: origin.x -= dx, origin.y -= dy; break;
        case 270: origin.x += dy, origin.y -= dx; break;
        default: origin.x += dx, origin.y += dy; break;
      }
      if (!measureOnly) renderer->DrawChar(origin, code, glyph, vertical);
      if (positions && written < room) positions[written++] = origin;

      // Boxes use a nominal height and not the glyph's ink: with u = 10 and the pen at y 100, an
      // upright character spans 90.5 to 103. The first glyph stands for the whole cluster.
      if (measuring && g == 0) {
        const double x = pen.x, y = pen.y, a = boxAdvance;
        __DK_BOX box;
        switch (m_nCharDirection) {
          case 90: box = {x - 0.3 * u, y, x + 0.95 * u, y + a}; break;
          case 180: box = {x - a, y - 0.3 * u, x, y + 0.95 * u}; break;
          case 270: box = {x - 0.95 * u, y - a, x + 0.3 * u, y}; break;
          default: box = {x, y - 0.95 * u, x + a, y + 0.3 * u}; break;
        }
        double end;
        // The end is the box's far edge in reading direction, so it is a y value when reading at
        // 90 or 270 and falls along the run at 180 and 270.
        switch (m_nReadDirection) {
          case 90: end = box.y1; break;
          case 180: end = box.x0; break;
          case 270: end = box.y0; break;
          default: end = box.x1; break;
        }
        for (size_t k = i; k <= last; ++k) run->ends[k] = end;
        run->box = boxStarted ? GetBoxBounds(run->box, box) : box;
        boxStarted = true;
      }
      // Picks the advance that matches how the character lies to the reading axis. Upright
      // characters read across use hadv and read downwards vadv; for turned characters it is the
      // other way round, so a character turned by 90 and read at 90 uses hadv.
      const bool upright = m_nCharDirection == 0 || m_nCharDirection == 180;
      const double step = upright ? (m_nReadDirection == 0 || m_nReadDirection == 180 ? hadv : vadv)
                                  : (m_nReadDirection == 0 || m_nReadDirection == 180 ? vadv : hadv);
      switch (m_nReadDirection) {
        case 90: pen.y += step; break;
        case 180: pen.x -= step; break;
        case 270: pen.y -= step; break;
        default: pen.x += step; break;
      }
    }
    i = last;
  }

  if (measuring) {
    NormalizeBox(run->box);
    const bool across = m_nReadDirection == 0 || m_nReadDirection == 180;
    const double extent = across ? run->box.x1 - run->box.x0 : run->box.y1 - run->box.y0;
    const double mean = extent / static_cast<double>(n);
    // A gap wider than 0.35 of the mean character extent reads as a space. Ten characters over 60
    // units have a mean of 6, so an offset above 2.1 counts.
    for (XEK_TEXTKERNING& k : run->kernings) k.space = k.offset > 0.35 * mean;
  }
  if (count) *count = written;
}

void CXPLText::DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param) {
  CXPLParserContext* context = GetParserContext();
  CXPLFontEngineImpl* engine = context ? CXPLFontEngineImpl::Of(context) : nullptr;
  if (!engine) return;
  CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return;
  // Invisible text, or text with neither stroke nor fill, still goes through layout, so its runs
  // get boxes and ends although nothing is drawn.
  const bool measureOnly = !device || m_bInvisible || !(m_bStroke || m_bFill);
  const bool vertical = IsVertical();
  // Declared before the renderer, which keeps a pointer to it, so the config outlives its user.
  CXPLTextRenderConfig config(this);
  std::unique_ptr<CXPLTextRenderer> renderer;
  std::unique_ptr<IDKOutputPath> path;
  __DK_BOX clip;
  if (!measureOnly) {
    __DK_COLOR black;
    black.type = 2;
    black.quad.alpha = 255;
    const __DK_COLOR* fill = &black;
    const __DK_COLOR* stroke = &black;
    double width = 0, miter = 0;
    DK_LINEJOIN_TYPE join = 0;
    DK_LINECAP_TYPE cap = 0;
    const __XPL_DASH* dash = nullptr;
    if (param) {
      fill = param->GetPFillColor();
      stroke = param->GetPStrokeColor();
      width = param->GetLineWidth(false);
      join = param->GetLineJoin(false);
      cap = param->GetLineCap(false);
      miter = param->GetMiterLimit(false);
      dash = param->GetPDashStyle();
      // A missing colour switches that part off for this drawing, in the config alone; the text's
      // own flags stay unchanged. Without a param both colours default to opaque black.
      if (!fill) config.fill = false;
      if (!stroke) config.stroke = false;
    }
    XPLUpdateDrawParam(device->GetCurBrush(), device->GetCurPen(), fill, stroke, m_fAlpha,
                       GetAbsMatrixScaleX(matrix), width, join, dash, cap, miter);
    engine->LoadFont(config.font);
    const bool outline = m_bStroke || device->PreferOutputTextAsPath() ||
                         CXPLTextRenderer::PreferOutputAsPath(matrix, config.font.m_dSize);
    if (outline) {
      path.reset(device->CreatePath(nullptr));
      if (!path) return;
      renderer.reset(new (std::nothrow)
                         CXPLTextPathRenderer(&config, matrix, device, path.get(), true));
    } else {
      renderer.reset(new (std::nothrow) CXPLTextBitmapRenderer(&config, matrix, device));
    }
    if (!renderer) return;
    clip = device->GetCurrentClipBounds();
  }
  for (const auto& run : m_runs) {
    // A run can be skipped only once its box is known, so an unmeasured run is laid out even when
    // it lies outside the clip. The box is mapped first because the clip is compared in device
    // coordinates.
    if (!measureOnly && run->Measured() &&
        Outside(TransformBox2Bounding(matrix, run->box), clip))
      continue;
    DrawTextCode(renderer.get(), run.get(), matrix, measureOnly, vertical, nullptr, nullptr);
  }
}

void CXPLText::MeasureAll() { DoDraw(nullptr, __DK_MATRIX(), nullptr); }

void CXPLText::ReCalcTextBoundary() {
  // One lock for every run: a reflowed page's text holds a run a character.
  CXPLParserContext* context = GetParserContext();
  CXPLFontEngineImpl* engine = context ? CXPLFontEngineImpl::Of(context) : nullptr;
  if (!engine) return;
  CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return;
  const bool vertical = IsVertical();
  for (const auto& run : m_runs) {
    if (!run) continue;
    // Emptying the ends is what makes the layout pass measure the run again; its old box is then
    // replaced, not extended.
    run->ends.clear();
    DrawTextCode(nullptr, run.get(), __DK_MATRIX(), true, vertical, nullptr, nullptr);
  }
}

// Takes the engine's lock for this one run. For a whole text use ReCalcTextBoundary, which locks
// once.
void CXPLText::ReCalcTextCodeBoundary(XPLTextRun* run) {
  CXPLParserContext* context = GetParserContext();
  CXPLFontEngineImpl* engine = context ? CXPLFontEngineImpl::Of(context) : nullptr;
  if (!engine || !run) return;
  CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return;
  run->ends.clear();
  DrawTextCode(nullptr, run, __DK_MATRIX(), true, IsVertical(), nullptr, nullptr);
}

// Collects the outlines of all runs in one path, with the matrix already applied to the
// coordinates. The renderer gets no device and does not reset between glyphs, so the outlines add
// up and nothing is output.
long CXPLText::CreatePath(IDKOutputPath* path, const __DK_MATRIX& matrix) {
  if (!path || m_runs.empty()) return DKR_FAILED;
  CXPLParserContext* context = GetParserContext();
  CXPLFontEngineImpl* engine = context ? CXPLFontEngineImpl::Of(context) : nullptr;
  if (!engine) return DKR_FAILED;
  CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_FAILED;
  CXPLTextRenderConfig config(this);
  engine->LoadFont(config.font);
  CXPLTextPathRenderer renderer(&config, matrix, nullptr, path, false);
  path->Reset();
  for (const auto& run : m_runs) {
    path->StartSubPath();
    DrawTextCode(&renderer, run.get(), matrix, false, IsVertical(), nullptr, nullptr);
    path->CloseSubPath();
  }
  return 0;
}

long CXPLText::GetTextCodeGlyphPositions(int index, __DK_POS*& positions, int& count) {
  return GetTextCodeGlyphPositions(index, __DK_MATRIX(), positions, count);
}

// The array passes to the caller, who must release it with delete[]. That holds for count 0 as
// well: when the engine or its lock isn't available, the call still returns 0 with an allocated
// array. The matrix affects the metrics' scale, while positions stay in document units.
long CXPLText::GetTextCodeGlyphPositions(int index, const __DK_MATRIX& matrix,
                                         __DK_POS*& positions, int& count) {
  positions = nullptr;
  count = 0;
  XPLTextRun* run = GetTextCodeByIndex(index);
  if (!run) return DKR_INVALIDARG;
  long glyphs = 0;
  // An upper bound: a surrogate pair reserves two places and fills one, so count can end up below
  // the allocated size.
  if (run->glyphTable.empty()) glyphs = static_cast<long>(run->text.size());
  for (const XPLTextRun::Element& e : run->glyphTable) glyphs += e.count;
  if (glyphs <= 0) return DKR_FAILED;
  positions = new (std::nothrow) __DK_POS[glyphs];
  if (!positions) return DKR_OUTOFMEMORY;
  int room = static_cast<int>(glyphs);
  CXPLParserContext* context = GetParserContext();
  CXPLFontEngineImpl* engine = context ? CXPLFontEngineImpl::Of(context) : nullptr;
  if (engine) {
    CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
    if (!lock.Failed()) DrawTextCode(nullptr, run, matrix, true, IsVertical(), positions, &room);
    else room = 0;
  } else {
    room = 0;
  }
  count = room;
  return 0;
}
