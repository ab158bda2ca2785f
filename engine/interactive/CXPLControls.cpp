// Form controls as parsed: freeing what they hold and the checks after each control's end tag.
#include "engine/interactive/CXPLControls.h"

#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <string>

CXPLFormBorder::~CXPLFormBorder() {
  delete m_pTop;
  delete m_pBottom;
  delete m_pLeft;
  delete m_pRight;
}

__XPL_FORMCAPTION::~__XPL_FORMCAPTION() {
  if (m_pTextObjs)
    for (CXPLGraphicRef* ref : *m_pTextObjs) delete ref;
  delete m_pTextObjs;
}

CXPLControl::~CXPLControl() {
  delete m_pBorder;
  delete m_pBackground;
}

void* CXPLControl::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKControl: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKControlEditor: return GetEditorObj();
    default: return CXPLGraphicUnit::QueryInterface(id);
  }
}

long CXPLControl::Fail(long code) {
  if (CXPLParserLogger* logger = GetLogger())
    logger->AddError(code, static_cast<unsigned long>(GetID()));
  return code;
}

long CXPLControl::PostParse(CXPLBaseUnitCollection* collection) {
  if (!(m_dWidth > 0 && m_dHeight > 0)) return Fail(XPLR_CTRL_BADSIZE);
  XEK_CONTROL_TYPE kind = GetControlType();
  if (m_strBinding.IsEmpty() && kind != XEK_CONTROL_BUTTON && kind != XEK_CONTROL_RADIO)
    return Fail(XPLR_CTRL_NOBINDING);
  long rc = CXPLGraphicUnit::PostParse(collection);
  if (rc) return rc;
  if (collection && collection->GetResource()) m_pResource = collection->GetResource();
  return DKR_OK;
}

XPLInputField::~XPLInputField() {
  delete m_pInputBorder;
  delete m_pInputBackground;
}

CXPLRadioGroup::~CXPLRadioGroup() {
  if (m_pRadios)
    for (CXPLRadio* radio : *m_pRadios) delete radio;
  delete m_pRadios;
}

long CXPLRadioGroup::PostParse(CXPLBaseUnitCollection* collection) {
  if (GetRadioCount() == 0) return Fail(XPLR_CTRL_NORADIO);
  for (CXPLRadio* radio : *m_pRadios) {
    long rc = radio->DoPostParse(collection);
    if (rc) return rc;
  }
  return CXPLControl::PostParse(collection);
}

CXPLTextField::~CXPLTextField() { delete m_pTextStyle; }

__XPL_CTRL_LISTITEMS::~__XPL_CTRL_LISTITEMS() {
  if (m_pItems)
    for (__XPL_CTRL_LISTITEM* item : *m_pItems) delete item;
  delete m_pItems;
}

namespace {

/// Gives each item without a value its 1-based position as value text.
void NumberItems(__XPL_CTRL_LISTITEMS& items) {
  for (size_t i = 0; i < items.Count(); ++i) {
    __XPL_CTRL_LISTITEM* item = (*items.m_pItems)[i];
    if (item->m_strValue.IsEmpty()) item->m_strValue = std::to_wstring(i + 1).c_str();
  }
}

}  // namespace

long CXPLListBox::PostParse(CXPLBaseUnitCollection* collection) {
  if (!m_pItems || m_pItems->Count() == 0) return Fail(XPLR_CTRL_LISTBOX_NOITEMS);
  if (m_pItems->m_dItemHeight < 0) return Fail(XPLR_CTRL_LISTBOX_ITEMHEIGHT);
  NumberItems(*m_pItems);
  return CXPLControl::PostParse(collection);
}

CXPLDropdownList::~CXPLDropdownList() {
  delete m_pTextStyle;
  delete m_pItems;
}

long CXPLDropdownList::PostParse(CXPLBaseUnitCollection* collection) {
  if (!m_pItems || m_pItems->Count() == 0) return Fail(XPLR_CTRL_DROPDOWN_NOITEMS);
  if (m_pItems->m_dItemHeight < 0) return Fail(XPLR_CTRL_DROPDOWN_ITEMHEIGHT);
  NumberItems(*m_pItems);
  return CXPLControl::PostParse(collection);
}

CXPLControlStyle::~CXPLControlStyle() {
  delete m_pTextStyle;
  delete m_pBackground;
  delete m_pBorder;
  delete m_pUIBackground;
  delete m_pUIBorder;
}

void* CXPLForm::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKForm: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKFormEditor: return GetEditorObj();
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

long CXPLForm::SetParent(CXPLObject* parent) {
  long rc = CXPLBaseUnit::SetParent(parent);
  m_dataLoc.SetParent(this);
  m_dataSchema.SetParent(this);
  m_defaultFormData.SetParent(this);
  m_formData.SetParent(this);
  return rc;
}

CXPLForms::CXPLForms(CXPLObject* parent, const CUnicodeString& location)
    : m_strLocation(location) {
  SetParent(parent);
}

CXPLForms::~CXPLForms() {
  if (m_pStyles)
    for (CXPLControlStyle* style : *m_pStyles) delete style;
  delete m_pStyles;
  if (m_pForms)
    for (CXPLForm* form : *m_pForms) delete form;
  delete m_pForms;
}
