// Node makers the part schemas are written with: each makes one node through the trees
// object's NewElem/NewAttr (so version and subset decide whether it exists) and installs the
// factory, value writer and member writer of its usual kind. Every plug-in is made only once
// its node exists, so nothing leaks when building throws; a null node is returned as it is.
#pragma once
#include "engine/model/base/XPLModelDataWriters.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/parse/CXPLModelBindings.h"
#include "engine/xml/parse/CXPLParserTrees.h"
#include "engine/xml/parser/CXPLParserBindings.h"

#include <type_traits>
#include <utility>
#include <vector>

/// Where a node exists: the subsets of the mask, from a format version on.
struct XPLWhere {
  KTVF_SUBSET mask = KTVF_MASK_ALL;
  KTVF_VERSION minimum = KTVF_VERSION_10;
  KTVF_VERSION deprecatedFrom = KTVF_VERSION_NEVER;
};
inline constexpr XPLWhere kXPLAll{};
inline constexpr XPLWhere kXPLNotA{KTVF_MASK_NOT_A, KTVF_VERSION_10, KTVF_VERSION_NEVER};
inline constexpr XPLWhere From11(KTVF_SUBSET mask = KTVF_MASK_ALL) {
  return {mask, KTVF_VERSION_11, KTVF_VERSION_NEVER};
}
inline constexpr XPLWhere From12(KTVF_SUBSET mask = KTVF_MASK_ALL) {
  return {mask, KTVF_VERSION_12, KTVF_VERSION_NEVER};
}

namespace xpl_schema {

inline CXPLXMLElementParser* Elem(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                  XPLWhere where = kXPLAll) {
  return trees.NewElem(name, occurrence, where.mask, where.minimum, where.deprecatedFrom);
}

inline CXPLXMLAttributeParser* Attr(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                    XPLWhere where = kXPLAll) {
  return trees.NewAttr(name, occurrence, where.mask, where.minimum, where.deprecatedFrom);
}

/// Member M of owner O filled in place from the attribute value by writer W(args...).
template <typename W, typename O, typename M, typename... Args>
CXPLXMLAttributeParser* AttrAs(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                               XPLWhere where, M O::*member, Args&&... args) {
  CXPLXMLAttributeParser* attr = Attr(trees, name, occurrence, where);
  if (attr->IsNull()) return attr;
  attr->SetFactory(new CXPLMemberVarFactory<O, M>(member));
  attr->SetDataWriter(new W(std::forward<Args>(args)...));
  return attr;
}

template <typename O, typename M>
CXPLXMLAttributeParser* ValueAttr(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                  XPLWhere where, M O::*member) {
  return AttrAs<CXPLTextDataWriter<M>>(trees, name, occurrence, where, member);
}

/// Member M of owner O filled in place from the element's text by writer W(args...).
template <typename W, typename O, typename M, typename... Args>
CXPLXMLElementParser* TextAs(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                             XPLWhere where, M O::*member, Args&&... args) {
  CXPLXMLElementParser* elem = Elem(trees, name, occurrence, where);
  if (elem->IsNull()) return elem;
  elem->SetFactory(new CXPLMemberVarFactory<O, M>(member));
  elem->SetDataWriter(new W(std::forward<Args>(args)...));
  return elem;
}

template <typename O, typename M>
CXPLXMLElementParser* ValueElem(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                XPLWhere where, M O::*member) {
  return TextAs<CXPLTextDataWriter<M>>(trees, name, occurrence, where, member);
}

/// A record member of O that the element's own attributes and children fill in place.
template <typename O, typename M>
CXPLXMLElementParser* RecordElem(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                 XPLWhere where, M O::*member) {
  CXPLXMLElementParser* elem = Elem(trees, name, occurrence, where);
  if (elem->IsNull()) return elem;
  elem->SetFactory(new CXPLMemberVarFactory<O, M>(member));
  return elem;
}

/// A new T held by O through a pointer member (T* or std::unique_ptr<T>).
template <typename O, typename M, typename T = typename XPLHeld<M>::type>
CXPLXMLElementParser* ObjectElem(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                 XPLWhere where, M O::*member) {
  CXPLXMLElementParser* elem = Elem(trees, name, occurrence, where);
  if (elem->IsNull()) return elem;
  elem->SetFactory(new CXPLNewObjectFactory<T>());
  elem->SetMemberWriter(
      new CXPLMemberVarDataWriter<O, T, typename XPLHeld<M>::deleter>(member));
  return elem;
}

/// An optional value T held by O through a pointer, from the element's text.
template <typename O, typename M, typename T = typename XPLHeld<M>::type>
CXPLXMLElementParser* OptionalTextElem(CXPLParserTrees& trees, const wchar_t* name,
                                       int occurrence, XPLWhere where, M O::*member) {
  CXPLXMLElementParser* elem = ObjectElem(trees, name, occurrence, where, member);
  if (!elem->IsNull()) elem->SetDataWriter(new CXPLTextDataWriter<T>());
  return elem;
}

/// A new T appended to O's list of its base B (std::vector<B*>* or
/// std::vector<std::unique_ptr<B>>).
template <typename T, typename O, typename L, typename B = typename XPLListed<L>::type>
CXPLXMLElementParser* ListElem(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                               XPLWhere where, L O::*member) {
  CXPLXMLElementParser* elem = Elem(trees, name, occurrence, where);
  if (elem->IsNull()) return elem;
  elem->SetFactory(new CXPLNewObjectFactory<T>());
  elem->SetMemberWriter(new CXPLBaseVectorDataWriter<O, B, T>(member));
  return elem;
}

/// A record T copied into O's list of values (std::vector<T>* or std::vector<T>); its
/// attributes and children fill a carrier.
template <typename O, typename L, typename T = typename XPLValues<L>::type>
CXPLXMLElementParser* RecordListElem(CXPLParserTrees& trees, const wchar_t* name,
                                     int occurrence, XPLWhere where, L O::*member) {
  CXPLXMLElementParser* elem = Elem(trees, name, occurrence, where);
  if (elem->IsNull()) return elem;
  elem->SetFactory(new CXPLTempObjectFactory<T>());
  elem->SetMemberWriter(new CXPLMemPtrVectorDataWriter<O, T>(member));
  return elem;
}

/// A value T copied into O's list of values from the element's text.
template <typename O, typename L, typename T = typename XPLValues<L>::type>
CXPLXMLElementParser* ValueListElem(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                    XPLWhere where, L O::*member) {
  CXPLXMLElementParser* elem = RecordListElem(trees, name, occurrence, where, member);
  if (!elem->IsNull()) elem->SetDataWriter(new CXPLTextDataWriter<T>());
  return elem;
}

/// A member of a base class B read through the class T the node's object was created as, so
/// the writers find it whatever T's layout.
template <typename T, typename M, typename B>
constexpr M T::*Of(M B::*member) {
  return static_cast<M T::*>(member);
}

/// Pre-parse hook: the new object T takes its parent P (read as P) as its CXPLObject parent.
template <typename T, typename P>
void LinkToParent(CXPLXMLElementParser* elem) {
  if (!elem->IsNull())
    elem->SetPreParseFunc(new CXPLParentFuncPtr<T, P, CXPLObject>(&T::SetParent));
}

/// Post-parse hook without argument.
template <typename T>
void PostParse(CXPLXMLElementParser* elem, long (T::*func)()) {
  if (!elem->IsNull()) elem->SetPostParseFunc(new CXPLMemberFuncPtr<T, void>(func));
}

/// Post-parse hook handed the parent, read as P and passed on as A.
template <typename T, typename P, typename A>
void PostParseWithParent(CXPLXMLElementParser* elem, long (T::*func)(A*)) {
  if (!elem->IsNull()) elem->SetPostParseFunc(new CXPLParentFuncPtr<T, P, A>(func));
}

}  // namespace xpl_schema

/// Writes an element's text or an attribute's value into member M of the object the node's
/// factory made (an element object whose text is one of its fields).
template <typename O, typename M>
class CXPLMemberTextDataWriter : public CXPLDataWriter {
 public:
  explicit CXPLMemberTextDataWriter(M O::*member) : m_member(member) {}
  long WriteData(void* target, __DK_VARIANT value) override {
    if (!target) return DKR_INVALIDARG;
    return m_writer.WriteData(&(static_cast<O*>(target)->*m_member), value);
  }

 private:
  M O::*m_member;
  CXPLTextDataWriter<M> m_writer;
};

namespace xpl_schema {

/// A new T appended to O's list of its base B, its text written into T's member M.
template <typename T, typename O, typename L, typename M>
CXPLXMLElementParser* ListTextElem(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                   XPLWhere where, L O::*list, M T::*member) {
  CXPLXMLElementParser* elem = ListElem<T>(trees, name, occurrence, where, list);
  if (!elem->IsNull()) elem->SetDataWriter(new CXPLMemberTextDataWriter<T, M>(member));
  return elem;
}

/// A new T from an attribute's value, appended to O's list of its base B.
template <typename T, typename O, typename L, typename B = typename XPLListed<L>::type>
CXPLXMLAttributeParser* ListAttr(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                                 XPLWhere where, L O::*list) {
  CXPLXMLAttributeParser* attr = Attr(trees, name, occurrence, where);
  if (attr->IsNull()) return attr;
  attr->SetFactory(new CXPLNewObjectFactory<T>());
  attr->SetDataWriter(new CXPLTextDataWriter<T>());
  attr->SetMemberWriter(new CXPLBaseVectorDataWriter<O, B, T>(list));
  return attr;
}

}  // namespace xpl_schema

/// Adds the four boxes to a page area element (null in, null out); the content box may be left
/// out from 1.2 on.
CXPLXMLElementParser* ConstructPageAreaParserTree(CXPLParserTrees& trees,
                                                  CXPLXMLElementParser* area);

/// A colour element held by O through a pointer, with "Value" and "Index".
template <typename O, typename M>
CXPLXMLElementParser* NewColorDataParserTree(CXPLParserTrees& trees, const wchar_t* name,
                                             int occurrence, XPLWhere where, M O::*member) {
  static_assert(std::is_same<typename XPLHeld<M>::type, __DK_COLORDATA>::value,
                "a colour member");
  using namespace xpl_schema;
  CXPLXMLElementParser* color = ObjectElem(trees, name, occurrence, where, member);
  if (color->IsNull()) return color;
  CXPLXMLAttributeParser* value = Attr(trees, C5XML_COLOR_VALUE, XPL_OCCUR_OPTIONAL);
  color->AddAttribute(value->ParseAs(&__DK_COLORDATA::m_pValue));
  color->AddAttribute(
      ValueAttr(trees, C5XML_COLOR_INDEX, XPL_OCCUR_OPTIONAL, kXPLAll, &__DK_COLORDATA::m_nIndex));
  return color;
}

/// Adds the placement nodes of a graphic reference (id, unit, matrix, boundary, draw parameter,
/// anchor, clips) to an element whose object is a CXPLGraphicRef (null in, null out). The
/// boundary is required in 1.0 and kept whenever given, so a rewritten page still has it.
CXPLXMLElementParser* ConstructGraphicRefParserTree(CXPLParserTrees& trees,
                                                    CXPLXMLElementParser* ref);

/// The trees' one "Layer" node, shared by every content element (pages, pattern and table
/// cells, composite units).
CXPLXMLElementParser* XPLSharedLayerTree(CXPLParserTrees& trees);

/// A content element C (a CXPLContent or a class of it) held by O through a pointer: linked to
/// its owner, with its tags and the shared layer node.
template <typename O, typename M, typename C = typename XPLHeld<M>::type>
CXPLXMLElementParser* NewContentParserTree(CXPLParserTrees& trees, const wchar_t* name,
                                           int occurrence, M O::*member) {
  using namespace xpl_schema;
  CXPLXMLElementParser* content = ObjectElem(trees, name, occurrence, kXPLAll, member);
  if (content->IsNull()) return content;
  LinkToParent<C, O>(content);
  content->SetPostParseFunc(new CXPLMemberFuncPtr<C, void>(&C::PostParse));
  content->AddChildElem(ListElem<__XPL_TAGPOINT>(trees, C5XML_PAGE_CUSTOMTAG, XPL_OCCUR_ANY,
                                                 kXPLAll, &C::m_pTagPoints));
  content->AddChildElem(XPLSharedLayerTree(trees));
  return content;
}

/// Adds "HighlightMode" and the shared "Action" node to an actions element (null in, null
/// out). The node stores what a document asks and nothing more: no action is run here.
CXPLXMLElementParser* ConstructActionsParserTree(CXPLParserTrees& trees,
                                                 CXPLXMLElementParser* actions);

/// Installs the builders of every part schema with the trees; safe to call more than once.
void XPLRegisterSchemaTrees();
/// The builders, one per part kind.
CXPLXMLElementParser* XPLBuildMainEntryTree(CXPLParserTrees& trees);
CXPLXMLElementParser* XPLBuildBinSignatureTree(CXPLParserTrees& trees);
CXPLXMLElementParser* XPLBuildDocumentTree(CXPLParserTrees& trees);
CXPLXMLElementParser* XPLBuildPageTree(CXPLParserTrees& trees);
CXPLXMLElementParser* XPLBuildResourceTree(CXPLParserTrees& trees);
CXPLXMLElementParser* XPLBuildFormsTree(CXPLParserTrees& trees);
CXPLXMLElementParser* XPLBuildStructureRootTree(CXPLParserTrees& trees);
CXPLXMLElementParser* XPLBuildStyleTableTree(CXPLParserTrees& trees);
CXPLXMLElementParser* XPLBuildSignaturesTree(CXPLParserTrees& trees);

/// The graphic unit elements of the resource tree, each a member of its collection.
CXPLXMLElementParser* NewTextParserTree(CXPLParserTrees& trees);
CXPLXMLElementParser* NewPathParserTree(CXPLParserTrees& trees);
/// The image unit; the caller gives the occurrence its collection asks.
CXPLXMLElementParser* NewImageParserTree(CXPLParserTrees& trees, const wchar_t* name,
                                         int occurrence);
CXPLXMLElementParser* NewAxialShadingParserTree(CXPLParserTrees& trees);
CXPLXMLElementParser* NewRadialShadingParserTree(CXPLParserTrees& trees);
CXPLXMLElementParser* NewTriShadingParserTree(CXPLParserTrees& trees);
CXPLXMLElementParser* NewPatternParserTree(CXPLParserTrees& trees);
CXPLXMLElementParser* NewAudioParserTree(CXPLParserTrees& trees);
CXPLXMLElementParser* NewVideoParserTree(CXPLParserTrees& trees);
CXPLXMLElementParser* NewTableParserTree(CXPLParserTrees& trees);
CXPLXMLElementParser* NewCompositeGraphicUnitParserTree(CXPLParserTrees& trees);
/// Add the appearance nodes of the forms to an element whose object is a CXPLFormBorder, an
/// __XPL_FORMBACKGROUND or an __XPL_FORMTEXTSTYLE (null in, null out).
CXPLXMLElementParser* ConstructFormBorderParserTree(CXPLParserTrees& trees,
                                                    CXPLXMLElementParser* border);
CXPLXMLElementParser* ConstructFormBackgroundParserTree(CXPLParserTrees& trees,
                                                        CXPLXMLElementParser* background);
CXPLXMLElementParser* ConstructFormTextStyleParserTree(CXPLParserTrees& trees,
                                                       CXPLXMLElementParser* style);
/// Adds the eight control elements to a "Controls" collection element (null in, null out).
CXPLXMLElementParser* ConstructControlsParserTree(CXPLParserTrees& trees,
                                                  CXPLXMLElementParser* controls);
