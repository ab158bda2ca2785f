// Books made to break the reader, read as the reader reads them: each opens, is paginated and
// turned to its last page, and a part the kit cannot read whole (an entity expansion, a
// chapter that inflates past what a chapter may, a font too deep to measure) is shown as a
// damaged chapter, one page that draws nothing, while every other chapter reads as it would
// alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/NuvraKit/Source/Scene/DocEngine/EPUB/epubgrowth.h"
#include "tests/support/ttfchain.h"

namespace {

using epub_growth::ReadThrough;
using qx::test::ChaptersOnly;
using qx::test::EpubSpec;
using qx::test::MakeEpub;
using qx::test::Xhtml;

class EPubHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(epub_test::StartKit());
    epub_test::ResetSettings();
  }
  void TearDown() override { epub_test::ResetSettings(); }
};

TEST_F(EPubHostile, AChapterOfMoreThanTenThousandPagesReadsToItsEnd) {
  // Pages were named by trying every numbered form from the first, up to 9,999 of them.
  const long long kPages = 10050;
  std::string body;
  for (long long i = 0; i < kPages; ++i)
    body += "<p style=\"page-break-before:always\">" + std::to_string(i) + "</p>";
  const epub_growth::Reading r = ReadThrough(MakeEpub(ChaptersOnly({Xhtml(body)})));
  ASSERT_TRUE(r.opened);
  ASSERT_EQ(1u, r.pass.size());
  EXPECT_EQ(kPages, r.pass[0]);
  EXPECT_EQ(kPages, r.turns);
  EXPECT_EQ(1, r.lastChapter);
  EXPECT_EQ(kPages, r.lastPage);
}

TEST_F(EPubHostile, ChaptersTooLargeToReadAreDamagedAndTheRestReads) {
  using epub_growth::Laughs;
  using epub_growth::Repeated;
  const std::vector<std::string> chapters = {
      Xhtml("<p>first</p>"),
      Xhtml("<p>&e9;</p>", "", Laughs(9)),  // ten billion characters from 1.4 KB
      Xhtml("<p>third</p>"),
      Xhtml(Repeated("<p>aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</p>", 16 * 1024 * 1024)),  // a zip bomb
      Xhtml("<p>fifth</p>"),
  };
  const epub_growth::Reading r = ReadThrough(MakeEpub(ChaptersOnly(chapters)));
  ASSERT_TRUE(r.opened);
  // The pass counts a damaged chapter no page; a page turn stops on it once.
  EXPECT_EQ((std::vector<long long>{1, 1, 2, 2, 3}), r.pass);
  EXPECT_EQ(5, r.turns);
  EXPECT_EQ(5, r.lastChapter);
  EXPECT_EQ(1, r.lastPage);
}

TEST_F(EPubHostile, ABookFontOfEndlessCompositesReadsInADefaultFace) {
  // 20,000 nested composites: FreeType ran out of stack measuring the first 'A'.
  qx::test::EpubSpec spec = ChaptersOnly(
      {Xhtml("<p class=\"c\">AAAA BBBB AAAA</p><p>plain</p>",
             "<style>@font-face { font-family: Chain; src: url(chain.ttf) } "
             ".c { font-family: Chain }</style>")});
  spec.files.push_back({"OEBPS/chain.ttf", qx::test::ChainedCompositeFont(20000)});
  const epub_growth::Reading r = ReadThrough(MakeEpub(spec));
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.firstDrawn);
  EXPECT_EQ((std::vector<long long>{1}), r.pass);
  EXPECT_EQ(1, r.turns);
}

// Keeps the pagination's record and changes the book's file as the pass starts counting.
class ChangedFileRecord : public epub_growth::PassRecord {
 public:
  void startingProcessPages() override {
    if (onStart) onStart();
  }
  std::function<void()> onStart;
};

TEST_F(EPubHostile, ABookChangedOnDiskDuringThePassKeepsNoRecord) {
  namespace fs = std::filesystem;
  // Chapters enough that both of the pass's threads take some, of lengths that differ between
  // the two books, so a chapter counted in the wrong book moves the record.
  const auto book = [](int chapters, unsigned seed) {
    std::vector<std::string> bodies;
    for (int c = 0; c < chapters; ++c)
      bodies.push_back(Xhtml("<p>" + epub_growth::Words(400 + (c * 7919 + seed) % 3000, seed + c) +
                             "</p>"));
    return MakeEpub(ChaptersOnly(bodies));
  };
  const std::string first = book(24, 1), other = book(24, 2);
  qx::test::TempDir dir;
  const std::string path = dir / "book.epub";
  const auto pass = [&](const std::function<void()>& onStart) {
    std::unique_ptr<QXKEPubEngine> engine = epub_test::Open(path);
    if (!engine) return std::vector<long long>{};
    ChangedFileRecord record;
    record.onStart = onStart;
    epub_growth::RunPass(engine.get(), &record);
    engine->closeBook();
    return record.saved;
  };
  ASSERT_TRUE(qx::test::WriteFile(path, first));
  const std::vector<long long> want = pass(nullptr);
  ASSERT_EQ(24u, want.size());
  const struct {
    const char* name;
    std::function<void()> change;
  } rows[] = {
      {"replaced by another book",
       [&] {
         ASSERT_TRUE(qx::test::WriteFile(dir / "other.epub", other));
         fs::rename(dir / "other.epub", path);
       }},
      {"deleted", [&] { fs::remove(path); }},
  };
  // Neither the first book's record nor a wrong one can be had: the pass is told to have
  // stopped early, and no record is kept.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(qx::test::WriteFile(path, first));
    EXPECT_EQ(std::vector<long long>{QXKEPubBreakSwitchedOff}, pass(row.change));
  }
  // Left as it was, the file gives the same record again.
  ASSERT_TRUE(qx::test::WriteFile(path, first));
  EXPECT_EQ(want, pass(nullptr));
}

TEST_F(EPubHostile, TwoThousandTinyChaptersAreCountedInTheirOrder) {
  // The pass's two threads hand chapters over two thousand times; the record is still one
  // page a chapter, summed in spine order.
  const int kChapters = 2000;
  std::vector<std::string> chapters;
  std::vector<long long> want;
  for (int c = 1; c <= kChapters; ++c) {
    chapters.push_back(Xhtml("<p>" + std::to_string(c) + "</p>"));
    want.push_back(c);
  }
  qx::test::TempDir dir;
  const std::string path = dir / "book.epub";
  ASSERT_TRUE(qx::test::WriteFile(path, MakeEpub(ChaptersOnly(chapters))));
  std::unique_ptr<QXKEPubEngine> engine = epub_test::Open(path);
  ASSERT_NE(nullptr, engine);
  epub_growth::PassRecord record;
  epub_growth::RunPass(engine.get(), &record);
  engine->closeBook();
  EXPECT_EQ(want, record.saved);
}

}  // namespace
