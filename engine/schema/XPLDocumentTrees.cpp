// The document part's tree: common data, the recursive page tree, outlines, the locations of
// the parts it names, actions and extensions; and the page area shared with the page part.
// The page set and outline entry nodes hold themselves, so nesting is as deep as a document
// goes (the handler bounds it).
#include "engine/interactive/CXPLActions.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/schema/XPLSchemaTrees.h"

using namespace xpl_schema;

// The caller makes the area node and so decides where the record is stored; this function only
// adds the boxes. The same pointer comes back, null included, which lets CommonDataTree nest the
// call in its own chain.
CXPLXMLElementParser* ConstructPageAreaParserTree(CXPLParserTrees& trees,
                                                  CXPLXMLElementParser* area) {
  if (!area || area->IsNull()) return area;
  using A = __XPL_PAGEAREA;
  // The content box is required below version 12 and optional from there on: an area without one
  // breaks the occurrence rule at version 11 but not at version 12. Readers of m_pContentBox must
  // allow for its absence.
  const int content = trees.Version() >= KTVF_VERSION_12 ? XPL_OCCUR_OPTIONAL : XPL_OCCUR_ONCE;
  area->AddChildElem(OptionalTextElem(trees, C5XML_AREA_PHYSICALBOX, XPL_OCCUR_ONCE, kXPLAll,
                                      &A::m_pPhysicalBox))
      ->AddChildElem(OptionalTextElem(trees, C5XML_AREA_APPLICATIONBOX, XPL_OCCUR_ONCE, kXPLAll,
                                      &A::m_pApplicationBox))
      ->AddChildElem(
          OptionalTextElem(trees, C5XML_AREA_CONTENTBOX, content, kXPLAll, &A::m_pContentBox))
      ->AddChildElem(OptionalTextElem(trees, C5XML_AREA_BLEEDBOX, XPL_OCCUR_OPTIONAL, kXPLAll,
                                      &A::m_pBleedBox));
  return area;
}

namespace {

/// "Actions" of an owner O: a new list linked to its owner. Its items come with the shared
/// action node.
template <typename O>
CXPLXMLElementParser* ActionsElem(CXPLParserTrees& trees, XPLWhere where) {
  // O needs an m_pActions member holding a CXPLActions. The owner's limit comes in as where:
  // outline entries take actions in all subsets, the document itself not in subset A.
  CXPLXMLElementParser* actions =
      ObjectElem(trees, C5XML_DOC_ACTIONS, XPL_OCCUR_OPTIONAL, where, &O::m_pActions);
  LinkToParent<CXPLActions, O>(actions);
  return ConstructActionsParserTree(trees, actions);
}

CXPLXMLElementParser* CommonDataTree(CXPLParserTrees& trees) {
  using C = XPL_DOCCOMMONDATA;
  CXPLXMLElementParser* common = ObjectElem(trees, C5XML_DOC_COMMONDATA, XPL_OCCUR_ONCE,
                                            kXPLAll, &CXPLDocument::m_pCommonData);
  // The page area is a record held inside the common data, hence RecordElem, and its boxes come
  // from the builder shared with the page part. Public resources may repeat, each adding to the
  // same list.
  common->AddChildElem(ValueElem(trees, C5XML_DOC_DEFAULTUNIT, XPL_OCCUR_OPTIONAL, kXPLAll,
                                 &C::m_dDefaultUnit))
      ->AddChildElem(
          ValueElem(trees, C5XML_DOC_MAXUNITID, XPL_OCCUR_ONCE, kXPLAll, &C::m_nMaxUnitID))
      ->AddChildElem(ConstructPageAreaParserTree(
          trees, RecordElem(trees, C5XML_DOC_PAGEAREA, XPL_OCCUR_ONCE, kXPLAll, &C::m_area)))
      ->AddChildElem(
          ValueListElem(trees, C5XML_DOC_PUBLICRES, XPL_OCCUR_ANY, kXPLAll, &C::m_pPublicRes));

  using T = CXPLTemplatePage;
  // The version limit sits on the element, so its attributes need none of their own and use
  // kXPLAll.
  CXPLXMLElementParser* page = ListElem<T>(trees, C5XML_DOC_TEMPLATEPAGE, XPL_OCCUR_ANY,
                                           From11(), &C::m_pTemplatePages);
  // Only the ID, location, name and stacking order are read. The template's content lies in the
  // part at the base location, which this tree does not enter.
  page->AddAttribute(ValueAttr(trees, C5XML_ID, XPL_OCCUR_ONCE, kXPLAll, &T::m_nID))
      ->AddAttribute(ValueAttr(trees, C5XML_BASELOC, XPL_OCCUR_ONCE, kXPLAll, &T::m_strBaseLoc))
      ->AddAttribute(
          ValueAttr(trees, C5XML_DOC_TEMPLATENAME, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_strName))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_TEMPLATEPAGEZORDER_TYPE>>(
          trees, C5XML_DOC_ZORDERTYPE, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_nZOrder,
          XPLKeywords_XEK_TEMPLATEPAGEZORDER_TYPE));
  common->AddChildElem(page);
  common->AddChildElem(
      ValueElem(trees, C5XML_DOC_DEFAULTCS, XPL_OCCUR_OPTIONAL, kXPLAll, &C::m_nDefaultCS));

  using R = XPL_PREFERREDREADINGMODE;
  // Reading modes apply from version 12 and not in subset A. The default type and the type of each
  // listed mode use the same keyword table, so a new keyword there reaches both.
  CXPLXMLElementParser* modes =
      ObjectElem(trees, C5XML_DOC_PREFERREDREADINGMODE, XPL_OCCUR_OPTIONAL,
                 From12(KTVF_MASK_NOT_A), &C::m_pReadingModes);
  modes->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_READINGMODE_TYPE>>(
      trees, C5XML_DOC_DEFAULTTYPE, XPL_OCCUR_ONCE, kXPLAll, &R::m_nDefaultType,
      XPLKeywords_XEK_READINGMODE_TYPE));
  // Any number of modes may occur, none included, so a default type can stand with an empty list.
  // Nothing here checks that the default is among the modes listed.
  CXPLXMLElementParser* mode =
      RecordListElem(trees, C5XML_DOC_READINGMODE, XPL_OCCUR_ANY, kXPLAll, &R::m_pModes);
  mode->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_SCREENSIZE>>(
      trees, C5XML_DOC_SCREENSIZE, XPL_OCCUR_ONCE, kXPLAll, &XEK_READINGMODE::m_nScreenSize,
      XPLKeywords_XEK_SCREENSIZE));
  mode->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_READINGMODE_TYPE>>(
      trees, C5XML_DOC_READINGTYPE, XPL_OCCUR_ONCE, kXPLAll, &XEK_READINGMODE::m_nType,
      XPLKeywords_XEK_READINGMODE_TYPE));
  modes->AddChildElem(mode);
  common->AddChildElem(modes);
  return common;
}

/// The content of every page set, the nested set being the element itself.
CXPLXMLElementParser* ConstructPageSetParserTree(CXPLParserTrees& trees,
                                                 CXPLXMLElementParser* set) {
  if (set->IsNull()) return set;
  using S = CXPLPageSet;
  PostParse(set, &S::PostParse);
  set->AddAttribute(ValueAttr(trees, C5XML_DOC_COUNT, XPL_OCCUR_ONCE, kXPLAll, &S::m_nCount));
  CXPLXMLAttributeParser* templates = Attr(trees, C5XML_DOC_TEMPLATE, XPL_OCCUR_OPTIONAL,
                                           From11());
  set->AddAttribute(templates->ParseAs(&S::m_pTemplates));
  // Pages and nested sets go into the same list, m_pNodes, so code that walks a set must tell the
  // two kinds apart.
  CXPLXMLElementParser* page =
      ListElem<CXPLPageLeaf>(trees, C5XML_DOC_PAGE, XPL_OCCUR_ANY, kXPLAll, &S::m_pNodes);
  page->AddAttribute(ValueAttr(trees, C5XML_ID, XPL_OCCUR_ONCE, kXPLAll, &CXPLPageLeaf::m_nID))
      ->AddAttribute(ValueAttr(trees, C5XML_BASELOC, XPL_OCCUR_ONCE, kXPLAll,
                               &CXPLPageLeaf::m_strBaseLoc));
  set->AddChildElem(page);
  // The nested set: the same node, stored into the enclosing set's list.
  CXPLXMLElementParser* nested =
      ListElem<S>(trees, C5XML_DOC_PAGESET, XPL_OCCUR_ANY, kXPLAll, &S::m_pNodes);
  // The hook, count and templates are repeated because this is a second node: the outermost set is
  // stored in CXPLPages::m_pPageSet, a nested one in its parent's m_pNodes. A change to the
  // attributes of one must be made to the other as well.
  PostParse(nested, &S::PostParse);
  nested->AddAttribute(ValueAttr(trees, C5XML_DOC_COUNT, XPL_OCCUR_ONCE, kXPLAll, &S::m_nCount));
  CXPLXMLAttributeParser* nestedTemplates =
      Attr(trees, C5XML_DOC_TEMPLATE, XPL_OCCUR_OPTIONAL, From11());
  nested->AddAttribute(nestedTemplates->ParseAs(&S::m_pTemplates));
  // The page node can hang under both set nodes, since the parent object is a CXPLPageSet in
  // either case.
  nested->AddChildElem(page);
  // This closes a loop in the node graph. Sets three levels deep are read by set, nested and
  // nested again. Code that walks the nodes through their children must remember where it has
  // been, or it will never finish.
  nested->AddChildElem(nested);
  set->AddChildElem(nested);
  return set;
}

CXPLXMLElementParser* PagesTree(CXPLParserTrees& trees) {
  using P = CXPLPages;
  CXPLXMLElementParser* pages =
      ObjectElem(trees, C5XML_DOC_PAGES, XPL_OCCUR_ONCE, kXPLAll, &CXPLDocument::m_pPages);
  PostParse(pages, &P::PostParse);
  CXPLXMLElementParser* sections = ObjectElem(trees, C5XML_DOC_PAGESECTIONS, XPL_OCCUR_OPTIONAL,
                                              From11(KTVF_MASK_NOT_A), &P::m_pSections);
  using Q = __XPL_PAGESECTION;
  // The sections element is optional, but once present it must hold at least one section.
  CXPLXMLElementParser* section = RecordListElem(trees, C5XML_DOC_PAGESECTION,
                                                 XPL_OCCUR_ONEORMORE, kXPLAll,
                                                 &CXPLPageSections::m_pSections);
  // The first and last sequence numbers are both required; the starting page number, style, prefix
  // and suffix may be missing. The bounds are stored as given, and their order or overlap is not
  // compared here.
  section
      ->AddAttribute(
          ValueAttr(trees, C5XML_DOC_SECTIONTITLE, XPL_OCCUR_ONCE, kXPLAll, &Q::m_strTitle))
      ->AddAttribute(
          ValueAttr(trees, C5XML_DOC_PAGESEQBEGIN, XPL_OCCUR_ONCE, kXPLAll, &Q::m_nFirstSeq))
      ->AddAttribute(
          ValueAttr(trees, C5XML_DOC_PAGESEQEND, XPL_OCCUR_ONCE, kXPLAll, &Q::m_nLastSeq))
      ->AddAttribute(ValueAttr(trees, C5XML_DOC_PAGENUMBEGIN, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &Q::m_nFirstNumber))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_PAGESECTION_NUMBERSTYLE_TYPE>>(
          trees, C5XML_DOC_NUMBERSTYLE, XPL_OCCUR_OPTIONAL, kXPLAll, &Q::m_nNumberStyle,
          XPLKeywords_DK_PAGESECTION_NUMBERSTYLE_TYPE))
      ->AddAttribute(
          ValueAttr(trees, C5XML_DOC_PREFIX, XPL_OCCUR_OPTIONAL, kXPLAll, &Q::m_strPrefix))
      ->AddAttribute(
          ValueAttr(trees, C5XML_DOC_SUFFIX, XPL_OCCUR_OPTIONAL, kXPLAll, &Q::m_strSuffix));
  sections->AddChildElem(section);
  pages->AddChildElem(sections);
  pages->AddChildElem(ConstructPageSetParserTree(
      trees, ObjectElem(trees, C5XML_DOC_PAGESET, XPL_OCCUR_ONCE, kXPLAll, &P::m_pPageSet)));
  return pages;
}

/// The content of an outline entry under a parent P (the outline root or an entry).
template <typename P>
void ConstructOutlineElem(CXPLParserTrees& trees, CXPLXMLElementParser* elem) {
  if (elem->IsNull()) return;
  using E = CXPLOutlineElem;
  // The last version is the first one left out: version 10 reads text color and style, version 11
  // does not.
  const XPLWhere before11{KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_11};
  // P must be the real type of the enclosing object, the root for top entries and an entry for
  // nested ones. One node therefore cannot serve both levels, and OutlinesTree calls this once for
  // each.
  LinkToParent<E, P>(elem);
  PostParse(elem, &E::PostParse);
  elem->AddAttribute(
      ValueAttr(trees, C5XML_DOC_OUTLINETITLE, XPL_OCCUR_ONCE, kXPLAll, &E::m_strTitle));
  elem->AddAttribute(Attr(trees, C5XML_DOC_COUNT, XPL_OCCUR_OPTIONAL));  // read and ignored
  elem->AddAttribute(
      ValueAttr(trees, C5XML_DOC_EXPANDED, XPL_OCCUR_OPTIONAL, kXPLAll, &E::m_bExpanded));
  elem->AddChildElem(NewColorDataParserTree(trees, C5XML_DOC_TEXTCOLOR, XPL_OCCUR_OPTIONAL,
                                            before11, &E::m_pColorData));
  elem->AddChildElem(OptionalTextElem(trees, C5XML_DOC_TEXTSTYLE, XPL_OCCUR_OPTIONAL, before11,
                                      &E::m_pStyleText));
  // Entries may have actions in subset A as well, but the shared action node then leaves them only
  // the go-to operation.
  elem->AddChildElem(ActionsElem<E>(trees, kXPLAll));
}

CXPLXMLElementParser* OutlinesTree(CXPLParserTrees& trees) {
  using E = CXPLOutlineElem;
  CXPLXMLElementParser* outlines = ObjectElem(trees, C5XML_DOC_OUTLINES, XPL_OCCUR_OPTIONAL,
                                              kXPLAll, &CXPLDocument::m_pOutlines);
  LinkToParent<CXPLOutlines, CXPLDocument>(outlines);
  // Top entries go into the root's own list, the root read as what it was created as.
  std::vector<std::unique_ptr<E>> CXPLOutlines::*children = &CXPLOutlines::m_pChildren;
  // Passing the typed variable makes the parent type CXPLOutlines. If the member is inherited,
  // writing &CXPLOutlines::m_pChildren in the call would deduce the base class that declares it
  // instead. An outline must have at least one top entry.
  CXPLXMLElementParser* top =
      ListElem<E>(trees, C5XML_DOC_OUTLINEELEM, XPL_OCCUR_ONEORMORE, kXPLAll, children);
  ConstructOutlineElem<CXPLOutlines>(trees, top);
  // An entry may have no children, hence any number here, where the root needs at least one.
  CXPLXMLElementParser* nested =
      ListElem<E>(trees, C5XML_DOC_OUTLINEELEM, XPL_OCCUR_ANY, kXPLAll, &E::m_pChildren);
  ConstructOutlineElem<E>(trees, nested);
  // Nested entries loop back to themselves, so a third level uses the same node as the second. The
  // top node must not be its own child, because it stores into the root's list and links to the
  // root.
  nested->AddChildElem(nested);
  top->AddChildElem(nested);
  outlines->AddChildElem(top);
  return outlines;
}

CXPLXMLElementParser* ExtensionTree(CXPLParserTrees& trees) {
  CXPLXMLElementParser* extension = ObjectElem(trees, C5XML_DOC_EXTENSION, XPL_OCCUR_OPTIONAL,
                                               kXPLNotA, &CXPLDocument::m_pExtension);
  LinkToParent<XPL_EXTENSION, CXPLDocument>(extension);
  using X = CXPLExtensionPart;
  CXPLXMLElementParser* part =
      ListElem<X>(trees, C5XML_DOC_EXTPART, XPL_OCCUR_ANY, kXPLNotA, &XPL_EXTENSION::m_pParts);
  // With the link above, a part leads back to its extension, and the extension to the document.
  LinkToParent<X, XPL_EXTENSION>(part);
  // The author and company may be missing. The ID, name and version are required, as is the data
  // element below.
  part->AddAttribute(
          ValueAttr(trees, C5XML_DOC_PARTID, XPL_OCCUR_ONCE, kXPLAll, &X::m_strPartID))
      ->AddAttribute(
          ValueAttr(trees, C5XML_DOC_PARTNAME, XPL_OCCUR_ONCE, kXPLAll, &X::m_strName))
      ->AddAttribute(
          ValueAttr(trees, C5XML_DOC_PARTVERSION, XPL_OCCUR_ONCE, kXPLAll, &X::m_strVersion))
      ->AddAttribute(
          ValueAttr(trees, C5XML_DOC_PARTAUTHOR, XPL_OCCUR_OPTIONAL, kXPLAll, &X::m_strAuthor))
      ->AddAttribute(ValueAttr(trees, C5XML_DOC_PARTCOMPANY, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &X::m_strCompany));
  part->AddChildElem(ValueElem(trees, C5XML_DOC_PARTDATA, XPL_OCCUR_ONCE, kXPLAll, &X::m_data));
  extension->AddChildElem(part);
  return extension;
}

}  // namespace

// The root gets no factory here. Its children store into members of CXPLDocument, so the object
// being read at this level must already be the document.
CXPLXMLElementParser* XPLBuildDocumentTree(CXPLParserTrees& trees) {
  using D = CXPLDocument;
  CXPLXMLElementParser* root = Elem(trees, C5XML_DOC_ROOT, XPL_OCCUR_ONCE);
  PostParse(root, &D::PostParse);
  root->AddChildElem(CommonDataTree(trees));
  root->AddChildElem(PagesTree(trees));
  root->AddChildElem(OutlinesTree(trees));
  // Forms, structure and custom tags are kept only as location strings; the parts they name are
  // not opened by this tree.
  root->AddChildElem(ValueElem(trees, C5XML_DOC_FORMS, XPL_OCCUR_OPTIONAL,
                               From11(KTVF_MASK_FULL), &D::m_strFormsLoc));
  root->AddChildElem(ActionsElem<D>(trees, kXPLNotA));
  // Subset M must name a structure root, while elsewhere it is optional. The limit on the element
  // still applies: it exists from version 11 and not in subset A. At version 12, a missing one
  // breaks the rule in subset M but not in the full subset.
  const int structure = trees.Subset() == KTVF_SUBSET_M ? XPL_OCCUR_ONCE : XPL_OCCUR_OPTIONAL;
  root->AddChildElem(ValueElem(trees, C5XML_DOC_STRUCTUREROOT, structure,
                               From11(KTVF_MASK_NOT_A), &D::m_strStructureLoc));
  // Custom tags belong to the full subset alone, from version 10 with no last version.
  root->AddChildElem(ValueElem(trees, C5XML_DOC_CUSTOMTAGS, XPL_OCCUR_OPTIONAL,
                               {KTVF_MASK_FULL, KTVF_VERSION_10, KTVF_VERSION_NEVER},
                               &D::m_strCustomTagsLoc));
  root->AddChildElem(ExtensionTree(trees));
  return root;
}
