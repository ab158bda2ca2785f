/*
 * Edits form fields and push buttons in memory and writes their XML. The setters store a value in
 * the control and call OnChange; SetValue instead goes through the field's binding and leaves the
 * field itself alone. Border, background and text style are optional objects owned by the field,
 * made on first use by the xpl_input helpers, which report through the editor passed to them. Each
 * Write keeps one order: common control attributes, the kind's own attributes, common child
 * elements, then the optional UI parts for the bound fields. The first step that fails ends the
 * Write with its code, and what was already sent to the writer stays sent.
 */
#include "engine/editing/CXPLFieldEditors.h"

#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <cmath>
#include <new>

namespace {

constexpr double kFieldLineSpacingEpsilon = 0.0001;

// Turns a null string into an empty one, so a caller may leave the font out of its style info.
const wchar_t* FieldText(const wchar_t* text) { return text ? text : L""; }

// Flags are written only when set; the reader's default is false.
long FieldFlag(IEosXMLSAXWriter* writer, const wchar_t* name, bool on, long site) {
  // An unset flag returns 0 without touching the writer, so callers can chain flags with || and go
  // on to the next one.
  return on ? xpl_input::Attribute(writer, name, true, site) : 0;
}

}  // namespace

// ---- The input field parts

CXPLFormBorder* xpl_input::CreateBorder(std::unique_ptr<CXPLFormBorder>& border,
                                        CXPLEditorObject& editor) {
  // An existing border is returned as it is and reports nothing, so repeated calls keep its
  // settings. OnChange is sent only once the allocation has succeeded.
  if (!border) {
    border.reset(new (std::nothrow) CXPLFormBorder());
    if (!border) return nullptr;
    editor.OnChange();
  }
  return border.get();
}

void xpl_input::RemoveBorder(std::unique_ptr<CXPLFormBorder>& border, CXPLEditorObject& editor) {
  // Removing a border that is not there changes nothing and so reports nothing.
  if (!border) return;
  // Frees the border, so a pointer obtained earlier from CreateBorder must not be used after this.
  border.reset();
  editor.OnChange();
}

__XPL_FORMBACKGROUND* xpl_input::CreateBackground(
    std::unique_ptr<__XPL_FORMBACKGROUND>& background, CXPLEditorObject& editor) {
  // Background and colour are made in two separate steps. If the colour cannot be allocated, the
  // new background stays in place, already reported, and a later call finds it and tries only the
  // colour again.
  if (!background) {
    background.reset(new (std::nothrow) __XPL_FORMBACKGROUND());
    if (!background) return nullptr;
    editor.OnChange();
  }
  // A background can exist without a colour value. Filling it in here guarantees that a non-null
  // result has a colour, which SetBackgroundColor relies on when it dereferences m_pValue.
  if (!background->m_color.m_pValue) {
    background->m_color.m_pValue.reset(new (std::nothrow) __DK_COLOR());
    if (!background->m_color.m_pValue) return nullptr;
    RGB2DKColor(__DK_RGBCOLOR(), *background->m_color.m_pValue);
    editor.OnChange();
  }
  return background.get();
}

long xpl_input::SetBackgroundColor(std::unique_ptr<__XPL_FORMBACKGROUND>& background,
                                   const __DK_ARGBCOLOR& color, CXPLEditorObject& editor) {
  __XPL_FORMBACKGROUND* made = CreateBackground(background, editor);
  if (!made) return DKR_OUTOFMEMORY;
  // Overwrites the default colour that CreateBackground may just have set. On a field without a
  // background, one call can therefore send OnChange up to three times: for the background, for
  // its colour and for this value.
  ARGB2DKColor(color, *made->m_color.m_pValue);
  editor.OnChange();
  return 0;
}

long xpl_input::SetTextStyle(std::unique_ptr<__XPL_FORMTEXTSTYLE>& style,
                             const __XEK_TEXTSTYLEINFO& info, CXPLEditorObject& editor) {
  // Only a missing style is allocated. An existing one is updated in place, so pointers to it stay
  // valid, and its five values below are all replaced, never merged.
  if (!style) {
    style.reset(new (std::nothrow) __XPL_FORMTEXTSTYLE());
    if (!style) return DKR_OUTOFMEMORY;
    editor.OnChange();
  }
  style->m_nHAlign = info.hAlign;
  style->m_nVAlign = info.vAlign;
  // A null font clears the stored font name; it does not keep the previous one.
  style->m_strFont = FieldText(info.font);
  style->m_fSize = static_cast<float>(info.size);
  ARGB2DKColor(info.color, style->m_color);
  editor.OnChange();
  return 0;
}

long xpl_input::WriteBinding(IEosXMLSAXWriter* writer, const CXPLControl& control, long site) {
  // This refusal is returned as it is, not as the site code, so a caller can tell a field without
  // a binding from a writer failure. The Write methods reach it after the common attributes have
  // gone out, so a refused field leaves its element incomplete.
  if (control.m_strBinding.IsEmpty()) return XPLR_CTRL_NOBINDING;
  return Attribute(writer, L"Binding", control.m_strBinding, site);
}

long xpl_input::WriteUIParts(IEosXMLSAXWriter* writer, const XPLInputField& field,
                             KTVF_SUBSET subset, KTVF_VERSION version, long borderSite,
                             long backgroundSite) {
  long rc = 0;
  // The && makes the border be written only when there is one; rc stays 0 otherwise. The border
  // comes before the background, and a failed border means the background is not attempted.
  if (field.m_pInputBorder &&
      (rc = CXPLControlStyleEditor::WriteFormBorder(L"UIBorder", field.m_pInputBorder.get(),
                                                    writer, subset, version)))
    return DKSiteCode(rc, borderSite);
  if (field.m_pInputBackground &&
      (rc = CXPLControlStyleEditor::WriteFormBackground(
           L"UIBackground", field.m_pInputBackground.get(), writer, subset, version)))
    return DKSiteCode(rc, backgroundSite);
  return 0;
}

// ---- CXPLTextFieldEditor

CXPLTextField* CXPLTextFieldEditor::Field() const {
  // The cast is unchecked: the editor must have been constructed with a CXPLTextField, since the
  // constructor accepts any CXPLObject.
  return static_cast<CXPLTextField*>(Control());
}

void* CXPLTextFieldEditor::QueryInterface(XEK_IID id) {
  // The result is a void pointer, so the cast to the exact interface matters: with several base
  // classes their addresses can differ, and the caller must cast back to the interface it asked
  // for.
  if (id == XEK_IID_IXEKTextFieldEditor) return static_cast<IXEKTextFieldEditor*>(this);
  if (id == XEK_IID_IXEKControlEditor) return static_cast<IXEKControlEditor*>(this);
  return CXPLControlEditor::QueryInterface(id);
}

long CXPLTextFieldEditor::SetValue(const CUnicodeString& value) {
  // Nothing in the field object changes here, so this method sends no OnChange of its own; the
  // result of SetBindingValue is passed on.
  return SetBindingValue(Field()->m_strBinding, value);
}

void CXPLTextFieldEditor::SetUIBoundary(const __DK_BOX& box) {
  // Stored without comparing, as in the setters below, so setting the same value again still
  // reports a change.
  Field()->m_inputBox = box;
  OnChange();
}

void CXPLTextFieldEditor::SetEchoChar(bool on) {
  Field()->m_bEchoChar = on;
  OnChange();
}

void CXPLTextFieldEditor::SetReadOnly(bool on) {
  Field()->m_bReadOnly = on;
  OnChange();
}

void CXPLTextFieldEditor::SetNumberOnly(bool on) {
  Field()->m_bNumberOnly = on;
  OnChange();
}

void CXPLTextFieldEditor::SetMultipleLine(bool on) {
  Field()->m_bMultipleLine = on;
  OnChange();
}

void CXPLTextFieldEditor::SetVertical(bool on) {
  Field()->m_bVertical = on;
  OnChange();
}

void CXPLTextFieldEditor::SetRightToLeft(bool on) {
  Field()->m_bRightToLeft = on;
  OnChange();
}

void CXPLTextFieldEditor::SetLineSpacing(double spacing) {
  // Any number is accepted and kept. The filter is in Write, which leaves out 0, negative values
  // and values next to 1.0.
  Field()->m_dLineGap = spacing;
  OnChange();
}

void CXPLTextFieldEditor::SetMaxChars(int count) {
  // 0 is a real limit and is written as MaxChars; only a negative count makes Write leave the
  // attribute out.
  Field()->m_nMaxLength = count;
  OnChange();
}

CXPLFormBorder* CXPLTextFieldEditor::CreateUIBorder() {
  return xpl_input::CreateBorder(Field()->m_pInputBorder, *this);
}

void CXPLTextFieldEditor::RemoveUIBorder() { xpl_input::RemoveBorder(Field()->m_pInputBorder, *this); }

// Not part of IXEKTextFieldEditor, which offers only SetUIBackgroundColor; it is reached through
// the class itself.
__XPL_FORMBACKGROUND* CXPLTextFieldEditor::CreateUIBackground() {
  return xpl_input::CreateBackground(Field()->m_pInputBackground, *this);
}

long CXPLTextFieldEditor::SetUIBackgroundColor(const __DK_ARGBCOLOR& color) {
  return xpl_input::SetBackgroundColor(Field()->m_pInputBackground, color, *this);
}

long CXPLTextFieldEditor::SetTextStyle(const __XEK_TEXTSTYLEINFO& style) {
  return xpl_input::SetTextStyle(Field()->m_pTextStyle, style, *this);
}

long CXPLTextFieldEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  const CXPLTextField& f = *Field();
  // All attributes must go out before WriteControlElements, because XML allows none on an element
  // once its content has begun. A new attribute belongs above that call.
  long rc = WriteControlAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_KIND_TEXT_COMMON_ATTRS);
  // Each || operand assigns rc and stops the chain when it is not 0, so the code returned belongs
  // to the first attribute that failed and the later ones are not tried.
  if ((rc = xpl_input::WriteBinding(writer, f, XPLR_KIND_TEXT_BINDING)) ||
      (rc = xpl_input::Attribute(writer, L"UIBoundary", f.m_inputBox, XPLR_KIND_TEXT_UIBOUNDARY)) ||
      (rc = FieldFlag(writer, L"EchoChar", f.m_bEchoChar, XPLR_KIND_TEXT_ECHOCHAR)) ||
      (rc = FieldFlag(writer, L"ReadOnly", f.m_bReadOnly, XPLR_KIND_TEXT_READONLY)) ||
      (rc = FieldFlag(writer, L"NumberOnly", f.m_bNumberOnly, XPLR_KIND_TEXT_NUMBERONLY)) ||
      (rc = FieldFlag(writer, L"MultipleLine", f.m_bMultipleLine,
                          XPLR_KIND_TEXT_MULTIPLELINE)) ||
      (rc = FieldFlag(writer, L"Vertical", f.m_bVertical, XPLR_KIND_TEXT_VERTICAL)) ||
      (rc = FieldFlag(writer, L"RightToLeft", f.m_bRightToLeft, XPLR_KIND_TEXT_RIGHTTOLEFT)))
    return rc;
  // A spacing of 1.5 or 0.5 is written; 0, -1 and 1.00005 are not.
  if (f.m_dLineGap > 0 && std::fabs(f.m_dLineGap - 1.0) > kFieldLineSpacingEpsilon &&
      (rc = xpl_input::Attribute(writer, L"LineSpacing", f.m_dLineGap,
                                 XPLR_KIND_TEXT_LINESPACING)))
    return rc;
  if (f.m_nMaxLength >= 0 &&
      (rc = xpl_input::Attribute(writer, L"MaxChars", f.m_nMaxLength, XPLR_KIND_TEXT_MAXCHARS)))
    return rc;
  if ((rc = WriteControlElements(writer, subset, version)) != 0)
    return DKSiteCode(rc, XPLR_KIND_TEXT_COMMON_ELEMS);
  if ((rc = xpl_input::WriteUIParts(writer, f, subset, version, XPLR_KIND_TEXT_UIBORDER,
                                    XPLR_KIND_TEXT_UIBACKGROUND)))
    return rc;
  // The style is the last child element, and the text field is the only kind here that writes one.
  if (f.m_pTextStyle &&
      (rc = CXPLControlStyleEditor::WriteFormTextStyle(L"TextStyle", f.m_pTextStyle.get(), writer,
                                                       subset, version)))
    return DKSiteCode(rc, XPLR_KIND_TEXT_TEXTSTYLE);
  return 0;
}

// ---- CXPLRichTextFieldEditor

CXPLRichTextField* CXPLRichTextFieldEditor::Field() const {
  // Requires that the editor was constructed with a CXPLRichTextField; the cast does not check it.
  return static_cast<CXPLRichTextField*>(Control());
}

void* CXPLRichTextFieldEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKRichTextFieldEditor) return static_cast<IXEKRichTextFieldEditor*>(this);
  if (id == XEK_IID_IXEKControlEditor) return static_cast<IXEKControlEditor*>(this);
  return CXPLControlEditor::QueryInterface(id);
}

long CXPLRichTextFieldEditor::SetValue(const CUnicodeString& value) {
  return SetBindingValue(Field()->m_strBinding, value);
}

long CXPLRichTextFieldEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                    KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  const CXPLRichTextField& f = *Field();
  long rc = WriteControlAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_KIND_RICH_COMMON_ATTRS);
  // The boundary and the two flags are written as the field already holds them, since this editor
  // has no setters for them.
  if ((rc = xpl_input::WriteBinding(writer, f, XPLR_KIND_RICH_BINDING)) ||
      (rc = xpl_input::Attribute(writer, L"UIBoundary", f.m_inputBox, XPLR_KIND_RICH_UIBOUNDARY)) ||
      (rc = FieldFlag(writer, L"ReadOnly", f.m_bReadOnly, XPLR_KIND_RICH_READONLY)) ||
      (rc = FieldFlag(writer, L"MultipleLine", f.m_bMultipleLine,
                          XPLR_KIND_RICH_MULTIPLELINE)))
    return rc;
  if ((rc = WriteControlElements(writer, subset, version)) != 0)
    return DKSiteCode(rc, XPLR_KIND_RICH_COMMON_ELEMS);
  return xpl_input::WriteUIParts(writer, f, subset, version, XPLR_KIND_RICH_UIBORDER,
                                 XPLR_KIND_RICH_UIBACKGROUND);
}

// ---- CXPLImageFieldEditor

CXPLImageField* CXPLImageFieldEditor::Field() const {
  // Requires that the editor was constructed with a CXPLImageField.
  return static_cast<CXPLImageField*>(Control());
}

void* CXPLImageFieldEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKImageFieldEditor) return static_cast<IXEKImageFieldEditor*>(this);
  if (id == XEK_IID_IXEKControlEditor) return static_cast<IXEKControlEditor*>(this);
  return CXPLControlEditor::QueryInterface(id);
}

long CXPLImageFieldEditor::SetValue(const CUnicodeString& value) {
  return SetBindingValue(Field()->m_strBinding, value);
}

void CXPLImageFieldEditor::SetUIBoundary(const __DK_BOX& box) {
  Field()->m_inputBox = box;
  OnChange();
}

void CXPLImageFieldEditor::SetScaleToFit(bool on) {
  Field()->m_bScaleToFit = on;
  OnChange();
}

void CXPLImageFieldEditor::SetAnisotropic(bool on) {
  Field()->m_bAnisotropic = on;
  OnChange();
}

CXPLFormBorder* CXPLImageFieldEditor::CreateUIBorder() {
  // Passing *this makes the change be reported by this editor, the one that belongs to the field
  // owning the border.
  return xpl_input::CreateBorder(Field()->m_pInputBorder, *this);
}

void CXPLImageFieldEditor::RemoveUIBorder() {
  xpl_input::RemoveBorder(Field()->m_pInputBorder, *this);
}

__XPL_FORMBACKGROUND* CXPLImageFieldEditor::CreateUIBackground() {
  return xpl_input::CreateBackground(Field()->m_pInputBackground, *this);
}

long CXPLImageFieldEditor::SetUIBackgroundColor(const __DK_ARGBCOLOR& color) {
  return xpl_input::SetBackgroundColor(Field()->m_pInputBackground, color, *this);
}

long CXPLImageFieldEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                 KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  const CXPLImageField& f = *Field();
  long rc = WriteControlAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_KIND_IMAGE_COMMON_ATTRS);
  // As in the text field, the binding is checked first, so an unbound image field is refused
  // before its boundary or flags are written.
  if ((rc = xpl_input::WriteBinding(writer, f, XPLR_KIND_IMAGE_BINDING)) ||
      (rc = xpl_input::Attribute(writer, L"UIBoundary", f.m_inputBox,
                                 XPLR_KIND_IMAGE_UIBOUNDARY)) ||
      (rc = FieldFlag(writer, L"ScaleToFit", f.m_bScaleToFit, XPLR_KIND_IMAGE_SCALETOFIT)) ||
      (rc = FieldFlag(writer, L"Anisotropic", f.m_bAnisotropic,
                          XPLR_KIND_IMAGE_ANISOTROPIC)))
    return rc;
  if ((rc = WriteControlElements(writer, subset, version)) != 0)
    return DKSiteCode(rc, XPLR_KIND_IMAGE_COMMON_ELEMS);
  return xpl_input::WriteUIParts(writer, f, subset, version, XPLR_KIND_IMAGE_UIBORDER,
                                 XPLR_KIND_IMAGE_UIBACKGROUND);
}

// ---- CXPLButtonEditor

CXPLButton* CXPLButtonEditor::Button() const { return static_cast<CXPLButton*>(Control()); }

void* CXPLButtonEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKButtonEditor) return static_cast<IXEKButtonEditor*>(this);
  if (id == XEK_IID_IXEKControlEditor) return static_cast<IXEKControlEditor*>(this);
  return CXPLControlEditor::QueryInterface(id);
}

void CXPLButtonEditor::SetHighlighting(DK_BUTTON_HIGHLIGHTING_TYPE highlighting) {
  // Takes effect in the XML only for the value 0; Write emits nothing for the others.
  Button()->m_nHighlighting = highlighting;
  OnChange();
}

long CXPLButtonEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                             KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  long rc = WriteControlAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_KIND_BUTTON_COMMON_ATTRS);
  // Push is the value 0. Any other highlighting leaves the attribute out, so those values look the
  // same in the written element.
  if (Button()->m_nHighlighting == 0 &&
      (rc = xpl_input::Attribute(writer, L"Highlighting", CUnicodeString(L"Push"),
                                 XPLR_KIND_BUTTON_HIGHLIGHTING)))
    return rc;
  // There is no binding step and there are no UI parts, so the common elements end the button's
  // content.
  rc = WriteControlElements(writer, subset, version);
  return rc == 0 ? 0 : DKSiteCode(rc, XPLR_KIND_BUTTON_COMMON_ELEMS);
}
