// Form data: CXPLFormData holds one form's XML data document in memory, read, changed and
// written through the DOM's bounded parser and paths; with the result and log codes of the
// forms part and its public interfaces IXEKForms and IXEKForm. CXPLForm and CXPLForms (the
// forms part's classes, implementing them) are declared with the controls (CXPLControls.h)
// and defined in CXPLForms.cpp.
//
// A binding path is "FormName:/Root/Child[2]": the form's name up to the first ':', then a
// path inside that form's data. CXPLForms::GetFormByBindingPath splits it and
// CXPLForms::GetBindingValue reads it; XPLFindForms reaches the document's forms from any
// object of the document.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKColor.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKResult.h"
#include "engine/model/base/XEKIID.h"
#include "engine/model/resource/XPLFormDataLoc.h"

#include <memory>

class CXMLDOMDocument;
class CXPLControlStyle;
class CXPLForms;
class CXPLObject;
class CXPLParserContext;
class IXEKFormBorder;
struct __XEK_TEXTSTYLEINFO;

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

/// One form of the Forms part.
class IXEKForm {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKForm() = default;
  /// The name's buffer, null when empty.
  virtual const wchar_t* GetName() const = 0;
  /// The stored bytes of the FormData (DefaultFormData) part, not the DOM in memory; 1
  /// without a data object. Free with FreeFormData.
  virtual long GetFormData(__DKFILEINFO& info) = 0;
  virtual long GetDefaultFormData(__DKFILEINFO& info) = 0;
  virtual long FreeFormData(__DKFILEINFO& info) = 0;
};

/// A named control style of the Forms part (id 31). Its slots follow their own order, not
/// the style object's.
class IXEKControlStyle {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKControlStyle() = default;
  /// The name's buffer, null when empty.
  virtual const wchar_t* GetName() const = 0;
  /// Null without a border.
  virtual IXEKFormBorder* GetBorder() const = 0;
  /// DKR_FAILED without a background or a background colour.
  virtual long GetBackgroundColor(__DK_ARGBCOLOR& color) const = 0;
  virtual IXEKFormBorder* GetUIBorder() const = 0;
  virtual long GetUIBackgroundColor(__DK_ARGBCOLOR& color) const = 0;
  /// DKR_FAILED without a text style; else 0 with the record (its font points into the style).
  virtual long GetTextStyle(__XEK_TEXTSTYLEINFO& out) const = 0;
};

/// The document's forms and control styles.
class IXEKForms {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKForms() = default;
  /// The text bound to path in its form's data: 0 with value into this object (null when
  /// empty) until the next call; XPLR_FORMS_NOVALUE when nothing is there.
  virtual long GetBindingValue(const wchar_t* path, const wchar_t*& value) = 0;
  virtual unsigned GetFormCount() const = 0;
  virtual IXEKForm* GetFormByIndex(unsigned index) const = 0;
  virtual IXEKForm* GetFormByName(const wchar_t* name) const = 0;
  virtual unsigned GetControlStyleCount() const = 0;
  virtual IXEKControlStyle* GetControlStyleByIndex(unsigned index) const = 0;
  virtual IXEKControlStyle* GetControlStyleByName(const wchar_t* name) const = 0;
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
  /// The document's bytes as SaveFormData stores them, in a buffer of the caller's; DKR_FAILED
  /// without a document, DKR_OUTOFMEMORY.
  long GetFormData(std::unique_ptr<unsigned char[]>& bytes, long& length) const;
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

// Decoding an image field's value.
enum : long {
  XPLR_IMAGEVALUE_NOTYPE = 1,   // not "[type]:" followed by data
  XPLR_IMAGEVALUE_TOOLONG = 2,  // the text, or the bytes it could give, above the field's caps
  XPLR_IMAGEVALUE_BASE64 = 3,
  XPLR_IMAGEVALUE_IMAGE = 4,    // no picture the decoders read, or above the pixel ceilings
};

/// The picture bytes of an image field's value "[type]:Base64", as the field draws them; the
/// caps (CXPLImageField) and the pixel ceilings are checked before anything that large is
/// allocated. On failure bytes is empty.
long XPLDecodeImageValue(const wchar_t* value, std::unique_ptr<unsigned char[]>& bytes,
                         size_t& size);

/// The forms of the document object belongs to (opened on first request; the seam is set
/// first), or null.
CXPLForms* XPLFindForms(const CXPLObject* object);

/// Sets the document's forms seam (XPLFormsHooks.h) so that CXPLDocument::GetForms reads the
/// Forms part; meant for the engine's start, later calls change nothing.
void XPLRegisterForms();
