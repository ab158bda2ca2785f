// The action list, action, region area and operation editors: which operations a subset and
// version write, the event fallback, what a new action or go-to cannot write yet, destinations
// by page number or id per version, go-to upkeep of one list, and a page's actions written,
// read back through the document's parser and written again byte for byte.
#include "engine/editing/CXPLActionEditors.h"

#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/model/base/CXPLIDBase.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/reader_books_testutil.h"
#include "tests/engine/editing/editor_xml_testutil.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using edit_test::EditingTest;
using edit_test::ElementXML;

namespace {

// Counts the notices that reach it from the objects below it.
class NoticeCounter : public CXPLEditorObject {
 public:
  using CXPLEditorObject::CXPLEditorObject;
  void OnChildChange(CXPLObject*, XPL_MODIFY_TYPE) override { ++count; }
  int count = 0;
};

// A parent for action lists under a document, so destinations resolve and notices are seen.
class Holder : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_NONE; }
  CXPLEditorObject* GetEditorObj() override { return &counter; }
  NoticeCounter counter{this};
};

CXPLActionsEditor* ListEditor(CXPLActions* actions) {
  return actions ? dynamic_cast<CXPLActionsEditor*>(actions->GetEditorObj()) : nullptr;
}

CXPLActionEditor* ActionEditor(IXEKAction* action) {
  return action ? dynamic_cast<CXPLActionEditor*>(static_cast<CXPLAction*>(action)->GetEditorObj())
                : nullptr;
}

template <typename Editor, typename Op>
Editor* OpEditor(Op* op) {
  return op ? dynamic_cast<Editor*>(static_cast<CXPLActionOp*>(
                                        dynamic_cast<CXPLActionOp*>(op))->GetEditorObj())
            : nullptr;
}

CXPLGotoActionOpEditor* AddGoto(CXPLActionEditor* action, DK_ACTION_DEST_TYPE type) {
  auto* go = OpEditor<CXPLGotoActionOpEditor>(action->AddGotoAction());
  if (go) go->SetDestType(type);
  return go;
}

class ActionEditorsTest : public EditingTest {
 protected:
  void SetUp() override {
    edit_test::EnsureReaderBooks();
    EditingTest::SetUp();
    // A new file first: it loads the engine's schemas, which the books do not carry.
    IXEKDoc* scratch = nullptr;
    ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, scratch));
  }
  // A list whose parent sits under the open document.
  CXPLActionsEditor* NewList() {
    list_.reset();
    holder_.reset(new Holder());
    holder_->SetParent(doc_);
    list_.reset(new CXPLActions());
    list_->SetParent(holder_.get());
    return ListEditor(list_.get());
  }
  void TearDown() override {
    list_.reset();
    holder_.reset();
    EditingTest::TearDown();
  }
  std::string ListXML(KTVF_SUBSET subset, KTVF_VERSION version, long* rc) {
    CXPLActionsEditor* editor = ListEditor(list_.get());
    return ElementXML(
        L"Actions", [&](IEosXMLSAXWriter* w) { return editor->Write(w, subset, version); }, rc);
  }

  std::unique_ptr<Holder> holder_;
  std::unique_ptr<CXPLActions> list_;
};

}  // namespace

// Each operation kind is written only where its subset and version have it.
TEST_F(ActionEditorsTest, OperationGateBySubsetAndVersion) {
  struct Case {
    const char* name;
    DK_ACTION_TYPE kind;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    bool written;
  };
  const Case kCases[] = {
      {"go-to, subset A, 1.0", XPL_ACTION_GOTO, 1, 0x100, true},
      {"URI, subset A", XPL_ACTION_URI, 1, 0x102, false},
      {"URI, subset M", XPL_ACTION_URI, 8, 0x102, true},
      {"launch, subset A", XPL_ACTION_LAUNCH, 1, 0x102, false},
      {"launch, full", XPL_ACTION_LAUNCH, 16, 0x100, true},
      {"movie, subset A", XPL_ACTION_MOVIE, 1, 0x102, false},
      {"submit, subset M", XPL_ACTION_SUBMIT, 8, 0x102, false},
      {"reset, subset P", XPL_ACTION_RESET, 2, 0x100, true},
      {"run script, full 1.0", XPL_ACTION_RUNSCRIPT, 16, 0x100, false},
      {"run script, full 1.2", XPL_ACTION_RUNSCRIPT, 16, 0x102, true},
      {"run script, subset M 1.2", XPL_ACTION_RUNSCRIPT, 8, 0x102, false},
  };
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLActionsEditor* list = NewList();
    ASSERT_NE(nullptr, list);
    EXPECT_FALSE(list->IsNotEmpty(16, 0x102));  // no action yet
    CXPLActionEditor* action = ActionEditor(list->AddAction());
    ASSERT_NE(nullptr, action);
    void* op = nullptr;
    switch (c.kind) {
      case XPL_ACTION_GOTO: op = action->AddGotoAction(); break;
      case XPL_ACTION_URI: op = action->AddURIAction(); break;
      case XPL_ACTION_LAUNCH: op = action->AddLaunchAction(); break;
      case XPL_ACTION_MOVIE: op = action->AddMovieAction(); break;
      case XPL_ACTION_SUBMIT: op = action->AddSubmitAction(); break;
      case XPL_ACTION_RESET: op = action->AddResetAction(); break;
      case XPL_ACTION_RUNSCRIPT: op = action->AddRunScriptAction(); break;
    }
    ASSERT_NE(nullptr, op);
    EXPECT_EQ(c.written, list->IsNotEmpty(c.subset, c.version));
  }
}

// The event as written, with the subsets that lack it falling back to "LMD".
TEST_F(ActionEditorsTest, EventTextWithSubsetFallback) {
  struct Case {
    const char* name;
    DK_ACTION_EVENT_TYPE event;
    KTVF_SUBSET subset;
    const char* text;  // null: refused
    long rc;
  };
  const Case kCases[] = {
      {"mouse enter, subset A", 1, 1, "ME", 0},
      {"document open, subset M", 9, 8, "DO", 0},
      {"document open, subset A", 9, 1, "LMD", 0},
      {"page opened, subset M", 13, 8, "LMD", 0},
      {"page opened, subset A", 13, 1, "LMD", 0},
      {"field changed, full", 16, 16, "FDC", 0},
      {"a new action's event", 0, 16, nullptr, XPLR_ACED_EVENT_BAD},
      {"past the last event", 17, 16, nullptr, XPLR_ACED_EVENT_BAD},
  };
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLActionEditor* action = ActionEditor(NewList()->AddAction());
    ASSERT_NE(nullptr, action);
    action->SetEvent(c.event);
    CXPLGotoActionOpEditor* go = AddGoto(action, 2);
    ASSERT_NE(nullptr, go);
    go->SetDestPageNum(1);
    long rc = -1;
    const std::string xml = ListXML(c.subset, 0x102, &rc);
    EXPECT_EQ(c.rc, rc);
    if (c.text) {
      EXPECT_NE(std::string::npos, xml.find("<Action Event=\"" + std::string(c.text) + "\">"))
          << xml;
    }
  }
}

// A new action writes nothing until its event is set, a new go-to until its destination has a
// type.
TEST_F(ActionEditorsTest, NewActionAndGotoRefuseUntilSet) {
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  CXPLActionsEditor* list = NewList();
  long rc = -1;
  ListXML(16, 0x102, &rc);
  EXPECT_EQ(XPLR_ACED_NOACTIONS, rc);
  CXPLActionEditor* action = ActionEditor(list->AddAction());
  CXPLGotoActionOpEditor* go = OpEditor<CXPLGotoActionOpEditor>(action->AddGotoAction());
  ASSERT_NE(nullptr, go);
  go->SetDestPageNum(2);
  ListXML(16, 0x102, &rc);
  EXPECT_EQ(XPLR_ACED_EVENT_BAD, rc);
  action->SetEvent(3);
  ListXML(16, 0x102, &rc);
  EXPECT_EQ(XPLR_ACED_DEST_BADTYPE, rc);
  go->SetDestType(2);
  const std::string xml = ListXML(16, 0x102, &rc);
  EXPECT_EQ(0, rc);
  const std::string id = std::to_string(doc_->GetPageIDByNum(2));
  EXPECT_EQ("<Actions><Action Event=\"LMD\"><Goto><Dest PageID=\"" + id +
                "\" Type=\"Fit\"/></Goto></Action></Actions>",
            xml);
}

// "PageNum" before 1.2 and "PageID" from 1.2, whichever the destination holds; a remote go-to
// always by number.
TEST_F(ActionEditorsTest, DestinationPageByVersion) {
  struct Case {
    const char* name;
    KTVF_VERSION version;
    bool byId;
    bool remote;
    const char* attribute;  // "PageNum" or "PageID"
  };
  const Case kCases[] = {
      {"number at 1.0", 0x100, false, false, "PageNum"},
      {"id at 1.0", 0x100, true, false, "PageNum"},
      {"number at 1.2", 0x102, false, false, "PageID"},
      {"id at 1.2", 0x102, true, false, "PageID"},
      {"remote by number at 1.2", 0x102, false, true, "PageNum"},
  };
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  const long id4 = doc_->GetPageIDByNum(4);
  ASSERT_GT(id4, 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLActionEditor* action = ActionEditor(NewList()->AddAction());
    action->SetEvent(1);
    CXPLActionOpEditor* op = nullptr;
    if (c.remote) {
      auto* remote = OpEditor<CXPLGotoRActionOpEditor>(action->AddGotoRAction());
      remote->SetDestType(2);
      remote->SetFile(L"other.ktvf");
      remote->SetDestPageNum(4);
      remote->SetDestPageID(id4);  // has no effect on a remote go-to
      op = remote;
    } else {
      CXPLGotoActionOpEditor* go = AddGoto(action, 2);
      if (c.byId)
        go->SetDestPageID(id4);
      else
        go->SetDestPageNum(4);
      op = go;
    }
    long rc = -1;
    const std::string xml = ElementXML(
        L"Op", [&](IEosXMLSAXWriter* w) { return op->Write(w, 16, c.version); }, &rc);
    EXPECT_EQ(0, rc);
    const std::string value = std::string(c.attribute) == "PageID" ? std::to_string(id4) : "4";
    EXPECT_NE(std::string::npos, xml.find(std::string(c.attribute) + "=\"" + value + "\""))
        << xml;
  }
}

// Refresh moves go-tos from the first page on (a page id resolved before it moves); removal
// drops only destinations inside the range and tells the owner.
TEST_F(ActionEditorsTest, GotoRefreshAndRemoval) {
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  CXPLActionsEditor* list = NewList();
  CXPLActionEditor* action = ActionEditor(list->AddAction());
  action->SetEvent(1);
  const unsigned pages[] = {7, 3, 4, 5, 6};
  for (unsigned n : pages) AddGoto(action, 2)->SetDestPageNum(n);
  AddGoto(action, 2)->SetDestPageID(doc_->GetPageIDByNum(6));
  AddGoto(action, 2)->SetDestAnchorName(L"note");
  ASSERT_NE(nullptr, action->AddURIAction());
  auto pageList = [&] {
    std::vector<unsigned> out;
    for (const auto& op : list_->m_pActions[0]->m_pOps) {
      auto* go = dynamic_cast<CXPLGotoActionOp*>(op.get());
      out.push_back(go ? go->GetDestPageNum() : 99);
    }
    return out;
  };
  ASSERT_EQ((std::vector<unsigned>{7, 3, 4, 5, 6, 6, 0, 99}), pageList());
  // Pages 5 and 6 gain two pages before them: 7 to 9, the id of page 6 to 8.
  ASSERT_EQ(0, list->RefreshGotoActions(5, 2, 1.0));
  EXPECT_EQ((std::vector<unsigned>{9, 3, 4, 7, 8, 8, 0, 99}), pageList());
  auto* byId = dynamic_cast<CXPLGotoActionOp*>(list_->m_pActions[0]->m_pOps[5].get());
  EXPECT_EQ(0, byId->m_dest.m_nPageID);  // held by number from now on

  holder_->counter.count = 0;
  ASSERT_EQ(0, list->RemoveGotoActions(4, 8));
  EXPECT_EQ((std::vector<unsigned>{9, 3, 8, 8, 0, 99}), pageList());
  EXPECT_GT(holder_->counter.count, 0);
  holder_->counter.count = 0;
  ASSERT_EQ(0, list->RemoveGotoActions(20, 30));  // nothing there: nothing changes
  EXPECT_EQ(0, holder_->counter.count);
}

// Moves inside lists, and indexes past the end.
TEST_F(ActionEditorsTest, ListAndOperationMoves) {
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  CXPLActionsEditor* list = NewList();
  EXPECT_EQ(XPLR_ACED_MOVEACTION, list->MoveAction(0, 1));
  for (DK_ACTION_EVENT_TYPE e : {1, 2, 3}) ActionEditor(list->AddAction())->SetEvent(e);
  ActionEditor(list->InsertAction(7))->SetEvent(4);  // past the end: appended
  ActionEditor(list->InsertAction(0))->SetEvent(5);
  ASSERT_EQ(0, list->MoveAction(0, 4));
  list->RemoveActionByIndex(9);  // nothing happens
  std::vector<int> events;
  for (const auto& a : list_->m_pActions) events.push_back(a->GetEvent());
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), events);
  CXPLActionEditor* action = ActionEditor(list_->m_pActions[0].get());
  EXPECT_EQ(XPLR_ACED_MOVEOP, action->MoveActionOp(0, 1));
  action->AddURIAction();
  action->AddGotoAction();
  action->AddResetAction();
  EXPECT_EQ(DKR_INVALIDARG, action->RemoveActionOpByIndex(3));
  ASSERT_EQ(0, action->MoveActionOp(2, 0));
  std::vector<int> kinds;
  for (const auto& op : list_->m_pActions[0]->m_pOps) kinds.push_back(op->GetActionType());
  EXPECT_EQ((std::vector<int>{XPL_ACTION_RESET, XPL_ACTION_URI, XPL_ACTION_GOTO}), kinds);
}

// A page's actions of every kind that reads back, with a region, written at the book's version,
// saved, read back through the parser and written again: the same bytes.
TEST_F(ActionEditorsTest, PageActionsReadBackAndWriteAgain) {
  struct Case {
    const char* name;
    const char* book;
    KTVF_VERSION version;
    const char* expect;  // a piece of the first write
  };
  const Case kCases[] = {
      {"1.0", "reader_v10_pkg10.ktvf", 0x100,
       "<Goto><Dest PageNum=\"4\" Type=\"XYZ\" Top=\"20\" Left=\"10\" Zoom=\"2\"/></Goto>"},
      {"1.2", "reader_v12.ktvf", 0x102, "<Arc "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Open(c.book));
    auto* page = dynamic_cast<CXPLPage*>(doc_->GetPage(2, false));
    ASSERT_NE(nullptr, page);
    CXPLPage::BindToDocument(doc_, 2, page);
    CXPLActionsEditor* list =
        ListEditor(dynamic_cast<CXPLPageEditor*>(page->GetEditorObj())->CreateActions());
    ASSERT_NE(nullptr, list);
    list->SetHighlightMode(1);
    CXPLActionEditor* first = ActionEditor(list->AddAction());
    first->SetEvent(3);
    auto* area = static_cast<CXPLRegionArea*>(first->AddRegionArea());
    auto* areaEditor = dynamic_cast<CXPLRegionAreaEditor*>(area->GetEditorObj());
    ASSERT_NE(nullptr, areaEditor);
    ASSERT_EQ(0, areaEditor->SetStartPos({5, 5}));
    ASSERT_EQ(0, areaEditor->LineTo({100, 5}));
    ASSERT_EQ(0, areaEditor->CubicBezierTo({110, 20}, {110, 80}, {100, 100}));
    ASSERT_EQ(0, areaEditor->ArcTo(40, 40, 0, false, true, {5, 100}));
    CXPLGotoActionOpEditor* go = AddGoto(first, 1);
    go->SetDestPageNum(4);
    go->SetDestLeft(10);
    go->SetDestTop(20);
    go->SetDestZoom(2);
    auto* uri = OpEditor<CXPLURIActionOpEditor>(first->AddURIAction());
    uri->SetURI(L"https://example.org/a?b=1");
    uri->SetBase(L"https://example.org/");
    CXPLActionEditor* second = ActionEditor(list->AddAction());
    second->SetEvent(13);
    auto* remote = OpEditor<CXPLGotoRActionOpEditor>(second->AddGotoRAction());
    remote->SetNewWindow(false);
    remote->SetFile(L"other.ktvf");
    remote->SetDestType(3);
    remote->SetDestPageNum(2);
    remote->SetDestTop(-0.5);
    auto* movie = dynamic_cast<CXPLMovieActionOp*>(second->AddMovieAction());
    movie->m_nResourceID = 70;  // the book's video
    OpEditor<CXPLMovieActionOpEditor>(movie)->SetOperator(2);

    long rc = -1;
    const std::string written = ElementXML(
        L"Actions", [&](IEosXMLSAXWriter* w) { return list->Write(w, 16, c.version); }, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_NE(std::string::npos, written.find(c.expect)) << written;
    doc_->ReleasePage(2, false);
    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    ASSERT_NE(nullptr, Reopen());
    page = dynamic_cast<CXPLPage*>(doc_->GetPage(2, false));
    ASSERT_NE(nullptr, page);
    CXPLPage::BindToDocument(doc_, 2, page);
    ASSERT_NE(nullptr, page->m_pActions);
    CXPLActionsEditor* read = ListEditor(page->m_pActions.get());
    const std::string again = ElementXML(
        L"Actions", [&](IEosXMLSAXWriter* w) { return read->Write(w, 16, c.version); }, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(written, again);
    doc_->ReleasePage(2, false);
  }
}

// A copy into another document copies the source's areas and operations (the source keeps
// its own, and either may go first) and remaps go-tos to the copied range: a page id the id
// table carries follows it, one it does not names a page left behind and is dropped.
TEST_F(ActionEditorsTest, CopyCopiesAndRemaps) {
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  std::unique_ptr<CXPLActions> source(new CXPLActions());
  CXPLActionEditor* from = ActionEditor(ListEditor(source.get())->AddAction());
  from->SetEvent(2);
  auto* area = static_cast<CXPLRegionArea*>(from->AddRegionArea());
  auto* areaEditor = dynamic_cast<CXPLRegionAreaEditor*>(area->GetEditorObj());
  ASSERT_EQ(0, areaEditor->ResetData());
  ASSERT_EQ(0, areaEditor->LineTo({10, 10}));
  ASSERT_EQ(0, areaEditor->CubicBezierTo({12, 10}, {14, 12}, {14, 20}));
  AddGoto(from, 2)->SetDestPageNum(3);   // inside the copied pages 2 to 4
  AddGoto(from, 2)->SetDestPageNum(7);   // outside them
  AddGoto(from, 2)->SetDestPageID(55);   // a copied page, through the id table
  AddGoto(from, 2)->SetDestPageID(56);   // a page the copy leaves behind

  CXPLIDBase table(900);
  ASSERT_TRUE(table.InitIDMapping());
  ASSERT_EQ(901, table.CollectID(55));
  XPL_PAGERANGE range;
  range.m_nSourceFirst = 2;
  range.m_nTargetFirst = 10;
  range.m_nCount = 3;
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetContext = doc_->GetParserContext();
  param.m_pPageRange = &range;
  param.m_pTargetIDs = &table;
  __XPLPAGEMOVEVAR var;
  CXPLActionsEditor* target = NewList();
  ASSERT_EQ(0, target->Copy(source.get(), param, var));

  ASSERT_EQ(1u, list_->GetActionCount());
  CXPLAction* copied = list_->m_pActions[0].get();
  CXPLAction* old = source->m_pActions[0].get();
  EXPECT_EQ(2, copied->GetEvent());
  ASSERT_EQ(1u, copied->GetRegionAreaCount());
  EXPECT_NE(old->m_pRegion->m_pAreas[0].get(), copied->m_pRegion->m_pAreas[0].get());
  const CXPLRegionArea& mine = *copied->m_pRegion->m_pAreas[0];
  ASSERT_EQ(area->GetPathOpCount(), mine.GetPathOpCount());
  for (unsigned i = 0; i < mine.GetPathOpCount(); ++i) {
    __XEK_PATHOP a, b;
    ASSERT_EQ(0, area->GetPathOpByIndex(i, a));
    ASSERT_EQ(0, mine.GetPathOpByIndex(i, b));
    EXPECT_EQ(a.type, b.type);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(a.data[k], b.data[k]) << i << " " << k;
  }
  ASSERT_EQ(4u, copied->GetActionOpCount());
  auto dest = [&](CXPLAction* action, unsigned i) {
    return static_cast<CXPLGotoActionOp*>(action->m_pOps[i].get())->m_dest;
  };
  EXPECT_EQ(11u, dest(copied, 0).m_nPageNum);
  EXPECT_EQ(0u, dest(copied, 1).m_nPageNum);
  EXPECT_EQ(901, dest(copied, 2).m_nPageID);
  EXPECT_EQ(0, dest(copied, 3).m_nPageID);
  EXPECT_EQ(copied, copied->m_pOps[0]->GetParent());
  // The source is as it was.
  ASSERT_EQ(4u, old->GetActionOpCount());
  EXPECT_EQ(1u, old->GetRegionAreaCount());
  EXPECT_EQ(3u, dest(old, 0).m_nPageNum);
  EXPECT_EQ(55, dest(old, 2).m_nPageID);
  EXPECT_NE(old->m_pOps[0].get(), copied->m_pOps[0].get());
  source.reset();  // frees nothing the copy holds
  EXPECT_EQ(4u, copied->GetActionOpCount());
}

// What each kind writes inside its element, and what it refuses to write.
TEST_F(ActionEditorsTest, OperationWrites) {
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  struct Case {
    const char* name;
    std::function<CXPLActionOpEditor*(CXPLActionEditor*)> make;
    const char* xml;  // the element's text
    long rc;
  };
  auto sound = [](CXPLActionEditor* a, unsigned volume, bool repeat, bool sync) {
    auto* op = dynamic_cast<CXPLSoundActionOp*>(a->AddSoundAction());
    op->m_nResourceID = 31;
    auto* e = OpEditor<CXPLSoundActionOpEditor>(op);
    e->SetVolume(volume);
    e->SetRepeat(repeat);
    e->SetSynchronous(sync);
    return e;
  };
  const Case kCases[] = {
      {"sound at the default volume",
       [&](CXPLActionEditor* a) { return sound(a, 100, false, false); },
       "<Op><Sound>31</Sound></Op>", 0},
      {"sound at 99, synchronous", [&](CXPLActionEditor* a) { return sound(a, 99, false, true); },
       "<Op Volume=\"99\" Synchronous=\"true\"><Sound>31</Sound></Op>", 0},
      {"sound at a volume read as negative, repeating",
       [&](CXPLActionEditor* a) { return sound(a, 4294967295u, true, true); },
       "<Op Volume=\"0\" Repeat=\"true\"><Sound>31</Sound></Op>", 0},
      {"URI without its text",
       [](CXPLActionEditor* a) { return OpEditor<CXPLURIActionOpEditor>(a->AddURIAction()); },
       nullptr, XPLR_ACED_NOURI},
      {"launch of a web address",
       [](CXPLActionEditor* a) {
         auto* e = OpEditor<CXPLLaunchActionOpEditor>(a->AddLaunchAction());
         e->SetFile(L"https://example.org/setup");
         return e;
       },
       nullptr, XPLR_ACED_NOFILE},
      {"submit with fields",
       [](CXPLActionEditor* a) {
         auto* e = OpEditor<CXPLSubmitActionOpEditor>(a->AddSubmitAction());
         e->SetType(2);
         e->SetURI(L"mailto:desk@example.org");
         e->AddField(L"name");
         e->AddField(L"");
         e->AddField(L"name");
         return e;
       },
       "<Op Type=\"Mail\"><URI>mailto:desk@example.org</URI><Fields>name</Fields>"
       "<Fields>name</Fields></Op>",
       0},
      {"reset without fields",
       [](CXPLActionEditor* a) { return OpEditor<CXPLResetActionOpEditor>(a->AddResetAction()); },
       "<Op/>", 0},
      {"go-to coordinates below the precision",
       [](CXPLActionEditor* a) {
         CXPLGotoActionOpEditor* e = AddGoto(a, 5);
         e->SetDestPageNum(1);
         e->SetDestLeft(0.00005);
         e->SetDestRight(-0.00005);
         e->SetDestTop(12.5);
         return e;
       },
       nullptr, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLActionEditor* action = ActionEditor(NewList()->AddAction());
    CXPLActionOpEditor* op = c.make(action);
    ASSERT_NE(nullptr, op);
    long rc = -1;
    const std::string xml =
        ElementXML(L"Op", [&](IEosXMLSAXWriter* w) { return op->Write(w, 16, 0x100); }, &rc);
    EXPECT_EQ(c.rc, rc);
    if (c.xml) { EXPECT_EQ(c.xml, xml); }
  }
  // The precision case: only the significant coordinate is written.
  CXPLActionEditor* action = ActionEditor(NewList()->AddAction());
  CXPLActionOpEditor* op = kCases[7].make(action);
  long rc = -1;
  EXPECT_EQ("<Op><Dest PageNum=\"1\" Type=\"FitR\" Top=\"12.5\"/></Op>",
            ElementXML(L"Op", [&](IEosXMLSAXWriter* w) { return op->Write(w, 16, 0x100); }, &rc));
  EXPECT_EQ(0, rc);
}
