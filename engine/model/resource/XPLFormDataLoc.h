// The one road to a new form data part: a form's name becomes a file name ("<name>_Data.xml"
// in the document folder), so names that could leave that folder, break a binding path's split
// or hide characters are refused here, for the forms object and the document toolkit alike.
#pragma once
#include "engine/base/CUnicodeString.h"

class CXMLDOMDocument;
class CXPLRoadMap;

/// A form name refused as a file name (and, when a Forms part is read, as a form's name).
constexpr long XPLR_FORM_BADNAME = 20620444;

/// False for an empty name and for one holding '/', '\', ':', "..", NUL or another control
/// character (below U+0020, U+007F to U+009F).
bool XPLIsSafeFormName(const CUnicodeString& name);

/// The road map's new data location of form name (recorded as taken): 0, XPLR_FORM_BADNAME
/// for a refused name (nothing recorded), DKR_INVALIDARG without a road map, or the road
/// map's code.
long XPLMakeFormDataLoc(CXPLRoadMap* roadMap, const CUnicodeString& name, CUnicodeString& out);
/// The same for the form's data (isDefault false) or default data ("<name>_DefaultData.xml").
long XPLMakeFormDataLoc(CXPLRoadMap* roadMap, const CUnicodeString& name, bool isDefault,
                        CUnicodeString& out);
/// A new data part named in a Forms part read as a DOM: the location as above, then the
/// "FormData" of the index-th "Form" (from 1) set to it, relative to docFolder when inside it.
/// 0, the codes above (nothing recorded or changed), or DKR_FAILED when the DOM refused the
/// text (the location stays recorded).
long XPLMakeFormDataLoc(CXPLRoadMap* roadMap, const CUnicodeString& name, CXMLDOMDocument& forms,
                        int index, const CUnicodeString& docFolder, CUnicodeString& out);
