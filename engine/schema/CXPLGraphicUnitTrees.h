// The parser subtrees every graphic unit and form control of a resource part shares: the
// common vocabulary of a unit (id, name, visibility, opacity, actions, annotation, custom
// objects), a unit stored in its collection, and the common vocabulary of a control (size,
// caption, border, background).
//
// The annotation, action and control classes sit in layers above this one, so the builders
// reach them through the unit type T (its members' declared types), and are instantiated
// where those classes are known. Every plug-in reads an object as the type it was created as
// (CXPLModelBindings.h).
#pragma once
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/parse/CXPLModelBindings.h"
#include "engine/xml/parse/CXPLParserTrees.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/parser/CXPLParserBindings.h"

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

/// The classes a unit of type T holds, named through its members.
template <typename T>
struct XPLUnitTypes {
  template <typename L>
  using ListItem = std::remove_pointer_t<typename std::remove_pointer_t<L>::value_type>;

  using Actions = typename XPLHeld<decltype(T::m_pActions)>::type;
  using Annotation = typename XPLHeld<decltype(T::m_pAnnotation)>::type;
  using AnnotationDeleter = typename XPLHeld<decltype(T::m_pAnnotation)>::deleter;
  using Galleries = typename XPLHeld<decltype(Annotation::m_pGalleries)>::type;
};

template <typename T>
struct XPLControlTypes {
  using Caption = decltype(T::m_caption);
  using GraphicRef = typename XPLListed<decltype(Caption::m_pTextObjs)>::type;
  using Border = typename XPLHeld<decltype(T::m_pBorder)>::type;
  using Background = typename XPLHeld<decltype(T::m_pBackground)>::type;
};

namespace xpl_trees_detail {

constexpr KTVF_VERSION kAll = KTVF_VERSION_10;

/// An attribute filled in place: member M of owner O, converted by a value writer W built
/// from args (made only once the node exists, so nothing leaks when building throws).
template <typename W, typename O, typename M, typename... Args>
CXPLXMLAttributeParser* InPlaceAttr(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                    KTVF_SUBSET mask, M O::*member, Args&&... args) {
  CXPLXMLAttributeParser* attr = trees.NewAttr(name, occurrence, mask, kAll, KTVF_VERSION_NEVER);
  if (attr->IsNull()) return attr;
  attr->SetFactory(new CXPLMemberVarFactory<O, M>(member));
  attr->SetDataWriter(new W(std::forward<Args>(args)...));
  return attr;
}

/// An element whose text fills member M of owner O in place, as above.
template <typename W, typename O, typename M, typename... Args>
CXPLXMLElementParser* InPlaceText(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                  KTVF_SUBSET mask, M O::*member, Args&&... args) {
  CXPLXMLElementParser* elem = trees.NewElem(name, occurrence, mask, kAll, KTVF_VERSION_NEVER);
  if (elem->IsNull()) return elem;
  elem->SetFactory(new CXPLMemberVarFactory<O, M>(member));
  elem->SetDataWriter(new W(std::forward<Args>(args)...));
  return elem;
}

/// The usual case: the member converted by its own type's text writer.
template <typename O, typename M>
CXPLXMLAttributeParser* TextAttr(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                 KTVF_SUBSET mask, M O::*member) {
  return InPlaceAttr<CXPLTextDataWriter<M>, O, M>(trees, name, occurrence, mask, member);
}
template <typename O, typename M>
CXPLXMLElementParser* TextElem(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                               KTVF_SUBSET mask, M O::*member) {
  return InPlaceText<CXPLTextDataWriter<M>, O, M>(trees, name, occurrence, mask, member);
}

}  // namespace xpl_trees_detail

/// "Actions" of an owner O: a new actions list stored in the owner, with SetParent(owner) as
/// its pre-parse hook, holding the trees' one shared "Action" node.
template <typename O>
CXPLXMLElementParser* NewActionsParserTree(CXPLParserTrees& trees, const wchar_t* name,
                                           int occurrence) {
  using Actions = typename XPLHeld<decltype(O::m_pActions)>::type;
  using ActionsDeleter = typename XPLHeld<decltype(O::m_pActions)>::deleter;
  CXPLXMLElementParser* elem =
      trees.NewElem(name, occurrence, KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_NEVER);
  if (elem->IsNull()) return elem;
  elem->SetFactory(new CXPLNewObjectFactory<Actions>());
  elem->SetMemberWriter(
      new CXPLMemberVarDataWriter<O, Actions, ActionsDeleter>(&O::m_pActions));
  elem->SetPreParseFunc(new CXPLParentFuncPtr<Actions, O, CXPLObject>(&Actions::SetParent));
  return ConstructActionsParserTree(trees, elem);
}

/// Builds the element of one graphic unit with the common nodes; the caller sets its factory,
/// writer and hooks and adds the unit's own nodes after them.
template <typename T>
CXPLXMLElementParser* NewGraphicUnitParserTree(CXPLParserTrees& trees, const wchar_t* name,
                                               int occurrence, KTVF_SUBSET mask,
                                               KTVF_VERSION minimum, KTVF_VERSION deprecatedFrom) {
  using namespace xpl_trees_detail;
  using Types = XPLUnitTypes<T>;
  using Annotation = typename Types::Annotation;
  using AnnotationDeleter = typename Types::AnnotationDeleter;
  using Galleries = typename Types::Galleries;
  using CustomObject = CXPLCustomObject;
  using Property = __XPL_CUSTOMOBJPROP;
  const KTVF_SUBSET all = KTVF_MASK_ALL, notA = KTVF_MASK_NOT_A;

  CXPLXMLElementParser* unit = trees.NewElem(name, occurrence, mask, minimum, deprecatedFrom);
  if (unit->IsNull()) return unit;

  unit->AddAttribute(TextAttr<T, long>(trees, C5XML_ID, XPL_OCCUR_ONCE, all, &T::m_nID));
  unit->AddAttribute(
      trees.NewAttr(C5XML_GRU_NAME, XPL_OCCUR_OPTIONAL, all, kAll, KTVF_VERSION_NEVER)
          ->template ParseAs<T, CUnicodeString>(&T::m_pName));
  unit->AddAttribute(
      TextAttr<T, bool>(trees, C5XML_GRU_INVISIBLE, XPL_OCCUR_OPTIONAL, all, &T::m_bInvisible));
  unit->AddAttribute(
      TextAttr<T, float>(trees, C5XML_GRU_ALPHA, XPL_OCCUR_OPTIONAL, all, &T::m_fAlpha));
  unit->AddChildElem(NewActionsParserTree<T>(trees, C5XML_GRU_ACTIONS, XPL_OCCUR_OPTIONAL));

  CXPLXMLElementParser* annot =
      trees.NewElem(C5XML_GRU_ANNOT, XPL_OCCUR_OPTIONAL, all, kAll, KTVF_VERSION_NEVER);
  if (!annot->IsNull()) {
    annot->SetFactory(new CXPLNewObjectFactory<Annotation>());
    annot->SetMemberWriter(new CXPLMemberVarDataWriter<T, Annotation, AnnotationDeleter>(
        &T::m_pAnnotation));
    annot->SetPreParseFunc(
        new CXPLParentFuncPtr<Annotation, T, CXPLObject>(&Annotation::SetParent));
    annot->SetPostParseFunc(new CXPLMemberFuncPtr<Annotation, void>(&Annotation::PostParse));
    annot->AddAttribute(InPlaceAttr<CXPLKeywordDataWriter<int>, Annotation, int>(
        trees, C5XML_ANNOT_TYPE, XPL_OCCUR_ONCE, all, &Annotation::m_nType,
        XPLKeywords_DK_ANNOT_TYPE));
    annot->AddAttribute(TextAttr<Annotation, CUnicodeString>(
        trees, C5XML_ANNOT_CREATOR, XPL_OCCUR_ONCE, all, &Annotation::m_strCreator));
    annot->AddAttribute(TextAttr<Annotation, int>(trees, C5XML_ANNOT_FLAG, XPL_OCCUR_ONCE, all,
                                                  &Annotation::m_nFlag));
    annot->AddAttribute(TextAttr<Annotation, CUnicodeString>(
        trees, C5XML_ANNOT_LASTMODDATE, XPL_OCCUR_ONCE, all, &Annotation::m_strLastModDate));
    annot->AddChildElem(TextElem<Annotation, CUnicodeString>(
        trees, C5XML_ANNOT_REMARK, XPL_OCCUR_OPTIONAL, all, &Annotation::m_strRemark));
    annot->AddChildElem(TextElem<Annotation, CUnicodeString>(
        trees, C5XML_ANNOT_ASSOCIATE, XPL_OCCUR_OPTIONAL, notA, &Annotation::m_strAssociate));
    annot->AddChildElem(TextElem<Annotation, CUnicodeString>(trees, C5XML_ANNOT_CUSTOMINFORMATION,
                                                             XPL_OCCUR_OPTIONAL, notA,
                                                             &Annotation::m_strCustomInfo));

    CXPLXMLElementParser* galleries =
        trees.NewElem(C5XML_ANNOT_GALLERIES, XPL_OCCUR_OPTIONAL, all, kAll, KTVF_VERSION_NEVER);
    if (!galleries->IsNull()) {
      galleries->SetFactory(new CXPLNewObjectFactory<Galleries>());
      galleries->SetMemberWriter(
          new CXPLMemberVarDataWriter<Annotation, Galleries>(&Annotation::m_pGalleries));
      using Attachment = decltype(Galleries::m_attachment);
      galleries->AddChildElem(
          TextElem<Galleries, Attachment>(trees, C5XML_ANNOT_GALLERIES_ATTACHMENT,
                                          XPL_OCCUR_OPTIONAL, notA, &Galleries::m_attachment));
      galleries->AddChildElem(TextElem<Galleries, long>(trees, C5XML_ANNOT_GALLERIES_SIGNATURE,
                                                        XPL_OCCUR_OPTIONAL, all,
                                                        &Galleries::m_nSignatureID));
    }
    annot->AddChildElem(galleries);
  }
  unit->AddChildElem(annot);

  CXPLXMLElementParser* custom = trees.NewElem(C5XML_GRU_CUSTOMOBJECT, XPL_OCCUR_ANY, notA,
                                               KTVF_VERSION_11, KTVF_VERSION_NEVER);
  if (!custom->IsNull()) {
    custom->SetFactory(new CXPLNewObjectFactory<CustomObject>());
    custom->SetMemberWriter(new CXPLMemPtrVectorDataWriter<T, CustomObject*>(&T::m_pCustomObjects));
    custom->AddAttribute(TextAttr<CustomObject, CUnicodeString>(
        trees, C5XML_GRU_CUSTOMOBJECT_APPNAME, XPL_OCCUR_ONCE, all, &CustomObject::m_strAppName));
    custom->AddAttribute(TextAttr<CustomObject, CUnicodeString>(
        trees, C5XML_GRU_CUSTOMOBJECT_APPVERSION, XPL_OCCUR_ONCE, all,
        &CustomObject::m_strAppVersion));
    CXPLXMLElementParser* property = trees.NewElem(
        C5XML_GRU_CUSTOMOBJECT_PROPERTY, XPL_OCCUR_ONEORMORE, all, kAll, KTVF_VERSION_NEVER);
    if (!property->IsNull()) {
      property->SetFactory(new CXPLNewObjectFactory<Property>());
      property->SetMemberWriter(
          new CXPLMemPtrVectorDataWriter<CustomObject, Property*>(&CustomObject::m_pProperties));
      property->AddAttribute(TextAttr<Property, CUnicodeString>(
          trees, C5XML_GRU_CUSTOMOBJECT_PROPERTY_TYPE, XPL_OCCUR_ONCE, all, &Property::m_strType));
      property->AddAttribute(TextAttr<Property, CUnicodeString>(
          trees, C5XML_GRU_CUSTOMOBJECT_PROPERTY_DATA, XPL_OCCUR_ONCE, all, &Property::m_strData));
    }
    custom->AddChildElem(property);
  }
  unit->AddChildElem(custom);
  return unit;
}

/// A unit kept in a unit collection: any number of them, each a new T that joins the
/// collection (pre-parse), is finished and registered by T's post-parse hook and appended to
/// the collection's units.
template <typename T>
CXPLXMLElementParser* NewGraphicUnitInCollParserTree(CXPLParserTrees& trees, const wchar_t* name,
                                                     KTVF_SUBSET mask, KTVF_VERSION minimum,
                                                     KTVF_VERSION deprecatedFrom) {
  using Collection = CXPLBaseUnitCollection;
  CXPLXMLElementParser* unit =
      NewGraphicUnitParserTree<T>(trees, name, XPL_OCCUR_ANY, mask, minimum, deprecatedFrom);
  if (unit->IsNull()) return unit;
  unit->SetPreParseFunc(new CXPLMemberFuncPtr<T, Collection>(&T::PreParse));
  unit->SetPostParseFunc(new CXPLMemberFuncPtr<T, Collection>(&T::PostParse));
  unit->SetFactory(new CXPLNewObjectFactory<T>());
  unit->SetMemberWriter(
      new CXPLBaseVectorDataWriter<Collection, CXPLBaseUnit, T>(&Collection::m_pUnits));
  return unit;
}

/// A graphic reference held by an owner O's list (a control caption's "TextObj"): a new
/// reference with SetParent(owner) before and its own check after. The reference's placement
/// nodes are added by ConstructGraphicRefParserTree.
template <typename O, typename Ref, typename L>
CXPLXMLElementParser* NewGraphicRefParserTree(CXPLParserTrees& trees, const wchar_t* name,
                                              int occurrence, L O::*list) {
  CXPLXMLElementParser* elem =
      trees.NewElem(name, occurrence, KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_NEVER);
  if (elem->IsNull()) return elem;
  elem->SetFactory(new CXPLNewObjectFactory<Ref>());
  elem->SetMemberWriter(new CXPLMemPtrVectorDataWriter<O, Ref*>(list));
  elem->SetPreParseFunc(new CXPLParentFuncPtr<Ref, O, CXPLObject>(&Ref::SetParent));
  elem->SetPostParseFunc(new CXPLMemberFuncPtr<Ref, void>(&Ref::PostParse));
  return elem;
}

/// A form border held by an owner O: a new border with SetParent(owner). Its lines and sides
/// are added by ConstructFormBorderParserTree.
template <typename O, typename Border>
CXPLXMLElementParser* NewFormBorderParserTree(CXPLParserTrees& trees, const wchar_t* name,
                                              int occurrence,
                                              std::unique_ptr<Border> O::*member) {
  CXPLXMLElementParser* elem =
      trees.NewElem(name, occurrence, KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_NEVER);
  if (elem->IsNull()) return elem;
  elem->SetFactory(new CXPLNewObjectFactory<Border>());
  elem->SetMemberWriter(new CXPLMemberVarDataWriter<O, Border>(member));
  elem->SetPreParseFunc(new CXPLParentFuncPtr<Border, O, CXPLObject>(&Border::SetParent));
  return elem;
}

/// A form background held by an owner O, without hooks. Its colour, shading and image nodes
/// are added by ConstructFormBackgroundParserTree.
template <typename O, typename Background>
CXPLXMLElementParser* NewFormBackgroundParserTree(CXPLParserTrees& trees, const wchar_t* name,
                                                  int occurrence,
                                                  std::unique_ptr<Background> O::*member) {
  CXPLXMLElementParser* elem =
      trees.NewElem(name, occurrence, KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_NEVER);
  if (elem->IsNull()) return elem;
  elem->SetFactory(new CXPLNewObjectFactory<Background>());
  elem->SetMemberWriter(new CXPLMemberVarDataWriter<O, Background>(member));
  return elem;
}

/// Adds the common nodes of a form control, after the element's graphic-unit nodes: the size
/// (required), state, style and prompt, the required caption with any number of graphic
/// references, the border and the background.
template <typename T>
CXPLXMLElementParser* ConstructControlParserTree(CXPLParserTrees& trees,
                                                 CXPLXMLElementParser* element) {
  using namespace xpl_trees_detail;
  using Types = XPLControlTypes<T>;
  using Caption = typename Types::Caption;
  using GraphicRef = typename Types::GraphicRef;
  const KTVF_SUBSET all = KTVF_MASK_ALL;
  if (!element || element->IsNull()) return element;

  element->AddAttribute(
      TextAttr<T, double>(trees, C5XML_FORMCONTROL_WIDTH, XPL_OCCUR_ONCE, all, &T::m_dWidth));
  element->AddAttribute(
      TextAttr<T, double>(trees, C5XML_FORMCONTROL_HEIGHT, XPL_OCCUR_ONCE, all, &T::m_dHeight));
  element->AddAttribute(TextAttr<T, bool>(trees, C5XML_FORMCONTROL_DISABLED, XPL_OCCUR_OPTIONAL,
                                          all, &T::m_bDisabled));
  element->AddAttribute(TextAttr<T, CUnicodeString>(trees, C5XML_FORMCONTROL_STYLENAME,
                                                    XPL_OCCUR_OPTIONAL, all, &T::m_strStyleName));
  element->AddAttribute(TextAttr<T, CUnicodeString>(trees, C5XML_FORMCONTROL_PROMPTTEXT,
                                                    XPL_OCCUR_OPTIONAL, all, &T::m_strPromptText));

  CXPLXMLElementParser* caption = trees.NewElem(C5XML_FORMCONTROL_CAPTION, XPL_OCCUR_ONCE, all,
                                                KTVF_VERSION_10, KTVF_VERSION_NEVER);
  if (!caption->IsNull()) {
    caption->SetFactory(new CXPLMemberVarFactory<T, Caption>(&T::m_caption));
    caption->SetPreParseFunc(new CXPLParentFuncPtr<Caption, T, CXPLObject>(&Caption::SetParent));
    CXPLXMLElementParser* textObj = NewGraphicRefParserTree<Caption, GraphicRef>(
        trees, C5XML_FORMCONTROL_CAPTION_TEXTOBJ, XPL_OCCUR_ANY, &Caption::m_pTextObjs);
    caption->AddChildElem(ConstructGraphicRefParserTree(trees, textObj));
  }
  element->AddChildElem(caption);
  element->AddChildElem(ConstructFormBorderParserTree(
      trees, NewFormBorderParserTree<T, typename Types::Border>(
                 trees, C5XML_FORMCONTROL_BORDER, XPL_OCCUR_OPTIONAL, &T::m_pBorder)));
  element->AddChildElem(ConstructFormBackgroundParserTree(
      trees, NewFormBackgroundParserTree<T, typename Types::Background>(
                 trees, C5XML_FORMCONTROL_BACKGROUND, XPL_OCCUR_OPTIONAL, &T::m_pBackground)));
  return element;
}
