// The editors of the controls a reader chooses with: check box (editor id 105), radio button
// (138), radio group (139, which owns its buttons), list box (126) and drop-down list (115).
// Check boxes and radio buttons share the shape and mark words but not their defaults, so each
// leaves out a different value; list controls hold an items record made on first need that
// stays once made, also when emptied.
#pragma once
#include "engine/editing/CXPLFieldEditors.h"

// Site codes of the choice editors (module 2035, with CXPLFieldEditors.h). XPLR_CTRL_NORADIO
// (1161) refuses a group without buttons.
enum : long {
  XPLR_KIND_CHECK_COMMON_ATTRS = 20350177,
  XPLR_KIND_CHECK_BINDING = 20350180,
  XPLR_KIND_CHECK_UIBOUNDARY = 20350181,
  XPLR_KIND_CHECK_SHAPE0 = 20350189,
  XPLR_KIND_CHECK_SHAPE2 = 20350195,
  XPLR_KIND_CHECK_SHAPE3 = 20350198,
  XPLR_KIND_CHECK_MARK1 = 20350214,
  XPLR_KIND_CHECK_MARK2 = 20350217,
  XPLR_KIND_CHECK_MARK3 = 20350220,
  XPLR_KIND_CHECK_ALLOWNEUTRAL = 20350227,
  XPLR_KIND_CHECK_ONVALUE = 20350230,
  XPLR_KIND_CHECK_OFFVALUE = 20350233,
  XPLR_KIND_CHECK_NEUTRALVALUE = 20350236,
  XPLR_KIND_CHECK_COMMON_ELEMS = 20350238,
  XPLR_KIND_CHECK_UIBORDER = 20350241,
  XPLR_KIND_CHECK_UIBACKGROUND = 20350244,
  XPLR_KIND_RADIO_COMMON_ATTRS = 20350317,
  XPLR_KIND_RADIO_UIBOUNDARY = 20350319,
  XPLR_KIND_RADIO_POS = 20350320,
  XPLR_KIND_RADIO_NOVALUE = 20350321,  // a radio button without its value
  XPLR_KIND_RADIO_VALUE = 20350322,
  XPLR_KIND_RADIO_SHAPE1 = 20350334,
  XPLR_KIND_RADIO_SHAPE2 = 20350337,
  XPLR_KIND_RADIO_SHAPE3 = 20350340,
  XPLR_KIND_RADIO_MARK0 = 20350354,
  XPLR_KIND_RADIO_MARK1 = 20350357,
  XPLR_KIND_RADIO_MARK2 = 20350360,
  XPLR_KIND_RADIO_COMMON_ELEMS = 20350370,
  XPLR_KIND_RADIO_UIBORDER = 20350374,
  XPLR_KIND_RADIO_UIBACKGROUND = 20350377,
  XPLR_KIND_GROUP_COMMON_ATTRS = 20350466,
  XPLR_KIND_GROUP_BINDING = 20350469,
  XPLR_KIND_GROUP_COMMON_ELEMS = 20350471,
  XPLR_KIND_GROUP_RADIO_START = 20350479,
  XPLR_KIND_GROUP_RADIO = 20350480,
  XPLR_KIND_GROUP_RADIO_END = 20350481,
  XPLR_KIND_GROUP_MOVE_NOLIST = 20350524,
  XPLR_KIND_LISTBOX_MOVE_NOITEMS = 20351098,  // MoveItem on a list box that never had items
  XPLR_KIND_LISTBOX_MOVE_NOLIST = 20351099,
  // The list writers, in step order; NOITEMS (no items record, no item, or an item height
  // below 0) and the flag ("MultipleSelection", "ReadOnly") differ by kind.
  XPLR_KIND_LISTBOX_COMMON_ATTRS = 20350983,
  XPLR_KIND_LISTBOX_BINDING = 20350986,
  XPLR_KIND_LISTBOX_UIBOUNDARY = 20350987,
  XPLR_KIND_LISTBOX_MULTIPLESELECTION = 20350990,
  XPLR_KIND_LISTBOX_COMMON_ELEMS = 20350992,
  XPLR_KIND_LISTBOX_NOITEMS = 20350994,
  XPLR_KIND_LISTBOX_ITEMS_START = 20350996,
  XPLR_KIND_LISTBOX_ITEMHEIGHT = 20350997,
  XPLR_KIND_LISTBOX_ITEM_START = 20351001,
  XPLR_KIND_LISTBOX_ITEMTEXT = 20351003,
  XPLR_KIND_LISTBOX_ITEMVALUE = 20351005,
  XPLR_KIND_LISTBOX_ITEM_END = 20351007,
  XPLR_KIND_LISTBOX_ITEMS_END = 20351009,
  XPLR_KIND_LISTBOX_INPUTBORDER = 20351012,
  XPLR_KIND_LISTBOX_INPUTBACKGROUND = 20351015,
  XPLR_KIND_LISTBOX_TEXTSTYLE = 20351018,
  XPLR_KIND_DROPDOWN_COMMON_ATTRS = 20350754,
  XPLR_KIND_DROPDOWN_BINDING = 20350757,
  XPLR_KIND_DROPDOWN_UIBOUNDARY = 20350758,
  XPLR_KIND_DROPDOWN_READONLY = 20350761,
  XPLR_KIND_DROPDOWN_COMMON_ELEMS = 20350763,
  XPLR_KIND_DROPDOWN_NOITEMS = 20350765,
  XPLR_KIND_DROPDOWN_ITEMS_START = 20350767,
  XPLR_KIND_DROPDOWN_ITEMHEIGHT = 20350768,
  XPLR_KIND_DROPDOWN_ITEM_START = 20350772,
  XPLR_KIND_DROPDOWN_ITEMTEXT = 20350773,
  XPLR_KIND_DROPDOWN_ITEMVALUE = 20350775,
  XPLR_KIND_DROPDOWN_ITEM_END = 20350776,
  XPLR_KIND_DROPDOWN_ITEMS_END = 20350778,
  XPLR_KIND_DROPDOWN_INPUTBORDER = 20350781,
  XPLR_KIND_DROPDOWN_INPUTBACKGROUND = 20350784,
  XPLR_KIND_DROPDOWN_TEXTSTYLE = 20350787,
};

/// The site codes of one list kind's writer, in step order.
struct XPLListWriteSites {
  long commonAttrs, binding, uiBoundary, ownFlag, commonElems, noItems, itemsStart, itemHeight,
      itemStart, itemText, itemValue, itemEnd, itemsEnd, border, background, textStyle;
};

class IXEKCheckBoxEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKCheckBoxEditor() = default;
  virtual void SetUIBoundary(const __DK_BOX& box) = 0;
  virtual void SetShape(DK_CHECKBOX_SHAPE_TYPE shape) = 0;
  virtual void SetMark(DK_CHECKBOX_MARK_TYPE mark) = 0;
  virtual void SetAllowNeutral(bool allow) = 0;
  virtual void SetOnValue(const wchar_t* value) = 0;
  virtual void SetOffValue(const wchar_t* value) = 0;
  virtual void SetNeutralValue(const wchar_t* value) = 0;
  virtual IXEKFormBorder* CreateUIBorder() = 0;
  virtual void RemoveUIBorder() = 0;
  virtual long SetUIBackgroundColor(const __DK_ARGBCOLOR& color) = 0;
};

class IXEKRadioEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRadioEditor() = default;
  virtual void SetUIBoundary(const __DK_BOX& box) = 0;
  virtual void SetPos(const __DK_POS& pos) = 0;
  virtual void SetValue(const wchar_t* value) = 0;
  virtual void SetShape(DK_RADIO_SHAPE_TYPE shape) = 0;
  virtual void SetMark(DK_RADIO_MARK_TYPE mark) = 0;
  virtual IXEKFormBorder* CreateUIBorder() = 0;
  virtual void RemoveUIBorder() = 0;
  virtual long SetUIBackgroundColor(const __DK_ARGBCOLOR& color) = 0;
};

class IXEKRadioGroupEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRadioGroupEditor() = default;
  virtual IXEKRadio* AddRadio() = 0;
  virtual IXEKRadio* InsertRadio(unsigned index) = 0;
  virtual long RemoveRadioByIndex(unsigned index) = 0;
  virtual long MoveRadio(unsigned from, unsigned to) = 0;
};

class IXEKListBoxEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKListBoxEditor() = default;
  virtual void SetUIBoundary(const __DK_BOX& box) = 0;
  virtual void SetMultipleSelection(bool multiple) = 0;
  virtual long SetItemHeight(double height) = 0;
  virtual long SetItemByIndex(unsigned index, const wchar_t* text, const wchar_t* value) = 0;
  virtual long InsertItem(unsigned index, const wchar_t* text, const wchar_t* value) = 0;
  virtual long AddItem(unsigned& index, const wchar_t* text, const wchar_t* value) = 0;
  virtual long RemoveItemByIndex(unsigned index) = 0;
  virtual long ClearItems() = 0;
  virtual long MoveItem(unsigned from, unsigned to) = 0;
  virtual IXEKFormBorder* CreateInputFieldBorder() = 0;
  virtual void RemoveInputFieldBorder() = 0;
  virtual long SetInputFieldBackgroundColor(const __DK_ARGBCOLOR& color) = 0;
  virtual long SetInputFieldTextStyle(const __XEK_TEXTSTYLEINFO& style) = 0;
};

class IXEKDropdownListEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKDropdownListEditor() = default;
  virtual void SetUIBoundary(const __DK_BOX& box) = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  virtual long SetItemHeight(double height) = 0;
  virtual long SetItem(unsigned index, const wchar_t* text, const wchar_t* value) = 0;
  virtual long InsertItem(unsigned index, const wchar_t* text, const wchar_t* value) = 0;
  virtual long AddItem(unsigned& index, const wchar_t* text, const wchar_t* value) = 0;
  virtual long RemoveItem(unsigned index) = 0;
  virtual long ClearItems() = 0;
  virtual IXEKFormBorder* CreateInputFieldBorder() = 0;
  virtual void RemoveInputFieldBorder() = 0;
  virtual long SetInputFieldBackgroundColor(const __DK_ARGBCOLOR& color) = 0;
  virtual long SetInputFieldTextStyle(const __XEK_TEXTSTYLEINFO& style) = 0;
};

class CXPLCheckBoxEditor : public CXPLControlEditor, public IXEKCheckBoxEditor {
 public:
  explicit CXPLCheckBoxEditor(CXPLObject* box) : CXPLControlEditor(box) {}

  /// 25 the check box, 105 this interface, 110 the control interface, then the base's ids.
  void* QueryInterface(XEK_IID id) override;
  long SetValue(const CUnicodeString& value) override;
  /// Shape 1 and mark 0 (the defaults) and the three default values are left out.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  void SetUIBoundary(const __DK_BOX& box) override;
  void SetShape(DK_CHECKBOX_SHAPE_TYPE shape) override;
  void SetMark(DK_CHECKBOX_MARK_TYPE mark) override;
  void SetAllowNeutral(bool allow) override;
  /// Null: empty, which is then not written.
  void SetOnValue(const wchar_t* value) override;
  void SetOffValue(const wchar_t* value) override;
  void SetNeutralValue(const wchar_t* value) override;
  CXPLFormBorder* CreateUIBorder() override;
  void RemoveUIBorder() override;
  long SetUIBackgroundColor(const __DK_ARGBCOLOR& color) override;

 private:
  CXPLCheckBox* Box() const;
};

/// A radio button has no binding (its group carries it): the control's SetValue stays the
/// base's, and SetValue with a text sets the value that selects this button.
class CXPLRadioEditor : public CXPLControlEditor, public IXEKRadioEditor {
 public:
  explicit CXPLRadioEditor(CXPLObject* radio) : CXPLControlEditor(radio) {}
  using CXPLControlEditor::SetValue;

  /// 60 the radio, 138 this interface, 110 the control interface, then the base's ids.
  void* QueryInterface(XEK_IID id) override;
  /// Shape 0 and mark 3 (the defaults) are left out; XPLR_KIND_RADIO_NOVALUE without a value.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  void SetUIBoundary(const __DK_BOX& box) override;
  void SetPos(const __DK_POS& pos) override;
  void SetValue(const wchar_t* value) override;
  void SetShape(DK_RADIO_SHAPE_TYPE shape) override;
  void SetMark(DK_RADIO_MARK_TYPE mark) override;
  CXPLFormBorder* CreateUIBorder() override;
  void RemoveUIBorder() override;
  long SetUIBackgroundColor(const __DK_ARGBCOLOR& color) override;

 private:
  CXPLRadio* Radio() const;
};

class CXPLRadioGroupEditor : public CXPLControlEditor, public IXEKRadioGroupEditor {
 public:
  explicit CXPLRadioGroupEditor(CXPLObject* group) : CXPLControlEditor(group) {}

  /// 61 the group, 139 this interface, 110 the control interface, then the base's ids.
  void* QueryInterface(XEK_IID id) override;
  long SetValue(const CUnicodeString& value) override;
  /// The buttons first, then the group itself.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// 1161 without buttons; each button inside its own "Radio".
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  /// A new button with its defaults, parented to the group (so it shares the group's context)
  /// and given a new unit id; null without memory.
  CXPLRadio* AddRadio() override;
  /// As AddRadio, before the button at index; an index at or past the count appends.
  CXPLRadio* InsertRadio(unsigned index) override;
  /// 5 for an index not below the count.
  long RemoveRadioByIndex(unsigned index) override;
  /// 5 for an index not below the count or equal indexes.
  long MoveRadio(unsigned from, unsigned to) override;

 private:
  CXPLRadioGroup* Group() const;
};

/// What list boxes and drop-down lists share: the items record and the input field parts.
/// L is the list control's class.
template <typename L>
class CXPLListControlEditor : public CXPLControlEditor {
 public:
  explicit CXPLListControlEditor(CXPLObject* list) : CXPLControlEditor(list) {}

  long SetValue(const CUnicodeString& value) override {
    return SetBindingValue(List()->m_strBinding, value);
  }

  /// The items record, made with an empty list when absent (reported); null without memory.
  __XPL_CTRL_LISTITEMS* CreateItems();
  long DoSetItemHeight(double height);
  long DoSetItem(unsigned index, const wchar_t* text, const wchar_t* value);
  /// Before the item at index, appended for an index at or past the count: 0, 8.
  long DoInsertItem(unsigned index, const wchar_t* text, const wchar_t* value);
  long DoAddItem(unsigned& index, const wchar_t* text, const wchar_t* value);
  long DoRemoveItem(unsigned index);
  /// Last to first through the kind's own remove, then one more change notice.
  long DoClearItems();
  CXPLFormBorder* DoCreateInputFieldBorder() {
    return xpl_input::CreateBorder(List()->m_pInputBorder, *this);
  }
  void DoRemoveInputFieldBorder() { xpl_input::RemoveBorder(List()->m_pInputBorder, *this); }
  long DoSetInputFieldBackgroundColor(const __DK_ARGBCOLOR& color) {
    return xpl_input::SetBackgroundColor(List()->m_pInputBackground, color, *this);
  }
  long DoSetInputFieldTextStyle(const __XEK_TEXTSTYLEINFO& style) {
    return xpl_input::SetTextStyle(List()->m_pTextStyle, style, *this);
  }
  void DoSetUIBoundary(const __DK_BOX& box) {
    List()->m_inputBox = box;
    OnChange();
  }

 protected:
  L* List() const { return static_cast<L*>(Control()); }
  /// The kind's remove, virtual in the kind's interface.
  virtual long RemoveAt(unsigned index) = 0;
  /// The shared writer; writeFlag and flagValue say whether and how the kind's one flag goes.
  long WriteList(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version,
                 const XPLListWriteSites& sites, const wchar_t* flagName, bool writeFlag,
                 bool flagValue);
};

class CXPLListBoxEditor : public CXPLListControlEditor<CXPLListBox>, public IXEKListBoxEditor {
 public:
  explicit CXPLListBoxEditor(CXPLObject* list) : CXPLListControlEditor(list) {}

  /// 48 the list box, 126 this interface, 110 the control interface, then the base's ids.
  void* QueryInterface(XEK_IID id) override;
  /// XPLR_KIND_LISTBOX_NOITEMS for no items record, no item or a negative item height.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  void SetUIBoundary(const __DK_BOX& box) override { DoSetUIBoundary(box); }
  void SetMultipleSelection(bool multiple) override;
  long SetItemHeight(double height) override { return DoSetItemHeight(height); }
  long SetItemByIndex(unsigned index, const wchar_t* text, const wchar_t* value) override {
    return DoSetItem(index, text, value);
  }
  long InsertItem(unsigned index, const wchar_t* text, const wchar_t* value) override {
    return DoInsertItem(index, text, value);
  }
  long AddItem(unsigned& index, const wchar_t* text, const wchar_t* value) override {
    return DoAddItem(index, text, value);
  }
  long RemoveItemByIndex(unsigned index) override { return DoRemoveItem(index); }
  long ClearItems() override { return DoClearItems(); }
  /// XPLR_KIND_LISTBOX_MOVE_NOITEMS without an items record; 5 for an index not below the
  /// count or equal indexes.
  long MoveItem(unsigned from, unsigned to) override;
  CXPLFormBorder* CreateInputFieldBorder() override { return DoCreateInputFieldBorder(); }
  void RemoveInputFieldBorder() override { DoRemoveInputFieldBorder(); }
  long SetInputFieldBackgroundColor(const __DK_ARGBCOLOR& color) override {
    return DoSetInputFieldBackgroundColor(color);
  }
  long SetInputFieldTextStyle(const __XEK_TEXTSTYLEINFO& style) override {
    return DoSetInputFieldTextStyle(style);
  }

 protected:
  long RemoveAt(unsigned index) override { return RemoveItemByIndex(index); }
};

/// Read only is its default, so only an editable list writes "ReadOnly" (as false).
class CXPLDropdownListEditor : public CXPLListControlEditor<CXPLDropdownList>,
                               public IXEKDropdownListEditor {
 public:
  explicit CXPLDropdownListEditor(CXPLObject* list) : CXPLListControlEditor(list) {}

  /// 35 the list, 115 this interface, 110 the control interface, then the base's ids.
  void* QueryInterface(XEK_IID id) override;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  void SetUIBoundary(const __DK_BOX& box) override { DoSetUIBoundary(box); }
  void SetReadOnly(bool readOnly) override;
  long SetItemHeight(double height) override { return DoSetItemHeight(height); }
  long SetItem(unsigned index, const wchar_t* text, const wchar_t* value) override {
    return DoSetItem(index, text, value);
  }
  long InsertItem(unsigned index, const wchar_t* text, const wchar_t* value) override {
    return DoInsertItem(index, text, value);
  }
  long AddItem(unsigned& index, const wchar_t* text, const wchar_t* value) override {
    return DoAddItem(index, text, value);
  }
  long RemoveItem(unsigned index) override { return DoRemoveItem(index); }
  long ClearItems() override { return DoClearItems(); }
  CXPLFormBorder* CreateInputFieldBorder() override { return DoCreateInputFieldBorder(); }
  void RemoveInputFieldBorder() override { DoRemoveInputFieldBorder(); }
  long SetInputFieldBackgroundColor(const __DK_ARGBCOLOR& color) override {
    return DoSetInputFieldBackgroundColor(color);
  }
  long SetInputFieldTextStyle(const __XEK_TEXTSTYLEINFO& style) override {
    return DoSetInputFieldTextStyle(style);
  }

 protected:
  long RemoveAt(unsigned index) override { return RemoveItem(index); }
};
