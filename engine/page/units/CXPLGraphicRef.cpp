// Graphic references and their clips: the interfaces they hand out.
#include "engine/page/units/CXPLGraphicRef.h"

#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserTrees.h"

// Answers interface queries for clips and graphic references, and hands out their areas, units and
// extents as borrowed pointers. QueryInterface casts to the interface part before the result
// becomes void*, because with several bases that part can lie at another address than the object;
// ids it does not handle go to the base class. PostParse prepares a reference after reading,
// before units are bound to it.
void* CXPLClip::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKClip: return static_cast<IXEKClip*>(this);
    case XEK_IID_IXEKClipEditor: return EditorInterface(id);
    default: return CXPLObject::QueryInterface(id);
  }
}

long CXPLClip::GetAreaByIndex(unsigned int index, IXEKBaseUnit*& unit, __DK_MATRIX& matrix,
                              IXEKDrawParam*& drawParam) const {
  // On a bad index the three outputs keep what the caller had in them.
  if (index >= m_pAreas.size()) return DKR_INVALIDARG;
  const __XPL_CLIPAREA& area = m_pAreas[index];
  unit = area.m_pUnit;
  matrix = area.m_matrix;
  drawParam = area.m_pDrawParamObj;
  return 0;
}

CXPLGraphicRef::~CXPLGraphicRef() = default;

void* CXPLGraphicRef::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKGraphicRef: return static_cast<IXEKGraphicRef*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKGraphicRefEditor: return EditorInterface(id);
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

long CXPLGraphicRef::PostParse() {
  CXPLParserContext* context = GetParserContext();
  if (context && context->Version() <= KTVF_VERSION_10) SetID(context->AssignGraphicRefID());
  for (const std::unique_ptr<CXPLClip>& clip : m_pClips)
    if (clip) clip->SetParent(this);
  return 0;
}

IXEKGraphicUnit* CXPLGraphicRef::GetGraphicUnit() const { return m_pUnit; }

IXEKDrawParam* CXPLGraphicRef::GetDrawParam() const { return m_pDrawParamObj; }

const __DK_BOX* CXPLGraphicRef::GetGraphicUnitBoundary() {
  if (!m_pUnit) return nullptr;
  // The flag speaks of the reference's own box, but the pointer returned is the unit's extent, so
  // Measure has to run first.
  if (!m_bBoundaryValid) Measure();
  return m_pUnit->GetBoundary();
}
