// Form data: CXPLFormData holds one form's XML data document in memory, read, changed and
// written through the DOM's bounded parser and paths; with the result and log codes of the
// forms part. CXPLForm and CXPLForms (the forms part's classes) are declared with the
// controls (CXPLControls.h) and defined in CXPLForms.cpp.
//
// A binding path is "FormName:/Root/Child[2]": the form's name up to the first ':', then a
// path inside that form's data. CXPLForms::GetFormByBindingPath splits it and
// CXPLForms::GetBindingValue reads it; XPLFindForms reaches the document's forms from any
// object of the document.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKResult.h"
#include "engine/model/resource/XPLFormDataLoc.h"

#include <memory>

class CXMLDOMDocument;
class CXPLForms;
class CXPLObject;
class CXPLParserContext;

// Logged while the forms part is read (with the form's unit id, or the style's name).
enum : long {
  XPLR_FORMS_NOFORM = 1140,          // no form left: the document drops its forms
  XPLR_FORM_NONAME = 1141,
  XPLR_FORM_NODEFAULTDATA = 1143,
  XPLR_FORM_BADDATA = 1144,
  XPLR_FORM_BADDEFAULTDATA = 1145,
  XPLR_FORM_DUPNAME = 1146,          // a later form of a name taken; kept by index only
  XPLR_STYLE_NONAME = 1150,
  XPLR_STYLE_INVALID = 1151,         // its resource update failed
  XPLR_STYLE_DUPNAME = 1152,
};

// Forms part operations (module 2062); XPLR_FORM_BADNAME (XPLFormDataLoc.h) is one of them.
enum : long {
  XPLR_FORMS_NOLOC = 20620085,
  XPLR_FORMS_PARSE = 20620090,
  XPLR_FORMS_NOVALUE = 20620296,     // no such form, no form data, or no node at the path
};

// Form data operations (module 2061).
enum : long {
  XPLR_FORMDATA_NOPATH = 4,          // GetTextOfXPath: empty path or no document
  XPLR_FORMDATA_LOAD_ARGS = 20610045,
  XPLR_FORMDATA_LOAD_READ = 20610050,
  XPLR_FORMDATA_LOAD_XML = 20610052,
  XPLR_FORMDATA_SET_ARGS = 20610062,
  XPLR_FORMDATA_SET_XML = 20610066,
  XPLR_FORMDATA_SAVE_ARGS = 20610076,
  XPLR_FORMDATA_SAVE_DOC = 20610081,
  XPLR_FORMDATA_SAVE_EMPTY = 20610087,
};

class CXPLFormData {
 public:
  /// What a data object without a document saves: a declaration alone, no line break.
  static constexpr char kEmptyPart[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

  CXPLFormData();
  ~CXPLFormData();
  CXPLFormData(const CXPLFormData&) = delete;
  CXPLFormData& operator=(const CXPLFormData&) = delete;

  /// Replaces the document with the part at location (the modified flag is kept). On failure
  /// the object is left without a document.
  long LoadFormData(CXPLParserContext* context, const CUnicodeString& location);
  /// Replaces the document with bytes (UTF-8, or UTF-16 with its mark) and sets modified;
  /// bytes that do not parse leave no document.
  long SetFormData(CXPLParserContext* context, const unsigned char* data, long length);
  /// Writes the document (or the bare declaration) to location, zlib-stored; modified stays.
  long SaveFormData(CXPLParserContext* context, const CUnicodeString& location) const;
  /// 0 with the text; 1 when no element is at path; XPLR_FORMDATA_NOPATH for an empty path
  /// or no document.
  long GetTextOfXPath(const CUnicodeString& path, CUnicodeString& text) const;
  /// Makes what is missing (the root of a document without one, at most
  /// CXMLDOMDocument::kMaxCreatedElements elements); 0 and modified set, else 1: elements made
  /// before the failing step stay, and a document made by this call is dropped again.
  long SetTextOfXPath(const CUnicodeString& path, const CUnicodeString& text);

  bool IsModified() const { return m_bModified; }
  CXMLDOMDocument* Document() const { return m_pDocument.get(); }

 private:
  std::unique_ptr<CXMLDOMDocument> m_pDocument;
  bool m_bModified = false;
};

/// The forms of the document object belongs to (opened on first request; the seam is set
/// first), or null.
CXPLForms* XPLFindForms(const CXPLObject* object);

/// Sets the document's forms seam (XPLFormsHooks.h) so that CXPLDocument::GetForms reads the
/// Forms part; meant for the engine's start, later calls change nothing.
void XPLRegisterForms();
