// The editors of the bound fields and the push button: text field (editor id 155), rich text
// field (144), image field (124) and button (103). Each sets its kind's own data and writes the
// inside of its element after what CXPLControlEditor writes for every control. Also the input
// field parts (UI border, UI background, text style) the field and choice editors share.
#pragma once
#include "engine/editing/CXPLControlEditors.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

// Site codes of the control kind editors (module 2035, shared with CXPLChoiceEditors.h);
// XPLR_CTRL_NOBINDING (1164) is the plain refusal of a field without a binding.
enum : long {
  XPLR_KIND_IMAGE_COMMON_ATTRS = 20350086,
  XPLR_KIND_IMAGE_BINDING = 20350089,
  XPLR_KIND_IMAGE_UIBOUNDARY = 20350090,
  XPLR_KIND_IMAGE_SCALETOFIT = 20350093,
  XPLR_KIND_IMAGE_ANISOTROPIC = 20350096,
  XPLR_KIND_IMAGE_COMMON_ELEMS = 20350098,
  XPLR_KIND_IMAGE_UIBORDER = 20350101,
  XPLR_KIND_IMAGE_UIBACKGROUND = 20350104,
  XPLR_KIND_BUTTON_COMMON_ATTRS = 20350052,
  XPLR_KIND_BUTTON_HIGHLIGHTING = 20350059,
  XPLR_KIND_BUTTON_COMMON_ELEMS = 20350068,
  XPLR_KIND_TEXT_COMMON_ATTRS = 20350571,
  XPLR_KIND_TEXT_BINDING = 20350574,
  XPLR_KIND_TEXT_UIBOUNDARY = 20350575,
  XPLR_KIND_TEXT_ECHOCHAR = 20350578,
  XPLR_KIND_TEXT_READONLY = 20350581,
  XPLR_KIND_TEXT_NUMBERONLY = 20350584,
  XPLR_KIND_TEXT_MULTIPLELINE = 20350587,
  XPLR_KIND_TEXT_VERTICAL = 20350590,
  XPLR_KIND_TEXT_RIGHTTOLEFT = 20350593,
  XPLR_KIND_TEXT_LINESPACING = 20350596,
  XPLR_KIND_TEXT_MAXCHARS = 20350599,
  XPLR_KIND_TEXT_COMMON_ELEMS = 20350601,
  XPLR_KIND_TEXT_UIBORDER = 20350604,
  XPLR_KIND_TEXT_UIBACKGROUND = 20350607,
  XPLR_KIND_TEXT_TEXTSTYLE = 20350610,
  XPLR_KIND_RICH_COMMON_ATTRS = 20350710,
  XPLR_KIND_RICH_BINDING = 20350713,
  XPLR_KIND_RICH_UIBOUNDARY = 20350714,
  XPLR_KIND_RICH_READONLY = 20350724,
  XPLR_KIND_RICH_MULTIPLELINE = 20350727,
  XPLR_KIND_RICH_COMMON_ELEMS = 20350729,
  XPLR_KIND_RICH_UIBORDER = 20350732,
  XPLR_KIND_RICH_UIBACKGROUND = 20350735,
};

/// The parts of a control's input field that several kind editors edit alike. Each reports
/// through the editor it is given.
namespace xpl_input {
/// The border, made with its defaults when absent (reported); null without memory.
CXPLFormBorder* CreateBorder(std::unique_ptr<CXPLFormBorder>& border, CXPLEditorObject& editor);
void RemoveBorder(std::unique_ptr<CXPLFormBorder>& border, CXPLEditorObject& editor);
/// The background, made when absent, with a black RGB colour when it has none (each step
/// reported); null without memory.
__XPL_FORMBACKGROUND* CreateBackground(std::unique_ptr<__XPL_FORMBACKGROUND>& background,
                                       CXPLEditorObject& editor);
/// The background's colour becomes the ARGB colour: 0, or 8 without memory.
long SetBackgroundColor(std::unique_ptr<__XPL_FORMBACKGROUND>& background,
                        const __DK_ARGBCOLOR& color, CXPLEditorObject& editor);
/// Makes the style with its defaults when absent, then copies info (null font: empty; size
/// narrowed to a float): 0, or 8 without memory.
long SetTextStyle(std::unique_ptr<__XPL_FORMTEXTSTYLE>& style, const __XEK_TEXTSTYLEINFO& info,
                  CXPLEditorObject& editor);
/// The "Binding" attribute: 1164 when empty, site when the writer fails.
long WriteBinding(IEosXMLSAXWriter* writer, const CXPLControl& control, long site);
/// One attribute through the writer: 0, or site when any of its calls fails.
template <typename V>
long Attribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return rc == 0 ? 0 : site;
}
/// "UIBorder" and "UIBackground" when present: 0, the site codes for a failure of 1.
long WriteUIParts(IEosXMLSAXWriter* writer, const XPLInputField& field, KTVF_SUBSET subset,
                  KTVF_VERSION version, long borderSite, long backgroundSite);
}  // namespace xpl_input

class IXEKTextFieldEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKTextFieldEditor() = default;
  virtual void SetUIBoundary(const __DK_BOX& box) = 0;
  virtual void SetEchoChar(bool on) = 0;
  virtual void SetReadOnly(bool on) = 0;
  virtual void SetNumberOnly(bool on) = 0;
  virtual void SetMultipleLine(bool on) = 0;
  virtual void SetVertical(bool on) = 0;
  virtual void SetRightToLeft(bool on) = 0;
  virtual void SetLineSpacing(double spacing) = 0;
  virtual void SetMaxChars(int count) = 0;
  virtual IXEKFormBorder* CreateUIBorder() = 0;
  virtual void RemoveUIBorder() = 0;
  virtual long SetUIBackgroundColor(const __DK_ARGBCOLOR& color) = 0;
  virtual long SetTextStyle(const __XEK_TEXTSTYLEINFO& style) = 0;
};

class IXEKRichTextFieldEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRichTextFieldEditor() = default;
};

class IXEKImageFieldEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKImageFieldEditor() = default;
  virtual void SetUIBoundary(const __DK_BOX& box) = 0;
  virtual void SetScaleToFit(bool on) = 0;
  virtual void SetAnisotropic(bool on) = 0;
  virtual IXEKFormBorder* CreateUIBorder() = 0;
  virtual void RemoveUIBorder() = 0;
  virtual long SetUIBackgroundColor(const __DK_ARGBCOLOR& color) = 0;
};

class IXEKButtonEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKButtonEditor() = default;
  virtual void SetHighlighting(DK_BUTTON_HIGHLIGHTING_TYPE highlighting) = 0;
};

class CXPLTextFieldEditor : public CXPLControlEditor, public IXEKTextFieldEditor {
 public:
  explicit CXPLTextFieldEditor(CXPLObject* field) : CXPLControlEditor(field) {}

  /// 78 the field, 155 this interface, 110 the control interface, then the base's ids.
  void* QueryInterface(XEK_IID id) override;
  /// The value at the field's binding in its form's data.
  long SetValue(const CUnicodeString& value) override;
  /// 0, 5 without a writer, 1164 without a binding, the shared codes (1165 for a size not
  /// above 0) or the site codes above.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  void SetUIBoundary(const __DK_BOX& box) override;
  void SetEchoChar(bool on) override;
  void SetReadOnly(bool on) override;
  void SetNumberOnly(bool on) override;
  void SetMultipleLine(bool on) override;
  void SetVertical(bool on) override;
  void SetRightToLeft(bool on) override;
  /// Written only when above 0 and away from 1.0.
  void SetLineSpacing(double spacing) override;
  /// Below 0: no limit, not written.
  void SetMaxChars(int count) override;
  CXPLFormBorder* CreateUIBorder() override;
  void RemoveUIBorder() override;
  /// 0, or 8 without memory.
  long SetUIBackgroundColor(const __DK_ARGBCOLOR& color) override;
  long SetTextStyle(const __XEK_TEXTSTYLEINFO& style) override;
  __XPL_FORMBACKGROUND* CreateUIBackground();

 private:
  CXPLTextField* Field() const;
};

class CXPLRichTextFieldEditor : public CXPLControlEditor, public IXEKRichTextFieldEditor {
 public:
  explicit CXPLRichTextFieldEditor(CXPLObject* field) : CXPLControlEditor(field) {}

  /// 66 the field, 144 this interface, 110 the control interface, then the base's ids.
  void* QueryInterface(XEK_IID id) override;
  long SetValue(const CUnicodeString& value) override;
  /// As the text field's; the content type is never written (XHTML is all a reader knows).
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLRichTextField* Field() const;
};

class CXPLImageFieldEditor : public CXPLControlEditor, public IXEKImageFieldEditor {
 public:
  explicit CXPLImageFieldEditor(CXPLObject* field) : CXPLControlEditor(field) {}

  /// 46 the field, 124 this interface, 110 the control interface, then the base's ids.
  void* QueryInterface(XEK_IID id) override;
  long SetValue(const CUnicodeString& value) override;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  void SetUIBoundary(const __DK_BOX& box) override;
  void SetScaleToFit(bool on) override;
  void SetAnisotropic(bool on) override;
  CXPLFormBorder* CreateUIBorder() override;
  void RemoveUIBorder() override;
  long SetUIBackgroundColor(const __DK_ARGBCOLOR& color) override;
  __XPL_FORMBACKGROUND* CreateUIBackground();

 private:
  CXPLImageField* Field() const;
};

/// A button has no binding: SetValue stays the base's (nothing, 0).
class CXPLButtonEditor : public CXPLControlEditor, public IXEKButtonEditor {
 public:
  explicit CXPLButtonEditor(CXPLObject* button) : CXPLControlEditor(button) {}

  /// 23 the button, 103 this interface, 110 the control interface, then the base's ids.
  void* QueryInterface(XEK_IID id) override;
  /// "Highlighting" only for push (0), the one value a reader does not assume.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  void SetHighlighting(DK_BUTTON_HIGHLIGHTING_TYPE highlighting) override;

 private:
  CXPLButton* Button() const;
};
