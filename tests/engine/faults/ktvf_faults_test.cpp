// A KTVF package opened and its first page parsed with each nothrow allocation failing in
// turn: the out-of-memory code, no leak, the package file untouched; the display pieces of a
// fragment's markers, ruby groups and closing break, and a motion along a path, made the same
// way.
#include "engine/interactive/CXPLAnimTimeNode.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLFragment.h"
#include "tests/engine/page/text/text_fixture.h"
#include "tests/engine/page/units/unitsfixtures.h"
#include "tests/engine/support/failalloc.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using qx::test::FailAlloc;
using qx::test::FailOutcome;

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(KtvfOpenFaults, EveryAllocationFailureAnswersOutOfMemory) {
  const std::string book = units_test::UnitsFixture("levels.ktvf");
  const std::string bytes = qx::test::ReadFile(book);
  ASSERT_FALSE(bytes.empty());
  qx::test::TempDir res, work;
  ASSERT_EQ(0, XEK_Initialize(W(res.path()).c_str(), W(work.path()).c_str()));
  FailAlloc::ClearSites();
  qx::test::RunFailLoop(
      "ktvf open and first page",
      [&](long n) {
        FailOutcome o;
        IXEKKTVFFile* file = nullptr;
        FailAlloc::Arm(n);
        o.rc = XEK_CreateKTVFFile(file);
        if (o.rc == 0 && !file) o.rc = DKR_OUTOFMEMORY;
        if (o.rc == 0) o.rc = file->Open(W(book).c_str(), 0);
        IXEKDoc* doc = nullptr;
        if (o.rc == 0) o.rc = file->OpenDoc(doc, 0);
        auto* d = static_cast<CXPLDocument*>(doc);
        if (o.rc == 0 && d->GetPageCount() == 0) o.rc = -1;  // no pages: not a clear code
        if (o.rc == 0) {
          CXPLPage page(d, 1, *d->GetPageLoc(1));
          o.rc = page.EnsureParsedLevel(3);
          if (o.rc == 0) { EXPECT_EQ(3, page.GetParseLevel()); }
        }
        o.counted = FailAlloc::Disarm();
        o.hit = FailAlloc::Hit();
        if (o.rc == 0) { EXPECT_EQ(6u, d->GetPageCount()); }
        if (file) XEK_DestroyKTVFFile(file);
        EXPECT_EQ(bytes, qx::test::ReadFile(book)) << "the package changed";
        return o;
      },
      {DKR_OUTOFMEMORY},
      qx::test::FaultMode::kStrict);
  while (XEKStartCount() > 0) XEK_Destroy();
}

// A template page read with each allocation failing in turn: the read's own code is answered
// (and kept for every later request), never a success without the page.
TEST(KtvfOpenFaults, ATemplatePageThatDoesNotReadAnswersItsCode) {
  const std::string book = units_test::UnitsFixture("levels.ktvf");
  qx::test::TempDir res, work;
  ASSERT_EQ(0, XEK_Initialize(W(res.path()).c_str(), W(work.path()).c_str()));
  qx::test::RunFailLoop(
      "template page read",
      [&](long n) {
        FailOutcome o;
        IXEKKTVFFile* file = nullptr;
        IXEKDoc* doc = nullptr;
        EXPECT_EQ(0, XEK_CreateKTVFFile(file));
        if (!file) return o;
        EXPECT_EQ(0, file->Open(W(book).c_str(), 0));
        EXPECT_EQ(0, file->OpenDoc(doc, 0));
        auto* d = static_cast<CXPLDocument*>(doc);
        if (d && d->GetTemplatePageCount() > 0) {
          CXPLObject* content = nullptr;
          FailAlloc::Arm(n);
          o.rc = d->GetTemplatePageContent(0, content);
          o.counted = FailAlloc::Disarm();
          o.hit = FailAlloc::Hit();
          if (o.rc == 0) { EXPECT_NE(nullptr, content) << "a success without the page"; }
          CXPLObject* again = nullptr;
          EXPECT_EQ(o.rc, d->GetTemplatePageContent(0, again)) << "a second answer differs";
          EXPECT_EQ(content, again);
        } else {
          ADD_FAILURE() << "the fixture has no template page";
        }
        XEK_DestroyKTVFFile(file);
        return o;
      },
      {DKR_OUTOFMEMORY});
  while (XEKStartCount() > 0) XEK_Destroy();
}

// Each allocation of an object's construction failed in turn, then its first operation run
// without failures: an object that lost its lock refuses with the out-of-memory code rather
// than run unlocked.
TEST(KtvfLockFaults, AnObjectWithoutItsLockRefusesItsFirstOperation) {
  struct Case {
    const char* name;
    // Makes the object, then (unarmed) runs its first operation; locked tells whether it
    // has its lock.
    std::function<long(long n, bool& locked)> run;
  };
  const Case kCases[] = {
      {"page",
       [](long n, bool& locked) {
         FailAlloc::Arm(n);
         CXPLPage page;
         FailAlloc::Disarm();
         locked = page.Lock() != nullptr;
         return page.Parse(XPL_PAGE_PARSED_PART);
       }},
      {"font engine",
       [](long n, bool& locked) {
         FailAlloc::Arm(n);
         CXPLFontEngineImpl engine;
         FailAlloc::Disarm();
         locked = engine.LockHandle() != nullptr;
         return engine.InitFreeType();
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int unlocked = 0;
    for (long n = 1;; ++n) {
      bool locked = true;
      const long rc = c.run(n, locked);
      if (!FailAlloc::Hit()) break;
      if (locked) continue;
      ++unlocked;
      EXPECT_EQ(DKR_OUTOFMEMORY, rc) << "failure point " << n;
    }
    EXPECT_GT(unlocked, 0) << "no construction lost its lock";
  }
}

// Each piece as its kind and element count.
std::vector<std::pair<int, unsigned>> Kinds(const XPLDispPieceOwners& pieces) {
  std::vector<std::pair<int, unsigned>> out;
  for (const auto& piece : pieces) out.emplace_back(piece->GetType(), piece->GetElementCount());
  return out;
}

// A fragment of page 5 of the display pieces' book (its ruby bases and guide texts): a space
// run, a ruby group of two rubies and a line break, closed as a paragraph. Every piece made
// for them is a failure point of its own: some failure leaves just that piece out (with what
// it held), and none crashes, leaks or leaves another piece out unnoticed.
TEST(FlowPieceFaults, EveryPieceOfMarkersRubiesAndTheClosingBreakIsAFailurePoint) {
  qx::test::TempDir dir;
  std::string out;
  ASSERT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                        "/tests/engine/structure/disp_fixtures.py " + dir.path(),
                                    &out))
      << out;
  text_test::StartEngine();
  IXEKKTVFFile* file = nullptr;
  ASSERT_EQ(0, XEK_CreateKTVFFile(file));
  ASSERT_EQ(0, file->Open(W(dir / "disp.ktvf").c_str(), 0));
  IXEKDoc* opened = nullptr;
  ASSERT_EQ(0, file->OpenDoc(opened, 0));
  auto* doc = static_cast<CXPLDocument*>(opened);
  {
    CXPLPageProvider pages(doc);
    auto* page = dynamic_cast<CXPLPage*>(pages.GetPageByID(5));
    ASSERT_NE(nullptr, page);
    const unsigned n = doc->GetPageNumByID(5);
    CXPLResource* resource = doc->GetPageResources(n);
    page->Adopt(doc, n, resource ? resource : doc->GetResourceCollection());

    CXPLFragment fragment;
    auto space = std::make_unique<CXPLMarker>();
    space->m_nType = XEK_MARKER_SPACE;
    space->m_nLevel = 3;
    fragment.m_pComponents.push_back(std::move(space));
    auto group = std::make_unique<CXPLRubyGroup>();
    for (const auto& ids : {std::pair<long, long>{1401, 1402}, {1403, 1404}}) {
      auto ruby = std::make_unique<XPL_RUBY>();
      ruby->m_base.m_pRefs.push_back(std::make_unique<XPL_PIECEREFOBJ>());
      ruby->m_base.m_pRefs.back()->m_refIDs = {ids.first};
      ruby->m_guideText.m_pRefs.push_back(std::make_unique<XPL_PIECEREFOBJ>());
      ruby->m_guideText.m_pRefs.back()->m_refIDs = {ids.second};
      group->m_pRubies.push_back(std::move(ruby));
    }
    fragment.m_pComponents.push_back(std::move(group));
    auto line = std::make_unique<CXPLMarker>();
    line->m_nType = XEK_MARKER_NEWLINE;
    fragment.m_pComponents.push_back(std::move(line));

    auto build = [&](XPLDispPieceOwners& pieces) {
      fragment.GetAllDispPieces(pieces, 5, page, false);
      fragment.ForceNewParagraph(pieces);
    };
    XPLDispPieceOwners whole;
    build(whole);
    const auto expected = Kinds(whole);
    // The space run, two rubies, the line break and the paragraph's closing break.
    ASSERT_EQ(5u, expected.size());
    std::set<size_t> leftOut;  // pieces some failure left out, alone
    qx::test::RunFailLoop(
        "fragment pieces",
        [&](long n) {
          FailOutcome o;
          XPLDispPieceOwners pieces;
          FailAlloc::Arm(n);
          build(pieces);
          o.counted = FailAlloc::Disarm();
          o.hit = FailAlloc::Hit();
          const auto kinds = Kinds(pieces);
          o.rc = kinds == expected ? 0L : long{DKR_OUTOFMEMORY};
          for (size_t i = 0; i < expected.size(); ++i) {
            auto without = expected;
            without.erase(without.begin() + static_cast<long>(i));
            if (kinds == without) leftOut.insert(i);
          }
          return o;
        },
        {DKR_OUTOFMEMORY});
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(1u, leftOut.count(i)) << "piece " << i << " was never a failure point";
  }
  XEK_DestroyKTVFFile(file);
}

// A motion along a path made with each allocation failing in turn, the node's own among them:
// no node or a whole one, never a leak.
TEST(FlowPieceFaults, AMotionNodeIsMadeWholeOrNotAtAll) {
  CXPLPath path;
  CXPLGraphicRef ref;
  ref.m_pUnit = &path;
  CXPLMotionAnimationOp op;
  op.m_strPath = L"S 0 0 L 100 0 L 100 100";
  op.m_duration.time = 1000;
  op.m_repeatCount.count = 1;
  qx::test::RunFailLoop(
      "motion node",
      [&](long n) {
        FailOutcome o;
        FailAlloc::Arm(n);
        std::unique_ptr<CXPLAnimTimeNode> node =
            CXPLAnimTimeNode::Create(0, &ref, &op, DK_CLOCKTIME());
        o.counted = FailAlloc::Disarm();
        o.hit = FailAlloc::Hit();
        o.rc = node ? 0L : long{DKR_OUTOFMEMORY};
        return o;
      },
      {DKR_OUTOFMEMORY});
}

}  // namespace
