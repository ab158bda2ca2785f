// Go-to destinations across page insertion and removal: every link of a 12-page book (outline
// entries, page actions, units in page resources; by page number and by page id; anchor-only)
// names after a save and reopen the page it named before, or is gone with its page.
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLOutlineEditors.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/reader_books_testutil.h"

#include <map>
#include <string>

using edit_test::EditingTest;

namespace {

// Where each link leads, keyed by its tag (the destination's Left coordinate); -1 for a link
// that is no longer there, 0 for one without a page.
typedef std::map<int, long> Links;

// One link of the book: its tag, its original page (0 for an anchor) and whether it is set by
// page id.
struct Link {
  int tag;
  unsigned page;
  bool byId;
};
const Link kLinks[] = {
    {1, 3, false},  {2, 6, false}, {3, 6, true},  {4, 7, false}, {5, 8, true},
    {6, 12, false}, {7, 11, true}, {8, 0, false},
};

// The model of the edit: 2 blank pages at 5, then pages 9 and 10 of the result removed.
long Moved(unsigned page) {
  if (page == 0) return 0;
  unsigned n = page < 5 ? page : page + 2;
  if (n == 9 || n == 10) return -1;
  return n > 10 ? n - 2 : n;
}

class GotoUpkeepTest : public EditingTest {
 protected:
  void SetUp() override {
    edit_test::EnsureReaderBooks();
    EditingTest::SetUp();
    // A new file first: it loads the engine's schemas, which the books do not carry.
    IXEKDoc* scratch = nullptr;
    ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, scratch));
  }
  CXPLDocumentEditor* Editor() { return DocEditor(doc_); }

  void AddGoto(CXPLActionsEditor* list, const Link& link) {
    auto* action = static_cast<CXPLAction*>(list->AddAction());
    ASSERT_NE(nullptr, action);
    auto* editor = dynamic_cast<CXPLActionEditor*>(action->GetEditorObj());
    ASSERT_NE(nullptr, editor);
    editor->SetEvent(1);
    auto* go = static_cast<CXPLGotoActionOp*>(editor->AddGotoAction());
    auto* goEditor = dynamic_cast<CXPLGotoActionOpEditor*>(go->GetEditorObj());
    ASSERT_NE(nullptr, goEditor);
    goEditor->SetDestType(1);
    goEditor->SetDestLeft(link.tag);
    if (link.page == 0)
      goEditor->SetDestAnchorName(L"anchor");
    else if (link.byId)
      goEditor->SetDestPageID(doc_->GetPageIDByNum(link.page));
    else
      goEditor->SetDestPageNum(link.page);
  }

  static CXPLActionsEditor* ListEditor(CXPLActions* actions) {
    return actions ? dynamic_cast<CXPLActionsEditor*>(actions->GetEditorObj()) : nullptr;
  }

  // Links on outline entries (one entry per link), on page 6's actions and on a path unit in
  // page 11's own resources.
  void AddLinks() {
    auto* outlines = dynamic_cast<CXPLOutlinesEditor*>(doc_->m_pOutlines->GetEditorObj());
    ASSERT_NE(nullptr, outlines);
    for (const Link& link : kLinks) {
      IXEKOutlineElem* entry = nullptr;
      ASSERT_EQ(0, outlines->AddChild(entry));
      auto* editor = dynamic_cast<CXPLOutlineElemEditor*>(
          static_cast<CXPLOutlineElem*>(entry)->GetEditorObj());
      editor->SetTitle((L"Link " + std::to_wstring(link.tag)).c_str());
      AddGoto(ListEditor(editor->CreateActions()), link);
    }
    auto* page6 = dynamic_cast<CXPLPage*>(doc_->GetPage(6, false));
    ASSERT_NE(nullptr, page6);
    CXPLPage::BindToDocument(doc_, 6, page6);
    auto* pageEditor = dynamic_cast<CXPLPageEditor*>(page6->GetEditorObj());
    for (const Link& link : kLinks) AddGoto(ListEditor(pageEditor->CreateActions()), link);
    doc_->ReleasePage(6, false);

    auto* page11 = dynamic_cast<CXPLPage*>(doc_->GetPage(11, false));
    ASSERT_NE(nullptr, page11);
    CXPLPage::BindToDocument(doc_, 11, page11);
    pageEditor = dynamic_cast<CXPLPageEditor*>(page11->GetEditorObj());
    CXPLResourceCollection* list = pageEditor->CreatResourceCollection();
    auto* resources = dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj());
    ASSERT_NE(nullptr, resources);
    auto* path = dynamic_cast<CXPLPath*>(resources->AddGraphicUnit(XEK_UNIT_PATH));
    ASSERT_NE(nullptr, path);
    auto* pathEditor = dynamic_cast<CXPLPathEditor*>(path->GetEditorObj());
    ASSERT_EQ(0, pathEditor->StartSubPath({0, 0}));
    ASSERT_EQ(0, pathEditor->AddLine({100, 100}));
    for (const Link& link : kLinks) AddGoto(ListEditor(pathEditor->CreateActions()), link);
    doc_->ReleasePage(11, false);
  }

  static void Collect(CXPLActions* actions, Links& out) {
    if (!actions) return;
    for (unsigned i = 0; i < actions->GetActionCount(); ++i) {
      auto* action = static_cast<CXPLAction*>(actions->GetActionByIndex(i));
      for (unsigned k = 0; k < action->GetActionOpCount(); ++k) {
        auto* go = dynamic_cast<CXPLGotoActionOp*>(action->m_pOps[k].get());
        if (go) out[static_cast<int>(go->GetDestLeft())] = go->GetDestPageNum();
      }
    }
  }

  // Every tag starts as gone; what is read back fills it in.
  static Links Gone() {
    Links links;
    for (const Link& link : kLinks) links[link.tag] = -1;
    return links;
  }

  Links OutlineLinks() {
    Links out = Gone();
    CXPLOutlines* outlines = doc_->GetOutlines();
    for (unsigned i = 0; outlines && i < outlines->GetChildCount(); ++i) {
      CXPLOutlineElem* entry = outlines->GetChildByIndex(i);
      if (std::wstring(entry->GetTitle()).rfind(L"Link ", 0) == 0)
        Collect(entry->GetXPLActions(), out);
    }
    return out;
  }

  Links PageLinks(unsigned n) {
    Links out = Gone();
    auto* page = dynamic_cast<CXPLPage*>(doc_->GetPage(n, false));
    if (!page) return out;
    CXPLPage::BindToDocument(doc_, n, page);
    Collect(page->m_pActions.get(), out);
    doc_->ReleasePage(n, false);
    return out;
  }

  Links ResourceLinks(unsigned n) {
    Links out = Gone();
    if (!doc_->GetPage(n, false)) return out;
    CXPLResourceCollection* list = doc_->GetPageResources(n);
    for (unsigned i = 0; list && i < list->GetResourceCount(); ++i)
      for (const auto& units : list->GetResourceByIndex(i)->m_pCollections)
        for (const auto& unit : units->m_pUnits)
          if (auto* path = dynamic_cast<CXPLPath*>(unit.get())) Collect(path->GetActionsObj(), out);
    doc_->ReleasePage(n, false);
    return out;
  }
};

}  // namespace

TEST_F(GotoUpkeepTest, LinksNameTheirPagesAfterInsertAndRemove) {
  struct Case {
    const char* name;
    const char* book;
    bool savedFirst;  // links stored and read back before the edit, or still in memory
  };
  const Case kCases[] = {
      {"1.2 links read back", "reader_v12.ktvf", true},
      {"1.2 links in memory", "reader_v12.ktvf", false},
      {"1.0 links read back", "reader_v10_pkg10.ktvf", true},
      {"1.0 links in memory", "reader_v10_pkg10.ktvf", false},
  };
  Links expected;
  for (const Link& link : kLinks) expected[link.tag] = Moved(link.page);
  Links before;
  for (const Link& link : kLinks) before[link.tag] = link.page;

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Open(c.book));
    ASSERT_EQ(12u, doc_->GetPageCount());
    __XEK_PAGEEDITOROPTION option;
    option.m_bCopyFlowStructure = false;  // the book's flow is not what is tested here
    ASSERT_EQ(0, Editor()->SetPageEditOption(option));
    AddLinks();
    if (c.savedFirst) {
      ASSERT_EQ(0, Editor()->Save(true));
      ASSERT_NE(nullptr, Reopen());
      ASSERT_EQ(0, Editor()->SetPageEditOption(option));
      EXPECT_EQ(before, OutlineLinks());
      EXPECT_EQ(before, PageLinks(6));
      EXPECT_EQ(before, ResourceLinks(11));
    }
    IXEKPage* out = nullptr;
    ASSERT_EQ(0, Editor()->InsertPage(5, nullptr, out));
    if (c.savedFirst) {
      // Read back, the pages without links of their own are only looked at, not made.
      EXPECT_FALSE(doc_->IsPageParsed(2));
      EXPECT_FALSE(doc_->IsPageParsed(3));
      EXPECT_FALSE(doc_->IsPageParsed(9));
      // Nor are the document's units without actions given an editor to be asked.
      unsigned asked = 0, units = 0;
      CXPLResourceCollection* list = doc_->GetResourceCollection();
      for (unsigned i = 0; list && i < list->GetResourceCount(); ++i)
        for (const auto& entry : list->GetResourceByIndex(i)->GetUnitRegistry()->AllUnits()) {
          auto* unit = dynamic_cast<CXPLGraphicUnit*>(entry.second);
          if (!unit || unit->GetActionsObj()) continue;
          ++units;
          if (unit->HasEditor()) ++asked;
        }
      EXPECT_LT(0u, units);
      EXPECT_EQ(0u, asked);
    }
    ASSERT_EQ(0, Editor()->InsertPage(5, nullptr, out));
    ASSERT_EQ(0, Editor()->RemovePage(9, 2));
    ASSERT_EQ(12u, doc_->GetPageCount());
    ASSERT_EQ(0, Editor()->Save(true));
    ASSERT_NE(nullptr, Reopen());
    EXPECT_EQ(expected, OutlineLinks());
    EXPECT_EQ(expected, PageLinks(8));  // page 6 went to 8 with the insertion
    EXPECT_EQ(expected, ResourceLinks(11));
  }
}
