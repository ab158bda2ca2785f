// Media, scripts and animations as parsed: what each frees and checks.
#include "engine/interactive/CXPLMediaAndAnimation.h"

#include "engine/model/base/XPLOwnedList.h"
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

CXPLScript::~CXPLScript() {
  delete m_pIncludes;
}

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

CXPLFunction::~CXPLFunction() {
  delete m_pLocalVars;
  delete m_pDomain;
  XPLDeleteList(m_pRanges);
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

CXPLAudio::~CXPLAudio() {
  delete m_pCustomFace;
}

__XPL_VIDEO_BORDER::~__XPL_VIDEO_BORDER() {
  delete m_pColor;
  delete m_pStyle;
}

CXPLVideo::~CXPLVideo() {
  delete m_pBorder;
  delete m_pPoster;
}

CXPLAnimation::~CXPLAnimation() {
  delete m_pRefIDs;
  XPLDeleteList(m_pOps);
}

