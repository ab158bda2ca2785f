// The structure root's and the style table's trees per version and subset: codes with the
// element path they name, the order nested sections keep, and a structure root parsed on a
// worker thread while the main thread parses a page of the same trees object.
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLStructureTypes.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// Feeds small XML texts through the parser trees of a chosen version and subset, then checks the
// log codes, the element path in a message and the objects filled in. Both tables run the same
// way: get the trees object, parse into a root on the stack, compare codes, then run the row's
// check if it has one. Story and Fragment wrap inner XML in its surroundings, and SectionAt and
// FirstFragment walk back down the result. The last test parses on a worker and passes the outcome
// to the main thread through locals read after the join.
struct StructureRow {
  const char* name;
  KTVF_VERSION version;
  KTVF_SUBSET subset;
  std::string xml;
  std::vector<long> codes;
  const wchar_t* path;
  std::function<void(CXPLStructureRoot&)> check;
};

// Supplies the style location that the first row reads back from m_strStyleTableLoc, and the Name
// a story must have. The row for a story without its name writes out its whole XML, since this
// wrapper would put the name in.
std::string Story(const std::string& sections) {
  return "<StructureRoot><Styles>Styles.xml</Styles><Story Name='main'>" + sections +
         "</Story></StructureRoot>";
}

// Fixes PageID at 3, which the row on pieces, markers and rubies reads back from m_nPageID. A row
// about a missing PageID has to start from Story instead, because this wrapper supplies one.
std::string Fragment(const std::string& inner) {
  return Story("<Section Name='s'><Paragraph><Fragment PageID='3'>" + inner +
               "</Fragment></Paragraph></Section>");
}

// Sections and paragraphs share one component list, so the index counts both kinds. A null
// section, an index past the end and a component that is not a section all give null, which lets
// calls be chained without a check between them. The pointer is borrowed from the component list
// and lasts no longer than the tree.
const CXPLSection* SectionAt(const CXPLSection* s, size_t index) {
  if (!s || index >= s->m_pComponents.size()) return nullptr;
  return dynamic_cast<const CXPLSection*>(s->m_pComponents[index].get());
}

// Needs a root with at least one story, whose first section has at least one component, as the XML
// from Fragment has: front() on an empty list is undefined. A first component that is not a
// paragraph, or a paragraph without fragments, gives null.
const CXPLFragment* FirstFragment(CXPLStructureRoot& root) {
  const CXPLSection* section = root.m_pStories.front()->m_pSections.front().get();
  auto* paragraph = dynamic_cast<const CXPLParagraph*>(section->m_pComponents.front().get());
  return paragraph && !paragraph->m_pFragments.empty() ? paragraph->m_pFragments.front().get()
                                                       : nullptr;
}

// Rows that expect a good parse carry a check and no codes. Rows that expect log codes leave the
// check null, so the state of a partly filled root is not pinned down.
TEST(XPLStructureTrees, StructureRoot) {
  const std::vector<StructureRow> rows = {
      {"sections three deep keep their order", KTVF_VERSION_11, KTVF_SUBSET_P,
       Story("<Section Name='1' Type='Chapter'><SubSection Name='1.1'><SubSection Name='1.1.1'/>"
             "<Paragraph/><SubSection Name='1.1.2'/></SubSection><SubSection Name='1.2'/>"
             "</Section><Section Name='2'/>"),
       {}, nullptr,
       [](CXPLStructureRoot& root) {
         EXPECT_EQ(root.m_strStyleTableLoc, L"Styles.xml");
         ASSERT_FALSE(root.m_pStories.empty());
         CXPLStory* story = root.m_pStories.front().get();
         ASSERT_EQ(2u, story->m_pSections.size());
         const CXPLSection* one = story->m_pSections.front().get();
         EXPECT_EQ(one->m_strTitle, L"1");
         // The two components are sections 1.1 and 1.2. The three elements inside 1.1 must not be
         // lifted to this level, and section 2 belongs to the story, not to this section.
         ASSERT_EQ(2u, one->m_pComponents.size());
         const CXPLSection* oneOne = SectionAt(one, 0);
         ASSERT_NE(nullptr, oneOne);
         EXPECT_EQ(oneOne->m_strTitle, L"1.1");
         EXPECT_EQ(one, oneOne->GetParent());
         // Two subsections with a paragraph between them. Reading them at 0, 1 and 2 shows that
         // document order holds across the two kinds; grouping by kind would move the paragraph
         // away from index 1.
         ASSERT_EQ(3u, oneOne->m_pComponents.size());
         ASSERT_NE(nullptr, SectionAt(oneOne, 0));
         EXPECT_EQ(SectionAt(oneOne, 0)->m_strTitle, L"1.1.1");
         EXPECT_NE(nullptr, dynamic_cast<CXPLParagraph*>(oneOne->m_pComponents[1].get()));
         ASSERT_NE(nullptr, SectionAt(oneOne, 2));
         EXPECT_EQ(SectionAt(oneOne, 2)->m_strTitle, L"1.1.2");
         ASSERT_NE(nullptr, SectionAt(one, 1));
         EXPECT_EQ(SectionAt(one, 1)->m_strTitle, L"1.2");
         EXPECT_EQ(story->m_pSections.back()->m_strTitle, L"2");
       }},
      {"pieces, markers and rubies in document order", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       Fragment("<Piece Name='p' StyleID='4' Alternative='9' AlternativeText='alt'><AdvAttr "
                "Ascent='3'><CombineLines LineCount='2'/></AdvAttr><ReferenceObjList>"
                "<ReferenceObj StyleID='5' RefIDList='1 2 3'/></ReferenceObjList>"
                "<ReferenceBlockList>7 8</ReferenceBlockList></Piece><Marker Type='Space' "
                "Value='2'/><RubyGroup><Ruby><GuideText><ReferenceObj RefIDList='4'/></GuideText>"
                "<Base><ReferenceObj RefIDList='5 6'/></Base></Ruby></RubyGroup>"),
       {}, nullptr,
       [](CXPLStructureRoot& root) {
         const CXPLFragment* fragment = FirstFragment(root);
         ASSERT_NE(nullptr, fragment);
         EXPECT_EQ(3, fragment->m_nPageID);
         // The piece, the marker and the ruby group share one list, so the casts at 0, 1 and 2
         // check both the type created for an element and its place in document order.
         ASSERT_EQ(3u, fragment->m_pComponents.size());
         auto* piece = dynamic_cast<CXPLPiece*>(fragment->m_pComponents[0].get());
         ASSERT_NE(nullptr, piece);
         EXPECT_EQ(4, piece->m_nStyle);
         EXPECT_EQ(9, piece->m_nAlternative);
         ASSERT_NE(nullptr, piece->m_pAlternativeText);
         ASSERT_NE(nullptr, piece->m_pAdvAttr);
         EXPECT_EQ(3, piece->m_pAdvAttr->m_nAscent);
         ASSERT_NE(nullptr, piece->m_pAdvAttr->m_pCombineLines);
         EXPECT_EQ(2u, piece->m_pAdvAttr->m_pCombineLines->m_nLines);
         ASSERT_NE(nullptr, piece->m_pRefs);
         // The reference list must know the piece as its parent. The guide text further down is
         // held to the same rule with its ruby.
         EXPECT_EQ(piece, piece->m_pRefs->GetParent());
         // A list attribute is split at its spaces into numbers, so "1 2 3" becomes three IDs. The
         // block list does the same with element text, where "7 8" becomes two.
         EXPECT_EQ((std::vector<long>{1, 2, 3}), piece->m_pRefs->m_pRefs.front()->m_refIDs);
         EXPECT_EQ(5, piece->m_pRefs->m_pRefs.front()->m_nStyle);
         EXPECT_EQ((std::vector<long>{7, 8}), piece->m_blocks.m_blockIDs);
         auto* marker = dynamic_cast<CXPLMarker*>(fragment->m_pComponents[1].get());
         ASSERT_NE(nullptr, marker);
         // The marker's Value attribute arrives in m_nLevel, so the 2 here is the one written as
         // Value in the row.
         EXPECT_EQ(2, marker->m_nLevel);
         auto* group = dynamic_cast<CXPLRubyGroup*>(fragment->m_pComponents[2].get());
         ASSERT_NE(nullptr, group);
         ASSERT_FALSE(group->m_pRubies.empty());
         const XPL_RUBY* ruby = group->m_pRubies.front().get();
         ASSERT_FALSE(ruby->m_base.m_pRefs.empty());
         EXPECT_EQ((std::vector<long>{5, 6}), ruby->m_base.m_pRefs.front()->m_refIDs);
         EXPECT_EQ(ruby, ruby->m_guideText.GetParent());
       }},
      {"a ruby group is unknown in 1.1", KTVF_VERSION_11, KTVF_SUBSET_FULL,
       Fragment("<RubyGroup><Ruby/></RubyGroup>"), {XPL_LOG_UNEXPECTEDELEM},
       L"/StructureRoot/Story/Section/Paragraph/Fragment", nullptr},
      {"a ruby without its base", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       Fragment("<RubyGroup><Ruby><GuideText><ReferenceObj/></GuideText></Ruby></RubyGroup>"),
       {XPL_LOG_MISSINGELEM, XPL_LOG_MISSINGELEM},
       L"/StructureRoot/Story/Section/Paragraph/Fragment/RubyGroup/Ruby",
       nullptr},
      {"a fragment without its page", KTVF_VERSION_12, KTVF_SUBSET_FULL,
       Story("<Section Name='s'><Paragraph><Fragment/></Paragraph></Section>"),
       {XPL_LOG_MISSINGATTR}, L"/StructureRoot/Story/Section/Paragraph/Fragment", nullptr},
      {"a paragraph style is unknown in 1.1", KTVF_VERSION_11, KTVF_SUBSET_FULL,
       Story("<Section Name='s'><Paragraph StyleID='2'/></Section>"), {XPL_LOG_UNEXPECTEDATTR},
       nullptr, nullptr},
      {"a story without its name", KTVF_VERSION_12, KTVF_SUBSET_M,
       "<StructureRoot><Story/></StructureRoot>", {XPL_LOG_MISSINGATTR},
       L"/StructureRoot/Story", nullptr},
      {"no structure root in 1.0", KTVF_VERSION_10, KTVF_SUBSET_FULL, Story(""),
       {XPL_LOG_INVALIDROOT}, nullptr, nullptr},
  };
  for (const StructureRow& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(row.version, row.subset);
    ASSERT_NE(nullptr, trees);
    CXPLStructureRoot root;
    // The root goes in twice: as the untyped object the parser fills, and as the CXPLObject that
    // is given the parser context. The whole parse runs inside this constructor, so the codes are
    // ready on the next line.
    SchemaParse p(trees->GetStructureRootParserTree(), &root, row.xml, &root);
    // The codes must match in number and order, so a row with two equal codes needs both. A null
    // path skips the path check, and an empty code list also demands a parse result of 0.
    p.ExpectOutcome(row.codes, row.path);
    if (row.check) row.check(root);
  }
}

TEST(XPLStructureTrees, StyleTable) {
  struct StyleRow {
    const char* name;
    KTVF_VERSION version;
    std::string xml;
    std::vector<long> codes;
    const wchar_t* path;
    std::function<void(CXPLStyleTable&)> check;
  };
  // Two Font elements stand in one style so that the check can tell a list from a single slot. The
  // margin names just its left and bottom sides, and the row still expects no codes.
  const std::string full =
      "<StyleTable><PieceStyle ID='1' Name='body' Base='0'><Text><Color>0 0 0</Color><Align>"
      "Justify</Align><Indent>2</Indent></Text><Font><Name>Serif</Name><Size>12</Size>"
      "<Encoding>UTF-8</Encoding><Weight>Bold</Weight></Font><Font><Name>Sans</Name><Size>10"
      "</Size><Encoding>GBK</Encoding></Font><Background><BgImage>bg.png</BgImage></Background>"
      "<Margin><Left>1</Left><Bottom>3</Bottom></Margin></PieceStyle></StyleTable>";
  const std::vector<StyleRow> rows = {
      {"a piece style with all its parts", KTVF_VERSION_12, full, {}, nullptr,
       [](CXPLStyleTable& table) {
         ASSERT_FALSE(table.m_pStyles.empty());
         CXPLPieceStyle* style = table.m_pStyles.front().get();
         EXPECT_EQ(1, style->GetID());
         // The style's parent is the table on this stack frame, so the comparison uses the address
         // of the very object handed to the parse.
         EXPECT_EQ(&table, style->GetParent());
         ASSERT_NE(nullptr, style->m_pText);
         EXPECT_EQ(2.0, style->m_pText->m_dIndent);
         ASSERT_EQ(2u, style->m_pFonts.size());
         // The last font is the second in the XML, with encoding GBK. Had a later font replaced
         // the earlier one, the count of two just above would fail first.
         EXPECT_EQ(style->m_pFonts.back()->m_strEncoding, L"GBK");
         ASSERT_NE(nullptr, style->m_pMargin);
         EXPECT_EQ(3.0, style->m_pMargin->m_dBottom);
         ASSERT_NE(nullptr, style->m_pBackground);
         EXPECT_FALSE(style->m_pBackground->m_image.GetLocation().IsEmpty());
       }},
      {"a piece style type is deprecated in 1.2", KTVF_VERSION_12,
       "<StyleTable><PieceStyle ID='1' Type='Text'/></StyleTable>", {XPL_LOG_DEPRECATEDATTR},
       nullptr, nullptr},
      {"a piece style type is plain in 1.1", KTVF_VERSION_11,
       "<StyleTable><PieceStyle ID='1' Type='Text'/></StyleTable>", {}, nullptr, nullptr},
      {"a style font without its encoding", KTVF_VERSION_12,
       "<StyleTable><PieceStyle ID='1'><Font><Name>a</Name><Size>1</Size></Font></PieceStyle>"
       "</StyleTable>",
       {XPL_LOG_MISSINGELEM}, L"/StyleTable/PieceStyle/Font", nullptr},
      {"a style table without styles", KTVF_VERSION_12, "<StyleTable/>", {XPL_LOG_MISSINGELEM},
       nullptr, nullptr},
  };
  for (const StyleRow& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(row.version, KTVF_SUBSET_FULL);
    ASSERT_NE(nullptr, trees);
    CXPLStyleTable table;
    SchemaParse p(trees->GetStyleTableParserTree(), &table, row.xml, &table);
    p.ExpectOutcome(row.codes, row.path);
    if (row.check) row.check(table);
  }
}

// The structure reader asks for its tree on a worker of its own, possibly first.
TEST(XPLStructureTrees, StructureRootOnAWorkerWhileAPageParsesOnMain) {
  // One subsection inside a section is enough for the worker to report nesting. The texts are
  // built before the thread starts and are not changed while both threads run.
  const std::string structure =
      Story("<Section Name='1'><SubSection Name='1.1'><Paragraph><Fragment PageID='1'><Piece>"
            "<ReferenceBlockList>1</ReferenceBlockList></Piece>"
            "</Fragment></Paragraph></SubSection></Section>");
  const std::string page =
      "<Page><Content><Layer><PageBlock ID='1'><PageObject ID='2' BaseRef='3'/>"
      "<PageBlock ID='4'/></PageBlock></Layer></Content></Page>";
  const KTVF_SUBSET subsets[] = {KTVF_SUBSET_P, KTVF_SUBSET_I, KTVF_SUBSET_M, KTVF_SUBSET_FULL};
  for (KTVF_SUBSET subset : subsets) {
    SCOPED_TRACE(subset);
    // These starting values all fail the checks at the end, so a worker that left without storing
    // its outcome could not pass as a clean parse.
    long workerResult = -1;
    size_t workerCodes = 99;
    bool nested = false;
    // The worker captures the locals by reference, which holds because the join comes before they
    // go out of scope. It uses no test assertions itself and just stores plain values for the main
    // thread to judge.
    std::thread worker([&] {
      CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, subset);
      CXPLStructureRoot root;
      SchemaParse p(trees->GetStructureRootParserTree(), &root, structure, &root);
      workerResult = p.result;
      workerCodes = p.codes.size();
      const CXPLSection* section =
          root.m_pStories.empty() ? nullptr : root.m_pStories.front()->m_pSections.front().get();
      // SectionAt accepts a null section, so a parse that gave no story leaves nested false
      // instead of reading through a null pointer.
      nested = SectionAt(section, 0) != nullptr;
    });
    // Both threads ask for the same version and subset, and nothing orders the two requests, so
    // either may come first. They then take different trees from that object, the structure root's
    // and the page's.
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, subset);
    CXPLPage model;
    SchemaParse p(trees->GetPageParserTree(), &model, page);
    // The join must come before the worker's locals are read, as it orders its writes before these
    // reads. It must also come before the ASSERT below: a return with the thread still joinable
    // would end the process through std::terminate.
    worker.join();
    EXPECT_EQ(0, p.result);
    EXPECT_TRUE(p.codes.empty());
    ASSERT_NE(nullptr, model.m_pContent);
    EXPECT_EQ(0, workerResult);
    EXPECT_EQ(0u, workerCodes);
    EXPECT_TRUE(nested);
  }
}

}  // namespace
