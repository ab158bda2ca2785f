// An EPUB book's package read and its first chapter parsed into pieces with each nothrow
// allocation failing in turn: the out-of-memory code, no leak, the book file untouched.
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/EKResult.h"
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/engine/support/failalloc.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using qx::test::FailAlloc;
using qx::test::FailOutcome;

TEST(EpubChapterFaults, EveryAllocationFailureAnswersOutOfMemory) {
  ASSERT_TRUE(CEKBaseBook::Init());
  auto dir = epub_test::FixtureDir("make_page_fixtures.py");
  const std::string path = *dir / "pages.epub";
  const std::string bytes = qx::test::ReadFile(path);
  ASSERT_FALSE(bytes.empty());
  // The piece count of the run with n == 0, kept outside the lambda so that later runs can compare
  // with it; that run has to come first.
  size_t pieces = 0;
  FailAlloc::ClearSites();
  qx::test::RunFailLoop(
      "epub package and first chapter",
      [&](long n) {
        // A new work folder for each run, so no run finds files an earlier one unpacked.
        qx::test::TempDir work;
        const std::wstring wpath = epub_test::Widen(path), wwork = epub_test::Widen(work.path());
        FailOutcome o;
        FailAlloc::Arm(n);
        {
          // The book lives in an inner block so that its destructor also runs before Disarm.
          CEKBaseBook book(wpath.c_str(), wwork.c_str());
          o.rc = book.ParseBasicInfo();
          // A book without chapters becomes -1, which is not in the accepted list and so cannot
          // pass for a memory failure.
          if (o.rc == 0 && book.GetChapterCount() < 1) o.rc = -1;
          if (o.rc == 0) o.rc = book.ParseChapter(1);
          if (o.rc == 0) {
            // Chapter numbers start at 1 but the vector at 0: ParseChapter(1) fills chapters[0].
            const __EKHTMLPAGE* page = book.chapters[0];
            const size_t got = page->pageData ? page->pageData->pieces.size() : 0;
            if (n == 0) pieces = got;
            // Catches a swallowed failure: a parse that answers 0 with fewer pieces than the first
            // run. Missing page data counts as 0 pieces.
            if (got != pieces)
              qx::test::Fault("epub chapter: parsed with " + std::to_string(got) + " of " +
                                  std::to_string(pieces) + " pieces at failure point " +
                                  std::to_string(n));
          }
        }
        o.counted = FailAlloc::Disarm();
        o.hit = FailAlloc::Hit();
        EXPECT_EQ(bytes, qx::test::ReadFile(path)) << "the book changed";
        return o;
      },
      {EKR_OUTOFMEMORY});
}

}  // namespace
