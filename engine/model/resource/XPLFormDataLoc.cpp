// Form names checked before they become part names.
#include "engine/model/resource/XPLFormDataLoc.h"

#include "engine/base/DKResult.h"
#include "engine/model/resource/CXPLRoadMap.h"

bool XPLIsSafeFormName(const CUnicodeString& name) {
  if (name.IsEmpty()) return false;
  for (unsigned i = 0; i < name.Length(); ++i) {
    const wchar_t c = name.GetAt(i);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == L'/' || c == L'\\' || c == L':') return false;
    if (c == L'.' && name.GetAt(i + 1) == L'.') return false;
  }
  return true;
}

long XPLMakeFormDataLoc(CXPLRoadMap* roadMap, const CUnicodeString& name, CUnicodeString& out) {
  if (!XPLIsSafeFormName(name)) return XPLR_FORM_BADNAME;
  if (!roadMap) return DKR_INVALIDARG;
  return roadMap->GenerateFormDataLoc(name, false, out);
}
