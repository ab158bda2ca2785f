// A KTVF package opened and its first page parsed with each nothrow allocation failing in
// turn: the out-of-memory code, no leak, the package file untouched.
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/page/units/unitsfixtures.h"
#include "tests/engine/support/failalloc.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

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
          if (o.rc == 0) EXPECT_EQ(3, page.GetParseLevel());
        }
        o.counted = FailAlloc::Disarm();
        o.hit = FailAlloc::Hit();
        if (o.rc == 0) EXPECT_EQ(6u, d->GetPageCount());
        if (file) XEK_DestroyKTVFFile(file);
        EXPECT_EQ(bytes, qx::test::ReadFile(book)) << "the package changed";
        return o;
      },
      {DKR_OUTOFMEMORY},
      qx::test::FaultMode::kStrict);
  while (XEKStartCount() > 0) XEK_Destroy();
}

}  // namespace
