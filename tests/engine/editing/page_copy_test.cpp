// Copying pages between documents and laying pages over pages, on small documents built in
// the test: placement by zoom and alignment, a copy per covered page, numbers checked before
// anything changes, and sources that stay as they were, then are edited and closed while the
// copies live on.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLFormEditors.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/editing/editing_testutil.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

using edit_test::EditingTest;
using edit_test::StreamText;

namespace {

/// The editor of the object behind a model object or any of its interfaces.
template <typename E, typename Face>
E* EditorOf(Face* face) {
  auto* object = face ? static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)) : nullptr;
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (const wchar_t* c = text; c && *c; ++c) out += static_cast<char>(*c);
  return out;
}

// The references of a content in drawing order, nested blocks included.
void CollectRefs(CXPLPageBlock* block, std::vector<CXPLGraphicRef*>& refs) {
  if (!block->m_pUnits) return;
  for (CXPLBaseUnit* child : *block->m_pUnits) {
    if (auto* nested = dynamic_cast<CXPLPageBlock*>(child)) CollectRefs(nested, refs);
    if (auto* ref = dynamic_cast<CXPLGraphicRef*>(child)) refs.push_back(ref);
  }
}

std::vector<CXPLGraphicRef*> Refs(CXPLPage* page) {
  std::vector<CXPLGraphicRef*> refs;
  CXPLContent* content = page ? page->GetContent() : nullptr;
  if (!content) return refs;
  for (const auto& layer : content->m_pLayers)
    for (const auto& block : layer->m_pBlocks) CollectRefs(block.get(), refs);
  return refs;
}

// The anchor names of a page's top blocks, in order: what tells whose page it is.
std::string Anchors(CXPLPage* page) {
  std::string out;
  CXPLContent* content = page ? page->GetContent() : nullptr;
  if (!content) return "<no content>";
  for (const auto& layer : content->m_pLayers)
    for (const auto& block : layer->m_pBlocks) {
      if (!out.empty()) out += ",";
      out += block->m_pAnchorName ? Narrow(block->m_pAnchorName->GetBuffer()) : "-";
    }
  return out;
}

class PageCopyTest : public EditingTest {
 protected:
  using FilePtr = std::unique_ptr<CXPLKTVFFile, FileDeleter>;

  /// A new document of pages whose default physical box is box. Page n holds one path unit
  /// (a rectangle of the box) in its own resources, placed by one reference in its body
  /// block, which is named tag + n; with links, page n leads to page linkTo[n - 1] (0 none).
  CXPLDocument* NewDoc(FilePtr& file, unsigned pages, const __DK_BOX& box, const std::string& tag,
                       const std::vector<unsigned>& linkTo = {}) {
    IXEKKTVFFile* made = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(made));
    file.reset(static_cast<CXPLKTVFFile*>(made));
    IXEKDoc* opened = nullptr;
    EXPECT_EQ(0, FileEditor(file.get())->InsertDoc(0, opened));
    auto* doc = static_cast<CXPLDocument*>(opened);
    if (!doc) return nullptr;
    EXPECT_EQ(0, DocEditor(doc)->SetPageBox(0, box));
    for (unsigned n = 1; n <= pages; ++n) {
      IXEKPage* out = nullptr;
      EXPECT_EQ(0, DocEditor(doc)->InsertPage(n, nullptr, out));
      auto* page = dynamic_cast<CXPLPage*>(out);
      if (!page) return nullptr;
      Fill(page, box, tag + std::to_string(n), n <= linkTo.size() ? linkTo[n - 1] : 0);
    }
    return doc;
  }

  void Fill(CXPLPage* page, const __DK_BOX& box, const std::string& name, unsigned linkTo) {
    auto* pageEditor = EditorOf<CXPLPageEditor>(page);
    ASSERT_NE(nullptr, pageEditor);
    CXPLResourceCollection* list = pageEditor->CreatResourceCollection();
    auto* resources = EditorOf<CXPLResourceCollectionFullEditor>(list);
    ASSERT_NE(nullptr, resources);
    auto* path = dynamic_cast<CXPLPath*>(resources->AddGraphicUnit(XEK_UNIT_PATH));
    auto* pathEditor = EditorOf<CXPLPathEditor>(path);
    ASSERT_NE(nullptr, pathEditor);
    ASSERT_EQ(0, pathEditor->AddRect(box));
    IXEKGraphicRef* ref = nullptr;
    ASSERT_EQ(0, pageEditor->AddBodyGraphicRef(ref));
    ASSERT_EQ(0, EditorOf<CXPLGraphicRefEditor>(ref)->SetGraphicUnit(path));
    CXPLPageBlock* block = page->GetContent()->m_pLayers[0]->m_pBlocks[0].get();
    ASSERT_EQ(0, EditorOf<CXPLPageBlockEditor>(block)->SetAnchorName(
                     std::wstring(name.begin(), name.end()).c_str()));
    if (linkTo == 0) return;
    CXPLActions* actions = pageEditor->CreateActions();
    auto* actionsEditor = EditorOf<CXPLActionsEditor>(actions);
    ASSERT_NE(nullptr, actionsEditor);
    auto* action = dynamic_cast<CXPLAction*>(actionsEditor->AddAction());
    auto* actionEditor = EditorOf<CXPLActionEditor>(action);
    ASSERT_NE(nullptr, actionEditor);
    actionEditor->SetEvent(1);
    auto* go = dynamic_cast<CXPLActionOp*>(actionEditor->AddGotoAction());
    auto* goEditor = EditorOf<CXPLGotoActionOpEditor>(go);
    ASSERT_NE(nullptr, goEditor);
    goEditor->SetDestType(2);  // "Fit"
    goEditor->SetDestPageNum(linkTo);
  }

  static CXPLPage* Page(CXPLDocument* doc, unsigned n) {
    CXPLObject* object = doc->GetPage(n, false);
    CXPLPage::BindToDocument(doc, n, object);
    doc->ReleasePage(n, false);
    auto* page = dynamic_cast<CXPLPage*>(object);
    if (page) page->Parse(XPL_PAGE_PARSED_RESOURCES);
    return page;
  }

  static std::string PageXML(CXPLPage* page) {
    auto* stream = new CEosDynamicMemoryStream();
    const long rc = EditorOf<CXPLPageEditor>(page)->SaveToXML(stream, 16, 0x102);
    std::string out = rc == 0 ? StreamText(stream) : "<failed " + std::to_string(rc) + ">";
    stream->Destroy();
    return out;
  }

  // What a source page is, as far as a copy could touch it: its XML, and for each of its
  // references the id, the unit it binds and that unit's id.
  static std::string Fingerprint(CXPLPage* page) {
    std::string out = PageXML(page);
    for (CXPLGraphicRef* ref : Refs(page)) {
      out += "|ref " + std::to_string(ref->GetID()) + " unit " +
             std::to_string(reinterpret_cast<uintptr_t>(ref->m_pUnit));
      if (ref->m_pUnit) out += " id " + std::to_string(ref->m_pUnit->GetID());
    }
    if (page->m_pActions) out += "|actions " + std::to_string(page->m_pActions->GetActionCount());
    return out;
  }

  static unsigned GotoPage(CXPLPage* page) {
    if (!page || !page->m_pActions || page->m_pActions->m_pActions.empty()) return ~0u;
    CXPLAction* action = page->m_pActions->m_pActions[0].get();
    if (action->m_pOps.empty()) return ~0u;
    auto* go = dynamic_cast<CXPLGotoActionOp*>(action->m_pOps[0].get());
    return go ? go->GetDestPageNum() : ~0u;
  }

  // Saves doc's file as a package at name in the working folder, answering its path.
  std::wstring SaveCopy(CXPLKTVFFile* file, const std::string& name) {
    const std::wstring path = ktvf_test::W(work_ / name);
    EXPECT_EQ(0, FileEditor(file)->SaveAs(path.c_str(), 0x102, 16));
    return path;
  }

  FilePtr a_, b_;
};

const __DK_BOX kBox{0, 0, 100, 100};

}  // namespace

// The placement matrix: the unit ratio, the zoom's scale, then the alignment's offset.
TEST_F(PageCopyTest, PlacementByZoomAndAlignment) {
  CXPLDocument* a = NewDoc(a_, 1, __DK_BOX{0, 0, 100, 200}, "a");
  ASSERT_NE(nullptr, a);
  struct Case {
    const char* name;
    __DK_BOX source;
    __XEKZOOMALIGNOPT zoom;
    float expect[6];
  };
  const Case kCases[] = {
      {"twice the size, fit, centred", {0, 0, 200, 400}, {2, 1, 1}, {0.5f, 0, 0, 0.5f, 0, 0}},
      {"square, fit, centred", {0, 0, 400, 400}, {2, 1, 1}, {0.25f, 0, 0, 0.25f, 0, 50}},
      {"square, fit, right and bottom", {0, 0, 400, 400}, {2, 2, 2}, {0.25f, 0, 0, 0.25f, 0, 100}},
      {"square, stretched", {0, 0, 400, 400}, {1, 0, 0}, {0.25f, 0, 0, 0.5f, 0, 0}},
      {"unscaled, right and bottom", {0, 0, 50, 50}, {0, 2, 2}, {1, 0, 0, 1, 50, 150}},
      {"unscaled, centred", {10, 10, 60, 60}, {0, 1, 1}, {1, 0, 0, 1, 15, 65}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLDocument* b = NewDoc(b_, 1, c.source, "b");
    ASSERT_NE(nullptr, b);
    __DK_MATRIX m;
    ASSERT_EQ(0, DocEditor(a)->CalcPageTransformMatrix(Page(a, 1), Page(b, 1), &c.zoom, m));
    const float got[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(c.expect[i], got[i], 1e-4) << i;
  }
  __DK_MATRIX m;
  EXPECT_EQ(XPLR_DED_MATRIX_NOPAGE,
            DocEditor(a)->CalcPageTransformMatrix(Page(a, 1), nullptr, nullptr, m));
}

// A page of twice the target's size laid over it at zoom 2, centred: its references land at
// half scale, and the page keeps its own layer under the copy.
TEST_F(PageCopyTest, CombineFitsALargerSourceAtHalfScale) {
  CXPLDocument* a = NewDoc(a_, 2, kBox, "a");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, NewDoc(b_, 1, __DK_BOX{0, 0, 200, 200}, "b"));
  const std::wstring path = SaveCopy(b_.get(), "b.ktvf");
  __XEKCOMBINEPAGEPARAM param;
  param.m_pPath = path.c_str();
  param.m_nSourcePage = 1;
  param.m_zoom = {2, 1, 1};
  ASSERT_EQ(0, DocEditor(a)->CombinePage(1, 1, param));
  CXPLPage* page = Page(a, 1);
  EXPECT_EQ("a1,b1", Anchors(page));
  const std::vector<CXPLGraphicRef*> refs = Refs(page);
  ASSERT_EQ(2u, refs.size());
  EXPECT_NEAR(1.0, refs[0]->m_matrix.a, 1e-4);  // the page's own
  EXPECT_NEAR(0.5, refs[1]->m_matrix.a, 1e-4);
  EXPECT_NEAR(0.5, refs[1]->m_matrix.d, 1e-4);
  EXPECT_NEAR(0.0, refs[1]->m_matrix.e, 1e-4);
  EXPECT_NEAR(0.0, refs[1]->m_matrix.f, 1e-4);
  ASSERT_NE(nullptr, refs[1]->m_pUnit);
  EXPECT_NE(refs[0]->m_pUnit, refs[1]->m_pUnit);
  EXPECT_EQ("a2", Anchors(Page(a, 2)));

  // Combine type 1 puts the copy under the page's own layers.
  param.m_nCombineType = DK_PAGE_COMBINE_UNDER;
  ASSERT_EQ(0, DocEditor(a)->CombinePage(2, 1, param));
  EXPECT_EQ("b1,a2", Anchors(Page(a, 2)));
}

// Laid over three pages, the source gives each page a copy of its own: its own layer, its
// own references and units under ids no other page uses.
TEST_F(PageCopyTest, CombineOverThreePagesOverlaysEach) {
  CXPLDocument* a = NewDoc(a_, 5, kBox, "a");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, NewDoc(b_, 2, kBox, "b"));
  const std::wstring path = SaveCopy(b_.get(), "b.ktvf");
  __XEKCOMBINEPAGEPARAM param;
  param.m_pPath = path.c_str();
  param.m_nSourcePage = 2;
  ASSERT_EQ(0, DocEditor(a)->CombinePage(2, 3, param));
  std::set<long> refIDs, unitIDs;
  std::set<const void*> units;
  for (unsigned n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    CXPLPage* page = Page(a, n);
    const bool covered = n >= 2 && n <= 4;
    EXPECT_EQ("a" + std::to_string(n) + (covered ? ",b2" : ""), Anchors(page));
    for (CXPLGraphicRef* ref : Refs(page)) {
      EXPECT_TRUE(refIDs.insert(ref->GetID()).second) << ref->GetID();
      ASSERT_NE(nullptr, ref->m_pUnit);
      EXPECT_TRUE(units.insert(ref->m_pUnit).second);
      EXPECT_TRUE(unitIDs.insert(ref->m_pUnit->GetID()).second) << ref->m_pUnit->GetID();
    }
  }
  EXPECT_EQ(8u, refIDs.size());
  // count 0 runs to the last page.
  ASSERT_EQ(0, DocEditor(a)->CombinePage(4, 0, param));
  EXPECT_EQ("a4,b2,b2", Anchors(Page(a, 4)));
  EXPECT_EQ("a5,b2", Anchors(Page(a, 5)));
  ASSERT_EQ(0, DocEditor(a)->Save(false));
}

// A source page the source does not have is refused by both forms, nothing changed.
TEST_F(PageCopyTest, CombineRefusesAPageTheSourceLacks) {
  CXPLDocument* a = NewDoc(a_, 2, kBox, "a");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, NewDoc(b_, 5, kBox, "b"));
  const std::wstring path = SaveCopy(b_.get(), "b.ktvf");
  EXPECT_EQ(DKR_INVALIDARG, DocEditor(a)->CombinePage(1, path.c_str(), 99, 0));
  EXPECT_EQ(DKR_INVALIDARG, DocEditor(a)->CombinePage(1, path.c_str(), 6, 0));
  EXPECT_EQ(DKR_INVALIDARG, DocEditor(a)->CombinePage(1, path.c_str(), 0, 0));
  __XEKCOMBINEPAGEPARAM param;
  param.m_pPath = path.c_str();
  param.m_nSourcePage = 99;
  EXPECT_EQ(XPLR_DED_COMBINE_SOURCEPAGE, DocEditor(a)->CombinePage(1, 1, param));
  EXPECT_EQ(XPLR_DED_COMBINEPATH_NOPATH, DocEditor(a)->CombinePage(1, L"", 1, 0));
  EXPECT_EQ("a1", Anchors(Page(a, 1)));
  EXPECT_EQ(0, DocEditor(a)->CombinePage(2, path.c_str(), 5, 0));
  EXPECT_EQ("a2,b5", Anchors(Page(a, 2)));
  EXPECT_EQ("a1", Anchors(Page(a, 1)));
}

// An insertion refused for its number copies none of the source's forms; one that goes
// ahead brings them.
TEST_F(PageCopyTest, RefusedInsertionLeavesFormsUnchanged) {
  CXPLDocument* a = NewDoc(a_, 3, kBox, "a");
  CXPLDocument* b = NewDoc(b_, 2, kBox, "b");
  ASSERT_TRUE(a && b);
  CXPLForms* forms = DocEditor(b)->CreateForms();
  ASSERT_NE(nullptr, EditorOf<CXPLFormsEditor>(forms));
  ASSERT_NE(nullptr, EditorOf<CXPLFormsEditor>(forms)->CreateFormByName(L"f"));
  ASSERT_EQ(0, DocEditor(b)->Save(false));
  const std::wstring path = SaveCopy(b_.get(), "b.ktvf");
  IXEKPage* out = nullptr;
  struct Case {
    const char* name;
    std::function<long()> insert;
    long expect;
  };
  const Case kCases[] = {
      {"open page at 0", [&] { return DocEditor(a)->InsertPage(0, Page(b, 1), out); },
       DKR_INVALIDARG},
      {"open page at count + 2", [&] { return DocEditor(a)->InsertPage(5, Page(b, 1), out); },
       XPLR_DED_INSERT_INDEX},
      {"file at 0", [&] { return DocEditor(a)->InsertPage(0, path.c_str(), 1, 1); },
       DKR_INVALIDARG},
      {"file at count + 2", [&] { return DocEditor(a)->InsertPage(5, path.c_str(), 1, 2); },
       XPLR_DED_INSERT_INDEX},
      {"file pages past its last", [&] { return DocEditor(a)->InsertPage(1, path.c_str(), 2, 2); },
       XPLR_DED_INSERTPATH_RANGE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, c.insert());
    EXPECT_EQ(nullptr, a->GetFormsObject());
    EXPECT_EQ(3u, a->GetPageCount());
  }
  ASSERT_EQ(0, DocEditor(a)->InsertPage(4, Page(b, 2), out));
  auto* copied = dynamic_cast<CXPLForms*>(a->GetFormsObject());
  ASSERT_NE(nullptr, copied);
  ASSERT_EQ(1u, copied->GetFormCount());
  EXPECT_EQ("b2", Anchors(dynamic_cast<CXPLPage*>(out)));
}

// Pages of a file inserted in the middle: the later pages move behind them, and a link
// between copied pages follows them while one leaving the copied range leads nowhere.
TEST_F(PageCopyTest, InsertPagesOfAFileInTheMiddle) {
  CXPLDocument* a = NewDoc(a_, 10, kBox, "a");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, NewDoc(b_, 5, kBox, "b", {2, 0, 5}));
  const std::wstring path = SaveCopy(b_.get(), "b.ktvf");
  ASSERT_EQ(0, DocEditor(a)->InsertPage(5, path.c_str(), 1, 3));
  ASSERT_EQ(13u, a->GetPageCount());
  const char* kExpect[] = {"a1", "a2", "a3", "a4", "b1", "b2", "b3",
                           "a5", "a6", "a7", "a8", "a9", "a10"};
  for (unsigned n = 1; n <= 13; ++n) EXPECT_EQ(kExpect[n - 1], Anchors(Page(a, n))) << n;
  EXPECT_EQ(6u, GotoPage(Page(a, 5)));  // B's page 2 is page 6 now
  EXPECT_EQ(0u, GotoPage(Page(a, 7)));  // B's page 5 did not come
  // The param form with count 0 takes the pages from its first to the source's last.
  __XEKSOURCEPARAM source;
  source.m_pPath = path.c_str();
  source.m_nFirstPage = 4;
  __XEKINSERTPAGEPARAM param;
  param.m_pSource = &source;
  ASSERT_EQ(0, DocEditor(a)->InsertPage(14, param));
  ASSERT_EQ(15u, a->GetPageCount());
  EXPECT_EQ("b4", Anchors(Page(a, 14)));
  EXPECT_EQ("b5", Anchors(Page(a, 15)));
  ASSERT_EQ(0, DocEditor(a)->Save(false));
}

// A page copied within its own document: the source keeps its content, ids and units; the
// copy has its own. The source is then edited and removed, and the copy still draws and saves.
TEST_F(PageCopyTest, CopyWithinOneDocumentLeavesTheSource) {
  CXPLDocument* a = NewDoc(a_, 3, kBox, "a", {3, 0, 1});
  ASSERT_NE(nullptr, a);
  CXPLPage* source = Page(a, 1);
  const std::string before = Fingerprint(source);
  IXEKPage* out = nullptr;
  ASSERT_EQ(0, DocEditor(a)->InsertPage(3, source, out));
  auto* copy = dynamic_cast<CXPLPage*>(out);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(before, Fingerprint(source));
  EXPECT_EQ("a1", Anchors(copy));
  const std::vector<CXPLGraphicRef*> mine = Refs(source), theirs = Refs(copy);
  ASSERT_EQ(1u, theirs.size());
  EXPECT_NE(mine[0]->GetID(), theirs[0]->GetID());
  ASSERT_NE(nullptr, theirs[0]->m_pUnit);
  EXPECT_NE(mine[0]->m_pUnit, theirs[0]->m_pUnit);
  EXPECT_NE(mine[0]->m_pUnit->GetID(), theirs[0]->m_pUnit->GetID());
  EXPECT_NE(a->GetPageIDByNum(1), a->GetPageIDByNum(3));
  // The source's link to page 3 now leads to page 4; the copy's, leaving the copied page,
  // leads nowhere.
  EXPECT_EQ(4u, GotoPage(source));
  EXPECT_EQ(0u, GotoPage(copy));

  ASSERT_EQ(0, EditorOf<CXPLPageEditor>(source)->RemoveGraphicRefByID(mine[0]->GetID(), true));
  ASSERT_EQ(0, DocEditor(a)->RemovePage(1));
  ASSERT_EQ(3u, a->GetPageCount());
  CXPLPage* kept = Page(a, 2);
  ASSERT_EQ(copy, kept);
  ASSERT_EQ(0, kept->EnsureParsedLevel(XPL_PAGE_MEASURED));
  ASSERT_EQ(0, DocEditor(a)->Save(false));
  EXPECT_NE(std::string::npos, PageXML(kept).find("AnchorName=\"a1\"")) << PageXML(kept);
}

// A page copied from another open document: the source keeps everything; edited and closed
// afterwards, it takes nothing of the copy with it.
TEST_F(PageCopyTest, CopyBetweenOpenDocumentsLeavesTheSource) {
  CXPLDocument* a = NewDoc(a_, 2, kBox, "a");
  CXPLDocument* b = NewDoc(b_, 3, __DK_BOX{0, 0, 50, 80}, "b", {3, 2, 0});
  ASSERT_TRUE(a && b);
  CXPLPage* source = Page(b, 2);
  const std::string before = Fingerprint(source);
  const std::string untouched = Fingerprint(Page(b, 1));
  IXEKPage* out = nullptr;
  ASSERT_EQ(0, DocEditor(a)->InsertPage(2, source, out));
  auto* copy = dynamic_cast<CXPLPage*>(out);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(before, Fingerprint(source));
  EXPECT_EQ(untouched, Fingerprint(Page(b, 1)));
  EXPECT_EQ("b2", Anchors(copy));
  EXPECT_EQ(2u, GotoPage(copy));  // B's page 2 links to itself, which is A's page 2 now
  // Area mode 0: the source page's area.
  __DK_BOX box;
  ASSERT_EQ(0, copy->GetPageBox(0, box));
  EXPECT_DOUBLE_EQ(50, box.x1);
  EXPECT_DOUBLE_EQ(80, box.y1);

  const std::vector<CXPLGraphicRef*> theirs = Refs(source);
  ASSERT_EQ(0, EditorOf<CXPLPageEditor>(source)->RemoveGraphicRefByID(theirs[0]->GetID(), true));
  b_.reset();
  ASSERT_EQ(0, copy->EnsureParsedLevel(XPL_PAGE_MEASURED));
  ASSERT_EQ(1u, Refs(copy).size());
  ASSERT_NE(nullptr, Refs(copy)[0]->m_pUnit);
  ASSERT_EQ(0, DocEditor(a)->Save(false));
  const std::string xml = PageXML(copy);
  EXPECT_NE(std::string::npos, xml.find("AnchorName=\"b2\"")) << xml;
}

// The area a new page takes: the source page's, the neighbour's, or the document's default.
TEST_F(PageCopyTest, NewPageAreaByMode) {
  CXPLDocument* a = NewDoc(a_, 2, kBox, "a");
  ASSERT_NE(nullptr, a);
  ASSERT_EQ(0, EditorOf<CXPLPageEditor>(Page(a, 1))->SetPageBox(0, __DK_BOX{0, 0, 30, 40}));
  struct Case {
    const char* name;
    unsigned index;
    XEK_USEPAGEAREA_TYPE mode;
    double width, height;
  };
  const Case kCases[] = {
      {"neighbour before", 2, 2, 30, 40},
      {"neighbour after, put first", 1, 2, 30, 40},
      {"the document's default", 2, 1, 100, 100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __XEKINSERTPAGEPARAM param;
    param.m_nAreaMode = c.mode;
    ASSERT_EQ(0, DocEditor(a)->InsertPage(c.index, param));
    __DK_BOX box;
    ASSERT_EQ(0, Page(a, c.index)->GetPageBox(0, box));
    EXPECT_DOUBLE_EQ(c.width, box.x1 - box.x0);
    EXPECT_DOUBLE_EQ(c.height, box.y1 - box.y0);
    ASSERT_EQ(0, DocEditor(a)->RemovePage(c.index));
  }
  EXPECT_EQ(XPLR_DED_AREA_NOEDITOR, DocEditor(a)->AutoCopyPageArea(0, 1, nullptr, nullptr));
}

// A copy that fails partway (the source's second page has no part) adds no page, and leaves
// nothing of the pages made for it behind: the document saves as before.
TEST_F(PageCopyTest, FailedCopyAddsNoPage) {
  CXPLDocument* a = NewDoc(a_, 2, kBox, "a");
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, NewDoc(b_, 3, kBox, "b"));
  const std::wstring path = SaveCopy(b_.get(), "b.ktvf");
  {
    FilePtr broken;
    IXEKKTVFFile* made = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(made));
    broken.reset(static_cast<CXPLKTVFFile*>(made));
    ASSERT_EQ(0, broken->Open(path.c_str(), 0));
    CXPLDocument* doc = nullptr;
    ASSERT_EQ(0, broken->ParseDocument(0, doc));
    const CUnicodeString* loc = doc->GetPageLoc(2);
    ASSERT_NE(nullptr, loc);
    ASSERT_EQ(0, broken->GetContainer()->DeleteFile(loc->GetBuffer()));
    ASSERT_EQ(0, broken->GetContainer()->Save(false, false));
  }
  const std::string before = PageXML(Page(a, 1)) + PageXML(Page(a, 2));
  EXPECT_NE(0, DocEditor(a)->InsertPage(2, path.c_str(), 1, 3));
  ASSERT_EQ(2u, a->GetPageCount());
  EXPECT_EQ(before, PageXML(Page(a, 1)) + PageXML(Page(a, 2)));
  ASSERT_EQ(0, DocEditor(a)->Save(false));
  // The pages that do read still come.
  ASSERT_EQ(0, DocEditor(a)->InsertPage(2, path.c_str(), 3, 1));
  EXPECT_EQ("b3", Anchors(Page(a, 2)));
  ASSERT_EQ(0, DocEditor(a)->Save(false));
}
