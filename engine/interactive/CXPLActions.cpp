// Actions as parsed, and how the graphic units below this layer free and bind them.
#include "engine/interactive/CXPLActions.h"

#include "engine/model/base/CXPLGraphicUnit.h"

__XPL_ACTIONREGION::~__XPL_ACTIONREGION() {
  if (m_pAreas)
    for (CXPLRegionArea* area : *m_pAreas) delete area;
  delete m_pAreas;
}

CXPLRegionArea::~CXPLRegionArea() {
  if (m_pPathData)
    for (CXPLPathData* element : *m_pPathData) delete element;
  delete m_pPathData;
}

long CXPLRegionArea::PostParsePathData() {
  if (m_pPathData && !m_pPathData->empty())
    if (auto* start = dynamic_cast<CXPLPathStartData*>(m_pPathData->front()))
      m_start = start->GetStartPoint();
  return DKR_OK;
}

long CXPLLaunchActionOp::SetParent(CXPLObject* parent) {
  long rc = CXPLActionOp::SetParent(parent);
  m_file.SetParent(this);
  return rc;
}

CXPLAction::~CXPLAction() {
  delete m_pRegion;
  if (m_pOps)
    for (CXPLActionOp* op : *m_pOps) delete op;
  delete m_pOps;
}

CXPLActions::~CXPLActions() {
  if (m_pActions)
    for (CXPLAction* action : *m_pActions) delete action;
  delete m_pActions;
}

long CXPLActions::UpdateData(CXPLResource* resource) {
  m_pResource = resource;
  return DKR_OK;
}

namespace xpl_interactive {
void XPLDeleteActions(CXPLActions* actions) { delete actions; }

long XPLGetActionData(const CXPLActions* actions, int event, void* data) {
  if (!actions || !actions->m_pActions) return DKR_FAILED;
  for (const CXPLAction* action : *actions->m_pActions) {
    if (!action || action->m_nEvent != event || !action->m_pOps || action->m_pOps->empty() ||
        !action->m_pOps->front())
      continue;
    return action->m_pOps->front()->GetActionData(data);
  }
  return DKR_FAILED;
}

long XPLBindActions(CXPLActions* actions, CXPLResource* resource) {
  return actions ? actions->UpdateData(resource) : 0;
}
}  // namespace xpl_interactive
