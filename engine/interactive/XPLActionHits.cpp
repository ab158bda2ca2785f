// How the page's hit tests and its distiller ask a unit's actions about a tap: the action's
// region is tested with the page point as given, each parsed area a filled surface (non-zero
// winding, its interior only), and an action without a region reacts over its whole unit.
#include "engine/interactive/CXPLActions.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLHitTest.h"

#include <memory>

bool CXPLAction::IsInRegion(__DK_POS point) const {
  if (!m_pRegion || m_pRegion->m_pAreas.empty()) return true;
  std::unique_ptr<ICPKOutputSystem> device(ICPKOutputSystem::CreateEmptyOutputSystem());
  if (!device) return false;
  for (const std::unique_ptr<CXPLRegionArea>& area : m_pRegion->m_pAreas)
    if (area && area->HitTest(point, device.get(), nullptr)) return true;
  return false;
}

namespace {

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
    if (!HasFirstOperation(action.get()) || !action->IsInRegion(point)) continue;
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
    if (!action->IsInRegion(point)) continue;
    rc = action->m_pOps.front()->GetActionData(data);
    return true;
  }
  return false;
}

size_t XPLActionCount(const CXPLActions* actions) {
  return actions ? actions->GetActionCount() : 0;
}
}  // namespace xpl_interactive
