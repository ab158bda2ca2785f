// CXPLControlEditor: the base of the form controls' editors (binding, size, captions, border,
// background, rebinding after a page copy renamed forms, and the attributes and children every
// control element shares); CXPLControlStyleEditor: a named control style of the Forms part,
// whose static writers are the one place borders, backgrounds and text styles become XML.
//
// A kind editor derives from CXPLControlEditor and its own public interface, and overrides:
//   QueryInterface   its two ids first, then CXPLControlEditor::QueryInterface (which answers
//                    110, 30 and 122 and passes the rest down);
//   Write            WriteControlAttributes, its own attributes, WriteControlElements, its own
//                    children (the collection writer opens and closes the element by kind);
//   SetValue         the bound kinds: SetBindingValue(binding, value);
//   DoChangeForMove  children it owns first, then CXPLControlEditor::DoChangeForMove.
// Its maker is registered by kind (XPLSetControlEditorMaker) when editing starts; a control of
// a kind with no maker gets a plain CXPLControlEditor, which writes nothing of its own.
#pragma once
#include "engine/base/DKColor.h"
#include "engine/editing/CXPLGraphicUnitEditor.h"
#include "engine/interactive/CXPLControls.h"

class CXPLGraphicRef;
class IEosXMLSAXWriter;

// The control editor (module 2033).
enum : long {
  XPLR_CED_ATTRS = 20330214,
  XPLR_CED_WIDTH = 20330217,
  XPLR_CED_HEIGHT = 20330218,
  XPLR_CED_DISABLED = 20330221,
  XPLR_CED_STYLENAME = 20330224,
  XPLR_CED_PROMPT = 20330227,
  XPLR_CED_ELEMS = 20330237,
  XPLR_CED_CAPTION_START = 20330240,
  XPLR_CED_TEXTOBJ_START = 20330247,
  XPLR_CED_TEXTOBJ = 20330248,
  XPLR_CED_TEXTOBJ_END = 20330249,
  XPLR_CED_CAPTION_END = 20330252,
  XPLR_CED_BORDER = 20330255,
  XPLR_CED_BACKGROUND = 20330258,
  XPLR_CED_BADBINDING = 20330077,  // RefreshBinding: no ':' inside the binding
  XPLR_CED_NOFORMS = 20330267,     // SetBindingValue: no Forms object, or an empty path
  XPLR_CED_SETVALUE = 20330269,
};

// The control style editor and the shared writers (module 2037).
enum : long {
  XPLR_CSE_NAME = 20370070,
  XPLR_CSE_NOBORDER = 20370072,
  XPLR_CSE_BORDER = 20370073,
  XPLR_CSE_NOBACKGROUND = 20370075,
  XPLR_CSE_BACKGROUND = 20370076,
  XPLR_CSE_NOUIBORDER = 20370078,
  XPLR_CSE_UIBORDER = 20370079,
  XPLR_CSE_NOUIBACKGROUND = 20370081,
  XPLR_CSE_UIBACKGROUND = 20370082,
  XPLR_CSE_NOTEXTSTYLE = 20370084,
  XPLR_CSE_TEXTSTYLE = 20370085,
  XPLR_CSE_LINE_START = 20370100,
  XPLR_CSE_LINE_WIDTH = 20370103,
  XPLR_CSE_LINE_COLOR = 20370109,
  XPLR_CSE_LINE_NONE = 20370119,
  XPLR_CSE_LINE_DASH = 20370125,
  XPLR_CSE_LINE_BADTYPE = 20370128,
  XPLR_CSE_LINE_END = 20370132,
  XPLR_CSE_BORDER_START = 20370144,
  XPLR_CSE_BORDER_SUNKEN = 20370156,
  XPLR_CSE_BORDER_FLAT = 20370159,
  XPLR_CSE_BORDER_BADAPPEARANCE = 20370162,
  XPLR_CSE_BORDER_WIDTH = 20370167,
  XPLR_CSE_BORDER_COLOR = 20370173,
  XPLR_CSE_BORDER_NONE = 20370183,
  XPLR_CSE_BORDER_DASH = 20370189,
  XPLR_CSE_BORDER_BADTYPE = 20370192,
  XPLR_CSE_BORDER_TOP = 20370198,
  XPLR_CSE_BORDER_BOTTOM = 20370200,
  XPLR_CSE_BORDER_LEFT = 20370202,
  XPLR_CSE_BORDER_RIGHT = 20370204,
  XPLR_CSE_BORDER_END = 20370206,
  XPLR_CSE_BG_START = 20370223,
  XPLR_CSE_BG_COLOR_START = 20370227,
  XPLR_CSE_BG_COLOR_VALUE = 20370229,
  XPLR_CSE_BG_COLOR_END = 20370230,
  XPLR_CSE_BG_IMAGE = 20370234,
  XPLR_CSE_BG_SHADING = 20370237,
  XPLR_CSE_BG_END = 20370239,
  XPLR_CSE_TS_START = 20370255,
  XPLR_CSE_TS_MIDDLE = 20370266,
  XPLR_CSE_TS_RIGHT = 20370269,
  XPLR_CSE_TS_JUSTIFY = 20370272,
  XPLR_CSE_TS_BADHALIGN = 20370275,
  XPLR_CSE_TS_TOP = 20370285,
  XPLR_CSE_TS_BOTTOM = 20370291,
  XPLR_CSE_TS_BADVALIGN = 20370294,
  XPLR_CSE_TS_FONT = 20370299,
  XPLR_CSE_TS_SIZE = 20370301,
  XPLR_CSE_TS_COLOR = 20370306,
  XPLR_CSE_TS_END = 20370309,
};

class IXEKControlEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKControlEditor() = default;
  virtual void SetBinding(IXEKForm* form, const wchar_t* xpath) = 0;
  virtual void SetWidth(double width) = 0;
  virtual void SetHeight(double height) = 0;
  virtual void SetDisabled(bool disabled) = 0;
  virtual void SetStyleName(const wchar_t* name) = 0;
  virtual void SetPromptText(const wchar_t* text) = 0;
  virtual IXEKFormBorder* CreateBorder() = 0;
  virtual void RemoveBorder() = 0;
  virtual void SetBackgroundColor(const __DK_ARGBCOLOR& color) = 0;
  virtual long AddCaption(IXEKGraphicRef*& caption) = 0;
};

class CXPLControlEditor : public CXPLGraphicUnitEditor, public IXEKControlEditor {
 public:
  explicit CXPLControlEditor(CXPLObject* control) : CXPLGraphicUnitEditor(control) {}
  using CXPLEditorObject::OnChange;

  /// 110 this interface, 30 the control (null without one), 122 the graphic unit editor;
  /// the rest as the graphic unit editor answers.
  void* QueryInterface(XEK_IID id) override;
  /// Caption references first, then the binding follows the form renames, then the unit.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

  /// Nothing for a null form or an empty path; else the binding becomes "form:xpath".
  void SetBinding(IXEKForm* form, const wchar_t* xpath) override;
  /// The kinds without a binding keep this: nothing, 0.
  virtual long SetValue(const CUnicodeString& value);
  /// Stored unchecked (the writer refuses sizes not above 0); the boundary is measured again.
  void SetWidth(double width) override;
  void SetHeight(double height) override;
  void SetDisabled(bool disabled) override;
  /// Null: empty.
  void SetStyleName(const wchar_t* name) override;
  void SetPromptText(const wchar_t* text) override;
  /// The border, made with its defaults when the control has none.
  CXPLFormBorder* CreateBorder() override;
  void RemoveBorder() override;
  /// CreateBackground, then its colour set from the ARGB value.
  void SetBackgroundColor(const __DK_ARGBCOLOR& color) override;
  /// A new caption reference with a fresh graphic reference id, owned by the control: 0, or
  /// 8 with caption null.
  long AddCaption(IXEKGraphicRef*& caption) override;

  /// The background, made when missing, with a black colour when it has none.
  __XPL_FORMBACKGROUND* CreateBackground();
  /// Sets the text at path in its form's data through the document's forms editor: 0,
  /// XPLR_CED_NOFORMS, XPLR_CED_SETVALUE, 8 without an editor, or the forms editor's code.
  long SetBindingValue(const CUnicodeString& path, const CUnicodeString& value);
  /// The binding's form takes its new name from renames (old to new); the path after ':'
  /// stays. 0, also when nothing matched; XPLR_CED_BADBINDING for a binding without an inner
  /// ':'.
  long RefreshBinding(const XPL_FORMRENAMES& renames);
  /// The graphic unit attributes, "Width", "Height", "Disabled", "StyleName", "PromptText":
  /// 0, 5 without a writer, 1165 for a size not above 0, or the site codes above.
  long WriteControlAttributes(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  /// The graphic unit children, "Caption" (always), "Border", "Background": 0, 5, 8 for a
  /// caption without an editor, or the site codes above.
  long WriteControlElements(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

 protected:
  CXPLControl* Control() const;
};

class IXEKControlStyleEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKControlStyleEditor() = default;
  virtual void SetName(const wchar_t* name) = 0;
};

class CXPLControlStyleEditor : public CXPLEditorObject, public IXEKControlStyleEditor {
 public:
  explicit CXPLControlStyleEditor(CXPLObject* style) : CXPLEditorObject(style) {}
  using CXPLEditorObject::OnChange;

  /// 111 this interface, 31 the style (null without one), the rest as the style answers.
  void* QueryInterface(XEK_IID id) override;
  /// Null: empty. A listed style is found by its new name afterwards.
  void SetName(const wchar_t* name) override;
  /// The text size follows the move's unit ratio, then the base move.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

  /// Makes each missing part with its defaults; reports nothing.
  void InitControlStyle();
  /// Inside "ControlStyle": "Name" and the five parts, each required. 0, 1150 without a
  /// name, or the site codes above.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

  // The element (named by the caller) with its attributes and children: 0, 5 for a null
  // object or writer, or the site codes above. An out-of-range keyword stops the writing.
  static long WriteFormBorder(const wchar_t* name, const CXPLFormBorder* border,
                              IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                              KTVF_VERSION version);
  static long WriteFormBorderLineStyle(const wchar_t* name,
                                       const __XPL_FORMBORDERLINESTYLE* style,
                                       IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                       KTVF_VERSION version);
  static long WriteFormBackground(const wchar_t* name, const __XPL_FORMBACKGROUND* background,
                                  IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                  KTVF_VERSION version);
  static long WriteFormTextStyle(const wchar_t* name, const __XPL_FORMTEXTSTYLE* style,
                                 IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                 KTVF_VERSION version);

 private:
  CXPLControlStyle* Style() const;
};

/// Registers the editor maker of one control kind (null removes it); editing's start does it.
void XPLSetControlEditorMaker(XEK_CONTROL_TYPE kind, XPLEditorMaker maker);
/// The editor of a control unit: its kind's maker, or a plain CXPLControlEditor.
CXPLEditorObject* XPLMakeControlEditor(CXPLObject* target);
