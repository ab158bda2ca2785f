/*
 * Edits check boxes, radio buttons, radio groups, list boxes and dropdown lists, and writes each
 * one to a SAX writer. Setters store into the control and then call OnChange, while most checks on
 * content wait until writing. The writers share one order: common attributes, own attributes,
 * common child elements, then own children, stopping at the first nonzero code. Values a reader
 * assumes by itself are left out. A radio group owns its buttons and has each button's editor
 * write the inside of its element; both list controls run through one template, which differs only
 * by its site table and one flag.
 */
#include "engine/editing/CXPLChoiceEditors.h"

#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <algorithm>
#include <new>

namespace {

// Text setters pass through here, so a null pointer clears the stored string instead of reaching
// the string's assignment.
const wchar_t* ChoiceText(const wchar_t* text) { return text ? text : L""; }

// A false flag produces no attribute and returns 0, which lets the callers' chains carry on.
long ChoiceFlag(IEosXMLSAXWriter* writer, const wchar_t* name, bool on, long site) {
  return on ? xpl_input::Attribute(writer, name, true, site) : 0;
}

// The words for shapes and marks, shared by check boxes and radio buttons.
const wchar_t* const kChoiceShapeWords[] = {L"SolidCircle", L"SolidSquare", L"SunkenCircle",
                                      L"SunkenSquare"};
const wchar_t* const kChoiceMarkWords[] = {L"Check", L"Cross", L"Star", L"Circle"};

// A keyword attribute from one of the word lists: sites[code] is its site, 0 for the value
// a reader assumes; values outside the list are not written either.
long ChoiceKeyword(IEosXMLSAXWriter* writer, const wchar_t* name, int code,
                      const wchar_t* const (&words)[4], const long (&sites)[4]) {
  // The range test has to come first, since code indexes both arrays. An omitted value returns 0,
  // the same as a successful write.
  if (code < 0 || code > 3 || sites[code] == 0) return 0;
  return xpl_input::Attribute(writer, name, CUnicodeString(words[code]), sites[code]);
}

// A value written unless empty or the one a reader assumes.
long ChoiceValue(IEosXMLSAXWriter* writer, const wchar_t* name, const CUnicodeString& value,
                        const wchar_t* assumed, long site) {
  // A value equal to the assumed one is dropped: an OnValue of "True" writes nothing, while "Yes"
  // is written.
  if (value.IsEmpty() || value == assumed) return 0;
  return xpl_input::Attribute(writer, name, value, site);
}

// As MoveVectorItem, for lists that own their items.
template <typename T>
long ChoiceMoveOwned(std::vector<std::unique_ptr<T>>& items, unsigned from, unsigned to) {
  // Indexes are checked against the size before any iterator is formed, and a move onto itself is
  // refused too, so callers send no notice for it.
  if (from >= items.size() || to >= items.size() || from == to) return DKR_INVALIDARG;
  // Rotation shifts the items in between by one place and keeps the rest still. With A B C D,
  // moving 0 to 2 gives B C A D, and moving 3 to 1 gives A D B C. Only the owning pointers move,
  // so raw pointers to the items stay valid.
  if (from < to)
    std::rotate(items.begin() + from, items.begin() + from + 1, items.begin() + to + 1);
  else
    std::rotate(items.begin() + to, items.begin() + from, items.begin() + from + 1);
  return DKR_OK;
}

// The entries are matched by position to the members of XPLListWriteSites, so their order must
// follow that struct. WriteList takes its failure codes from here, which is how the shared code
// still reports which control failed.
const XPLListWriteSites kChoiceListBoxSites = {
    XPLR_KIND_LISTBOX_COMMON_ATTRS, XPLR_KIND_LISTBOX_BINDING,
    XPLR_KIND_LISTBOX_UIBOUNDARY,   XPLR_KIND_LISTBOX_MULTIPLESELECTION,
    XPLR_KIND_LISTBOX_COMMON_ELEMS, XPLR_KIND_LISTBOX_NOITEMS,
    XPLR_KIND_LISTBOX_ITEMS_START,  XPLR_KIND_LISTBOX_ITEMHEIGHT,
    XPLR_KIND_LISTBOX_ITEM_START,   XPLR_KIND_LISTBOX_ITEMTEXT,
    XPLR_KIND_LISTBOX_ITEMVALUE,    XPLR_KIND_LISTBOX_ITEM_END,
    XPLR_KIND_LISTBOX_ITEMS_END,    XPLR_KIND_LISTBOX_INPUTBORDER,
    XPLR_KIND_LISTBOX_INPUTBACKGROUND, XPLR_KIND_LISTBOX_TEXTSTYLE,
};

const XPLListWriteSites kChoiceDropdownSites = {
    XPLR_KIND_DROPDOWN_COMMON_ATTRS, XPLR_KIND_DROPDOWN_BINDING,
    XPLR_KIND_DROPDOWN_UIBOUNDARY,   XPLR_KIND_DROPDOWN_READONLY,
    XPLR_KIND_DROPDOWN_COMMON_ELEMS, XPLR_KIND_DROPDOWN_NOITEMS,
    XPLR_KIND_DROPDOWN_ITEMS_START,  XPLR_KIND_DROPDOWN_ITEMHEIGHT,
    XPLR_KIND_DROPDOWN_ITEM_START,   XPLR_KIND_DROPDOWN_ITEMTEXT,
    XPLR_KIND_DROPDOWN_ITEMVALUE,    XPLR_KIND_DROPDOWN_ITEM_END,
    XPLR_KIND_DROPDOWN_ITEMS_END,    XPLR_KIND_DROPDOWN_INPUTBORDER,
    XPLR_KIND_DROPDOWN_INPUTBACKGROUND, XPLR_KIND_DROPDOWN_TEXTSTYLE,
};

}  // namespace

// ---- CXPLCheckBoxEditor

CXPLCheckBox* CXPLCheckBoxEditor::Box() const { return static_cast<CXPLCheckBox*>(Control()); }

// The result is a void pointer, so each cast must pick the exact base that was asked for; bases of
// one object can sit at different addresses. The caller has to convert the pointer back to that
// same interface type.
void* CXPLCheckBoxEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKCheckBoxEditor) return static_cast<IXEKCheckBoxEditor*>(this);
  if (id == XEK_IID_IXEKControlEditor) return static_cast<IXEKControlEditor*>(this);
  return CXPLControlEditor::QueryInterface(id);
}

long CXPLCheckBoxEditor::SetValue(const CUnicodeString& value) {
  return SetBindingValue(Box()->m_strBinding, value);
}

void CXPLCheckBoxEditor::SetUIBoundary(const __DK_BOX& box) {
  Box()->m_inputBox = box;
  OnChange();
}

void CXPLCheckBoxEditor::SetShape(DK_CHECKBOX_SHAPE_TYPE shape) {
  Box()->m_nShape = shape;
  OnChange();
}

void CXPLCheckBoxEditor::SetMark(DK_CHECKBOX_MARK_TYPE mark) {
  Box()->m_nMark = mark;
  OnChange();
}

void CXPLCheckBoxEditor::SetAllowNeutral(bool allow) {
  Box()->m_bThreeState = allow;
  OnChange();
}

void CXPLCheckBoxEditor::SetOnValue(const wchar_t* value) {
  Box()->m_strOnValue = ChoiceText(value);
  OnChange();
}

void CXPLCheckBoxEditor::SetOffValue(const wchar_t* value) {
  Box()->m_strOffValue = ChoiceText(value);
  OnChange();
}

void CXPLCheckBoxEditor::SetNeutralValue(const wchar_t* value) {
  Box()->m_strNeutralValue = ChoiceText(value);
  OnChange();
}

CXPLFormBorder* CXPLCheckBoxEditor::CreateUIBorder() {
  return xpl_input::CreateBorder(Box()->m_pInputBorder, *this);
}

void CXPLCheckBoxEditor::RemoveUIBorder() { xpl_input::RemoveBorder(Box()->m_pInputBorder, *this); }

long CXPLCheckBoxEditor::SetUIBackgroundColor(const __DK_ARGBCOLOR& color) {
  return xpl_input::SetBackgroundColor(Box()->m_pInputBackground, color, *this);
}

long CXPLCheckBoxEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                               KTVF_VERSION version) {
  // A 0 marks the value that is not written. For a check box that is shape 1, SolidSquare, and
  // mark 0, Check; the radio button's tables put the 0 elsewhere, so the two pairs cannot be
  // swapped.
  static const long kShapeSites[4] = {XPLR_KIND_CHECK_SHAPE0, 0, XPLR_KIND_CHECK_SHAPE2,
                                      XPLR_KIND_CHECK_SHAPE3};
  static const long kMarkSites[4] = {0, XPLR_KIND_CHECK_MARK1, XPLR_KIND_CHECK_MARK2,
                                     XPLR_KIND_CHECK_MARK3};
  if (!writer) return DKR_INVALIDARG;
  const CXPLCheckBox& b = *Box();
  long rc = WriteControlAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_KIND_CHECK_COMMON_ATTRS);
  // Each step assigns rc inside its own parentheses, so rc keeps the real code and not a truth
  // value. The first nonzero code ends the chain, and later attributes are not attempted.
  if ((rc = xpl_input::WriteBinding(writer, b, XPLR_KIND_CHECK_BINDING)) ||
      (rc = xpl_input::Attribute(writer, L"UIBoundary", b.m_inputBox,
                                 XPLR_KIND_CHECK_UIBOUNDARY)) ||
      (rc = ChoiceKeyword(writer, L"Shape", b.m_nShape, kChoiceShapeWords, kShapeSites)) ||
      (rc = ChoiceKeyword(writer, L"Mark", b.m_nMark, kChoiceMarkWords, kMarkSites)) ||
      (rc = ChoiceFlag(writer, L"AllowNeutral", b.m_bThreeState,
                          XPLR_KIND_CHECK_ALLOWNEUTRAL)) ||
      (rc = ChoiceValue(writer, L"OnValue", b.m_strOnValue, L"True",
                               XPLR_KIND_CHECK_ONVALUE)) ||
      (rc = ChoiceValue(writer, L"OffValue", b.m_strOffValue, L"False",
                               XPLR_KIND_CHECK_OFFVALUE)) ||
      (rc = ChoiceValue(writer, L"NeutralValue", b.m_strNeutralValue, L"Neutral",
                               XPLR_KIND_CHECK_NEUTRALVALUE)))
    return rc;
  // The common child elements must wait until the last attribute is out, because opening a child
  // ends the attribute list of the control's element.
  if ((rc = WriteControlElements(writer, subset, version)) != 0)
    return DKSiteCode(rc, XPLR_KIND_CHECK_COMMON_ELEMS);
  return xpl_input::WriteUIParts(writer, b, subset, version, XPLR_KIND_CHECK_UIBORDER,
                                 XPLR_KIND_CHECK_UIBACKGROUND);
}

// ---- CXPLRadioEditor

CXPLRadio* CXPLRadioEditor::Radio() const { return static_cast<CXPLRadio*>(Control()); }

void* CXPLRadioEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKRadioEditor) return static_cast<IXEKRadioEditor*>(this);
  if (id == XEK_IID_IXEKControlEditor) return static_cast<IXEKControlEditor*>(this);
  return CXPLControlEditor::QueryInterface(id);
}

void CXPLRadioEditor::SetUIBoundary(const __DK_BOX& box) {
  Radio()->m_inputBox = box;
  OnChange();
}

void CXPLRadioEditor::SetPos(const __DK_POS& pos) {
  Radio()->m_position = pos;
  OnChange();
}

void CXPLRadioEditor::SetValue(const wchar_t* value) {
  Radio()->m_strValue = ChoiceText(value);
  OnChange();
}

void CXPLRadioEditor::SetShape(DK_RADIO_SHAPE_TYPE shape) {
  Radio()->m_nShape = shape;
  OnChange();
}

void CXPLRadioEditor::SetMark(DK_RADIO_MARK_TYPE mark) {
  Radio()->m_nMark = mark;
  OnChange();
}

CXPLFormBorder* CXPLRadioEditor::CreateUIBorder() {
  return xpl_input::CreateBorder(Radio()->m_pInputBorder, *this);
}

void CXPLRadioEditor::RemoveUIBorder() { xpl_input::RemoveBorder(Radio()->m_pInputBorder, *this); }

long CXPLRadioEditor::SetUIBackgroundColor(const __DK_ARGBCOLOR& color) {
  return xpl_input::SetBackgroundColor(Radio()->m_pInputBackground, color, *this);
}

long CXPLRadioEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  // Here the omitted values are shape 0, SolidCircle, and mark 3, Circle.
  static const long kShapeSites[4] = {0, XPLR_KIND_RADIO_SHAPE1, XPLR_KIND_RADIO_SHAPE2,
                                      XPLR_KIND_RADIO_SHAPE3};
  static const long kMarkSites[4] = {XPLR_KIND_RADIO_MARK0, XPLR_KIND_RADIO_MARK1,
                                     XPLR_KIND_RADIO_MARK2, 0};
  if (!writer) return DKR_INVALIDARG;
  const CXPLRadio& r = *Radio();
  long rc = WriteControlAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_KIND_RADIO_COMMON_ATTRS);
  if ((rc = xpl_input::Attribute(writer, L"UIBoundary", r.m_inputBox,
                                 XPLR_KIND_RADIO_UIBOUNDARY)) ||
      (rc = xpl_input::Attribute(writer, L"Pos", r.m_position, XPLR_KIND_RADIO_POS)))
    return rc;
  // A button without a value is refused, with no fallback to a default. The setter accepts null or
  // empty text, so this is where such a button is caught, after its boundary and position have
  // been written.
  if (r.m_strValue.IsEmpty()) return XPLR_KIND_RADIO_NOVALUE;
  if ((rc = xpl_input::Attribute(writer, L"Value", r.m_strValue, XPLR_KIND_RADIO_VALUE)) ||
      (rc = ChoiceKeyword(writer, L"Shape", r.m_nShape, kChoiceShapeWords, kShapeSites)) ||
      (rc = ChoiceKeyword(writer, L"Mark", r.m_nMark, kChoiceMarkWords, kMarkSites)))
    return rc;
  if ((rc = WriteControlElements(writer, subset, version)) != 0)
    return DKSiteCode(rc, XPLR_KIND_RADIO_COMMON_ELEMS);
  return xpl_input::WriteUIParts(writer, r, subset, version, XPLR_KIND_RADIO_UIBORDER,
                                 XPLR_KIND_RADIO_UIBACKGROUND);
}

// ---- CXPLRadioGroupEditor

CXPLRadioGroup* CXPLRadioGroupEditor::Group() const {
  return static_cast<CXPLRadioGroup*>(Control());
}

void* CXPLRadioGroupEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKRadioGroupEditor) return static_cast<IXEKRadioGroupEditor*>(this);
  if (id == XEK_IID_IXEKControlEditor) return static_cast<IXEKControlEditor*>(this);
  return CXPLControlEditor::QueryInterface(id);
}

long CXPLRadioGroupEditor::SetValue(const CUnicodeString& value) {
  return SetBindingValue(Group()->m_strBinding, value);
}

// The largest unsigned number is never below the list's size, so InsertRadio takes its append
// path.
CXPLRadio* CXPLRadioGroupEditor::AddRadio() { return InsertRadio(~0u); }

// An index at or past the end appends: with 3 buttons, index 7 puts the new one at position 3.
// Returns null, with the group unchanged, if the button cannot be allocated.
CXPLRadio* CXPLRadioGroupEditor::InsertRadio(unsigned index) {
  CXPLRadioGroup* group = Group();
  std::unique_ptr<CXPLRadio> radio(new (std::nothrow) CXPLRadio());
  if (!radio) return nullptr;
  // The group is the button's parent, as when read: its notices reach the page through it.
  radio->SetParent(group);
  // A new id is assigned only when the group has a parser context; otherwise the button keeps the
  // id it was constructed with.
  if (CXPLParserContext* context = group->GetParserContext())
    radio->SetID(context->AssignUnitID());
  // The raw pointer is taken before the move empties the unique_ptr. The group owns the button
  // from then on, and the returned pointer holds until that button is removed, even if the vector
  // grows.
  CXPLRadio* made = radio.get();
  auto& radios = group->m_pRadios;
  const auto at = index < radios.size() ? radios.begin() + index : radios.end();
  radios.insert(at, std::move(radio));
  OnChange();
  return made;
}

long CXPLRadioGroupEditor::RemoveRadioByIndex(unsigned index) {
  auto& radios = Group()->m_pRadios;
  if (index >= radios.size()) return DKR_INVALIDARG;
  // Erasing destroys the button, so pointers to it that InsertRadio or AddRadio handed out end
  // here, and later buttons move down by one index.
  radios.erase(radios.begin() + index);
  OnChange();
  return 0;
}

long CXPLRadioGroupEditor::MoveRadio(unsigned from, unsigned to) {
  // The order of the vector is also the order in which Write emits the Radio elements, so a move
  // changes the output. A refused move returns before the notice.
  long rc = ChoiceMoveOwned(Group()->m_pRadios, from, to);
  if (rc != 0) return DKSiteCode(rc, XPLR_KIND_GROUP_MOVE_NOLIST);
  OnChange();
  return 0;
}

long CXPLRadioGroupEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                           const __XPLPAGEMOVEVAR& var) {
  CXPLRadioGroup* group = Group();
  if (!group->m_pRadios.empty()) {
    // Buttons are remapped before the group itself, and the first failure ends the work with the
    // earlier buttons already changed. A button without an editor is passed over here, whereas
    // Write fails on it. One notice covers the whole loop.
    for (const std::unique_ptr<CXPLRadio>& radio : group->m_pRadios)
      if (CXPLEditorObject* editor = radio ? radio->GetEditorObj() : nullptr) {
        long rc = editor->DoChangeForMove(param, var);
        if (rc != 0) return rc;
      }
    OnChange();
  }
  return CXPLControlEditor::DoChangeForMove(param, var);
}

long CXPLRadioGroupEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                 KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  const CXPLRadioGroup& g = *Group();
  long rc = WriteControlAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_KIND_GROUP_COMMON_ATTRS);
  if ((rc = xpl_input::WriteBinding(writer, g, XPLR_KIND_GROUP_BINDING))) return rc;
  if ((rc = WriteControlElements(writer, subset, version)) != 0)
    return DKSiteCode(rc, XPLR_KIND_GROUP_COMMON_ELEMS);
  // An empty group is refused, but only after its attributes and common elements are out. Removing
  // the last button is allowed, so a group can be in this state while it is being edited.
  if (g.m_pRadios.empty()) return XPLR_CTRL_NORADIO;
  for (const std::unique_ptr<CXPLRadio>& radio : g.m_pRadios) {
    // GetEditorObj gives the general editor type, and the cast checks that it really is a radio
    // editor before its Write is used.
    auto* editor = radio ? dynamic_cast<CXPLRadioEditor*>(radio->GetEditorObj()) : nullptr;
    if (!editor) return DKR_OUTOFMEMORY;
    // The group opens and closes the Radio element around the button's Write, which starts with
    // attributes and so needs the element to be freshly opened.
    if ((rc = writer->WriteStartElement(L"Radio")) != 0)
      return DKSiteCode(rc, XPLR_KIND_GROUP_RADIO_START);
    if ((rc = editor->Write(writer, subset, version)) != 0)
      return DKSiteCode(rc, XPLR_KIND_GROUP_RADIO);
    if ((rc = writer->WriteEndElement(L"Radio")) != 0)
      return DKSiteCode(rc, XPLR_KIND_GROUP_RADIO_END);
  }
  return 0;
}

// ---- The list controls

template <typename L>
__XPL_CTRL_LISTITEMS* CXPLListControlEditor<L>::CreateItems() {
  // Creates the item container on first use and afterwards returns the same one. The notice is
  // sent only on creation, and null means the allocation failed. The reference is to the control's
  // own member, so the reset hands ownership straight to the control.
  std::unique_ptr<__XPL_CTRL_LISTITEMS>& items = List()->m_pItems;
  if (!items) {
    items.reset(new (std::nothrow) __XPL_CTRL_LISTITEMS());
    if (!items) return nullptr;
    OnChange();
  }
  return items.get();
}

// Creates the container if needed, so a height can be set before the first item exists. The value
// is not checked here; WriteList later refuses a negative height or one that is not a number.
template <typename L>
long CXPLListControlEditor<L>::DoSetItemHeight(double height) {
  __XPL_CTRL_LISTITEMS* items = CreateItems();
  if (!items) return DKR_OUTOFMEMORY;
  items->m_dItemHeight = height;
  OnChange();
  return 0;
}

// Changes an existing item only and does not create the container. Both strings are replaced, so
// passing null for one of them clears it instead of keeping the old text.
template <typename L>
long CXPLListControlEditor<L>::DoSetItem(unsigned index, const wchar_t* text,
                                         const wchar_t* value) {
  __XPL_CTRL_LISTITEM* item = XPLListItems::At(List()->m_pItems.get(), index);
  if (!item) return DKR_INVALIDARG;
  item->m_strText = ChoiceText(text);
  item->m_strValue = ChoiceText(value);
  OnChange();
  return 0;
}

// Inserting is lenient about the index and appends when it is too large, unlike DoSetItem and
// DoRemoveItem, which refuse it. If the item cannot be allocated, the container may already have
// been created and stays empty.
template <typename L>
long CXPLListControlEditor<L>::DoInsertItem(unsigned index, const wchar_t* text,
                                            const wchar_t* value) {
  __XPL_CTRL_LISTITEMS* items = CreateItems();
  if (!items) return DKR_OUTOFMEMORY;
  std::unique_ptr<__XPL_CTRL_LISTITEM> item(new (std::nothrow) __XPL_CTRL_LISTITEM());
  if (!item) return DKR_OUTOFMEMORY;
  item->m_strText = ChoiceText(text);
  item->m_strValue = ChoiceText(value);
  auto& list = items->m_pItems;
  list.insert(index < list.size() ? list.begin() + index : list.end(), std::move(item));
  OnChange();
  return 0;
}

// index is an output: its incoming value is ignored and it receives the current count, so with 3
// items the new one gets index 3. It is set before the insertion, so it is overwritten even when
// the call fails.
template <typename L>
long CXPLListControlEditor<L>::DoAddItem(unsigned& index, const wchar_t* text,
                                         const wchar_t* value) {
  index = static_cast<unsigned>(XPLListItems::Count(List()->m_pItems.get()));
  return DoInsertItem(index, text, value);
}

// Removing the last item leaves the container in place with its height, so items added later use
// that same height.
template <typename L>
long CXPLListControlEditor<L>::DoRemoveItem(unsigned index) {
  __XPL_CTRL_LISTITEMS* items = List()->m_pItems.get();
  if (index >= XPLListItems::Count(items)) return DKR_INVALIDARG;
  items->m_pItems.erase(items->m_pItems.begin() + index);
  OnChange();
  return 0;
}

template <typename L>
long CXPLListControlEditor<L>::DoClearItems() {
  // The count is taken once and the loop runs from the end, 2, 1, 0 for three items, so a removal
  // does not shift an index still to be used. The closing notice is sent even if there was nothing
  // to remove.
  for (size_t n = XPLListItems::Count(List()->m_pItems.get()); n > 0; --n)
    RemoveAt(static_cast<unsigned>(n - 1));
  OnChange();
  return 0;
}

// Both list controls are written here. writeFlag decides whether the control's own attribute
// appears at all, and flagValue is what it then says, so each caller can leave out its assumed
// value.
template <typename L>
long CXPLListControlEditor<L>::WriteList(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                         KTVF_VERSION version, const XPLListWriteSites& sites,
                                         const wchar_t* flagName, bool writeFlag,
                                         bool flagValue) {
  if (!writer) return DKR_INVALIDARG;
  const L& l = *List();
  long rc = WriteControlAttributes(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, sites.commonAttrs);
  if ((rc = xpl_input::WriteBinding(writer, l, sites.binding)) ||
      (rc = xpl_input::Attribute(writer, L"UIBoundary", l.m_inputBox, sites.uiBoundary)))
    return rc;
  if (writeFlag && (rc = xpl_input::Attribute(writer, flagName, flagValue, sites.ownFlag)))
    return rc;
  if ((rc = WriteControlElements(writer, subset, version)) != 0)
    return DKSiteCode(rc, sites.commonElems);
  // This test comes after the common parts, so a refusal for a missing container, a bad height or
  // an empty list leaves those parts written.
  const __XPL_CTRL_LISTITEMS* items = l.m_pItems.get();
  // "not below 0" also refuses a height that is not a number.
  if (!items || !(items->m_dItemHeight >= 0) || items->Count() == 0) return sites.noItems;
  if ((rc = writer->WriteStartElement(L"Items")) != 0) return DKSiteCode(rc, sites.itemsStart);
  if ((rc = xpl_input::Attribute(writer, L"ItemHeight", items->m_dItemHeight, sites.itemHeight)))
    return rc;
  for (const std::unique_ptr<__XPL_CTRL_LISTITEM>& item : items->m_pItems) {
    if ((rc = writer->WriteStartElement(L"Item")) != 0) return DKSiteCode(rc, sites.itemStart);
    // ItemText is written even when empty, while ItemValue appears only when it has content. An
    // item without a value therefore still has its text and keeps its place in the list.
    if ((rc = xpl_input::Attribute(writer, L"ItemText", item->m_strText, sites.itemText)))
      return rc;
    if (!item->m_strValue.IsEmpty() &&
        (rc = xpl_input::Attribute(writer, L"ItemValue", item->m_strValue, sites.itemValue)))
      return rc;
    if ((rc = writer->WriteEndElement(L"Item")) != 0) return DKSiteCode(rc, sites.itemEnd);
  }
  if ((rc = writer->WriteEndElement(L"Items")) != 0) return DKSiteCode(rc, sites.itemsEnd);
  // Border, background and text style are each optional and follow the closed Items element in
  // this order; a part the control does not have is skipped without an error.
  if (l.m_pInputBorder &&
      (rc = CXPLControlStyleEditor::WriteFormBorder(L"InputFieldBorder", l.m_pInputBorder.get(),
                                                    writer, subset, version)))
    return DKSiteCode(rc, sites.border);
  if (l.m_pInputBackground &&
      (rc = CXPLControlStyleEditor::WriteFormBackground(
           L"InputFieldBackground", l.m_pInputBackground.get(), writer, subset, version)))
    return DKSiteCode(rc, sites.background);
  if (l.m_pTextStyle &&
      (rc = CXPLControlStyleEditor::WriteFormTextStyle(L"TextStyle", l.m_pTextStyle.get(), writer,
                                                       subset, version)))
    return DKSiteCode(rc, sites.textStyle);
  return 0;
}

// The template's member bodies are in this source file, so other sources can link only to the
// instantiations made here. A further list control type needs its own line, placed after the
// definitions above.
template class CXPLListControlEditor<CXPLListBox>;
template class CXPLListControlEditor<CXPLDropdownList>;

// ---- CXPLListBoxEditor

void* CXPLListBoxEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKListBoxEditor) return static_cast<IXEKListBoxEditor*>(this);
  if (id == XEK_IID_IXEKControlEditor) return static_cast<IXEKControlEditor*>(this);
  return CXPLControlEditor::QueryInterface(id);
}

void CXPLListBoxEditor::SetMultipleSelection(bool multiple) {
  List()->m_bMultipleSelection = multiple;
  OnChange();
}

long CXPLListBoxEditor::MoveItem(unsigned from, unsigned to) {
  __XPL_CTRL_LISTITEMS* items = List()->m_pItems.get();
  // A control that never got a container has its own code, separate from the one for bad or equal
  // indexes below.
  if (!items) return XPLR_KIND_LISTBOX_MOVE_NOITEMS;
  long rc = ChoiceMoveOwned(items->m_pItems, from, to);
  if (rc != 0) return DKSiteCode(rc, XPLR_KIND_LISTBOX_MOVE_NOLIST);
  OnChange();
  return 0;
}

long CXPLListBoxEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                              KTVF_VERSION version) {
  // The attribute is written, as true, only when multiple selection is on; a single-selection list
  // box carries none.
  const bool multiple = List() && List()->m_bMultipleSelection;
  return WriteList(writer, subset, version, kChoiceListBoxSites, L"MultipleSelection", multiple, true);
}

// ---- CXPLDropdownListEditor

void* CXPLDropdownListEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKDropdownListEditor) return static_cast<IXEKDropdownListEditor*>(this);
  if (id == XEK_IID_IXEKControlEditor) return static_cast<IXEKControlEditor*>(this);
  return CXPLControlEditor::QueryInterface(id);
}

void CXPLDropdownListEditor::SetReadOnly(bool readOnly) {
  List()->m_bReadOnly = readOnly;
  OnChange();
}

long CXPLDropdownListEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                   KTVF_VERSION version) {
  // The test is inverted compared with the list box: ReadOnly is written only for an editable
  // dropdown, and then as false. A read-only one has no such attribute, so a reader has to take
  // its absence as read-only.
  const bool editable = List() && !List()->m_bReadOnly;
  return WriteList(writer, subset, version, kChoiceDropdownSites, L"ReadOnly", editable, false);
}
