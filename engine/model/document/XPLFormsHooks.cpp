// What the forms hook does before the interactive layer sets it: a document without forms.
#include "engine/model/document/XPLFormsHooks.h"

CXPLObject* (*XPLOpenForms)(CXPLDocument*, const CUnicodeString&) =
    [](CXPLDocument*, const CUnicodeString&) -> CXPLObject* { return nullptr; };
