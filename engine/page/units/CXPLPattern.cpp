// Pattern units: checks after parsing, the step and reflect accessors, and drawing: the cell
// is rendered once at the drawing scale into an off-screen image and the device tiles it.
//
// The cell image is sized from document units × zoom, both from outside bytes: a cell larger
// than kMaxCellPixels on a side is rendered smaller and the device scales it back up through
// the pattern matrix, so the tiling stays the same. A cell whose content reaches the pattern
// again (directly or through composite units) would recurse without end: the pattern joins
// the thread's draw stack that composite units share, and a repeat is skipped.
#include "engine/base/DKGeometry.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kMaxCellPixels = 4096;

}  // namespace

double CXPLPattern::GetXStep() const { return m_pXStep ? *m_pXStep : GetCellWidth(); }
double CXPLPattern::GetYStep() const { return m_pYStep ? *m_pYStep : GetCellHeight(); }

void CXPLPattern::SetXStep(double step) {
  if (!m_pXStep) m_pXStep = std::make_unique<double>(0);
  *m_pXStep = step;
}

void CXPLPattern::SetYStep(double step) {
  if (!m_pYStep) m_pYStep = std::make_unique<double>(0);
  *m_pYStep = step;
}

void CXPLPattern::SetReflectMethod(DK_REFLECTMETHOD_TYPE method) {
  m_nReflectMethod = method >= 0 && method <= 3 ? method : 0;
}

C5_WRAPMODE CXPLPattern::WrapModeOf(DK_REFLECTMETHOD_TYPE method) {
  switch (method) {
    case 1: return C5_WRAP_FLIPY;  // Row: every other row of cells mirrored top to bottom
    case 2: return C5_WRAP_FLIPX;  // Column: every other column mirrored left to right
    case 3: return C5_WRAP_FLIPXY;
    default: return 0;
  }
}

long CXPLPattern::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection || !collection->GetResource()) return DKR_INVALIDARG;
  if (!m_pCellContent) {
    CXPLGraphicUnit::PostParse(collection);
    return 0;
  }
  CXPLParserLogger* logger = GetLogger();
  auto fail = [&](long code) {
    if (logger) logger->AddError(code, static_cast<unsigned long>(GetID()));
    return code;
  };
  auto positive = [](double v) { return v > 0 && std::isfinite(v); };
  if (!positive(m_dWidth) || !positive(m_dHeight)) return fail(XPLR_PATTERN_SIZE);
  if ((m_pXStep && !positive(*m_pXStep)) || (m_pYStep && !positive(*m_pYStep)))
    return fail(XPLR_PATTERN_STEP);
  if (!positive(m_pCellContent->m_dCellWidth) || !positive(m_pCellContent->m_dCellHeight))
    return fail(XPLR_PATTERN_BADCELL);
  const long rc = m_pCellContent->UpdateGraphicUnits(collection->GetResource(), logger);
  if (rc != 0) return DKSiteCode(rc, XPLR_PATTERN_CELLS);
  CXPLGraphicUnit::PostParse(collection);
  return 0;
}

int CXPLPattern::CalcBoundary(CXPLDrawParam*, __DK_BOX& box) {
  box = __DK_BOX{0, 0, m_dWidth, m_dHeight};
  return 1;  // measured (a flag, not a result code)
}

void CXPLPattern::DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam*) {
  if (!device || !m_pCellContent) return;
  CXPLDrawStackGuard entry(this);
  if (entry.Refused()) {
    // Also in the document's own log, where a verifier looks.
    if (CXPLParserLogger* logger = GetLogger()) {
      wchar_t text[96];
      swprintf(text, sizeof text / sizeof text[0],
               L"Pattern object %d reaches itself through its cell; not drawn.",
               static_cast<int>(GetID()));
      logger->AddError(XPLR_PATTERN_BADCELL, text);
    }
    return;
  }

  double sx = 0, rotation = 0, skew = 0, sy = 0, tx = 0, ty = 0;
  AnalyzeMatrix(matrix, sx, rotation, skew, sy, tx, ty);
  const double ax = std::fabs(sx), ay = std::fabs(sy);
  const double cw = m_pCellContent->m_dCellWidth, ch = m_pCellContent->m_dCellHeight;
  double px = cw * ax, py = ch * ay;  // the cell in device pixels
  if (!std::isfinite(px) || !std::isfinite(py) || !(px > 0) || !(py > 0)) return;
  // Render scale: the drawing scale, shrunk where the cell would be too large.
  const double kx = px > kMaxCellPixels ? kMaxCellPixels / px : 1.0;
  const double ky = py > kMaxCellPixels ? kMaxCellPixels / py : 1.0;
  const double rx = ax * kx, ry = ay * ky;
  const int iw = static_cast<int>(std::ceil(cw * rx)), ih = static_cast<int>(std::ceil(ch * ry));
  if (iw < 1 || ih < 1) return;

  IDKOutputImage* cell = device->BeginDrawOnImage(iw, ih);
  if (!cell) return;
  {
    __DK_MATRIX scale;
    scale.a = static_cast<float>(rx);
    scale.d = static_cast<float>(ry);
    CContentDrawHelper helper(device, scale, cw, ch, GetAlpha());
    m_pCellContent->Draw(device, helper.GetMatrix(), nullptr, false, nullptr);
    helper.Flush();
  }
  device->EndDrawOnImage();

  const double xStep = m_pXStep ? rx * std::fabs(*m_pXStep) : cw * rx;
  const double yStep = m_pYStep ? ry * std::fabs(*m_pYStep) : ch * ry;
  const __DK_POS origin{rx * m_startPoint.x, ry * m_startPoint.y};
  const __DK_BOX area{0, 0, rx * m_dWidth, ry * m_dHeight};
  // The drawing matrix without the size of its scales, after undoing any shrink.
  __DK_MATRIX rest;
  CalcMatrix(sx < 0 ? -1 : 1, rotation, skew, sy < 0 ? -1 : 1, tx, ty, rest);
  __DK_MATRIX grow;
  grow.a = static_cast<float>(1 / kx);
  grow.d = static_cast<float>(1 / ky);
  __DK_MATRIX placed;
  MatrixMulpy(grow, rest, placed);
  device->OutputPattern(cell, xStep, yStep, origin, area, WrapModeOf(m_nReflectMethod), placed);
  device->DestroyImage(cell);
}
