/*
 * Turns walks over page references into flat public records. Each enumerator owns its walk:
 * MoveNext advances to a reference whose unit it accepts, and Current looks that reference up
 * again and copies from it, so nothing is cached between the two calls. Text, path and image
 * records get their placement from one shared helper. A text unit's runs are read through a second
 * enumerator, which borrows the reference's matrix and must not outlive it.
 */
#include "engine/page/text/CXEKEnumerators.h"

#include "engine/base/DKColor.h"
#include "engine/base/DKGeometry.h"
#include "engine/page/text/CTextUnit.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Clamping before the shift keeps an out-of-range channel from spilling into its neighbours: (255,
// 300, -5, 16) packs to 0xFFFF0010.
uint32_t XEKPackARGB(int32_t alpha, int32_t red, int32_t green, int32_t blue) {
  auto c = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return c(alpha) << 24 | c(red) << 16 | c(green) << 8 | c(blue);
}

namespace {

uint32_t Pack(const __DK_ARGBCOLOR& c) { return XEKPackARGB(c.alpha, c.red, c.green, c.blue); }

// The boundary is written only when the reference has one; the matrix and clip box are written
// every time.
void FillPlacement(CXPLGraphicRef* ref, __DK_BOX& boundary, __DK_MATRIX& matrix,
                   __DK_BOX& clipBox) {
  if (const __DK_BOX* box = ref->GetBoundary()) boundary = *box;
  matrix = ref->GetCTM();
  clipBox = ref->GetClipBox();
}

// The tolerance is absolute and covers the translation as well, so a shift of 0.5 already counts
// as a real matrix.
bool NearIdentity(const __DK_MATRIX& m) {
  const double kEps = 0.0001;
  return std::fabs(m.a - 1) < kEps && std::fabs(m.b) < kEps && std::fabs(m.c) < kEps &&
         std::fabs(m.d - 1) < kEps && std::fabs(m.e) < kEps && std::fabs(m.f) < kEps;
}

CXPLGraphicRef* CurrentWithUnit(CXPLGREnumerator* refs) {
  CXPLGraphicRef* ref = refs ? refs->Current() : nullptr;
  return ref && ref->GetGraphicUnitObj() ? ref : nullptr;
}

// Stops only on a reference that carries a unit. The MoveNext methods rely on this when they
// dereference the current reference and its unit without a check.
bool MoveToUnit(CXPLGREnumerator* refs) {
  if (!refs) return false;
  while (refs->MoveNext())
    if (CurrentWithUnit(refs)) return true;
  return false;
}

}  // namespace

// ---- References

CXEKGraphicRefEnumerator::CXEKGraphicRefEnumerator(std::unique_ptr<CXPLGREnumerator> refs)
    : m_pRefs(std::move(refs)) {}
CXEKGraphicRefEnumerator::~CXEKGraphicRefEnumerator() = default;

bool CXEKGraphicRefEnumerator::MoveNext() {
  if (!m_pRefs) return false;
  while (MoveToUnit(m_pRefs.get())) {
    const CXPLGraphicUnit* unit = m_pRefs->Current()->GetGraphicUnitObj();
    // The two filters widen each other when both are set: a unit then passes with either an
    // annotation or a custom object. With one filter set, only its own condition counts, and with
    // none every unit passes.
    if (m_bAnnotationsOnly) {
      if (unit->GetAnnotationObj()) return true;
      if (m_bCustomObjectsOnly && unit->GetCustomObjectCount() != 0) return true;
      continue;
    }
    if (m_bCustomObjectsOnly && unit->GetCustomObjectCount() == 0) continue;
    return true;
  }
  return false;
}

CXPLGraphicRef* CXEKGraphicRefEnumerator::Current() { return CurrentWithUnit(m_pRefs.get()); }

const __DK_MATRIX* CXEKGraphicRefEnumerator::CurrentCTM() {
  return m_pRefs ? m_pRefs->CurrentCTM() : nullptr;
}

bool CXEKGraphicRefEnumerator::GetTraverseCGU() const {
  return m_pRefs && m_pRefs->GetTraverseCGU();
}

void CXEKGraphicRefEnumerator::SetTraverseCGU(bool on) {
  if (m_pRefs) m_pRefs->SetTraverseCGU(on);
}

// ---- Runs of one text unit

CXEKTextCodeEnumerator::CXEKTextCodeEnumerator(std::unique_ptr<CXPLSingleTCEnum> runs,
                                               const __DK_MATRIX* matrix, int readDir)
    : m_pRuns(std::move(runs)), m_pMatrix(matrix), m_nReadDir(readDir) {}
CXEKTextCodeEnumerator::~CXEKTextCodeEnumerator() = default;

bool CXEKTextCodeEnumerator::MoveNext() { return m_pRuns && m_pRuns->MoveNext(); }

long CXEKTextCodeEnumerator::Current(__XEK_TEXTCODEINFO& info) {
  const XPLTextRun* run = m_pRuns ? m_pRuns->Current() : nullptr;
  if (!run) return 0;
  // Runs first because the box and ends it may have filled are replaced below with page values.
  run->FillPublicCopy(info);
  m_ends.clear();
  info.ends = nullptr;
  // An empty text counts as unmeasured here, so ends stays null instead of pointing at an empty
  // buffer.
  const bool measured = run->Measured() && !run->text.empty();
  if (!m_pMatrix || NearIdentity(*m_pMatrix)) {
    info.box = run->box;
    if (measured) m_ends = run->ends;
  } else {
    info.box = TransformBox2Bounding(*m_pMatrix, run->box);
    if (measured) {
      // Each end lies on the run's reading axis (x for rows, y for columns), taken through
      // the middle of the run's box; after the matrix the coordinate that counts is the one
      // along the direction the run now reads in on the page.
      const bool column = textrow::AxisGroup(m_nReadDir) == 1;
      const bool pageColumn =
          textrow::AxisGroup(textrow::PageDirection(*m_pMatrix, m_nReadDir)) == 1;
      const double midX = (run->box.x0 + run->box.x1) / 2, midY = (run->box.y0 + run->box.y1) / 2;
      m_ends.reserve(run->ends.size());
      // For a row with box 0..30 by 0..10 under a quarter turn (a = 0, b = 1, c = -1, d = 0), the
      // end 20 becomes the point (20, 5), which maps to (-5, 20). The run now reads down the page,
      // so 20, the y value, is kept.
      for (double end : run->ends) {
        __DK_POS p = column ? __DK_POS{midX, end} : __DK_POS{end, midY};
        TransformPos(*m_pMatrix, p);
        m_ends.push_back(pageColumn ? p.y : p.x);
      }
    }
  }
  if (measured) {
    // One value per text element, whatever the layout stored: a pass cut short repeats its
    // last end, so a reader walking the text never reads past the buffer.
    const double last = m_ends.empty() ? 0 : m_ends.back();
    // Five elements with ends 10, 20, 30 become 10, 20, 30, 30, 30. Surplus ends are cut off, and
    // a run with no ends at all gets zeros.
    m_ends.resize(run->text.size(), last);
    info.ends = m_ends.data();
  }
  return 1;  // filled (a flag, not a result code)
}

// ---- Text units

CXEKTextEnumerator::CXEKTextEnumerator(std::unique_ptr<CXPLGREnumerator> refs)
    : m_pRefs(std::move(refs)) {}
CXEKTextEnumerator::~CXEKTextEnumerator() = default;

bool CXEKTextEnumerator::MoveNext() {
  while (MoveToUnit(m_pRefs.get()))
    if (m_pRefs->Current()->GetGraphicUnitObj()->GetUnitType() == XEK_UNIT_TEXT) return true;
  return false;
}

long CXEKTextEnumerator::Current(__XEK_TEXTINFO& info) {
  CXPLGraphicRef* ref = CurrentWithUnit(m_pRefs.get());
  // The type is tested again because Current can be called when the walk does not stand on a text
  // unit, and the static_cast below depends on it.
  if (!ref || ref->GetGraphicUnitObj()->GetUnitType() != XEK_UNIT_TEXT) return 0;
  auto* text = static_cast<CXPLText*>(ref->GetGraphicUnitObj());
  FillPlacement(ref, info.boundary, info.matrix, info.clipBox);
  info.id = static_cast<int>(text->GetID());
  info.font = text->GetDKFont();
  info.fontSize = text->GetFontSize();
  info.stroke = text->GetStroke();
  info.fill = text->GetFill();
  info.readDirection = text->GetReadDir();
  info.charDirection = text->GetCharDir();
  if (const CXPLDrawParam* param = ref->m_pDrawParamObj) {
    __DK_ARGBCOLOR c;
    param->GetStrokeColor(c, false);
    info.strokeColor = Pack(c);
    param->GetFillColor(c, false);
    info.fillColor = Pack(c);
  }
  return 1;  // filled (a flag, not a result code)
}

IXEKTextCodeEnumerator* CXEKTextEnumerator::GetTCEnum() {
  CXPLGraphicRef* ref = CurrentWithUnit(m_pRefs.get());
  if (!ref || ref->GetGraphicUnitObj()->GetUnitType() != XEK_UNIT_TEXT) return nullptr;
  auto* text = static_cast<CXPLText*>(ref->GetGraphicUnitObj());
  auto runs = std::make_unique<CXPLSingleTCEnum>(text, text->GetTextCodeByIndex(0));
  // The address of the reference's matrix is passed on, not a copy. A failed allocation of the
  // enumerator itself gives null.
  return new (std::nothrow) CXEKTextCodeEnumerator(std::move(runs), &ref->GetCTM(),
                                                   text->GetReadDir());
}

// ---- Paths

CXEKPathEnumerator::CXEKPathEnumerator(std::unique_ptr<CXPLGREnumerator> refs)
    : m_pRefs(std::move(refs)) {}
CXEKPathEnumerator::~CXEKPathEnumerator() = default;

bool CXEKPathEnumerator::MoveNext() {
  while (MoveToUnit(m_pRefs.get()))
    if (m_pRefs->Current()->GetGraphicUnitObj()->GetUnitType() == XEK_UNIT_PATH) return true;
  return false;
}

long CXEKPathEnumerator::Current(__XEK_PATHINFO& info) {
  CXPLGraphicRef* ref = CurrentWithUnit(m_pRefs.get());
  if (!ref || ref->GetGraphicUnitObj()->GetUnitType() != XEK_UNIT_PATH) return 0;
  auto* path = static_cast<CXPLPath*>(ref->GetGraphicUnitObj());
  info.id = static_cast<int>(path->GetID());
  FillPlacement(ref, info.boundary, info.matrix, info.clipBox);
  // Without a draw parameter, join and cap become 0, while line width and colours keep what the
  // record held.
  info.lineJoin = info.lineCap = 0;
  if (const CXPLDrawParam* param = ref->m_pDrawParamObj) {
    info.lineWidth = param->GetLineWidth(false);
    __DK_ARGBCOLOR c;
    param->GetFillColor(c, false);
    info.fillColor = Pack(c);
    param->GetStrokeColor(c, false);
    info.strokeColor = Pack(c);
    info.lineJoin = param->GetLineJoin(false);
    info.lineCap = param->GetLineCap(false);
  }
  info.fill = path->GetFill();
  info.stroke = path->GetStroke();
  // Folds the rule to two values: 1 stays 1 and anything else, 0 included, becomes 2.
  info.fillRule = path->GetFillRule() == 1 ? 1 : 2;
  // Dropping the old array first lets a record be reused for the next path, and keeps the count
  // from describing an array that is gone.
  info.ops.reset();
  info.opCount = 0;
  const unsigned n = path->GetPathOpCount();
  if (n > 0) {
    info.ops.reset(new (std::nothrow) __XEK_PATHOP[n]);
    // The other fields are filled by now, with ops null and the count 0. This code is not 1
    // either, so callers should compare with 1 to know the record is complete.
    if (!info.ops) return DKR_OUTOFMEMORY;
    // The buffer has exactly the n elements counted above, so the path must not gain operations
    // between the two calls.
    path->GetAllPathOp(info.ops.get());
    info.opCount = static_cast<int>(n);
  }
  return 1;  // filled (a flag, not a result code)
}

long CXEKPathEnumerator::FreePathInfo(__XEK_PATHINFO& info) {
  info.ops.reset();
  info.opCount = 0;
  return 0;
}

// ---- Images

CXEKImageEnumerator::CXEKImageEnumerator(std::unique_ptr<CXPLGREnumerator> refs)
    : m_pRefs(std::move(refs)) {}
CXEKImageEnumerator::~CXEKImageEnumerator() = default;

bool CXEKImageEnumerator::MoveNext() {
  while (MoveToUnit(m_pRefs.get()))
    if (m_pRefs->Current()->GetGraphicUnitObj()->GetUnitType() == XEK_UNIT_IMAGE) return true;
  return false;
}

long CXEKImageEnumerator::Current(__XEK_IMAGEINFO& info) {
  CXPLGraphicRef* ref = CurrentWithUnit(m_pRefs.get());
  if (!ref || ref->GetGraphicUnitObj()->GetUnitType() != XEK_UNIT_IMAGE) return 0;
  auto* image = static_cast<CXPLImage*>(ref->GetGraphicUnitObj());
  // The id is the reference's here, whereas text and path records carry the unit's own.
  info.id = static_cast<int>(ref->GetID());
  info.unitWidth = image->GetImageUnitWidth();
  info.unitHeight = image->GetImageUnitHeight();
  FillPlacement(ref, info.boundary, info.matrix, info.clipBox);
  info.fileData = image->GetData() && image->GetData()->GetImageType() == 1;
  // Placement and size are already in the record at this point, even if the data call reports an
  // error.
  return image->GetImageData(info.imageData);
}

long CXEKImageEnumerator::FreeImageInfo(__XEK_IMAGEINFO& info) {
  CXPLImage::FreeImageData(info.imageData);
  // Cleared after the release so that the record keeps no pointer, length or name of data that is
  // gone.
  info.imageData.data = nullptr;
  info.imageData.length = 0;
  info.imageData.name[0] = 0;
  return 0;
}
