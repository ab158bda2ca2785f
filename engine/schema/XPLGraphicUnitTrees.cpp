// The graphic units' own nodes, after the common ones: texts with their mixed-content runs,
// paths in element form, images, shadings, patterns, audio and video, tables and composite
// units. Every content a unit holds (pattern cell, table, table cell, composite unit) shares
// the page's one layer node, so it accepts exactly what a page accepts.
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGraphicUnits.h"
#include "engine/schema/CXPLGraphicUnitTrees.h"
#include "engine/schema/XPLPathTrees.h"
#include "engine/schema/XPLSchemaTrees.h"

using namespace xpl_schema;

namespace {

using Coll = CXPLBaseUnitCollection;
// Used for nodes that exist in the full subset alone, from 1.0 and without a deprecation version.
// Both uses are function references: on shadings and on composite units.
constexpr XPLWhere kFull{KTVF_MASK_FULL, KTVF_VERSION_10, KTVF_VERSION_NEVER};

// Most units keep the default and are open to all subsets and versions. Audio, video and tables
// pass a narrower range, and then the returned node can be null.
template <typename T>
CXPLXMLElementParser* UnitInColl(CXPLParserTrees& trees, const wchar_t* name,
                                 XPLWhere where = kXPLAll) {
  // Unpacks the XPLWhere into the three arguments the shared builder takes, in the order mask,
  // minimum version, deprecation version.
  return NewGraphicUnitInCollParserTree<T>(trees, name, where.mask, where.minimum,
                                           where.deprecatedFrom);
}

/// The shading nodes after the common ones.
template <typename T>
CXPLXMLElementParser* NewShadingParserTree(CXPLParserTrees& trees, const wchar_t* name) {
  // No null check follows, as the callers check or add to the result themselves; the calls below
  // therefore count on a null node accepting children.
  CXPLXMLElementParser* shd = UnitInColl<T>(trees, name);
  // The colour space is required on each shading kind, while the function is optional and limited
  // to the full subset. Both members belong to CXPLShading, hence Of<T>.
  shd->AddChildElem(ValueElem(trees, C5XML_SHD_COLORSPACE, XPL_OCCUR_ONCE, kXPLAll,
                              Of<T>(&CXPLShading::m_nColorSpace)))
      ->AddChildElem(ValueElem(trees, C5XML_SHD_FUNCTION, XPL_OCCUR_OPTIONAL, kFull,
                               Of<T>(&CXPLShading::m_nFunction)));
  return shd;
}

/// "MapType" and "MapUnit" of a shading T.
template <typename T>
void AddShadingMap(CXPLParserTrees& trees, CXPLXMLElementParser* shd) {
  // Called for axial and radial shadings; the triangle shading has no map. The members are named
  // through T, so a further shading can use this if it offers m_nMapType and m_dMapUnit.
  shd->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_SHADINGMAP_TYPE>>(
                        trees, C5XML_SHD_MAPTYPE, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_nMapType,
                        XPLKeywords_DK_SHADINGMAP_TYPE))
      ->AddAttribute(
          ValueAttr(trees, C5XML_SHD_MAPUNIT, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_dMapUnit));
}

/// A grid rectangle with its position, owned by O.
template <typename O>
CXPLXMLElementParser* GridRectExElem(CXPLParserTrees& trees, const wchar_t* name,
                                     std::unique_ptr<__XEK_TABLEGRIDRECTEX> O::*member) {
  using R = __XEK_TABLEGRIDRECTEX;
  // The rectangle is optional, but once written it has to be complete, since its four attributes
  // are required.
  CXPLXMLElementParser* rect = ObjectElem(trees, name, XPL_OCCUR_OPTIONAL, kXPLAll, member);
  // Width and height count grid columns and rows, not lengths. A rectangle with width 3, height 1,
  // x 2 and y 0 gives m_nColumnSpan 3, m_nRowSpan 1, m_nColumn 2 and m_nRow 0.
  rect->AddAttribute(ValueAttr(trees, C5XML_WIDTH, XPL_OCCUR_ONCE, kXPLAll, &R::m_nColumnSpan))
      ->AddAttribute(ValueAttr(trees, C5XML_HEIGHT, XPL_OCCUR_ONCE, kXPLAll, &R::m_nRowSpan))
      ->AddAttribute(ValueAttr(trees, C5XML_TABLE_X, XPL_OCCUR_ONCE, kXPLAll, &R::m_nColumn))
      ->AddAttribute(ValueAttr(trees, C5XML_TABLE_Y, XPL_OCCUR_ONCE, kXPLAll, &R::m_nRow));
  return rect;
}

/// A run's "x": the value and that it was given, since a run without one continues where the
/// previous run ended.
class CXPLTextCodeXDataWriter : public CXPLDataWriter {
 public:
  // The target is the whole run, not the address of m_dX, because two fields must change together.
  // That works only with CXPLSelfFactory on the same attribute, which hands the run over as the
  // target; with another factory the cast below would be wrong.
  long WriteData(void* target, __DK_VARIANT value) override {
    if (!target) return DKR_INVALIDARG;
    auto* code = static_cast<XPL_TEXTCODE*>(target);
    // The number is converted by the ordinary double writer, so x follows the same text rules as a
    // plain numeric attribute.
    long rc = CXPLTextDataWriter<double>().WriteData(&code->m_dX, value);
    // The flag is set after a successful write, so a value that fails to convert returns its error
    // code and leaves m_bHasX as it was. An x of 0 sets the flag too, which is how a run placed at
    // 0 differs from one with no x, even though m_dX may be 0 in both.
    if (rc == 0) code->m_bHasX = true;
    return rc;
  }
};

/// The node fills its parent object itself.
class CXPLSelfFactory : public CXPLObjectFactory {
 public:
  // Returns the parent itself, so the attribute's data writer works directly on the object that
  // the enclosing element created.
  void* Create(void* parent) override { return parent; }
  // Release and CleanUp do nothing because the object belongs to the enclosing element's node.
  // Deleting it here would destroy the run while it is still being filled.
  void Release(void*& target) override { (void)target; }
  void CleanUp(void*& target) override { (void)target; }
};

}  // namespace

// Builds the text node from the outside in: its attributes, then the glyph transforms, then the
// runs. Transforms and runs go to separate lists, and a transform refers to characters by position
// and count.
CXPLXMLElementParser* NewTextParserTree(CXPLParserTrees& trees) {
  using T = CXPLText;
  CXPLXMLElementParser* text = UnitInColl<T>(trees, C5XML_UNIT_TEXT);
  // The run set-up further down calls setters such as SetPreParseFunc without a check, so a null
  // text node has to leave here.
  if (text->IsNull()) return text;
  // Font and size are required. The horizontal scale exists from 1.1 on; in a 1.0 tree it has no
  // node. The two directions have their own writer type and, unlike keyword attributes, pass no
  // keyword table.
  text->AddAttribute(ValueAttr(trees, C5XML_TEXT_FONT, XPL_OCCUR_ONCE, kXPLAll, &T::m_nFont))
      ->AddAttribute(ValueAttr(trees, C5XML_TEXT_SIZE, XPL_OCCUR_ONCE, kXPLAll, &T::m_dSize))
      ->AddAttribute(ValueAttr(trees, C5XML_STROKE, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_bStroke))
      ->AddAttribute(ValueAttr(trees, C5XML_FILL, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_bFill))
      ->AddAttribute(
          ValueAttr(trees, C5XML_TEXT_HSCALE, XPL_OCCUR_OPTIONAL, From11(), &T::m_dHScale))
      ->AddAttribute(AttrAs<CXPLDirectionDataWriter<DK_READ_DIRECT>>(
          trees, C5XML_TEXT_READDIRECTION, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_nReadDirection))
      ->AddAttribute(AttrAs<CXPLDirectionDataWriter<DK_CHAR_DIRECT>>(
          trees, C5XML_TEXT_CHARDIRECTION, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_nCharDirection));

  using G = __XPL_CGTRANSFORM;
  // Transforms may be missing. They are appended to m_pTransforms in file order, and this code
  // does not sort them by code position.
  CXPLXMLElementParser* transform =
      ListElem<G>(trees, C5XML_TEXT_CGTRANSFORM, XPL_OCCUR_ANY, kXPLAll, &T::m_pTransforms);
  // Just the position is required. The two counts may be left out, so their fields then keep the
  // initial values of __XPL_CGTRANSFORM.
  transform
      ->AddAttribute(
          ValueAttr(trees, C5XML_TEXT_CODEPOSITION, XPL_OCCUR_ONCE, kXPLAll, &G::m_nCodePosition))
      ->AddAttribute(
          ValueAttr(trees, C5XML_TEXT_CODECOUNT, XPL_OCCUR_OPTIONAL, kXPLAll, &G::m_nCodeCount))
      ->AddAttribute(
          ValueAttr(trees, C5XML_TEXT_GLYPHCOUNT, XPL_OCCUR_OPTIONAL, kXPLAll, &G::m_nGlyphCount));
  transform->AddChildElem(
      OptionalTextElem(trees, C5XML_TEXT_GLYPHS, XPL_OCCUR_OPTIONAL, kXPLAll, &G::m_pGlyphs));
  // Unlike the single optional glyph string above, this element may repeat, and each occurrence
  // adds one DK_ARRAY to m_pGlyphList.
  CXPLXMLElementParser* advanced = ListElem<DK_ARRAY>(trees, C5XML_TEXT_ADVANCEDPOSITION,
                                                      XPL_OCCUR_ANY, kXPLAll, &G::m_pGlyphList);
  // The list entry is itself the value, so the element's text is written to the whole DK_ARRAY and
  // not to a member of it. The check is needed because SetDataWriter is called on the node
  // directly.
  if (!advanced->IsNull()) advanced->SetDataWriter(new CXPLTextDataWriter<DK_ARRAY>());
  transform->AddChildElem(advanced);
  text->AddChildElem(transform);

  // A run's text pieces and kerning entries go to one list in document order.
  using C = XPL_TEXTCODE;
  // A text needs at least one run, so a text element holding nothing but transforms is refused by
  // the schema.
  CXPLXMLElementParser* code =
      ListElem<C>(trees, C5XML_TEXT_TEXTCODE, XPL_OCCUR_ONEORMORE, kXPLAll, &T::m_pTextCodes);
  // Both hooks name CXPLText as the parent type, which lets a run work with the text it belongs
  // to. Runs depend on it because one without an x takes its place from its predecessor.
  code->SetPreParseFunc(new CXPLMemberFuncPtr<C, T>(&C::PreParse));
  code->SetPostParseFunc(new CXPLMemberFuncPtr<C, T>(&C::PostParse));
  // Built by hand where the other numbers use ValueAttr, since ValueAttr addresses one member and
  // x has to set the value and its flag.
  CXPLXMLAttributeParser* x = Attr(trees, C5XML_TEXT_X, XPL_OCCUR_OPTIONAL);
  if (!x->IsNull()) {
    // The factory and the writer belong together: the factory passes on the run, and the writer
    // casts its target to that run. Replacing one without the other breaks the cast.
    x->SetFactory(new CXPLSelfFactory());
    x->SetDataWriter(new CXPLTextCodeXDataWriter());
  }
  // Y has no given flag, so a missing y cannot be told from one equal to the initial value by
  // looking at m_dY. The character distances go to a pointer member through ParseAs, unlike the
  // plain spacing values.
  code->AddAttribute(x)
      ->AddAttribute(ValueAttr(trees, C5XML_TEXT_Y, XPL_OCCUR_OPTIONAL, kXPLAll, &C::m_dY))
      ->AddAttribute(
          Attr(trees, C5XML_TEXT_CHARDISTANCE, XPL_OCCUR_OPTIONAL)->ParseAs(&C::m_pCharDistance))
      ->AddAttribute(
          ValueAttr(trees, C5XML_TEXT_CHARSPACE, XPL_OCCUR_OPTIONAL, kXPLAll, &C::m_dCharSpace))
      ->AddAttribute(
          ValueAttr(trees, C5XML_TEXT_WORDSPACE, XPL_OCCUR_OPTIONAL, kXPLAll, &C::m_dWordSpace));
  // The archival subset dropped the decorations in 1.1.
  if (!(trees.Subset() == KTVF_SUBSET_A && trees.Version() >= KTVF_VERSION_11)) {
    // Subset A at 1.0 still gets underline and delete line, and so does another subset at 1.2;
    // subset A at 1.1 or later gets neither. Without these nodes the attributes are unknown to the
    // tree rather than read and ignored.
    code->AddAttribute(
            ValueAttr(trees, C5XML_TEXT_UNDERLINE, XPL_OCCUR_OPTIONAL, kXPLAll, &C::m_bUnderLine))
        ->AddAttribute(ValueAttr(trees, C5XML_TEXT_DELETELINE, XPL_OCCUR_OPTIONAL, kXPLAll,
                                 &C::m_bDeleteLine));
  }
  // Kerning elements exist from 1.2. Their text becomes a KerningContent entry in m_pContents, the
  // same vector the text pieces use.
  code->AddChildElem(Elem(trees, C5XML_TEXT_KERNING, XPL_OCCUR_ANY, From12())
                         ->ParseTextAsVector<C::KerningContent>(&C::m_pContents));
  // Sharing the vector is what keeps the mixed order. Characters AB, a kerning element and then CD
  // give three entries: a TextContent, a KerningContent and a TextContent. Two separate lists
  // would lose where the kerning falls.
  code->AddTextNode(trees.NewText(KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_NEVER)
                        ->ParseAsVector<C::TextContent>(&C::m_pContents));
  text->AddChildElem(code);
  return text;
}

// A path can come as one abbreviated string or as a series of elements. The string goes to
// m_pAbbreviatedData and the elements to m_pPathData, so code that uses a path has two places to
// look.
CXPLXMLElementParser* NewPathParserTree(CXPLParserTrees& trees) {
  using P = CXPLPath;
  CXPLXMLElementParser* path = UnitInColl<P>(trees, C5XML_UNIT_PATH);
  if (path->IsNull()) return path;
  path->AddAttribute(ValueAttr(trees, C5XML_STROKE, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_bStroke))
      ->AddAttribute(ValueAttr(trees, C5XML_FILL, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_bFill))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_FILLRULE_TYPE>>(
          trees, C5XML_PATH_RULE, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_nFillRule,
          XPLKeywords_DK_FILLRULE_TYPE));
  // Known from 1.1 on, so a 1.0 tree reads paths in element form alone. The string and the
  // elements are both optional here, and the tree does not choose between them.
  path->AddChildElem(OptionalTextElem(trees, C5XML_PATH_ABBREVIATEDDATA, XPL_OCCUR_OPTIONAL,
                                      From11(), &P::m_pAbbreviatedData));
  // The segment kinds built here all append to m_pPathData. One shared list keeps the drawing
  // order across kinds: start, current, close gives three entries in that order.
  CXPLXMLElementParser* start =
      ListElem<CXPLPathStartData>(trees, C5XML_PATH_START, XPL_OCCUR_ANY, kXPLAll, &P::m_pPathData);
  // The start entry takes its text as a whole, through a writer for CXPLPathStartData. The current
  // point, close and rectangle entries below write theirs to a single member.
  if (!start->IsNull()) start->SetDataWriter(new CXPLTextDataWriter<CXPLPathStartData>());
  path->AddChildElem(start);
  path->AddChildElem(ListTextElem<CXPLPathCurrentData>(trees, C5XML_PATH_CURRENT, XPL_OCCUR_ANY,
                                                       kXPLAll, &P::m_pPathData,
                                                       &CXPLPathCurrentData::m_point));
  // Passes the path node itself, so the segments added there become its direct children beside the
  // ones built here.
  ConstructPathSegmentsParserTree<P>(trees, path, false);
  // The close flag is read from the element's text, so the element's presence and its value are
  // two things: code has to look at m_bClose and not just at the entry's type.
  path->AddChildElem(ListTextElem<CXPLPathCloseData>(trees, C5XML_PATH_CLOSE, XPL_OCCUR_ANY,
                                                     kXPLAll, &P::m_pPathData,
                                                     &CXPLPathCloseData::m_bClose));
  // Rectangles and ellipses are admitted from 1.2 on. In an older tree these nodes are null, yet
  // they are still passed to AddChildElem, which therefore has to accept a null child.
  path->AddChildElem(ListTextElem<CXPLPathRectData>(trees, C5XML_PATH_RECT, XPL_OCCUR_ANY, From12(),
                                                    &P::m_pPathData, &CXPLPathRectData::m_box));
  using E = CXPLPathEllipseData;
  CXPLXMLElementParser* ellipse =
      ListElem<E>(trees, C5XML_PATH_ELLIPSE, XPL_OCCUR_ANY, From12(), &P::m_pPathData);
  // The ellipse uses attributes where the other kinds use text. It is given by one radius, stored
  // in m_dRadiusX, and an optional eccentricity; no second radius is read, so code that needs it
  // must derive it.
  ellipse->AddAttribute(ValueAttr(trees, C5XML_PATH_CENTER, XPL_OCCUR_ONCE, kXPLAll, &E::m_center))
      ->AddAttribute(ValueAttr(trees, C5XML_PATH_RADIUS, XPL_OCCUR_ONCE, kXPLAll, &E::m_dRadiusX))
      ->AddAttribute(ValueAttr(trees, C5XML_PATH_ECCENTRICITY, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &E::m_dEccentricity))
      ->AddAttribute(ValueAttr(trees, C5XML_PATH_ANGLE, XPL_OCCUR_OPTIONAL, kXPLAll, &E::m_dAngle));
  path->AddChildElem(ellipse);
  return path;
}

// Name and occurrence are parameters, unlike for the other units, so an image node can be built
// under another element name or as a required or optional child of a different parent.
CXPLXMLElementParser* NewImageParserTree(CXPLParserTrees& trees, const wchar_t* name,
                                         int occurrence) {
  using I = CXPLImage;
  // The variant outside the collection is used, and no factory or member writer is set here.
  // RadioElem sets both by hand after the same call, so a caller placing an image somewhere new
  // has to see to its storage.
  CXPLXMLElementParser* image = NewGraphicUnitParserTree<I>(trees, name, occurrence, KTVF_MASK_ALL,
                                                            KTVF_VERSION_10, KTVF_VERSION_NEVER);
  if (image->IsNull()) return image;
  // Both hooks take the parent as a CXPLBaseUnitCollection. An image hung under another kind of
  // parent needs hooks of its own.
  image->SetPreParseFunc(new CXPLMemberFuncPtr<I, Coll>(&I::PreParse));
  image->SetPostParseFunc(new CXPLMemberFuncPtr<I, Coll>(&I::PostParse));
  // Neither size pair is required, and the tree does not demand that width and height come
  // together. A file may give just one of the four.
  image->AddAttribute(ValueAttr(trees, C5XML_WIDTH, XPL_OCCUR_OPTIONAL, kXPLAll, &I::m_dWidth))
      ->AddAttribute(ValueAttr(trees, C5XML_HEIGHT, XPL_OCCUR_OPTIONAL, kXPLAll, &I::m_dHeight))
      ->AddAttribute(
          ValueAttr(trees, C5XML_UNITWIDTH, XPL_OCCUR_OPTIONAL, kXPLAll, &I::m_dUnitWidth))
      ->AddAttribute(
          ValueAttr(trees, C5XML_UNITHEIGHT, XPL_OCCUR_OPTIONAL, kXPLAll, &I::m_dUnitHeight));
  image->AddChildElem(OptionalTextElem(trees, C5XML_SUBSTITUTION, XPL_OCCUR_OPTIONAL, kXPLAll,
                                       &I::m_pSubstitution));

  // Either form of the data fills the one slot; a second replaces the first.
  using D = __CPX_IMAGEDATA;
  // The data record is a direct member of the image and must appear exactly once. Its two child
  // forms are both optional, so an empty data element passes the tree and sets no m_pData.
  CXPLXMLElementParser* data =
      RecordElem(trees, C5XML_IMAGE_DATA, XPL_OCCUR_ONCE, kXPLAll, &I::m_data);
  using F = CXPLImageFileData;
  CXPLXMLElementParser* file = Elem(trees, C5XML_IMAGE_IMAGEFILE, XPL_OCCUR_OPTIONAL);
  // Elem makes a bare node without storage, so three parts are set by hand, and they need a real
  // node.
  if (!file->IsNull()) {
    file->SetFactory(new CXPLNewObjectFactory<F>());
    // The element's text goes to m_file of the new CXPLImageFileData, not to the object as a
    // whole.
    file->SetDataWriter(new CXPLMemberTextDataWriter<F, CXPLContainerFile>(&F::m_file));
    // The slot is typed as the base CXPLImageData, while the factory makes an F. This writer takes
    // both types so that the derived object can be stored through the base pointer; the next form
    // uses the same slot with its own type.
    file->SetMemberWriter(new CXPLBaseMemberVarDataWriter<D, CXPLImageData, F>(&D::m_pData));
  }
  data->AddChildElem(file);
  using X = CXPLTinyImageData;
  CXPLXMLElementParser* fileEx = Elem(trees, C5XML_IMAGE_IMAGEFILEEX, XPL_OCCUR_OPTIONAL);
  // No data writer is set, because this form carries its content in attributes and has no text to
  // store.
  if (!fileEx->IsNull()) {
    fileEx->SetFactory(new CXPLNewObjectFactory<X>());
    fileEx->SetMemberWriter(new CXPLBaseMemberVarDataWriter<D, CXPLImageData, X>(&D::m_pData));
  }
  // The data is named by a base reference and an index instead of a file, and the three attributes
  // are required. This chain stands outside the check above, so it relies on a null node accepting
  // attributes.
  fileEx
      ->AddAttribute(ValueAttr(trees, C5XML_IMAGE_BASEREF, XPL_OCCUR_ONCE, kXPLAll, &X::m_nBaseRef))
      ->AddAttribute(ValueAttr(trees, C5XML_IMAGE_INDEX, XPL_OCCUR_ONCE, kXPLAll, &X::m_nIndex))
      ->AddAttribute(
          ValueAttr(trees, C5XML_IMAGE_COLORSPACE, XPL_OCCUR_ONCE, kXPLAll, &X::m_nColorSpace));
  data->AddChildElem(fileEx);
  // The data record is attached after both of its forms, so the branch is complete by the time the
  // image receives it.
  image->AddChildElem(data);
  return image;
}

CXPLXMLElementParser* NewAxialShadingParserTree(CXPLParserTrees& trees) {
  using S = CXPLAxialShd;
  CXPLXMLElementParser* shd = NewShadingParserTree<S>(trees, C5XML_UNIT_AXIALSHD);
  // NewShadingParserTree may hand back a null node, and this check spares the rest of the build in
  // that case.
  if (shd->IsNull()) return shd;
  AddShadingMap<S>(trees, shd);
  // The extension is read as the number of the enum value, not as a keyword, so no table is
  // passed. The radial shading uses the same attribute name for a yes/no flag on its ellipses; the
  // two must not be mixed up.
  shd->AddAttribute(AttrAs<CXPLIntEnumDataWriter<DK_SHADINGEXTEND_TYPE>>(
                        trees, C5XML_SHD_EXTEND, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_nExtend))
      ->AddAttribute(
          ValueAttr(trees, C5XML_SHD_STARTPOINT, XPL_OCCUR_ONCE, kXPLAll, &S::m_startPoint))
      ->AddAttribute(ValueAttr(trees, C5XML_SHD_ENDPOINT, XPL_OCCUR_ONCE, kXPLAll, &S::m_endPoint));
  // Both end colours are required and held by pointer, so a valid axial shading has its two
  // colours and its two points.
  shd->AddChildElem(NewColorDataParserTree(trees, C5XML_SHD_STARTCOLOR, XPL_OCCUR_ONCE, kXPLAll,
                                           &S::m_pStartColor))
      ->AddChildElem(NewColorDataParserTree(trees, C5XML_SHD_ENDCOLOR, XPL_OCCUR_ONCE, kXPLAll,
                                            &S::m_pEndColor));
  return shd;
}

CXPLXMLElementParser* NewRadialShadingParserTree(CXPLParserTrees& trees) {
  using S = CXPLRadialShd;
  CXPLXMLElementParser* shd = NewShadingParserTree<S>(trees, C5XML_UNIT_RADIALSHD);
  if (shd->IsNull()) return shd;
  AddShadingMap<S>(trees, shd);
  // Eccentricity and angle are set once for the shading, and the ellipses carry just centre and
  // radius. Ellipses within one shading therefore share shape and tilt.
  shd->AddAttribute(
         ValueAttr(trees, C5XML_SHD_ECCENTRICITY, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_dEccentricity))
      ->AddAttribute(ValueAttr(trees, C5XML_SHD_ANGLE, XPL_OCCUR_OPTIONAL, kXPLAll, &S::m_dAngle));
  using E = __XPL_SHDELLIPSE;
  // Ellipses are collected in file order. The occurrence sets no minimum, so m_pEllipses can be
  // empty after a successful parse and a renderer has to allow for that.
  CXPLXMLElementParser* ellipse =
      ListElem<E>(trees, C5XML_SHD_ELLIPSE, XPL_OCCUR_ANY, kXPLAll, &S::m_pEllipses);
  ellipse->AddAttribute(ValueAttr(trees, C5XML_SHD_CENTER, XPL_OCCUR_ONCE, kXPLAll, &E::m_center))
      ->AddAttribute(ValueAttr(trees, C5XML_SHD_RADIUS, XPL_OCCUR_ONCE, kXPLAll, &E::m_dRadius))
      ->AddAttribute(
          ValueAttr(trees, C5XML_SHD_EXTEND, XPL_OCCUR_OPTIONAL, kXPLAll, &E::m_bExtend));
  // The colour is a required child of the ellipse, not an attribute, because a colour has parts of
  // its own.
  ellipse->AddChildElem(
      NewColorDataParserTree(trees, C5XML_SHD_COLOR, XPL_OCCUR_ONCE, kXPLAll, &E::m_pColor));
  shd->AddChildElem(ellipse);
  return shd;
}

// Has no map attributes and no null check: each call below goes to a node that either exists or is
// counted on to ignore what it is given.
CXPLXMLElementParser* NewTriShadingParserTree(CXPLParserTrees& trees) {
  using S = CXPLTriShd;
  CXPLXMLElementParser* shd = NewShadingParserTree<S>(trees, C5XML_UNIT_TRISHD);
  using P = __XPL_SHDPOINT;
  // Points are kept in file order in m_pPoints. The tree does not limit their number, so code that
  // forms triangles from them has to check the count itself.
  CXPLXMLElementParser* point =
      ListElem<P>(trees, C5XML_SHD_POINT, XPL_OCCUR_ANY, kXPLAll, &S::m_pPoints);
  // Position and colour are both required, so no point reaches m_pPoints from a valid file without
  // a colour to blend.
  point->AddAttribute(ValueAttr(trees, C5XML_SHD_POS, XPL_OCCUR_ONCE, kXPLAll, &P::m_point));
  point->AddChildElem(
      NewColorDataParserTree(trees, C5XML_SHD_COLOR, XPL_OCCUR_ONCE, kXPLAll, &P::m_pColor));
  shd->AddChildElem(point);
  return shd;
}

CXPLXMLElementParser* NewPatternParserTree(CXPLParserTrees& trees) {
  using P = CXPLPattern;
  CXPLXMLElementParser* pattern = UnitInColl<P>(trees, C5XML_UNIT_PATTERN);
  if (pattern->IsNull()) return pattern;
  // The two steps are pointer members read through ParseAs, so a step left out can be told from a
  // step of 0. Width and height are required plain values.
  pattern->AddAttribute(ValueAttr(trees, C5XML_WIDTH, XPL_OCCUR_ONCE, kXPLAll, &P::m_dWidth))
      ->AddAttribute(ValueAttr(trees, C5XML_HEIGHT, XPL_OCCUR_ONCE, kXPLAll, &P::m_dHeight))
      ->AddAttribute(
          ValueAttr(trees, C5XML_PAT_VIEWPORTORG, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_startPoint))
      ->AddAttribute(Attr(trees, C5XML_PAT_XSTEP, XPL_OCCUR_OPTIONAL)->ParseAs(&P::m_pXStep))
      ->AddAttribute(Attr(trees, C5XML_PAT_YSTEP, XPL_OCCUR_OPTIONAL)->ParseAs(&P::m_pYStep))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_REFLECTMETHOD_TYPE>>(
          trees, C5XML_PAT_REFLECTMETHOD, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_nReflectMethod,
          XPLKeywords_DK_REFLECTMETHOD_TYPE));
  using C = CXPLPatternCellContent;
  // NewContentParserTree supplies the layer nodes common to contents, and the node it returns is
  // then extended. The cell must be present exactly once.
  CXPLXMLElementParser* cell =
      NewContentParserTree(trees, C5XML_PAT_CELLCONTENT, XPL_OCCUR_ONCE, &P::m_pCellContent);
  // The cell size is written on the content element and not on the pattern, so it goes to
  // CXPLPatternCellContent. It is separate from the pattern's own width and height, and both pairs
  // are required.
  cell->AddAttribute(
          ValueAttr(trees, C5XML_PAT_CELLWIDTH, XPL_OCCUR_ONCE, kXPLAll, &C::m_dCellWidth))
      ->AddAttribute(
          ValueAttr(trees, C5XML_PAT_CELLHEIGHT, XPL_OCCUR_ONCE, kXPLAll, &C::m_dCellHeight));
  pattern->AddChildElem(cell);
  return pattern;
}

CXPLXMLElementParser* NewAudioParserTree(CXPLParserTrees& trees) {
  using A = CXPLAudio;
  // Excluded from subset A. There the node is null and the next line returns it before the
  // attributes are built.
  CXPLXMLElementParser* audio = UnitInColl<A>(trees, C5XML_UNIT_AUDIO, kXPLNotA);
  if (audio->IsNull()) return audio;
  // The media type is required, but only where it exists: a 1.1 tree has no node for it, and a 1.2
  // tree demands it. Title, type and file are members of CXPLMedia, shared with video, hence
  // Of<A>.
  audio
      ->AddAttribute(ValueAttr(trees, C5XML_MEDIA_TYPE, XPL_OCCUR_ONCE, From12(),
                               Of<A>(&CXPLMedia::m_strMimeType)))
      ->AddAttribute(AttrAs<CXPLKeywordDataWriter<DK_AUDIOICON_TYPE>>(
          trees, C5XML_AUDIO_ICONTYPE, XPL_OCCUR_ONCE, kXPLAll, &A::m_nIcon,
          XPLKeywords_DK_AUDIOICON_TYPE))
      ->AddAttribute(ValueAttr(trees, C5XML_MEDIA_TITLE, XPL_OCCUR_OPTIONAL, kXPLAll,
                               Of<A>(&CXPLMedia::m_strTitle)))
      ->AddAttribute(
          Attr(trees, C5XML_AUDIO_CUSTOMFACE, XPL_OCCUR_OPTIONAL)->ParseAs(&A::m_pCustomFace))
      ->AddAttribute(ValueAttr(trees, C5XML_UNITWIDTH, XPL_OCCUR_OPTIONAL, From11(), &A::m_dWidth))
      ->AddAttribute(
          ValueAttr(trees, C5XML_UNITHEIGHT, XPL_OCCUR_OPTIONAL, From11(), &A::m_dHeight));
  // The file is required in each version that has the unit, unlike the type, which depends on the
  // version.
  audio->AddChildElem(
      ValueElem(trees, C5XML_MEDIA_FILE, XPL_OCCUR_ONCE, kXPLAll, Of<A>(&CXPLMedia::m_file)));
  return audio;
}

CXPLXMLElementParser* NewVideoParserTree(CXPLParserTrees& trees) {
  using V = CXPLVideo;
  // Same range as audio: closed to subset A, open to the others from 1.0.
  CXPLXMLElementParser* video = UnitInColl<V>(trees, C5XML_UNIT_VIDEO, kXPLNotA);
  if (video->IsNull()) return video;
  // There are two size pairs. Width and height fill the pixel fields, while the unit width and
  // unit height fill m_dWidth and m_dHeight and exist from 1.1 on. In a 1.0 tree the second pair
  // has no nodes, so those fields stay unset.
  video
      ->AddAttribute(ValueAttr(trees, C5XML_MEDIA_TYPE, XPL_OCCUR_ONCE, From12(),
                               Of<V>(&CXPLMedia::m_strMimeType)))
      ->AddAttribute(ValueAttr(trees, C5XML_MEDIA_TITLE, XPL_OCCUR_OPTIONAL, kXPLAll,
                               Of<V>(&CXPLMedia::m_strTitle)))
      ->AddAttribute(ValueAttr(trees, C5XML_WIDTH, XPL_OCCUR_OPTIONAL, kXPLAll, &V::m_nPixelWidth))
      ->AddAttribute(
          ValueAttr(trees, C5XML_HEIGHT, XPL_OCCUR_OPTIONAL, kXPLAll, &V::m_nPixelHeight))
      ->AddAttribute(ValueAttr(trees, C5XML_UNITWIDTH, XPL_OCCUR_OPTIONAL, From11(), &V::m_dWidth))
      ->AddAttribute(
          ValueAttr(trees, C5XML_UNITHEIGHT, XPL_OCCUR_OPTIONAL, From11(), &V::m_dHeight))
      ->AddAttribute(
          ValueAttr(trees, C5XML_VIDEO_ROTATE, XPL_OCCUR_OPTIONAL, kXPLAll, &V::m_nRotate));
  video->AddChildElem(
      ValueElem(trees, C5XML_MEDIA_FILE, XPL_OCCUR_ONCE, kXPLAll, Of<V>(&CXPLMedia::m_file)));
  using P = __XPL_VIDEO_POSTER;
  // Poster image and local flag are both optional, so a poster object may exist without naming an
  // image.
  CXPLXMLElementParser* poster =
      ObjectElem(trees, C5XML_VIDEO_POSTER, XPL_OCCUR_OPTIONAL, kXPLAll, &V::m_pPoster);
  poster
      ->AddChildElem(ValueElem(trees, C5XML_VIDEO_IMAGE, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_nImage))
      ->AddChildElem(
          ValueElem(trees, C5XML_VIDEO_LOCAL, XPL_OCCUR_OPTIONAL, kXPLAll, &P::m_bLocal));
  video->AddChildElem(poster);
  using B = __XPL_VIDEO_BORDER;
  // Style, colour space and colour are optional children, and the style and colour are pointers.
  // The border's presence therefore does not guarantee that any of them is set.
  CXPLXMLElementParser* border =
      ObjectElem(trees, C5XML_VIDEO_BORDER, XPL_OCCUR_OPTIONAL, kXPLAll, &V::m_pBorder);
  border
      ->AddChildElem(
          OptionalTextElem(trees, C5XML_VIDEO_BS, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_pStyle))
      ->AddChildElem(
          ValueElem(trees, C5XML_VIDEO_BCS, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_nColorSpace))
      ->AddChildElem(
          NewColorDataParserTree(trees, C5XML_VIDEO_BC, XPL_OCCUR_OPTIONAL, kXPLAll, &B::m_pColor));
  video->AddChildElem(border);
  return video;
}

CXPLXMLElementParser* NewTableParserTree(CXPLParserTrees& trees) {
  using T = CXPLTable;
  // Tables need both conditions: version 1.1 or later and a subset other than A. A 1.0 tree and an
  // archival tree of whichever version get a null node.
  CXPLXMLElementParser* table = UnitInColl<T>(trees, C5XML_UNIT_TABLE, From11(KTVF_MASK_NOT_A));
  if (table->IsNull()) return table;
  // The grid counts are required and the grid groups are optional arrays. The tree does not
  // compare an array's length with its count; code that pairs them has to.
  table->AddAttribute(ValueAttr(trees, C5XML_WIDTH, XPL_OCCUR_ONCE, kXPLAll, &T::m_dWidth))
      ->AddAttribute(ValueAttr(trees, C5XML_HEIGHT, XPL_OCCUR_ONCE, kXPLAll, &T::m_dHeight))
      ->AddAttribute(ValueAttr(trees, C5XML_TABLE_GRIDV, XPL_OCCUR_ONCE, kXPLAll, &T::m_nGridV))
      ->AddAttribute(ValueAttr(trees, C5XML_TABLE_GRIDH, XPL_OCCUR_ONCE, kXPLAll, &T::m_nGridH))
      ->AddAttribute(
          Attr(trees, C5XML_TABLE_GRIDVGROUP, XPL_OCCUR_OPTIONAL)->ParseAs(&T::m_pGridVGroup))
      ->AddAttribute(
          Attr(trees, C5XML_TABLE_GRIDHGROUP, XPL_OCCUR_OPTIONAL)->ParseAs(&T::m_pGridHGroup));
  table
      ->AddChildElem(
          ValueElem(trees, C5XML_TABLE_TITLE, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_strTitle))
      ->AddChildElem(ValueElem(trees, C5XML_TABLE_DESCRIPTION, XPL_OCCUR_OPTIONAL, kXPLAll,
                               &T::m_strDescription));
  using I = __XPL_TABLEINFO;
  // The four marked areas use the same node shape and differ in name and member. Each can be
  // missing on its own, and the info element may even be empty.
  CXPLXMLElementParser* info =
      ObjectElem(trees, C5XML_TABLE_TABLEINFO, XPL_OCCUR_OPTIONAL, kXPLAll, &T::m_pInfo);
  info->AddChildElem(GridRectExElem(trees, C5XML_TABLE_HEADER, &I::m_pHeader))
      ->AddChildElem(GridRectExElem(trees, C5XML_TABLE_FOOTER, &I::m_pFooter))
      ->AddChildElem(GridRectExElem(trees, C5XML_TABLE_FIRSTCOL, &I::m_pFirstCol))
      ->AddChildElem(GridRectExElem(trees, C5XML_TABLE_LASTCOL, &I::m_pLastCol));
  table->AddChildElem(info);
  // The table has a content of its own besides those of its cells. The same element name is used
  // for both, and the parent node tells them apart.
  table->AddChildElem(
      NewContentParserTree(trees, C5XML_TABLE_CONTENT, XPL_OCCUR_ONCE, &T::m_pContent));

  using R = CXPLTableRow;
  // Rows and cells are both one or more, so the smallest table accepted has one row with one cell.
  CXPLXMLElementParser* row =
      ListElem<R>(trees, C5XML_TABLE_ROW, XPL_OCCUR_ONEORMORE, kXPLAll, &T::m_pRows);
  // Rows link to the table and cells to their row, so a cell can reach the table in two steps.
  LinkToParent<R, T>(row);
  // The starting grid line is required while the row number is optional, so a row's place has to
  // be taken from m_nStartGridH and not from m_nRowNum.
  row->AddAttribute(
         ValueAttr(trees, C5XML_TABLE_ROWNUM, XPL_OCCUR_OPTIONAL, kXPLAll, &R::m_nRowNum))
      ->AddAttribute(
          ValueAttr(trees, C5XML_TABLE_MAXHEIGHT, XPL_OCCUR_OPTIONAL, kXPLAll, &R::m_nHeight))
      ->AddAttribute(
          ValueAttr(trees, C5XML_TABLE_STARTGRIDH, XPL_OCCUR_ONCE, kXPLAll, &R::m_nStartGridH));
  using C = CXPLTableCell;
  CXPLXMLElementParser* cell =
      ListElem<C>(trees, C5XML_TABLE_CELL, XPL_OCCUR_ONEORMORE, kXPLAll, &R::m_pCells);
  LinkToParent<C, R>(cell);
  // The class attribute is stored in m_strName, and the starting vertical grid line in m_nColumn.
  // With the row's m_nStartGridH this gives the cell's place in the grid.
  cell->AddAttribute(
          ValueAttr(trees, C5XML_TABLE_CLASS, XPL_OCCUR_OPTIONAL, kXPLAll, &C::m_strName))
      ->AddAttribute(
          ValueAttr(trees, C5XML_TABLE_STARTGRIDV, XPL_OCCUR_ONCE, kXPLAll, &C::m_nColumn));
  using S = __XPL_TABLECELLSPANS;
  // The spans object is optional, so m_pSpans may be null for a cell. Once the element is there,
  // its plain span is required.
  CXPLXMLElementParser* spans =
      ObjectElem(trees, C5XML_TABLE_SPANS, XPL_OCCUR_OPTIONAL, kXPLAll, &C::m_pSpans);
  using G = __XEK_TABLEGRIDRECT;
  CXPLXMLElementParser* span =
      RecordElem(trees, C5XML_TABLE_SPAN, XPL_OCCUR_ONCE, kXPLAll, &S::m_span);
  // This span has a size but no position. Width 2 and height 3 give m_nColumnSpan 2 and m_nRowSpan
  // 3.
  span->AddAttribute(ValueAttr(trees, C5XML_WIDTH, XPL_OCCUR_ONCE, kXPLAll, &G::m_nColumnSpan))
      ->AddAttribute(ValueAttr(trees, C5XML_HEIGHT, XPL_OCCUR_ONCE, kXPLAll, &G::m_nRowSpan));
  spans->AddChildElem(span);
  using X = __XEK_TABLEGRIDRECTEX;
  // The extended spans may repeat and are stored as records in m_pSpanEx, each with a size and a
  // position. They come in addition to the plain span and do not replace it.
  CXPLXMLElementParser* spanEx =
      RecordListElem(trees, C5XML_TABLE_SPANEX, XPL_OCCUR_ANY, kXPLAll, &S::m_pSpanEx);
  spanEx->AddAttribute(ValueAttr(trees, C5XML_WIDTH, XPL_OCCUR_ONCE, kXPLAll, &X::m_nColumnSpan))
      ->AddAttribute(ValueAttr(trees, C5XML_HEIGHT, XPL_OCCUR_ONCE, kXPLAll, &X::m_nRowSpan))
      ->AddAttribute(ValueAttr(trees, C5XML_TABLE_X, XPL_OCCUR_ONCE, kXPLAll, &X::m_nColumn))
      ->AddAttribute(ValueAttr(trees, C5XML_TABLE_Y, XPL_OCCUR_ONCE, kXPLAll, &X::m_nRow));
  spans->AddChildElem(spanEx);
  cell->AddChildElem(spans);
  // Each cell must have a content element, even one that shows nothing.
  cell->AddChildElem(
      NewContentParserTree(trees, C5XML_TABLE_CONTENT, XPL_OCCUR_ONCE, &C::m_pContent));
  // The cell is attached once its spans and content are in place, and the row goes to the table
  // last.
  row->AddChildElem(cell);
  table->AddChildElem(row);
  return table;
}

CXPLXMLElementParser* NewCompositeGraphicUnitParserTree(CXPLParserTrees& trees) {
  using U = CXPLCompositeGraphicUnit;
  CXPLXMLElementParser* unit = UnitInColl<U>(trees, C5XML_UNIT_COMPOSITEGRAPHICUNIT);
  if (unit->IsNull()) return unit;
  unit->AddAttribute(ValueAttr(trees, C5XML_WIDTH, XPL_OCCUR_ONCE, kXPLAll, &U::m_dWidth))
      ->AddAttribute(ValueAttr(trees, C5XML_HEIGHT, XPL_OCCUR_ONCE, kXPLAll, &U::m_dHeight));
  // The resource location is a plain string, so an omitted one leaves m_strResourceLoc untouched,
  // while thumbnail and substitution are pointers that can show whether they were given. The
  // function has a node in the full subset alone.
  unit->AddChildElem(
          ValueElem(trees, C5XML_CGU_RES, XPL_OCCUR_OPTIONAL, kXPLAll, &U::m_strResourceLoc))
      ->AddChildElem(OptionalTextElem(trees, C5XML_CGU_THUMBNAIL, XPL_OCCUR_OPTIONAL, kXPLAll,
                                      &U::m_pThumbnail))
      ->AddChildElem(OptionalTextElem(trees, C5XML_SUBSTITUTION, XPL_OCCUR_OPTIONAL, kXPLAll,
                                      &U::m_pSubstitution))
      ->AddChildElem(
          ValueElem(trees, C5XML_CGU_FUNCTION, XPL_OCCUR_OPTIONAL, kFull, &U::m_nFunction));
  using M = __XPL_CGUMASK;
  // A mask may be an image, an alpha array or both as far as the tree goes, since neither child is
  // required.
  CXPLXMLElementParser* mask =
      ObjectElem(trees, C5XML_CGU_MASK, XPL_OCCUR_OPTIONAL, kXPLAll, &U::m_pMask);
  // In subset A the image child has no node, which leaves the alpha array as the mask's one form
  // there.
  mask->AddChildElem(ValueElem(trees, C5XML_CGU_IMAGE, XPL_OCCUR_OPTIONAL, kXPLNotA, &M::m_nImage));
  using A = __XPL_ALPHAARRAY;
  CXPLXMLElementParser* alpha =
      ObjectElem(trees, C5XML_CGU_ALPHAARRAY, XPL_OCCUR_OPTIONAL, kXPLAll, &M::m_pAlphaArray);
  // The size became required in 1.2.
  const int size = trees.Version() >= KTVF_VERSION_12 ? XPL_OCCUR_ONCE : XPL_OCCUR_OPTIONAL;
  // In a 1.1 tree the size may be missing, and code reading such an array cannot count on m_nWidth
  // and m_nHeight; in a 1.2 tree both are required. Bits per channel and the data file are
  // required in either case.
  alpha->AddAttribute(ValueAttr(trees, C5XML_WIDTH, size, kXPLAll, &A::m_nWidth))
      ->AddAttribute(ValueAttr(trees, C5XML_HEIGHT, size, kXPLAll, &A::m_nHeight))
      ->AddAttribute(ValueAttr(trees, C5XML_CGU_BITSPERCHANNEL, XPL_OCCUR_ONCE, kXPLAll,
                               &A::m_nBitsPerChannel))
      ->AddAttribute(ValueAttr(trees, C5XML_CGU_DATA, XPL_OCCUR_ONCE, kXPLAll, &A::m_file));
  mask->AddChildElem(alpha);
  unit->AddChildElem(mask);
  // The content is required even when a resource location, thumbnail or substitution is given, so
  // those add to the content and do not stand in for it.
  unit->AddChildElem(
      NewContentParserTree(trees, C5XML_CGU_CONTENT, XPL_OCCUR_ONCE, &U::m_pContent));
  return unit;
}
