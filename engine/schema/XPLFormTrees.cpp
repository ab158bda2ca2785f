// The forms part's tree (forms with their data files, named control styles) and the eight
// control kinds of a resource's "Controls" collection, each after the graphic-unit and
// control common nodes. A control style must carry all five appearance elements; a control
// carries them only where it wants to differ.
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/schema/CXPLGraphicUnitTrees.h"
#include "engine/schema/XPLSchemaTrees.h"

using namespace xpl_schema;

namespace {

/// One side of a border, held by the border.
CXPLXMLElementParser* SideElem(CXPLParserTrees& trees, const wchar_t* name,
                               std::unique_ptr<__XPL_FORMBORDERLINESTYLE> CXPLFormBorder::*member) {
  using S = __XPL_FORMBORDERLINESTYLE;
  // The side's object is created through the border's unique_ptr and its element is optional. Its
  // attributes are optional too, so a side element with no attributes still passes and gives the
  // border a side object whose fields keep their initial values. Code that reads a border has to
  // cope with a missing side as well as with a side that sets nothing.
  CXPLXMLElementParser* side = ObjectElem(trees, name, XPL_OCCUR_OPTIONAL, kXPLAll, member);
  // A side may restate width, colour and dash style under the same attribute names the border uses
  // for itself. The appearance keyword has no counterpart here; it can be set for the border as a
  // whole and not per side.
  side->AddAttribute(
          ValueAttr(trees, C5XML_FORMS_LINEWIDTH, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_dWidth))
      ->AddAttribute(ValueAttr(trees, C5XML_FORMS_COLOR, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_color))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_DASHSTYLE_TYPE>>(
          trees, C5XML_FORMS_TYPE, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_nDashStyle,
          XPLKeywords_DK_DASHSTYLE_TYPE));
  return side;
}

/// A border of owner O, with its content.
template <typename O>
CXPLXMLElementParser* BorderElem(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                 std::unique_ptr<CXPLFormBorder> O::*member) {
  // Building is split in two: the inner call makes the node and ties it to O's member, and the
  // outer call hangs the attributes and the four sides on it and hands the same node back. A null
  // node passes through the outer call unchanged, so no check is needed between the two.
  return ConstructFormBorderParserTree(
      trees, NewFormBorderParserTree<O, CXPLFormBorder>(trees, name, occurrence, member));
}

// The counterpart of BorderElem for backgrounds. The occurrence is the caller's choice because the
// same node is optional on a control and required in a control style.
template <typename O>
CXPLXMLElementParser* BackgroundElem(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                     std::unique_ptr<__XPL_FORMBACKGROUND> O::*member) {
  // The owner type matters to the inner call alone. The content added by the outer call depends on
  // the background type, so new background children belong in ConstructFormBackgroundParserTree,
  // where controls and styles both pick them up.
  return ConstructFormBackgroundParserTree(
      trees, NewFormBackgroundParserTree<O, __XPL_FORMBACKGROUND>(trees, name, occurrence, member));
}

// Takes no element name, unlike the border and background helpers, because an owner has a single
// text style under one fixed name. Borders and backgrounds come in two sorts per style, one for
// the control and one for its input field.
template <typename O>
CXPLXMLElementParser* TextStyleElem(CXPLParserTrees& trees, int occurrence,
                                    std::unique_ptr<__XPL_FORMTEXTSTYLE> O::*member) {
  // ObjectElem already ties the node to the owner's unique_ptr, so the construct call has just the
  // attributes left to add.
  return ConstructFormTextStyleParserTree(
      trees, ObjectElem(trees, C5XML_FORMS_TEXTSTYLE, occurrence, kXPLAll, member));
}

/// A control T of the collection with the common nodes.
template <typename T>
CXPLXMLElementParser* ControlElem(CXPLParserTrees& trees, const wchar_t* name) {
  // The graphic-unit nodes are made first and the control nodes are added to that same node. The
  // mask, minimum version and deprecation arguments admit the control in all subsets from 1.0
  // onwards, so a control kind needing a narrower range must not go through this helper unchanged.
  return ConstructControlParserTree<T>(
      trees, NewGraphicUnitInCollParserTree<T>(trees, name, KTVF_MASK_ALL, KTVF_VERSION_10,
                                               KTVF_VERSION_NEVER));
}

// Used by the input controls and by the radio group. A button has no binding, and a single radio
// has none either because its group carries it.
template <typename T>
void AddBinding(CXPLParserTrees& trees, CXPLXMLElementParser* control) {
  // The field belongs to the base class CXPLControl, while the node fills objects of type T. Of<T>
  // turns the base member pointer into one for T, so T has to derive from CXPLControl.
  control->AddAttribute(ValueAttr(trees, C5XML_CTRL_BINDING, XPL_OCCUR_ONCE, kXPLAll,
                                  Of<T>(&CXPLControl::m_strBinding)));
}

// T must have XPLInputField among its bases. The radio group does not get this attribute, since
// the boundary belongs to its separate radios.
template <typename T>
void AddUIBoundary(CXPLParserTrees& trees, CXPLXMLElementParser* control) {
  // The boundary is required: a control with an input field but no stated box does not satisfy the
  // schema.
  control->AddAttribute(ValueAttr(trees, C5XML_CTRL_UIBOUNDARY, XPL_OCCUR_ONCE, kXPLAll,
                                  Of<T>(&XPLInputField::m_inputBox)));
}

/// A control T with an input field: the common nodes, then its binding and its boundary.
template <typename T>
CXPLXMLElementParser* InputControlElem(CXPLParserTrees& trees, const wchar_t* name) {
  // Binding and boundary are both required attributes, so a control built here is incomplete
  // without them. CXPLRadio cannot use this helper, because it takes a boundary but no binding and
  // sits in a different list.
  CXPLXMLElementParser* c = ControlElem<T>(trees, name);
  AddBinding<T>(trees, c);
  AddUIBoundary<T>(trees, c);
  return c;
}

/// "UIBorder" and "UIBackground" of a control with an input field.
template <typename T>
void AddUIAppearance(CXPLParserTrees& trees, CXPLXMLElementParser* control) {
  // These two nodes fill m_pInputBorder and m_pInputBackground. List controls fill the same
  // members from differently named elements in NewFormCtrlListSharedParserTree, so a control type
  // should use one of the two helpers, not both; otherwise two elements would compete for one
  // member.
  control->AddChildElem(BorderElem(trees, C5XML_FORMS_UIBORDER, XPL_OCCUR_OPTIONAL,
                                   Of<T>(&XPLInputField::m_pInputBorder)));
  control->AddChildElem(BackgroundElem(trees, C5XML_FORMS_UIBACKGROUND, XPL_OCCUR_OPTIONAL,
                                       Of<T>(&XPLInputField::m_pInputBackground)));
}

/// The list nodes drop-down lists and list boxes share.
template <typename T>
void NewFormCtrlListSharedParserTree(CXPLParserTrees& trees, CXPLXMLElementParser* list) {
  using I = __XPL_CTRL_LISTITEMS;
  // The items element must be present, and it in turn needs at least one item, so the schema has
  // no form for an empty list. A list with a single item is the smallest one accepted.
  CXPLXMLElementParser* items =
      ObjectElem(trees, C5XML_FORMS_ITEMS, XPL_OCCUR_ONCE, kXPLAll, &T::m_pItems);
  // The height sits on the container rather than on the items, so one value covers the whole list.
  items->AddAttribute(
      ValueAttr(trees, C5XML_FORMS_ITEMHEIGHT, XPL_OCCUR_ONCE, kXPLAll, &I::m_dItemHeight));
  using E = __XPL_CTRL_LISTITEM;
  // Items are appended to m_pItems as they are met, so their order in the file becomes the order
  // of the vector.
  CXPLXMLElementParser* item =
      ListElem<E>(trees, C5XML_FORMS_ITEM, XPL_OCCUR_ONEORMORE, kXPLAll, &I::m_pItems);
  // The text is required and the value is not. Nothing here copies the text into a missing value,
  // so code that needs a value must decide itself what an item without one stands for.
  item->AddAttribute(ValueAttr(trees, C5XML_FORMS_ITEMTEXT, XPL_OCCUR_ONCE, kXPLAll, &E::m_strText))
      ->AddAttribute(
          ValueAttr(trees, C5XML_FORMS_ITEMVALUE, XPL_OCCUR_OPTIONAL, kXPLAll, &E::m_strValue));
  items->AddChildElem(item);
  list->AddChildElem(items);
  // Same target members as AddUIAppearance, but read from the list's own element names. This is
  // why the two list builders do not call AddUIAppearance.
  list->AddChildElem(BorderElem(trees, C5XML_FORMS_INPUTFIELDBORDER, XPL_OCCUR_OPTIONAL,
                                Of<T>(&XPLInputField::m_pInputBorder)));
  list->AddChildElem(BackgroundElem(trees, C5XML_FORMS_INPUTFIELDBACKGROUND, XPL_OCCUR_OPTIONAL,
                                    Of<T>(&XPLInputField::m_pInputBackground)));
  // The pointer is named through T, so both list classes must offer m_pTextStyle along with
  // m_pItems for this template to compile.
  list->AddChildElem(TextStyleElem(trees, XPL_OCCUR_OPTIONAL, &T::m_pTextStyle));
}

// The one control kind that stops at the common nodes plus a single attribute: it has no binding,
// no boundary and no input-field appearance, hence ControlElem and not InputControlElem.
CXPLXMLElementParser* ButtonElem(CXPLParserTrees& trees) {
  using T = CXPLButton;
  CXPLXMLElementParser* c = ControlElem<T>(trees, C5XML_CTRL_BUTTON);
  // Enumerated attributes use CXPLKeywordDataWriter with a keyword table, which maps the written
  // word to the enum value. A new enum value needs its word in that table before a file can use
  // it.
  c->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_BUTTON_HIGHLIGHTING_TYPE>>(
      trees, C5XML_CTRL_HIGHLIGHTING, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_nHighlighting,
      XPLKeywords_DK_BUTTON_HIGHLIGHTING_TYPE));
  return c;
}

CXPLXMLElementParser* ImageFieldElem(CXPLParserTrees& trees) {
  using T = CXPLImageField;
  CXPLXMLElementParser* c = InputControlElem<T>(trees, C5XML_CTRL_IMAGEFIELD);
  // Both flags are optional and independent in the tree; setting the second does not require the
  // first.
  c->AddAttribute(
       ValueAttr(trees, C5XML_CTRL_SCALETOFIT, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_bScaleToFit))
      ->AddAttribute(ValueAttr(trees, C5XML_CTRL_ANISOTROPIC, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &T::m_bAnisotropic));
  AddUIAppearance<T>(trees, c);
  return c;
}

CXPLXMLElementParser* CheckBoxElem(CXPLParserTrees& trees) {
  using T = CXPLCheckBox;
  CXPLXMLElementParser* c = InputControlElem<T>(trees, C5XML_CTRL_CHECKBOX);
  // The on, off and neutral values are plain optional strings. The tree accepts a neutral value
  // whether or not the neutral state is allowed, so any link between the two has to be made by the
  // code that uses m_bThreeState.
  c->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_CHECKBOX_SHAPE_TYPE>>(
                      trees, C5XML_CTRL_SHAPE, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_nShape,
                      XPLKeywords_DK_CHECKBOX_SHAPE_TYPE))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_CHECKBOX_MARK_TYPE>>(
          trees, C5XML_CTRL_MARK, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_nMark,
          XPLKeywords_DK_CHECKBOX_MARK_TYPE))
      ->AddAttribute(
          ValueAttr(trees, C5XML_CTRL_ALLOWNEUTRAL, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_bThreeState))
      ->AddAttribute(
          ValueAttr(trees, C5XML_CTRL_ONVALUE, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_strOnValue))
      ->AddAttribute(
          ValueAttr(trees, C5XML_CTRL_OFFVALUE, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_strOffValue))
      ->AddAttribute(ValueAttr(trees, C5XML_CTRL_NEUTRALVALUE, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &T::m_strNeutralValue));
  AddUIAppearance<T>(trees, c);
  return c;
}

/// A radio button lives in its group's list, not in the collection: the group is its parent
/// and finishes it with the collection afterwards.
CXPLXMLElementParser* RadioElem(CXPLParserTrees& trees) {
  using T = CXPLRadio;
  // NewGraphicUnitParserTree is used instead of the in-collection variant, which would place the
  // radio in the collection next to its group. The occurrence means a group needs one radio or
  // more.
  CXPLXMLElementParser* c = ConstructControlParserTree<T>(
      trees, NewGraphicUnitParserTree<T>(trees, C5XML_CTRL_RADIO, XPL_OCCUR_ONEORMORE,
                                         KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_NEVER));
  // The setters below are meant for a real node, so a null one is returned first. The group can
  // still pass the result to AddChildElem.
  if (c->IsNull()) return c;
  // This and the member writer do by hand what ControlElem's route does for other controls: the
  // factory makes the CXPLRadio, and the member writer puts its pointer into the group's
  // m_pRadios. Both are needed, or the radio would either not exist or not reach its group.
  c->SetFactory(new CXPLNewObjectFactory<T>());
  c->SetMemberWriter(
      new CXPLMemPtrVectorDataWriter<CXPLRadioGroup, T*>(&CXPLRadioGroup::m_pRadios));
  // Ties the radio to its CXPLRadioGroup, which holds what the radio itself lacks, such as the
  // binding.
  LinkToParent<T, CXPLRadioGroup>(c);
  c->SetPostParseFunc(new CXPLMemberFuncPtr<T, void>(&T::PostParse));
  // The boundary is added without AddBinding: the radios of a group share the group's binding and
  // differ by their required value.
  AddUIBoundary<T>(trees, c);
  // Position and value are both required on a radio, while shape and mark are optional. The
  // keyword tables are the radio's own, so words valid for a check box are not automatically valid
  // here.
  c->AddAttribute(ValueAttr(trees, C5XML_CTRL_POS, XPL_OCCUR_ONCE, kXPLAll, &T::m_position))
      ->AddAttribute(ValueAttr(trees, C5XML_CTRL_VALUE, XPL_OCCUR_ONCE, kXPLAll, &T::m_strValue))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_RADIO_SHAPE_TYPE>>(
          trees, C5XML_CTRL_SHAPE, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_nShape,
          XPLKeywords_DK_RADIO_SHAPE_TYPE))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_RADIO_MARK_TYPE>>(
          trees, C5XML_CTRL_MARK, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_nMark,
          XPLKeywords_DK_RADIO_MARK_TYPE));
  AddUIAppearance<T>(trees, c);
  return c;
}

CXPLXMLElementParser* RadioGroupElem(CXPLParserTrees& trees) {
  using T = CXPLRadioGroup;
  CXPLXMLElementParser* c = ControlElem<T>(trees, C5XML_CTRL_RADIOGROUP);
  // The group has a binding but no boundary or input-field appearance, so the pieces are added
  // singly instead of through InputControlElem.
  AddBinding<T>(trees, c);
  // Radios enter the tree here and nowhere else in this code; ConstructControlsParserTree lists
  // the group alone, so a radio directly under the controls element has no node.
  c->AddChildElem(RadioElem(trees));
  return c;
}

CXPLXMLElementParser* TextFieldElem(CXPLParserTrees& trees) {
  using T = CXPLTextField;
  CXPLXMLElementParser* c = InputControlElem<T>(trees, C5XML_CTRL_TEXTFIELD);
  // These attributes are optional and not checked against one another, so combinations such as
  // single-line with a line gap are accepted by the tree.
  c->AddAttribute(
       ValueAttr(trees, C5XML_CTRL_ECHOCHAR, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_bEchoChar))
      ->AddAttribute(
          ValueAttr(trees, C5XML_CTRL_READONLY, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_bReadOnly))
      ->AddAttribute(
          ValueAttr(trees, C5XML_CTRL_NUMBERONLY, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_bNumberOnly))
      ->AddAttribute(ValueAttr(trees, C5XML_CTRL_MULTIPLELINE, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &T::m_bMultipleLine))
      ->AddAttribute(
          ValueAttr(trees, C5XML_CTRL_VERTICAL, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_bVertical))
      ->AddAttribute(
          ValueAttr(trees, C5XML_CTRL_RIGHTTOLEFT, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_bRightToLeft))
      ->AddAttribute(
          ValueAttr(trees, C5XML_CTRL_LINESPACING, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_dLineGap))
      ->AddAttribute(
          ValueAttr(trees, C5XML_CTRL_MAXCHARS, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_nMaxLength));
  AddUIAppearance<T>(trees, c);
  // The plain text field takes a text style as a child, as the two list controls do; the rich text
  // field below has no such node.
  c->AddChildElem(TextStyleElem(trees, XPL_OCCUR_OPTIONAL, &T::m_pTextStyle));
  return c;
}

CXPLXMLElementParser* RichTextFieldElem(CXPLParserTrees& trees) {
  using T = CXPLRichTextField;
  CXPLXMLElementParser* c = InputControlElem<T>(trees, C5XML_CTRL_RICHTEXTFIELD);
  // The content type is a keyword, so the tree settles which kinds of rich content can be named
  // but does not look at the content itself.
  c->AddAttribute(AttrAs<CXPLKeywordDataWriter<XPL_RICHEDITCONTENTTYPE>>(
                      trees, C5XML_CTRL_CONTENTTYPE, XPL_OCCUR_OPTIONAL, kXPLAll,
                      &T::m_nContentType, XPLKeywords_XPL_RICHEDITCONTENTTYPE))
      ->AddAttribute(
          ValueAttr(trees, C5XML_CTRL_READONLY, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_bReadOnly))
      ->AddAttribute(ValueAttr(trees, C5XML_CTRL_MULTIPLELINE, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &T::m_bMultipleLine));
  AddUIAppearance<T>(trees, c);
  return c;
}

CXPLXMLElementParser* DropdownListElem(CXPLParserTrees& trees) {
  using T = CXPLDropdownList;
  CXPLXMLElementParser* c = InputControlElem<T>(trees, C5XML_CTRL_DROPDOWNLIST);
  // Adds items, the field's border and background, and the text style in one step. AddUIAppearance
  // is left out because the shared call already covers the same members.
  NewFormCtrlListSharedParserTree<T>(trees, c);
  c->AddAttribute(
      ValueAttr(trees, C5XML_CTRL_READONLY, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_bReadOnly));
  return c;
}

CXPLXMLElementParser* ListBoxElem(CXPLParserTrees& trees) {
  using T = CXPLListBox;
  CXPLXMLElementParser* c = InputControlElem<T>(trees, C5XML_CTRL_LISTBOX);
  NewFormCtrlListSharedParserTree<T>(trees, c);
  // Multiple selection is what the list box adds to the shared list nodes, where the drop-down
  // list has its read-only flag instead.
  c->AddAttribute(ValueAttr(trees, C5XML_CTRL_MULTIPLESELECTION, XPL_OCCUR_OPTIONAL, kXPLAll,
                            &T::m_bMultipleSelection));
  return c;
}

}  // namespace

// Fills a node the caller has already created and tied to an owner, and returns that node so calls
// can be nested. BorderElem is the route used for controls, lists and styles.
CXPLXMLElementParser* ConstructFormBorderParserTree(CXPLParserTrees& trees,
                                                    CXPLXMLElementParser* border) {
  using B = CXPLFormBorder;
  // Covers both a missing pointer and a null node, the form a node takes when the tree being built
  // does not admit it. Either comes back as it was given.
  if (!border || border->IsNull()) return border;
  border
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_FORMBORDER_APPEARANCE_TYPE>>(
          trees, C5XML_FORMS_APPEARANCE, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_nAppearance,
          XPLKeywords_DK_FORMBORDER_APPEARANCE_TYPE))
      ->AddAttribute(
          ValueAttr(trees, C5XML_FORMS_LINEWIDTH, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_dWidth))
      ->AddAttribute(ValueAttr(trees, C5XML_FORMS_COLOR, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_color))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_DASHSTYLE_TYPE>>(
          trees, C5XML_FORMS_TYPE, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_nDashStyle,
          XPLKeywords_DK_DASHSTYLE_TYPE));
  // AddChildElem returns the node it was called on, so this chain makes the four sides siblings
  // under the border and does not nest them. The same holds for the other chains here.
  border->AddChildElem(SideElem(trees, C5XML_FORMS_TOP, &B::m_pTop))
      ->AddChildElem(SideElem(trees, C5XML_FORMS_BOTTOM, &B::m_pBottom))
      ->AddChildElem(SideElem(trees, C5XML_FORMS_LEFT, &B::m_pLeft))
      ->AddChildElem(SideElem(trees, C5XML_FORMS_RIGHT, &B::m_pRight));
  return border;
}

CXPLXMLElementParser* ConstructFormBackgroundParserTree(CXPLParserTrees& trees,
                                                        CXPLXMLElementParser* background) {
  using G = __XPL_FORMBACKGROUND;
  if (!background || background->IsNull()) return background;
  // The colour is a plain member of the background, not a pointer, so RecordElem fills it in place
  // where ObjectElem would create an object.
  CXPLXMLElementParser* color =
      RecordElem(trees, C5XML_FORMS_COLOR, XPL_OCCUR_OPTIONAL, kXPLAll, &G::m_color);
  // Value and index are both optional, so a colour can be given by its components, by an index or
  // by neither. The components go to a pointer member through ParseAs, whereas the index is
  // written as a plain value.
  color->AddAttribute(
      Attr(trees, C5XML_COLOR_VALUE, XPL_OCCUR_OPTIONAL)->ParseAs(&__DK_COLORDATA::m_pValue));
  color->AddAttribute(
      ValueAttr(trees, C5XML_COLOR_INDEX, XPL_OCCUR_OPTIONAL, kXPLAll, &__DK_COLORDATA::m_nIndex));
  // Shading and image are stored as IDs. The tree reads the numbers and does not check that such a
  // resource exists, so whoever draws the background must look them up.
  background->AddChildElem(color)
      ->AddChildElem(
          ValueElem(trees, C5XML_FORMS_SHADING, XPL_OCCUR_OPTIONAL, kXPLAll, &G::m_nShadingID))
      ->AddChildElem(
          ValueElem(trees, C5XML_FORMS_IMAGE, XPL_OCCUR_OPTIONAL, kXPLAll, &G::m_nImageID));
  return background;
}

CXPLXMLElementParser* ConstructFormTextStyleParserTree(CXPLParserTrees& trees,
                                                       CXPLXMLElementParser* style) {
  using S = __XPL_FORMTEXTSTYLE;
  if (!style || style->IsNull()) return style;
  // Size is the one required attribute. A style giving just a size is accepted; one giving a font
  // and colour but no size is not.
  style
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_FORM_TEXTHALIGN_TYPE>>(
          trees, C5XML_FORMS_HALIGN, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_nHAlign,
          XPLKeywords_DK_FORM_TEXTHALIGN_TYPE))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_FORM_TEXTVALIGN_TYPE>>(
          trees, C5XML_FORMS_VALIGN, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_nVAlign,
          XPLKeywords_DK_FORM_TEXTVALIGN_TYPE))
      // The writers leave out an empty face name; a style without one keeps its other parts.
      ->AddAttribute(ValueAttr(trees, C5XML_FORMS_FONT, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_strFont))
      ->AddAttribute(ValueAttr(trees, C5XML_FORMS_SIZE, XPL_OCCUR_ONCE, kXPLAll, &S::m_fSize))
      ->AddAttribute(ValueAttr(trees, C5XML_FORMS_COLOR, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_color));
  return style;
}

CXPLXMLElementParser* ConstructControlsParserTree(CXPLParserTrees& trees,
                                                  CXPLXMLElementParser* controls) {
  if (!controls || controls->IsNull()) return controls;
  // A new control kind has to be added to this chain to be read at all. Radios are absent because
  // RadioGroupElem brings them in under the group.
  controls->AddChildElem(ButtonElem(trees))
      ->AddChildElem(ImageFieldElem(trees))
      ->AddChildElem(CheckBoxElem(trees))
      ->AddChildElem(RadioGroupElem(trees))
      ->AddChildElem(TextFieldElem(trees))
      ->AddChildElem(RichTextFieldElem(trees))
      ->AddChildElem(DropdownListElem(trees))
      ->AddChildElem(ListBoxElem(trees));
  return controls;
}

// Returns the root of a complete tree, or a null root where the forms part does not exist. Forms
// and styles are built as two separate child lists of the same CXPLForms.
CXPLXMLElementParser* XPLBuildFormsTree(CXPLParserTrees& trees) {
  using R = CXPLForms;
  // From11 with the full mask limits the whole part to the full subset from version 1.1. Building
  // for 1.0 gives a null root.
  CXPLXMLElementParser* root =
      Elem(trees, C5XML_FORMS_ROOT, XPL_OCCUR_ONCE, From11(KTVF_MASK_FULL));
  // Stops before any child is built, since nothing below could be reached without the root.
  if (root->IsNull()) return root;

  using F = CXPLForm;
  // At least one form is required, whereas control styles may be missing altogether. A part
  // holding styles alone does not satisfy the schema.
  CXPLXMLElementParser* form =
      ListElem<F>(trees, C5XML_FORMS_FORM, XPL_OCCUR_ONEORMORE, kXPLAll, &R::m_pForms);
  LinkToParent<F, R>(form);
  PostParse(form, &F::PostParse);
  // The ID lives in CXPLBaseUnit, so Of<F> is needed to address it on a form; the name is the
  // form's own field.
  form->AddAttribute(
          ValueAttr(trees, C5XML_ID, XPL_OCCUR_ONCE, kXPLAll, Of<F>(&CXPLBaseUnit::m_nID)))
      ->AddAttribute(ValueAttr(trees, C5XML_FORMS_NAME, XPL_OCCUR_ONCE, kXPLAll, &F::m_strName));
  // The default form data is the only required child. Schema and current form data may both be
  // absent, so their members can be left unset after a successful parse.
  form->AddChildElem(
          ValueElem(trees, C5XML_FORMS_DATASCHEMA, XPL_OCCUR_OPTIONAL, kXPLAll, &F::m_dataSchema))
      ->AddChildElem(ValueElem(trees, C5XML_FORMS_DEFAULTFORMDATA, XPL_OCCUR_ONCE, kXPLAll,
                               &F::m_defaultFormData))
      ->AddChildElem(
          ValueElem(trees, C5XML_FORMS_FORMDATA, XPL_OCCUR_OPTIONAL, kXPLAll, &F::m_formData));
  root->AddChildElem(form);

  using S = CXPLControlStyle;
  // Styles are appended to m_pStyles in file order and get a link to their CXPLForms, but no
  // PostParse as the forms do.
  CXPLXMLElementParser* style =
      ListElem<S>(trees, C5XML_FORMS_CONTROLSTYLE, XPL_OCCUR_ANY, kXPLAll, &R::m_pStyles);
  LinkToParent<S, R>(style);
  style->AddAttribute(ValueAttr(trees, C5XML_FORMS_NAME, XPL_OCCUR_ONCE, kXPLAll, &S::m_strName));
  // The builders are the ones controls use, with a stricter occurrence. The requirement stops at
  // the element: a border with no attributes or sides still counts as present. The text style goes
  // further, as its size is required inside it.
  style->AddChildElem(BorderElem(trees, C5XML_FORMCONTROL_BORDER, XPL_OCCUR_ONCE, &S::m_pBorder))
      ->AddChildElem(
          BackgroundElem(trees, C5XML_FORMCONTROL_BACKGROUND, XPL_OCCUR_ONCE, &S::m_pBackground))
      ->AddChildElem(BorderElem(trees, C5XML_FORMS_UIBORDER, XPL_OCCUR_ONCE, &S::m_pUIBorder))
      ->AddChildElem(
          BackgroundElem(trees, C5XML_FORMS_UIBACKGROUND, XPL_OCCUR_ONCE, &S::m_pUIBackground))
      ->AddChildElem(TextStyleElem(trees, XPL_OCCUR_ONCE, &S::m_pTextStyle));
  root->AddChildElem(style);
  return root;
}
