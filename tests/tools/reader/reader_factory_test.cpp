// reader opens every book through the kit's engine factory, as the reading screen does: over
// a generated PDF, text and EPUB book it answers what the scene-less NuvraKitDoc answers over
// the same file (page count, title, the first page's pixels; for text, whose scene-less
// document only checks the file, what the factory's engine opened in full answers), and a file
// whose name says one type while its bytes are another fails in both. EPUB books also answer
// their chapters and catalogue, their paginated page count, and any page by book page or by
// chapter and page.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/NuvraKitDocType.h"
#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "platform/ui/image.h"
#include "platform/ui/renderer.h"
#include "platform/ui/screen.h"
#include "tests/platform/pdf/testpdf.h"
#include "tests/support/testenv.h"

namespace {

// A page of 320 by 480 at scale 2 is 640 by 960 pixels. The reader's command lines below repeat
// these numbers as text, so the two must be changed together.
constexpr double kWidth = 320, kHeight = 480, kScale = 2;

class ReaderFactory : public ::testing::Test {
 protected:
  // The books are made once for the whole suite and only read by the tests. The resource folder
  // goes into the environment first, where both the kit in this process and every reader process
  // started later can find it.
  static void SetUpTestSuite() {
    setenv("QX_KIT_RESOURCE_DIR", QX_KIT_BUNDLE, 1);
    books_ = new qx::test::TempDir();
    const std::string dir = books_->path();
    ASSERT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/epub/make_reader_books.py " + dir,
                                      nullptr));
    ASSERT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/NuvraKit/Source/Scene/DocEngine/TXT/txt_books.py " +
                                          dir,
                                      nullptr));
    qx::testpdf::Doc pdf = qx::testpdf::Plain(3, "river stone morning light.");
    pdf.title = "Three Pages";
    pdf.author = "Ann Writer";
    ASSERT_TRUE(qx::testpdf::Write(dir + "/plain.pdf", pdf));
    // An EPUB book under a PDF book's name.
    ASSERT_TRUE(qx::test::WriteFile(dir + "/disguised.pdf",
                                    qx::test::ReadFile(dir + "/four_chapters.epub")));
  }
  static void TearDownTestSuite() {
    delete books_;
    books_ = nullptr;
  }
  void SetUp() override {
    // The screen gets the same size and scale that the render commands pass, so pages drawn in
    // this process can be compared pixel for pixel with the reader's.
    qx::ui::Screen::set({kWidth, kHeight}, kScale);
    ASSERT_TRUE(NuvraKit::initialize());
  }
  void TearDown() override { NuvraKit::destroy(); }

  static std::string Book(const char* name) { return books_->path() + "/" + name; }
  // Returns the reader's exit status. Standard error is thrown away, so the output holds only what
  // the reader answers, and a failed run can be checked for an empty answer.
  int Reader(const std::string& args, std::string* out) {
    return qx::test::RunCommand(std::string(QX_READER) + " " + args + " 2>/dev/null", out);
  }
  /// Skips EPUB cases while the factory has no EPUB engine.
  static bool HasEpubEngine() { return QXKDocEngine::createEngineWithType(QXKDocEPUB) != nullptr; }

  /// What the scene-less document answers over the file, opened with the type of its name.
  struct DocAnswer {
    // Stays at this value when the name has no known type, since AskDoc then returns before it
    // opens anything. The case of a name without a document type relies on it.
    QXKOpenResult opened = QXKOpenNoEngine;
    NuvraKitDocInfo info;
    qx::ui::ImagePtr firstPage;
  };
  DocAnswer AskDoc(const std::string& path) {
    DocAnswer a;
    std::unique_ptr<NuvraKitDoc> doc = NuvraKitDoc::create();
    const int type = NuvraKitDocType::getDocTypefromPath(path);
    if (type == NuvraKitDocType::kUnknown) return a;
    // The cast relies on NuvraKitDocType and QXKDocFormat giving the same number to the same type.
    a.opened = doc->open(path, static_cast<QXKDocFormat>(type));
    if (a.opened != QXKOpenOK) return a;
    // The information and the first page are taken into the answer before the document is handed
    // to destroy, so the answer outlives it.
    if (std::unique_ptr<NuvraKitDocInfo> info = doc->getDocInfo()) a.info = *info;
    a.firstPage = doc->getCover(true, {kWidth, kHeight});
    NuvraKitDoc::destroy(std::move(doc));
    return a;
  }
  /// The scene-less document only checks that a text file can be read; its page count and
  /// first page come from the factory's engine opened in full, as a scene opens it.
  DocAnswer AskTextEngine(const std::string& path) {
    DocAnswer a;
    std::unique_ptr<QXKDocEngine> engine = QXKDocEngine::createEngineWithType(QXKDocTXT);
    a.opened = engine->openBookfromPath(path);
    if (a.opened != QXKOpenOK) return a;
    // The settings are applied after the book is opened and before the count and the page are
    // asked for, so both come from the same set-up engine.
    engine->updateBookSettings();
    QXKDictionary info;
    engine->getDocInfo(&info);
    a.info.number = static_cast<uint32_t>(info["number"].integer());
    a.info.title = info["title"].string();
    a.info.author = info["author"].string();
    std::unique_ptr<QXKDocPageData> first =
        QXKDocPageData::sharedWithDocFormat(QXKDocTXT, {kWidth, kHeight});
    int w = 0, h = 0;
    std::unique_ptr<uint8_t[]> bytes = engine->getPageImageBytes(*first, &w, &h);
    // When the engine gives no bytes the picture stays null, and the test stops there instead of
    // comparing nothing.
    if (bytes) a.firstPage = QXKDocEngineBuilder::createImageByARGBDataWithContext(bytes.get(), w, h);
    engine->closeBook();
    return a;
  }

  // The books are shared by all tests of the suite, while the output folder belongs to one test,
  // so pictures from one test cannot be taken for another's.
  static qx::test::TempDir* books_;
  qx::test::TempDir out_;
};

qx::test::TempDir* ReaderFactory::books_ = nullptr;

std::string Line(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, key.size() + 2, key + ": ") == 0) return line.substr(key.size() + 2);
  return "<none>";
}

/// Dark pixels (green below 128) of a written page.
int Ink(const std::string& png) {
  qx::ui::ImagePtr img = qx::ui::Image::fromFile(png, 1);
  // A picture that cannot be read gives -1, so every check for more than some amount of ink fails
  // on it.
  if (!img) return -1;
  int dark = 0;
  const int w = img->pixelWidth(), h = img->pixelHeight();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) dark += img->pixelAt(x, y).g() < 128.0 / 255;
  return dark;
}

TEST_F(ReaderFactory, AnswersWhatTheSceneLessDocumentAnswers) {
  struct Case {
    const char* name;
    const char* book;
    const char* pageArgs;  // the first page, as the document renders it
    const char* countKey;  // the line with the document's "number"
    bool epub, text;
  };
  // The document's one "number" means something different for each type, so each row names the
  // line that shows it: pages for PDF, length for text, chapters for EPUB. The text row gives no
  // page and so tests what the reader draws by default.
  const Case kCases[] = {
      {"PDF", "plain.pdf", "--page 1", "pages", false, false},
      {"text", "novel-utf8.txt", "", "length", false, true},
      {"EPUB", "four_chapters.epub", "--chapter 1 --page 1", "chapters", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A missing EPUB engine counts as a failure here and in the next test, but the remaining cases
    // still run. The tests that use only EPUB books are skipped instead.
    if (c.epub && !HasEpubEngine()) {
      ADD_FAILURE() << "no EPUB engine registered with the kit's factory (type 3)";
      continue;
    }
    DocAnswer doc = AskDoc(Book(c.book));
    ASSERT_EQ(QXKOpenOK, doc.opened);
    // For text the scene-less document must still open and agree on title and author. Only then
    // does the full engine's answer take its place for the count and the pixels.
    if (c.text) {
      const DocAnswer full = AskTextEngine(Book(c.book));
      ASSERT_EQ(QXKOpenOK, full.opened);
      EXPECT_EQ(doc.info.title, full.info.title);
      EXPECT_EQ(doc.info.author, full.info.author);
      doc = full;
    }
    std::string info;
    ASSERT_EQ(0, Reader("info " + Book(c.book), &info));
    EXPECT_EQ(std::to_string(doc.info.number), Line(info, c.countKey)) << info;
    EXPECT_EQ(doc.info.title, Line(info, "title")) << info;
    EXPECT_EQ(doc.info.author, Line(info, "author")) << info;

    ASSERT_NE(nullptr, doc.firstPage);
    const std::string png = out_ / (std::string(c.name) + ".png");
    std::string size;
    ASSERT_EQ(0, Reader("render " + Book(c.book) + " " + c.pageArgs +
                            " --size 320x480 --scale 2 --png " + png,
                        &size));
    // The reader prints the size in pixels, not in the units of --size, as one line such as
    // "640x960".
    EXPECT_EQ(std::to_string(doc.firstPage->pixelWidth()) + "x" +
                  std::to_string(doc.firstPage->pixelHeight()) + "\n",
              size);
    // The file is loaded at the scale it was drawn with, so it has the same size in points and in
    // pixels as the document's page. The comparison below allows no difference.
    qx::ui::ImagePtr drawn = qx::ui::Image::fromFile(png, kScale);
    ASSERT_NE(nullptr, drawn);
    qx::ui::PngDiff d = qx::ui::CompareImages(*drawn, *doc.firstPage, 0);
    EXPECT_TRUE(d.ok()) << d.error << " differing=" << d.differing << " of " << d.total;
    // Two blank pages would also compare as equal, so the page must hold some ink as well.
    EXPECT_GT(Ink(png), 500) << "a first page with text inked on it";
  }
}

TEST_F(ReaderFactory, ANameOfOneTypeOverBytesOfAnotherFailsAlike) {
  struct Case {
    const char* name;
    const char* book;
    QXKOpenResult doc;
  };
  // The type comes from the name alone: the EPUB bytes under a .pdf name go to the PDF engine,
  // which fails on them. A name without a type never reaches an engine, hence the different
  // result. The reader answers all of these with status 2.
  const Case kCases[] = {
      {"an EPUB book named .pdf", "disguised.pdf", QXKOpenFailed},
      {"a zip that is no EPUB book", "not_epub.epub", QXKOpenFailed},
      {"a name without a document type", "plain", QXKOpenNoEngine},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.book) == "not_epub.epub" && !HasEpubEngine()) {
      ADD_FAILURE() << "no EPUB engine registered with the kit's factory (type 3)";
      continue;
    }
    EXPECT_EQ(c.doc, AskDoc(Book(c.book)).opened);
    std::string out;
    EXPECT_EQ(2, Reader("info " + Book(c.book), &out));
    EXPECT_EQ("", out);
    EXPECT_EQ(2, Reader("render " + Book(c.book) + " --page 1 --size 320x480 --png " +
                            (out_ / "x.png"),
                        &out));
  }
}

TEST_F(ReaderFactory, EpubChaptersPagesAndBookPages) {
  if (!HasEpubEngine()) GTEST_SKIP() << "no EPUB engine registered with the kit's factory (type 3)";
  std::string info;
  ASSERT_EQ(0, Reader("info " + Book("four_chapters.epub"), &info));
  // The chapter count is 4 though five lines follow, because the indented entry is a catalogue
  // item inside chapter 3 and carries that chapter's number.
  EXPECT_EQ(
      "title: Four Seasons\nauthor: Ann Writer\nchapters: 4\n"
      "1 Spring\n2 Summer\n3 Autumn\n  3 Falling Leaves\n4 Winter\n",
      info);

  // An EPUB 3 book names its author in a creator whose role a meta element refines.
  ASSERT_EQ(0, Reader("info " + Book("typeset.epub"), &info));
  // Only the start of the output is compared, so the list of the 13 chapters is left unchecked.
  EXPECT_EQ(0u, info.find("title: Typesetting Notes\nauthor: Ada Quill\nchapters: 13\n")) << info;

  std::string pages;
  // The page count depends on the size the text is laid out for, so this must be the size that the
  // render commands below use.
  ASSERT_EQ(0, Reader("pages " + Book("four_chapters.epub") + " --size 320x480", &pages));
  long long total = 0;
  std::vector<long long> record(4, 0);
  // The numbers are running totals: each is the book page on which that chapter ends. With 3 5 9
  // 12, chapter 2 would hold pages 4 and 5, and the last number equals the book's total.
  ASSERT_EQ(5, std::sscanf(pages.c_str(), "pages: %lld\nchapters: %lld %lld %lld %lld", &total,
                           &record[0], &record[1], &record[2], &record[3]))
      << pages;
  EXPECT_EQ(record[3], total);
  for (size_t i = 0; i < record.size(); ++i) {
    SCOPED_TRACE(i);
    // The totals must rise strictly, since an equal neighbour would mean a chapter without pages.
    // The first must be above 1, so that the last page of chapter 1 differs from its first in the
    // cases below.
    EXPECT_GT(record[i], i == 0 ? 1 : record[i - 1]) << "every chapter has pages; the first several";
  }

  // Book page N is page N - (pages before) of its chapter.
  struct Case {
    const char* name;
    long long book;
    int chapter;
    long long page;
  };
  // With totals of 3 5 9 12, book page 4 is page 1 of chapter 2, and book page 12 is page 12 - 9 =
  // 3 of chapter 4. The rows sit on both sides of a chapter boundary and at both ends of the book,
  // where an offset wrong by one would show.
  const Case kCases[] = {
      {"the first page", 1, 1, 1},
      {"the last page of chapter 1", record[0], 1, record[0]},
      {"the first page of chapter 2", record[0] + 1, 2, 1},
      {"the last page of the book", total, 4, total - record[2]},
  };
  const std::string view = " --size 320x480 --scale 2 --png ";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string a, b;
    ASSERT_EQ(0, Reader("render " + Book("four_chapters.epub") + " --page " +
                            std::to_string(c.book) + view + (out_ / "book.png"),
                        &a));
    ASSERT_EQ(0, Reader("render " + Book("four_chapters.epub") + " --chapter " +
                            std::to_string(c.chapter) + " --page " + std::to_string(c.page) +
                            view + (out_ / "chapter.png"),
                        &b));
    EXPECT_EQ("640x960\n", a);
    EXPECT_EQ(a, b);
    // Both files are written by the same program, so the same page gives the same bytes and no
    // picture comparison is needed.
    EXPECT_EQ(qx::test::ReadFile(out_ / "book.png"), qx::test::ReadFile(out_ / "chapter.png"));
    EXPECT_GT(Ink(out_ / "book.png"), 200);
  }
  std::string out;
  // Status 4 stands for a place the book does not have: here one page past its end, then a fifth
  // chapter of four.
  EXPECT_EQ(4, Reader("render " + Book("four_chapters.epub") + " --page " +
                          std::to_string(total + 1) + view + (out_ / "past.png"),
                      &out));
  EXPECT_EQ(4, Reader("render " + Book("four_chapters.epub") + " --chapter 5 --page 1" + view +
                          (out_ / "past.png"),
                      &out));
  // The number of pages in chapter 2 is the difference of two totals. With 3 and 5 it has 2 pages
  // and this asks for page 3. The book does go on there, with chapter 3, but a page given within a
  // chapter must not run over into the next one.
  EXPECT_EQ(4, Reader("render " + Book("four_chapters.epub") + " --chapter 2 --page " +
                          std::to_string(record[1] - record[0] + 1) + view + (out_ / "past.png"),
                      &out));
  EXPECT_EQ(1, Reader("pages " + Book("plain.pdf"), &out)) << "pages is for EPUB books";
  // Chapters belong to EPUB books, so asking for one in a PDF book is refused with status 1, as
  // the pages command is, and not with the 4 of a place that is missing.
  EXPECT_EQ(1, Reader("render " + Book("plain.pdf") + " --chapter 1 --page 1" + view +
                          (out_ / "x.png"),
                      &out));
}

TEST_F(ReaderFactory, AJapanesePageWithRubyIsInked) {
  if (!HasEpubEngine()) GTEST_SKIP() << "no EPUB engine registered with the kit's factory (type 3)";
  std::string out;
  ASSERT_EQ(0, Reader("render " + Book("japanese_ruby.epub") +
                          " --chapter 1 --page 1 --size 320x480 --scale 2 --png " +
                          (out_ / "ja.png"),
                      &out));
  EXPECT_EQ("640x960\n", out);
  // The size alone would also be right for an empty page. The amount of ink shows that text was
  // really drawn, though not that each ruby gloss is in its place.
  EXPECT_GT(Ink(out_ / "ja.png"), 2000);
}

}  // namespace
