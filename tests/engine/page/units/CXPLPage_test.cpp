// The page object on a real package: parse levels raised once (also by two threads at once),
// template ids resolved with unknown ones dropped, page boxes with their fallbacks, hidden
// references, animation states, the interfaces it answers, a resource location climbing above
// the package root refused; lookups in its content by id, anchor name and reference, the block
// facts reflow reads, layer and block texts, and a 10,000-deep block nest cut with a log line.
#include "engine/base/DKLog.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPageDistiller.h"
#include "engine/structure/CXPLPagePieceManager.h"
#include "tests/engine/page/units/imagefixtures.h"
#include "tests/engine/page/units/unitsfixtures.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string& LevelsBook() {
  static const std::string book = units_test::UnitsFixture("levels.ktvf");
  return book;
}

std::atomic<int> g_raises[4];
const CXPLPage* g_counted = nullptr;
void CountRaise(const CXPLPage* page, XPL_PAGE_PARSING_LEVEL level) {
  if (page == g_counted && level >= 1 && level <= 3) ++g_raises[level];
}

struct RaiseCount {
  explicit RaiseCount(const CXPLPage* page) {
    for (auto& n : g_raises) n = 0;
    g_counted = page;
    CXPLPage::s_levelHook = &CountRaise;
  }
  ~RaiseCount() {
    CXPLPage::s_levelHook = nullptr;
    g_counted = nullptr;
  }
};

std::vector<std::string>* g_lines = nullptr;
void Sink(const char* line) {
  if (g_lines) g_lines->push_back(line);
}

class Page : public units_test::PackageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenPackage(LevelsBook()));
    ASSERT_EQ(6u, doc_->GetPageCount());
  }
  /// A page of the document read by itself, outside the document's cache.
  std::unique_ptr<CXPLPage> Fresh(unsigned n) {
    return std::make_unique<CXPLPage>(doc_, n, *doc_->GetPageLoc(n));
  }
  /// Renders page n of the document at 96 dpi; the pixel at (x, y) of a 64-pixel square.
  std::vector<uint32_t> Draw(unsigned n, __DK_ANIMRENDERINFO* anim) {
    image_test::Canvas canvas(64);
    EXPECT_EQ(0, image_test::RenderPage(*doc_, n, canvas, __DK_BOX{0, 0, 2100, 2970}, anim));
    return std::move(canvas.pixels);
  }
};

TEST_F(Page, TemplatesResolveInOrderAndMissingContentIsEmpty) {
  auto page = Fresh(1);
  EXPECT_EQ(0, page->GetParseLevel());
  ASSERT_EQ(0, page->Parse(1));
  // 99 names no template page: dropped, and the ids and resolved pages stay in step.
  ASSERT_EQ(2u, page->GetTemplatePageCount());
  ASSERT_NE(nullptr, page->GetTemplatePageObj(0));
  ASSERT_NE(nullptr, page->GetTemplatePageObj(1));
  EXPECT_EQ(7, page->GetTemplatePageObj(0)->GetID());
  EXPECT_EQ(8, page->GetTemplatePageObj(1)->GetID());
  EXPECT_EQ(nullptr, page->GetTemplatePageObj(2));
  // Behind the page, in front of it, and behind it when "ZOrderType" is absent.
  EXPECT_EQ(1, page->GetTemplatePageObj(0)->m_nZOrder);
  EXPECT_EQ(0, page->GetTemplatePageObj(1)->m_nZOrder);
  ASSERT_NE(nullptr, doc_->InternalGetTemplatePageByID(9));
  EXPECT_EQ(1, doc_->InternalGetTemplatePageByID(9)->m_nZOrder);
  ASSERT_NE(nullptr, page->m_pTemplates);
  EXPECT_EQ((std::vector<long>{7, 8}), *page->m_pTemplates);
  // The part has no "Content": an empty one stands in, and the page still draws.
  ASSERT_NE(nullptr, page->GetContent());
  EXPECT_TRUE(page->GetContent()->m_pLayers.empty());
  EXPECT_EQ(3, page->GetParseLevel());
  EXPECT_EQ(1, page->GetPageID());
}

TEST_F(Page, BoxesFallBack) {
  struct Row {
    const char* name;
    unsigned page;
    int type;
    __DK_BOX box;
  };
  const __DK_BOX a4{0, 0, 2100, 2970};
  const Row rows[] = {
      {"no box: the template's physical box", 1, 0, {0, 0, 500, 600}},
      {"no application box: the template's physical", 1, 1, {0, 0, 500, 600}},
      {"own content box (x, y, width, height)", 2, 2, {10, 20, 40, 60}},
      {"no physical box nor template: the document's", 2, 0, a4},
      {"no application box nor template: the document's", 2, 1, a4},
      {"no bleed box: the document's falls back to its physical", 2, 3, a4},
      {"the document's content box", 3, 2, {100, 100, 2100, 2970}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto page = Fresh(row.page);
    ASSERT_EQ(0, page->Parse(1));
    __DK_BOX box;
    ASSERT_EQ(0, page->GetPageBox(row.type, box));
    EXPECT_EQ(row.box.x0, box.x0);
    EXPECT_EQ(row.box.y0, box.y0);
    EXPECT_EQ(row.box.x1, box.x1);
    EXPECT_EQ(row.box.y1, box.y1);
  }
  // A type outside 0 to 3 skips the page's own boxes and fails at the document.
  auto page = Fresh(2);
  ASSERT_EQ(0, page->Parse(1));
  __DK_BOX box;
  EXPECT_NE(0, page->GetPageBox(7, box));
}

TEST_F(Page, EnsureParsedLevelRunsEachLevelOnce) {
  auto page = Fresh(3);
  RaiseCount count(page.get());
  ASSERT_EQ(0, page->EnsureParsedLevel(3));
  ASSERT_EQ(0, page->EnsureParsedLevel(3));
  ASSERT_EQ(0, page->Parse(2));
  EXPECT_EQ(3, page->GetParseLevel());
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(1, g_raises[level].load());
  }
  // The pass without device measured the square's reference.
  CXPLPageBlock* block = page->m_pContent->m_pLayers[0]->m_pBlocks[0].get();
  auto* ref = dynamic_cast<CXPLGraphicRef*>((*block->m_pUnits)[0]);
  ASSERT_NE(nullptr, ref);
  EXPECT_TRUE(ref->IsBoundaryValid());
}

TEST_F(Page, TwoReadersRaiseAFreshPageOnce) {
  for (int round = 0; round < 20; ++round) {
    auto page = Fresh(3);
    RaiseCount count(page.get());
    std::atomic<bool> go{false};
    long rcs[2] = {-1, -1};
    std::vector<std::thread> readers;
    for (long& rc : rcs) {
      readers.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        rc = page->EnsureParsedLevel(3);
      });
    }
    go = true;
    for (std::thread& t : readers) t.join();
    SCOPED_TRACE(round);
    EXPECT_EQ(0, rcs[0]);
    EXPECT_EQ(0, rcs[1]);
    for (int level = 1; level <= 3; ++level) EXPECT_EQ(1, g_raises[level].load()) << level;
  }
}

// Drawing measures the references it has not measured yet under the page's level guard, as
// the pass without device does: a reader drawing a page leaves it measured once, and drawing
// beside a reader raising it (pagination's fragments ask for level 3) writes no measure of
// its own (the ThreadSanitizer build sees one written without the guard).
TEST_F(Page, DrawingMeasuresUnderTheLevelGuard) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto page = Fresh(3);
    ASSERT_EQ(0, page->Parse(XPL_PAGE_PARSED_RESOURCES));
    RaiseCount count(page.get());
    image_test::Canvas canvas(64);
    ICPKOutputSystem* raw = nullptr;
    ASSERT_EQ(0, ICPKOutputSystem::CreateDefaultOutputSystem(DK_OUTPUTDEV_BITMAP,
                                                             &canvas.bitmap, raw));
    std::unique_ptr<ICPKOutputSystem> device(raw);
    ASSERT_EQ(1, device->BeginPage(DK_OUTPUTDEV_BITMAP, &canvas.bitmap, false, nullptr, nullptr));
    const bool beside = round % 2 == 1;  // even rounds draw alone
    std::atomic<bool> go{false};
    long raised = 0;
    std::thread reader([&] {
      while (!go.load()) std::this_thread::yield();
      if (beside) raised = page->EnsureParsedLevel(XPL_PAGE_MEASURED);
    });
    go = true;
    EXPECT_EQ(0, page->Render(device.get(), __DK_MATRIX(), nullptr, nullptr));
    reader.join();
    device->EndPage();
    EXPECT_EQ(0, raised);
    EXPECT_EQ(XPL_PAGE_MEASURED, page->GetParseLevel());
    EXPECT_EQ(1, g_raises[XPL_PAGE_MEASURED].load());
  }
}

TEST_F(Page, HiddenReferencesAndAnimationStates) {
  auto red = [](const std::vector<uint32_t>& p, int x, int y) { return p[y * 64 + x] != 0; };
  // Page 3 holds a square of 100 units (37 pixels) from the origin.
  EXPECT_TRUE(red(Draw(3, nullptr), 10, 10));
  auto* page = dynamic_cast<CXPLPage*>(doc_->GetPage(3, true));
  ASSERT_NE(nullptr, page);
  CXPLPageBlock* block = page->m_pContent->m_pLayers[0]->m_pBlocks[0].get();
  auto* ref = dynamic_cast<CXPLGraphicRef*>((*block->m_pUnits)[0]);
  ASSERT_NE(nullptr, ref);
  EXPECT_EQ(5, page->HideGraphicRef(ref, false, false));
  EXPECT_TRUE(red(Draw(3, nullptr), 10, 10));
  EXPECT_EQ(0, page->HideGraphicRef(ref));
  EXPECT_FALSE(red(Draw(3, nullptr), 10, 10));
  page->UnhideAllGraphicRefs();
  EXPECT_TRUE(red(Draw(3, nullptr), 10, 10));

  struct Row {
    const char* name;
    unsigned page;
    bool start;
    bool drawn;
  };
  // Template 7 of page 1 holds a square of 50 units from the origin.
  const Row rows[] = {
      {"started: the content's first state", 3, true, true},
      {"a point of time without a time line: no content", 3, false, false},
      {"a point of time still draws the templates", 1, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    __DK_ANIMRENDERINFO anim;
    anim.mode = row.start ? 1 : 0;
    EXPECT_EQ(row.drawn, red(Draw(row.page, &anim), 5, 5));
  }
  doc_->ReleasePage(3, true);
}

TEST_F(Page, InterfacesScriptsAndOptions) {
  auto page = Fresh(3);
  EXPECT_EQ(static_cast<CXPLObject*>(page.get()), page->QueryInterface(static_cast<XEK_IID>(0)));
  EXPECT_EQ(static_cast<IXEKPage*>(page.get()), page->QueryInterface(XEK_IID_IXEKPage));
  // The editor id makes the editor; without the editing layer it has no interface to give.
  EXPECT_EQ(nullptr, page->QueryInterface(XEK_IID_IXEKPageEditor));
  EXPECT_TRUE(page->HasEditor());
  void* pieces = page->QueryInterface(XEK_IID_IXEKPagePieceManager);
  ASSERT_NE(nullptr, pieces);
  EXPECT_EQ(pieces, page->QueryInterface(XEK_IID_IXEKPagePieceManager));
  EXPECT_EQ(page.get(), static_cast<CXPLPagePieceManager*>(pieces)->GetPage());
  // The distiller is made once, answers for the page, and goes with the temporary data.
  auto* distiller =
      static_cast<CXPLPageDistiller*>(page->QueryInterface(XEK_IID_IXEKPageDistiller));
  ASSERT_NE(nullptr, distiller);
  EXPECT_EQ(distiller, page->QueryInterface(XEK_IID_IXEKPageDistiller));
  EXPECT_EQ(distiller, distiller->QueryInterface(XEK_IID_IXEKPageDistiller));
  EXPECT_EQ(static_cast<IXEKPage*>(page.get()), distiller->QueryInterface(XEK_IID_IXEKPage));
  EXPECT_EQ(pieces, distiller->QueryInterface(XEK_IID_IXEKPagePieceManager));
  EXPECT_EQ(0, page->FreeAllTempData());
  EXPECT_NE(nullptr, page->QueryInterface(XEK_IID_IXEKPageDistiller));
  EXPECT_EQ(nullptr, page->QueryInterface(static_cast<XEK_IID>(9999)));
  EXPECT_EQ(3, page->RunScript(nullptr, nullptr));

  page->SetPageChangeOpt(0x5, true);
  page->SetPageChangeOpt(0x1, false);
  EXPECT_EQ(0x4u, page->GetPageChangeOpt());

  const wchar_t* kept = page->KeepText(L"abc");
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(std::wstring(L"abc"), kept);
  EXPECT_EQ(0, page->FreeAllTempData());

  // Without a document the page knows no id, reads no part and measures in tenths of mm.
  CXPLPage alone(nullptr, 1, CUnicodeString(L"/Doc_1/Pages/Page_1.xml"));
  EXPECT_EQ(0, alone.GetPageID());
  EXPECT_FLOAT_EQ(0.1f, alone.GetPageUnit());
  EXPECT_EQ(20940227, alone.Parse(1));
  EXPECT_EQ(0, alone.GetParseLevel());
  EXPECT_EQ(nullptr, alone.GetContent());
}

TEST_F(Page, ResourceLocationAboveTheRootIsRefused) {
  std::vector<std::string> lines;
  g_lines = &lines;
  const DK_LOG_SINK old = DKSetLogSink(&Sink);
  auto page = Fresh(4);
  const long rc = page->Parse(2);
  DKSetLogSink(old);
  g_lines = nullptr;
  ASSERT_EQ(0, rc);
  EXPECT_TRUE(page->m_pPageRes.empty());
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("above the package root"));
  // Its references bind to the document's resources instead.
  EXPECT_EQ(static_cast<CXPLResource*>(doc_->GetResourceCollection()), page->GetResource());
}

}  // namespace

namespace {

CXPLGraphicRef* Ref(CXPLPageBlock* block, size_t i) {
  return dynamic_cast<CXPLGraphicRef*>((*block->m_pUnits)[i]);
}

TEST_F(Page, LayerAndBlockTexts) {
  auto page = Fresh(5);
  ASSERT_EQ(0, page->Parse(2));
  const std::vector<std::unique_ptr<CXPLLayer>>& layers = page->m_pContent->m_pLayers;
  ASSERT_EQ(2u, layers.size());
  EXPECT_EQ(4, layers[0]->GetLayerType());  // "body" in small letters
  EXPECT_EQ(3, layers[1]->GetLayerType());
  ASSERT_NE(nullptr, layers[1]->m_type.customName);
  EXPECT_EQ(std::wstring(L"Margin"), layers[1]->m_type.customName->GetBuffer());
  EXPECT_EQ(2, layers[0]->m_nLayout);  // an unknown layout text
  struct Row {
    const char* name;
    long id;
    int flag, layout;
  };
  const Row rows[] = {
      {"no texts", 12, 0, 2},
      {"ReflowAsBlock", 13, 1, 2},
      {"NotReflow", 5, 2, 2},
      {"unknown flag, WrapLayout", 20, 0, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLPageBlock* block = page->GetPageBlock(row.id);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(row.flag, block->m_nFlag);
    EXPECT_EQ(row.layout, block->m_nLayout);
  }
}

TEST_F(Page, BlocksByIdAndAnchorName) {
  auto page = Fresh(5);
  const std::vector<std::unique_ptr<CXPLLayer>>* layers = nullptr;
  ASSERT_NE(nullptr, page->GetResource());
  layers = &page->m_pContent->m_pLayers;
  // Both layers hold a block 12: the first layer's answers.
  CXPLLayer* layer = nullptr;
  CXPLPageBlock* twelve = page->GetPageBlock(12, layer);
  ASSERT_NE(nullptr, twelve);
  EXPECT_EQ((*layers)[0].get(), layer);
  EXPECT_EQ((*layers)[0]->m_pBlocks[0].get(), twelve);
  CXPLPageBlock* thirteen = page->GetPageBlock(13, layer);
  ASSERT_NE(nullptr, thirteen);
  EXPECT_EQ((*layers)[0].get(), layer);
  EXPECT_EQ(21, page->GetPageBlock(21, layer)->GetID());
  EXPECT_EQ((*layers)[1].get(), layer);
  CXPLLayer* untouched = reinterpret_cast<CXPLLayer*>(&layer);
  layer = untouched;
  EXPECT_EQ(nullptr, page->GetPageBlock(999, layer));
  EXPECT_EQ(untouched, layer);

  // The index stays as built until an editor clears it.
  CXPLLayer* second = (*layers)[1].get();
  auto* added = new CXPLPageBlock();
  added->SetID(77);
  second->m_pBlocks.emplace_back(added);
  EXPECT_EQ(nullptr, second->GetPageBlockByID(77));
  second->ClearSortedBlocks();
  EXPECT_EQ(added, second->GetPageBlockByID(77));

  struct Row {
    const char* name;
    const wchar_t* anchor;
    CXPLPageBlock* block;
    CXPLGraphicRef* ref;
  };
  const Row rows[] = {
      {"the block's own name", L"top", twelve, nullptr},
      {"a reference's name", L"square", twelve, Ref(twelve, 0)},
      {"no such name", L"bottom", nullptr, nullptr},
      {"an empty name", L"", nullptr, nullptr},
      {"no name", nullptr, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLGraphicRef* ref = Ref(thirteen, 0);  // overwritten with the answer
    EXPECT_EQ(row.block, page->GetPageBlockByAnchorName(row.anchor, ref));
    EXPECT_EQ(row.ref, ref);
    EXPECT_EQ(row.ref, page->GetGraphicRefByAnchorName(row.anchor));
  }

  // The child after a reference, and the block holding it found depth first.
  EXPECT_EQ(static_cast<CXPLBaseUnit*>(thirteen), twelve->GetNextGraphicRef(Ref(twelve, 0)));
  EXPECT_EQ(nullptr, thirteen->GetNextGraphicRef(Ref(thirteen, 1)));
  EXPECT_EQ(nullptr, twelve->GetNextGraphicRef(Ref(thirteen, 0)));
  EXPECT_EQ(static_cast<CXPLBaseUnit*>(Ref(thirteen, 1)),
            page->m_pContent->GetNextGraphicRefInBlock(Ref(thirteen, 0)));
  std::vector<long> ids;
  twelve->GetChildBlockIDList(ids);
  EXPECT_EQ((std::vector<long>{12, 13}), ids);
}

TEST_F(Page, BlockFactsForReflow) {
  auto page = Fresh(5);
  ASSERT_EQ(0, page->EnsureParsedLevel(3));
  CXPLPageBlock* twelve = page->GetPageBlock(12);
  CXPLPageBlock* thirteen = page->GetPageBlock(13);
  CXPLPageBlock* five = page->GetPageBlock(5);
  CXPLPageBlock* twenty = page->GetPageBlock(20);
  ASSERT_TRUE(twelve && thirteen && five && twenty);
  struct Row {
    const char* name;
    CXPLPageBlock* block;
    bool expand;
    std::vector<CXPLBaseUnit*> items;
  };
  const Row rows[] = {
      {"flows as one", thirteen, false, {thirteen}},
      {"flows as one, expanded: bound references only", thirteen, true, {Ref(thirteen, 0)}},
      {"references and a block flowing as one", twelve, false, {Ref(twelve, 0), thirteen}},
      {"left out of the flow", five, false, {}},
      {"left out of the flow, expanded", five, true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<CXPLBaseUnit*> items;
    row.block->GetFlowRefItemList(items, row.expand);
    EXPECT_EQ(row.items, items);
  }

  // A square of 100..200 beside an empty nested block: the empty one adds nothing.
  const __DK_BOX box = twenty->GetContentBoundary();
  EXPECT_FLOAT_EQ(100, box.x0);
  EXPECT_FLOAT_EQ(100, box.y0);
  EXPECT_FLOAT_EQ(200, box.x1);
  EXPECT_FLOAT_EQ(200, box.y1);

  CXPLPageBlock loose;
  struct Same {
    const char* name;
    const CXPLPageBlock* a;
    const CXPLPageBlock* b;
    bool same;
  };
  const Same same[] = {
      {"nested and top level in two layers", thirteen, five, true},
      {"itself", twelve, twelve, true},
      {"none", twelve, nullptr, false},
      {"a block in no layer", &loose, twelve, false},
  };
  for (const Same& row : same) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.same, row.a->IsOnSamePage(row.b));
  }
  auto other = Fresh(3);
  ASSERT_EQ(0, other->Parse(2));
  EXPECT_FALSE(twelve->IsOnSamePage(other->GetPageBlock(400)));

  CXPLPageBlock grown;
  struct Grow {
    const char* name;
    __DK_BOX box, want;
  };
  const Grow grow[] = {
      {"a point takes the box", {10, 10, 20, 20}, {10, 10, 20, 20}},
      {"a point box changes nothing", {50, 50, 50, 50}, {10, 10, 20, 20}},
      {"a box widens it", {0, 15, 30, 18}, {0, 10, 30, 20}},
  };
  for (const Grow& row : grow) {
    SCOPED_TRACE(row.name);
    grown.UpdateBoundaryByBox(row.box);
    EXPECT_EQ(row.want.x0, grown.m_boundary.x0);
    EXPECT_EQ(row.want.y0, grown.m_boundary.y0);
    EXPECT_EQ(row.want.x1, grown.m_boundary.x1);
    EXPECT_EQ(row.want.y1, grown.m_boundary.y1);
  }
}

TEST_F(Page, DeepNestIsCutWithALogLine) {
  std::vector<std::string> lines;
  g_lines = &lines;
  const DK_LOG_SINK old = DKSetLogSink(&Sink);
  auto page = Fresh(6);
  const long rc = page->EnsureParsedLevel(3);
  CXPLGraphicRef* ref = nullptr;
  CXPLPageBlock* found = page->GetPageBlockByAnchorName(L"nowhere", ref);
  // The part reader keeps the nest as deep as it allows; the innermost block kept is found by
  // id all the same, as the index is built without recursion.
  CXPLPageBlock* innermost = page->GetPageBlock(1000);
  while (innermost && innermost->m_pUnits && !innermost->m_pUnits->empty()) {
    auto* next = dynamic_cast<CXPLPageBlock*>((*innermost->m_pUnits)[0]);
    if (!next) break;
    innermost = next;
  }
  ASSERT_NE(nullptr, innermost);
  EXPECT_GT(innermost->GetID(), 1000 + 64);
  CXPLPageBlock* deep = page->GetPageBlock(innermost->GetID());
  DKSetLogSink(old);
  g_lines = nullptr;
  ASSERT_EQ(0, rc);
  EXPECT_EQ(nullptr, found);
  EXPECT_EQ(innermost, deep);
  bool cut = false;
  for (const std::string& line : lines)
    if (line.find("nested over 64 levels") != std::string::npos) cut = true;
  EXPECT_TRUE(cut);
}

}  // namespace

namespace {

TEST_F(Page, ReferenceWalkInDrawingOrder) {
  struct Row {
    const char* name;
    unsigned page;
    XEK_UNIT_TYPE type;
    std::vector<long> ids;
  };
  const Row rows[] = {
      {"every bound reference, nested blocks depth first", 5, 0, {501, 502, 504, 505}},
      {"paths only", 5, XEK_UNIT_PATH, {501, 502, 504, 505}},
      {"text only: none", 5, XEK_UNIT_TEXT, {}},
      {"no content", 1, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto page = Fresh(row.page);
    ASSERT_EQ(0, page->Parse(2));
    std::unique_ptr<CXPLGREnumerator> walk = page->m_pContent->GetGREnumerator(row.type);
    ASSERT_NE(nullptr, walk);
    std::vector<long> ids;
    while (walk->MoveNext()) {
      ASSERT_NE(nullptr, walk->Current());
      ids.push_back(walk->Current()->GetID());
      // The walk measured the content first.
      EXPECT_TRUE(walk->Current()->IsBoundaryValid());
    }
    EXPECT_EQ(row.ids, ids);
    EXPECT_FALSE(walk->MoveNext());  // finished stays finished
    EXPECT_EQ(nullptr, walk->Current());
  }
  auto page = Fresh(5);
  ASSERT_EQ(0, page->Parse(2));
  std::unique_ptr<CXPLGREnumerator> walk = page->m_pContent->GetGREnumerator();
  ASSERT_TRUE(walk->MoveNext());
  const __DK_MATRIX* ctm = walk->CurrentCTM();
  ASSERT_NE(nullptr, ctm);
  EXPECT_FLOAT_EQ(10, ctm->a);
  EXPECT_FLOAT_EQ(100, ctm->e);
  EXPECT_FLOAT_EQ(100, ctm->f);
}

}  // namespace

namespace {

TEST_F(Page, HitTestOnInkInsideClips) {
  auto page = Fresh(5);
  ASSERT_EQ(0, page->Parse(2));
  CXPLGraphicRef* square = page->GetGraphicRefByAnchorName(L"square");  // 100..200
  ASSERT_NE(nullptr, square);
  EXPECT_FALSE(square->HitTest(__DK_POS{150, 150}));  // never measured
  ASSERT_EQ(0, page->EnsureParsedLevel(3));

  __DK_MATRIX elsewhere;
  elsewhere.a = elsewhere.d = 10;
  elsewhere.e = elsewhere.f = 500;
  const __DK_MATRIX singular{0, 0, 0, 0, 0, 0};
  struct Row {
    const char* name;
    __DK_POS point;
    const __DK_MATRIX* matrix;
    bool hit;
  };
  const Row rows[] = {
      {"inside", {150, 150}, nullptr, true},
      {"on the border", {100, 100}, nullptr, true},
      {"a unit beyond", {201, 150}, nullptr, false},
      {"placed elsewhere: there", {550, 550}, &elsewhere, true},
      {"placed elsewhere: not here", {150, 150}, &elsewhere, false},
      {"a matrix that cannot be inverted: anywhere in its box", {0, 0}, &singular, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.hit, row.matrix ? square->HitTest(row.point, *row.matrix)
                                  : square->HitTest(row.point));
  }

  // Clipped to its top-left quarter (100..150): only that quarter is hit.
  auto clip = std::make_unique<CXPLClip>();
  clip->m_pAreas.resize(1);
  clip->m_pAreas[0].m_nPageObject = 30;
  clip->m_pAreas[0].m_matrix.a = clip->m_pAreas[0].m_matrix.d = 5;
  clip->m_pAreas[0].m_matrix.e = clip->m_pAreas[0].m_matrix.f = 100;
  ASSERT_EQ(0, clip->UpdateData(page->GetResource(), nullptr));
  square->m_pClips.push_back(std::move(clip));
  EXPECT_TRUE(square->HitTest(__DK_POS{120, 120}));
  EXPECT_FALSE(square->HitTest(__DK_POS{180, 180}));
}

}  // namespace
