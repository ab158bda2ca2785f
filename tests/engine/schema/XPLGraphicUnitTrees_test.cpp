// The graphic units' own nodes and the actions every unit carries, fed small resource parts
// through the real expat reader per version and subset: codes with the element path they
// name, and the values the units keep.
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGraphicUnits.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Wraps the given XML in the root element, so expected element paths start at /Res. The BaseLoc
// set here also shows up in values: the composite unit row reads r.xml back as /Res/r.xml, so
// changing it breaks that expectation too.
std::string ResPart(const std::string& inner) { return "<Res BaseLoc='Res'>" + inner + "</Res>"; }

// Finds a unit by position: coll counts the resource's collections in document order and index
// counts the units inside one. A missing collection and a unit of another type both give nullptr,
// so callers test the result before using it. The pointer refers into the resource and must not be
// used after that resource is gone.
template <typename T>
T* Unit(CXPLSingleResource& r, size_t coll = 0, size_t index = 0) {
  // Guards the subscript below, which is undefined past the end of the collections. The unit index
  // is not checked here but handed on to GetUnitByIndex.
  if (r.m_pCollections.size() <= coll) return nullptr;
  return dynamic_cast<T*>(r.m_pCollections[coll]->GetUnitByIndex(index));
}

// The smallest text run, for rows whose point lies elsewhere. With it in place, the row without a
// font expects the missing attribute as its single code.
const std::string kText = "<TextCode>a</TextCode>";
// Minimal page content with one block, shared by the table and composite unit rows, so that a row
// about missing rows or a missing alpha array attribute does not also lack its content.
const std::string kContent = "<Content><Layer><PageBlock ID='30'/></Layer></Content>";

// One parse and what it must yield. The rows are filled by position as aggregates, so a field
// added or moved here shifts the meaning of each initializer below.
struct Row {
  const char* name;
  KTVF_VERSION version;
  KTVF_SUBSET subset;
  std::string xml;
  // The codes expected from the parse, in order. An empty list stands for a parse that logs
  // nothing, which is also how an element that is skipped silently is told from one that is
  // reported.
  std::vector<long> codes;
  const wchar_t* path;  // where the first code arose, when one is expected
  // Looks at the values kept after the parse. It may be nullptr when the codes alone settle the
  // row. An ASSERT inside it leaves just this function, so the remaining rows still run.
  std::function<void(CXPLSingleResource&)> check;
};

// Runs each row in turn: picks the trees for its version and subset, parses its XML into a new
// resource, compares the codes and path, then calls the row's check on the same resource.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // Adds the row's name to failures reported until the end of this pass, including those inside
    // the check function, whose line numbers alone would not tell which row was running.
    SCOPED_TRACE(row.name);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(row.version, row.subset);
    // A failed ASSERT returns from RunRows itself, so the rows after this one are not run, unlike
    // an ASSERT that fails inside a check.
    ASSERT_NE(nullptr, trees);
    // A new resource per row lets the rows reuse the same IDs and collection positions. It is
    // declared before the parser, which is given its address, so it is destroyed after the parser.
    CXPLSingleResource resource;
    SchemaParse p(trees->GetResourceParserTree(), &resource, row.xml, &resource);
    p.ExpectOutcome(row.codes, row.path);
    // Calling an empty std::function throws std::bad_function_call, so rows without a check have
    // to be skipped here. The check comes last because it reads what the parse left in the
    // resource.
    if (row.check) row.check(resource);
  }
}

// Covers text runs and path elements. Several rows feed a feature to a version or subset that
// lacks it, so moving a feature to another version in the trees means revisiting the rows for both
// sides.
TEST(XPLGraphicUnitTrees, TextsAndPaths) {
  // Unknown content has two outcomes here: Kerning in a 1.1 run brings no code, while Rect in a
  // 1.1 path brings XPL_LOG_UNEXPECTEDELEM. Archival rules also differ by version: UnderLine is
  // read in 1.0 but reported in 1.1.
  const std::vector<Row> rows = {
      {"text, kerning and text keep their order", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Texts><Text ID='1' Font='2' Size='10.5' HScale='0.5' CharDirection='90'>"
           "<CGTransform CodePosition='0' GlyphCount='2'><Glyphs>[7 8]</Glyphs>"
           "<AdvancedPosition>[1 2]</AdvancedPosition></CGTransform>"
           "<TextCode x='1' y='2' CharDistance='3'>ab<Kerning>-50</Kerning>cd</TextCode>"
           "</Text></Texts>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         auto* text = Unit<CXPLText>(r);
         ASSERT_NE(nullptr, text);
         EXPECT_EQ(2, text->m_nFont);
         EXPECT_EQ(10.5, text->m_dSize);
         EXPECT_EQ(0.5, text->m_dHScale);
         EXPECT_EQ(90, text->m_nCharDirection);
         // The front of an empty container is undefined, so emptiness is asserted before the first
         // entry is taken. The same guard comes before the text codes below.
         ASSERT_FALSE(text->m_pTransforms.empty());
         const __XPL_CGTRANSFORM* t = text->m_pTransforms.front().get();
         EXPECT_EQ(2, t->m_nGlyphCount);
         ASSERT_NE(nullptr, t->m_pGlyphs);
         // The list counts Glyphs elements, not glyph numbers: the single element [7 8] gives one
         // entry, although the transform covers two glyphs.
         EXPECT_EQ(1u, t->m_pGlyphList.size());
         ASSERT_FALSE(text->m_pTextCodes.empty());
         const XPL_TEXTCODE* code = text->m_pTextCodes.front().get();
         EXPECT_TRUE(code->m_bHasX);
         EXPECT_EQ(1.0, code->m_dX);
         EXPECT_EQ(2.0, code->m_dY);
         // The distance is held through a pointer, so it has to be proved present before the value
         // 3 can be read through it.
         ASSERT_NE(nullptr, code->m_pCharDistance);
         EXPECT_EQ(3.0, *code->m_pCharDistance);
         // The run's mixed content is split at the child element: the text ab, the kerning -50 and
         // the text cd make three pieces. The count must hold before the pieces are indexed.
         ASSERT_EQ(3u, code->m_pContents.size());
         auto* first = dynamic_cast<XPL_TEXTCODE::TextContent*>(code->m_pContents[0].get());
         auto* kern = dynamic_cast<XPL_TEXTCODE::KerningContent*>(code->m_pContents[1].get());
         auto* last = dynamic_cast<XPL_TEXTCODE::TextContent*>(code->m_pContents[2].get());
         // A cast to the wrong kind of piece gives nullptr, so this one test proves both the kinds
         // and their order: text, kerning, text.
         ASSERT_TRUE(first && kern && last);
         EXPECT_EQ(first->m_strText, L"ab");
         EXPECT_EQ(-50, kern->m_nKerning);
         EXPECT_EQ(last->m_strText, L"cd");
       }},
      // A run declares no child element before 1.2, so a kerning entry is skipped unlogged.
      {"kerning is skipped before 1.2", KTVF_VERSION_11, KTVF_SUBSET_FULL,
       ResPart("<Texts><Text ID='1' Font='2' Size='1'><TextCode>a<Kerning>5</Kerning>b</TextCode>"
           "</Text></Texts>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         auto* text = Unit<CXPLText>(r);
         ASSERT_NE(nullptr, text);
         const XPL_TEXTCODE* code = text->m_pTextCodes.front().get();
         EXPECT_FALSE(code->m_bHasX);  // continues where the previous run ended
         // The skipped element still divides the text around it: a and b stay two pieces instead
         // of joining into ab. The loop below shows that neither of them is a kerning entry.
         EXPECT_EQ(2u, code->m_pContents.size());
         for (const auto& piece : code->m_pContents)
           EXPECT_FALSE(piece->IsKerning());
       }},
      {"a text without runs", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Texts><Text ID='1' Font='2' Size='1'/></Texts>"), {XPL_LOG_MISSINGELEM},
       L"/Res/Texts/Text", nullptr},
      {"a text without font", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Texts><Text ID='1' Size='1'>" + kText + "</Text></Texts>"), {XPL_LOG_MISSINGATTR},
       L"/Res/Texts/Text", nullptr},
      {"underline in an archival 1.1 run is unknown", KTVF_VERSION_11, KTVF_SUBSET_A,
       ResPart("<Texts><Text ID='1' Font='2' Size='1'><TextCode UnderLine='true'>a</TextCode>"
           "</Text></Texts>"),
       {XPL_LOG_UNEXPECTEDATTR}, nullptr, nullptr},
      {"underline in an archival 1.0 run is read", KTVF_VERSION_10, KTVF_SUBSET_A,
       ResPart("<Texts><Text ID='1' Font='2' Size='1'><TextCode UnderLine='true' "
           "DeleteLine='true'>a</TextCode></Text></Texts>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         auto* text = Unit<CXPLText>(r);
         ASSERT_NE(nullptr, text);
         EXPECT_TRUE(text->m_pTextCodes.front()->m_bUnderLine);
         EXPECT_TRUE(text->m_pTextCodes.front()->m_bDeleteLine);
       }},
      {"hscale is unknown in 1.0", KTVF_VERSION_10, KTVF_SUBSET_FULL,
       ResPart("<Texts><Text ID='1' Font='2' Size='1' HScale='2'>" + kText + "</Text></Texts>"),
       {XPL_LOG_UNEXPECTEDATTR}, nullptr, nullptr},
      {"path elements keep document order", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Paths><Path ID='1' Fill='true' Rule='EvenOdd'><Start>1 2</Start><Line>3 4</Line>"
           "<Close>true</Close><Start>5 6</Start><CubicBezier Point3='7 8'/>"
           "<Rect>0 0 2 2</Rect><Ellipse Center='1 1' Radius='3' Angle='30'/></Path></Paths>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         // The element form becomes the command form when the path has been read.
         auto* path = Unit<CXPLPath>(r);
         ASSERT_NE(nullptr, path);
         EXPECT_TRUE(path->m_bFill);
         // The element objects are gone once the path has been converted, so the shape can be read
         // just through the commands and coordinates checked next.
         EXPECT_TRUE(path->m_pPathData.empty());
         EXPECT_EQ((std::vector<uint8_t>{1, 3, 7, 1, 5, 8, 9}), path->Commands());
         // Absent control points follow the current point and the end point.
         EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 1, 5, 6, 5, 6, 7, 8, 7, 8, 0, 0, 2, 2,
                                        1, 1, 3, 0, 30}),
                   path->Coordinates());
       }},
      {"rect is unknown before 1.2", KTVF_VERSION_11, KTVF_SUBSET_FULL,
       ResPart("<Paths><Path ID='1'><Start>0 0</Start><Rect>0 0 1 1</Rect></Path></Paths>"),
       {XPL_LOG_UNEXPECTEDELEM}, L"/Res/Paths/Path", nullptr},
      {"abbreviated data is unknown in 1.0", KTVF_VERSION_10, KTVF_SUBSET_FULL,
       ResPart("<Paths><Path ID='1'><Start>0 0</Start><AbbreviatedData>M 0 0</AbbreviatedData>"
           "</Path></Paths>"),
       {XPL_LOG_UNEXPECTEDELEM}, L"/Res/Paths/Path", nullptr},
      {"abbreviated data is kept", KTVF_VERSION_11, KTVF_SUBSET_FULL,
       ResPart("<Paths><Path ID='1'><AbbreviatedData>M 0 0 L 1 1</AbbreviatedData></Path></Paths>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         auto* path = Unit<CXPLPath>(r);
         ASSERT_NE(nullptr, path);
         ASSERT_NE(nullptr, path->m_pAbbreviatedData);
         // The data comes back exactly as written, spaces included. EXPECT_STREQ compares the
         // characters, where EXPECT_EQ on C strings would compare addresses.
         EXPECT_STREQ("M 0 0 L 1 1", path->m_pAbbreviatedData->GetText());
       }},
      {"an arc needs its five attributes", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Paths><Path ID='1'><Start>0 0</Start><Arc EndPoint='1 1' EllipseSize='[1 2]' "
           "RotationAngle='0' LargeArc='true'/></Path></Paths>"),
       {XPL_LOG_MISSINGATTR}, L"/Res/Paths/Path/Arc", nullptr},
  };
  RunRows(rows);
}

// Covers units that refer to other units by ID. Where a row expects no code for a reference, it
// mostly declares the target in the same part, and that extra collection moves the unit under test
// to collection 1.
TEST(XPLGraphicUnitTrees, ImagesAndShadings) {
  const std::vector<Row> rows = {
      {"an image with both data forms", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       // The cluster and colour space the later form names, so that it resolves.
       ResPart("<ColorSpaces><ColorSpace ID='5' Type='GRAY' BitsPerComponent='8'/></ColorSpaces>"
           "<Images><ImageFileCluster ID='4' BaseLoc='c.ifc'/>"
           "<Image ID='1' Width='20' UnitWidth='2.5'><Substitution>s.png</Substitution>"
           "<Data><ImageFile>i.png</ImageFile><ImageFileEx BaseRef='4' Index='2' "
           "ColorSpace='5'/></Data></Image></Images>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         // The colour spaces are collection 0 and the images collection 1. Within the images the
         // file cluster is unit 0, so the image itself is unit 1.
         auto* image = Unit<CXPLImage>(r, 1, 1);
         ASSERT_NE(nullptr, image);
         EXPECT_EQ(20.0, image->m_dWidth);
         EXPECT_EQ(2.5, image->m_dUnitWidth);
         EXPECT_NE(nullptr, image->m_pSubstitution);
         // Both data forms share one slot, and the type of the object in it tells which form was
         // kept. The cast gives nullptr if the plain file form had stayed there.
         auto* tiny = dynamic_cast<CXPLTinyImageData*>(image->m_data.m_pData.get());
         ASSERT_NE(nullptr, tiny);  // the later form fills the slot
         EXPECT_EQ(4, tiny->m_nBaseRef);
         EXPECT_EQ(2, tiny->m_nIndex);
         EXPECT_EQ(5, tiny->m_nColorSpace);
       }},
      {"an image file is a package file", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Images><Image ID='1'><Data><ImageFile>i.png</ImageFile></Data></Image></Images>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         auto* image = Unit<CXPLImage>(r);
         ASSERT_NE(nullptr, image);
         EXPECT_NE(nullptr, dynamic_cast<CXPLImageFileData*>(image->m_data.m_pData.get()));
       }},
      {"an image without data", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Images><Image ID='1'/></Images>"), {XPL_LOG_MISSINGELEM}, L"/Res/Images/Image",
       nullptr},
      {"axial shading with a function in the archival subset", KTVF_VERSION_12, KTVF_SUBSET_A,
       ResPart("<ColorSpaces><ColorSpace ID='4' Type='RGB' BitsPerComponent='8'/></ColorSpaces>"
           "<Shadings><AxialShd ID='1' MapType='Repeat' MapUnit='2' Extend='3' "
           "StartPoint='0 0' EndPoint='1 1'><ColorSpace>4</ColorSpace><Function>6</Function>"
           "<StartColor Value='1 2 3'/><EndColor Index='2'/></AxialShd></Shadings>"),
       {XPLR_SHD_FUNCTION}, nullptr,
       [](CXPLSingleResource& r) {
         auto* shd = Unit<CXPLAxialShd>(r, 1);  // after the colour spaces
         ASSERT_NE(nullptr, shd);
         // The part declares colour space 4, so this reference survives. The function reference on
         // the next line has no target, is set to 0 and accounts for the row's one expected code.
         EXPECT_EQ(4, shd->m_nColorSpace);
         EXPECT_EQ(0, shd->m_nFunction);  // no such function: dropped after parsing
         EXPECT_EQ(2.0, shd->m_dMapUnit);
         EXPECT_EQ(3, shd->m_nExtend);
         EXPECT_EQ(1.0, shd->m_endPoint.x);
         // Null here does not mean the colour was missing, since the XML gives both. Code that
         // runs after parsing must not look for the colours in these two fields.
         EXPECT_EQ(nullptr, shd->m_pStartColor);  // converted after parsing
         EXPECT_EQ(nullptr, shd->m_pEndColor);
       }},
      {"axial shading without its end colour", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Shadings><AxialShd ID='1' StartPoint='0 0' EndPoint='1 1'><ColorSpace>4"
           "</ColorSpace><StartColor/></AxialShd></Shadings>"),
       {XPL_LOG_MISSINGELEM}, L"/Res/Shadings/AxialShd", nullptr},
      {"radial and triangle shadings", KTVF_VERSION_11, KTVF_SUBSET_FULL,
       ResPart("<ColorSpaces><ColorSpace ID='4' Type='RGB' BitsPerComponent='8'/></ColorSpaces>"
           "<Shadings><RadialShd ID='1' Eccentricity='0.5' Angle='10'><ColorSpace>4"
           "</ColorSpace><Ellipse Center='1 1' Radius='2' Extend='true'><Color Index='1'/>"
           "</Ellipse><Ellipse Center='1 1' Radius='4'><Color/></Ellipse></RadialShd>"
           "<TriShd ID='2'><ColorSpace>4</ColorSpace><Point Pos='0 1'><Color Index='3'/>"
           "</Point><Point Pos='1 1'><Color/></Point><Point Pos='2 1'><Color/></Point>"
           "</TriShd></Shadings>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         auto* radial = Unit<CXPLRadialShd>(r, 1);
         ASSERT_NE(nullptr, radial);
         EXPECT_EQ(10.0, radial->m_dAngle);
         ASSERT_EQ(2u, radial->m_pEllipses.size());
         // Ellipses keep document order: the front is the one with radius 2 and Extend, the back
         // the one with radius 4.
         EXPECT_TRUE(radial->m_pEllipses.front()->m_bExtend);
         EXPECT_EQ(4.0, radial->m_pEllipses.back()->m_dRadius);
         EXPECT_EQ(nullptr, radial->m_pEllipses.back()->m_pColor);  // converted
         auto* tri = Unit<CXPLTriShd>(r, 1, 1);
         ASSERT_NE(nullptr, tri);
         EXPECT_EQ(3u, tri->m_pPoints.size());
       }},
      {"a shading without colour space", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Shadings><TriShd ID='2'/></Shadings>"), {XPL_LOG_MISSINGELEM},
       L"/Res/Shadings/TriShd", nullptr},
  };
  RunRows(rows);
}

// Covers units that hold page content or parts of their own, where parent links and nesting matter
// as much as the plain values.
TEST(XPLGraphicUnitTrees, PatternsMediaTablesAndCompositeUnits) {
  const std::vector<Row> rows = {
      {"a pattern cell holds page content", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Patterns><Pattern ID='1' Width='4' Height='5' XStep='2' ReflectMethod='Row'>"
           "<CellContent CellWidth='1' CellHeight='2'><Layer><PageBlock ID='9'/></Layer>"
           "</CellContent></Pattern></Patterns>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         auto* pattern = Unit<CXPLPattern>(r);
         ASSERT_NE(nullptr, pattern);
         // The steps are optional and held through pointers, so an absent step differs from a step
         // of 0. The XML gives XStep but no YStep, hence one value and one null.
         ASSERT_NE(nullptr, pattern->m_pXStep);
         EXPECT_EQ(2.0, *pattern->m_pXStep);
         EXPECT_EQ(nullptr, pattern->m_pYStep);
         ASSERT_NE(nullptr, pattern->m_pCellContent);
         EXPECT_EQ(2.0, pattern->m_pCellContent->m_dCellHeight);
         // The content has to point back to the unit that owns it, so code moving or replacing a
         // cell's content must keep this link right.
         EXPECT_EQ(pattern, pattern->m_pCellContent->GetParent());
         ASSERT_FALSE(pattern->m_pCellContent->m_pLayers.empty());
       }},
      {"a pattern cell without its size", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Patterns><Pattern ID='1' Width='4' Height='5'><CellContent CellWidth='1'/>"
           "</Pattern></Patterns>"),
       {XPL_LOG_MISSINGATTR, XPL_LOG_MISSINGELEM}, L"/Res/Patterns/Pattern/CellContent",
       nullptr},
      {"audio and video", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Media><Audio ID='1' Type='audio/mpeg' IconType='Speaker' Title='t' "
           "UnitWidth='3'><File>a.mp3</File></Audio><Video ID='2' Type='video/mp4' Width='640' "
           "UnitWidth='6' Rotate='90'><File>v.mp4</File><Poster><Image>7</Image><Local>true"
           "</Local></Poster><Border><BC Value='1 2 3'/></Border></Video></Media>"),
       {XPLR_VIDEO_BADPOSTER}, nullptr,  // no image 7 in the part
       [](CXPLSingleResource& r) {
         auto* audio = Unit<CXPLAudio>(r);
         ASSERT_NE(nullptr, audio);
         EXPECT_EQ(audio->m_strMimeType, L"audio/mpeg");
         EXPECT_EQ(audio->m_strTitle, L"t");
         // UnitWidth lands in m_dWidth for audio and video, while the video's Width of 640 goes to
         // m_nPixelWidth. Images differ: there Width fills m_dWidth and UnitWidth has a field of
         // its own.
         EXPECT_EQ(3.0, audio->m_dWidth);
         auto* video = Unit<CXPLVideo>(r, 0, 1);
         ASSERT_NE(nullptr, video);
         EXPECT_EQ(640, video->m_nPixelWidth);
         EXPECT_EQ(6.0, video->m_dWidth);
         EXPECT_EQ(90, video->m_nRotate);
         // A poster whose image cannot be found is not removed as a whole. The image number
         // becomes 0 and the poster's other setting, Local, is still kept.
         ASSERT_NE(nullptr, video->m_pPoster);
         EXPECT_EQ(0, video->m_pPoster->m_nImage);  // not found: dropped
         EXPECT_TRUE(video->m_pPoster->m_bLocal);
         ASSERT_NE(nullptr, video->m_pBorder);  // a border with only its colour
         EXPECT_EQ(nullptr, video->m_pBorder->m_pColor);  // read into the colour
         EXPECT_EQ(nullptr, video->m_pBorder->m_pStyle);
       }},
      {"a media type is unknown in 1.1", KTVF_VERSION_11, KTVF_SUBSET_FULL,
       ResPart("<Media><Audio ID='1' Type='audio/mpeg' IconType='Speaker'><File>a</File></Audio>"
           "</Media>"),
       {XPL_LOG_UNEXPECTEDATTR}, nullptr, nullptr},
      {"a media type is required from 1.2", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Media><Audio ID='1' IconType='Speaker'><File>a</File></Audio></Media>"),
       {XPL_LOG_MISSINGATTR}, L"/Res/Media/Audio", nullptr},
      {"tables are unknown in 1.0", KTVF_VERSION_10, KTVF_SUBSET_FULL,
       ResPart("<Tables><Table ID='1'/></Tables>"), {XPL_LOG_UNEXPECTEDELEM}, L"/Res", nullptr},
      {"a table cell holds nested page blocks", KTVF_VERSION_11, KTVF_SUBSET_FULL,
       ResPart("<Tables><Table ID='1' Width='10' Height='4' GridV='2' GridH='4' GridVGroup='[5 5]'>"
           "<Title>t</Title><TableInfo><Header Width='2' Height='1' X='0' Y='0'/></TableInfo>" +
           kContent +
           "<Row StartGridH='0' MaxHeight='4'><Cell StartGridV='1' Class='c'><Spans><Span "
           "Width='1' Height='1'/><SpanEx Width='1' Height='2' X='3' Y='4'/></Spans><Content>"
           "<Layer><PageBlock ID='31'><PageBlock ID='32'><PageBlock ID='33'/></PageBlock>"
           "</PageBlock></Layer></Content></Cell></Row></Table></Tables>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         auto* table = Unit<CXPLTable>(r);
         ASSERT_NE(nullptr, table);
         EXPECT_EQ(2, table->m_nGridV);
         EXPECT_EQ(4.0, table->m_dHeight);
         EXPECT_EQ(table->m_strTitle, L"t");
         ASSERT_NE(nullptr, table->m_pGridVGroup);
         ASSERT_NE(nullptr, table->m_pInfo);
         ASSERT_NE(nullptr, table->m_pInfo->m_pHeader);
         // Width and Height of a header or span count grid cells, so Width 2 is read as a column
         // span of 2. Likewise X and Y of a SpanEx are a position, and Y 4 is read as row 4 below.
         EXPECT_EQ(2, table->m_pInfo->m_pHeader->m_nColumnSpan);
         ASSERT_FALSE(table->m_pRows.empty());
         CXPLTableRow* row = table->m_pRows.front().get();
         EXPECT_EQ(table, row->GetParent());
         // The field takes its value from the attribute MaxHeight. In the same way the cell below
         // takes its column from StartGridV and its name from Class.
         EXPECT_EQ(4, row->m_nHeight);
         ASSERT_FALSE(row->m_pCells.empty());
         CXPLTableCell* cell = row->m_pCells.front().get();
         EXPECT_EQ(1, cell->m_nColumn);
         EXPECT_EQ(cell->m_strName, L"c");
         ASSERT_NE(nullptr, cell->m_pSpans);
         EXPECT_EQ(1, cell->m_pSpans->m_span.m_nRowSpan);
         ASSERT_FALSE(cell->m_pSpans->m_pSpanEx.empty());
         EXPECT_EQ(4, cell->m_pSpans->m_pSpanEx.front().m_nRow);
         ASSERT_NE(nullptr, cell->m_pContent);
         // Walks down the nesting: the first block of the cell's first layer is 31, its first unit
         // is block 32, and the first unit of that is block 33. Each level's unit list is held
         // through a pointer and is tested before it is followed.
         CXPLPageBlock* block = cell->m_pContent->m_pLayers.front()->m_pBlocks.front().get();
         ASSERT_NE(nullptr, block->m_pUnits);
         auto* nested = dynamic_cast<CXPLPageBlock*>(block->m_pUnits->front());
         ASSERT_NE(nullptr, nested);
         ASSERT_NE(nullptr, nested->m_pUnits);
         EXPECT_EQ(33, nested->m_pUnits->front()->GetID());
       }},
      {"a table without rows", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<Tables><Table ID='1' Width='1' Height='1' GridV='1' GridH='1'>" + kContent +
           "</Table></Tables>"),
       {XPL_LOG_MISSINGELEM}, L"/Res/Tables/Table", nullptr},
      {"a composite unit with its mask", KTVF_VERSION_11, KTVF_SUBSET_FULL,
       ResPart("<CompositeGraphicUnits><CompositeGraphicUnit ID='1' Width='3' Height='4'>"
           "<Res>r.xml</Res><Thumbnail>t.png</Thumbnail><Function>5</Function><Mask><Image>6"
           "</Image><AlphaArray BitsPerChannel='8' Data='a.bin'/></Mask>" +
           kContent + "</CompositeGraphicUnit></CompositeGraphicUnits>"),
       {XPL_LOG_CGU_FUNCTION}, nullptr,  // function 5 is not there
       [](CXPLSingleResource& r) {
         auto* unit = Unit<CXPLCompositeGraphicUnit>(r);
         ASSERT_NE(nullptr, unit);
         EXPECT_EQ(unit->m_strResourceLoc, L"/Res/r.xml");  // made absolute
         // The missing function is logged, yet its number stays 5. The axial shading above resets
         // such a reference to 0, so a reader of this field cannot take a nonzero number as proof
         // that the function exists.
         EXPECT_EQ(5, unit->m_nFunction);
         EXPECT_NE(nullptr, unit->m_pThumbnail);
         ASSERT_NE(nullptr, unit->m_pMask);
         // The part holds no image 6 either, but the number is kept and the row expects no code
         // for it.
         EXPECT_EQ(6, unit->m_pMask->m_nImage);
         ASSERT_NE(nullptr, unit->m_pMask->m_pAlphaArray);
         EXPECT_EQ(8u, unit->m_pMask->m_pAlphaArray->m_nBitsPerChannel);
         ASSERT_NE(nullptr, unit->m_pContent);
         EXPECT_EQ(unit, unit->m_pContent->GetParent());
       }},
      {"an alpha array needs its size from 1.2", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<CompositeGraphicUnits><CompositeGraphicUnit ID='1' Width='3' Height='4'><Mask>"
           "<AlphaArray Height='2' BitsPerChannel='8' Data='a.bin'/></Mask>" +
           kContent + "</CompositeGraphicUnit></CompositeGraphicUnits>"),
       {XPL_LOG_MISSINGATTR}, L"/Res/CompositeGraphicUnits/CompositeGraphicUnit/Mask/AlphaArray",
       nullptr},
      {"a composite unit without content", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       ResPart("<CompositeGraphicUnits><CompositeGraphicUnit ID='1' Width='3' Height='4'/>"
           "</CompositeGraphicUnits>"),
       {XPL_LOG_MISSINGELEM}, L"/Res/CompositeGraphicUnits/CompositeGraphicUnit", nullptr},
  };
  RunRows(rows);
}

// The actions a unit carries: the shared node with its region, operations and destinations.
// Nothing here opens, launches or runs what an action names; the values are only kept.
TEST(XPLGraphicUnitTrees, ActionsOfAUnit) {
  // Puts the actions into an otherwise plain path unit, so expected paths in this test start with
  // /Res/Paths/Path/Actions. Passing an empty string yields an Actions element without children,
  // which the last row uses.
  auto path = [](const std::string& actions) {
    return ResPart("<Paths><Path ID='1'><Start>0 0</Start><Actions>" + actions +
               "</Actions></Path></Paths>");
  };
  // Returns the first action of the first unit, or nullptr if any step towards it is missing. The
  // return type is written out because nullptr and the pointer returned below would otherwise
  // deduce different types.
  auto action = [](CXPLSingleResource& r) -> CXPLAction* {
    auto* unit = Unit<CXPLPath>(r);
    // The order matters: each test makes the next one valid, and the last keeps front from being
    // called on an empty list.
    if (!unit || !unit->m_pActions || unit->m_pActions->m_pActions.empty()) return nullptr;
    return unit->m_pActions->m_pActions.front().get();
  };
  // The checks capture the action helper by value, so they do not depend on a reference to the
  // local variable. The path given in a row belongs to its first code, as with the region area
  // that expects two.
  const std::vector<Row> rows = {
      {"a region, a file go-to and a script", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       path("<Action Event='CLICK'><Region><Area Start='1 2'><Line>3 4</Line><Arc EndPoint='5 5' "
            "EllipseSize='[1 1]' RotationAngle='0' LargeArc='false' SweepDirection='true'/></Area>"
            "</Region><GotoR NewWindow='true'><File>../other.ktvf</File><Dest Type='XYZ' "
            "PageID='12' Zoom='2'/></GotoR><RunScript Refresh='true'><Script>8</Script>"
            "</RunScript><Launch OSType='Linux'><File>run.sh</File><Parameters>-x</Parameters>"
            "</Launch></Action>"),
       {}, nullptr,
       [action](CXPLSingleResource& r) {
         CXPLAction* a = action(r);
         ASSERT_NE(nullptr, a);
         ASSERT_NE(nullptr, a->m_pRegion);
         ASSERT_FALSE(a->m_pRegion->m_pAreas.empty());
         CXPLRegionArea* area = a->m_pRegion->m_pAreas.front().get();
         // The area has two child elements but three pieces of data: its Start attribute becomes
         // the first piece, ahead of the Line and the Arc. Index 1 below is therefore the Line.
         ASSERT_EQ(3u, area->m_pPathData.size());
         EXPECT_EQ(CXPLPathStartData::kCommand, area->m_pPathData.front()->GetType());
         // The start point is also kept in the area itself, so the attribute 1 2 is found both
         // here and as the leading path piece.
         EXPECT_EQ(2.0, area->m_start.y);
         EXPECT_EQ(area, area->m_pPathData[1]->GetParent());
         // Operations of different kinds share one list in document order: the file go-to is 0,
         // the script 1 and the launch 2. The casts below would give nullptr if the order changed.
         ASSERT_EQ(3u, a->m_pOps.size());
         auto* gotoR = dynamic_cast<CXPLGotoRActionOp*>(a->m_pOps[0].get());
         ASSERT_NE(nullptr, gotoR);
         EXPECT_EQ(gotoR->m_strFile, L"../other.ktvf");  // kept as written, resolved later
         EXPECT_EQ(12, gotoR->m_dest.m_nPageID);
         EXPECT_EQ(2.0, gotoR->m_dest.m_dZoom);
         EXPECT_TRUE(gotoR->m_bNewWindow);
         auto* run = dynamic_cast<CXPLRunScriptActionOp*>(a->m_pOps[1].get());
         ASSERT_NE(nullptr, run);
         EXPECT_EQ(8, run->m_nScriptID);
         EXPECT_TRUE(run->m_bRefresh);
         auto* launch = dynamic_cast<CXPLLaunchActionOp*>(a->m_pOps[2].get());
         ASSERT_NE(nullptr, launch);
         EXPECT_EQ(launch->m_strParameters, L"-x");
       }},
      {"a submission and a reset keep their fields", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       path("<Action Event='CLICK'><Submit Type='mail'><URI>mailto:a@b.org</URI>"
            "<Fields>name</Fields><Fields/><Fields>age</Fields></Submit><Reset><Fields>age"
            "</Fields></Reset><Reset/></Action>"),
       {}, nullptr,
       [action](CXPLSingleResource& r) {
         CXPLAction* a = action(r);
         ASSERT_NE(nullptr, a);
         ASSERT_EQ(3u, a->m_pOps.size());
         auto* submit = dynamic_cast<CXPLSubmitActionOp*>(a->m_pOps[0].get());
         ASSERT_NE(nullptr, submit);
         // The type is stored as a number, and the word mail in the XML is read as 2.
         EXPECT_EQ(2, submit->m_nType);
         EXPECT_EQ(submit->m_strURI, L"mailto:a@b.org");
         // Three Fields elements leave two entries, so positions close up: age is the third
         // element in the XML but entry 1 here. Code matching fields to elements by index has to
         // allow for this.
         ASSERT_EQ(2u, submit->m_pFields.size());  // the empty one names nothing
         EXPECT_STREQ(L"name", submit->m_pFields[0].get());
         EXPECT_STREQ(L"age", submit->m_pFields[1].get());
         auto* reset = dynamic_cast<CXPLResetActionOp*>(a->m_pOps[1].get());
         ASSERT_NE(nullptr, reset);
         ASSERT_EQ(1u, reset->m_pFields.size());
         EXPECT_STREQ(L"age", reset->m_pFields[0].get());
         auto* empty = dynamic_cast<CXPLResetActionOp*>(a->m_pOps[2].get());
         ASSERT_NE(nullptr, empty);
         // A reset without fields is still kept as an operation, with an empty list, and is linked
         // to its action like the others. Readers of the list must accept that it holds nothing.
         EXPECT_TRUE(empty->m_pFields.empty());
         EXPECT_EQ(a, empty->GetParent());
       }},
      {"a submission needs its address", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       path("<Action Event='CLICK'><Submit Type='Http'/><URI URI='u'/></Action>"),
       {XPL_LOG_MISSINGELEM}, L"/Res/Paths/Path/Actions/Action/Submit", nullptr},
      {"a reset is known from 1.0", KTVF_VERSION_10, KTVF_SUBSET_P,
       path("<Action Event='CLICK'><Reset><Fields>a</Fields></Reset></Action>"), {}, nullptr,
       [action](CXPLSingleResource& r) {
         CXPLAction* a = action(r);
         ASSERT_NE(nullptr, a);
         ASSERT_EQ(1u, a->m_pOps.size());
         // The same element is accepted under version 1.0 and another subset without any code, so
         // the check needs to prove just that the operation was created with the right type.
         EXPECT_NE(nullptr, dynamic_cast<CXPLResetActionOp*>(a->m_pOps[0].get()));
       }},
      {"a file go-to needs its destination", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       path("<Action Event='CLICK'><GotoR><File>f</File></GotoR><URI URI='u'/></Action>"),
       {XPL_LOG_MISSINGELEM}, L"/Res/Paths/Path/Actions/Action/GotoR", nullptr},
      {"scripts are unknown in 1.1", KTVF_VERSION_11, KTVF_SUBSET_FULL,
       path("<Action Event='CLICK'><RunScript><Script>8</Script></RunScript><URI URI='u'/>"
            "</Action>"),
       {XPL_LOG_UNEXPECTEDELEM}, L"/Res/Paths/Path/Actions/Action", nullptr},
      {"a region area needs its start", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       path("<Action Event='CLICK'><Region><Area><Line>1 1</Line></Area></Region><URI URI='u'/>"
            "</Action>"),
       {XPL_LOG_MISSINGATTR, XPL_LOG_MISSINGELEM}, L"/Res/Paths/Path/Actions/Action/Region/Area",
       nullptr},
      {"actions need an action", KTVF_VERSION_12, KTVF_SUBSET_FULL, path(""),
       {XPL_LOG_MISSINGELEM}, L"/Res/Paths/Path/Actions", nullptr},
  };
  RunRows(rows);
}

}  // namespace
