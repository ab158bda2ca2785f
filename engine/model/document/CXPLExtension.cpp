/*
 * Links an extension part's data file into the object tree and serves its bytes, reaching the
 * stored copy through the parser context that comes with the parent.
 */
#include "engine/model/document/CXPLExtension.h"

#include "engine/base/DKResult.h"
#include "engine/base/IEosStream.h"
#include "engine/xml/parse/CXPLParserContext.h"

long CXPLExtensionPart::SetParent(CXPLObject* parent) {
  long rc = CXPLObject::SetParent(parent);
  if (rc != 0) return rc;
  return m_data.SetParent(this);
}

long CXPLExtensionPart::GetDataStream(DKStreamPtr& out) const {
  // Any nonzero result, whatever its cause, falls through to the stored file.
  if (m_data.OpenPendingData(out) == 0) return 0;
  CXPLParserContext* context = GetParserContext();
  IEosContainer* container = context ? context->SourceContainer() : nullptr;
  const CUnicodeString& location = m_data.GetLocation();
  if (!container || location.IsEmpty()) return DKR_FAILED;
  __DKDECORATIONINFO request;  // fully decoded
  DKStreamPtr copy;
  long rc = container->ExtractFileCopy(location.GetBuffer(), copy, 0, &request);
  if (rc != 0) return rc;
  if (!copy) return DKR_FAILED;
  rc = copy->Open(DK_OPENMODE_READ);
  if (rc != 0) return rc;
  // Assigned only once the copy is open, so a failed extraction or open hands no copy to the
  // caller.
  out = std::move(copy);
  return 0;
}
