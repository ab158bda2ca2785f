// The page piece manager over pieces.ktvf (piece_manager_books.py): references moved between
// pieces rebuild the page's blocks, a rebuild that fails midway leaves the page as it was, and
// the page answers its manager. The editors are started: the manager records its changes
// through them.
#include "engine/structure/CXPLPagePieceManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLFragment.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "tests/engine/model/ktvf_testutil.h"

namespace {

// Runs the Python generator on the first call only, and later calls return the same path. The
// TempDir is held by a static pointer and never deleted, so the book stays on disk while the tests
// of this process run. A failing script is reported with its output, but does not end the test at
// this point.
const std::string& Book() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/structure/piece_manager_books.py " +
                                          made->path(),
                                      &out))
        << out;
    return made;
  }();
  static const std::string path = dir->path() + "/pieces.ktvf";
  return path;
}

/// A block as the tests compare it: its id and its references' ids.
struct BlockView {
  long id;
  std::vector<long> refs;
  // The order of the references counts: a block holding 101 then 102 is not equal to one holding
  // 102 then 101.
  bool operator==(const BlockView& other) const { return id == other.id && refs == other.refs; }
};
// Lets gtest print a mismatch in readable form; block 5 with references 101 and 102 comes out as
// "5 [ 101 102 ]".
std::ostream& operator<<(std::ostream& out, const BlockView& block) {
  out << block.id << " [";
  for (long ref : block.refs) out << " " << ref;
  return out << " ]";
}

class PagePieceManager : public ::testing::Test {
 protected:
  // Both hooks are added before XEK_Initialize. A failed ASSERT here skips the test body, but
  // gtest still runs TearDown, which is why the pointers start as null.
  void SetUp() override {
    XEKAddStartHook(XPLStructureStartHook());
    XEKAddStartHook(XPLEditingStartHook());
    ASSERT_EQ(
        0, XEK_Initialize(ktvf_test::W(res_.path()).c_str(), ktvf_test::W(work_.path()).c_str()));
    IXEKKTVFFile* file = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(file));
    // Stored before Open is tried, so that TearDown destroys the file even when opening it or its
    // document fails.
    file_ = static_cast<CXPLKTVFFile*>(file);
    ASSERT_EQ(0, file_->Open(ktvf_test::W(Book()).c_str(), 0));
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
  }
  // The file goes first, while the engine is still started. The loop then brings the start count
  // down to zero, so the next test's SetUp begins with an unstarted engine.
  void TearDown() override {
    if (file_) XEK_DestroyKTVFFile(file_);
    while (XEKStartCount() > 0) XEK_Destroy();
  }

  /// Page n (from 1) with its manager built.
  CXPLPagePieceManager* Manager(unsigned n) {
    // Sets page_, which Layers and Ref read, so a test has to call this before either of them.
    // Since it returns a value it cannot use ASSERT; failures are recorded with EXPECT and the
    // caller must check for null.
    CXPLObject* object = CXPLPage::FromInterface(doc_->GetPage(n));
    CXPLPage::BindToDocument(doc_, n, object);
    page_ = dynamic_cast<CXPLPage*>(object);
    EXPECT_NE(nullptr, page_);
    if (!page_) return nullptr;
    auto* manager =
        static_cast<CXPLPagePieceManager*>(page_->QueryInterface(XEK_IID_IXEKPagePieceManager));
    EXPECT_NE(nullptr, manager);
    EXPECT_TRUE(manager && manager->IsValid());
    return manager && manager->IsValid() ? manager : nullptr;
  }
  // Takes a snapshot by value, which a later rebuild cannot change. A layer without blocks still
  // adds an empty entry, so a comparison also notices blocks that moved from one layer to another.
  std::vector<std::vector<BlockView>> Layers() {
    std::vector<std::vector<BlockView>> out;
    for (const auto& layer : page_->GetContent()->m_pLayers) {
      out.emplace_back();
      for (const auto& block : layer->m_pBlocks) {
        BlockView view{block->GetID(), {}};
        for (CXPLBaseUnit* unit : *block->m_pUnits) view.refs.push_back(unit->GetID());
        out.back().push_back(view);
      }
    }
    return out;
  }
  CXPLGraphicRef* Ref(long id) { return page_->GetGraphicRefByID(id); }
  // Gives the first piece with that name, or null. Unnamed pieces are passed over first, because a
  // std::wstring must not be made from a null pointer.
  static CXPLPiece* Piece(CXPLPagePieceManager* manager, const wchar_t* name) {
    for (CXPLPiece* piece : manager->GetPieces())
      if (piece->GetName() && std::wstring(piece->GetName()) == name) return piece;
    return nullptr;
  }
  static std::vector<long> BlockIDs(CXPLPiece* piece) { return piece->m_blocks.m_blockIDs; }

  // Members outlive TearDown, so both directories still exist while the engine shuts down.
  qx::test::TempDir res_, work_;
  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
  CXPLPage* page_ = nullptr;
};

TEST_F(PagePieceManager, RunsOfOnePieceBecomeBlocksWithTheSmallestFormerIDs) {
  CXPLPagePieceManager* manager = Manager(1);
  ASSERT_NE(nullptr, manager);
  CXPLPiece* a = Piece(manager, L"A");
  CXPLPiece* b = Piece(manager, L"B");
  ASSERT_TRUE(a && b);
  IXEKGraphicRef* forA[] = {Ref(101), Ref(102)};
  IXEKGraphicRef* forB[] = {Ref(103)};
  ASSERT_TRUE(forA[0] && forA[1] && forB[0]);
  EXPECT_EQ(0, manager->SetPieceGRef(a, forA, 2));
  EXPECT_EQ(0, manager->SetPieceGRef(b, forB, 1));
  // One layer with two blocks: 101 and 102 stand next to each other and both belong to A, so they
  // share block 5, while 103 belongs to B and starts block 7. Block 9 must be gone from the page's
  // lookup afterwards.
  const std::vector<std::vector<BlockView>> expected = {{{5, {101, 102}}, {7, {103}}}};
  EXPECT_EQ(expected, Layers());
  EXPECT_EQ(std::vector<long>{5}, BlockIDs(a));
  EXPECT_EQ(std::vector<long>{7}, BlockIDs(b));
  // The references hang from their new blocks, which the page finds by id.
  EXPECT_EQ(page_->GetPageBlock(5), Ref(102)->GetParent());
  EXPECT_EQ(nullptr, page_->GetPageBlock(9));
}

TEST_F(PagePieceManager, RemovingAMiddleReferenceSplitsTheBlockInPageOrder) {
  CXPLPagePieceManager* manager = Manager(2);
  ASSERT_NE(nullptr, manager);
  CXPLPiece* c = Piece(manager, L"C");
  ASSERT_NE(nullptr, c);
  // 202 stands between two references that stay with C. Blocks follow page order, so 201 and 203
  // can no longer share one: 201 keeps id 20, and the other two need blocks of their own.
  IXEKGraphicRef* middle[] = {Ref(202)};
  ASSERT_NE(nullptr, middle[0]);
  EXPECT_EQ(0, manager->RemovePieceGRef(c, middle, 1));
  const auto layers = Layers();
  ASSERT_EQ(1u, layers.size());
  ASSERT_EQ(3u, layers[0].size());
  EXPECT_EQ((BlockView{20, {201}}), layers[0][0]);
  EXPECT_EQ(std::vector<long>{202}, layers[0][1].refs);
  EXPECT_EQ(std::vector<long>{203}, layers[0][2].refs);
  EXPECT_GT(layers[0][1].id, 1000);  // no former id left: new unit ids
  // C lists the first and third blocks only; the middle one still lies on the page but no longer
  // belongs to the piece.
  EXPECT_EQ((std::vector<long>{20, layers[0][2].id}), BlockIDs(c));
  // The piece shows what its blocks hold, in order.
  IXEKGraphicRef** list = nullptr;
  unsigned count = 0;
  ASSERT_EQ(0, manager->GetPieceGRefList(c, list, count));
  ASSERT_EQ(2u, count);
  EXPECT_EQ(Ref(201), CXPLGraphicRef::FromInterface(list[0]));
  EXPECT_EQ(Ref(203), CXPLGraphicRef::FromInterface(list[1]));
  manager->FreePieceGRefList(list);
}

// Fails the second page block editor asked for: the rebuild's second new block.
XPLEditorMaker g_unitMaker = nullptr;
// Counts page blocks only, and must be set to zero before the failing maker is installed.
int g_blockEditors = 0;
// Stands in for the maker of all base units, so it also sees targets that are not page blocks;
// these and the first block go on to the saved maker. From the second block on it returns null.
CXPLEditorObject* FailingSecondBlock(CXPLObject* target) {
  if (dynamic_cast<CXPLPageBlock*>(target) && ++g_blockEditors >= 2) return nullptr;
  return g_unitMaker(target);
}

TEST_F(PagePieceManager, ARebuildFailingMidwayLeavesBlocksAndPiecesAsTheyWere) {
  CXPLPagePieceManager* manager = Manager(3);
  ASSERT_NE(nullptr, manager);
  CXPLPiece* d = Piece(manager, L"D");
  CXPLPiece* e = Piece(manager, L"E");
  ASSERT_TRUE(d && e);
  const auto before = Layers();
  const std::vector<std::vector<BlockView>> stored = {{{30, {301}}, {31, {302}}},
                                                      {{32, {303}}, {33, {304}}}};
  ASSERT_EQ(stored, before);
  // Kept to compare by address later: an undo that made a new block with id 31 would match by id,
  // but not by pointer.
  CXPLPageBlock* holder = page_->GetPageBlock(31);

  g_unitMaker = XPLFindEditorMaker(XPL_OBJ_BASEUNIT);
  ASSERT_NE(nullptr, g_unitMaker);
  g_blockEditors = 0;
  XPLSetEditorMaker(XPL_OBJ_BASEUNIT, FailingSecondBlock);
  // The result is only stored here and checked after the real maker is back, so no failed check
  // can leave the failing maker installed for later tests.
  const long rc = manager->ReorganizePageBlocks();
  XPLSetEditorMaker(XPL_OBJ_BASEUNIT, g_unitMaker);
  EXPECT_EQ(XPLR_PPM_UNPLACED, rc);
  EXPECT_EQ(2, g_blockEditors);  // it did get past the first new block
  EXPECT_EQ(before, Layers());
  EXPECT_EQ(std::vector<long>{30}, BlockIDs(d));
  EXPECT_EQ(std::vector<long>{32}, BlockIDs(e));
  EXPECT_EQ(holder, page_->GetPageBlock(31));
  EXPECT_EQ(holder, Ref(302)->GetParent());

  // Nothing was lost: the same rebuild with the editors back places every reference.
  EXPECT_EQ(0, manager->ReorganizePageBlocks());
  EXPECT_EQ(stored, Layers());
  EXPECT_EQ(std::vector<long>{30}, BlockIDs(d));
  EXPECT_EQ(std::vector<long>{32}, BlockIDs(e));
}

TEST_F(PagePieceManager, ThePageAnswersItsManager) {
  CXPLPagePieceManager* manager = Manager(1);
  ASSERT_NE(nullptr, manager);
  EXPECT_EQ(manager, page_->QueryInterface(XEK_IID_IXEKPagePieceManager));
  EXPECT_EQ(manager, page_->FindPieceManager());
  EXPECT_EQ(manager, manager->QueryInterface(XEK_IID_IXEKPagePieceManager));
  // Asked for the page interface, the manager must give the very pointer the page itself gives.
  EXPECT_EQ(page_->QueryInterface(XEK_IID_IXEKPage), manager->QueryInterface(XEK_IID_IXEKPage));
  EXPECT_EQ(page_, manager->GetPage());
  CXPLPiece* a = Piece(manager, L"A");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(DKR_FAILED, manager->RegisterPiece(a));  // known already, not added twice
  EXPECT_EQ(2u, manager->GetPieces().size());
  EXPECT_EQ(DKR_INVALIDARG, manager->SetPieceGRef(a, nullptr, 0));
}

}  // namespace
