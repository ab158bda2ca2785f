#include "engine/model/document/CXPLDocument.h"

#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLOwnedList.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/document/CXPLOutlines.h"

XPL_DOCCOMMONDATA::~XPL_DOCCOMMONDATA() {
  delete m_pPublicRes;
  XPLDeleteTemplatePages(m_pTemplatePages);
  delete m_pReadingModes;
}

CXPLDocument::~CXPLDocument() {
  delete m_pCommonData;
  XPLDeletePages(m_pPages);
  delete m_pOutlines;
  XPLDeleteActions(m_pActions);
  delete m_pExtension;
}

long CXPLDocument::PostParse() {
  return (m_pCommonData && m_pPages) ? 0 : 1;
}
