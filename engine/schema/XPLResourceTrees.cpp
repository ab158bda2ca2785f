// The resource part's tree: its collections in document order and the units they hold, each
// registered with the resource by id. Colour spaces, draw parameters, fonts with their
// embedded data, clusters, functions and scripts come with their own nodes here; the graphic
// units and controls come from their own builders.
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLImageFileCluster.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGraphicUnits.h"
#include "engine/schema/CXPLGraphicUnitTrees.h"
#include "engine/schema/XPLSchemaTrees.h"

using namespace xpl_schema;

namespace {

using Coll = CXPLBaseUnitCollection;

/// A collection of the resource, made before its units and kept in document order.
CXPLXMLElementParser* CollectionElem(CXPLParserTrees& trees, const wchar_t* name,
                                     XPLWhere where) {
  // Each matching element makes a new collection and appends it to the single resource's list. Any
  // count is allowed, so a name that occurs twice gives two separate collections rather than one
  // merged one.
  CXPLXMLElementParser* coll =
      ListElem<Coll>(trees, name, XPL_OCCUR_ANY, where, &CXPLSingleResource::m_pCollections);
  // The hook is made only for a node that exists, since a null node has no use for it. The parent
  // is read as CXPLSingleResource and then passed on as CXPLResource, so both types must stay in
  // the template arguments for the pointer to convert properly.
  if (!coll->IsNull())
    coll->SetPreParseFunc(
        new CXPLParentFuncPtr<Coll, CXPLSingleResource, CXPLResource>(&Coll::PreParse));
  // May be a null node when the version or subset rules the collection out. Callers add children
  // to it unchecked, so what is returned must always be a node object and not a bare null pointer.
  return coll;
}

/// A unit T of a collection with its id: it takes the collection as parent before its
/// content and registers itself by its own post-parse hook.
template <typename T>
CXPLXMLElementParser* UnitElem(CXPLParserTrees& trees, const wchar_t* name, int occurrence,
                               XPLWhere where) {
  // T is stored through the collection's list of base units, so units of different kinds under one
  // collection share a single list in document order.
  CXPLXMLElementParser* unit = ListElem<T>(trees, name, occurrence, where, &Coll::m_pUnits);
  // A null unit gets neither hooks nor id, yet the builders below go on adding attributes and
  // children to it without a check of their own.
  if (unit->IsNull()) return unit;
  unit->SetPreParseFunc(new CXPLMemberFuncPtr<T, Coll>(&T::PreParse));
  // Registration waits for the post-parse hook because it goes by id, and the id attribute must
  // have been stored by then.
  unit->SetPostParseFunc(new CXPLMemberFuncPtr<T, Coll>(&T::PostParse));
  // The cast makes the owner type deduce as T, the class the factory creates. Without it the
  // writer would be built for CXPLBaseUnit and would read a pointer to a T as one to its base,
  // which fails if the base does not sit at the start of T.
  unit->AddAttribute(ValueAttr(trees, C5XML_ID, XPL_OCCUR_ONCE, kXPLAll,
                               static_cast<long T::*>(&CXPLBaseUnit::m_nID)));
  return unit;
}

// A colour space unit with its optional palette. The palette is a record inside the colour space,
// while the palette's colours are separate objects in the palette's own list.
CXPLXMLElementParser* ColorSpaceElem(CXPLParserTrees& trees) {
  using C = CXPLColorSpace;
  CXPLXMLElementParser* cs = UnitElem<C>(trees, C5XML_RES_COLORSPACE, XPL_OCCUR_ONEORMORE, kXPLAll);
  // The value is a keyword, not a number: the writer gets the keyword table and stores the
  // matching enum value straight into the member.
  cs->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_COLORSPACE_TYPE>>(
      trees, C5XML_RES_TYPE, XPL_OCCUR_ONCE, kXPLAll, &C::m_nType, XPLKeywords_DK_COLORSPACE_TYPE));
  cs->AddAttribute(ValueAttr(trees, C5XML_RES_BITSPERCOMPONENT, XPL_OCCUR_OPTIONAL, kXPLAll,
                             &C::m_nBitsPerComponent));
  cs->AddAttribute(Attr(trees, C5XML_RES_PROFILE, XPL_OCCUR_OPTIONAL)->ParseAs(&C::m_pProfile));
  CXPLXMLElementParser* palette =
      RecordElem(trees, C5XML_RES_PALETTE, XPL_OCCUR_OPTIONAL, kXPLAll, &C::m_palette);
  // Runs after the palette's count and colours have been read, and is handed the enclosing colour
  // space, so it can see all three together.
  if (!palette->IsNull())
    palette->SetPostParseFunc(
        new CXPLMemberFuncPtr<__XPL_PALETTE, C>(&__XPL_PALETTE::PostParse));
  palette->AddAttribute(ValueAttr(trees, C5XML_RES_PALETTECOUNT, XPL_OCCUR_ONCE, kXPLAll,
                                  &__XPL_PALETTE::m_nCount));
  // The list member belongs to the palette record, so this node must hang under the palette
  // element and not directly under the colour space.
  CXPLXMLElementParser* cv = ListElem<__DK_COLOR>(trees, C5XML_RES_CV, XPL_OCCUR_ONEORMORE,
                                                  kXPLAll, &__XPL_PALETTE::m_pColors);
  // ListElem installs only the factory and the member writer. Without this data writer each CV
  // would still add a colour to the list, but its text would never reach it.
  if (!cv->IsNull()) cv->SetDataWriter(new CXPLTextDataWriter<__DK_COLOR>());
  palette->AddChildElem(cv);
  cs->AddChildElem(palette);
  return cs;
}

// Apart from the relative reference, the properties are held through pointers, so one that the
// document leaves out stays distinguishable from one given with a default value.
CXPLXMLElementParser* DrawParamElem(CXPLParserTrees& trees) {
  using D = CXPLDrawParam;
  CXPLXMLElementParser* dp = UnitElem<D>(trees, C5XML_RES_DRAWPARAM, XPL_OCCUR_ONEORMORE, kXPLAll);
  dp->AddAttribute(
      ValueAttr(trees, C5XML_RES_RELATIVE, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_nRelative));
  dp->AddChildElem(OptionalTextElem(trees, C5XML_RES_COLORSPACE, XPL_OCCUR_OPTIONAL, kXPLAll,
                                    &D::m_pColorSpace))
      ->AddChildElem(NewColorDataParserTree(trees, C5XML_RES_FILLCOLOR, XPL_OCCUR_OPTIONAL,
                                            kXPLAll, &D::m_pFillColor))
      ->AddChildElem(NewColorDataParserTree(trees, C5XML_RES_STROKECOLOR, XPL_OCCUR_OPTIONAL,
                                            kXPLAll, &D::m_pStrokeColor))
      ->AddChildElem(
          OptionalTextElem(trees, C5XML_RES_WIDTH, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_pWidth));
  // OptionalTextElem would install the plain text writer, so the node is made as a bare object and
  // given the line style writer for its enum on the next line. The cap below follows the same
  // pattern with its own enum.
  CXPLXMLElementParser* join =
      ObjectElem(trees, C5XML_RES_JOIN, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_pJoin);
  if (!join->IsNull()) join->SetDataWriter(new CXPLLineStyleDataWriter<DK_LINEJOIN_TYPE>());
  dp->AddChildElem(join);
  dp->AddChildElem(
      OptionalTextElem(trees, C5XML_RES_DASH, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_pDash));
  CXPLXMLElementParser* cap =
      ObjectElem(trees, C5XML_RES_CAP, XPL_OCCUR_OPTIONAL, kXPLAll, &D::m_pCap);
  if (!cap->IsNull()) cap->SetDataWriter(new CXPLLineStyleDataWriter<DK_LINECAP_TYPE>());
  dp->AddChildElem(cap);
  // Exists from 1.2 on. For a 1.0 or 1.1 tree this is a null node, and the draw parameter simply
  // has no such child.
  dp->AddChildElem(OptionalTextElem(trees, C5XML_RES_MITERLIMIT, XPL_OCCUR_OPTIONAL, From12(),
                                    &D::m_pMiterLimit));
  return dp;
}

// The font unit with three optional parts: embedded data, width table and descriptor. Version and
// subset change both which nodes exist and how often they must occur.
CXPLXMLElementParser* FontElem(CXPLParserTrees& trees) {
  using F = CXPLFont;
  // At version 1.0 a Fonts collection needs at least one font; from 1.1 on it may hold none, for
  // example only embedded font clusters.
  const int occurrence =
      trees.Version() <= KTVF_VERSION_10 ? XPL_OCCUR_ONEORMORE : XPL_OCCUR_ANY;
  CXPLXMLElementParser* font = UnitElem<F>(trees, C5XML_RES_FONT, occurrence, kXPLAll);
  font->AddAttribute(
          ValueAttr(trees, C5XML_FONT_FONTNAME, XPL_OCCUR_ONCE, kXPLAll, &F::m_strFontName))
      ->AddAttribute(ValueAttr(trees, C5XML_FONT_FAMILYNAME, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &F::m_strFamilyName))
      ->AddAttribute(
          ValueAttr(trees, C5XML_FONT_ITALIC, XPL_OCCUR_OPTIONAL, kXPLAll, &F::m_nItalic))
      ->AddAttribute(
          ValueAttr(trees, C5XML_FONT_WEIGHT, XPL_OCCUR_OPTIONAL, kXPLAll, &F::m_nWeight))
      ->AddAttribute(ValueAttr(trees, C5XML_FONT_UNICODETEXT, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &F::m_bUnicodeText))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_FONT_ENCODING_TYPE>>(
          trees, C5XML_FONT_ENCODING, XPL_OCCUR_OPTIONAL, From11(), &F::m_nEncoding,
          XPLKeywords_DK_FONT_ENCODING_TYPE));

  // A font of the archival subset must carry its data.
  const int embedded = trees.Subset() == KTVF_SUBSET_A ? XPL_OCCUR_ONCE : XPL_OCCUR_OPTIONAL;
  using E = __XPL_EMBEDDEDFONTINFO;
  CXPLXMLElementParser* info =
      ObjectElem(trees, C5XML_FONT_EMBEDDEDFONT, embedded, kXPLAll, &F::m_pEmbeddedFont);
  using B = __XPL_EMBEDDEDFONTBASEINFO;
  // Required whenever embedded data is given. It repeats attribute names of the font itself but
  // writes them to the base record's own fields, so the two sets of values never overwrite each
  // other.
  CXPLXMLElementParser* base =
      RecordElem(trees, C5XML_FONT_BASE, XPL_OCCUR_ONCE, kXPLAll, &E::m_base);
  base->AddAttribute(
          ValueAttr(trees, C5XML_FONT_FONTNAME, XPL_OCCUR_ONCE, kXPLAll, &B::m_strFontName))
      ->AddAttribute(ValueAttr(trees, C5XML_FONT_FAMILYNAME, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &B::m_strFamilyName))
      ->AddAttribute(
          ValueAttr(trees, C5XML_FONT_ITALIC, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_nItalic))
      ->AddAttribute(
          ValueAttr(trees, C5XML_FONT_WEIGHT, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_nWeight));
  info->AddChildElem(base);
  info->AddChildElem(
      ValueElem(trees, C5XML_FONT_FONTFILE, XPL_OCCUR_OPTIONAL, kXPLAll, &E::m_strFontFile));
  using X = __XPL_EMBEDDEDFONTFILEEX;
  // A record held by value, so it is part of the embedded font object even when the element is
  // absent; no pointer tells whether it was given. Once the element is there, both of its
  // attributes are required.
  CXPLXMLElementParser* fileEx =
      RecordElem(trees, C5XML_FONT_FONTFILEEX, XPL_OCCUR_OPTIONAL, kXPLAll, &E::m_fileEx);
  fileEx->AddAttribute(
      ValueAttr(trees, C5XML_FONT_BASEREF, XPL_OCCUR_ONCE, kXPLAll, &X::m_nBaseRef));
  fileEx->AddAttribute(ValueAttr(trees, C5XML_FONT_INDEX, XPL_OCCUR_ONCE, kXPLAll, &X::m_nIndex));
  info->AddChildElem(fileEx);
  font->AddChildElem(info);

  using W = CXPLFontWidthTable;
  CXPLXMLElementParser* widths =
      ObjectElem(trees, C5XML_FONT_WIDTHTABLE, XPL_OCCUR_OPTIONAL, kXPLAll, &F::m_pWidthTable);
  // The parent link is set before parsing starts on the table, so the font is already reachable
  // when the post-parse hook on the next line runs, by which time the widths and vertical metrics
  // texts are stored.
  LinkToParent<W, F>(widths);
  PostParse(widths, &W::PostParse);
  widths->AddAttribute(ValueAttr(trees, C5XML_FONT_DEFAULTWIDTH, XPL_OCCUR_OPTIONAL, kXPLAll,
                                 &W::m_nDefaultWidth));
  widths->AddAttribute(Attr(trees, C5XML_FONT_DEFAULTVMETRICS, XPL_OCCUR_OPTIONAL)
                           ->ParseAs(&W::m_pDefaultVMetrics));
  widths->AddChildElem(OptionalTextElem(trees, C5XML_FONT_WIDTHS, XPL_OCCUR_OPTIONAL, kXPLAll,
                                        &W::m_pWidthsText));
  widths->AddChildElem(OptionalTextElem(trees, C5XML_FONT_VMETRICS, XPL_OCCUR_OPTIONAL, kXPLAll,
                                        &W::m_pVMetricsText));
  font->AddChildElem(widths);

  using D = XPL_FONTDESCRIPTOR;
  // Null before 1.1, which also drops the attributes added to it below.
  CXPLXMLElementParser* descriptor =
      ObjectElem(trees, C5XML_FONT_DESCRIPTOR, XPL_OCCUR_OPTIONAL, From11(), &F::m_pDescriptor);
  descriptor->AddAttribute(
      ValueAttr(trees, C5XML_FONT_FIXEDPITCH, XPL_OCCUR_ONCE, kXPLAll, &D::m_bFixedPitch));
  descriptor->AddAttribute(
      ValueAttr(trees, C5XML_FONT_SERIF, XPL_OCCUR_ONCE, kXPLAll, &D::m_bSerif));
  // Two version limits stack here: at 1.0 there is no descriptor, at 1.1 it has only the fixed
  // pitch and serif flags, and from 1.2 on it may also carry this one.
  descriptor->AddAttribute(
      ValueAttr(trees, C5XML_FONT_ITALIC, XPL_OCCUR_OPTIONAL, From12(), &D::m_bItalic));
  font->AddChildElem(descriptor);
  return font;
}

// Made for every version and subset; the limit to the full subset comes from the Functions
// collection that XPLBuildResourceTree puts it in.
CXPLXMLElementParser* FunctionElem(CXPLParserTrees& trees) {
  using F = CXPLFunction;
  CXPLXMLElementParser* fn = UnitElem<F>(trees, C5XML_RES_FUNCTION, XPL_OCCUR_ONEORMORE, kXPLAll);
  fn->AddAttribute(ValueAttr(trees, C5XML_FUNC_NAME, XPL_OCCUR_ONCE, kXPLAll, &F::m_strName));
  fn->AddChildElem(OptionalTextElem(trees, C5XML_FUNC_INOUTARGS, XPL_OCCUR_OPTIONAL, kXPLAll,
                                    &F::m_pDomain));
  fn->AddChildElem(OptionalTextElem(trees, C5XML_FUNC_LOCALVARS, XPL_OCCUR_OPTIONAL, kXPLAll,
                                    &F::m_pLocalVars));
  // Each Expression element adds one array to the ranges, so three of them give three entries in
  // document order. At least one is required.
  CXPLXMLElementParser* expression =
      ListElem<DK_ARRAY>(trees, C5XML_FUNC_EXPRESSION, XPL_OCCUR_ONEORMORE, kXPLAll, &F::m_pRanges);
  if (!expression->IsNull()) expression->SetDataWriter(new CXPLTextDataWriter<DK_ARRAY>());
  fn->AddChildElem(expression);
  return fn;
}

CXPLXMLElementParser* ScriptElem(CXPLParserTrees& trees) {
  using S = CXPLScript;
  CXPLXMLElementParser* script = UnitElem<S>(trees, C5XML_RES_SCRIPT, XPL_OCCUR_ONEORMORE, kXPLAll);
  script->AddAttribute(AttrAs<CXPLKeywordDataWriter<XEK_SCRIPTLANGUAGE_TYPE>>(
      trees, C5XML_SCRIPT_LANGUAGETYPE, XPL_OCCUR_ONCE, kXPLAll, &S::m_nLanguage,
      XPLKeywords_XEK_SCRIPTLANGUAGE_TYPE));
  // Each include is filled in a temporary carrier and then copied into the script's list of
  // values. Two elements with ids 5 and 7 leave two records, 5 then 7; only the ids are stored,
  // with no lookup here.
  CXPLXMLElementParser* include =
      RecordListElem(trees, C5XML_SCRIPT_INCLUDE, XPL_OCCUR_ANY, kXPLAll, &S::m_pIncludes);
  include->AddAttribute(ValueAttr(trees, C5XML_SCRIPT_REFID, XPL_OCCUR_ONCE, kXPLAll,
                                  &__XEK_SCRIPTINCLUDE::m_nScriptID));
  script->AddChildElem(include);
  script->AddChildElem(ValueElem(trees, C5XML_SCRIPT_CODE, XPL_OCCUR_ONCE, kXPLAll, &S::m_strCode));
  return script;
}

// T must be a unit class with PreParse and PostParse hooks that take the collection, and must have
// a base location member.
template <typename T>
CXPLXMLElementParser* ClusterElem(CXPLParserTrees& trees, const wchar_t* name) {
  CXPLXMLElementParser* cluster = UnitElem<T>(trees, name, XPL_OCCUR_ANY, kXPLAll);
  cluster->AddAttribute(ValueAttr(trees, C5XML_BASELOC, XPL_OCCUR_ONCE, kXPLAll,
                                  &T::m_strBaseLoc));
  return cluster;
}

}  // namespace

// Builds each collection with its unit nodes and hangs it under the root. The variable c is
// reused, so a collection must be added to the root before c is assigned again, or it is lost from
// the tree.
CXPLXMLElementParser* XPLBuildResourceTree(CXPLParserTrees& trees) {
  using R = CXPLSingleResource;
  const XPLWhere full{KTVF_MASK_FULL, KTVF_VERSION_10, KTVF_VERSION_NEVER};
  const int fontOrImage =
      trees.Version() <= KTVF_VERSION_10 ? XPL_OCCUR_ONEORMORE : XPL_OCCUR_ANY;
  // No factory is installed on the root, while its attribute and the collections write into a
  // CXPLSingleResource, so the object parsed at the root must be of that class.
  CXPLXMLElementParser* root = Elem(trees, C5XML_RES_ROOT, XPL_OCCUR_ONCE);
  root->AddAttribute(ValueAttr(trees, C5XML_BASELOC, XPL_OCCUR_ONCE, kXPLAll, &R::m_strBaseLoc));

  CXPLXMLElementParser* c = CollectionElem(trees, C5XML_RES_COLORSPACES, kXPLAll);
  c->AddChildElem(ColorSpaceElem(trees));
  root->AddChildElem(c);
  c = CollectionElem(trees, C5XML_RES_DRAWPARAMS, kXPLAll);
  c->AddChildElem(DrawParamElem(trees));
  root->AddChildElem(c);
  c = CollectionElem(trees, C5XML_RES_FONTS, kXPLAll);
  // Clusters and fonts go into the same unit list, so their mixed order in the document is kept.
  c->AddChildElem(ClusterElem<CXPLEmbeddedFontCluster>(trees, C5XML_RES_EMBEDDEDFONTCLUSTER));
  c->AddChildElem(FontElem(trees));
  root->AddChildElem(c);
  c = CollectionElem(trees, C5XML_RES_TEXTS, kXPLAll);
  c->AddChildElem(NewTextParserTree(trees));
  root->AddChildElem(c);
  c = CollectionElem(trees, C5XML_RES_PATHS, kXPLAll);
  c->AddChildElem(NewPathParserTree(trees));
  root->AddChildElem(c);
  c = CollectionElem(trees, C5XML_RES_IMAGES, kXPLAll);
  c->AddChildElem(ClusterElem<CXPLImageFileCluster>(trees, C5XML_RES_IMAGEFILECLUSTER));
  CXPLXMLElementParser* image = NewImageParserTree(trees, C5XML_UNIT_IMAGE, fontOrImage);
  // The shared image builder is given only a name and an occurrence, so the class to create and
  // the list that receives it are set here. The guard keeps the plug-ins from being allocated for
  // a null node.
  if (!image->IsNull()) {
    image->SetFactory(new CXPLNewObjectFactory<CXPLImage>());
    image->SetMemberWriter(
        new CXPLBaseVectorDataWriter<Coll, CXPLBaseUnit, CXPLImage>(&Coll::m_pUnits));
  }
  c->AddChildElem(image);
  root->AddChildElem(c);
  c = CollectionElem(trees, C5XML_RES_SHADINGS, kXPLAll);
  c->AddChildElem(NewAxialShadingParserTree(trees));
  c->AddChildElem(NewRadialShadingParserTree(trees));
  c->AddChildElem(NewTriShadingParserTree(trees));
  root->AddChildElem(c);
  c = CollectionElem(trees, C5XML_RES_PATTERNS, kXPLAll);
  c->AddChildElem(NewPatternParserTree(trees));
  root->AddChildElem(c);
  c = CollectionElem(trees, C5XML_RES_MEDIA, kXPLNotA);
  c->AddChildElem(NewAudioParserTree(trees));
  c->AddChildElem(NewVideoParserTree(trees));
  root->AddChildElem(c);
  // Both conditions must hold: version 1.1 or later and a subset other than the archival one.
  // Otherwise the table tree is added to a null collection.
  c = CollectionElem(trees, C5XML_RES_TABLES, From11(KTVF_MASK_NOT_A));
  c->AddChildElem(NewTableParserTree(trees));
  root->AddChildElem(c);
  c = CollectionElem(trees, C5XML_RES_COMPOSITEGRAPHICUNITS, kXPLAll);
  c->AddChildElem(NewCompositeGraphicUnitParserTree(trees));
  root->AddChildElem(c);
  // The controls builder returns the collection it was given, null or not, so its result can go
  // straight to the root.
  root->AddChildElem(ConstructControlsParserTree(
      trees, CollectionElem(trees, C5XML_RES_CONTROLS, From11(KTVF_MASK_FULL))));
  c = CollectionElem(trees, C5XML_RES_FUNCTIONS, full);
  c->AddChildElem(FunctionElem(trees));
  root->AddChildElem(c);
  // The version and subset limits for scripts sit on the collection alone, as for functions, but
  // start at 1.2 instead of 1.0.
  c = CollectionElem(trees, C5XML_RES_SCRIPTS, From12(KTVF_MASK_FULL));
  c->AddChildElem(ScriptElem(trees));
  root->AddChildElem(c);
  return root;
}
