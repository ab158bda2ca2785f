// Media, scripts and animations as parsed: what each frees and checks.
#include "engine/interactive/CXPLMediaAndAnimation.h"

#include "engine/xml/parser/CXPLParserLogger.h"

long CXPLMedia::PostParse(CXPLBaseUnitCollection* collection) {
  if (m_file.GetLocation().IsEmpty()) {
    if (CXPLParserLogger* logger = GetLogger())
      logger->AddError(XPLR_MEDIA_NOFILE, static_cast<unsigned long>(GetID()));
    return XPLR_MEDIA_NOFILE;
  }
  return CXPLGraphicUnit::PostParse(collection);
}

namespace xpl_interactive {
void XPLDeleteTimeLine(CXPLTimeLine* timeLine) { delete timeLine; }
}  // namespace xpl_interactive

void* CXPLScript::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKScript: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKScriptEditor: return GetEditorObj();
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

long CXPLScript::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_INVALIDARG;
  return CXPLBaseUnit::PostParse(collection);
}

void* CXPLFunction::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

long CXPLFunction::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_INVALIDARG;
  return CXPLBaseUnit::PostParse(collection);
}
