// Form controls as parsed: the common CXPLControl (size, caption, border, background,
// binding) and its nine kinds, with the records they hold; and the forms part's CXPLForm,
// CXPLForms and CXPLControlStyle.
#pragma once
#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKColor.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>
#include <vector>

class CXPLGraphicRef;

/// GetControlType values.
typedef int XEK_CONTROL_TYPE;
enum : int {
  XEK_CONTROL_BUTTON = 1,
  XEK_CONTROL_IMAGEFIELD = 2,
  XEK_CONTROL_CHECKBOX = 3,
  XEK_CONTROL_RADIOGROUP = 4,
  XEK_CONTROL_RADIO = 5,
  XEK_CONTROL_TEXTFIELD = 6,
  XEK_CONTROL_RICHTEXTFIELD = 7,
  XEK_CONTROL_DROPDOWNLIST = 8,
  XEK_CONTROL_LISTBOX = 9,
};

/// One side of a form border.
struct __XPL_FORMBORDERLINESTYLE {
  DK_DASHSTYLE_TYPE m_nDashStyle = 0;
  __DK_COLOR m_color;
  double m_dWidth = 0;
};

class CXPLFormBorder : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FORMBORDER; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKFormBorder, XEK_IID_IXEKFormBorderEditor)

  DK_DASHSTYLE_TYPE m_nDashStyle = 0;
  __DK_COLOR m_color;
  double m_dWidth = 0;
  DK_FORMBORDER_APPEARANCE_TYPE m_nAppearance = 0;
  std::unique_ptr<__XPL_FORMBORDERLINESTYLE> m_pTop;  // each null when absent
  std::unique_ptr<__XPL_FORMBORDERLINESTYLE> m_pBottom;
  std::unique_ptr<__XPL_FORMBORDERLINESTYLE> m_pLeft;
  std::unique_ptr<__XPL_FORMBORDERLINESTYLE> m_pRight;
};

struct __XPL_FORMBACKGROUND {
  long m_nImageID = 0;     // an image unit's id, 0 without one
  long m_nShadingID = 0;   // a shading unit's id, 0 without one
  __DK_COLORDATA m_color;  // filled in place
};

struct __XPL_FORMTEXTSTYLE {
  __DK_COLOR m_color;
  float m_fSize = 0;
  CUnicodeString m_strFont;
  DK_FORM_TEXTVALIGN_TYPE m_nVAlign = 0;
  DK_FORM_TEXTHALIGN_TYPE m_nHAlign = 0;
};

/// A control's caption: the graphic references that draw it.
class __XPL_FORMCAPTION : public CXPLObject {
 public:
  // Out of line, where the references are complete.
  __XPL_FORMCAPTION();
  ~__XPL_FORMCAPTION() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FORMCAPTION; }

  std::vector<std::unique_ptr<CXPLGraphicRef>> m_pTextObjs;
};

class CXPLControl : public CXPLGraphicUnit {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_CONTROL; }
  void* QueryInterface(XEK_IID id) override;
  virtual XEK_CONTROL_TYPE GetControlType() const = 0;
  /// Requires a positive size (1165) and, but for buttons and radio buttons, a binding
  /// (1164), both logged; then registers the unit and takes the collection's resource.
  virtual long PostParse(CXPLBaseUnitCollection* collection);

  double GetWidth() const { return m_dWidth; }
  double GetHeight() const { return m_dHeight; }
  size_t GetCaptionCount() const { return m_caption.m_pTextObjs.size(); }
  CXPLGraphicRef* GetCaption(size_t index) const {
    return index < GetCaptionCount() ? m_caption.m_pTextObjs[index].get() : nullptr;
  }
  CXPLFormBorder* GetBorder() const { return m_pBorder.get(); }
  const __DK_COLORDATA* GetBackgroundColor() const {
    return m_pBackground ? &m_pBackground->m_color : nullptr;
  }
  CXPLResource* GetResource() const { return m_pResource; }

  double m_dWidth = 0;
  double m_dHeight = 0;
  bool m_bDisabled = false;
  CUnicodeString m_strBinding;
  CUnicodeString m_strStyleName;
  CUnicodeString m_strPromptText;
  __XPL_FORMCAPTION m_caption;  // filled in place
  std::unique_ptr<CXPLFormBorder> m_pBorder;
  std::unique_ptr<__XPL_FORMBACKGROUND> m_pBackground;

 protected:
  long Fail(long code);

 private:
  CXPLResource* m_pResource = nullptr;  // borrowed
};

/// The members the kinds with an input field of their own share.
struct XPLInputField {
  __DK_BOX m_inputBox;
  std::unique_ptr<CXPLFormBorder> m_pInputBorder;
  std::unique_ptr<__XPL_FORMBACKGROUND> m_pInputBackground;
};

class CXPLButton : public CXPLControl {
 public:
  XPL_ANSWER_INTERFACES(CXPLControl, XEK_IID_IXEKButton, XEK_IID_IXEKButtonEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_BUTTON; }
  DK_BUTTON_HIGHLIGHTING_TYPE m_nHighlighting = 0;
};

class CXPLImageField : public CXPLControl, public XPLInputField {
 public:
  XPL_ANSWER_INTERFACES(CXPLControl, XEK_IID_IXEKImageField, XEK_IID_IXEKImageFieldEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_IMAGEFIELD; }
  bool m_bReadOnly = false;
  bool m_bScaleToFit = false;
  bool m_bAnisotropic = false;
};

class CXPLCheckBox : public CXPLControl, public XPLInputField {
 public:
  XPL_ANSWER_INTERFACES(CXPLControl, XEK_IID_IXEKCheckBox, XEK_IID_IXEKCheckBoxEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_CHECKBOX; }
  CUnicodeString m_strOnValue;
  CUnicodeString m_strOffValue;
  CUnicodeString m_strNeutralValue;
  bool m_bThreeState = false;
  DK_CHECKBOX_MARK_TYPE m_nMark = 0;
  DK_CHECKBOX_SHAPE_TYPE m_nShape = 0;
};

class CXPLRadio : public CXPLControl, public XPLInputField {
 public:
  XPL_ANSWER_INTERFACES(CXPLControl, XEK_IID_IXEKRadio, XEK_IID_IXEKRadioEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_RADIO; }
  using CXPLControl::PostParse;
  /// Post-parse hook of a radio button: it is finished with its group's collection later.
  virtual long PostParse() { return DKR_OK; }
  /// Finishes the button with the collection its group is stored in.
  long DoPostParse(CXPLBaseUnitCollection* collection) {
    return CXPLControl::PostParse(collection);
  }

  DK_RADIO_MARK_TYPE m_nMark = 0;
  DK_RADIO_SHAPE_TYPE m_nShape = 0;
  CUnicodeString m_strValue;
  __DK_POS m_position;
};

class CXPLRadioGroup : public CXPLControl {
 public:
  XPL_ANSWER_INTERFACES(CXPLControl, XEK_IID_IXEKRadioGroup, XEK_IID_IXEKRadioGroupEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_RADIOGROUP; }
  /// A group without buttons fails (1161, logged); else finishes each button, then itself.
  long PostParse(CXPLBaseUnitCollection* collection) override;
  size_t GetRadioCount() const { return m_pRadios.size(); }

  std::vector<std::unique_ptr<CXPLRadio>> m_pRadios;
};

class CXPLTextField : public CXPLControl, public XPLInputField {
 public:
  XPL_ANSWER_INTERFACES(CXPLControl, XEK_IID_IXEKTextField, XEK_IID_IXEKTextFieldEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_TEXTFIELD; }

  int m_nMaxLength = 0;
  double m_dLineGap = 0;
  bool m_bEchoChar = false, m_bReadOnly = false, m_bNumberOnly = false;
  bool m_bMultipleLine = false, m_bVertical = false, m_bRightToLeft = false;
  std::unique_ptr<__XPL_FORMTEXTSTYLE> m_pTextStyle;
};

class CXPLRichTextField : public CXPLControl, public XPLInputField {
 public:
  XPL_ANSWER_INTERFACES(CXPLControl, XEK_IID_IXEKRichTextField, XEK_IID_IXEKRichTextFieldEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_RICHTEXTFIELD; }
  bool m_bReadOnly = false;
  bool m_bMultipleLine = false;
  XPL_RICHEDITCONTENTTYPE m_nContentType = 0;
};

struct __XPL_CTRL_LISTITEM {
  CUnicodeString m_strText;
  CUnicodeString m_strValue;  // the item's 1-based position when the document gives none
};

struct __XPL_CTRL_LISTITEMS {
  size_t Count() const { return m_pItems.size(); }

  double m_dItemHeight = 0;
  std::vector<std::unique_ptr<__XPL_CTRL_LISTITEM>> m_pItems;
};

class CXPLListBox : public CXPLControl, public XPLInputField {
 public:
  XPL_ANSWER_INTERFACES(CXPLControl, XEK_IID_IXEKListBox, XEK_IID_IXEKListBoxEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_LISTBOX; }
  long PostParse(CXPLBaseUnitCollection* collection) override;

  bool m_bMultipleSelection = false;
  std::unique_ptr<__XPL_CTRL_LISTITEMS> m_pItems;
  std::unique_ptr<__XPL_FORMTEXTSTYLE> m_pTextStyle;
};

class CXPLDropdownList : public CXPLControl, public XPLInputField {
 public:
  XPL_ANSWER_INTERFACES(CXPLControl, XEK_IID_IXEKDropdownList, XEK_IID_IXEKDropdownListEditor)
  XEK_CONTROL_TYPE GetControlType() const override { return XEK_CONTROL_DROPDOWNLIST; }
  long PostParse(CXPLBaseUnitCollection* collection) override;

  bool m_bReadOnly = false;
  std::unique_ptr<__XPL_FORMTEXTSTYLE> m_pTextStyle;
  std::unique_ptr<__XPL_CTRL_LISTITEMS> m_pItems;
};

class CXPLControlStyle : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CONTROLSTYLE; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKControlStyle, XEK_IID_IXEKControlStyleEditor)

  CUnicodeString m_strName;
  std::unique_ptr<__XPL_FORMTEXTSTYLE> m_pTextStyle;
  std::unique_ptr<__XPL_FORMBACKGROUND> m_pBackground;
  std::unique_ptr<CXPLFormBorder> m_pBorder;
  std::unique_ptr<__XPL_FORMBACKGROUND> m_pUIBackground;
  std::unique_ptr<CXPLFormBorder> m_pUIBorder;
};

class CXPLForm : public CXPLBaseUnit {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_FORM; }
  void* QueryInterface(XEK_IID id) override;
  /// Also makes the form the parent of its data file.
  long SetParent(CXPLObject* parent) override;
  /// Post-parse hook: a form needs a name.
  long PostParse() { return m_strName.IsEmpty() ? 1 : 0; }

  CUnicodeString m_strName;
  CXPLContainerFile m_dataLoc;  // "DataLoc"
  CXPLContainerFile m_dataSchema;       // "DataSchema"; empty without one
  CXPLContainerFile m_defaultFormData;  // "DefaultFormData"
  CXPLContainerFile m_formData;         // "FormData"; empty without one
};

class CXPLForms : public CXPLObject {
 public:
  CXPLForms() = default;
  CXPLForms(CXPLObject* parent, const CUnicodeString& location);
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FORMS; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKForms, XEK_IID_IXEKFormsEditor)

  CUnicodeString m_strLocation;
  std::vector<std::unique_ptr<CXPLControlStyle>> m_pStyles;
  std::vector<std::unique_ptr<CXPLForm>> m_pForms;
};
