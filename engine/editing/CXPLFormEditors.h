// The editors of a document's Forms part: CXPLFormsEditor (forms and control styles made,
// removed and copied in from another document, bound values set, the "Forms" XML and its
// flush at save), CXPLFormEditor (a form's name and its two data parts) and
// CXPLFormBorderEditor (the border description controls and styles are drawn with).
//
// A form's name becomes part of its data parts' names, so a name is refused (1147) before any
// location is made for it: at creation, renaming and copying. Data parts are deleted only
// where they follow the road map's pattern for the form, beside the Forms part.
#pragma once
#include "engine/editing/CXPLControlEditors.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLUnitEditors.h"
#include "engine/interactive/CXPLControls.h"

class IEosStream;
class IEosXMLSAXWriter;

// The forms and form editors (module 2063), and the refusal of a name no part may carry.
enum : long {
  XPLR_FMED_BADNAME = 1147,
  XPLR_FMED_COPY_NOFORM = 20630221,
  XPLR_FMED_COPY_FORM = 20630222,
  XPLR_FMED_COPY_NOSTYLE = 20630227,
  XPLR_FMED_COPYFORM = 20630256,
  XPLR_FMED_FLUSH_NOLOC = 20630303,
  XPLR_FMED_FLUSH_STREAM = 20630306,
  XPLR_FMED_FLUSH_XML = 20630307,
  XPLR_FMED_FLUSH_STORE = 20630312,
  XPLR_FMED_XML_WRITER = 20630330,
  XPLR_FMED_XML_STARTDOC = 20630332,
  XPLR_FMED_XML_START = 20630333,
  XPLR_FMED_XML_NOFORMS = 20630336,  // a Forms part holds at least one form
  XPLR_FMED_XML_FORM_START = 20630341,
  XPLR_FMED_XML_FORM = 20630342,
  XPLR_FMED_XML_FORM_END = 20630343,
  XPLR_FMED_XML_STYLE_START = 20630353,
  XPLR_FMED_XML_STYLE = 20630354,
  XPLR_FMED_XML_STYLE_END = 20630355,
  XPLR_FMED_XML_END = 20630359,
  XPLR_FMED_XML_ENDDOC = 20630360,
  XPLR_FMED_BINDING_SET = 20630392,
  XPLR_FMED_SETDATA_NOHOLDER = 20630406,
  XPLR_FMED_SETDATA = 20630408,
  XPLR_FMED_SETDEFAULT_NOHOLDER = 20630417,
  XPLR_FMED_SETDEFAULT = 20630418,
  XPLR_FMED_COPY_DATA = 20630469,
  XPLR_FMED_COPY_GETDEFAULT = 20630473,
  XPLR_FMED_COPY_SETDEFAULT = 20630474,
  XPLR_FMED_WRITE_ID = 20630488,
  XPLR_FMED_WRITE_NAME = 20630492,
  XPLR_FMED_WRITE_DEFAULTLOC = 20630502,
  XPLR_FMED_WRITE_DEFAULTDATA = 20630506,
  XPLR_FMED_WRITE_DATALOC = 20630513,
  XPLR_FMED_WRITE_DATA = 20630515,
};

/// The names a copy of another document's forms changed: old name to new, for forms and for
/// control styles.
struct XPL_FORMSCOPYRENAMES {
  XPL_FORMRENAMES m_forms;
  XPL_FORMRENAMES m_styles;
};

class IXEKFormsEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKFormsEditor() = default;
  virtual long SetBindingValue(const wchar_t* path, const wchar_t* value) = 0;
  virtual IXEKForm* CreateFormByName(const wchar_t* name) = 0;
  virtual long RemoveFormByIndex(unsigned index) = 0;
  virtual long RemoveFormByName(const wchar_t* name) = 0;
};

class CXPLFormsEditor : public CXPLPartEditorObject, public IXEKFormsEditor, public IXPLPartFlush {
 public:
  explicit CXPLFormsEditor(CXPLObject* forms) : CXPLPartEditorObject(forms) {}
  using CXPLEditorObject::OnChange;

  /// 119 this interface, 40 the forms' IXEKForms (null without them), the rest the forms'.
  void* QueryInterface(XEK_IID id) override;

  /// "form:xpath": the text of the node there in the form's data, made when missing. 0; 1
  /// for a path without an inner ':' or naming no form; XPLR_FMED_BINDING_SET when the path
  /// is refused; 8.
  long SetBindingValue(const wchar_t* path, const wchar_t* value) override;
  long SetBindingValue(const CUnicodeString& path, const CUnicodeString& value);
  /// A new form with empty default data; null for an empty, taken or refused name.
  IXEKForm* CreateFormByName(const wchar_t* name) override;
  /// Removes the form and deletes its data parts from the package at once: 0, or 1 for no
  /// such form.
  long RemoveFormByIndex(unsigned index) override;
  long RemoveFormByName(const wchar_t* name) override;
  /// A new style with every part at its default; null for an empty or taken name.
  CXPLControlStyle* CreateControlStyleByName(const wchar_t* name);
  long RemoveControlStyleByIndex(unsigned index);
  long RemoveControlStyleByName(const wchar_t* name);

  /// Copies source's forms (N becoming N-1, N-2 ... while taken, recorded in renames) and
  /// its control styles likewise. The form count is taken once; 5 when source is this Forms
  /// object. 0 or the codes above.
  long CopyForms(CXPLForms* source, XPL_FORMSCOPYRENAMES& renames);
  long CopyForm(CXPLForm* source, XPL_FORMRENAMES& renames);
  /// Copies the style under a free name; its image and shading stay named by id only.
  long CopyControlStyle(CXPLControlStyle* source, XPL_FORMRENAMES& renames);
  /// Drops the forms and control styles past the first formCount and styleCount (what a
  /// copy that failed appended), touching no data part.
  void DropCopiesAfter(unsigned formCount, unsigned styleCount);

  /// The Forms part (deflated) when changed or forced, and the modified data parts of every
  /// form: 0, 23 for a subset but Full, 22 for version 1.0, or the codes above. Nothing is
  /// stored unless the whole part was written.
  long FlushData(KTVF_SUBSET subset, KTVF_VERSION version);
  long FlushData(KTVF_SUBSET subset, KTVF_VERSION version, CXPLFontDownloader*) override {
    return FlushData(subset, version);
  }
  long SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version);

 private:
  CXPLForms* Forms() const;
  /// A name for a copy: name itself, else name-1, name-2 ... whichever taken() refuses first.
  template <typename Taken>
  static CUnicodeString FreeName(const CUnicodeString& name, Taken taken);
};

class IXEKFormEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKFormEditor() = default;
  virtual long SetName(const wchar_t* name) = 0;
  virtual long SetFormData(const unsigned char* data, long length) = 0;
  virtual long SetDefaultFormData(const unsigned char* data, long length) = 0;
};

class CXPLFormEditor : public CXPLBaseUnitEditor, public IXEKFormEditor {
 public:
  explicit CXPLFormEditor(CXPLObject* form) : CXPLBaseUnitEditor(form) {}
  using CXPLEditorObject::OnChange;

  /// 117 this interface, 38 the form's IXEKForm, 22 its base unit; the rest as the base.
  void* QueryInterface(XEK_IID id) override;
  /// Inside "Form": "ID", "Name", "DefaultFormData", "FormData", saving the modified data
  /// parts on the way. 1141 without a name, 1147 for a refused one, 1143 without a default
  /// location, or the site codes above.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  /// The form's new name: 0; XPLR_FMED_BADNAME for a name no part may carry, 5 for one
  /// another form of the Forms object holds (nothing changes then).
  long SetName(const wchar_t* name) override;
  /// Replaces the data (the default data) by the XML in the buffer, read through the bounded
  /// DOM: 0 or the codes above.
  long SetFormData(const unsigned char* data, long length) override;
  long SetDefaultFormData(const unsigned char* data, long length) override;

  /// Empty default data and its location for a named form that has none.
  void InitDefaultFormData();
  /// Deletes the form's data parts that follow the road map's pattern for it beside the
  /// Forms part, and drops both holders. 0.
  long PermanentDeleteData();
  /// The stored data and default data of another form become this one's.
  long CopyForm(CXPLForm* source);
  /// The form's data holder and location, made when missing (the change then reported).
  long InitFormData();

 private:
  CXPLForm* Form() const;
};

class IXEKFormBorderEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKFormBorderEditor() = default;
  virtual void SetAppearance(DK_FORMBORDER_APPEARANCE_TYPE appearance) = 0;
  virtual void SetLineWidth(double width) = 0;
  virtual void SetLineColor(const __DK_ARGBCOLOR& color) = 0;
  virtual void SetLineType(DK_DASHSTYLE_TYPE type) = 0;
  virtual void SetTop(const __XEK_FORMBORDER_LINESTYLE& style) = 0;
  virtual void SetBottom(const __XEK_FORMBORDER_LINESTYLE& style) = 0;
  virtual void SetLeft(const __XEK_FORMBORDER_LINESTYLE& style) = 0;
  virtual void SetRight(const __XEK_FORMBORDER_LINESTYLE& style) = 0;
};

class CXPLFormBorderEditor : public CXPLEditorObject, public IXEKFormBorderEditor {
 public:
  explicit CXPLFormBorderEditor(CXPLObject* border) : CXPLEditorObject(border) {}
  using CXPLEditorObject::OnChange;

  /// 118 this interface, 39 the border (null without one), the rest the border's.
  void* QueryInterface(XEK_IID id) override;
  /// Stored as given, unchecked: the writer refuses values out of range.
  void SetAppearance(DK_FORMBORDER_APPEARANCE_TYPE appearance) override;
  void SetLineWidth(double width) override;
  void SetLineColor(const __DK_ARGBCOLOR& color) override;
  void SetLineType(DK_DASHSTYLE_TYPE type) override;
  /// The side's line, made (0 wide, black, solid) when missing, takes the given values.
  void SetTop(const __XEK_FORMBORDER_LINESTYLE& style) override;
  void SetBottom(const __XEK_FORMBORDER_LINESTYLE& style) override;
  void SetLeft(const __XEK_FORMBORDER_LINESTYLE& style) override;
  void SetRight(const __XEK_FORMBORDER_LINESTYLE& style) override;

 private:
  CXPLFormBorder* Border() const;
  void SetSide(std::unique_ptr<__XPL_FORMBORDERLINESTYLE>& side,
               const __XEK_FORMBORDER_LINESTYLE& style);
};
