// Actions as parsed, and how the graphic units below this layer free and bind them.
#include "engine/interactive/CXPLActions.h"

#include "engine/model/base/CXPLGraphicUnit.h"

long CXPLRegionArea::PostParsePathData() {
  if (!m_pPathData.empty())
    if (auto* start = dynamic_cast<CXPLPathStartData*>(m_pPathData.front().get()))
      m_start = start->GetStartPoint();
  return DKR_OK;
}

long CXPLLaunchActionOp::SetParent(CXPLObject* parent) {
  long rc = CXPLActionOp::SetParent(parent);
  m_file.SetParent(this);
  return rc;
}

long CXPLActions::UpdateData(CXPLResource* resource) {
  m_pResource = resource;
  return DKR_OK;
}

namespace xpl_interactive {
void XPLDeleteActions(CXPLActions* actions) { delete actions; }

long XPLGetActionData(const CXPLActions* actions, int event, void* data) {
  if (!actions) return DKR_FAILED;
  for (const std::unique_ptr<CXPLAction>& action : actions->m_pActions) {
    if (!action || action->m_nEvent != event || action->m_pOps.empty() ||
        !action->m_pOps.front())
      continue;
    return action->m_pOps.front()->GetActionData(data);
  }
  return DKR_FAILED;
}

long XPLBindActions(CXPLActions* actions, CXPLResource* resource) {
  return actions ? actions->UpdateData(resource) : 0;
}
}  // namespace xpl_interactive
