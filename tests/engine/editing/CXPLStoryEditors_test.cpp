// Story, section and paragraph editors on generated flowing books: what they write by format
// version, children added, moved and refused, copies by page range and pages removed.
#include "tests/engine/editing/flow_edit_testutil.h"

#include "engine/editing/CXPLFragmentEditors.h"
#include "tests/support/heapmeter.h"

#include <functional>

namespace {

using flow_edit_test::FlowEditing;
using flow_edit_test::Editor;
using Names = std::vector<std::string>;

/// A new empty section at the end of the book's first story.
IXEKSection* NewSection(CXPLStructureRoot* root) {
  IXEKSection* section = nullptr;
  CXPLStoryEditor* story = Editor(root->GetStoryByIndex(0));
  return story && story->AddSection(99, section) == 0 ? section : nullptr;
}

/// A paragraph with one fragment on each page (numbers from 1), each holding a space.
IXEKParagraph* NewParagraph(CXPLDocument* doc, IXEKSection* section,
                            std::initializer_list<unsigned> pages) {
  IXEKParagraph* paragraph = nullptr;
  if (Editor(section)->AddParagraph(99, paragraph) != 0) return nullptr;
  for (unsigned page : pages) {
    IXEKFragment* fragment = nullptr;
    if (Editor(paragraph)->AddFragment(99, fragment) != 0) return nullptr;
    auto* editor = dynamic_cast<CXPLFragmentEditor*>(
        static_cast<IXEKFragmentEditor*>(fragment->QueryInterface(XEK_IID_IXEKFragmentEditor)));
    IXEKMarker* marker = nullptr;
    if (!editor || editor->SetPageID(doc->GetPageIDByNum(page)) != 0 ||
        editor->AddMarker(0, marker) != 0)
      return nullptr;
    auto* markerEditor = dynamic_cast<CXPLMarkerEditor*>(
        static_cast<IXEKMarkerEditor*>(marker->QueryInterface(XEK_IID_IXEKMarkerEditor)));
    if (!markerEditor || markerEditor->SetType(XEK_MARKER_SPACE) != 0) return nullptr;
  }
  return paragraph;
}

TEST_F(FlowEditing, SectionTypeAndParagraphStyleAreWrittenByVersion) {
  CXPLDocument* doc = Open("flow_nostyles.ktvf");
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  IXEKSection* section = NewSection(root);
  ASSERT_NE(nullptr, section);
  IXEKParagraph* paragraph = nullptr;
  ASSERT_EQ(0, Editor(section)->AddParagraph(0, paragraph));
  CXPLSectionEditor* sectionEditor = Editor(section);
  CXPLParagraphEditor* paragraphEditor = Editor(paragraph);
  Editor(section)->SetName(L"s");

  struct Case {
    const char* name;
    XEK_SECTION_TYPE type;
    long style;
    KTVF_VERSION version;
    const char* sectionXML;
    const char* paragraphXML;
  };
  const Case kCases[] = {
      {"colophon at 1.1", 7, 3, 0x101, "<r Name=\"s\"><Paragraph/></r>", "<r/>"},
      {"colophon at 1.2", 7, 3, 0x102,
       "<r Name=\"s\" Type=\"Colophon\"><Paragraph StyleID=\"3\"/></r>", "<r StyleID=\"3\"/>"},
      {"heading at 1.1", 1, 0, 0x101, "<r Name=\"s\" Type=\"Heading\"><Paragraph/></r>", "<r/>"},
      {"no type, no style", 0, 0, 0x102, "<r Name=\"s\"><Paragraph/></r>", "<r/>"},
      {"type past the table", 21, 0, 0x102, "<r Name=\"s\"><Paragraph/></r>", "<r/>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sectionEditor->SetType(c.type);
    paragraphEditor->SetStyleID(c.style);
    long rc = -1;
    EXPECT_EQ(c.sectionXML, edit_test::Written(L"r", [&](IEosXMLSAXWriter* w) {
                return sectionEditor->Write(w, 16, c.version);
              }, &rc));
    EXPECT_EQ(0, rc);
    EXPECT_EQ(c.paragraphXML, edit_test::Written(L"r", [&](IEosXMLSAXWriter* w) {
                return paragraphEditor->Write(w, 16, c.version);
              }, &rc));
    EXPECT_EQ(0, rc);
  }
  // An empty story name is still written, an empty paragraph name is not.
  paragraphEditor->SetName(L"");
  IXEKStory* story = nullptr;
  ASSERT_EQ(0, Editor(root)->AddStory(0, story));
  long rc = -1;
  EXPECT_EQ("<r Name=\"\"/>", edit_test::Written(L"r", [&](IEosXMLSAXWriter* w) {
              return Editor(story)->Write(w, 16, 0x102);
            }, &rc));
  EXPECT_EQ("<r/>", edit_test::Written(L"r", [&](IEosXMLSAXWriter* w) {
              return paragraphEditor->Write(w, 16, 0x102);
            }, &rc));
}

TEST_F(FlowEditing, ChildrenAreAddedMovedAndRefusedAsTheListsAllow) {
  CXPLDocument* doc = Open("flow_nesting.ktvf");
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  IXEKStory* back = root->GetStoryByIndex(2);
  IXEKSection* three = back->GetSectionByIndex(0);  // [p5, p6]
  IXEKSection* one = root->GetStoryByIndex(0)->GetSectionByIndex(0);  // [p0, One.A, p3]

  EXPECT_EQ(DKR_INVALIDARG, Editor(three)->MoveChild(1, 1));
  IXEKSection* empty = NewSection(root);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(XPLR_SCE_MOVE_NOLIST, Editor(empty)->MoveChild(0, 1));
  // Child 0 of One is a paragraph: no section to take.
  EXPECT_EQ(DKR_INVALIDARG, Editor(back)->MoveSection(0, one, 0));
  EXPECT_EQ(3u, one->GetChildCount());

  // A section never goes below itself.
  IXEKStory* main = root->GetStoryByIndex(0);
  IXEKSection* two = main->GetSectionByIndex(1);
  auto* twoA =
      static_cast<CXPLSection*>(static_cast<CXPLSectionComponent*>(two->GetChildByIndex(0)));
  EXPECT_EQ(DKR_INVALIDARG, Editor(static_cast<IXEKSection*>(twoA))->MoveChild(0, two, 0));
  auto* twoAi =
      static_cast<CXPLSection*>(static_cast<CXPLSectionComponent*>(twoA->GetChildByIndex(0)));
  EXPECT_EQ(DKR_INVALIDARG, Editor(static_cast<IXEKSection*>(twoAi))->MoveSubSection(0, main, 1));
  EXPECT_EQ(2u, two->GetChildCount());

  // Past the end appends, and the last section's paragraph ends the numbering.
  IXEKParagraph* added = nullptr;
  ASSERT_EQ(0, Editor(three)->AddParagraph(99, added));
  Editor(added)->SetName(L"new");
  EXPECT_EQ((Names{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "new"}), Numbering(root));

  // A paragraph taken into another section reports its changes through that one.
  EXPECT_EQ(0, Editor(one)->MoveChild(0, three, 0));
  EXPECT_EQ((Names{"p5", "p0", "p1", "p2", "p3", "p4", "p6", "new"}), Numbering(root));
  auto* moved = static_cast<CXPLParagraph*>(
      static_cast<CXPLSectionComponent*>(one->GetChildByIndex(0)));
  EXPECT_EQ(static_cast<CXPLObject*>(static_cast<CXPLSectionComponent*>(
                static_cast<CXPLSection*>(one))),
            moved->GetParent());
  CXPLStructureRootEditor* rootEditor = Editor(root);
  rootEditor->OnSaveToContainer();
  ASSERT_FALSE(rootEditor->IsModified());
  Editor(static_cast<IXEKParagraph*>(moved))->SetStyleID(5);
  EXPECT_TRUE(rootEditor->IsModified());
}

TEST_F(FlowEditing, ClonesKeepOnlyThePageRangeAndPagesAreRemoved) {
  CXPLDocument* doc = Open("flow.ktvf");
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  IXEKSection* section = NewSection(root);
  ASSERT_NE(nullptr, section);
  IXEKParagraph* spread = NewParagraph(doc, section, {2, 3, 4, 5});
  IXEKParagraph* far = NewParagraph(doc, section, {9});
  ASSERT_NE(nullptr, spread);
  ASSERT_NE(nullptr, far);
  Editor(spread)->SetStyleID(6);

  std::unique_ptr<CXPLParagraph> copy = Editor(spread)->Clone(doc->GetParserContext(), 3, 5);
  ASSERT_NE(nullptr, copy);
  ASSERT_EQ(2u, copy->GetFragmentCount());
  EXPECT_EQ(doc->GetPageIDByNum(3), copy->GetFragment(0)->GetPageID());
  EXPECT_EQ(doc->GetPageIDByNum(4), copy->GetFragment(1)->GetPageID());
  EXPECT_EQ(6, copy->GetStyleID());
  EXPECT_EQ(nullptr, copy->GetParent());
  EXPECT_EQ(nullptr, Editor(far)->Clone(doc->GetParserContext(), 3, 5));

  // A section clone keeps its paragraphs with something on the range, nothing else.
  std::unique_ptr<CXPLSection> part = Editor(section)->Clone(doc->GetParserContext(), 3, 5);
  ASSERT_NE(nullptr, part);
  EXPECT_EQ(1u, part->GetChildCount());

  // Pages 3 and 4 go: spread keeps pages 2 and 5; a section whose only paragraph lay there
  // empties and goes.
  IXEKSection* inside = NewSection(root);
  ASSERT_NE(nullptr, NewParagraph(doc, inside, {3, 4}));
  EXPECT_EQ(1, Editor(inside)->RemovePages(3, 5));
  EXPECT_EQ(0u, inside->GetChildCount());
  EXPECT_EQ(0, Editor(section)->RemovePages(3, 5));
  ASSERT_EQ(2u, spread->GetFragmentCount());
  EXPECT_EQ(doc->GetPageIDByNum(5), spread->GetFragmentByIndex(1)->GetPageID());
}

TEST_F(FlowEditing, ChildrenAddedOneByOneCostInProportionToTheirNumber) {
  // Room for just one more child before each insert copied the whole list every time: n
  // children added cost n^2 / 2 pointer copies.
  if (!qx::test::HeapMeter::Available()) GTEST_SKIP() << "the sanitizers own malloc";
  CXPLDocument* doc = Open("flow_nesting.ktvf");
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  IXEKStory* story = root->GetStoryByIndex(0);
  ASSERT_NE(nullptr, story);
  struct Row {
    const char* name;
    // Adds n children to a new section (the last of the first story).
    std::function<long(IXEKSection* section, long long n)> add;
  };
  const Row kRows[] = {
      // The children of a section, through the list its paragraphs share (a paragraph added
      // renumbers the whole flow, which is a cost of its own).
      {"sub-sections of a section",
       [](IXEKSection* section, long long n) {
         for (long long i = 0; i < n; ++i) {
           IXEKSection* sub = nullptr;
           if (long rc = Editor(section)->AddSubSection(~0u, sub)) return rc;
         }
         return 0L;
       }},
      {"fragments of a paragraph",
       [](IXEKSection* section, long long n) {
         IXEKParagraph* paragraph = nullptr;
         if (long rc = Editor(section)->AddParagraph(0, paragraph)) return rc;
         for (long long i = 0; i < n; ++i) {
           IXEKFragment* fragment = nullptr;
           if (long rc = Editor(paragraph)->AddFragment(~0u, fragment)) return rc;
         }
         return 0L;
       }},
      {"sections of a story",
       [story](IXEKSection*, long long n) {
         for (long long i = 0; i < n; ++i) {
           IXEKSection* section = nullptr;
           if (long rc = Editor(story)->AddSection(~0u, section)) return rc;
         }
         return 0L;
       }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string fault = qx::test::GrowthFault(row.name, 0, 300, 4800, [&](long long n) {
      const unsigned before = story->GetSectionCount();
      IXEKSection* section = NewSection(root);
      ASSERT_NE(nullptr, section);
      EXPECT_EQ(0, row.add(section, n));
      // What was added goes again, so that every size starts from the same book.
      while (story->GetSectionCount() > before)
        ASSERT_EQ(0, Editor(story)->RemoveSectionByIndex(story->GetSectionCount() - 1, true));
    });
    EXPECT_EQ("", fault);
  }
}

}  // namespace
