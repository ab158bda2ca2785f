// Form controls as parsed: the records' getters, the checks after each control's end tag, the
// captions' binding, the control style's resource update and the value through the binding.
#include "engine/interactive/CXPLControls.h"

#include "engine/interactive/CXPLForms.h"
#include "engine/model/base/XPLInteractiveHooks.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <algorithm>
#include <string>

// Checks parsed form controls, binds what they refer to and answers the getters over their
// records. A control's PostParse tests its own fields first, then runs the graphic unit's step,
// and last keeps the collection's resource and binds the captions through UpdateResource. Group
// and list kinds run their own checks before that common path, while radios take the shorter
// BindToCollection. Values are not stored in the control: GetValue asks the document's forms each
// time. Getters over optional records share small helpers that answer DKR_FAILED when the record
// is absent, leaving the output untouched.
const wchar_t* const CXPLControl::s_szDefFontName = L"SimSun";

__DK_COLOR XPLFormDefaultColor() {
  __DK_COLOR color;
  color.type = 2;
  color.quad.alpha = 255;
  return color;
}

long CXPLFormBorder::Side(const __XPL_FORMBORDERLINESTYLE* side,
                          __XEK_FORMBORDER_LINESTYLE& out) {
  if (!side) return DKR_FAILED;
  out.width = side->m_dWidth;
  DKColor2ARGB(side->m_color, out.color);
  out.type = side->m_nDashStyle;
  return DKR_OK;
}

long __XPL_FORMBACKGROUND::GetColor(__DK_ARGBCOLOR& out) const {
  if (!m_color.m_pValue) return DKR_FAILED;
  return DKColor2ARGB(*m_color.m_pValue, out);
}

void __XPL_FORMTEXTSTYLE::GetInfo(__XEK_TEXTSTYLEINFO& out) const {
  out.hAlign = m_nHAlign;
  out.vAlign = m_nVAlign;
  // Never hands out null: a style without a face gives an empty string. The pointer is borrowed,
  // so it is good only while this style lives and its font string is unchanged.
  out.font = m_strFont.GetBuffer() ? m_strFont.GetBuffer() : L"";
  out.size = m_fSize;
  DKColor2ARGB(m_color, out.color);
}

namespace {

long BackgroundColor(const __XPL_FORMBACKGROUND* background, __DK_ARGBCOLOR& color) {
  return background ? background->GetColor(color) : DKR_FAILED;
}

long TextStyleInfo(const __XPL_FORMTEXTSTYLE* style, __XEK_TEXTSTYLEINFO& out) {
  if (!style) return DKR_FAILED;
  style->GetInfo(out);
  return DKR_OK;
}

/// The one road from a control to the document's forms: 0 with the text at the binding.
long FindBoundValue(const CXPLControl& control, const CUnicodeString& binding,
                    const wchar_t*& value) {
  CXPLForms* forms = XPLFindForms(&control);
  if (!forms) return XPLR_CTRL_NOFORMS;
  return forms->GetBindingValue(binding.GetBuffer(), value);
}

}  // namespace

__XPL_FORMCAPTION::__XPL_FORMCAPTION() = default;
__XPL_FORMCAPTION::~__XPL_FORMCAPTION() = default;

void* CXPLControl::QueryInterface(XEK_IID id) {
  switch (id) {
    // The cast matters because the result travels as void*: IXEKControl is a second base, so its
    // address differs from that of the object.
    case XEK_IID_IXEKControl: return static_cast<IXEKControl*>(this);
    case XEK_IID_IXEKControlEditor: return EditorInterface(id);
    default: return CXPLGraphicUnit::QueryInterface(id);
  }
}

// Returns the code it was given, so a check can log and leave in one statement; without a logger
// the code still reaches the caller.
long CXPLControl::Fail(long code) {
  if (CXPLParserLogger* logger = GetLogger())
    logger->AddError(code, static_cast<unsigned long>(GetID()));
  return code;
}

long CXPLControl::PostParse(CXPLBaseUnitCollection* collection) {
  // Written as a negated test so that a NaN size fails too; "m_dWidth <= 0" would let it through.
  if (!(m_dWidth > 0 && m_dHeight > 0)) return Fail(XPLR_CTRL_BADSIZE);
  XEK_CONTROL_TYPE kind = GetControlType();
  if (m_strBinding.IsEmpty() && kind != XEK_CONTROL_BUTTON && kind != XEK_CONTROL_RADIO)
    return Fail(XPLR_CTRL_NOBINDING);
  long rc = CXPLGraphicUnit::PostParse(collection);
  if (rc) return DKSiteCode(rc, XPLR_CTRL_UNITPOSTPARSE);
  // Without a resource the control still succeeds, with its captions unbound and m_pResource as it
  // was.
  if (collection && collection->GetResource()) {
    m_pResource = collection->GetResource();
    // Bad captions do not fail the control: they are logged and dropped, and the result stays
    // DKR_OK.
    UpdateResource(m_pResource);
  }
  return DKR_OK;
}

// Unlike PostParse, this tests neither size nor binding and skips the graphic unit's step. A
// missing collection or resource counts as success with nothing bound. If the actions fail to
// bind, m_pResource and the captions are left alone.
long CXPLControl::BindToCollection(CXPLBaseUnitCollection* collection) {
  CXPLResource* resource = collection ? collection->GetResource() : nullptr;
  if (!resource) return DKR_OK;
  if (m_pActions) {
    long rc = XPLBindActions(m_pActions.get(), resource);
    if (rc) return rc;
  }
  m_pResource = resource;
  UpdateResource(resource);
  return DKR_OK;
}

int CXPLControl::CalcBoundary(CXPLDrawParam*, __DK_BOX& boundary) {
  boundary = __DK_BOX{0, 0, m_dWidth, m_dHeight};
  return 1;
}

void CXPLControl::UpdateResource(CXPLResource* resource) {
  std::vector<std::unique_ptr<CXPLGraphicRef>>& refs = m_caption.m_pTextObjs;
  if (!resource || refs.empty()) return;
  for (std::unique_ptr<CXPLGraphicRef>& ref : refs) {
    if (!ref) continue;
    // Only a text unit is bound: binding a control would bind its captions in turn, and a
    // caption naming its own control (or a control whose caption names this one) would never
    // end.
    CXPLBaseUnit* unit = XPLLookUpBaseUnit(resource, ref->m_nRefID, XEK_UNIT_ANY);
    if (unit && unit->GetUnitType() == XEK_UNIT_TEXT) ref->UpdateData(resource, 0, nullptr);
    // Tests what the reference now holds, not the lookup's result, so a reference already holding
    // a text unit survives a lookup that finds nothing.
    if (ref->GetGraphicUnitObj() && ref->GetGraphicUnitObj()->GetUnitType() == XEK_UNIT_TEXT) {
      ref->ClearAnchorName();
      ref->ClearClip();
      ref->OnClipChanged();
      continue;
    }
    // Only empties the slot; erasing here would invalidate the loop's iterators.
    ref.reset();
    Fail(XPLR_CTRL_BADCAPTION);
  }
  // Closes the gaps and keeps the order: [A, bad, C] became [A, null, C] above and ends as [A, C],
  // so C moves from caption index 2 to 1.
  refs.erase(std::remove(refs.begin(), refs.end(), nullptr), refs.end());
  if (refs.empty()) refs.shrink_to_fit();
}

long CXPLControl::GetValue(const wchar_t*& value) const {
  value = nullptr;
  if (m_strBinding.IsEmpty()) return XPLR_CTRL_NOFORMS;
  long rc = FindBoundValue(*this, m_strBinding, value);
  // Only the plain failure is translated; other codes from the forms, and XPLR_CTRL_NOFORMS, pass
  // through unchanged.
  return rc == DKR_FAILED ? long{XPLR_CTRL_VALUE} : rc;
}

long CXPLControl::GetBackgroundColor(__DK_ARGBCOLOR& color) const {
  return BackgroundColor(m_pBackground.get(), color);
}

long XPLInputField::GetUIBackgroundColor(__DK_ARGBCOLOR& color) const {
  return BackgroundColor(m_pInputBackground.get(), color);
}

CXPLCheckBox::CXPLCheckBox()
    : m_strOnValue(L"True"), m_strOffValue(L"False"), m_strNeutralValue(L"Neutral") {}

long CXPLTextField::GetTextStyle(__XEK_TEXTSTYLEINFO& out) const {
  return TextStyleInfo(m_pTextStyle.get(), out);
}

// Radios are finished before the group itself, and the first failure stops the work: earlier
// radios stay bound, and the group's own checks and unit step do not run.
long CXPLRadioGroup::PostParse(CXPLBaseUnitCollection* collection) {
  if (GetRadioCount() == 0) return Fail(XPLR_CTRL_NORADIO);
  for (const std::unique_ptr<CXPLRadio>& radio : m_pRadios) {
    if (!radio) return XPLR_RADIOGROUP_NULLRADIO;
    long rc = radio->DoPostParse(collection);
    if (rc) return DKSiteCode(rc, XPLR_RADIOGROUP_RADIO);
  }
  // The result is wrapped even on success, so this relies on DKSiteCode passing 0 through.
  return DKSiteCode(CXPLControl::PostParse(collection), XPLR_RADIOGROUP_POSTPARSE);
}

void XPLListItems::Get(const __XPL_CTRL_LISTITEMS* items, size_t index, const wchar_t*& text,
                       const wchar_t*& value) {
  // Cleared first so that an index out of range leaves no stale pointers with the caller.
  text = value = nullptr;
  const __XPL_CTRL_LISTITEM* item = At(items, index);
  if (!item) return;
  text = item->m_strText.GetBufferOrNull();
  value = item->m_strValue.GetBufferOrNull();
}

namespace {

/// Gives each item without a value its 1-based position as value text.
void NumberItems(__XPL_CTRL_LISTITEMS& items) {
  for (size_t i = 0; i < items.Count(); ++i) {
    __XPL_CTRL_LISTITEM* item = items.m_pItems[i].get();
    // The number is the position in the whole list, not a count of the items lacking a value:
    // values "A", "", "C" become "A", "2", "C".
    if (item->m_strValue.IsEmpty()) item->m_strValue = std::to_wstring(i + 1).c_str();
  }
}

}  // namespace

long CXPLListBox::PostParse(CXPLBaseUnitCollection* collection) {
  if (!m_pItems || m_pItems->Count() == 0) return Fail(XPLR_CTRL_LISTBOX_NOITEMS);
  // Zero is allowed and means that no height was given; only negative heights are refused.
  if (m_pItems->m_dItemHeight < 0) return Fail(XPLR_CTRL_LISTBOX_ITEMHEIGHT);
  // Must follow the null check above, and it alters the items even if the common post-parse then
  // fails.
  NumberItems(*m_pItems);
  return DKSiteCode(CXPLControl::PostParse(collection), XPLR_LISTBOX_POSTPARSE);
}

long CXPLListBox::GetInputFieldTextStyle(__XEK_TEXTSTYLEINFO& out) const {
  return TextStyleInfo(m_pTextStyle.get(), out);
}

long CXPLDropdownList::GetInputFieldTextStyle(__XEK_TEXTSTYLEINFO& out) const {
  return TextStyleInfo(m_pTextStyle.get(), out);
}

double CXPLListBox::GetItemHeight() const {
  if (!m_pItems) return 0;
  // A record height of 15 answers 15; with a record height of 0 and rows last drawn at 12, the
  // answer is 12.
  return m_pItems->m_dItemHeight > 0 ? m_pItems->m_dItemHeight : m_dDrawnItemHeight;
}

// Same order as the list box, with the drop-down's own codes: the item checks come first, so a
// list without items never reaches the common post-parse.
long CXPLDropdownList::PostParse(CXPLBaseUnitCollection* collection) {
  if (!m_pItems || m_pItems->Count() == 0) return Fail(XPLR_CTRL_DROPDOWN_NOITEMS);
  if (m_pItems->m_dItemHeight < 0) return Fail(XPLR_CTRL_DROPDOWN_ITEMHEIGHT);
  NumberItems(*m_pItems);
  return DKSiteCode(CXPLControl::PostParse(collection), XPLR_DROPDOWN_POSTPARSE);
}

namespace {

/// Binds one background's units; false when a named one is missing.
bool BindBackground(__XPL_FORMBACKGROUND* background, CXPLResource* resource) {
  if (!background) return true;
  // An id of 0 names no unit, so it is skipped without error and the pointer keeps its value.
  if (background->m_nImageID) {
    background->m_pImageUnit =
        resource ? XPLLookUpBaseUnit(resource, background->m_nImageID, XEK_UNIT_IMAGE) : nullptr;
    // The pointer was already overwritten with null, so a failed binding keeps no unit from an
    // earlier resource. The shading is then not tried.
    if (!background->m_pImageUnit) return false;
  }
  if (background->m_nShadingID) {
    background->m_pShadingUnit =
        resource ? XPLLookUpBaseUnit(resource, background->m_nShadingID, XEK_UNIT_SHADING)
                 : nullptr;
    if (!background->m_pShadingUnit) return false;
  }
  return true;
}

}  // namespace

long CXPLControlStyle::UpdateResource(CXPLResource* resource) {
  // A failure here returns before the UI background is looked at, leaving its unit pointers as
  // they were.
  if (!BindBackground(m_pBackground.get(), resource)) return XPLR_CTRLSTYLE_BACKGROUND;
  if (!BindBackground(m_pUIBackground.get(), resource)) return XPLR_CTRLSTYLE_UIBACKGROUND;
  return DKR_OK;
}

long CXPLControlStyle::GetBackgroundColor(__DK_ARGBCOLOR& color) const {
  return BackgroundColor(m_pBackground.get(), color);
}

long CXPLControlStyle::GetUIBackgroundColor(__DK_ARGBCOLOR& color) const {
  return BackgroundColor(m_pUIBackground.get(), color);
}

long CXPLControlStyle::GetTextStyle(__XEK_TEXTSTYLEINFO& out) const {
  return TextStyleInfo(m_pTextStyle.get(), out);
}
