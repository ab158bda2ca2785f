// The book row: its views where the layout puts them, its states from any thread, its cover
// fetched once per book into the shared cover file, never shown on another book's row, and
// the cover file rule for unsafe identifiers.
#include "iphone/Nuvra/Classes/ZezizeMainView/bookItemCell.h"

#include <cstdlib>
#include <random>
#include <thread>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "libs/network/qxnetconnmgr.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "platform/dispatch/dispatch.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

class CellTest : public LibraryTest {
 protected:
  // The frame counts: the positions expected in ViewsFollowTheLayoutTable are those of a 320 by
  // 100 row.
  std::shared_ptr<bookItemCell> MakeCell() {
    auto cell = std::make_shared<bookItemCell>(TableViewCellStyle::Default, "staticbookItemCell");
    cell->setFrame(Rect(0, 0, 320, 100));
    return cell;
  }
  // The loader's answer for the cell's current book has arrived.
  bool WaitCover(bookItemCell& cell) {
    // The spinner stops on success and on failure alike, so callers still have to check the image
    // to know which it was.
    return RunUntil([&] { return !cell.activityView()->isAnimating(); });
  }
};

// Slashes are dropped, but two dots, a backslash or a control character make the whole name empty:
// "a/b" becomes "ab.jpg", while "a/../b" gives nothing instead of "a..b.jpg". Bytes above 0x7f
// stay, which keeps Chinese identifiers usable. The NUL case passes its length, since a plain
// literal would end at the NUL.
TEST(BookCoverName, OneRuleForEveryIdentifier) {
  struct Case { const char* name; std::string identifier; const char* file; };
  const Case kCases[] = {
      {"plain", "M0001", "M0001.jpg"},
      {"slashes removed", "a/b", "ab.jpg"},
      {"leading slash", "/x/y/", "xy.jpg"},
      {"empty", "", ""},
      {"only slashes", "//", ""},
      {"backslash", "a\\b", ""},
      {"dot dot", "a/../b", ""},
      {"two dots alone", "..", ""},
      {"NUL", std::string("a\0b", 3), ""},
      {"newline", "a\nb", ""},
      {"delete", "a\x7f", ""},
      {"Chinese", "书/一", "书一.jpg"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.file, BookCoverFileName(c.identifier));
    std::string path = BookCoverPath(c.identifier);
    if (*c.file) {
      EXPECT_EQ(BookCoverFolder() + "/" + c.file, path);
    } else {
      // A refused name gives an empty path, not the bare folder, so no caller can mistake the
      // folder for a cover file.
      EXPECT_EQ("", path);
    }
  }
}

// QX_COVER_SEEDS=<folder> also writes these inputs there, as the cover fuzz target's seeds.
TEST(BookCoverDecoding, SmallCoversStayAndLargeOnesShrinkKeepingTheirShape) {
  // The large covers fit a box of 180 by 240 with one scale for both sides: 400x300 is scaled by
  // 0.45 to 180x135, and 100x1000 by 0.24 to 24x240. Smaller ones keep their size. A width of 0
  // marks bytes that must give no image.
  struct Case { const char* name; std::string bytes; int width; int height; };
  const std::string jpeg = MakeJpegCover(60, 80, 1);
  const Case kCases[] = {
      {"row jpeg", jpeg, 60, 80},
      {"row png", MakePngCover(31, 40, 2), 31, 40},
      {"wide jpeg", MakeJpegCover(400, 300, 3), 180, 135},
      {"tall png", MakePngCover(100, 1000, 4), 24, 240},
      {"html", "<html>not a picture</html>", 0, 0},
      {"empty", "", 0, 0},
      {"cut jpeg header", jpeg.substr(0, 20), 0, 0},
  };
  const char* seeds = std::getenv("QX_COVER_SEEDS");
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (seeds) WriteFile(std::string(seeds) + "/cover" + std::to_string(++n) + ".bin", c.bytes);
    ImagePtr image = DecodeBookCover(c.bytes);
    if (!c.width) {
      EXPECT_EQ(nullptr, image);
      continue;
    }
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(c.width, image->pixelWidth());
    EXPECT_EQ(c.height, image->pixelHeight());
  }
}

TEST_F(CellTest, ViewsFollowTheLayoutTable) {
  auto cell = MakeCell();
  cell->setIdentifier("");
  cell->setTitle("书名");
  cell->setAuthor("作者");
  cell->setPublisher("出版社");
  std::string dump = DumpViewTree(*cell);
  const char* kLines[] = {
      "  ImageView (15,10,60,80)",
      "  ActivityIndicatorView (15,10,60,80)",
      "  Label (90,6,220,48) \"书名\"",
      "  Label (90,56,220,18) \"作者\"",
      "  Label (90,74,220,18) \"出版社\"",
      "  KVButton (240,54,50,27) \"下载\"",
      "  ProgressView (230,87,80,18)",
      "  Label (160,81,135,18)",
      "  KVButton (15,5,150,80)",
  };
  // Each search starts where the last line was found, so the views must appear in this order,
  // though other lines may stand between them. A missing line leaves the position alone, and the
  // later ones are still checked.
  size_t at = 0;
  for (const char* line : kLines) {
    size_t found = dump.find(line, at);
    EXPECT_NE(std::string::npos, found) << line << "\n" << dump;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(TableViewCellSelectionStyle::None, cell->selectionStyle());
  EXPECT_EQ(Image::named("defaultBookCover.jpg"), cell->coverImageView()->image());
  EXPECT_FALSE(cell->activityView()->isAnimating()) << "no identifier, no load";
  EXPECT_EQ(Image::named("redStyle.bundle/pre_button_red_small.png"),
            cell->downloadButton()->backgroundImageForState(StateNormal));
}

TEST_F(CellTest, StatesChangeTheControlsAndOthersChangeNothing) {
  struct Case { const char* name; int from; int to; bool button; bool bar; int read; };
  // Only 0, 4 and 5 are states. For 3 and -1 the controls and the value read back must stay as
  // `from` left them, which is why each case sets `from` first and does not depend on the case
  // before it.
  const Case kCases[] = {
      {"can be downloaded", 0, 4, true, false, 4},
      {"downloading", 4, 5, false, true, 5},
      {"downloaded", 5, 0, false, false, 0},
      {"3 leaves downloading", 5, 3, false, true, 5},
      {"3 leaves downloadable", 4, 3, true, false, 4},
      {"-1 changes nothing", 0, -1, false, false, 0},
  };
  auto cell = MakeCell();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cell->setCellStatus(c.from);
    cell->setCellStatus(c.to);
    EXPECT_EQ(c.button, !cell->downloadButton()->isHidden());
    EXPECT_EQ(c.bar, !cell->downloadProgress()->isHidden());
    EXPECT_EQ(c.read, cell->getCellStatus());
  }
}

TEST_F(CellTest, AStateFromAWorkerAppliesOnceTheMainLoopRuns) {
  auto cell = MakeCell();
  cell->setCellStatus(4);
  std::thread worker([&] { cell->setCellStatus(5); });
  // Joining before the loop runs shows two things: the worker's call returns without waiting for
  // the main thread, and the change is only queued, so the state is still 4 until RunPending.
  worker.join();
  EXPECT_EQ(4, cell->getCellStatus()) << "not before the loop runs";
  RunLoop::Main().RunPending();
  EXPECT_EQ(5, cell->getCellStatus());
}

TEST_F(CellTest, ErrorTextsShrinkTheirFontByLength) {
  struct Case { const char* name; const char* text; double size; };
  // Length is counted in characters, not bytes: ten Chinese characters take 30 bytes in UTF-8 and
  // still keep size 12. The cases pin the steps between 10 and 11 and between 13 and 14.
  const Case kCases[] = {
      {"ten characters keep it", "一二三四五六七八九十", 12},
      {"eleven give 9", "一二三四五六七八九十一", 9},
      {"thirteen give 9", "abcdefghijklm", 9},
      {"fourteen give 7", "一二三四五六七八九十一二三四", 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new cell for each text, so a font shrunk by one case cannot carry over into the next.
    auto cell = MakeCell();
    cell->setError(c.text);
    EXPECT_EQ(c.text, cell->errorLabel()->text());
    EXPECT_EQ(c.size, cell->errorLabel()->font().pointSize());
  }
}

TEST_F(CellTest, TwoRowsOfOneBookFetchItsCoverOnceIntoTheSharedFile) {
  ASSERT_TRUE(WriteFile(*files_ / "ab.jpg", MakeJpegCover(60, 80, 7)));
  const std::string url = platform_.FileUrl("ab.jpg");
  auto a = MakeCell(), b = MakeCell();
  // Both rows ask before the loop gets to run, so the second request comes while the first is
  // still open. The two must share one fetch, and both must get the picture from it.
  for (auto& cell : {a, b}) {
    cell->setIdentifier("a/b");
    cell->setCoverImageFile(url);
    EXPECT_TRUE(cell->activityView()->isAnimating());
  }
  ASSERT_TRUE(WaitCover(*a));
  ASSERT_TRUE(WaitCover(*b));
  EXPECT_EQ(1u, platform_.RequestCount());
  EXPECT_TRUE(PLOV_CommonStuff::isPathExist(BookCoverFolder() + "/ab.jpg"));
  EXPECT_EQ(BookCoverFolder() + "/ab.jpg", a->cellBook().coverPath());
  ASSERT_NE(nullptr, a->coverImageView()->image());
  ASSERT_NE(nullptr, b->coverImageView()->image());
  // A third row later reads the file.
  auto c = MakeCell();
  // By now the cover file exists, so this row must fill from disk and the request count must stay
  // at 1.
  c->setIdentifier("a/b");
  c->setCoverImageFile(url);
  ASSERT_TRUE(WaitCover(*c));
  EXPECT_NE(nullptr, c->coverImageView()->image());
  EXPECT_EQ(1u, platform_.RequestCount());
}

TEST_F(CellTest, FailedAndBrokenCoversLeaveTheViewEmpty) {
  struct Case { const char* name; const char* file; std::string bytes; bool served; };
  // The oversized file begins with a real JPEG and adds 1 MiB of zeros, so it is the size that
  // must stop it, not unreadable data. The file of the first case is never written, which makes
  // its fetch fail.
  const Case kCases[] = {
      {"fetch fails", "none.jpg", "", false},
      {"not a picture", "junk.jpg", "<html>not a picture</html>", true},
      {"over the picture cap", "huge.jpg", MakeJpegCover(60, 80, 5) + std::string(1 << 20, '\0'),
       true},
  };
  // Pictures are capped by a setting; a small one here keeps the cover over it cheap to serve.
  const uint64_t cap = QXNetConnMgr::Instance()->MaxPictureSize();
  QXNetConnMgr::Instance()->SetMaxPictureSize(1 << 20);
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.served) {
      ASSERT_TRUE(WriteFile(*files_ / c.file, c.bytes));
    }
    auto cell = MakeCell();
    std::string id = "B" + std::to_string(++n);
    cell->setIdentifier(id);
    cell->setCoverImageFile(platform_.FileUrl(c.file));
    ASSERT_TRUE(WaitCover(*cell));
    EXPECT_EQ(nullptr, cell->coverImageView()->image()) << "empty, not the default cover";
    // A file left behind by a failed load would be read by later rows in place of a new fetch.
    EXPECT_FALSE(PLOV_CommonStuff::isPathExist(BookCoverPath(id))) << "a later row fetches again";
  }
  QXNetConnMgr::Instance()->SetMaxPictureSize(cap);
}

// The width of each cover tells which book it belongs to: book i is 30 + i pixels wide, so 31 to
// 42 for the twelve books, all small enough not to be shrunk when decoded. Odd books are JPEG and
// even ones PNG, so both formats take part in the reuse.
TEST_F(CellTest, ReusedRowsNeverShowAnotherBooksCover) {
  const int kBooks = 12;
  for (int i = 1; i <= kBooks; ++i) {
    std::string bytes = i % 2 ? MakeJpegCover(30 + i, 40, unsigned(i)) : MakePngCover(30 + i, 40, unsigned(i));
    ASSERT_TRUE(WriteFile(*files_ / ("r" + std::to_string(i) + ".jpg"), bytes));
  }
  // The fixed seed repeats the same order of rows and books on every run, so a failing round can
  // be reproduced.
  std::mt19937 rng(72);
  std::vector<std::shared_ptr<bookItemCell>> rows = {MakeCell(), MakeCell(), MakeCell()};
  for (int round = 0; round < 200; ++round) {
    auto& cell = rows[rng() % rows.size()];
    int i = 1 + int(rng() % kBooks);
    cell->setIdentifier("R" + std::to_string(i));
    cell->setCoverImageFile(platform_.FileUrl("r" + std::to_string(i) + ".jpg"));
    // The loop runs in about one round of four, so rows are often given a new book while the cover
    // of the old one is still on its way.
    if (rng() % 4 == 0) RunLoop::Main().RunPending();
    for (auto& row : rows) {
      ImagePtr shown = row->coverImageView()->image();
      // A row that is empty, never used or still loading has nothing to check yet. Otherwise "R7"
      // must show a picture 37 pixels wide.
      if (!shown || row->identifier().empty() || row->activityView()->isAnimating()) continue;
      int book = std::stoi(row->identifier().substr(1));
      EXPECT_EQ(30 + book, shown->pixelWidth())
          << "round " << round << " row shows " << shown->pixelWidth();
    }
  }
  // Once the loads have ended, a missing picture is no longer excused: each row that was given a
  // book must show that book's cover.
  for (auto& row : rows) ASSERT_TRUE(WaitCover(*row));
  for (auto& row : rows) {
    if (row->identifier().empty()) continue;
    int book = std::stoi(row->identifier().substr(1));
    ASSERT_NE(nullptr, row->coverImageView()->image());
    EXPECT_EQ(30 + book, row->coverImageView()->image()->pixelWidth());
  }
  // 200 rounds over 12 books may cost at most one request per book; the rest has to come from
  // shared fetches or the cover file.
  EXPECT_LE(platform_.RequestCount(), size_t(kBooks));
}

}  // namespace
}  // namespace qx::test
