// The structure root and style table editors on generated flowing books: the refusals of a
// structure built from the pages, story moves and removals renumbering the paragraphs and
// emptying the cache, pages removed from the flow, story edits while the parse thread is still
// reading, a structure built through the editors, saved, reopened and written again, a style's
// formatting saved, and a structure made in memory and removed again.
#include "tests/engine/editing/flow_edit_testutil.h"

#include "engine/editing/CXPLFragmentEditors.h"
#include "engine/editing/CXPLPieceStyleEditor.h"
#include "engine/editing/CXPLUnitEditors.h"
#include "engine/model/base/CXPLIDBase.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CParagraphMRUList.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "tests/support/heapmeter.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using flow_edit_test::FlowEditing;
using flow_edit_test::Editor;
using Names = std::vector<std::string>;

// The structure built from the pages of the nesting book, or null.
CXPLStructureRoot* BuiltRoot(CXPLDocument* doc) {
  IXEKStructureDoc* built = doc ? doc->GetAutoBuildStructureDoc() : nullptr;
  auto* root = static_cast<CXPLStructureRoot*>(built);
  return root && root->GetMode() == DK_STRUCTURE_BUILT ? root : nullptr;
}

TEST_F(FlowEditing, AStructureBuiltFromThePagesRefusesEveryStoryOperationAndWritesNothing) {
  CXPLStructureRoot* root = BuiltRoot(Open("flow_nesting.ktvf"));
  ASSERT_NE(nullptr, root);
  CXPLStructureRootEditor* editor = Editor(root);
  ASSERT_NE(nullptr, editor);
  const size_t stories = root->m_pStories.size();

  IXEKStory* story = nullptr;
  EXPECT_EQ(XPLR_SRE_ADDSTORY_GUARD, editor->AddStory(0, story));
  EXPECT_EQ(nullptr, story);
  EXPECT_EQ(DKR_FAILED, editor->MoveStory(0, 1));
  EXPECT_EQ(DKR_FAILED, editor->RemoveStoryByIndex(0));
  EXPECT_EQ(1, editor->RemovePages(1, 3));
  EXPECT_EQ(stories, root->m_pStories.size());
  // Its styles are the builder's, which keeps pointing at them.
  ASSERT_NE(nullptr, root->GetStyleTableObj());
  auto* styles = dynamic_cast<CXPLStyleTableEditor*>(root->GetStyleTableObj()->GetEditorObj());
  ASSERT_NE(nullptr, styles);
  const unsigned styleCount = root->GetStyleTableObj()->GetStyleCount();
  ASSERT_GT(styleCount, 0u);
  EXPECT_EQ(XPLR_STE_REMOVE, styles->RemovePieceStyleByIndex(0));
  EXPECT_EQ(XPLR_STE_CLEAR, styles->ClearPieceStyles());
  EXPECT_EQ(styleCount, root->GetStyleTableObj()->GetStyleCount());
  long rc = -1;
  EXPECT_EQ("", Produced([&](IEosStream* s) { return editor->SaveToXML(s, 16, 0x102); }, &rc));
  EXPECT_EQ(0, rc);
  EXPECT_FALSE(editor->IsModified());
}

// The builder of a structure made from the pages keeps the table's styles for the pages still
// to come: removing the table is refused, and what is built after reads styles that are there.
TEST_F(FlowEditing, AStructureBuiltFromThePagesKeepsItsStyleTable) {
  CXPLDocument* doc = Open("flow_nesting.ktvf");
  CXPLStructureRoot* root = BuiltRoot(doc);
  ASSERT_NE(nullptr, root);
  CXPLStructureRootEditor* editor = Editor(root);
  ASSERT_NE(nullptr, editor);
  CXPLPageProvider pages(doc);
  ASSERT_EQ(0, root->GetParagraphSource()->ParseToParagraph(0, &pages));
  ASSERT_NE(nullptr, root->GetFullParsedParagraph(&pages, 0));
  CXPLStyleTable* table = root->GetStyleTableObj();
  ASSERT_NE(nullptr, table);
  const unsigned styles = table->GetStyleCount();
  ASSERT_GT(styles, 0u);

  editor->RemoveStyleTable();
  ASSERT_EQ(0, root->ParseToEnd());
  const unsigned count = root->GetParagraphSource()->GetParaCount();
  ASSERT_GT(count, 1u);
  unsigned styled = 0;
  for (unsigned i = 0; i < count; ++i) {
    IXPLParagraph* paragraph = root->GetFullParsedParagraph(&pages, i);
    ASSERT_NE(nullptr, paragraph) << i;
    const XPLDispPieceList* pieces = paragraph->GetDispPieceList();
    for (size_t n = 0; pieces && n < pieces->size(); ++n)
      if (const CXPLPieceStyle* style = (*pieces)[n]->GetStyle()) {
        EXPECT_NE(0, style->GetID());
        ++styled;
      }
  }
  EXPECT_GT(styled, 0u);
  EXPECT_EQ(table, root->GetStyleTableObj());
  EXPECT_LE(styles, root->GetStyleTableObj() ? root->GetStyleTableObj()->GetStyleCount() : 0);
  EXPECT_FALSE(editor->IsModified());
}

TEST_F(FlowEditing, MovingAStoryRenumbersTheParagraphs) {
  CXPLDocument* doc = Open("flow_nesting.ktvf");
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  CXPLStructureRootEditor* editor = Editor(root);
  ASSERT_EQ((Names{"p0", "p1", "p2", "p3", "p4", "p5", "p6"}), Numbering(root));

  EXPECT_EQ(DKR_INVALIDARG, editor->MoveStory(0, 0));
  EXPECT_EQ(DKR_INVALIDARG, editor->MoveStory(0, 3));
  EXPECT_FALSE(editor->IsModified());
  // [Main, Empty, Back] becomes [Empty, Back, Main]: Main's paragraphs come last.
  EXPECT_EQ(0, editor->MoveStory(0, 2));
  EXPECT_EQ("Main", flow_edit_test::Narrow(root->GetStoryByIndex(2)->GetName()));
  EXPECT_EQ((Names{"p5", "p6", "p0", "p1", "p2", "p3", "p4"}), Numbering(root));
  EXPECT_TRUE(editor->IsModified());
  // The flow reads in the new order.
  __DK_FLOWPOSITION start, end;
  EXPECT_EQ(0, Parser(root)->GetRegistered(0)->GetFlowPositionRange(start, end));
  EXPECT_EQ(0u, start.nParaIndex);
}

TEST_F(FlowEditing, RemovingAStoryEmptiesTheCacheAndKeepsTheOthersParagraphs) {
  CXPLDocument* doc = Open("flow_nesting.ktvf");
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  ASSERT_EQ(0, root->ParseToEnd());
  {
    CXPLPageProvider pages(doc);
    for (unsigned i = 0; i < 7; ++i) ASSERT_NE(nullptr, root->GetFullParsedParagraph(&pages, i));
  }
  ASSERT_EQ(7u, root->GetParagraphCache().Size());
  CXPLStructureRootEditor* editor = Editor(root);
  EXPECT_EQ(DKR_INVALIDARG, editor->RemoveStoryByIndex(3));
  EXPECT_EQ(7u, root->GetParagraphCache().Size());
  EXPECT_EQ(0, editor->RemoveStoryByIndex(0));
  EXPECT_EQ(0u, root->GetParagraphCache().Size());
  EXPECT_EQ((Names{"p5", "p6"}), Numbering(root));
  EXPECT_EQ(2u, root->GetStoryCount());
}

TEST_F(FlowEditing, RemovingPagesDropsEmptiedParagraphsSectionsAndStories) {
  struct Case {
    const char* name;
    const char* book;
    unsigned first, end;
    long expect;
    Names left;
    unsigned stories;
  };
  const Case kCases[] = {
      // Page 1 holds p0..p3: section One goes whole, Two.B had nothing to keep it.
      {"first page of three stories", "flow_nesting.ktvf", 1, 2, 0, {"p4", "p5", "p6"}, 3},
      {"page outside the book", "flow_nesting.ktvf", 5, 9, 0,
       {"p0", "p1", "p2", "p3", "p4", "p5", "p6"}, 3},
      {"every page", "flow_nostyles.ktvf", 1, 2, 1, {}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLDocument* doc = Open(c.book);
    CXPLStructureRoot* root = Stored(doc);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(c.expect, Editor(root)->RemovePages(c.first, c.end));
    EXPECT_EQ(c.left, Numbering(root));
    EXPECT_EQ(c.stories, root->GetStoryCount());
  }
}

// The document editor lets the flow go of removed pages; with the option off the flow is left
// as it was.
TEST_F(FlowEditing, RemovingAPageFromTheDocumentDropsItsFlowUnlessTheOptionIsOff) {
  for (bool carry : {true, false}) {
    SCOPED_TRACE(carry ? "flow carried" : "flow left alone");
    CXPLDocument* doc = OpenCopy("flow_nesting.ktvf");
    auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
    ASSERT_NE(nullptr, editor);
    __XEK_PAGEEDITOROPTION option;
    option.m_bCopyFlowStructure = carry;
    ASSERT_EQ(0, editor->SetPageEditOption(option));
    const unsigned pages = doc->GetPageCount();
    ASSERT_EQ(0, editor->RemovePage(1));
    EXPECT_EQ(pages - 1, doc->GetPageCount());
    CXPLStructureRoot* root = Stored(doc);
    ASSERT_NE(nullptr, root);
    const std::vector<std::string> all = {"p0", "p1", "p2", "p3", "p4", "p5", "p6"};
    const std::vector<std::string> rest = {"p4", "p5", "p6"};
    EXPECT_EQ(carry ? rest : all, Numbering(root));
  }
}

TEST_F(FlowEditing, StoryEditsWhileTheParseThreadReadsFinishInsideTheWatchdog) {
  CXPLDocument* doc = Open("flow.ktvf");
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  ASSERT_FALSE(Parser(root)->IsFinished());
  CXPLStructureRootEditor* editor = Editor(root);
  // The edits run on their own thread; the watchdog only waits for their end.
  std::packaged_task<std::vector<long>()> edits([editor] {
    std::vector<long> rcs;
    IXEKStory* story = nullptr;
    rcs.push_back(editor->AddStory(0, story));
    rcs.push_back(editor->MoveStory(0, 1));
    rcs.push_back(editor->RemoveStoryByIndex(0));
    return rcs;
  });
  std::future<std::vector<long>> done = edits.get_future();
  std::thread worker(std::move(edits));
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "story edits did not finish";
    worker.detach();
    std::_Exit(1);  // the document cannot be closed under a hung edit
  }
  worker.join();
  EXPECT_EQ((std::vector<long>{0, 0, 0}), done.get());
  EXPECT_TRUE(Parser(root)->IsFinished());
  ASSERT_EQ(1u, root->m_pStories.size());
  EXPECT_EQ(nullptr, root->m_pStories[0]->GetName());  // the added story, now alone
  EXPECT_EQ(0u, Parser(root)->GetParaCount());
}

TEST_F(FlowEditing, AStructureBuiltThroughTheEditorsIsWrittenAndReadBackTheSame) {
  CXPLDocument* doc = OpenCopy("flow_nostyles.ktvf");
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  CXPLStructureRootEditor* editor = Editor(root);
  while (editor->RemoveStoryByIndex(0) == 0) {
  }
  ASSERT_EQ(0u, root->GetStoryCount());
  IXEKStyleTable* table = editor->CreateStyleTable();
  ASSERT_NE(nullptr, table);
  auto* styles = dynamic_cast<CXPLStyleTableEditor*>(root->GetStyleTableObj()->GetEditorObj());
  ASSERT_NE(nullptr, styles);
  IXEKPieceStyle* style = nullptr;
  ASSERT_EQ(0, styles->AddPieceStyle(style));
  ASSERT_EQ(0, styles->InsertPieceStyle(0, style));
  const long styleID = static_cast<CXPLPieceStyle*>(style)->GetID();

  const long page = doc->GetPageIDByNum(1);
  // The page's objects as reference-object lists name them: one reference each.
  auto addRef = [](IXEKReferenceObjList* list, long id) {
    auto* listEditor =
        list ? dynamic_cast<CXPLReferenceObjListEditor*>(static_cast<IXEKReferenceObjListEditor*>(
                   list->QueryInterface(XEK_IID_IXEKReferenceObjListEditor)))
             : nullptr;
    __XEK_PIECEREFERENCEOBJ entry;
    entry.refIDs = &id;
    entry.refIDCount = 1;
    return listEditor ? listEditor->AddReferenceObj(entry) : DKR_FAILED;
  };
  // Stories A (a heading with a sub-section, a piece over the page's block), B (a colophon
  // with a ruby group) and C (two paragraphs, pieces over reference-object lists).
  const wchar_t* storyNames[] = {L"A", L"B", L"C"};
  for (unsigned s = 0; s < 3; ++s) {
    IXEKStory* story = nullptr;
    ASSERT_EQ(0, editor->AddStory(9, story));
    Editor(story)->SetName(storyNames[s]);
    IXEKSection* section = nullptr;
    ASSERT_EQ(0, Editor(story)->AddSection(0, section));
    Editor(section)->SetName(L"part");
    Editor(section)->SetType(s == 1 ? 7 : 1);
    IXEKSection* holder = section;
    if (s == 0) { ASSERT_EQ(0, Editor(section)->AddSubSection(0, holder)); }
    for (unsigned p = 0; p < (s == 2 ? 2u : 1u); ++p) {
      IXEKParagraph* paragraph = nullptr;
      ASSERT_EQ(0, Editor(holder)->AddParagraph(7, paragraph));
      Editor(paragraph)->SetName((L"q" + std::to_wstring(s * 2 + p)).c_str());
      if (s == 0) Editor(paragraph)->SetStyleID(styleID);
      IXEKFragment* fragment = nullptr;
      ASSERT_EQ(0, Editor(paragraph)->AddFragment(0, fragment));
      auto* fragmentEditor = dynamic_cast<CXPLFragmentEditor*>(
          static_cast<IXEKFragmentEditor*>(fragment->QueryInterface(XEK_IID_IXEKFragmentEditor)));
      ASSERT_NE(nullptr, fragmentEditor);
      fragmentEditor->SetPageID(page);
      IXEKMarker* marker = nullptr;
      ASSERT_EQ(0, fragmentEditor->AddMarker(0, marker));
      auto* markerEditor = dynamic_cast<CXPLMarkerEditor*>(
          static_cast<IXEKMarkerEditor*>(marker->QueryInterface(XEK_IID_IXEKMarkerEditor)));
      ASSERT_NE(nullptr, markerEditor);
      ASSERT_EQ(0, markerEditor->SetType(XEK_MARKER_SPACE));
      if (s == 1) {
        IXEKRubyGroup* group = nullptr;
        ASSERT_EQ(0, fragmentEditor->AddRubyGroup(1, group));
        auto* groupEditor = dynamic_cast<CXPLRubyGroupEditor*>(
            static_cast<IXEKRubyGroupEditor*>(group->QueryInterface(XEK_IID_IXEKRubyGroupEditor)));
        ASSERT_NE(nullptr, groupEditor);
        IXEKReferenceObjList* guide = nullptr;
        IXEKReferenceObjList* base = nullptr;
        ASSERT_EQ(0, groupEditor->AddRuby(guide, base));
        ASSERT_EQ(0, addRef(guide, 200000));
        ASSERT_EQ(0, addRef(base, 200001));
        continue;
      }
      IXEKPiece* piece = nullptr;
      ASSERT_EQ(0, fragmentEditor->AddPiece(1, piece));
      auto* pieceEditor = dynamic_cast<CXPLPieceEditor*>(
          static_cast<IXEKPieceEditor*>(piece->QueryInterface(XEK_IID_IXEKPieceEditor)));
      ASSERT_NE(nullptr, pieceEditor);
      if (s == 0)
        pieceEditor->AddReferenceBlock(10001);
      else
        ASSERT_EQ(0, addRef(pieceEditor->CreateReferenceObjList(), 200001 + p));
    }
  }
  EXPECT_EQ((Names{"q0", "q2", "q4", "q5"}), Numbering(root));

  long rc = -1;
  const std::string structure =
      Produced([&](IEosStream* s) { return editor->SaveToXML(s, 16, 0x102); }, &rc);
  ASSERT_EQ(0, rc);
  const std::string styleTable =
      Produced([&](IEosStream* s) { return styles->SaveToXML(s, 16, 0x102); }, &rc);
  ASSERT_EQ(0, rc);
  EXPECT_NE(std::string::npos, structure.find("<Styles>StyleTable.xml</Styles>")) << structure;
  EXPECT_NE(std::string::npos, structure.find("Type=\"Colophon\"")) << structure;
  for (const char* leaf : {"<ReferenceBlockList>[10001]</ReferenceBlockList>", "<RubyGroup>",
                           "<ReferenceObj RefIDList=\"[200002]\"/>"})
    EXPECT_NE(std::string::npos, structure.find(leaf)) << leaf;

  CXPLDocumentEditor* docEditor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  ASSERT_NE(nullptr, docEditor);
  ASSERT_EQ(0, docEditor->FlushStructureData(16, 0x102));
  EXPECT_FALSE(editor->IsModified());
  ASSERT_EQ(0, docEditor->Save(true));

  doc = OpenPath(copy_);
  root = Stored(doc);
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(3u, root->GetStoryCount());
  EXPECT_EQ((Names{"q0", "q2", "q4", "q5"}), Numbering(root));
  ASSERT_NE(nullptr, root->GetStyleTableObj());
  EXPECT_EQ(2u, root->GetStyleTableObj()->GetStyleCount());
  EXPECT_EQ(structure,
            Produced([&](IEosStream* s) { return Editor(root)->SaveToXML(s, 16, 0x102); }, &rc));
  auto* reread = dynamic_cast<CXPLStyleTableEditor*>(root->GetStyleTableObj()->GetEditorObj());
  ASSERT_NE(nullptr, reread);
  EXPECT_EQ(styleTable,
            Produced([&](IEosStream* s) { return reread->SaveToXML(s, 16, 0x102); }, &rc));

  // Both parts as stored, written again from what was read, are the same bytes.
  const CUnicodeString tableLoc = root->GetStyleTableObj()->GetLocation();
  const std::string storedStructure = Entry(doc, root->GetLocation());
  const std::string storedTable = Entry(doc, tableLoc);
  ASSERT_NE("<none>", storedStructure);
  ASSERT_NE("<none>", storedTable);
  docEditor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  ASSERT_NE(nullptr, docEditor);
  doc->GetParserContext()->SetForceSave(true);
  EXPECT_EQ(0, docEditor->FlushStructureData(16, 0x102));
  doc->GetParserContext()->SetForceSave(false);
  EXPECT_EQ(storedStructure, Entry(doc, root->GetLocation()));
  EXPECT_EQ(storedTable, Entry(doc, tableLoc));
}

TEST_F(FlowEditing, FlushWritesOnlyWhatChangedAndNothingForOldVersionsOrArchives) {
  CXPLDocument* doc = OpenCopy("flow_nesting.ktvf");
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  CXPLStructureRootEditor* editor = Editor(root);
  const CUnicodeString tableLoc = root->GetStyleTableObj()->GetLocation();
  const std::string before = Entry(doc, root->GetLocation());
  const std::string tableBefore = Entry(doc, tableLoc);
  ASSERT_NE("<none>", tableBefore);

  EXPECT_EQ(XPLR_ED_NOSUBSET, editor->FlushData(1, 0x102));
  EXPECT_EQ(XPLR_ED_NOVERSION, editor->FlushData(16, 0x100));
  // Only the style table changed: only its part is written.
  auto* styles = dynamic_cast<CXPLStyleTableEditor*>(root->GetStyleTableObj()->GetEditorObj());
  ASSERT_NE(nullptr, styles);
  ASSERT_EQ(0, styles->RemovePieceStyleByIndex(2));
  EXPECT_EQ(0, editor->FlushData(16, 0x102));
  EXPECT_EQ(before, Entry(doc, root->GetLocation()));
  EXPECT_NE(tableBefore, Entry(doc, tableLoc));
  EXPECT_FALSE(styles->IsModified());

  // A changed table removed before the save is not written, and the structure stops naming
  // it.
  ASSERT_EQ(0, styles->RemovePieceStyleByIndex(0));
  editor->RemoveStyleTable();
  EXPECT_EQ(nullptr, root->GetStyleTableObj());
  auto* docEditor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  ASSERT_EQ(0, docEditor->FlushStructureData(16, 0x102));
  EXPECT_EQ(std::string::npos, Entry(doc, root->GetLocation()).find("Styles"));
}

// Cached paragraphs' pieces point at the table's styles: removing styles one at a time or all
// at once drops them, as removing the whole table does, so the next HTML export and text read
// build them again instead of reading the styles that went (the sanitizer build shows those).
TEST_F(FlowEditing, RemovingPieceStylesDropsThePiecesBuiltWithThem) {
  struct Case {
    const char* name;
    std::function<long(CXPLStyleTableEditor*, unsigned)> remove;  // count: styles before
  };
  const Case kCases[] = {
      {"every style by index, last first",
       [](CXPLStyleTableEditor* styles, unsigned count) {
         for (unsigned i = count; i > 0; --i)
           if (long rc = styles->RemovePieceStyleByIndex(i - 1)) return rc;
         return 0L;
       }},
      {"the table cleared", [](CXPLStyleTableEditor* styles,
                               unsigned) { return styles->ClearPieceStyles(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLDocument* doc = Open("flow_nesting.ktvf");
    CXPLStructureRoot* root = Stored(doc);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(0, root->ParseToEnd());
    // The book's pieces name no style of their own: each is given the body style.
    std::vector<CXPLParagraph*> all;
    root->GetAllParagraphs(all);
    for (CXPLParagraph* paragraph : all) {
      for (const auto& fragment : paragraph->m_pFragments) {
        for (unsigned i = 0; i < fragment->GetChildCount(); ++i) {
          auto* piece = dynamic_cast<CXPLPiece*>(fragment->GetChildByIndex(i));
          auto* editor = piece ? dynamic_cast<CXPLPieceEditor*>(piece->GetEditorObj()) : nullptr;
          if (editor) { ASSERT_EQ(0, editor->SetStyleID(3)); }
        }
      }
    }
    const unsigned paragraphs = root->GetParagraphSource()->GetParaCount();
    CUnicodeString before;
    ASSERT_EQ(0, root->GetParaRangeHTML(0, paragraphs, before, nullptr));
    ASSERT_NE(std::wstring::npos, std::wstring(before.GetBuffer()).find(L"class=\"style")) << flow_edit_test::Narrow(before.GetBuffer());
    ASSERT_EQ(paragraphs, root->GetParagraphCache().Size());

    auto* styles = dynamic_cast<CXPLStyleTableEditor*>(root->GetStyleTableObj()->GetEditorObj());
    ASSERT_NE(nullptr, styles);
    const unsigned count = root->GetStyleTableObj()->GetStyleCount();
    ASSERT_GT(count, 0u);
    ASSERT_EQ(0, c.remove(styles, count));
    EXPECT_EQ(0u, root->GetStyleTableObj()->GetStyleCount());

    CUnicodeString after;
    ASSERT_EQ(0, root->GetParaRangeHTML(0, paragraphs, after, nullptr));
    EXPECT_EQ(std::wstring::npos, std::wstring(after.GetBuffer()).find(L"class=\"style"))
        << "a piece kept a style the table no longer has";
    __DK_FLOWPOSITION start, end;
    end.nParaIndex = paragraphs;
    const wchar_t* text = nullptr;
    unsigned length = 0;
    ASSERT_EQ(0, root->GetTextContent(start, end, text, length));
    EXPECT_GT(length, 0u);
    root->FreeTextContent(text);
  }
}

// Formatting changed through a style's setters marks the style table part for the save.
TEST_F(FlowEditing, AFontSizeChangedThroughAStyleIsSavedAndReadBack) {
  CXPLDocument* doc = OpenCopy("flow_nesting.ktvf");
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  auto styleFont = [](CXPLStructureRoot* in, __XEK_PIECEFONTSTYLE& font) {
    auto* styles = dynamic_cast<CXPLStyleTableEditor*>(in->GetStyleTableObj()->GetEditorObj());
    IXEKPieceStyle* style = styles ? styles->GetStyleByID(3) : nullptr;
    return style ? style->GetFontStyle(0, font) : DKR_FAILED;
  };
  __XEK_PIECEFONTSTYLE font;
  ASSERT_EQ(0, styleFont(root, font));
  ASSERT_DOUBLE_EQ(10.5, font.size);
  const std::wstring name = font.name;
  const std::wstring encoding = font.encoding;

  auto* styles = dynamic_cast<CXPLStyleTableEditor*>(root->GetStyleTableObj()->GetEditorObj());
  IXEKPieceStyle* body = styles->GetStyleByID(3);
  auto* styleEditor = static_cast<IXEKPieceStyleEditor*>(
      body->QueryInterface(XEK_IID_IXEKPieceStyleEditor));
  ASSERT_NE(nullptr, styleEditor);
  auto* formatting = static_cast<IXEKPieceStyle*>(styleEditor->QueryInterface(XEK_IID_IXEKPieceStyle));
  ASSERT_NE(nullptr, formatting);
  font.name = name.c_str();
  font.encoding = encoding.c_str();
  font.size = 16;
  ASSERT_EQ(0, formatting->SetFontStyle(0, font));
  EXPECT_TRUE(styles->IsModified());

  auto* docEditor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  ASSERT_EQ(0, docEditor->Save(true));
  doc = OpenPath(copy_);
  root = Stored(doc);
  ASSERT_NE(nullptr, root);
  ASSERT_EQ(0, styleFont(root, font));
  EXPECT_DOUBLE_EQ(16, font.size);
  EXPECT_EQ(name, font.name);
}

// The structure part names its style table only while the table holds styles: a table
// emptied by clearing it or by removing its styles one by one is saved as a structure that
// names none, so the reopened book has no styles; styles added to it again bring the name
// back. Each save is read back from the package.
TEST_F(FlowEditing, AStyleTableEmptiedOrFilledAgainIsWhatTheReopenedBookHas) {
  struct Case {
    const char* name;
    std::function<long(CXPLStyleTableEditor*, unsigned)> empty;  // count: styles before
  };
  const Case kCases[] = {
      {"cleared", [](CXPLStyleTableEditor* styles, unsigned) { return styles->ClearPieceStyles(); }},
      {"removed one by one, first first",
       [](CXPLStyleTableEditor* styles, unsigned count) {
         for (unsigned i = 0; i < count; ++i)
           if (long rc = styles->RemovePieceStyleByIndex(0)) return rc;
         return 0L;
       }},
  };
  auto stylesOf = [](CXPLStructureRoot* root) {
    return dynamic_cast<CXPLStyleTableEditor*>(root->GetStyleTableObj()->GetEditorObj());
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLDocument* doc = OpenCopy("flow_nesting.ktvf");
    CXPLStructureRoot* root = Stored(doc);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(0, root->ParseToEnd());
    const unsigned count = root->GetStyleTableObj()->GetStyleCount();
    ASSERT_EQ(3u, count);
    ASSERT_EQ(0, c.empty(stylesOf(root), count));
    ASSERT_EQ(0, dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj())->Save(false));
    doc = OpenPath(copy_);
    root = Stored(doc);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(0, root->ParseToEnd());
    EXPECT_EQ(0u, root->GetStyleTableObj()->GetStyleCount());
    EXPECT_EQ(std::string::npos, Entry(doc, root->GetLocation()).find("Styles"));

    // And back: one style in the empty table is named and read again.
    IXEKPieceStyle* style = nullptr;
    ASSERT_EQ(0, stylesOf(root)->AddPieceStyle(style));
    ASSERT_NE(nullptr, style);
    auto* styleEditor =
        static_cast<IXEKPieceStyleEditor*>(style->QueryInterface(XEK_IID_IXEKPieceStyleEditor));
    ASSERT_NE(nullptr, styleEditor);
    ASSERT_EQ(0, styleEditor->SetName(L"Again"));
    ASSERT_EQ(0, dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj())->Save(true));
    doc = OpenPath(copy_);
    root = Stored(doc);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(0, root->ParseToEnd());
    ASSERT_EQ(1u, root->GetStyleTableObj()->GetStyleCount());
    EXPECT_EQ("Again", flow_edit_test::Narrow(stylesOf(root)->GetStyleByIndex(0)->GetName()));
  }
}

// A new structure lives in memory until a save writes it: nothing stands in for it in the
// package, and once removed it is gone at once, with whatever an earlier write left.
TEST_F(FlowEditing, ADocumentWithoutStructureGetsOneThatIsSavedAndRemoved) {
  copy_ = work_ / "plain.ktvf";
  qx::test::RunCommand("cp '" + ktvf_test::Fixtures() + "/big.ktvf' '" + copy_ + "'", nullptr);
  // The latest revision's parts, as an independent reader of the package lists them.
  auto listing = [&]() {
    std::string out;
    EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tools/pkgcheck/pkgcheck.py ls '" + copy_ + "'",
                                      &out))
        << out;
    return out;
  };
  auto named = [](const CUnicodeString& location) {
    std::string name = flow_edit_test::Narrow(location.GetBuffer());
    return name.substr(name.find_first_not_of('/'));
  };
  const std::string before = listing();
  CXPLDocument* doc = OpenPath(copy_);
  ASSERT_NE(nullptr, doc);
  ASSERT_EQ(nullptr, doc->GetStructureDoc());
  auto* docEditor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  ASSERT_NE(nullptr, docEditor);
  IEosContainer* package = doc->GetParserContext()->DestContainer();
  ASSERT_NE(nullptr, package);

  CXPLStructureRoot* root = docEditor->CreateStructureDoc();
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(root, docEditor->CreateStructureDoc());
  EXPECT_EQ(root, Stored(doc));
  EXPECT_EQ(0u, root->GetStoryCount());
  EXPECT_NE(nullptr, root->GetStyleTableObj());
  const CUnicodeString location = root->GetLocation();
  EXPECT_EQ(DK_PATH_ABSENT, package->GetPathStatus(location.GetBuffer()));
  IXEKStory* story = nullptr;
  ASSERT_EQ(0, Editor(root)->AddStory(0, story));
  Editor(story)->SetName(L"dropped");
  ASSERT_EQ(0, docEditor->FlushStructureData(16, 0x102));
  ASSERT_EQ(DK_PATH_FILE, package->GetPathStatus(location.GetBuffer()));
  EXPECT_EQ(0, docEditor->RemoveStructureDoc());
  EXPECT_EQ(nullptr, doc->GetStructureDoc());
  EXPECT_EQ(DK_PATH_ABSENT, package->GetPathStatus(location.GetBuffer()));
  EXPECT_EQ(0, docEditor->RemoveStructureDoc());  // none left to remove

  root = docEditor->CreateStructureDoc();
  ASSERT_NE(nullptr, root);
  ASSERT_EQ(0, Editor(root)->AddStory(0, story));
  Editor(story)->SetName(L"only");
  ASSERT_EQ(0, docEditor->FlushStructureData(16, 0x102));
  const std::string part = named(root->GetLocation());
  ASSERT_EQ(0, docEditor->Save(true));
  Close();
  EXPECT_EQ(std::string::npos, before.find(part)) << before;
  EXPECT_NE(std::string::npos, listing().find(part));

  doc = OpenPath(copy_);
  root = Stored(doc);
  ASSERT_NE(nullptr, root);
  ASSERT_EQ(1u, root->GetStoryCount());
  EXPECT_EQ("only", flow_edit_test::Narrow(root->GetStoryByIndex(0)->GetName()));
  docEditor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  EXPECT_EQ(0, docEditor->RemoveStructureDoc());
  EXPECT_EQ(nullptr, doc->GetStructureDoc());
  ASSERT_EQ(0, docEditor->Save(true));
  Close();
  EXPECT_EQ(std::string::npos, listing().find(part));
  doc = OpenPath(copy_);
  EXPECT_EQ(nullptr, doc->GetStructureDoc());
}

TEST_F(FlowEditing, CopyingPagesSplitsTheFlowAroundTheInsertedStoriesAndTheirStyles) {
  CXPLDocument* doc = Open("flow_nostyles.ktvf");  // p0..p2 on its one page
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  IXEKKTVFFile* other = nullptr;
  ASSERT_EQ(0, XEK_CreateKTVFFile(other));
  std::unique_ptr<CXPLKTVFFile, void (*)(CXPLKTVFFile*)> sourceFile(
      static_cast<CXPLKTVFFile*>(other), [](CXPLKTVFFile* f) { XEK_DestroyKTVFFile(f); });
  ASSERT_EQ(0, other->Open(ktvf_test::W(flow_test::Books() + "/flow_nesting.ktvf").c_str(), 0));
  IXEKDoc* opened = nullptr;
  ASSERT_EQ(0, sourceFile->OpenDoc(opened, 0));
  CXPLStructureRoot* source = Stored(static_cast<CXPLDocument*>(opened));
  ASSERT_NE(nullptr, source);
  CXPLStructureRootEditor* editor = Editor(root);

  EXPECT_EQ(DKR_INVALIDARG, editor->Copy(nullptr, 1, 1, 3));
  EXPECT_EQ(DKR_INVALIDARG, editor->Copy(source, 1, 3, 3));
  EXPECT_EQ(DKR_INVALIDARG, editor->Copy(source, 1, 5, 9));  // past the source's last page
  ASSERT_EQ(0u, root->GetStyleTableObj()->GetStyleCount());

  CXPLParserContext* context = doc->GetParserContext();
  CXPLIDBase* ids = context->InitBase(context->GetMaxUnitID());
  ASSERT_NE(nullptr, ids);
  ASSERT_TRUE(ids->InitIDMapping());
  // The source's page 2 (p4..p6) goes in as page 1: own p0..p2 follow it.
  ASSERT_EQ(0, editor->Copy(source, 0, 2, 99));
  EXPECT_EQ((Names{"p4", "p5", "p6", "p0", "p1", "p2"}), Numbering(root));
  EXPECT_EQ(3u, root->GetStoryCount());  // Main (Two), Back, Body
  EXPECT_EQ("Main", flow_edit_test::Narrow(root->GetStoryByIndex(0)->GetName()));
  ASSERT_EQ(3u, root->GetStyleTableObj()->GetStyleCount());
  // p4..p6 named style 3: now the id its copy received; own p0 keeps its 6.
  CXPLStructureParser* parser = Parser(root);
  EXPECT_EQ(ids->GetNewID(3), parser->GetRegistered(0)->GetStyleID());
  EXPECT_EQ(ids->GetNewID(3), parser->GetRegistered(2)->GetStyleID());
  EXPECT_EQ(6, parser->GetRegistered(3)->GetStyleID());
  EXPECT_NE(3, ids->GetNewID(3));
  EXPECT_NE(nullptr, root->GetStyleTableObj()->GetStyleByID(ids->GetNewID(6)));
  EXPECT_TRUE(editor->IsModified());
}

TEST_F(FlowEditing, StoriesAddedOneByOneCostInProportionToTheirNumber) {
  // Room for just one more story before each insert copied the whole list every time.
  if (!qx::test::HeapMeter::Available()) GTEST_SKIP() << "the sanitizers own malloc";
  CXPLDocument* doc = Open("flow_nesting.ktvf");
  CXPLStructureRoot* root = Stored(doc);
  ASSERT_NE(nullptr, root);
  CXPLStructureRootEditor* editor = Editor(root);
  const std::string fault = qx::test::GrowthFault("stories", 0, 300, 4800, [&](long long n) {
    const unsigned before = root->GetStoryCount();
    for (long long i = 0; i < n; ++i) {
      IXEKStory* story = nullptr;
      ASSERT_EQ(0, editor->AddStory(~0u, story));
    }
    // What was added goes again, so that every size starts from the same book.
    while (root->GetStoryCount() > before)
      ASSERT_EQ(0, editor->RemoveStoryByIndex(root->GetStoryCount() - 1));
  });
  EXPECT_EQ("", fault);
}

}  // namespace
