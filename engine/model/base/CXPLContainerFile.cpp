// Package file references.
#include "engine/model/base/CXPLContainerFile.h"

#include "engine/base/DKResult.h"

CXPLContainerFile& CXPLContainerFile::operator=(const wchar_t* text) {
  if (text) m_strLocation = text;
  else m_strLocation.Empty();
  return *this;
}

long CXPLContainerFile::OpenPendingData(DKStreamPtr& out) const {
  if (!HasEditor()) return DKR_FAILED;
  // HasEditor said there is one: asking for it makes nothing new.
  auto* editor = const_cast<CXPLContainerFile*>(this)->GetEditorObj();
  auto* pending = dynamic_cast<const IXPLPendingFileData*>(editor);
  return pending ? pending->OpenPendingData(out) : DKR_FAILED;
}
