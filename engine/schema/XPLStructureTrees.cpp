// The structure root's tree (stories, sections nesting to any depth, paragraphs, fragments of
// pieces, markers and ruby groups) and the style table's tree (piece styles). The structure
// root is asked for on the structure reader's own thread; the trees object builds it under
// its lock like any other root.
#include "engine/structure/CXPLStructureTypes.h"
#include "engine/schema/XPLSchemaTrees.h"

using namespace xpl_schema;

namespace {

// Condition shared by the two roots, paragraphs and nested sections. It pairs the version 11 start
// with the KTVF_MASK_NOT_A mask, so a change here moves all four together.
const XPLWhere kNotA11 = From11(KTVF_MASK_NOT_A);

/// The reference objects of a list.
void AddReferenceObjs(CXPLParserTrees& trees, CXPLXMLElementParser* list) {
  using R = XPL_PIECEREFOBJ;
  // A list element must hold at least one reference object, though both attributes of the object
  // may be missing. The object sets no condition of its own, because the three list elements built
  // in these trees are already limited by From12().
  CXPLXMLElementParser* ref = ListElem<R>(trees, C5XML_STRUCT_REFERENCEOBJ, XPL_OCCUR_ONEORMORE,
                                          kXPLAll, &CXPLReferenceObjList::m_pRefs);
  ref->AddAttribute(
         ValueAttr(trees, C5XML_STRUCT_STYLEID, XPL_OCCUR_OPTIONAL, kXPLAll, &R::m_nStyle))
      ->AddAttribute(
          ValueAttr(trees, C5XML_STRUCT_REFIDLIST, XPL_OCCUR_OPTIONAL, kXPLAll, &R::m_refIDs));
  list->AddChildElem(ref);
}

/// A reference object list held by O through a pointer.
template <typename O>
CXPLXMLElementParser* NewReferenceObjListParserTree(
    CXPLParserTrees& trees, const wchar_t* name, int occurrence, XPLWhere where,
    std::unique_ptr<CXPLReferenceObjList> O::*member) {
  // O is deduced from the member pointer, but LinkToParent must be given it by name: the element
  // comes back as a plain CXPLXMLElementParser* that carries no object type. The compiler
  // therefore cannot catch a wrong child and parent pair here or at the other LinkToParent calls;
  // keep each pair in step with the member the element fills.
  CXPLXMLElementParser* list = ObjectElem(trees, name, occurrence, where, member);
  LinkToParent<CXPLReferenceObjList, O>(list);
  AddReferenceObjs(trees, list);
  return list;
}

/// A reference object list embedded in a ruby.
CXPLXMLElementParser* RubyListElem(CXPLParserTrees& trees, const wchar_t* name,
                                   CXPLReferenceObjList XPL_RUBY::*member) {
  // The ruby holds this list by value, so RecordElem fills it in place where ObjectElem would fill
  // a pointer. Only the way the list is reached differs; its content comes from the same
  // AddReferenceObjs.
  CXPLXMLElementParser* list = RecordElem(trees, name, XPL_OCCUR_ONCE, From12(), member);
  LinkToParent<CXPLReferenceObjList, XPL_RUBY>(list);
  AddReferenceObjs(trees, list);
  return list;
}

// Builds the node for one piece with its advanced attributes and reference lists. The node is
// returned unattached, and FragmentElem hangs it under the fragment.
CXPLXMLElementParser* PieceElem(CXPLParserTrees& trees) {
  using P = CXPLPiece;
  // Pieces, markers and ruby groups all go into the fragment's m_pComponents, so code that walks
  // that list has to tell the three kinds apart.
  CXPLXMLElementParser* piece =
      ListElem<P>(trees, C5XML_STRUCT_PIECE, XPL_OCCUR_ANY, kXPLAll, &CXPLFragment::m_pComponents);
  LinkToParent<P, CXPLFragment>(piece);
  PostParse(piece, &P::PostParse);
  // Every attribute of a piece is optional, so a bare element is accepted and its fields keep what
  // the object started with. For keyword attributes the enum in the writer type and the keyword
  // table are separate arguments and must be changed together.
  piece->AddAttribute(Attr(trees, C5XML_STRUCT_NAME, XPL_OCCUR_OPTIONAL)->ParseAs(&P::m_pName))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_PIECE_TYPE>>(
          trees, C5XML_STRUCT_TYPE, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_nType,
          XPLKeywords_XEK_PIECE_TYPE))
      ->AddAttribute(
          ValueAttr(trees, C5XML_STRUCT_STYLEID, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_nStyle))
      ->AddAttribute(
          ValueAttr(trees, C5XML_STRUCT_VISIBLE, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_bVisible))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_PIECEALIGN_TYPE>>(
          trees, C5XML_STRUCT_ALIGN, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_nAlign,
          XPLKeywords_XEK_PIECEALIGN_TYPE))
      ->AddAttribute(ValueAttr(trees, C5XML_STRUCT_ALTERNATIVE, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &P::m_nAlternative))
      ->AddAttribute(Attr(trees, C5XML_STRUCT_ALTERNATIVETEXT, XPL_OCCUR_OPTIONAL, From12())
                         ->ParseAs(&P::m_pAlternativeText));

  using A = XPL_PIECEADVATTR;
  CXPLXMLElementParser* adv =
      ObjectElem(trees, C5XML_STRUCT_ADVATTR, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_pAdvAttr);
  // Wrapping is read wherever the element is, while the ascent is accepted under From12() alone,
  // as are the two child elements below.
  adv->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_PIECEWRAP_TYPE>>(
                        trees, C5XML_STRUCT_WRAPPING, XPL_OCCUR_OPTIONAL, kXPLAll, &A::m_nWrap,
                        XPLKeywords_XEK_PIECEWRAP_TYPE))
      ->AddAttribute(
          ValueAttr(trees, C5XML_STRUCT_ASCENT, XPL_OCCUR_OPTIONAL, From12(), &A::m_nAscent));
  // The element may be left out, but once present it must carry its line count. The pointer member
  // thus tells "not given" apart from a given count.
  CXPLXMLElementParser* combine = ObjectElem(trees, C5XML_STRUCT_COMBINELINES, XPL_OCCUR_OPTIONAL,
                                             From12(), &A::m_pCombineLines);
  combine->AddAttribute(ValueAttr(trees, C5XML_STRUCT_LINECOUNT, XPL_OCCUR_ONCE, kXPLAll,
                                  &XPL_PIECECOMBINELINES::m_nLines));
  adv->AddChildElem(combine);
  CXPLXMLElementParser* horz =
      ObjectElem(trees, C5XML_STRUCT_HORZINVERT, XPL_OCCUR_OPTIONAL, From12(), &A::m_pHorzInvert);
  horz->AddAttribute(ValueAttr(trees, C5XML_STRUCT_FITLINE, XPL_OCCUR_ONCE, kXPLAll,
                               &XPL_PIECEHORZINVERT::m_bInvert));
  adv->AddChildElem(horz);
  piece->AddChildElem(adv);
  // Reference objects are structured children held through m_pRefs and need From12(); the block
  // list that follows has no such limit.
  piece->AddChildElem(NewReferenceObjListParserTree(trees, C5XML_STRUCT_REFERENCEOBJLIST,
                                                    XPL_OCCUR_OPTIONAL, From12(), &P::m_pRefs));
  // The block list has no child elements: its text is parsed into a vector of longs. Two member
  // pointers lead there, first to m_blocks in the piece, then to m_blockIDs inside it.
  piece->AddChildElem(TextAs<CXPLMemberTextDataWriter<XPL_PIECEREFBLOCKLIST, std::vector<long>>>(
      trees, C5XML_STRUCT_REFERENCEBLOCKLIST, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_blocks,
      &XPL_PIECEREFBLOCKLIST::m_blockIDs));
  return piece;
}

// Builds the fragment node and the three kinds of component it may hold. The fragment needs a page
// ID, while its name is optional.
CXPLXMLElementParser* FragmentElem(CXPLParserTrees& trees) {
  using F = CXPLFragment;
  CXPLXMLElementParser* fragment = ListElem<F>(trees, C5XML_STRUCT_FRAGMENT, XPL_OCCUR_ANY, kXPLAll,
                                               &CXPLParagraph::m_pFragments);
  LinkToParent<F, CXPLParagraph>(fragment);
  fragment->AddAttribute(Attr(trees, C5XML_STRUCT_NAME, XPL_OCCUR_OPTIONAL)->ParseAs(&F::m_pName))
      ->AddAttribute(ValueAttr(trees, C5XML_STRUCT_PAGEID, XPL_OCCUR_ONCE, kXPLAll, &F::m_nPageID));
  fragment->AddChildElem(PieceElem(trees));

  using M = CXPLMarker;
  CXPLXMLElementParser* marker =
      ListElem<M>(trees, C5XML_STRUCT_MARKER, XPL_OCCUR_ANY, kXPLAll, &F::m_pComponents);
  LinkToParent<M, F>(marker);
  PostParse(marker, &M::PostParse);
  // Unlike a piece, a marker must give both its type and its value; the value is stored as
  // m_nLevel.
  marker
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_MARKER_TYPE>>(
          trees, C5XML_STRUCT_TYPE, XPL_OCCUR_ONCE, kXPLAll, &M::m_nType,
          XPLKeywords_XEK_MARKER_TYPE))
      ->AddAttribute(ValueAttr(trees, C5XML_STRUCT_VALUE, XPL_OCCUR_ONCE, kXPLAll, &M::m_nLevel));
  fragment->AddChildElem(marker);

  using G = CXPLRubyGroup;
  // Ruby groups are the one component kind limited by From12(); pieces and markers are read
  // wherever the fragment is.
  CXPLXMLElementParser* group =
      ListElem<G>(trees, C5XML_STRUCT_RUBYGROUP, XPL_OCCUR_ANY, From12(), &F::m_pComponents);
  LinkToParent<G, F>(group);
  group
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_RUBYGROUP_ALIGN>>(
          trees, C5XML_STRUCT_ALIGN, XPL_OCCUR_OPTIONAL, kXPLAll, &G::m_nAlign,
          XPLKeywords_XEK_RUBYGROUP_ALIGN))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_RUBYGROUP_POSITION>>(
          trees, C5XML_STRUCT_POSITION, XPL_OCCUR_OPTIONAL, kXPLAll, &G::m_nPosition,
          XPLKeywords_XEK_RUBYGROUP_POSITION));
  // A group needs at least one ruby, and each ruby needs both its guide text and its base, since
  // RubyListElem asks for each exactly once.
  CXPLXMLElementParser* ruby =
      ListElem<XPL_RUBY>(trees, C5XML_STRUCT_RUBY, XPL_OCCUR_ONEORMORE, kXPLAll, &G::m_pRubies);
  LinkToParent<XPL_RUBY, G>(ruby);
  ruby->AddChildElem(RubyListElem(trees, C5XML_STRUCT_GUIDETEXT, &XPL_RUBY::m_guideText))
      ->AddChildElem(RubyListElem(trees, C5XML_STRUCT_BASE, &XPL_RUBY::m_base));
  group->AddChildElem(ruby);
  fragment->AddChildElem(group);
  return fragment;
}

/// The content of a section element, nested or not.
void ConstructSection(CXPLParserTrees& trees, CXPLXMLElementParser* section,
                      CXPLXMLElementParser* paragraph, CXPLXMLElementParser* subSection) {
  using S = CXPLSection;
  // Sections at every level need a name, kept as m_strTitle, and may omit the type. Adding an
  // attribute here gives it to top-level and nested sections alike.
  section
      ->AddAttribute(ValueAttr(trees, C5XML_STRUCT_NAME, XPL_OCCUR_ONCE, kXPLAll, &S::m_strTitle))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_SECTION_TYPE>>(
          trees, C5XML_STRUCT_TYPE, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_nType,
          XPLKeywords_XEK_SECTION_TYPE));
  // AddChildElem hands back the element it was called on, so both nodes become children of the
  // section, not one of the other.
  section->AddChildElem(paragraph)->AddChildElem(subSection);
}

}  // namespace

// Builds the nodes from the story down to the ruby lists and joins them to the root at the end.
// Style IDs are stored as numbers; nothing here looks them up in the style table.
CXPLXMLElementParser* XPLBuildStructureRootTree(CXPLParserTrees& trees) {
  using R = CXPLStructureRoot;
  CXPLXMLElementParser* root = Elem(trees, C5XML_STRUCT_ROOT, XPL_OCCUR_ONCE, kNotA11);
  // When the condition rules the root out, the null element itself is returned, not a null
  // pointer, and none of the story nodes are made.
  if (root->IsNull()) return root;
  // This is just the location of the style table, kept as a string. The table's content has its
  // own root, built by XPLBuildStyleTableTree.
  root->AddChildElem(
      ValueElem(trees, C5XML_STRUCT_STYLES, XPL_OCCUR_OPTIONAL, kXPLAll, &R::m_strStyleTableLoc));
  using T = CXPLStory;
  CXPLXMLElementParser* story =
      ListElem<T>(trees, C5XML_STRUCT_STORY, XPL_OCCUR_ANY, kXPLAll, &R::m_pStories);
  LinkToParent<T, R>(story);
  story->AddAttribute(ValueAttr(trees, C5XML_STRUCT_NAME, XPL_OCCUR_ONCE, kXPLAll, &T::m_strName));

  // One paragraph node and one nested section node (under itself) serve every depth.
  using S = CXPLSection;
  using P = CXPLParagraph;
  // The same node can sit under both section kinds because each is read into a CXPLSection, so
  // m_pComponents and the parent type S are right in either place.
  CXPLXMLElementParser* paragraph =
      ListElem<P>(trees, C5XML_STRUCT_PARAGRAPH, XPL_OCCUR_ANY, kNotA11, &S::m_pComponents);
  LinkToParent<P, S>(paragraph);
  PostParse(paragraph, &P::PostParse);
  paragraph->AddAttribute(Attr(trees, C5XML_STRUCT_NAME, XPL_OCCUR_OPTIONAL)->ParseAs(&P::m_pName))
      ->AddAttribute(
          ValueAttr(trees, C5XML_STRUCT_STYLEID, XPL_OCCUR_OPTIONAL, From12(), &P::m_nStyle));
  paragraph->AddChildElem(FragmentElem(trees));

  // Nested sections go into the same m_pComponents as paragraphs, so that list is mixed too.
  CXPLXMLElementParser* sub =
      ListElem<S>(trees, C5XML_STRUCT_SUBSECTION, XPL_OCCUR_ANY, kNotA11, &S::m_pComponents);
  LinkToParent<S, S>(sub);
  // Passing sub as its own child makes the node graph cyclic. Section > SubSection > SubSection
  // uses the section node once and this one twice. A recursive walk or delete along child links
  // would never end, and the paragraph node has two parents as well.
  ConstructSection(trees, sub, paragraph, sub);
  // A top-level section needs a node of its own: it is stored in the story's m_pSections, its
  // parent is a story, and its condition is kXPLAll instead of kNotA11.
  CXPLXMLElementParser* section =
      ListElem<S>(trees, C5XML_STRUCT_SECTION, XPL_OCCUR_ANY, kXPLAll, &T::m_pSections);
  LinkToParent<S, T>(section);
  ConstructSection(trees, section, paragraph, sub);
  story->AddChildElem(section);
  root->AddChildElem(story);
  return root;
}

// Builds the style table's tree: a root that must hold at least one piece style, each with
// optional text, background and margin parts and any number of fonts.
CXPLXMLElementParser* XPLBuildStyleTableTree(CXPLParserTrees& trees) {
  CXPLXMLElementParser* root = Elem(trees, C5XML_STYLE_ROOT, XPL_OCCUR_ONCE, kNotA11);
  if (root->IsNull()) return root;
  using S = CXPLPieceStyle;
  CXPLXMLElementParser* style = ListElem<S>(trees, C5XML_STYLE_PIECESTYLE, XPL_OCCUR_ONEORMORE,
                                            kXPLAll, &CXPLStyleTable::m_pStyles);
  LinkToParent<S, CXPLStyleTable>(style);
  PostParse(style, &S::PostParse);
  // The type attribute is the one item here whose condition names two versions, 11 and 12, along
  // with the mask, instead of using From11() or From12().
  const XPLWhere typeWhere{KTVF_MASK_ALL, KTVF_VERSION_11, KTVF_VERSION_12};
  // m_nID belongs to CXPLBaseUnit, so its member pointer has the base class type; Of<S> adapts it
  // to the style type the other attributes use. The ID is the one required attribute. The base
  // style is stored in m_nParent as read.
  style
      ->AddAttribute(
          ValueAttr(trees, C5XML_ID, XPL_OCCUR_ONCE, kXPLAll, Of<S>(&CXPLBaseUnit::m_nID)))
      ->AddAttribute(Attr(trees, C5XML_STRUCT_NAME, XPL_OCCUR_OPTIONAL)->ParseAs(&S::m_pName))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_PIECE_TYPE>>(
          trees, C5XML_STRUCT_TYPE, XPL_OCCUR_OPTIONAL, typeWhere, &S::m_nPieceType,
          XPLKeywords_XEK_PIECE_TYPE))
      ->AddAttribute(
          ValueAttr(trees, C5XML_STRUCT_BASE, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_nParent));

  using X = __XPL_PIECESTYLETEXT;
  CXPLXMLElementParser* text =
      ObjectElem(trees, C5XML_STYLE_TEXT, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_pText);
  // Style values are child elements with text, not attributes as in a piece. C5XML_STRUCT_ALIGN
  // therefore names an attribute there and an element here, and changing the constant affects both
  // trees.
  text->AddChildElem(ValueElem(trees, C5XML_STYLE_COLOR, XPL_OCCUR_OPTIONAL, kXPLAll, &X::m_color))
      ->AddChildElem(TextAs<CXPLKeywordDataWriter<XEK_PIECESTYLE_TEXTALIGN>>(
          trees, C5XML_STRUCT_ALIGN, XPL_OCCUR_OPTIONAL, kXPLAll, &X::m_nAlign,
          XPLKeywords_XEK_PIECESTYLE_TEXTALIGN))
      ->AddChildElem(
          ValueElem(trees, C5XML_STYLE_INDENT, XPL_OCCUR_OPTIONAL, kXPLAll, &X::m_dIndent))
      ->AddChildElem(
          ValueElem(trees, C5XML_STYLE_LINEGAP, XPL_OCCUR_OPTIONAL, kXPLAll, &X::m_dLineGap))
      ->AddChildElem(ValueElem(trees, C5XML_STYLE_PARASPACING, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &X::m_dParaSpacing));
  style->AddChildElem(text);

  using F = __XPL_PIECESTYLEFONT;
  // A style may list several fonts, hence a list and not a single object. Each font must give
  // name, size and encoding; style and weight may be missing.
  CXPLXMLElementParser* font =
      ListElem<F>(trees, C5XML_STYLE_FONT, XPL_OCCUR_ANY, kXPLAll, &S::m_pFonts);
  font->AddChildElem(ValueElem(trees, C5XML_STRUCT_NAME, XPL_OCCUR_ONCE, kXPLAll, &F::m_strFamily))
      ->AddChildElem(ValueElem(trees, C5XML_STYLE_SIZE, XPL_OCCUR_ONCE, kXPLAll, &F::m_dSize))
      ->AddChildElem(
          ValueElem(trees, C5XML_STYLE_ENCODING, XPL_OCCUR_ONCE, kXPLAll, &F::m_strEncoding))
      ->AddChildElem(TextAs<CXPLKeywordDataWriter<XEK_PIECESTYLE_FONTSTYLE>>(
          trees, C5XML_STYLE_STYLE, XPL_OCCUR_OPTIONAL, kXPLAll, &F::m_nStyle,
          XPLKeywords_XEK_PIECESTYLE_FONTSTYLE))
      ->AddChildElem(TextAs<CXPLKeywordDataWriter<XEK_PIECESTYLE_FONTWEIGHT>>(
          trees, C5XML_STYLE_WEIGHT, XPL_OCCUR_OPTIONAL, kXPLAll, &F::m_nWeight,
          XPLKeywords_XEK_PIECESTYLE_FONTWEIGHT));
  style->AddChildElem(font);

  using B = __XPL_PIECESTYLEBACKGROUND;
  CXPLXMLElementParser* background =
      ObjectElem(trees, C5XML_STYLE_BACKGROUND, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_pBackground);
  background
      ->AddChildElem(
          ValueElem(trees, C5XML_STYLE_BGCOLOR, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_color))
      ->AddChildElem(
          ValueElem(trees, C5XML_STYLE_BGIMAGE, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_image));
  style->AddChildElem(background);

  using M = __XPL_PIECESTYLEMARGIN;
  CXPLXMLElementParser* margin =
      ObjectElem(trees, C5XML_STYLE_MARGIN, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_pMargin);
  // Each side is optional by itself, so a margin element may set the left side alone and leave the
  // other three at their initial values.
  margin->AddChildElem(ValueElem(trees, C5XML_STYLE_LEFT, XPL_OCCUR_OPTIONAL, kXPLAll, &M::m_dLeft))
      ->AddChildElem(ValueElem(trees, C5XML_STYLE_RIGHT, XPL_OCCUR_OPTIONAL, kXPLAll, &M::m_dRight))
      ->AddChildElem(ValueElem(trees, C5XML_STYLE_TOP, XPL_OCCUR_OPTIONAL, kXPLAll, &M::m_dTop))
      ->AddChildElem(
          ValueElem(trees, C5XML_STYLE_BOTTOM, XPL_OCCUR_OPTIONAL, kXPLAll, &M::m_dBottom));
  style->AddChildElem(margin);
  root->AddChildElem(style);
  return root;
}
