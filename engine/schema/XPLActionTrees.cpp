// The shared action node: one "Action" element per trees object, added under every actions
// element. Launches, addresses, other files, form submissions and scripts are only stored;
// whoever runs an action decides what a document may start, open or send.
#include "engine/interactive/CXPLActions.h"
#include "engine/schema/XPLPathTrees.h"
#include "engine/schema/XPLSchemaTrees.h"

#include <cwchar>
#include <memory>
#include <new>

using namespace xpl_schema;

namespace {

using A = CXPLAction;

// Every kind of operation goes into the one list A::m_pOps, so code that reads the list must tell
// the kinds apart. LinkToParent ties the new operation to its action; callers add only what is
// particular to their kind.
template <typename T>
CXPLXMLElementParser* OpElem(CXPLParserTrees& trees, const wchar_t* name, XPLWhere where) {
  CXPLXMLElementParser* op = ListElem<T>(trees, name, XPL_OCCUR_ANY, where, &A::m_pOps);
  LinkToParent<T, A>(op);
  return op;
}

/// Appends a "Fields" element's text to the operation's field list; an empty one names no
/// field and is left out, as the editors leave it out.
class CXPLActionFieldWriter : public CXPLDataWriter {
 public:
  // The target is the operation's field list, not the operation, because FieldsElem pairs this
  // writer with a factory for that member. A null target or a value that is not text is refused
  // before the text is touched.
  long WriteData(void* target, __DK_VARIANT value) override {
    if (!target || value.type != __DK_VARIANT::TEXT) return DKR_INVALIDARG;
    // A text value may carry a null pointer; it counts as empty, so wcslen never sees null.
    const wchar_t* text = value.pText ? value.pText : L"";
    const size_t length = wcslen(text);
    if (length == 0) return DKR_OK;
    // The length leaves out the terminator: "Name" has length 4, so 5 characters are allocated and
    // copied. With its own copy, the list does not depend on how long the value's text lives.
    std::unique_ptr<wchar_t[]> field(new (std::nothrow) wchar_t[length + 1]);
    if (!field) return DKR_OUTOFMEMORY;
    wmemcpy(field.get(), text, length + 1);
    // The cast is unchecked and holds only while the factory on the same node hands over an
    // XPLActionFields. Replace the two together.
    static_cast<XPLActionFields*>(target)->push_back(std::move(field));
    return DKR_OK;
  }
};

/// The field names of a submit or reset operation O.
template <typename O>
CXPLXMLElementParser* FieldsElem(CXPLParserTrees& trees) {
  CXPLXMLElementParser* fields = Elem(trees, C5XML_ACT_FIELDS, XPL_OCCUR_ANY);
  // A null node gets neither factory nor writer and goes back as it is.
  if (fields->IsNull()) return fields;
  fields->SetFactory(new CXPLMemberVarFactory<O, XPLActionFields>(&O::m_pFields));
  fields->SetDataWriter(new CXPLActionFieldWriter());
  return fields;
}

/// The destination of a go-to operation O, filled in place.
template <typename O>
CXPLXMLElementParser* DestElem(CXPLParserTrees& trees) {
  using D = XPL_GOTOACTIONDEST;
  // O needs only an m_dest of type XPL_GOTOACTIONDEST, which lets both go-to operations use this
  // builder.
  CXPLXMLElementParser* dest =
      RecordElem(trees, C5XML_ACT_DEST, XPL_OCCUR_ONCE, kXPLAll, &O::m_dest);
  dest->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_ACTION_DEST_TYPE>>(
      trees, C5XML_ACT_DESTTYPE, XPL_OCCUR_ONCE, kXPLAll, &D::m_nType,
      XPLKeywords_DK_ACTION_DEST_TYPE));
  // Only the type is required. Which page, anchor or coordinates a given type needs is not decided
  // by these occurrence rules, so code that follows a destination must allow for absent values.
  dest->AddAttribute(
      ValueAttr(trees, C5XML_ANCHORNAME, XPL_OCCUR_OPTIONAL, kXPLNotA, &D::m_strAnchor));
  dest->AddAttribute(
      ValueAttr(trees, C5XML_ACT_PAGEID, XPL_OCCUR_OPTIONAL, From12(), &D::m_nPageID));
  dest->AddAttribute(
      ValueAttr(trees, C5XML_ACT_PAGENUM, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_nPageNum));
  dest->AddAttribute(ValueAttr(trees, C5XML_ACT_LEFT, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_dLeft));
  dest->AddAttribute(ValueAttr(trees, C5XML_ACT_RIGHT, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_dRight));
  dest->AddAttribute(ValueAttr(trees, C5XML_ACT_TOP, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_dTop));
  dest->AddAttribute(
      ValueAttr(trees, C5XML_ACT_BOTTOM, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_dBottom));
  dest->AddAttribute(ValueAttr(trees, C5XML_ACT_ZOOM, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_dZoom));
  return dest;
}

/// The hot region: areas, each a path whose "Start" attribute is its first element.
CXPLXMLElementParser* RegionElem(CXPLParserTrees& trees) {
  using G = __XPL_ACTIONREGION;
  using R = CXPLRegionArea;
  CXPLXMLElementParser* region =
      ObjectElem(trees, C5XML_ACT_REGION, XPL_OCCUR_OPTIONAL, kXPLAll, &A::m_pRegion);
  CXPLXMLElementParser* area =
      ListElem<R>(trees, C5XML_ACT_AREA, XPL_OCCUR_ONEORMORE, kXPLAll, &G::m_pAreas);
  // The hook sits on the area, not the region, because each area has path data of its own.
  PostParse(area, &R::PostParsePathData);
  // The start point goes into m_pPathData, the area's path list. XML delivers attributes with the
  // opening tag, ahead of any child element, which puts the start in front of the segments.
  area->AddAttribute(ListAttr<CXPLPathStartData>(trees, C5XML_PATH_START, XPL_OCCUR_ONCE,
                                                 kXPLAll, &R::m_pPathData));
  ConstructPathSegmentsParserTree<R>(trees, area, true);
  region->AddChildElem(area);
  return region;
}

// The parent is a CXPLActions whoever owns it, which is why one node can serve documents and
// outline entries alike. Nothing added here may depend on the owner.
CXPLXMLElementParser* BuildAction(CXPLParserTrees& trees) {
  CXPLXMLElementParser* action =
      ListElem<A>(trees, C5XML_ACT_ACTION, XPL_OCCUR_ONEORMORE, kXPLAll, &CXPLActions::m_pActions);
  LinkToParent<A, CXPLActions>(action);
  PostParse(action, &A::PostParse);
  action->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_ACTION_EVENT_TYPE>>(
      trees, C5XML_ACT_EVENT, XPL_OCCUR_ONCE, kXPLAll, &A::m_nEvent,
      XPLKeywords_DK_ACTION_EVENT_TYPE));
  action->AddChildElem(RegionElem(trees));

  // This is the one operation open to all subsets. Those below exclude subset A or are narrower
  // still, so an action in subset A can hold only go-to operations.
  CXPLXMLElementParser* go = OpElem<CXPLGotoActionOp>(trees, C5XML_ACT_GOTO, kXPLAll);
  go->AddChildElem(DestElem<CXPLGotoActionOp>(trees));
  action->AddChildElem(go);

  using R = CXPLGotoRActionOp;
  // The destination subtree is built again rather than reused from the go-to above, since it
  // stores into the m_dest of a different operation type.
  CXPLXMLElementParser* goR = OpElem<R>(trees, C5XML_ACT_GOTOR, kXPLNotA);
  goR->AddAttribute(
      ValueAttr(trees, C5XML_ACT_NEWWINDOW, XPL_OCCUR_OPTIONAL, kXPLAll, &R::m_bNewWindow));
  goR->AddChildElem(ValueElem(trees, C5XML_ACT_FILE, XPL_OCCUR_ONCE, kXPLAll, &R::m_strFile));
  goR->AddChildElem(DestElem<R>(trees));
  action->AddChildElem(goR);

  using L = CXPLLaunchActionOp;
  CXPLXMLElementParser* launch = OpElem<L>(trees, C5XML_ACT_LAUNCH, kXPLNotA);
  launch->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_ACTION_LAUNCH_OSTYPE>>(
      trees, C5XML_ACT_OSTYPE, XPL_OCCUR_OPTIONAL, kXPLAll, &L::m_nOS,
      XPLKeywords_DK_ACTION_LAUNCH_OSTYPE));
  // File and parameters stay in separate members; nothing here joins them into a command line.
  launch->AddChildElem(ValueElem(trees, C5XML_ACT_FILE, XPL_OCCUR_ONCE, kXPLAll, &L::m_file));
  launch->AddChildElem(ValueElem(trees, C5XML_ACT_PARAMETERS, XPL_OCCUR_OPTIONAL, kXPLAll,
                                 &L::m_strParameters));
  action->AddChildElem(launch);

  using U = CXPLURIActionOp;
  CXPLXMLElementParser* uri = OpElem<U>(trees, C5XML_ACT_URI, kXPLNotA);
  // Element and attribute share one name: the element creates the operation, its attribute holds
  // the address. The base is stored beside it, and the two are not combined here.
  uri->AddAttribute(ValueAttr(trees, C5XML_ACT_URI, XPL_OCCUR_ONCE, kXPLAll, &U::m_strURI));
  uri->AddAttribute(ValueAttr(trees, C5XML_ACT_BASE, XPL_OCCUR_OPTIONAL, kXPLAll, &U::m_strBase));
  action->AddChildElem(uri);

  using S = CXPLSoundActionOp;
  CXPLXMLElementParser* sound = OpElem<S>(trees, C5XML_ACT_SOUND, kXPLNotA);
  sound
      ->AddAttribute(
          ValueAttr(trees, C5XML_ACT_VOLUME, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_nVolume))
      ->AddAttribute(ValueAttr(trees, C5XML_ACT_SYNCHRONOUS, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &S::m_bSynchronous))
      ->AddAttribute(
          ValueAttr(trees, C5XML_ACT_REPEAT, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_bRepeat));
  // A sound element inside a sound element is not recursion: the outer one creates the operation,
  // and the text of the inner one is the resource ID. The movie operation below is built the same
  // way.
  sound->AddChildElem(
      ValueElem(trees, C5XML_ACT_SOUND, XPL_OCCUR_ONCE, kXPLAll, &S::m_nResourceID));
  action->AddChildElem(sound);

  using M = CXPLMovieActionOp;
  CXPLXMLElementParser* movie = OpElem<M>(trees, C5XML_ACT_MOVIE, kXPLNotA);
  movie->AddChildElem(
      ValueElem(trees, C5XML_ACT_MOVIE, XPL_OCCUR_ONCE, kXPLAll, &M::m_nResourceID));
  movie->AddChildElem(TextAs<CXPLKeywordDataWriter<DK_ACTION_MOVIE_OPTYPE>>(
      trees, C5XML_ACT_OPERATOR, XPL_OCCUR_OPTIONAL, kXPLAll, &M::m_nOperator,
      XPLKeywords_DK_ACTION_MOVIE_OPTYPE));
  action->AddChildElem(movie);

  // Submissions and resets exist where the editors write them: not in subsets A and M.
  constexpr XPLWhere forms{KTVF_SUBSET_P | KTVF_SUBSET_I | KTVF_SUBSET_FULL, KTVF_VERSION_10,
                           KTVF_VERSION_NEVER};
  using B = CXPLSubmitActionOp;
  // The limit is set on the operation alone. Its contents can use kXPLAll, as they occur only
  // inside it. The address is a child element here, not an attribute as in the URI operation.
  CXPLXMLElementParser* submit = OpElem<B>(trees, C5XML_ACT_SUBMIT, forms);
  submit->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_ACTION_SUBMIT_TYPE>>(
      trees, C5XML_ACT_SUBMITTYPE, XPL_OCCUR_ONCE, kXPLAll, &B::m_nType,
      XPLKeywords_DK_ACTION_SUBMIT_TYPE));
  submit->AddChildElem(ValueElem(trees, C5XML_ACT_URI, XPL_OCCUR_ONCE, kXPLAll, &B::m_strURI));
  submit->AddChildElem(FieldsElem<B>(trees));
  action->AddChildElem(submit);

  CXPLXMLElementParser* reset = OpElem<CXPLResetActionOp>(trees, C5XML_ACT_RESET, forms);
  // A reset with no field elements and one with only blank ones end up alike, with no field names,
  // because the writer drops empty text.
  reset->AddChildElem(FieldsElem<CXPLResetActionOp>(trees));
  action->AddChildElem(reset);

  using X = CXPLRunScriptActionOp;
  // This is the narrowest condition of all the operations: the full subset, from version 12. The
  // script element's text is an ID, not the script's source.
  CXPLXMLElementParser* run = OpElem<X>(trees, C5XML_ACT_RUNSCRIPT, From12(KTVF_MASK_FULL));
  run->AddAttribute(
      ValueAttr(trees, C5XML_ACT_REFRESH, XPL_OCCUR_OPTIONAL, kXPLAll, &X::m_bRefresh));
  run->AddChildElem(ValueElem(trees, C5XML_ACT_SCRIPT, XPL_OCCUR_ONCE, kXPLAll, &X::m_nScriptID));
  action->AddChildElem(run);
  return action;
}

}  // namespace

CXPLXMLElementParser* ConstructActionsParserTree(CXPLParserTrees& trees,
                                                 CXPLXMLElementParser* actions) {
  // Null and null nodes go back untouched, so a caller can pass on the result of an element
  // builder without testing it first.
  if (!actions || actions->IsNull()) return actions;
  actions->AddChildElem(TextAs<CXPLKeywordDataWriter<DK_ACTIONS_HIGHLIGHTMODE_TYPE>>(
      trees, C5XML_ACT_HIGHLIGHTMODE, XPL_OCCUR_OPTIONAL, kXPLAll,
      &CXPLActions::m_nHighlightMode, XPLKeywords_DK_ACTIONS_HIGHLIGHTMODE_TYPE));
  // The node is shared by the actions elements of this trees object, so adding anything to it for
  // one owner would change it for the others too.
  actions->AddChildElem(trees.GetSharedNode(XPL_SHARED_ACTION, &BuildAction));
  return actions;
}
