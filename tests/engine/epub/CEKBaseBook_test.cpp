// The base book over generated books (make_book_fixtures.py): the basic-info parse, files and
// links, chapters; and the style registry fed by the CSS parser, matched against element
// stacks built the way the page parser builds them.
#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"
#include "engine/epub/CE2XPageParserKey.h"
#include "engine/epub/CE2XPageStyleParser.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKXMLParser.h"
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A null pointer becomes visible text, so a missing value fails a comparison with a readable
// message. Building a std::wstring straight from null would be undefined behaviour.
std::wstring ShownText(const wchar_t* s) { return s ? s : L"(null)"; }

using epub_test::Widen;

// Subtracts the two dot entries that readdir also reports, so an empty folder counts as 0. A
// folder that cannot be opened counts as 0 too, and a subfolder counts as one entry.
size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    }
    closedir(d);
  }
  return n;
}

// The generated books are shared by the whole suite through the static dir_, while work_ is new
// for each test because gtest builds a fresh fixture object each time. Counts of extracted files
// therefore start from an empty folder.
class BaseBook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Starting the library is shared state: it is done once here for the suite, so a test that
    // stops it has to start it again.
    ASSERT_TRUE(CEKBaseBook::Init());
    dir_ = epub_test::FixtureDir("make_book_fixtures.py");
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // Only constructs the book over the named package and this test's working folder. Nothing is
  // parsed yet, so each test calls ParseBasicInfo itself and can look at the status before it.
  std::unique_ptr<CEKBaseBook> Book(const std::string& name) {
    return std::unique_ptr<CEKBaseBook>(new CEKBaseBook(
        Widen(*dir_ / (name + ".epub")).c_str(), Widen(work_.path()).c_str()));
  }

  static inline std::unique_ptr<qx::test::TempDir> dir_;
  qx::test::TempDir work_;
};

}  // namespace

TEST_F(BaseBook, BasicInfoTable) {
  // One book with the code of its first parse, the code of a second call on the same object, and
  // the navigation points it ends up with. A book that read well answers 0 both times; one that
  // failed answers 7202 the second time, whatever its first error was.
  struct Row {
    const char* name;
    long first;
    long again;
    size_t navPoints;
  };
  const Row kRows[] = {
      {"basic", 0, 0, 2},
      {"no_ncx", 0, 0, 0},
      {"truncated", 7213, 7202, 0},
      {"no_container", 7209, 7202, 0},
      {"absent", 51010167, 7202, 0},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    auto book = Book(r.name);
    EXPECT_EQ(-1, book->GetStatus());
    const long rc = book->ParseBasicInfo();
    // For the absent file the test asks just for some error, so the table's number serves to mark
    // the row as a failure and is not compared.
    if (r.name == std::string("absent")) {
      EXPECT_NE(0, rc);
    } else {
      EXPECT_EQ(r.first, rc);
    }
    // The sizes are taken between the two calls. If the second call parsed again and appended, the
    // manifest or the rule count would grow and the checks below would catch it.
    const size_t items = book->manifest.size();
    const size_t rules = book->RuleCount();
    EXPECT_EQ(r.again, book->ParseBasicInfo());
    EXPECT_EQ(items, book->manifest.size()) << "nothing read again";
    EXPECT_EQ(rules, book->RuleCount());
    EXPECT_EQ(r.navPoints, book->navPoints.size());
    if (r.first == 0) {
      EXPECT_EQ(0, book->GetStatus());
      ASSERT_NE(nullptr, book->GetBookInfo());
      // The metadata kinds count from 1 and the array from 0, hence the minus one on each index.
      EXPECT_EQ(L"Book", ShownText(book->GetBookInfo()->texts[EK_META_TITLE - 1]));
      EXPECT_EQ(L"Ann", ShownText(book->GetBookInfo()->texts[EK_META_AUTHOR - 1]));
      EXPECT_EQ(L"Alice, Bob", ShownText(book->GetBookInfo()->texts[EK_META_CREATOR - 1]));
      EXPECT_EQ(nullptr, book->GetBookInfo()->texts[EK_META_UNUSED8 - 1]);
      EXPECT_GT(book->RuleCount(), 40u) << "the default sheet is registered";
    } else {
      // The status keeps the first error even after the second call has answered something else:
      // for "truncated" it stays 7213 although the repeat returned 7202.
      EXPECT_EQ(rc, book->GetStatus());
    }
  }
}

TEST_F(BaseBook, NotStartedAndNoContainer) {
  // Stops the library that the suite's set-up started. The inner block ends the book's life before
  // Init runs again, and the restart is needed because later tests in the suite do not call Init
  // themselves.
  CEKBaseBook::UnInit();
  {
    auto book = Book("basic");
    EXPECT_EQ(7200, book->ParseBasicInfo());
  }
  ASSERT_TRUE(CEKBaseBook::Init());
  EXPECT_TRUE(CEKBaseBook::Init()) << "later calls change nothing";
  // A default-constructed book has no package behind it. Parsing then answers 7201, which differs
  // from the 7200 of a library that is not started.
  CEKBaseBook bare;
  EXPECT_EQ(7201, bare.ParseBasicInfo());
  // Starts as a non-null pointer so the check after the call proves that a failed ExtractFile
  // clears its output and leaves no stale path with the caller.
  const wchar_t* file = L"x";
  EXPECT_EQ(51010353, bare.ExtractFile(L"OEBPS/Text/ch1.xhtml", file));
  EXPECT_EQ(nullptr, file);
  EXPECT_EQ(nullptr, bare.GetFileInfo(L"OEBPS/Text/ch1.xhtml"));
}

TEST_F(BaseBook, DefaultStyleRecord) {
  const __EKCSSSTYLE* d = CEKBaseBook::m_psDefaultStyle.get();
  ASSERT_NE(nullptr, d);
  // Asserts every group pointer before the field checks below dereference them; a missing group
  // would otherwise crash the test run instead of failing this test.
  ASSERT_TRUE(d->font && d->text && d->list && d->table && d->box && d->padding && d->margin &&
              d->background && d->border && d->outline && d->pageBreak && d->ruby &&
              d->extraLengths);
  EXPECT_EQ(400, d->font->weight);
  EXPECT_EQ(EK_UNIT_EM, d->font->size.unit);
  EXPECT_EQ(1.0, d->font->size.value);
  EXPECT_EQ(EK_UNIT_NOLENGTH, d->font->lineHeight.unit);
  EXPECT_EQ(-1, d->text->align);
  EXPECT_EQ(16, d->text->decoration);
  EXPECT_EQ(2, d->list->type);
  EXPECT_EQ(2, d->table->emptyCells);
  EXPECT_EQ(1, d->box->display);
  EXPECT_EQ(1, d->box->floatKind);
  EXPECT_EQ(EK_UNIT_NOLENGTH, d->box->maxHeight.unit);
  EXPECT_EQ(EK_UNIT_PX, d->margin[EK_SIDE_BOTTOM].unit);
  EXPECT_EQ(EK_COLOR_TRANSPARENT, d->background->color.kind);
  EXPECT_EQ(EK_UNIT_PERCENT, d->background->y.unit);
  EXPECT_EQ(3, d->border[EK_SIDE_RIGHT].widthKind);
  EXPECT_EQ(EK_COLOR_INVERT, d->outline->color.kind);
  EXPECT_EQ(1, d->pageBreak[EK_PAGEBREAK_AFTER]);
  EXPECT_EQ(1, d->ruby->align);
  // The blank style is the counterpart of the default one: its groups are null, which marks the
  // properties as not set, where the default record holds a value for each.
  const __EKCSSSTYLE* b = CEKBaseBook::m_psBlankStyle.get();
  ASSERT_NE(nullptr, b);
  EXPECT_TRUE(!b->font && !b->text && !b->box && !b->margin && !b->border && !b->ruby);
}

TEST_F(BaseBook, FilesAndLinks) {
  auto book = Book("files");
  ASSERT_EQ(0, book->ParseBasicInfo());

  struct LinkRow {
    const wchar_t* href;
    const wchar_t* item;  // null: none
    const wchar_t* anchor;
  };
  // The href is cut at its first '#', so "ch1.xhtml#a#b" gives the anchor "a#b". Matching is
  // case-sensitive, which leaves CH1.xhtml without an item, and "#top" has no path to match but
  // still yields its anchor.
  const LinkRow kLinks[] = {
      {L"OEBPS/Text/ch2.xhtml#s1", L"OEBPS/Text/ch2.xhtml", L"s1"},
      {L"OEBPS/Text/ch1.xhtml", L"OEBPS/Text/ch1.xhtml", L""},
      {L"OEBPS/Text/ch1.xhtml#a#b", L"OEBPS/Text/ch1.xhtml", L"a#b"},
      {L"OEBPS/Text/CH1.xhtml", nullptr, L""},
      {L"#top", nullptr, L"top"},
  };
  for (const LinkRow& r : kLinks) {
    SCOPED_TRACE(ShownText(r.href).size());
    __EKHTMLHREFINFO info;
    info.href = r.href;
    // Preset to a real item, so the rows without a match prove that the mapping writes null and
    // does not just leave the field alone.
    info.manifest = book->manifest.front().get();
    book->MapHrefToManifest(&info);
    if (r.item) {
      ASSERT_NE(nullptr, info.manifest);
      EXPECT_EQ(std::wstring(r.item), ShownText(info.manifest->href.GetBuffer()));
    } else {
      EXPECT_EQ(nullptr, info.manifest);
    }
    EXPECT_EQ(std::wstring(r.anchor), ShownText(info.anchor.GetBuffer()));
  }

  // The record is handed to the caller, who gives it back through ReleaseFileInfo. Its name field
  // holds the extension "jpeg" here, not the path, and its length is 4 + 2048 = 2052 bytes.
  __DKFILEINFO* jpeg = book->GetFileInfo(L"OEBPS/Images/c.jpeg");
  ASSERT_NE(nullptr, jpeg);
  EXPECT_EQ(L"jpeg", std::wstring(jpeg->name));
  EXPECT_EQ(4 + 256 * 8, jpeg->length);
  EXPECT_EQ(0xff, jpeg->data[0]);
  CEKBaseBook::ReleaseFileInfo(jpeg);
  EXPECT_EQ(nullptr, book->GetFileInfo(L"OEBPS/Images/none.jpeg"));
  EXPECT_EQ(nullptr, book->GetFileInfo(L""));
  EXPECT_EQ(nullptr, book->GetFileInfo(nullptr));
  // An entry above the whole-file ceiling is refused before it is inflated.
  const long long ceiling = CEKXMLParser::GetMaxDocumentSize();
  // The ceiling is a static setting shared by all readers, so the old value is saved above and put
  // back below. At 1000 bytes the 2052-byte image no longer fits.
  CEKXMLParser::SetMaxDocumentSize(1000);
  EXPECT_EQ(nullptr, book->GetFileInfo(L"OEBPS/Images/c.jpeg"));
  CEKXMLParser::SetMaxDocumentSize(ceiling);

  // Page numbers start at 1. The size starts at -1 so each result is visibly written: 92 for page
  // 1, then 0 when page 0 is refused.
  long size = -1;
  EXPECT_EQ(0, book->GetPageFileSize(1, size));
  EXPECT_EQ(92, size);
  EXPECT_EQ(51010421, book->GetPageFileSize(0, size));
  EXPECT_EQ(0, size);
  EXPECT_EQ(51010421, book->GetPageFileSize(book->GetChapterCount() + 1, size));

  const wchar_t* first = nullptr;
  const wchar_t* second = nullptr;
  ASSERT_EQ(0, book->ExtractFile(L"OEBPS/Images/c.jpeg", first));
  ASSERT_NE(nullptr, first);
  // Copies the path text, because it is checked again after the book is gone, when a pointer
  // handed out by the book should not be relied on.
  const std::wstring firstPath = first;
  ASSERT_EQ(0, book->ExtractFile(L"OEBPS/Images/c.jpeg", second));
  EXPECT_EQ(firstPath, ShownText(second)) << "one temporary file per entry";
  EXPECT_EQ(0, firstPath.find(Widen(work_.path()))) << "extracted into the working folder";
  EXPECT_TRUE(DKFileExists(firstPath.c_str()));
  EXPECT_EQ(4 + 256 * 8, DKGetFileSize(firstPath.c_str()));
  EXPECT_EQ(1u, FilesIn(work_.path()));
  __DKFILEINFO* again = book->GetFileInfo(L"OEBPS/Images/c.jpeg");
  ASSERT_NE(nullptr, again);
  CEKBaseBook::ReleaseFileInfo(again);
  EXPECT_TRUE(DKFileExists(firstPath.c_str())) << "a whole-file read keeps the extracted file";
  // An empty name gets the same code as a book without a package.
  EXPECT_EQ(51010353, book->ExtractFile(L"", first));
  EXPECT_NE(0, book->ExtractFile(L"../../etc/passwd", first));
  EXPECT_EQ(1u, FilesIn(work_.path())) << "a path outside the package makes no file";
  // Destroying the book deletes what it extracted, so a caller who needs the file longer has to
  // copy it first.
  book.reset();
  EXPECT_FALSE(DKFileExists(firstPath.c_str()));
  EXPECT_EQ(0u, FilesIn(work_.path())) << "nothing extracted outlives the book";
}

namespace {

// Gives every page a one-piece page data; statuses by href for the failure rows.
class FakePageParser : public IEKPageParser {
 public:
  // The failing page returns before any page data is made and before pages are queued. A
  // successful page queues alsoParse on the book, which parses those pages after this call
  // returns, not inside it.
  long Parse(COCFContainer*, const CUnicodeString& href, CEKBaseBook* book,
             __EKHTMLPAGE* page) override {
    // Counted before the failure branch, so failed attempts show up in calls as well.
    ++calls;
    parsed.push_back(href.GetBuffer());
    if (href == failHref) return failWith;
    page->pageData.reset(new __EKHTMLPAGEDATA);
    auto piece = std::make_unique<__EKHTMLPIECE>();
    piece->type = EK_PIECE_BODY;
    page->pageData->pieces.push_back(std::move(piece));
    for (__EKHTMLPAGE* p : alsoParse) book->AddPendingPage(p);
    return 0;
  }
  int calls = 0;
  std::vector<std::wstring> parsed;
  CUnicodeString failHref;
  long failWith = 0;
  // Borrowed pointers: the pages belong to the book.
  std::vector<__EKHTMLPAGE*> alsoParse;
};

}  // namespace

TEST_F(BaseBook, Chapters) {
  auto book = Book("basic");
  ASSERT_EQ(0, book->ParseBasicInfo());
  ASSERT_EQ(2, book->GetChapterCount());
  // Chapters are numbered from 1 here while the chapters array counts from 0. With two chapters, 0
  // and 3 are the nearest numbers outside the range on either side.
  EXPECT_EQ(51010306, book->ParseChapter(0));
  EXPECT_EQ(51010306, book->ParseChapter(3));
  EXPECT_EQ(0, book->ParseChapter(1)) << "the book makes its own page parser";
  ASSERT_NE(nullptr, book->chapters[0]->pageData);
  EXPECT_TRUE(book->chapters[0]->pageData->pieces.empty()) << "a chapter without head";
  book->ReleaseChapter(1);
  // Release leaves the status at -2, as checked further down. Setting -1 by hand puts the page
  // back to its unparsed mark before the fake parser takes over.
  book->chapters[0]->parseStatus = -1;

  // The book takes ownership through the unique_ptr; the raw pointer is kept to steer and count
  // calls, and is good as long as the book keeps this parser.
  auto* fake = new FakePageParser;
  book->SetPageParser(std::unique_ptr<IEKPageParser>(fake));
  fake->failHref = L"OEBPS/Text/ch2.xhtml";
  fake->failWith = 1;
  __EKHTMLPAGE* ch1 = book->chapters[0];
  __EKHTMLPAGE* ch2 = book->chapters[1];
  // Each page names both pages as frames: the cycle ends after one pass.
  fake->alsoParse = {ch1, ch2, ch1};

  // Call one parses ch1, which queues ch1, ch2 and ch1. Both ch1 entries are skipped as already
  // parsed, and ch2 makes call two and fails. The failure stays on ch2, so chapter 1 still answers
  // 0.
  EXPECT_EQ(0, book->ParseChapter(1));
  EXPECT_EQ(0, ch1->parseStatus);
  ASSERT_NE(nullptr, ch1->pageData);
  // The parser's own code 1 is not passed on: the page records 51010438 in its place.
  EXPECT_EQ(51010438, ch2->parseStatus) << "the pending page was parsed once";
  EXPECT_EQ(2, fake->calls);
  EXPECT_EQ(0, book->ParseChapter(1)) << "already parsed";
  EXPECT_EQ(2, fake->calls);

  EXPECT_EQ(51010438, book->ParseChapter(2)) << "a failed chapter answers its error again";
  EXPECT_EQ(2, fake->calls);
  // Releasing is what permits another try: it replaces the stored error by -2, and the next
  // ParseChapter reaches the parser again as call three.
  book->ReleaseChapter(2);
  EXPECT_EQ(-2, ch2->parseStatus);
  fake->failHref = L"";
  fake->alsoParse.clear();
  EXPECT_EQ(0, book->ParseChapter(2));
  EXPECT_EQ(3, fake->calls);

  book->ReleaseChapter(1);
  EXPECT_EQ(nullptr, ch1->pageData);
  EXPECT_EQ(-2, ch1->parseStatus);
  book->ReleaseChapter(0);
  book->ReleaseChapter(9);
  EXPECT_EQ(0, book->ParseChapter(1));
  EXPECT_NE(nullptr, ch1->pageData);
}

TEST_F(BaseBook, IdsNeverRepeat) {
  auto book = Book("basic");
  ASSERT_EQ(0, book->ParseBasicInfo());
  // Style sheets, font variants and style records draw from one id sequence, so a single set holds
  // them all and a failed insert means that two objects share an id.
  std::set<long> seen;
  for (const auto& kv : book->styleFiles) EXPECT_TRUE(seen.insert(kv.second->id).second);
  for (const auto& kv : book->fonts) {
    for (const auto& v : kv.second->variants) EXPECT_TRUE(seen.insert(v->id).second);
  }
  // Probes the ids 1 to 199; numbers that belong to no style answer null and are passed over.
  for (long id = 1; id < 200; ++id) {
    if (const __EKCSSSTYLE* s = book->FindStyleById(id)) {
      EXPECT_TRUE(seen.insert(s->id).second);
    }
  }
  EXPECT_FALSE(seen.empty());
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.insert(book->GenerateID()).second);
}

TEST_F(BaseBook, StyleToolMatchesElementStacks) {
  // The environment variable wins over the path compiled in, so the same test binary can run
  // against a tool in another build folder.
  const char* bin = std::getenv("QX_BINARY_DIR");
  const std::string tool = std::string(bin ? bin : QX_BINARY_DIR) + "/tools/epub/epub";
  struct Row {
    const char* name;
    std::string args;
    int status;
    // Each is searched together with its line end, so "element div: " matches just when nothing
    // follows it, meaning that no property was set on the div.
    std::vector<std::string> lines;  // lines the output must hold
  };
  const Row kRows[] = {
      {"the book's sheet and the default sheet",
       "files.epub OEBPS/Styles/s.css body div p.a",
       0,
       {"result: 0", "element body: margin.left=8px margin.top=8px margin.right=8px "
                     "margin.bottom=8px",
        "element div: "}},
      {"a sheet the package lacks", "files.epub OEBPS/none.css p", 1, {"result: 7211"}},
      {"a book that does not read", "truncated.epub s.css p", 1, {"result: 7213"}},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    // The arguments begin with the book's file name, which is why the fixture folder is put
    // directly in front of them.
    const std::string cmd = tool + " style " + dir_->path() + "/" + r.args;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    // A tool that was ended by a signal has no exit code and counts as -1, which matches no row.
    EXPECT_EQ(r.status, WIFEXITED(status) ? WEXITSTATUS(status) : -1) << out;
    for (const std::string& line : r.lines) {
      EXPECT_NE(std::string::npos, out.find(line + "\n")) << line << "\nin\n" << out;
    }
    if (r.status == 0) {
      EXPECT_NE(std::string::npos, out.find("element p.a: font.color=k2:255,255,0,0 ")) << out;
      EXPECT_NE(std::string::npos, out.find("piece: font.style=1 ")) << out;
    }
  }
}
