// Fragments read from small StructureRoot parts: the post-parse checks of pieces and markers
// (what is logged, dropped or kept), piece and ruby read interfaces, the text a marker stands
// for, the units pieces gather from a page, and the map between element indexes and
// graphic-reference positions.
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLStructureTypes.h"
#include "engine/structure/XPLStructureResult.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/page/units/unitsfixtures.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

/// A structure root holding one fragment (on page 3) with the components given.
struct ParsedFragment {
  // Parsing runs here, in the member initializers: the components are spliced into a fixed story,
  // section, paragraph and fragment, and what was logged stays in `parse` for the tests to
  // compare.
  explicit ParsedFragment(const std::string& components)
      : parse(CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL)
                  ->GetStructureRootParserTree(),
              &root,
              "<StructureRoot><Story Name='main'><Section Name='s'><Paragraph>"
              "<Fragment PageID='3'>" +
                  components + "</Fragment></Paragraph></Section></Story></StructureRoot>",
              &root) {}
  // Walks down the first child at each level and gives null where a level is empty, so a parse
  // that dropped the fragment ends in a failed check in the test, not a bad access. The pointer
  // belongs to `root`.
  CXPLFragment* Fragment() const {
    if (root.m_pStories.empty() || root.m_pStories[0]->m_pSections.empty()) return nullptr;
    const CXPLSection* section = root.m_pStories[0]->m_pSections[0].get();
    if (section->m_pComponents.empty()) return nullptr;
    auto* paragraph = dynamic_cast<CXPLParagraph*>(section->m_pComponents[0].get());
    return paragraph && !paragraph->m_pFragments.empty() ? paragraph->m_pFragments[0].get()
                                                         : nullptr;
  }
  // The index counts the components that were kept, so a dropped element moves the later ones down
  // by one. An index past the end and a component of another type both give null.
  template <typename T>
  T* Component(unsigned index) const {
    CXPLFragment* fragment = Fragment();
    return fragment && index < fragment->m_pComponents.size()
               ? dynamic_cast<T*>(fragment->m_pComponents[index].get())
               : nullptr;
  }
  // Must stay declared before `parse`: members are built in declaration order, and the constructor
  // of `parse` is handed the address of `root`.
  CXPLStructureRoot root;
  SchemaParse parse;
};

// One block id, which is enough to get a piece past the check for missing references. It is a
// std::string so that the literals around it can be joined with +.
const std::string kRefs = "<ReferenceBlockList>7</ReferenceBlockList>";

// Each case is parsed on its own, then the logged codes and the kept component types are compared
// in full and in order, so an extra log entry fails as surely as a missing one.
TEST(CXPLFragment, ParseChecks) {
  struct Case {
    const char* name;
    std::string components;
    // Empty means that the parse must log nothing.
    std::vector<long> codes;
    std::vector<XPL_FRAGMENTCOMP_TYPE> kept;
    // Further checks for the case; null where the codes and the kept types say enough.
    std::function<void(const ParsedFragment&)> check;
  };
  // In these cases a dropped element ends its log with XPL_LOG_BADELEM, after a code for the
  // reason if there is one: the space run of -1 gives two codes, the unknown marker type just the
  // one. A piece that is corrected and kept, as with a line count of 4, logs its reason alone.
  const std::vector<Case> cases = {
      {"a new line with a value of 2", "<Marker Type='NewLine' Value='2'/>",
       {XPL_LOG_MARKER_VALUE, XPL_LOG_BADELEM}, {}, nullptr},
      {"a new line with a value of 1", "<Marker Type='newline' Value='1'/>", {},
       {XPL_FRAGMENTCOMP_MARKER}, nullptr},
      {"a space run of -1", "<Marker Type='Space' Value='-1'/>",
       {XPL_LOG_MARKER_VALUE, XPL_LOG_BADELEM}, {}, nullptr},
      {"a new page with a value of -1", "<Marker Type='NewPage' Value='-1'/>",
       {XPL_LOG_MARKER_VALUE, XPL_LOG_BADELEM}, {}, nullptr},
      {"a marker of no known type", "<Marker Type='Page' Value='0'/>", {XPL_LOG_BADELEM}, {},
       nullptr},
      {"a piece without references", "<Piece Name='lost'/><Marker Type='Tab' Value='1'/>",
       {XPL_LOG_PIECE_NOREFERENCE, XPL_LOG_BADELEM}, {XPL_FRAGMENTCOMP_MARKER},
       [](const ParsedFragment& p) { EXPECT_NE(std::string::npos, p.parse.Dump().find("lost")); }},
      {"a piece with an empty reference-object list",
       "<Piece><ReferenceObjList><ReferenceObj/></ReferenceObjList></Piece>", {},
       {XPL_FRAGMENTCOMP_PIECE}, nullptr},
      {"a line count of 4 is built uncombined",
       "<Piece><AdvAttr Wrapping='Follow'><CombineLines LineCount='4'/></AdvAttr>" + kRefs +
           "</Piece>",
       {XPL_LOG_PIECE_LINECOUNT}, {XPL_FRAGMENTCOMP_PIECE},
       [](const ParsedFragment& p) {
         // The refused line count takes just the combined lines with it: the other attributes of
         // the same AdvAttr survive, so Wrapping='Follow' still reads as 2.
         CXPLPiece* piece = p.Component<CXPLPiece>(0);
         ASSERT_NE(nullptr, piece);
         __XEK_PIECEADVATTR adv;
         ASSERT_EQ(DKR_OK, piece->GetAdvAttr(adv));
         EXPECT_FALSE(adv.hasCombineLines);
         EXPECT_EQ(2, adv.wrapping);
         EXPECT_NE(std::string::npos, p.parse.Dump().find("4"));
       }},
      {"a line count of 3 stays",
       "<Piece><AdvAttr><CombineLines LineCount='3'/></AdvAttr>" + kRefs + "</Piece>", {},
       {XPL_FRAGMENTCOMP_PIECE},
       [](const ParsedFragment& p) {
         CXPLPiece* piece = p.Component<CXPLPiece>(0);
         ASSERT_NE(nullptr, piece);
         __XEK_PIECEADVATTR adv;
         ASSERT_EQ(DKR_OK, piece->GetAdvAttr(adv));
         EXPECT_TRUE(adv.hasCombineLines);
         EXPECT_EQ(3u, adv.lineCount);
         EXPECT_FALSE(adv.hasHorzInVert);
       }},
      {"an empty AdvAttr takes its defaults", "<Piece><AdvAttr/>" + kRefs + "</Piece>", {},
       {XPL_FRAGMENTCOMP_PIECE},
       [](const ParsedFragment& p) {
         CXPLPiece* piece = p.Component<CXPLPiece>(0);
         ASSERT_NE(nullptr, piece);
         __XEK_PIECEADVATTR adv;
         // Both fields start at a value that is not their default, so the test can tell defaults
         // written by GetAdvAttr from fields it left alone.
         adv.wrapping = 7;
         adv.ascent = 7;
         ASSERT_EQ(DKR_OK, piece->GetAdvAttr(adv));
         EXPECT_EQ(1, adv.wrapping);
         EXPECT_EQ(1000, adv.ascent);
         EXPECT_FALSE(adv.hasCombineLines);
       }},
      {"without AdvAttr", "<Piece Name='n' AlternativeText=''>" + kRefs + "</Piece>", {},
       {XPL_FRAGMENTCOMP_PIECE},
       [](const ParsedFragment& p) {
         CXPLPiece* piece = p.Component<CXPLPiece>(0);
         ASSERT_NE(nullptr, piece);
         __XEK_PIECEADVATTR adv;
         // With no AdvAttr there is no record to fill and the call fails, yet the single getters
         // below still answer with the same defaults that an empty AdvAttr gives, 1 and 1000.
         EXPECT_EQ(DKR_FAILED, piece->GetAdvAttr(adv));
         EXPECT_EQ(1, piece->GetWrapping());
         EXPECT_EQ(1000, piece->GetAscent());
         EXPECT_STREQ(L"n", piece->GetName());
         EXPECT_EQ(nullptr, piece->GetAlternativeText());
         EXPECT_TRUE(piece->GetVisible());
         EXPECT_EQ(nullptr, piece->GetReferenceObjList());
         EXPECT_EQ(7, piece->GetBlockIDByIndex(0));
         // The list holds one block, so index 1 is past its end and gives 0, not an error code.
         EXPECT_EQ(0, piece->GetBlockIDByIndex(1));
       }},
      {"components keep document order",
       "<Marker Type='Space' Value='3'/><Piece>" + kRefs +
           "</Piece><RubyGroup Align='Right' Position='After'><Ruby><GuideText><ReferenceObj "
           "RefIDList='4'/></GuideText><Base><ReferenceObj RefIDList='5 6'/></Base></Ruby><Ruby>"
           "<GuideText><ReferenceObj RefIDList='8'/></GuideText><Base><ReferenceObj "
           "RefIDList='9'/></Base></Ruby></RubyGroup>",
       {}, {XPL_FRAGMENTCOMP_MARKER, XPL_FRAGMENTCOMP_PIECE, XPL_FRAGMENTCOMP_RUBYGROUP},
       [](const ParsedFragment& p) {
         // Index 2, as the marker and the piece before the group were both kept.
         CXPLRubyGroup* group = p.Component<CXPLRubyGroup>(2);
         ASSERT_NE(nullptr, group);
         EXPECT_EQ(2, group->GetAlign());
         EXPECT_EQ(1, group->GetPosition());
         ASSERT_EQ(2u, group->GetRubyCount());
         IXEKReferenceObjList* guide = nullptr;
         IXEKReferenceObjList* base = nullptr;
         // Rubies are counted from 0, so index 1 is the second one, with guide reference 8 and
         // base reference 9.
         ASSERT_EQ(DKR_OK, group->GetRubyByIndex(1, guide, base));
         __XEK_PIECEREFERENCEOBJ ref;
         ASSERT_EQ(DKR_OK, base->GetReferenceObjByIndex(0, ref));
         ASSERT_EQ(1u, ref.refIDCount);
         EXPECT_EQ(9, ref.refIDs[0]);
         // GetReferenceObjByIndex fills the record's id array, and the record is handed back to
         // the same list once the ids have been read.
         base->FreeReferenceObj(ref);
         EXPECT_EQ(DKR_INVALIDARG, group->GetRubyByIndex(2, guide, base));
         // Rubies name graphic references only.
         EXPECT_TRUE(group->ContainsPageBlockOrGRef(0, 8));
         // The first argument is a block id, the second a graphic reference id. Here 6 is the
         // second id in the first ruby's base, so the search has to go past the first id of a
         // list.
         EXPECT_TRUE(group->ContainsPageBlockOrGRef(0, 6));
         // 9 is a reference in the second ruby's base but is passed as a block, and 7 is in no
         // ruby, so neither argument matches.
         EXPECT_FALSE(group->ContainsPageBlockOrGRef(9, 7));
         EXPECT_FALSE(p.Component<CXPLMarker>(0)->ContainsPageBlockOrGRef(7, 7));
         // The other way round from the rubies: this piece has a block list, so 7 matches as a
         // block.
         EXPECT_TRUE(p.Component<CXPLPiece>(1)->ContainsPageBlockOrGRef(7, 0));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedFragment parsed(c.components);
    EXPECT_EQ(c.codes, parsed.parse.codes) << parsed.parse.Dump();
    CXPLFragment* fragment = parsed.Fragment();
    // A failure here returns from the test body, so the cases after it do not run.
    ASSERT_NE(nullptr, fragment);
    std::vector<XPL_FRAGMENTCOMP_TYPE> kept;
    for (unsigned i = 0; i < fragment->GetChildCount(); ++i)
      kept.push_back(fragment->GetChildByIndex(i)->GetFragmentCompType());
    EXPECT_EQ(c.kept, kept);
    // An ASSERT inside a check returns from that lambda alone, and the loop goes on with the next
    // case.
    if (c.check) c.check(parsed);
  }
}

// The markers here are all valid and must log nothing; what differs is how the value becomes text.
// For spaces it is a repeat count, cut off at kMaxSpaces, while for a tab it just decides between
// one tab and none.
TEST(CXPLFragment, MarkerText) {
  struct Case {
    const char* name;
    const char* marker;
    std::wstring text;
  };
  const Case kCases[] = {
      {"three spaces", "<Marker Type='Space' Value='3'/>", L"   "},
      {"no spaces", "<Marker Type='Space' Value='0'/>", L""},
      {"a huge count is capped", "<Marker Type='Space' Value='2147483647'/>",
       std::wstring(CXPLMarker::kMaxSpaces, L' ')},
      {"one tab whatever the count", "<Marker Type='Tab' Value='4'/>", L"\t"},
      {"no tab for 0", "<Marker Type='Tab' Value='0'/>", L""},
      {"a paragraph break", "<Marker Type='NewParagraph' Value='1'/>", L"\n"},
      {"a line break has no text", "<Marker Type='NewLine' Value='0'/>", L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ParsedFragment parsed(c.marker);
    EXPECT_TRUE(parsed.parse.codes.empty()) << parsed.parse.Dump();
    CXPLMarker* marker = parsed.Component<CXPLMarker>(0);
    ASSERT_NE(nullptr, marker);
    CUnicodeString text = marker->GetText();
    // An empty string is turned into an empty wstring without a call to GetBuffer, since a
    // std::wstring must not be built from a null pointer.
    EXPECT_EQ(c.text, text.IsEmpty() ? std::wstring() : std::wstring(text.GetBuffer()));
  }
}

TEST(CXPLFragment, ReadInterfaces) {
  ParsedFragment parsed(
      "<Piece StyleID='4' Type='ruby' Align='Center'><ReferenceObjList><ReferenceObj StyleID='5' "
      "RefIDList='1 2 3'/><ReferenceObj/></ReferenceObjList>" +
      kRefs + "</Piece><Marker Type='NewPage' Value='1'/>");
  EXPECT_TRUE(parsed.parse.codes.empty()) << parsed.parse.Dump();
  CXPLFragment* fragment = parsed.Fragment();
  ASSERT_NE(nullptr, fragment);
  // The result is cast straight to the interface asked for, so QueryInterface has to return the
  // address of exactly that base of the object. The comparisons with static_cast, here and for the
  // piece, check this.
  IXEKFragment* face = static_cast<IXEKFragment*>(fragment->QueryInterface(XEK_IID_IXEKFragment));
  ASSERT_EQ(static_cast<IXEKFragment*>(fragment), face);
  EXPECT_EQ(3, face->GetPageID());
  EXPECT_EQ(nullptr, face->GetName());
  EXPECT_EQ(2u, face->GetChildCount());
  // An index equal to the count is already past the end and gives null.
  EXPECT_EQ(nullptr, face->GetChildByIndex(2));
  // Parsing alone makes no display pieces.
  EXPECT_EQ(0u, fragment->GetDispPieceCount());

  CXPLPiece* piece = parsed.Component<CXPLPiece>(0);
  ASSERT_NE(nullptr, piece);
  EXPECT_EQ(static_cast<IXEKPiece*>(piece), piece->QueryInterface(XEK_IID_IXEKPiece));
  EXPECT_EQ(static_cast<IXEKFragmentComponent*>(piece),
            piece->QueryInterface(XEK_IID_IXEKFragmentComponent));
  // A piece does not answer for the interface of another kind of component.
  EXPECT_EQ(nullptr, piece->QueryInterface(XEK_IID_IXEKMarker));
  EXPECT_EQ(17, piece->GetType());
  // The numbers for Align depend on the element: 2 is Center on a piece but Right on a ruby group.
  EXPECT_EQ(2, piece->GetAlign());
  EXPECT_EQ(4, piece->GetStyleID());
  IXEKReferenceObjList* refs = piece->GetReferenceObjList();
  ASSERT_NE(nullptr, refs);
  // The second ReferenceObj has no ids but still counts and keeps its place in the list; it reads
  // back as a null array with a count of 0.
  ASSERT_EQ(2u, refs->GetReferenceObjCount());
  __XEK_PIECEREFERENCEOBJ ref;
  ASSERT_EQ(DKR_OK, refs->GetReferenceObjByIndex(0, ref));
  EXPECT_EQ(5, ref.styleID);
  ASSERT_EQ(3u, ref.refIDCount);
  EXPECT_EQ(3, ref.refIDs[2]);
  refs->FreeReferenceObj(ref);
  // Freeing clears the pointer, so the same record can be filled again by the next call.
  EXPECT_EQ(nullptr, ref.refIDs);
  ASSERT_EQ(DKR_OK, refs->GetReferenceObjByIndex(1, ref));
  EXPECT_EQ(nullptr, ref.refIDs);
  EXPECT_EQ(0u, ref.refIDCount);
  EXPECT_EQ(DKR_INVALIDARG, refs->GetReferenceObjByIndex(2, ref));
  // The reference objects name 1 to 3; the block list 7.
  EXPECT_TRUE(piece->ContainsPageBlockOrGRef(0, 2));
  // 7 is in the block list, but here it is asked for as a graphic reference, so it must not match.
  EXPECT_FALSE(piece->ContainsPageBlockOrGRef(0, 7));

  CXPLMarker* marker = parsed.Component<CXPLMarker>(1);
  ASSERT_NE(nullptr, marker);
  auto* markerFace = static_cast<IXEKMarker*>(marker->QueryInterface(XEK_IID_IXEKMarker));
  ASSERT_NE(nullptr, markerFace);
  EXPECT_EQ(XEK_MARKER_NEWPAGE, markerFace->GetType());
  EXPECT_EQ(1, markerFace->GetValue());
  EXPECT_EQ(XPL_FRAGMENTCOMP_MARKER, marker->GetFragmentCompType());
}

// Looks up an element index from a position and a position from an index, over a list sorted by
// reference, text code and character. Both calls settle for a nearby element where there is no
// exact one.
TEST(CXPLFragment, PositionMaps) {
  // One record per element: reference, text code, character.
  const std::vector<__DK_GREFELEMPOS> positions = {
      {10, 0, 0}, {10, 0, 1}, {10, 1, 0}, {10, 1, 1}, {10, 1, 2}, {20, 0, 0}, {20, 0, 1},
  };
  struct Case {
    const char* name;
    __DK_GREFELEMPOS pos;
    bool found;
    unsigned elemIndex;
  };
  // The fallbacks stay within the reference asked for. Text code 0 of reference 10 has characters
  // 0 and 1, so character 9 moves on to index 2, where code 1 starts. Past the end of code 1 no
  // further run of reference 10 follows, so the answer is its last element, 4, and not 5, which
  // belongs to reference 20.
  const Case kCases[] = {
      {"exact, first", {10, 0, 0}, true, 0},
      {"exact, inside a run", {10, 1, 1}, true, 3},
      {"exact, second reference", {20, 0, 1}, true, 6},
      {"character past a run another run follows: that run's first", {10, 0, 9}, true, 2},
      {"character past the last run of a reference", {10, 1, 9}, true, 4},
      {"text code absent: last element of the reference", {10, 5, 0}, true, 4},
      {"reference absent", {30, 0, 0}, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts at a value no case expects, which shows that a failed search also writes the index
    // and sets it to 0.
    unsigned elemIndex = 99;
    EXPECT_EQ(c.found, CXPLFragmentComponent::FindElemIndex(positions, c.pos, elemIndex));
    EXPECT_EQ(c.elemIndex, elemIndex);
  }

  __DK_GREFELEMPOS pos;
  ASSERT_TRUE(CXPLFragmentComponent::GetPosAt(positions, 2, pos));
  EXPECT_EQ(10, pos.refID);
  EXPECT_EQ(1, pos.codeIndex);
  EXPECT_EQ(0, pos.charIndex);
  // An index past the end is cut back to the last element, index 6 here. An empty list has no last
  // element, so the call on it below fails.
  ASSERT_TRUE(CXPLFragmentComponent::GetPosAt(positions, 1000, pos));
  EXPECT_EQ(20, pos.refID);
  EXPECT_EQ(1, pos.charIndex);
  EXPECT_FALSE(CXPLFragmentComponent::GetPosAt({}, 0, pos));
}

// Page 5 of the units folder's levels book: block 12 holds reference 501 and block 13, which
// flows as one (references 502 and 503); block 5 stays out of the flow; block 20 holds
// reference 505, a square from 100 to 200.
class FlowItems : public units_test::PackageTest {
 protected:
  void SetUp() override {
    // A fatal failure inside OpenPackage returns from that function alone; the wrapper makes SetUp
    // stop as well, before `doc_` is used.
    ASSERT_NO_FATAL_FAILURE(OpenPackage(units_test::UnitsFixture("levels.ktvf")));
    page_ = std::make_unique<CXPLPage>(doc_, 5, *doc_->GetPageLoc(5));
    ASSERT_EQ(0, page_->EnsureParsedLevel(3));
    CXPLPieceStyle* style = nullptr;
    ASSERT_EQ(DKR_OK, table_.AddPieceStyle(style));
    pieceStyle_ = style;
    ASSERT_EQ(DKR_OK, table_.AddPieceStyle(style));
    recordStyle_ = style;
    // The two ids have to differ, or the cases could not tell a record's own style from the
    // fallback to the piece's.
    ASSERT_NE(pieceStyle_->GetID(), recordStyle_->GetID());
  }
  CXPLGraphicRef* Ref(long id) { return page_->GetGraphicRefByID(id); }
  // Gives a default box for a missing reference, so building an expected value does not go through
  // a null pointer.
  __DK_BOX BoxOf(long id) { return Ref(id) ? *Ref(id)->GetBoundary() : __DK_BOX{}; }

  std::unique_ptr<CXPLPage> page_;
  CXPLStyleTable table_;
  const CXPLPieceStyle* pieceStyle_ = nullptr;
  const CXPLPieceStyle* recordStyle_ = nullptr;
};

// Appends one reference record, creating the list on first use. The fields are set directly,
// without the parser, so a test can use style ids and references that do not exist.
void AddRecord(CXPLPiece& piece, long style, std::vector<long> ids) {
  if (!piece.m_pRefs) piece.m_pRefs = std::make_unique<CXPLReferenceObjList>();
  auto record = std::make_unique<XPL_PIECEREFOBJ>();
  record->m_nStyle = style;
  record->m_refIDs = std::move(ids);
  piece.m_pRefs->m_pRefs.push_back(std::move(record));
}

TEST_F(FlowItems, Pieces) {
  // The expected units are compared by address, so a reference that was not found would put a null
  // into the table below.
  ASSERT_TRUE(Ref(501) && Ref(502) && Ref(505));
  CXPLPageBlock* thirteen = page_->GetPageBlock(13);
  ASSERT_NE(nullptr, thirteen);
  const __DK_BOX square{100, 100, 200, 200};
  const long pieceID = pieceStyle_->GetID();
  const long recordID = recordStyle_->GetID();
  struct Case {
    const char* name;
    std::function<void(CXPLPiece&)> fill;
    bool withTable;
    // Units and styles run in parallel, one style entry for each unit. Block 12 is opened up into
    // its reference 501, while block 13 stays a single unit.
    std::vector<CXPLBaseUnit*> units;
    std::vector<const CXPLPieceStyle*> styles;
    __DK_BOX box;
  };
  const std::vector<Case> cases = {
      {"one reference: its box", [&](CXPLPiece& p) { AddRecord(p, recordID, {505}); }, true,
       {Ref(505)}, {recordStyle_}, square},
      {"records in order; an unknown style falls back to the piece's; absent ids skipped",
       [&](CXPLPiece& p) {
         // 999 is not on the page and leaves neither a unit nor a style entry, so the two records
         // with four ids give three of each. Style 77 is not in the table, so 502 takes the style
         // of the piece.
         AddRecord(p, recordID, {505, 999, 501});
         AddRecord(p, 77, {502});
       },
       true, {Ref(505), Ref(501), Ref(502)}, {recordStyle_, recordStyle_, pieceStyle_},
       GetBoxBounds(GetBoxBounds(square, BoxOf(501)), BoxOf(502))},
      {"reference objects win over blocks",
       [&](CXPLPiece& p) {
         // Block 12 would give reference 501 if it were read; with a reference record present the
         // result is 505 alone. The record's style of 0 falls back to the piece's.
         p.m_blocks.m_blockIDs = {12};
         AddRecord(p, 0, {505});
       },
       true, {Ref(505)}, {pieceStyle_}, square},
      {"blocks: ids below 1, absent and excluded blocks give nothing",
       [&](CXPLPiece& p) { p.m_blocks.m_blockIDs = {0, -3, 12, 777, 5}; }, true,
       {Ref(501), thirteen}, {pieceStyle_, pieceStyle_},
       GetBoxBounds(BoxOf(501), thirteen->GetContentBoundary())},
      {"no style table: no styles", [&](CXPLPiece& p) { AddRecord(p, recordID, {505}); }, false,
       {Ref(505)}, {nullptr}, square},
      {"every id missing: nothing", [&](CXPLPiece& p) { AddRecord(p, recordID, {998, 999}); },
       true, {}, {}, __DK_BOX{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXPLPiece piece;
    // The style that records with an unknown id, and units taken from blocks, fall back to.
    piece.m_nStyle = pieceID;
    c.fill(piece);
    XPLFlowItems items;
    // Without a table the styles list still gets an entry for the unit, a null one, so the two
    // lists stay the same length.
    piece.GetFlowRefItemList(page_.get(), c.withTable ? &table_ : nullptr, items);
    EXPECT_EQ(c.units, items.units);
    EXPECT_EQ(c.styles, items.styles);
    EXPECT_FLOAT_EQ(c.box.x0, items.box.x0);
    EXPECT_FLOAT_EQ(c.box.y0, items.box.y0);
    EXPECT_FLOAT_EQ(c.box.x1, items.box.x1);
    EXPECT_FLOAT_EQ(c.box.y1, items.box.y1);
  }

  CXPLPiece piece;
  AddRecord(piece, 0, {505});
  XPLFlowItems none;
  // Without a page there is nothing to look the ids up in, and the call returns with no units.
  piece.GetFlowRefItemList(nullptr, &table_, none);
  EXPECT_TRUE(none.units.empty());
}

}  // namespace
