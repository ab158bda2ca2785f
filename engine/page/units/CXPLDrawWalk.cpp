// The draw walk below the page: content, layers, blocks and references, with lazy clips,
// culling against the device clip and the measuring of references.
#include "engine/base/DKGeometry.h"
#include "engine/base/DKLog.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The tolerance is absolute, so 1.00005 passes for 1. A NaN, or two equal infinities, compares as
// different, because the difference is then NaN.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-4; }

bool SameBox(const __DK_BOX& a, const __DK_BOX& b) {
  return Near(a.x0, b.x0) && Near(a.y0, b.y0) && Near(a.x1, b.x1) && Near(a.y1, b.y1);
}

bool SameMatrix(const __DK_MATRIX& a, const __DK_MATRIX& b) {
  return Near(a.a, b.a) && Near(a.b, b.b) && Near(a.c, b.c) && Near(a.d, b.d) &&
         Near(a.e, b.e) && Near(a.f, b.f);
}

// Edges count: a box ending at x = 10 overlaps one starting at 10, so the intersection taken
// afterwards can have zero width or height.
bool Overlaps(const __DK_BOX& b, const __DK_BOX& v) {
  return b.x1 >= v.x0 && b.x0 <= v.x1 && b.y1 >= v.y0 && b.y0 <= v.y1;
}

bool FiniteBox(const __DK_BOX& b) {
  return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) &&
         std::isfinite(b.y1);
}

/// A point or an inverted box (the no-clip box among them) covers nothing.
__DK_BOX Box4(double x0, double y0, double x1, double y1) {
  __DK_BOX b;
  b.x0 = x0;
  b.y0 = y0;
  b.x1 = x1;
  b.y1 = y1;
  return b;
}

// A box that is flat in one direction only is not empty. A vertical line with x0 = x1 = 5 and y
// from 0 to 10 still widens a block's bounds.
bool EmptyBox(const __DK_BOX& b) {
  return b.x1 < b.x0 || b.y1 < b.y0 || (b.x0 == b.x1 && b.y0 == b.y1);
}

bool IsIdentity(const __DK_MATRIX& m) {
  return Near(m.a, 1) && Near(m.d, 1) && Near(m.b, 0) && Near(m.c, 0) && Near(m.e, 0) &&
         Near(m.f, 0);
}

}  // namespace

// This inverted box is the marker for "no bounds known". Callers recognise it with SameBox against
// a fresh copy, so its values must stay the same for all of them.
__DK_BOX XPLNoClipBox() {
  __DK_BOX b;
  b.x1 = -1;
  b.y1 = -1;
  return b;
}

// Measures the unit in its own coordinates and carries the box through the area's matrix. An
// unbound unit, a type other than text or path, a failed measurement and a non-finite result all
// end in the no-clip box, so callers have one case to test.
__DK_BOX GetAreaBoundary(const __XPL_CLIPAREA& area) {
  auto* unit = dynamic_cast<CXPLGraphicUnit*>(area.m_pUnit);
  if (!unit) return XPLNoClipBox();
  const XEK_UNIT_TYPE type = unit->GetUnitType();
  if (type != XEK_UNIT_TEXT && type != XEK_UNIT_PATH) return XPLNoClipBox();
  __DK_BOX box;
  if (unit->CalcBoundary(area.m_pDrawParamObj, box) != 1) return XPLNoClipBox();
  const __DK_BOX out = TransformBox2Bounding(area.m_matrix, box);
  return FiniteBox(out) ? out : XPLNoClipBox();
}

// Areas are compared pairwise in order: matrices within the tolerance, units and draw parameters
// by address. Two clips therefore match only when bound to the same objects, and two clips without
// areas match.
bool CXPLClip::IsSame(const CXPLClip* other) const {
  if (!other) return false;
  if (m_pAreas.size() != other->m_pAreas.size()) return false;
  for (size_t i = 0; i < m_pAreas.size(); ++i) {
    const __XPL_CLIPAREA& a = m_pAreas[i];
    const __XPL_CLIPAREA& b = other->m_pAreas[i];
    if (!SameMatrix(a.m_matrix, b.m_matrix) || a.m_pUnit != b.m_pUnit ||
        a.m_pDrawParamObj != b.m_pDrawParamObj)
      return false;
  }
  return true;
}

// The areas of one clip add up, so their boxes are united. An area without bounds is left out
// rather than making the whole clip unbounded; if none has bounds, the no-clip box comes back.
__DK_BOX CXPLClip::GetBoundary() const {
  const __DK_BOX none = XPLNoClipBox();
  bool any = false;
  __DK_BOX out = none;
  for (const __XPL_CLIPAREA& area : m_pAreas) {
    const __DK_BOX b = GetAreaBoundary(area);
    if (SameBox(b, none)) continue;
    out = any ? GetBoxBounds(out, b) : b;
    any = true;
  }
  return out;
}

// Text is reached through these two replaceable hooks. With the defaults a text reports neither
// fill nor stroke, so CreateSubPath returns an empty path for a text area before it would ask for
// an outline.
bool (*XPLTextPaintFlags)(const CXPLBaseUnit*, bool&, bool&) = [](const CXPLBaseUnit*, bool&,
                                                                   bool&) { return false; };
long (*XPLTextCreatePath)(CXPLBaseUnit*, IDKOutputPath*, const __DK_MATRIX&) =
    [](CXPLBaseUnit*, IDKOutputPath*, const __DK_MATRIX&) { return long{DKR_FAILED}; };

namespace {

/// Which of fill and stroke the area's unit paints; false for a unit that is neither a path
/// nor a text.
bool UnitPaints(const CXPLBaseUnit* unit, bool& fill, bool& stroke) {
  fill = stroke = false;
  if (!unit) return false;
  if (unit->GetUnitType() == XEK_UNIT_PATH) {
    const auto* path = static_cast<const CXPLPath*>(unit);
    fill = path->GetFill();
    stroke = path->GetStroke();
    return true;
  }
  if (unit->GetUnitType() == XEK_UNIT_TEXT) return XPLTextPaintFlags(unit, fill, stroke);
  return false;
}

}  // namespace

// The caller owns the result. Null means there is no device, area, bound unit or path object; an
// area that paints neither fill nor stroke gives an empty path instead, which contributes no shape
// but is still used for clipping.
IDKOutputPath* CXPLClip::CreateSubPath(unsigned int index, ICPKOutputSystem* device,
                                       const __DK_MATRIX& matrix) const {
  if (!device || index >= m_pAreas.size()) return nullptr;
  const __XPL_CLIPAREA& area = m_pAreas[index];
  if (!area.m_pUnit) return nullptr;
  std::unique_ptr<IDKOutputPath> path(device->CreatePath(nullptr));
  if (!path) return nullptr;
  bool fill = false, stroke = false;
  // The result can be ignored because both flags are cleared on entry: a unit that is neither path
  // nor text leaves them false and takes the empty-path exit.
  UnitPaints(area.m_pUnit, fill, stroke);
  if (!fill && !stroke) return path.release();

  __DK_MATRIX m = matrix;
  // The area's matrix is applied first and the caller's second, taking the unit from its own
  // coordinates through the clip's space to the device.
  if (!IsIdentity(area.m_matrix)) MatrixMulpy(area.m_matrix, matrix, m);
  // Must run before GetCurPen below, since the outline is widened with the pen the device holds
  // then. The flags are tested again afterwards.
  XPLApplyDrawParam(device, area.m_pDrawParamObj, 1.0f, m, fill, stroke);
  if (!fill && !stroke) return path.release();
  if (area.m_pUnit->GetUnitType() == XEK_UNIT_PATH) {
    static_cast<const CXPLPath*>(area.m_pUnit)->CreatePath(path.get(), m);
    if (fill) path->AlignToIntForRectPath();
  } else {
    XPLTextCreatePath(area.m_pUnit, path.get(), m);
  }
  IDKOutputPen* pen = device->GetCurPen();
  if (stroke && pen) {
    // Widening replaces an outline by the band the pen covers. With fill and stroke the band is
    // therefore made on a clone and added, keeping the interior: a 10 wide box with a pen of 2
    // covers -1 to 11. With stroke alone only the bands -1 to 1 and 9 to 11 remain.
    if (fill) {
      std::unique_ptr<IDKOutputPath> clone(path->Clone());
      if (clone) {
        clone->Widen(pen);
        path->AddPath(clone.get(), false);
      }
    } else {
      path->Widen(pen);
    }
  }
  return path.release();
}

// The caller owns the region, which is the union of the sub-paths of all areas that yield one.
IDKOutputRegion* CXPLClip::CreateClipRegion(ICPKOutputSystem* device,
                                            const __DK_MATRIX& matrix) const {
  if (!device || m_pAreas.empty()) return nullptr;
  IDKOutputRegion* region = device->CreateRegion();
  if (!region) return nullptr;
  // Cut down to the default box before the unions, so the result is built from the areas and not
  // from whatever extent a new region starts with.
  region->Intersect(__DK_BOX());
  for (unsigned int i = 0; i < m_pAreas.size(); ++i) {
    std::unique_ptr<IDKOutputPath> path(CreateSubPath(i, device, matrix));
    if (path) region->Union(path.get());
  }
  return region;
}

void CXPLClip::ClipToDevice(ICPKOutputSystem* device, const __DK_MATRIX& matrix) const {
  if (!device || m_pAreas.empty()) return;
  // A single area can clip by its path directly. Several need a region, because applying their
  // paths one after another would keep the part they share instead of their sum.
  if (m_pAreas.size() == 1) {
    std::unique_ptr<IDKOutputPath> path(CreateSubPath(0, device, matrix));
    if (path) device->ClipPath(path.get(), 1);
    return;
  }
  std::unique_ptr<IDKOutputRegion> region(CreateClipRegion(device, matrix));
  if (region) device->ClipRegion(region.get(), 1);
}

bool CXPLGraphicRef::HasFiniteMatrix() const {
  const float v[] = {m_matrix.a, m_matrix.b, m_matrix.c, m_matrix.d, m_matrix.e, m_matrix.f};
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

// Successive clips narrow each other, so their boxes are intersected: 0 to 10 and 5 to 20 leave 5
// to 10. Clips without bounds do not take part. The no-clip box answers both for clips that do not
// meet and for a reference where no clip has bounds.
__DK_BOX CXPLGraphicRef::GetClipBox() const {
  const __DK_BOX none = XPLNoClipBox();
  bool started = false;
  __DK_BOX v = none;
  for (const auto& clip : m_pClips) {
    const __DK_BOX b = clip->GetBoundary();
    if (SameBox(b, none)) continue;
    if (!started) {
      v = b;
      started = true;
    } else if (Overlaps(b, v)) {
      v = GetBoxIntersect(b, v);
    } else {
      return none;
    }
  }
  return v;
}

// Runs the measurement backwards: from the box on the page it derives the unit's own boundary
// through the inverse matrix. With a scale of 2, a box from 10 to 30 gives 5 to 15. A box flat in
// either direction, or a matrix without an inverse, resets both boxes to the default.
void CXPLGraphicRef::BackCalcRawBoundary() {
  __DK_MATRIX inverse;
  const bool wide = m_box.x1 != m_box.x0 && m_box.y1 != m_box.y0;
  if (m_pUnit && wide && HasFiniteMatrix() && InvertMatrix(m_matrix, inverse)) {
    m_pUnit->m_boundary = TransformBox2Bounding(inverse, m_box);
    return;
  }
  m_box = __DK_BOX();
  if (m_pUnit) m_pUnit->m_boundary = __DK_BOX();
}

// Prefers the unit's own bounds, for which CalcBoundary answers 1, and otherwise falls back on the
// clips. m_bBoxFromClips records which source was used; the change notifications below depend on
// it.
void CXPLGraphicRef::Measure() {
  if (!m_pUnit) return;
  // An infinite matrix measures nothing, so the reference neither draws nor widens a block.
  if (!HasFiniteMatrix()) return;
  const int r = m_pUnit->CalcBoundary(m_pDrawParamObj, m_pUnit->m_boundary);
  m_bBoundaryValid = r == 1;
  if (r == 1) {
    m_box = TransformBox2Bounding(m_matrix, m_pUnit->m_boundary);
    m_bBoxFromClips = false;
    // Finite factors can still overflow, or the unit's own box may be infinite. The reference then
    // stays unmeasured, and the next GetBoundary tries again.
    if (!FiniteBox(m_box)) {
      m_box = __DK_BOX();
      m_bBoundaryValid = false;
    }
    return;
  }
  m_box = GetClipBox();
  BackCalcRawBoundary();
  // Valid even when the clips gave no usable box, so the reference is not measured again until a
  // notification clears the flag.
  m_bBoundaryValid = m_bBoxFromClips = true;
}

// The pointer is to the member itself, so a later measurement changes what it shows. Measuring can
// fail, so check IsBoundaryValid after this call, not before it.
const __DK_BOX* CXPLGraphicRef::GetBoundary() {
  if (!m_bBoundaryValid) Measure();
  return &m_box;
}

bool CXPLGraphicRef::HasSameClips(const CXPLGraphicRef* other) const {
  if (!other) return false;
  if (m_pClips.size() != other->m_pClips.size()) return false;
  for (size_t i = 0; i < m_pClips.size(); ++i)
    if (!m_pClips[i]->IsSame(other->m_pClips[i].get())) return false;
  return true;
}

// The steps are clip, shift, measure, cull, draw. Without a device, the first call on an
// unmeasured reference only measures it.
void CXPLGraphicRef::Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                          CXPLGRefAutoClipper& clipper, IXEKCoreDependency* dependency) {
  (void)dependency;  // cancelling is asked for by callers that have a dependency object
  if (!m_pUnit) return;
  if (!device && !m_bBoundaryValid) {
    Measure();
    return;
  }
  // Comes before the cull because GetCurrentClipBounds must already include this reference's
  // clips; those of the previous reference could otherwise cull it wrongly.
  clipper.CheckClip(this);
  if (!HasFiniteMatrix()) return;
  __DK_MATRIX m = matrix;
  if (m_animOffset.x != 0 || m_animOffset.y != 0) {
    __DK_MATRIX shift;
    CalcMatrix(1, 0, 0, 1, m_animOffset.x, m_animOffset.y, shift);
    // The shift goes in after the reference's own matrix and before the page's, so it is in page
    // units: an offset of 10 at a page scale of 2 moves the unit 20 device units. The clips stay
    // put, as the clipper uses its own matrix.
    MatrixMulpy(shift, matrix, m);
  }
  // Measured before the cull, so a first draw culls as well as later ones.
  if (!m_bBoundaryValid) Measure();
  if (!m_bBoundaryValid) return;
  if (device) {
    const __DK_BOX b = TransformBox2Bounding(m, m_box);
    const __DK_BOX c = device->GetCurrentClipBounds();
    // A box that merely touches the clip edge is still drawn, which keeps hairlines lying exactly
    // on the border.
    if (b.x1 < c.x0 || b.x0 > c.x1 || b.y1 < c.y0 || b.y0 > c.y1) return;
  }
  __DK_MATRIX full;
  MatrixMulpy(m_matrix, m, full);
  m_pUnit->Draw(device, full, m_pDrawParamObj);
}

void CXPLGRefAutoClipper::Restore() {
  m_pDevice->RestoreClip(m_pSaved);
  m_pSaved = nullptr;
  m_pCurrent = nullptr;
}

// A non-null m_pSaved means the clips of m_pCurrent are in force. Neighbours with equal clips
// share one set-up: for clips A, A, B and then none, clips are applied twice and restored twice.
// m_pCurrent is borrowed, so that reference must outlive the next call.
void CXPLGRefAutoClipper::CheckClip(CXPLGraphicRef* ref) {
  if (!m_pDevice) return;
  const bool hasClips = ref && !ref->m_pClips.empty();
  if (m_pSaved) {
    if (!hasClips) {
      Restore();
      return;
    }
    if (m_pCurrent && m_pCurrent->HasSameClips(ref)) return;
    Restore();
  }
  if (!hasClips) return;
  m_pSaved = m_pDevice->GetCurrentClip();
  // The clips are applied with the clipper's matrix and without the reference's own, so their
  // areas are in page space. The clip was saved just before, so Restore undoes all of them at
  // once.
  for (const auto& clip : ref->m_pClips) clip->ClipToDevice(m_pDevice, m_matrix);
  m_pCurrent = ref;
}

// Entries are kept sorted by address, which the binary search in IsInList relies on. Adding a
// reference again overwrites its two flags instead of making a second entry.
void CXPLGraphicRefList::AddGraphicRef(CXPLGraphicRef* ref, bool screen, bool print) {
  if (!ref) return;
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), ref,
                             [](const Entry& e, CXPLGraphicRef* r) { return e.ref < r; });
  if (it != m_entries.end() && it->ref == ref) {
    it->screen = screen;
    it->print = print;
    return;
  }
  m_entries.insert(it, Entry{ref, screen, print});
}

// Without a device there is no choosing between screen and print, so nothing counts as hidden and
// a measuring walk visits all references.
bool CXPLGraphicRefList::IsInList(CXPLGraphicRef* ref, ICPKOutputSystem* device) const {
  if (!device) return false;
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), ref,
                             [](const Entry& e, CXPLGraphicRef* r) { return e.ref < r; });
  if (it == m_entries.end() || it->ref != ref) return false;
  return device->IsPrinting() ? it->print : it->screen;
}

// Const, yet it may measure references on the way and write their boxes. The boxes are united as
// they are, since blocks carry no matrix here; without a usable box the result is the default one.
__DK_BOX CXPLPageBlock::GetContentBoundary() const {
  // Walked with an explicit stack so a hostile nest cannot exhaust the thread's stack.
  __DK_BOX out;
  bool any = false;
  std::vector<std::pair<const CXPLPageBlock*, int>> todo{{this, 0}};
  bool cut = false;
  while (!todo.empty()) {
    // Copied out of the vector, because pop_back destroys the element and later pushes may move
    // the storage.
    auto [block, depth] = todo.back();
    todo.pop_back();
    if (!block->m_pUnits) continue;
    for (auto it = block->m_pUnits->rbegin(); it != block->m_pUnits->rend(); ++it) {
      CXPLBaseUnit* child = *it;
      if (auto* nested = dynamic_cast<const CXPLPageBlock*>(child)) {
        // This block has depth 0, so the deepest level measured is kXPLMaxBlockDepth - 1, the same
        // as Draw reaches when started at depth 0. Bounds and picture thus cover the same blocks.
        if (depth + 1 >= kXPLMaxBlockDepth) {
          cut = true;
          continue;
        }
        todo.emplace_back(nested, depth + 1);
      } else if (auto* ref = dynamic_cast<CXPLGraphicRef*>(child)) {
        const __DK_BOX b = *ref->GetBoundary();
        if (!ref->IsBoundaryValid() || EmptyBox(b) || !FiniteBox(b)) continue;
        out = any ? GetBoxBounds(out, b) : b;
        any = true;
      }
    }
  }
  if (cut) DKLogError("page block %ld: blocks nested over %d levels left out", m_nID,
                      kXPLMaxBlockDepth);
  return out;
}

// Recurses with the same clipper, so equal clips are shared across block borders. Children that
// are neither block nor reference are passed over.
void CXPLPageBlock::Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                         CXPLGRefAutoClipper& clipper, const CXPLGraphicRefList* hidden,
                         bool skipAnimated, IXEKCoreDependency* dependency, int depth) {
  if (!m_pUnits) return;
  if (depth >= kXPLMaxBlockDepth) {
    DKLogError("page block %ld: nested over %d levels, not drawn", m_nID, kXPLMaxBlockDepth);
    return;
  }
  for (CXPLBaseUnit* child : *m_pUnits) {
    if (auto* nested = dynamic_cast<CXPLPageBlock*>(child)) {
      nested->Draw(device, matrix, clipper, hidden, skipAnimated, dependency, depth + 1);
    } else if (auto* ref = dynamic_cast<CXPLGraphicRef*>(child)) {
      if (skipAnimated && ref->m_bAnimated) continue;
      // Skipped before its Draw, so a hidden reference does not disturb the clips in force for its
      // neighbours.
      if (hidden && hidden->IsInList(ref, device)) continue;
      ref->Draw(device, matrix, clipper, dependency);
    }
  }
}

void CXPLLayer::Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                     CXPLGRefAutoClipper& clipper, const CXPLGraphicRefList* hidden,
                     bool skipAnimated, IXEKCoreDependency* dependency) {
  for (const auto& block : m_pBlocks)
    block->Draw(device, matrix, clipper, hidden, skipAnimated, dependency);
}

void CXPLContent::Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                       const CXPLGraphicRefList* hidden, bool skipAnimated,
                       IXEKCoreDependency* dependency) {
  if (!m_pLayers.empty()) {
    // One clipper serves all layers, so clips can carry over from the last reference of one layer
    // to the first of the next.
    CXPLGRefAutoClipper clipper(device, matrix);
    for (const auto& layer : m_pLayers)
      layer->Draw(device, matrix, clipper, hidden, skipAnimated, dependency);
  }
  // Written once: later walks of a measured page, on any thread, only read it.
  if (!m_bMeasured) m_bMeasured = true;
}

namespace {

void LogBind(CXPLParserLogger* logger, long code, const wchar_t* format, long id) {
  if (!logger) return;
  wchar_t text[96];
  // The cast to int matches the %d in the formats. The longest message is 56 characters with an
  // eleven-character number, so 96 leaves room; a longer format has to be checked against it.
  swprintf(text, sizeof text / sizeof text[0], format, static_cast<int>(id));
  logger->AddError(code, text);
}

bool Referable(XEK_UNIT_TYPE type) {
  switch (type) {
    case XEK_UNIT_TEXT: case XEK_UNIT_PATH: case XEK_UNIT_IMAGE: case XEK_UNIT_AUDIO:
    case XEK_UNIT_VIDEO: case XEK_UNIT_COMPOSITEGRAPHICUNIT: case XEK_UNIT_SHADING:
    case XEK_UNIT_PATTERN: case XEK_UNIT_CONTROL: case XEK_UNIT_TABLE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Turns the areas' ids into pointers and must run before the clip is drawn or measured. A bad id
// is only logged and the result is still 0; an area left without a unit yields no sub-path.
long CXPLClip::UpdateData(CXPLResource* resource, CXPLParserLogger* logger) {
  if (m_pAreas.empty()) return 0;
  if (!resource) return DKR_INVALIDARG;
  for (__XPL_CLIPAREA& area : m_pAreas) {
    // Looked up as any type and checked afterwards, so a missing unit and one of the wrong type
    // are reported by the same message.
    CXPLBaseUnit* unit = XPLLookUpBaseUnit(resource, area.m_nPageObject, XEK_UNIT_ANY);
    if (!unit || (unit->GetUnitType() != XEK_UNIT_TEXT && unit->GetUnitType() != XEK_UNIT_PATH))
      LogBind(logger, 1132, L"Clip is referring invalid GraphicUnit %d.", area.m_nPageObject);
    else
      area.m_pUnit = unit;
    if (area.m_nDrawParam != 0) {
      area.m_pDrawParamObj = dynamic_cast<CXPLDrawParam*>(
          XPLLookUpBaseUnit(resource, area.m_nDrawParam, XEK_UNIT_DRAWPARAM));
      if (!area.m_pDrawParamObj)
        LogBind(logger, 1133, L"Clip is referring invalid DrawParam %d.", area.m_nDrawParam);
    }
  }
  return 0;
}

long CXPLGraphicRef::UpdateData(CXPLResource* resource, long inheritedDrawParam,
                                CXPLParserLogger* logger) {
  if (!resource) return DKR_INVALIDARG;
  CXPLBaseUnit* unit = XPLLookUpBaseUnit(resource, m_nRefID, XEK_UNIT_ANY);
  auto* graphic = unit && Referable(unit->GetUnitType()) ? dynamic_cast<CXPLGraphicUnit*>(unit)
                                                         : nullptr;
  if (!graphic) {
    LogBind(logger, 1130, L"GraphicRef is referring invalid GraphicUnit %d.", m_nRefID);
  } else {
    m_pUnit = graphic;
    graphic->UpdateResource(resource);
  }
  // The reference's own draw parameter wins and 0 means none: with 7 inherited, an id of 0 becomes
  // 7 while an id of 3 stays. The inherited id is stored in the reference.
  if (m_nDrawParam == 0) m_nDrawParam = inheritedDrawParam;
  if (m_nDrawParam != 0) {
    m_pDrawParamObj = dynamic_cast<CXPLDrawParam*>(
        XPLLookUpBaseUnit(resource, m_nDrawParam, XEK_UNIT_DRAWPARAM));
    if (!m_pDrawParamObj)
      LogBind(logger, 1131, L"GraphicRef is referring invalid DrawParam %d.", m_nDrawParam);
  }
  for (const auto& clip : m_pClips) clip->UpdateData(resource, logger);
  return 0;
}

void CXPLPageBlock::UpdateGraphicUnits(CXPLResource* resource, CXPLParserLogger* logger,
                                       int depth) {
  if (!m_pUnits || depth >= kXPLMaxBlockDepth) return;
  for (CXPLBaseUnit* child : *m_pUnits) {
    if (auto* nested = dynamic_cast<CXPLPageBlock*>(child)) {
      // Handed down before descending, so a reference at the bottom of a nest still receives the
      // layer's draw parameter.
      nested->m_nInheritedDrawParam = m_nInheritedDrawParam;
      nested->UpdateGraphicUnits(resource, logger, depth + 1);
    } else if (auto* ref = dynamic_cast<CXPLGraphicRef*>(child)) {
      ref->UpdateData(resource, m_nInheritedDrawParam, logger);
    }
  }
}

void CXPLLayer::UpdateGraphicUnits(CXPLResource* resource, CXPLParserLogger* logger) {
  for (const auto& block : m_pBlocks) {
    block->m_nInheritedDrawParam = m_nDrawParam;
    block->UpdateGraphicUnits(resource, logger);
  }
}

long CXPLContent::UpdateGraphicUnits(CXPLResource* resource, CXPLParserLogger* logger) {
  for (const auto& layer : m_pLayers) layer->UpdateGraphicUnits(resource, logger);
  return 0;
}

// Threads arriving together wait until the first has finished binding. Later calls do nothing,
// whatever resource or logger they pass.
void CXPLContent::BindOnce(CXPLResource* resource, CXPLParserLogger* logger) {
  std::call_once(m_bound, [&] { UpdateGraphicUnits(resource, logger); });
}

long CXPLGraphicRef::Render(const __DK_GREFRENDERINFO* info, const __DK_MATRIX* matrix) {
  if (!info || !info->deviceTarget) return XPLR_GREF_RENDER_TARGET;
  // Written as a negated comparison so that a NaN zoom is refused along with zero and negative
  // ones.
  if (!(info->zoomX > 0) || !(info->zoomY > 0)) return XPLR_GREF_RENDER_ZOOM;
  ICPKOutputSystem* raw = nullptr;
  const long made =
      ICPKOutputSystem::CreateDefaultOutputSystem(info->deviceType, info->deviceTarget, raw);
  // Takes ownership before the code is examined, so a device handed out together with a failure is
  // still freed.
  std::unique_ptr<ICPKOutputSystem> device(raw);
  if (made == 1) return XPLR_GREF_RENDER_DEVICE;
  if (made != 0) return made;
  if (!device) return DKR_DEVICE_UNSUPPORTED;
  const long rc = Render(device.get(), info, matrix);
  return rc == 1 ? XPLR_GREF_RENDER_BEGIN : rc;
}

// Once BeginPage has succeeded, the remaining steps lead to EndPage; a missing clip path only
// means that the box does not clip.
long CXPLGraphicRef::Render(ICPKOutputSystem* device, const __DK_GREFRENDERINFO* info,
                            const __DK_MATRIX* matrix) {
  if (!device || !info) return DKR_INVALIDARG;
  if (device->BeginPage(info->deviceType, info->deviceTarget, false, nullptr, nullptr) != 1)
    return DKR_FAILED;
  device->SetSmoothFlag(info->smoothFlag);
  device->SetTextGamma(info->textGamma);
  double px = 96, py = 96;
  device->GetPixelPerInch(px, py);
  // Pixels per document unit: at 96 pixels per inch, with docUnit and zoom 1, this is 96 / 25.4,
  // about 3.78. The offset is multiplied by it as well, so an offset of 10 document units moves
  // the output by about 37.8 pixels.
  const double sx = px * info->docUnit / 25.4 * info->zoomX;
  const double sy = py * info->docUnit / 25.4 * info->zoomY;
  __DK_MATRIX r;
  CalcMatrix(sx, 0, 0, sy, sx * info->offsetX, sy * info->offsetY, r);
  if (matrix) {
    __DK_MATRIX both;
    // The caller's matrix acts in document units, before the scaling to pixels.
    MatrixMulpy(*matrix, r, both);
    r = both;
  }
  void* saved = device->GetCurrentClip();
  std::unique_ptr<IDKOutputPath> path(device->CreatePath(nullptr));
  if (path) {
    TransformBox2Path(r, info->box, path.get());
    device->ClipPath(path.get(), 1);
  }
  {
    // The clipper has the device, so the reference's own clips apply here as on a page.
    CXPLGRefAutoClipper clipper(device, r);
    Draw(device, r, clipper, nullptr);
  }
  if (saved) device->RestoreClip(saved);
  device->EndPage();
  return 0;
}

// For an alpha other than 1 the content is drawn into an image covering the visible part of the
// page, which Flush then puts out. On the early returns there is no image: the matrix stays as
// given and Flush does nothing.
CContentDrawHelper::CContentDrawHelper(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                                       double width, double height, float alpha)
    : m_pDevice(device), m_matrix(matrix), m_fAlpha(alpha) {
  if (!device || Near(alpha, 1)) return;
  __DK_BOX target = TransformBox2Bounding(matrix, Box4(0, 0, width, height));
  const __DK_BOX clip = device->GetCurrentClipBounds();
  if (!FiniteBox(target) || !Overlaps(target, clip)) return;
  target = GetBoxIntersect(target, clip);
  // Rounded outwards so partly covered pixels are kept: 10.4 to 20.2 becomes 10 to 21, an image 11
  // pixels wide. Whole corners also let Flush place the image exactly on the pixel grid.
  target.x0 = std::floor(target.x0);
  target.y0 = std::floor(target.y0);
  target.x1 = std::ceil(target.x1);
  target.y1 = std::ceil(target.y1);
  const double w = target.x1 - target.x0, h = target.y1 - target.y0;
  // The upper limit keeps the image size and the casts to int within range, and the negated tests
  // also catch NaN.
  if (!(w > 0) || !(h > 0) || w > 1e5 || h > 1e5) return;
  m_pImage = device->BeginDrawOnImage(static_cast<int>(w), static_cast<int>(h));
  if (!m_pImage) return;
  m_box = target;
  // Moves the content so that the target's corner lands on the image's origin: a translation of 50
  // with x0 = 10 becomes 40. Flush adds the same corner back.
  m_matrix.e = static_cast<float>(m_matrix.e - target.x0);
  m_matrix.f = static_cast<float>(m_matrix.f - target.y0);
}

CContentDrawHelper::~CContentDrawHelper() { delete m_pImage; }

void CContentDrawHelper::Flush() {
  if (!m_pImage) return;
  // Drawing has to leave the image before the image is put out on the device. Alpha is applied
  // once to the finished picture, so overlapping objects do not show through each other.
  m_pDevice->EndDrawOnImage();
  __DK_MATRIX shift;
  CalcMatrix(1, 0, 0, 1, m_box.x0, m_box.y0, shift);
  m_pDevice->OutputImage(m_pImage, __DK_POS(), m_fAlpha, &shift);
  delete m_pImage;
  m_pImage = nullptr;
}

// ---- Hit tests

bool CXPLClip::HitTest(const __DK_POS& point, ICPKOutputSystem* device) const {
  if (!device) return false;
  __DK_MATRIX identity;
  // One area containing the point is enough, since areas add up. The default matrix leaves the
  // paths in the clip's own space, where the point is given.
  for (unsigned int i = 0; i < m_pAreas.size(); ++i) {
    std::unique_ptr<IDKOutputPath> path(CreateSubPath(i, device, identity));
    if (path && path->IsVisible(point)) return true;
  }
  return false;
}

namespace {

bool InBox(const __DK_BOX& box, const __DK_POS& p) {
  return p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1;
}

}  // namespace

bool CXPLGraphicRef::HitTest(const __DK_POS& point) { return HitTest(point, m_matrix); }

// Goes from cheap to costly: the box, the box in unit coordinates, the unit's exact shape, then
// the clips. The point and the matrix must be in the same space.
bool CXPLGraphicRef::HitTest(const __DK_POS& point, const __DK_MATRIX& matrix) {
  // A reference never measured is never hit.
  if (!m_bBoundaryValid) return false;
  __DK_BOX raw;
  const bool measured = m_pUnit && m_pUnit->CalcBoundary(m_pDrawParamObj, raw) == 1;
  // The stored box belongs to the reference's own matrix and may come from the clips. A different
  // matrix needs the unit's own bounds, so a unit that cannot be measured is not hit through one.
  if (SameMatrix(matrix, m_matrix)) {
    if (!InBox(m_box, point)) return false;
  } else if (!measured || !InBox(TransformBox2Bounding(matrix, raw), point)) {
    return false;
  }
  __DK_MATRIX inverse;
  // Without an inverse the point cannot be taken into the unit's coordinates, so the box test
  // above decides.
  if (!InvertMatrix(matrix, inverse)) return true;
  __DK_POS local = point;
  TransformPos(inverse, local);
  if (measured && !InBox(raw, local)) return false;
  std::unique_ptr<ICPKOutputSystem> device(ICPKOutputSystem::CreateEmptyOutputSystem());
  if (!device) return false;
  if (m_pUnit && !m_pUnit->HitTest(local, device.get(), m_pDrawParamObj)) return false;
  // All clips must contain the point, because they narrow each other. The original point is used,
  // as clips lie outside the reference's matrix.
  for (const auto& clip : m_pClips)
    if (!clip->HitTest(point, device.get())) return false;
  return true;
}

// ---- Scoped rectangle clip and change notifications

CAutoClipper::CAutoClipper(ICPKOutputSystem* device, const __DK_MATRIX& matrix, double width,
                           double height) {
  if (!device || !(width > 0) || !(height > 0)) return;
  std::unique_ptr<IDKOutputPath> path(device->CreatePath(nullptr));
  if (!path) return;
  // Set only once a path exists, so the destructor restores a clip only when one was put in force.
  // The clip is saved before it is changed.
  m_pDevice = device;
  m_pSaved = device->GetCurrentClip();
  TransformBox2Path(matrix, __DK_BOX{0, 0, width, height}, path.get());
  device->ClipPath(path.get(), 1);
}

CAutoClipper::~CAutoClipper() {
  if (m_pDevice && m_pSaved) m_pDevice->RestoreClip(m_pSaved);
}

// An unmeasured reference needs nothing, as it is measured on demand with the new matrix. When the
// unit has bounds of its own, only the box is recomputed; a box from clips goes through Measure,
// since the unit boundary derived from it depends on the matrix.
void CXPLGraphicRef::OnTransformChanged() {
  if (!m_bBoundaryValid) return;
  __DK_BOX raw;
  if (!m_bBoxFromClips && m_pUnit && HasFiniteMatrix() &&
      m_pUnit->CalcBoundary(m_pDrawParamObj, raw) == 1) {
    m_box = TransformBox2Bounding(m_matrix, raw);
    return;
  }
  // Cleared first because Measure returns early on a non-finite matrix, and the old box must not
  // pass for valid then.
  m_bBoundaryValid = false;
  Measure();
}

// Measures in full whatever the source was, since a changed unit may have gained or lost bounds of
// its own.
void CXPLGraphicRef::OnBoundaryChanged() {
  if (!m_bBoundaryValid) return;
  m_bBoundaryValid = false;
  Measure();
}

// Clips influence the box only when it was derived from them; one measured from the unit stays
// correct.
void CXPLGraphicRef::OnClipChanged() {
  if (!m_bBoundaryValid || !m_bBoxFromClips) return;
  m_bBoundaryValid = false;
  Measure();
}
