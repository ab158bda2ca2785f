// The page part's tree: area, resources, layered content of recursive page blocks and graphic
// references with clips, actions and the time line. The layer node is built once per trees
// object and shared by every content element; a graphic reference keeps its "Boundary".
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/schema/XPLSchemaTrees.h"

using namespace xpl_schema;

namespace {

/// "CustomTag" with its required id, appended to O's tag list.
template <typename O>
CXPLXMLElementParser* TagPointElem(CXPLParserTrees& trees, XPLWhere where) {
  // O is the owner of the tags and must have an m_pTagPoints list that takes __XPL_TAGPOINT; page
  // blocks and layers both use this. The caller chooses the versions through where.
  CXPLXMLElementParser* tag =
      ListElem<__XPL_TAGPOINT>(trees, C5XML_PAGE_CUSTOMTAG, XPL_OCCUR_ANY, where,
                               &O::m_pTagPoints);
  // The id is stored as m_nRefID, so it is kept as a reference to something else and not as the
  // tag's own id.
  tag->AddAttribute(
      ValueAttr(trees, C5XML_ID, XPL_OCCUR_ONCE, kXPLAll, &__XPL_TAGPOINT::m_nRefID));
  return tag;
}

// Makes the graphic reference element for page blocks. It fills CXPLPageBlock::m_pUnits, the same
// list that nested blocks go into, so both kinds sit side by side in one sequence and readers of
// the list must tell them apart.
CXPLXMLElementParser* GraphicRefElem(CXPLParserTrees& trees) {
  using G = CXPLGraphicRef;
  CXPLXMLElementParser* ref = ListElem<G>(trees, C5XML_PAGE_PAGEOBJECT, XPL_OCCUR_ANY, kXPLAll,
                                          &CXPLPageBlock::m_pUnits);
  LinkToParent<G, CXPLPageBlock>(ref);
  PostParse(ref, &G::PostParse);
  return ConstructGraphicRefParserTree(trees, ref);
}

}  // namespace

// Adds the attributes and clips to an element the caller has already created, and returns that
// same element so the call can be nested. Target list, parent link and post-parse hook remain the
// caller's job, as GraphicRefElem shows.
CXPLXMLElementParser* ConstructGraphicRefParserTree(CXPLParserTrees& trees,
                                                    CXPLXMLElementParser* ref) {
  using G = CXPLGraphicRef;
  // A missing or null element goes back untouched, so no attributes or clips are built for it.
  if (!ref || ref->IsNull()) return ref;
  // Required, but only where From11() applies; outside that range the attribute is not demanded.
  // The base reference next to it is required without a version condition.
  ref->AddAttribute(ValueAttr(trees, C5XML_ID, XPL_OCCUR_ONCE, From11(), &G::m_nID));
  ref->AddAttribute(ValueAttr(trees, C5XML_PAGE_BASEREF, XPL_OCCUR_ONCE, kXPLAll, &G::m_nRefID));
  ref->AddAttribute(ValueAttr(trees, C5XML_CTM, XPL_OCCUR_OPTIONAL, kXPLAll, &G::m_matrix));
  // The boundary is mandatory up to and including KTVF_VERSION_10 and optional for anything later.
  // The choice is fixed while the tree is built, so it follows the version of the trees object and
  // not the single element being read.
  const int boundary = trees.Version() <= KTVF_VERSION_10 ? XPL_OCCUR_ONCE : XPL_OCCUR_OPTIONAL;
  // The boundary is held through a pointer member and read with ParseAs, whereas a page block
  // stores its boundary through ValueAttr. Since it may be absent in later versions, code using
  // m_pBoundary has to allow for that.
  ref->AddAttribute(Attr(trees, C5XML_PAGE_BOUNDARY, boundary)->ParseAs(&G::m_pBoundary));
  ref->AddAttribute(
      ValueAttr(trees, C5XML_DRAWPARAM, XPL_OCCUR_OPTIONAL, kXPLAll, &G::m_nDrawParam));
  ref->AddAttribute(
      Attr(trees, C5XML_ANCHORNAME, XPL_OCCUR_OPTIONAL, kXPLNotA)->ParseAs(&G::m_pAnchorName));
  // A reference may carry any number of clips, and each clip needs at least one area. Two clips
  // with one area each therefore stay two entries in m_pClips, distinct from one clip with two
  // areas.
  CXPLXMLElementParser* clips =
      ListElem<CXPLClip>(trees, C5XML_PAGE_CLIPS, XPL_OCCUR_ANY, kXPLAll, &G::m_pClips);
  using A = __XPL_CLIPAREA;
  CXPLXMLElementParser* area = RecordListElem(trees, C5XML_PAGE_CLIPAREA, XPL_OCCUR_ONEORMORE,
                                              kXPLAll, &CXPLClip::m_pAreas);
  // Of the area's attributes only the page object it refers to is required. The matrix has its own
  // version condition, although the area element itself has none.
  area->AddAttribute(ValueAttr(trees, C5XML_CTM, XPL_OCCUR_OPTIONAL, From11(), &A::m_matrix))
      ->AddAttribute(
          ValueAttr(trees, C5XML_DRAWPARAM, XPL_OCCUR_OPTIONAL, kXPLAll, &A::m_nDrawParam))
      ->AddAttribute(
          ValueAttr(trees, C5XML_PAGE_PAGEOBJECT, XPL_OCCUR_ONCE, kXPLAll, &A::m_nPageObject));
  clips->AddChildElem(area);
  ref->AddChildElem(clips);
  return ref;
}

namespace {

/// The content of a page block under a parent P; flags and layout where given.
template <typename P>
void ConstructPageBlock(CXPLParserTrees& trees, CXPLXMLElementParser* block, XPLWhere flags,
                        CXPLXMLElementParser* graphicRef) {
  using B = CXPLPageBlock;
  // P is the type that directly holds the block: CXPLLayer for the outer block, CXPLPageBlock for
  // a nested one. A wrong P would link the block to an object of another type.
  LinkToParent<B, P>(block);
  // The flags argument decides where both the flag and the layout attribute are allowed. Outer
  // blocks pass kXPLAll and nested ones kXPLNotA, so the two attributes are limited for nested
  // blocks only.
  block->AddAttribute(ValueAttr(trees, C5XML_ID, XPL_OCCUR_ONCE, kXPLAll, &B::m_nID))
      ->AddAttribute(
          ValueAttr(trees, C5XML_PAGE_BOUNDARY, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_boundary))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_PAGEBLOCKFLAG_TYPE>>(
          trees, C5XML_PAGE_FLAG, XPL_OCCUR_OPTIONAL, flags, &B::m_nFlag,
          XPLKeywords_XEK_PAGEBLOCKFLAG_TYPE))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_PAGEBLOCKLAYOUT_TYPE>>(
          trees, C5XML_PAGE_LAYOUT, XPL_OCCUR_OPTIONAL, flags, &B::m_nLayout,
          XPLKeywords_XEK_PAGEBLOCKLAYOUT_TYPE))
      ->AddAttribute(Attr(trees, C5XML_ANCHORNAME, XPL_OCCUR_OPTIONAL, From11(KTVF_MASK_NOT_A))
                         ->ParseAs(&B::m_pAnchorName));
  block->AddChildElem(TagPointElem<B>(trees, {KTVF_MASK_FULL, KTVF_VERSION_10,
                                              KTVF_VERSION_NEVER}));
  // The graphic reference node is passed in, not created here, because the outer and the nested
  // block share it. A change to that node shows up at every nesting level.
  block->AddChildElem(graphicRef);
}

/// A page block under a layer, with the nested block that holds itself.
CXPLXMLElementParser* NewPageBlockParserTree(CXPLParserTrees& trees) {
  using B = CXPLPageBlock;
  CXPLXMLElementParser* graphicRef = GraphicRefElem(trees);
  CXPLXMLElementParser* block =
      ListElem<B>(trees, C5XML_PAGE_PAGEBLOCK, XPL_OCCUR_ANY, kXPLAll, &CXPLLayer::m_pBlocks);
  ConstructPageBlock<CXPLLayer>(trees, block, kXPLAll, graphicRef);
  // The nested block cannot reuse the outer node: it stores into B::m_pUnits instead of
  // CXPLLayer::m_pBlocks, has a block as its parent and takes other flag rules.
  CXPLXMLElementParser* nested =
      ListElem<B>(trees, C5XML_PAGE_PAGEBLOCK, XPL_OCCUR_ANY, kXPLAll, &B::m_pUnits);
  ConstructPageBlock<B>(trees, nested, kXPLNotA, graphicRef);
  // The node becomes its own child, which allows blocks of any depth with two nodes. For three
  // levels, the first matches block, the second nested, and the third nested again. The tree thus
  // holds a cycle, so code that walks it without following input must remember visited nodes or it
  // will not end.
  nested->AddChildElem(nested);
  block->AddChildElem(nested);
  return block;
}

// Builds the layer with its page blocks below it. It has the signature GetSharedNode expects and
// is reached through XPLSharedLayerTree, not called directly.
CXPLXMLElementParser* BuildLayer(CXPLParserTrees& trees) {
  using L = CXPLLayer;
  CXPLXMLElementParser* layer = ListElem<L>(trees, C5XML_PAGE_LAYER, XPL_OCCUR_ANY, kXPLAll,
                                            &CXPLContent::m_pLayers);
  LinkToParent<L, CXPLContent>(layer);
  layer->AddAttribute(AttrAs<CXPLLayerTypeDataWriter>(trees, C5XML_PAGE_LAYERTYPE,
                                                      XPL_OCCUR_OPTIONAL, kXPLAll, &L::m_type))
      ->AddAttribute(
          ValueAttr(trees, C5XML_DRAWPARAM, XPL_OCCUR_OPTIONAL, kXPLAll, &L::m_nDrawParam))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_PAGEBLOCKLAYOUT_TYPE>>(
          trees, C5XML_PAGE_LAYOUT, XPL_OCCUR_OPTIONAL, kXPLNotA, &L::m_nLayout,
          XPLKeywords_XEK_PAGEBLOCKLAYOUT_TYPE));
  layer->AddChildElem(
      TagPointElem<L>(trees, {KTVF_MASK_FULL, KTVF_VERSION_10, KTVF_VERSION_NEVER}));
  layer->AddChildElem(NewPageBlockParserTree(trees));
  return layer;
}

/// One animation operation T with the common attributes.
template <typename T>
CXPLXMLElementParser* AnimationOpElem(CXPLParserTrees& trees, const wchar_t* name) {
  using O = CXPLBaseAnimationOp;
  // Operations of each kind go into the one m_pOps list of the animation, so T has to be a type
  // that list can hold, and readers have to tell the kinds apart.
  CXPLXMLElementParser* op =
      ListElem<T>(trees, name, XPL_OCCUR_ANY, kXPLAll, &CXPLAnimation::m_pOps);
  LinkToParent<T, CXPLAnimation>(op);
  // A null element is returned before the common attributes are built for it.
  if (op->IsNull()) return op;
  // The members belong to the base class, so a plain &O::m_strFrom has the type of a pointer to a
  // member of O. Template deduction would then pick O as the owner; the casts make it T, the type
  // that is actually created for this element.
  op->AddAttribute(ValueAttr(trees, C5XML_ANIM_FROM, XPL_OCCUR_OPTIONAL, kXPLAll,
                             static_cast<CUnicodeString T::*>(&O::m_strFrom)))
      ->AddAttribute(ValueAttr(trees, C5XML_ANIM_TO, XPL_OCCUR_OPTIONAL, kXPLAll,
                               static_cast<CUnicodeString T::*>(&O::m_strTo)))
      ->AddAttribute(ValueAttr(trees, C5XML_ANIM_BY, XPL_OCCUR_OPTIONAL, kXPLAll,
                               static_cast<CUnicodeString T::*>(&O::m_strBy)))
      ->AddAttribute(ValueAttr(trees, C5XML_ANIM_BEGIN, XPL_OCCUR_OPTIONAL, kXPLAll,
                               static_cast<DK_CLOCKTIME T::*>(&O::m_begin)))
      ->AddAttribute(ValueAttr(trees, C5XML_ANIM_END, XPL_OCCUR_OPTIONAL, kXPLAll,
                               static_cast<DK_CLOCKTIME T::*>(&O::m_end)))
      ->AddAttribute(ValueAttr(trees, C5XML_ANIM_DURATION, XPL_OCCUR_OPTIONAL, kXPLAll,
                               static_cast<DK_CLOCKTIME T::*>(&O::m_duration)))
      ->AddAttribute(ValueAttr(trees, C5XML_ANIM_REPEATCOUNT, XPL_OCCUR_OPTIONAL, kXPLAll,
                               static_cast<DK_REPEATCOUNT T::*>(&O::m_repeatCount)))
      ->AddAttribute(ValueAttr(trees, C5XML_ANIM_REPEATDURATION, XPL_OCCUR_OPTIONAL, kXPLAll,
                               static_cast<DK_CLOCKTIME T::*>(&O::m_repeatDuration)))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_ANIMFILL_TYPE>>(
          trees, C5XML_ANIM_FILL, XPL_OCCUR_OPTIONAL, kXPLAll,
          static_cast<DK_ANIMFILL_TYPE T::*>(&O::m_nFill), XPLKeywords_DK_ANIMFILL_TYPE))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_ANIMADDITIVE_TYPE>>(
          trees, C5XML_ANIM_ADDITIVE, XPL_OCCUR_OPTIONAL, kXPLAll,
          static_cast<DK_ANIMADDITIVE_TYPE T::*>(&O::m_nAdditive),
          XPLKeywords_DK_ANIMADDITIVE_TYPE))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_ANIMACCUM_TYPE>>(
          trees, C5XML_ANIM_ACCUMULATE, XPL_OCCUR_OPTIONAL, kXPLAll,
          static_cast<DK_ANIMACCUM_TYPE T::*>(&O::m_nAccumulate), XPLKeywords_DK_ANIMACCUM_TYPE));
  return op;
}

// For operations that animate a named attribute. T must derive from CXPLAttrAnimationOp, because
// the cast below reaches its m_strAttrName, and the attribute name is required, unlike the common
// timing attributes.
template <typename T>
CXPLXMLElementParser* AttrAnimationElem(CXPLParserTrees& trees, const wchar_t* name) {
  CXPLXMLElementParser* op = AnimationOpElem<T>(trees, name);
  op->AddAttribute(
      ValueAttr(trees, C5XML_ANIM_ATTRIBUTENAME, XPL_OCCUR_ONCE, kXPLAll,
                static_cast<CUnicodeString T::*>(&CXPLAttrAnimationOp::m_strAttrName)));
  return op;
}

// Builds the page's optional time line. The version condition sits on this outer element, so the
// animations and operations beneath it pass kXPLAll.
CXPLXMLElementParser* TimeLineTree(CXPLParserTrees& trees) {
  CXPLXMLElementParser* line = ObjectElem(trees, C5XML_PAGE_TIMELINE, XPL_OCCUR_OPTIONAL,
                                          From12(KTVF_MASK_NOT_A), &CXPLPage::m_pTimeLine);
  LinkToParent<CXPLTimeLine, CXPLPage>(line);
  // The editor writes the time line's unit id; parts written before carry none.
  line->AddAttribute(ValueAttr(trees, C5XML_ID, XPL_OCCUR_OPTIONAL, kXPLAll,
                               Of<CXPLTimeLine>(&CXPLBaseUnit::m_nID)));
  using N = CXPLAnimation;
  // A time line that is present must hold at least one animation, and each animation must state
  // both its reference list and its trigger.
  CXPLXMLElementParser* animation = ListElem<N>(trees, C5XML_PAGE_ANIMATION, XPL_OCCUR_ONEORMORE,
                                                kXPLAll, &CXPLTimeLine::m_pAnimations);
  LinkToParent<N, CXPLTimeLine>(animation);
  animation->AddAttribute(
      Attr(trees, C5XML_PAGE_REFIDLIST, XPL_OCCUR_ONCE)->ParseAs(&N::m_pRefIDs));
  animation->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_ANIMTRIGGER_TYPE>>(
      trees, C5XML_PAGE_TRIGGER, XPL_OCCUR_ONCE, kXPLAll, &N::m_nTrigger,
      XPLKeywords_DK_ANIMTRIGGER_TYPE));
  animation->AddChildElem(AttrAnimationElem<CXPLSimpleAnimationOp>(trees, C5XML_ANIM_SIMPLE));
  animation->AddChildElem(AttrAnimationElem<CXPLSetAnimationOp>(trees, C5XML_ANIM_SET));
  using M = CXPLMotionAnimationOp;
  // Motion is built from the common part directly, since it follows a path and has no attribute
  // name to give. Its path, rotate type and rotate angle are all optional.
  CXPLXMLElementParser* motion = AnimationOpElem<M>(trees, C5XML_ANIM_MOTION);
  motion->AddAttribute(
      ValueAttr(trees, C5XML_ANIM_PATH, XPL_OCCUR_OPTIONAL, kXPLAll, &M::m_strPath));
  motion->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_MOTIONANIMROTATE_TYPE>>(
      trees, C5XML_ANIM_ROTATETYPE, XPL_OCCUR_OPTIONAL, kXPLAll, &M::m_nRotate,
      XPLKeywords_DK_MOTIONANIMROTATE_TYPE));
  // The rotate angle is stored in m_dOrigin; the member name does not suggest it, so look there
  // for the value.
  motion->AddAttribute(
      ValueAttr(trees, C5XML_ANIM_ROTATEANGLE, XPL_OCCUR_OPTIONAL, kXPLAll, &M::m_dOrigin));
  animation->AddChildElem(motion);
  animation->AddChildElem(AttrAnimationElem<CXPLColorAnimationOp>(trees, C5XML_ANIM_COLOR));
  line->AddChildElem(animation);
  return line;
}

}  // namespace

// Callers get a node that others may hold too. Adding an attribute or child to the result would
// change the layer under every content element of the same trees object.
CXPLXMLElementParser* XPLSharedLayerTree(CXPLParserTrees& trees) {
  return trees.GetSharedNode(XPL_SHARED_LAYER, &BuildLayer);
}

// Builds the page tree with CXPLPage as the target of its members. The root's children are all
// optional or repeatable from zero, so an empty page root is accepted by these occurrence rules.
CXPLXMLElementParser* XPLBuildPageTree(CXPLParserTrees& trees) {
  using P = CXPLPage;
  CXPLXMLElementParser* root = Elem(trees, C5XML_PAGE_ROOT, XPL_OCCUR_ONCE);
  root->AddAttribute(
      Attr(trees, C5XML_PAGE_TEMPLATE, XPL_OCCUR_OPTIONAL)->ParseAs(&P::m_pTemplates));
  // The area is a record bound to P::m_area. The element is created here with its target, then the
  // helper fills it and hands it back to be attached.
  root->AddChildElem(ConstructPageAreaParserTree(
      trees, RecordElem(trees, C5XML_PAGE_AREA, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_area)));
  root->AddChildElem(
      ValueListElem(trees, C5XML_PAGE_PAGERES, XPL_OCCUR_ANY, kXPLAll, &P::m_pPageRes));
  root->AddChildElem(
      NewContentParserTree(trees, C5XML_PAGE_CONTENT, XPL_OCCUR_OPTIONAL, &P::m_pContent));
  // The actions element gets its target and parent link here, because the helper that fills in its
  // content is given just the element and does not see that the owner is a page.
  CXPLXMLElementParser* actions =
      ObjectElem(trees, C5XML_DOC_ACTIONS, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_pActions);
  LinkToParent<CXPLActions, P>(actions);
  root->AddChildElem(ConstructActionsParserTree(trees, actions));
  root->AddChildElem(TimeLineTree(trees));
  return root;
}
