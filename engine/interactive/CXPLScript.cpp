// Script units: read and handed out through IXEKScript, never run. Includes stay unit ids;
// one naming no script is logged and kept, since a host may resolve it differently.
#include "engine/interactive/CXPLScript.h"

#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/xml/parser/CXPLParserLogger.h"

void* CXPLScript::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKScript: return static_cast<IXEKScript*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKScriptEditor: return EditorInterface(id);
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

long CXPLScript::PostParse(CXPLBaseUnitCollection* collection) {
  CXPLResource* resource = collection ? collection->GetResource() : nullptr;
  if (!resource) return DKR_FAILED;
  for (const __XEK_SCRIPTINCLUDE& include : m_pIncludes) {
    if (XPLLookUpBaseUnit(resource, include.m_nScriptID, XEK_UNIT_SCRIPT)) continue;
    if (CXPLParserLogger* logger = GetLogger())
      logger->AddError(XPLR_SCRIPT_BADINCLUDE, static_cast<unsigned long>(include.m_nScriptID));
  }
  CXPLBaseUnit::PostParse(collection);
  return 0;
}

long CXPLScript::GetIncludeByIndex(unsigned index, __XEK_SCRIPTINCLUDE& include) const {
  if (index >= m_pIncludes.size()) return DKR_INVALIDARG;
  include = m_pIncludes[index];
  return 0;
}
