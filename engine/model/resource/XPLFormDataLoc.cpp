// Form names checked before they become part names.
#include "engine/model/resource/XPLFormDataLoc.h"

#include "engine/base/DKResult.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/xml/dom/CXMLDOMDocument.h"

bool XPLIsSafeFormName(const CUnicodeString& name) {
  if (name.IsEmpty()) return false;
  for (unsigned i = 0; i < name.Length(); ++i) {
    const wchar_t c = name.GetAt(i);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == L'/' || c == L'\\' || c == L':') return false;
    // Only a pair of dots is refused: "v1.2" passes and "a..b" does not.
    if (c == L'.' && name.GetAt(i + 1) == L'.') return false;
  }
  return true;
}

long XPLMakeFormDataLoc(CXPLRoadMap* roadMap, const CUnicodeString& name, CUnicodeString& out) {
  return XPLMakeFormDataLoc(roadMap, name, false, out);
}

long XPLMakeFormDataLoc(CXPLRoadMap* roadMap, const CUnicodeString& name, bool isDefault,
                        CUnicodeString& out) {
  // The name is judged before the road map, so a bad name gives XPLR_FORM_BADNAME even when
  // roadMap is null.
  if (!XPLIsSafeFormName(name)) return XPLR_FORM_BADNAME;
  if (!roadMap) return DKR_INVALIDARG;
  return roadMap->GenerateFormDataLoc(name, isDefault, out);
}

long XPLMakeFormDataLoc(CXPLRoadMap* roadMap, const CUnicodeString& name, CXMLDOMDocument& forms,
                        int index, const CUnicodeString& docFolder, CUnicodeString& out) {
  long rc = XPLMakeFormDataLoc(roadMap, name, false, out);
  if (rc != 0) return rc;
  CUnicodeString path;
  // XPath positions start at 1, so index is passed on as it is.
  path.Format(L"/Forms/Form[%d]/FormData", index);
  // out keeps the absolute location; only this copy is shortened. With folder "/Doc_1/",
  // "/Doc_1/a_Data.xml" becomes "a_Data.xml", while a path that does not begin with the folder
  // stays absolute.
  CUnicodeString relative = out;
  if (!docFolder.IsEmpty() && relative.Find(docFolder.GetBuffer()) == 0)
    relative.Delete(0, docFolder.Length());
  if (forms.SetTextOfXPath(path, relative) == 0) return 0;
  return DKR_FAILED;
}
