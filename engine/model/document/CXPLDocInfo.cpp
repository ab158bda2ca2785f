#include "engine/model/document/CXPLDocInfo.h"

CXPLDocInfo::~CXPLDocInfo() {
  delete m_pCreatorInfo;
  delete m_pModifierInfo;
  delete m_pCustomInfos;
}

long CXPLDocInfo::PostParse() {
  return m_strDocID.IsEmpty() ? 1 : 0;
}
