// The document part's tree per version and subset, fed small documents through the real expat
// reader: codes logged, the recursive page tree and outlines, what the common data keeps.
#include "engine/interactive/CXPLActions.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <functional>

namespace {

// A complete CommonData for rows about something else, and the source of the values the plain row
// looks up: the number 9, two PublicRes entries and a content box. The reading-mode row also
// counts on the text starting with the CommonData tag, since it inserts right after it.
const std::string kCommon =
    "<CommonData><MaxUnitID>9</MaxUnitID><PageArea><PhysicalBox>0 0 210 297</PhysicalBox>"
    "<ApplicationBox>0 0 210 297</ApplicationBox><ContentBox>10 10 190 277</ContentBox>"
    "</PageArea><PublicRes>Res/a.xml</PublicRes><PublicRes>Res/b.xml</PublicRes></CommonData>";
// One page set with one page, so the written Count agrees with the content. Rows about page trees
// pass their own text instead.
const std::string kPages =
    "<Pages><PageSet Count='1'><Page ID='1' BaseLoc='Pages/1.xml'/></PageSet></Pages>";

// Puts the parts in the order common data, pages, inner. A row about what follows the pages gives
// inner alone; one about the pages passes an empty inner and its own pages. The row without common
// data cannot use this and writes its Document out.
std::string Doc(const std::string& inner, const std::string& pages = kPages) {
  return "<Document>" + kCommon + pages + inner + "</Document>";
}

// A set with no set inside has depth 1, any other has one more than its deepest child. For kSets
// the innermost set gives 0 + 1 = 1, the middle one 2 and the outermost 3.
size_t Depth(const CXPLPageSet* set) {
  size_t deepest = 0;
  for (const auto& node : set->m_pNodes)
    if (auto* nested = dynamic_cast<CXPLPageSet*>(node.get())) {
      // Both nested sets of kSets say Count='2', but page 2 is the sole page below either. The
      // middle set holds it through the innermost one, so pages of nested sets count as well. The
      // set the first call starts from is not checked here.
      EXPECT_EQ(1u, nested->m_nCount);  // its pages counted, not the "Count" written
      deepest = std::max(deepest, Depth(nested));
    }
  return deepest + 1;
}

// A row is parsed with the tree of its own version and subset, so the same text can be accepted in
// one row and refused or marked as deprecated in another.
TEST(XPLDocumentTrees, Outcomes) {
  struct Row {
    const char* name;
    // Written as a number in the rows: 0x100, 0x101 and 0x102 go with the 1.0, 1.1 and 1.2 of the
    // row names.
    KTVF_VERSION version;
    KTVF_SUBSET subset;
    std::string xml;
    std::vector<long> codes;  // in order; empty: nothing logged and the parse succeeds
    std::function<void(CXPLDocument&)> check;
  };
  const std::string kSets =
      "<Pages><PageSet Count='2'><Page ID='1' BaseLoc='p1.xml'/>"
      "<PageSet Count='2'><PageSet Count='2'><Page ID='2' BaseLoc='p2.xml'/></PageSet>"
      "</PageSet></PageSet></Pages>";
  // Entry a holds b, which holds c, and d stands beside a. That makes two entries at the top
  // level, though four are written.
  const std::string kOutline =
      "<Outlines><OutlineElem Title='a' Expanded='false'>"
      "<OutlineElem Title='b'><OutlineElem Title='c'/></OutlineElem></OutlineElem>"
      "<OutlineElem Title='d'/></Outlines>";
  // Has both a TextColor and a TextStyle, so the 1.1 row expects XPL_LOG_DEPRECATEDELEM twice,
  // once for each. In 1.0 the same text logs nothing.
  const std::string kColor =
      "<Outlines><OutlineElem Title='a'><TextColor Value='255 0 0'/><TextStyle>1</TextStyle>"
      "</OutlineElem></Outlines>";
  const std::vector<Row> rows = {
      {"plain document", 0x102, KTVF_SUBSET_FULL, Doc(""), {},
       [](CXPLDocument& d) {
         ASSERT_NE(nullptr, d.m_pCommonData);
         EXPECT_EQ(9, d.m_pCommonData->m_nMaxUnitID);
         ASSERT_NE(nullptr, d.m_pCommonData->m_pPublicRes);
         // Repeated PublicRes elements gather in one list; a later one does not replace the
         // earlier.
         EXPECT_EQ(2u, d.m_pCommonData->m_pPublicRes->size());
         EXPECT_NE(nullptr, d.m_pCommonData->m_area.m_pContentBox);
         ASSERT_NE(nullptr, d.m_pPages);
         ASSERT_NE(nullptr, d.m_pPages->m_pPageSet);
         EXPECT_EQ(1u, d.m_pPages->m_pPageSet->m_nCount);
       }},
      {"no common data", 0x102, KTVF_SUBSET_FULL, "<Document>" + kPages + "</Document>",
       {XPL_LOG_MISSINGELEM}, nullptr},
      {"page sets three deep", 0x101, KTVF_SUBSET_FULL, Doc("", kSets), {},
       [](CXPLDocument& d) { EXPECT_EQ(3u, Depth(d.m_pPages->m_pPageSet.get())); }},
      {"page set without count", 0x102, KTVF_SUBSET_FULL,
       Doc("", "<Pages><PageSet/></Pages>"), {XPL_LOG_MISSINGATTR}, nullptr},
      {"structure root required in M", 0x101, KTVF_SUBSET_M, Doc(""), {XPL_LOG_MISSINGELEM},
       nullptr},
      {"structure root optional in full", 0x101, KTVF_SUBSET_FULL, Doc(""), {}, nullptr},
      {"structure root kept in M", 0x101, KTVF_SUBSET_M,
       Doc("<StructureRoot>Doc_0/Struct.xml</StructureRoot>"), {},
       [](CXPLDocument& d) {
         // The location is kept as written. Subset M asks for this element: without it the
         // document logs XPL_LOG_MISSINGELEM in M and nothing in the full subset.
         EXPECT_STREQ(L"Doc_0/Struct.xml", d.m_strStructureLoc.GetBuffer());
       }},
      {"forms unknown in 1.0", 0x100, KTVF_SUBSET_FULL, Doc("<Forms>f.xml</Forms>"),
       {XPL_LOG_UNEXPECTEDELEM}, nullptr},
      {"outlines nest and keep their order", 0x102, KTVF_SUBSET_FULL, Doc(kOutline), {},
       [](CXPLDocument& d) {
         ASSERT_NE(nullptr, d.m_pOutlines);
         ASSERT_EQ(2u, d.m_pOutlines->m_pChildren.size());
         CXPLOutlineElem* a = d.m_pOutlines->m_pChildren.front().get();
         EXPECT_STREQ(L"a", a->m_strTitle.GetBuffer());
         EXPECT_FALSE(a->m_bExpanded);
         // A top-level entry has the outlines object as its parent, a nested one the entry around
         // it, as the check on b shows. Code that climbs by GetParent therefore meets two kinds of
         // object.
         EXPECT_EQ(d.m_pOutlines.get(), a->GetParent());
         ASSERT_FALSE(a->m_pChildren.empty());
         CXPLOutlineElem* b = a->m_pChildren.front().get();
         EXPECT_EQ(a, b->GetParent());
         ASSERT_FALSE(b->m_pChildren.empty());
         EXPECT_STREQ(L"c", b->m_pChildren.front()->m_strTitle.GetBuffer());
       }},
      {"outline colour in 1.0", 0x100, KTVF_SUBSET_FULL, Doc(kColor), {},
       [](CXPLDocument& d) {
         CXPLOutlineElem* a = d.m_pOutlines->m_pChildren.front().get();
         EXPECT_EQ(1, a->m_nTextStyle);
         // The colour came as three numbers in Value, and that leaves m_pColorData null.
         EXPECT_EQ(nullptr, a->m_pColorData);
       }},
      {"outline colour warns in 1.1", 0x101, KTVF_SUBSET_FULL, Doc(kColor),
       {XPL_LOG_DEPRECATEDELEM, XPL_LOG_DEPRECATEDELEM}, nullptr},
      {"actions of the document and of an outline entry", 0x102, KTVF_SUBSET_FULL,
       Doc("<Outlines><OutlineElem Title='a'><Actions><Action Event='Click'><Goto>"
           "<Dest Type='XYZ' PageID='4' Left='1.5'/></Goto></Action></Actions></OutlineElem>"
           "</Outlines><Actions><Action Event='DO'><URI URI='http://example.org/x'/>"
           "<Launch OSType='Linux'><File>run.sh</File><Parameters>-x</Parameters></Launch>"
           "</Action></Actions>"),
       {},
       [](CXPLDocument& d) {
         CXPLOutlineElem* a = d.m_pOutlines->m_pChildren.front().get();
         ASSERT_NE(nullptr, a->m_pActions);
         ASSERT_FALSE(a->m_pActions->m_pActions.empty());
         CXPLAction* action = a->m_pActions->m_pActions.front().get();
         EXPECT_EQ(a->m_pActions.get(), action->GetParent());
         // Operations are held through a common base class, so the cast is what checks that the
         // Goto element made the right kind of object.
         auto* go = dynamic_cast<CXPLGotoActionOp*>(action->m_pOps.front().get());
         ASSERT_NE(nullptr, go);
         // Page 4 is not in this document, whose single page has ID 1. The parse keeps the number
         // and logs nothing, so code that uses m_nPageID has to expect an id that leads nowhere.
         EXPECT_EQ(4, go->m_dest.m_nPageID);
         EXPECT_EQ(1.5, go->m_dest.m_dLeft);
         ASSERT_NE(nullptr, d.m_pActions);
         CXPLAction* docAction = d.m_pActions->m_pActions.front().get();
         // One action can carry several operations. They keep the written order, URI at 0 and
         // Launch at 1, which the casts below count on.
         ASSERT_EQ(2u, docAction->m_pOps.size());
         auto* uri = dynamic_cast<CXPLURIActionOp*>(docAction->m_pOps[0].get());
         ASSERT_NE(nullptr, uri);
         EXPECT_STREQ(L"http://example.org/x", uri->m_strURI.GetBuffer());
         auto* launch = dynamic_cast<CXPLLaunchActionOp*>(docAction->m_pOps[1].get());
         ASSERT_NE(nullptr, launch);  // stored only; nothing is started
         EXPECT_STREQ(L"-x", launch->m_strParameters.GetBuffer());
       }},
      {"an action without event", 0x102, KTVF_SUBSET_FULL,
       Doc("<Actions><Action><URI URI='u'/></Action></Actions>"), {XPL_LOG_MISSINGATTR},
       nullptr},
      {"outlines without entries", 0x102, KTVF_SUBSET_FULL, Doc("<Outlines/>"),
       {XPL_LOG_MISSINGELEM}, nullptr},
      {"extension parts", 0x102, KTVF_SUBSET_FULL,
       Doc("<Extension><ExtPart PartID='x' Name='n' Version='1'><Data>e.bin</Data></ExtPart>"
           "</Extension>"),
       {},
       [](CXPLDocument& d) {
         ASSERT_NE(nullptr, d.m_pExtension);
         ASSERT_FALSE(d.m_pExtension->m_pParts.empty());
         CXPLExtensionPart* part = d.m_pExtension->m_pParts.front().get();
         EXPECT_EQ(d.m_pExtension.get(), part->GetParent());
         // The parents follow the nesting of the elements. m_data is held inside the part by
         // value, so there is no pointer to test before it is used.
         EXPECT_EQ(part, part->m_data.GetParent());
         EXPECT_STREQ(L"e.bin", part->m_data.GetLocation().GetBuffer());
       }},
      {"reading modes from 1.2", 0x102, KTVF_SUBSET_FULL,
       Doc("", "<Pages><PageSet Count='0'/></Pages>").insert(
           std::string("<Document><CommonData>").size(),
           "<PreferredReadingMode DefaultType='Reflow'><ReadingMode ScreenSize='Small' "
           "Type='Reflow'/></PreferredReadingMode>"),
       {},
       [](CXPLDocument& d) {
         // The row inserts the element at offset 22, the length of the Document and CommonData
         // opening tags (10 + 12), so it stands ahead of MaxUnitID. The page set of this row is
         // empty with Count 0, which is accepted without a code.
         auto* modes = d.m_pCommonData->m_pReadingModes.get();
         ASSERT_NE(nullptr, modes);
         // The words of the attributes are stored as numbers: 'Reflow' gives 1 here, and the
         // screen size 'Small' gives 0 below.
         EXPECT_EQ(1, modes->m_nDefaultType);
         ASSERT_FALSE(modes->m_pModes.empty());
         EXPECT_EQ(0, modes->m_pModes.front().m_nScreenSize);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(row.version, row.subset);
    ASSERT_NE(nullptr, trees);
    // New for each row, because the parse fills it and the check reads it. Declared before p, it
    // is destroyed after p, which is given its address.
    CXPLDocument document;
    SchemaParse p(trees->GetDocumentParserTree(), &document, row.xml);
    p.ExpectLeadingCodes(row.codes);
    if (row.check) row.check(document);
  }
}

}  // namespace

namespace {

/// Visits every element below root once (trees share nodes and nest into themselves).
void Walk(CXPLXMLElementParser* root, const std::function<void(CXPLXMLElementParser*)>& visit,
          std::set<CXPLXMLElementParser*>& seen) {
  // The node is marked before its children are entered. A page set can contain itself, and without
  // the mark the recursion would not end. A null root is passed over.
  if (!root || !seen.insert(root).second) return;
  visit(root);
  for (CXPLXMLElementParser* child : root->Children()) Walk(child, visit, seen);
}

// The highest node count that one element of the tree has. The set of seen nodes is local, so an
// earlier walk does not hide elements from this one.
int MostNodes(CXPLXMLElementParser* root) {
  int most = 0;
  std::set<CXPLXMLElementParser*> seen;
  Walk(root, [&](CXPLXMLElementParser* e) { most = std::max(most, e->NodeCount()); }, seen);
  return most;
}

}  // namespace

// Goes through 3 versions, 5 subsets and 8 tree types, 120 combinations in all, then checks on the
// full 1.2 trees which nodes are shared.
TEST(XPLSchemaTrees, EveryTreeOfEveryVersionAndSubsetIsBuiltAndWalked) {
  const KTVF_VERSION versions[] = {KTVF_VERSION_10, KTVF_VERSION_11, KTVF_VERSION_12};
  const KTVF_SUBSET subsets[] = {KTVF_SUBSET_A, KTVF_SUBSET_P, KTVF_SUBSET_I, KTVF_SUBSET_M,
                                 KTVF_SUBSET_FULL};
  const XPL_PARSER_TREE_TYPE built[] = {XPL_TREE_MAINENTRY,    XPL_TREE_BINSIGNATURE,
                                        XPL_TREE_DOCUMENT,     XPL_TREE_PAGE,
                                        XPL_TREE_RESOURCE,     XPL_TREE_FORMS,
                                        XPL_TREE_STRUCTUREROOT, XPL_TREE_STYLETABLE};
  // Forms, structure root and style table exist from 1.1 on.
  auto exists = [](XPL_PARSER_TREE_TYPE type, KTVF_VERSION version) {
    // Rests on the order of the enum: a type that exists in 1.0 has to come before XPL_TREE_FORMS,
    // and one that starts with 1.1 must not.
    return version >= KTVF_VERSION_11 || type < XPL_TREE_FORMS;
  };
  for (KTVF_VERSION version : versions) {
    for (KTVF_SUBSET subset : subsets) {
      CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(version, subset);
      ASSERT_NE(nullptr, trees);
      for (XPL_PARSER_TREE_TYPE type : built) {
        SCOPED_TRACE(testing::Message() << version << "/" << subset << " tree " << type);
        CXPLXMLElementParser* root = trees->GetParserTree(type);
        ASSERT_NE(nullptr, root);
        // A part that a version lacks is told by IsNull() on a real object, not by a null pointer.
        // Forms in 1.0 has to answer true, Forms in 1.1 false.
        EXPECT_EQ(!exists(type, version), root->IsNull());
        EXPECT_EQ(0, XPLCheckParserTree(root));
        // The handler marks the nodes it has seen in an element in a 32-bit set, so a 33rd node
        // would have no bit left.
        EXPECT_LE(MostNodes(root), 32);
        EXPECT_EQ(root, trees->GetParserTree(type));  // built once
      }
    }
  }
  // Fetched from the class without a version or subset, so the loops above do not reach it.
  EXPECT_EQ(0, XPLCheckParserTree(CXPLParserTrees::GetMainEntryVersionParserTree()));
  // The layer node is one object in each trees object, whoever holds it.
  CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
  CXPLXMLElementParser* page = trees->GetPageParserTree();
  CXPLXMLElementParser* content = nullptr;
  for (CXPLXMLElementParser* child : page->Children())
    if (std::wstring(child->Name()) == L"Content") content = child;
  ASSERT_NE(nullptr, content);
  CXPLXMLElementParser* shared = trees->GetSharedNode(XPL_SHARED_LAYER, nullptr);
  ASSERT_NE(nullptr, shared);
  // Compares addresses, so an equal copy of the layer would fail. The layer is also expected as
  // the last child of Content; a child added after it fails here too.
  EXPECT_EQ(shared, content->Children().back());
  // So is the action node under the page's and the document's actions.
  CXPLXMLElementParser* action = trees->GetSharedNode(XPL_SHARED_ACTION, nullptr);
  ASSERT_NE(nullptr, action);
  for (CXPLXMLElementParser* root : {page, trees->GetDocumentParserTree()}) {
    CXPLXMLElementParser* actions = nullptr;
    for (CXPLXMLElementParser* child : root->Children())
      if (std::wstring(child->Name()) == L"Actions") actions = child;
    ASSERT_NE(nullptr, actions);
    EXPECT_EQ(action, actions->Children().back());
  }
  // Every "Actions" element of every tree holds that node, and every content element the
  // one layer node.
  int actionsSeen = 0, contentsSeen = 0;
  for (XPL_PARSER_TREE_TYPE type : built) {
    // New for each tree: a node is counted once within a tree, but again in the next tree that
    // reaches it. The totals can therefore exceed the number of distinct elements.
    std::set<CXPLXMLElementParser*> seen;
    Walk(trees->GetParserTree(type), [&](CXPLXMLElementParser* e) {
      // Name() is tested first because building a wstring from a null pointer is undefined; a
      // nameless element gets an empty name and matches nothing here.
      const std::wstring name = e->Name() ? e->Name() : L"";
      if (name == L"Actions") {
        ++actionsSeen;
        EXPECT_EQ(action, e->Children().back());
      }
      // The elements that hold a layer have different names, so they are found by the child they
      // have in common.
      for (CXPLXMLElementParser* child : e->Children())
        if (std::wstring(child->Name()) == L"Layer") {
          ++contentsSeen;
          EXPECT_EQ(shared, child);
        }
    }, seen);
  }
  // 1 document + 1 outline + 1 page + 11 unit kinds + 9 control kinds = 23. The two bounds back up
  // the comparisons in the walk, which would pass without comparing anything if it met no such
  // element.
  EXPECT_GE(actionsSeen, 23);  // document, outline, page, 11 unit kinds, 9 control kinds
  EXPECT_GE(contentsSeen, 5);  // page, pattern cell, table, table cell, composite unit
}
