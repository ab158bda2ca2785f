// XPLFormsHooks: how the document gets its forms from the interactive layer, which sits above
// the model and sets this at start (XPLRegisterForms()); until then a document has no forms.
#pragma once
#include "engine/base/CUnicodeString.h"

class CXPLDocument;
class CXPLObject;

/// Reads the Forms part at location (absolute) for doc, resolving control styles against its
/// resources: a new CXPLForms (deleted through CXPLObject), or null when the part does not
/// read or holds no form.
extern CXPLObject* (*XPLOpenForms)(CXPLDocument* doc, const CUnicodeString& location);
