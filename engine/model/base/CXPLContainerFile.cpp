// Package file references.
#include "engine/model/base/CXPLContainerFile.h"

CXPLContainerFile& CXPLContainerFile::operator=(const wchar_t* text) {
  if (text) m_strLocation = text;
  else m_strLocation.Empty();
  return *this;
}
