// A KTVF package opened and its first page parsed with each nothrow allocation failing in
// turn: the out-of-memory code, no leak, the package file untouched.
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/page/units/unitsfixtures.h"
#include "tests/engine/support/failalloc.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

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

}  // namespace
