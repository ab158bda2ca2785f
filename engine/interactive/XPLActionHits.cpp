// How the page's hit tests and its distiller ask a unit's actions about a tap: the action's
// region is tested with the page point as given, each area a filled outline (non-zero
// winding), and an action without a region reacts over its whole unit.
#include "engine/interactive/CXPLActions.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLHitTest.h"

#include <memory>

namespace {

bool IsInRegion(const CXPLAction* action, const __DK_POS& point) {
  if (!action->m_pRegion || action->m_pRegion->m_pAreas.empty()) return true;
  std::unique_ptr<ICPKOutputSystem> device(ICPKOutputSystem::CreateEmptyOutputSystem());
  if (!device) return false;
  for (const std::unique_ptr<CXPLRegionArea>& area : action->m_pRegion->m_pAreas) {
    if (!area || area->m_pPathData.empty()) continue;
    CXPLPath path;
    path.InitForEdit();
    path.m_bFill = true;
    path.m_bStroke = false;
    __DK_POS current;
    for (const std::unique_ptr<CXPLPathData>& element : area->m_pPathData)
      if (element) element->AddToPath(&path, current);
    if (path.HitTest(point, device.get(), nullptr)) return true;
  }
  return false;
}

bool HasFirstOperation(const CXPLAction* action) {
  return !action->m_pOps.empty() && action->m_pOps.front();
}

}  // namespace

namespace xpl_interactive {
bool XPLFindTapAction(const CXPLActions* actions, const __DK_POS& point, int& event,
                      int& operationType) {
  if (!actions) return false;
  for (const std::unique_ptr<CXPLAction>& action : actions->m_pActions) {
    if (!action || action->m_nEvent < XPL_EVENT_ME || action->m_nEvent > XPL_EVENT_RMU) continue;
    if (!HasFirstOperation(action.get()) || !IsInRegion(action.get(), point)) continue;
    event = action->m_nEvent;
    operationType = action->m_pOps.front()->GetActionType();
    return true;
  }
  return false;
}

bool XPLGetTapActionData(const CXPLActions* actions, const __DK_POS& point, int event,
                         void* data, long& rc) {
  if (!actions) return false;
  for (const std::unique_ptr<CXPLAction>& action : actions->m_pActions) {
    if (!action || action->m_nEvent != event || !HasFirstOperation(action.get())) continue;
    if (!IsInRegion(action.get(), point)) continue;
    rc = action->m_pOps.front()->GetActionData(data);
    return true;
  }
  return false;
}

size_t XPLActionCount(const CXPLActions* actions) {
  return actions ? actions->GetActionCount() : 0;
}
}  // namespace xpl_interactive
