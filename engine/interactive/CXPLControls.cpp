// Form controls as parsed: freeing what they hold and the checks after each control's end tag.
#include "engine/interactive/CXPLControls.h"

#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <string>

__XPL_FORMCAPTION::__XPL_FORMCAPTION() = default;
__XPL_FORMCAPTION::~__XPL_FORMCAPTION() = default;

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

long CXPLRadioGroup::PostParse(CXPLBaseUnitCollection* collection) {
  if (GetRadioCount() == 0) return Fail(XPLR_CTRL_NORADIO);
  for (const std::unique_ptr<CXPLRadio>& radio : m_pRadios) {
    long rc = radio->DoPostParse(collection);
    if (rc) return rc;
  }
  return CXPLControl::PostParse(collection);
}

namespace {

/// Gives each item without a value its 1-based position as value text.
void NumberItems(__XPL_CTRL_LISTITEMS& items) {
  for (size_t i = 0; i < items.Count(); ++i) {
    __XPL_CTRL_LISTITEM* item = items.m_pItems[i].get();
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

long CXPLDropdownList::PostParse(CXPLBaseUnitCollection* collection) {
  if (!m_pItems || m_pItems->Count() == 0) return Fail(XPLR_CTRL_DROPDOWN_NOITEMS);
  if (m_pItems->m_dItemHeight < 0) return Fail(XPLR_CTRL_DROPDOWN_ITEMHEIGHT);
  NumberItems(*m_pItems);
  return CXPLControl::PostParse(collection);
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
