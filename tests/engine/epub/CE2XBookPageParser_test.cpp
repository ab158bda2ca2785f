// The page parser and its tag actions over generated chapters (make_page_fixtures.py), and the
// attribute and SVG geometry readers on their own.
#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKLog.h"
#include "engine/epub/CE2XBookPageParser.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKXMLTagAction.h"
#include "engine/epub/EKPieceDump.h"
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/support/epubbook.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using epub_test::Widen;

// Lines pile up here across chapters, since Sink appends and nothing trims. A test that counts
// messages clears the list before each chapter it measures.
std::vector<std::string> g_log;
void Sink(const char* line) { g_log.push_back(line); }

// The generated books are made once for the suite and shared, while each test opens its own
// CEKBaseBook on pages.epub with its own work folder. Parse results, style ids and stored errors
// therefore do not pass from one test to the next. work_ is declared before book_, so the book is
// destroyed while its folder still exists.
class PageParser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(CEKBaseBook::Init());
    dir_ = epub_test::FixtureDir("make_page_fixtures.py");
  }
  // Drops the folder at the end of the suite instead of leaving it to static destruction at
  // process exit.
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override {
    book_.reset(new CEKBaseBook(Widen(*dir_ / "pages.epub").c_str(), Widen(work_.path()).c_str()));
    ASSERT_EQ(0, book_->ParseBasicInfo());
  }

  // The chapter of that name, parsed; null when it did not parse.
  __EKHTMLPAGE* Chapter(const std::string& name, long* result = nullptr) {
    // The manifest holds paths from the root of the package, so the bare chapter name gets its
    // folder and extension before the comparison.
    const std::wstring href = Widen("OEBPS/Text/" + name + ".xhtml");
    for (long i = 0; i < book_->GetChapterCount(); ++i) {
      __EKHTMLPAGE* page = book_->chapters[static_cast<size_t>(i)];
      // A page may have no manifest entry, so that pointer is tested before href is read.
      if (page->manifest && href == page->manifest->href.GetBuffer()) {
        // The chapters vector counts from 0 and ParseChapter from 1, hence i + 1. result is
        // written just when the chapter was found, so callers set their own starting value.
        const long rc = book_->ParseChapter(i + 1);
        if (result) *result = rc;
        return rc == 0 ? page : nullptr;
      }
    }
    // Without this failure a misspelt name would look like a chapter that did not parse, and the
    // test that expects null for "head_error" could pass for the wrong reason.
    ADD_FAILURE() << "no chapter " << name;
    return nullptr;
  }

  // Needs a page that Chapter returned, since pageData is followed without a check. The index in
  // the result is the index in pieces.
  static std::vector<std::string> Lines(const __EKHTMLPAGE* page) {
    std::vector<std::string> out;
    for (const auto& p : page->pageData->pieces) out.push_back(EKDumpPiece(*p));
    return out;
  }

  static inline std::unique_ptr<qx::test::TempDir> dir_;
  qx::test::TempDir work_;
  std::unique_ptr<CEKBaseBook> book_;
};

// What a piece line says without the style id, which depends on registration order.
std::string Shape(const std::string& line) {
  // Cuts from the blank before "style=" up to the next blank: "para=1 style=4 text=..." becomes
  // "para=1 text=...", and a line that ends with its style simply loses the tail. The line must
  // hold a style field, because the search for the second blank starts from where that field was
  // found.
  const size_t s = line.find(" style=");
  const size_t e = line.find(' ', s + 1);
  return line.substr(0, s) + (e == std::string::npos ? "" : line.substr(e));
}

}  // namespace

// Whole lists are compared, so a missing, extra or moved piece fails the row. Each line starts
// with the piece number, which means one inserted piece changes the expected text of those after
// it.
TEST_F(PageParser, PieceListsTable) {
  struct Row {
    const char* chapter;
    std::vector<std::string> pieces;  // every piece, style ids left out
  };
  // The para numbers show when a new paragraph is counted. In "floats" the pieces up to the
  // float's end have para=1, the inner block starts para=2, and the text "p" after that block
  // keeps 2 although its outer block began in 1. In "images" the file a.png appears twice and
  // gives two pieces, so repeats are not merged.
  const Row rows[] = {
      {"inline",
       {"0 type=5 tag=14 flags=0x0 para=0", "1 type=6 tag=64 flags=0x0 para=1",
        "2 type=1 tag=0 flags=0x1 para=1 text=\"a\"", "3 type=1 tag=0 flags=0x1 para=1 text=\"b\"",
        "4 type=1 tag=0 flags=0x1 para=1 text=\"c\"", "5 type=7 tag=64 flags=0x0 para=1"}},
      {"after_body",
       {"0 type=5 tag=14 flags=0x0 para=0", "1 type=6 tag=64 flags=0x0 para=1",
        "2 type=1 tag=0 flags=0x1 para=1 text=\"in\"", "3 type=7 tag=64 flags=0x0 para=1"}},
      {"breaks",
       {"0 type=5 tag=14 flags=0x0 para=0", "1 type=6 tag=64 flags=0x0 para=1",
        "2 type=1 tag=0 flags=0x1 para=1 text=\"a\"", "3 type=4 tag=15 flags=0x0 para=1 clear=3",
        "4 type=1 tag=0 flags=0x1 para=1 text=\"b\"", "5 type=4 tag=15 flags=0x0 para=1",
        "6 type=1 tag=0 flags=0x1 para=1 text=\"c\"", "7 type=7 tag=64 flags=0x0 para=1",
        "8 type=4 tag=43 flags=0x0 para=2"}},
      {"ruby",
       {"0 type=5 tag=14 flags=0x0 para=0", "1 type=6 tag=64 flags=0x0 para=1",
        "2 type=20 tag=110 flags=0x0 para=1", "3 type=1 tag=0 flags=0x1 para=1 text=\"漢\"",
        "4 type=22 tag=111 flags=0x0 para=1", "5 type=1 tag=0 flags=0x1 para=1 text=\"kan\"",
        "6 type=23 tag=111 flags=0x0 para=1", "7 type=21 tag=110 flags=0x0 para=1",
        "8 type=7 tag=64 flags=0x0 para=1"}},
      {"floats",
       {"0 type=5 tag=14 flags=0x0 para=0", "1 type=6 tag=64 flags=0x0 para=1",
        "2 type=24 tag=73 flags=0x0 para=1", "3 type=1 tag=0 flags=0x1 para=1 text=\"f\"",
        "4 type=25 tag=73 flags=0x0 para=1", "5 type=6 tag=73 flags=0x0 para=2",
        "6 type=1 tag=0 flags=0x1 para=2 text=\"b\"", "7 type=7 tag=73 flags=0x0 para=2",
        "8 type=1 tag=0 flags=0x1 para=2 text=\"p\"", "9 type=7 tag=64 flags=0x0 para=2"}},
      {"links",
       {"0 type=5 tag=14 flags=0x0 para=0", "1 type=6 tag=64 flags=0x0 para=1",
        "2 type=1 tag=0 flags=0x9 para=1 text=\"go\" link=OEBPS/Text/ch2.xhtml#s1 target=1 "
        "anchor=s1",
        "3 type=1 tag=0 flags=0x1 para=1 text=\" \"",
        "4 type=1 tag=0 flags=0x9 para=1 text=\"n\" link=#note target=0 anchor=note",
        "5 type=1 tag=0 flags=0x1 para=1 text=\"plain\"", "6 type=7 tag=64 flags=0x0 para=1"}},
      {"images",
       {"0 type=5 tag=14 flags=0x0 para=0", "1 type=6 tag=64 flags=0x0 para=1",
        "2 type=2 tag=0 flags=0x4 para=1 image=OEBPS/Images/a.png",
        "3 type=2 tag=0 flags=0x4 para=1 image=OEBPS/Images/b.png",
        "4 type=2 tag=0 flags=0x4 para=1 image=OEBPS/Images/a.png",
        "5 type=7 tag=64 flags=0x0 para=1"}},
      {"svg_nested",
       {"0 type=5 tag=14 flags=0x0 para=0",
        "1 type=3 tag=0 flags=0x0 para=0 shapes=1 images=0 [8:0,0 0:1,1]",
        "2 type=3 tag=0 flags=0x0 para=0 shapes=1 images=0 [9:0,0 0:2,0 0:0,0]"}},
      {"frames",
       {"0 type=12 tag=35 flags=0x0 para=1 cols=2 rows=0",
        "1 type=14 tag=34 flags=0x0 para=2 scrolling=2 page=yes",
        "2 type=14 tag=34 flags=0x0 para=3"}},
      {"gb",
       {"0 type=5 tag=14 flags=0x0 para=0", "1 type=6 tag=64 flags=0x0 para=1",
        "2 type=1 tag=0 flags=0x1 para=1 text=\"中文\"", "3 type=7 tag=64 flags=0x0 para=1"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.chapter);
    __EKHTMLPAGE* page = Chapter(r.chapter);
    ASSERT_NE(nullptr, page);
    std::vector<std::string> got;
    for (const std::string& line : Lines(page)) {
      std::string s = Shape(line);
      // Image ids come last and depend on the order chapters are read.
      const size_t id = s.find(" id=");
      if (id != std::string::npos) s.erase(id);
      got.push_back(s);
    }
    // An EXPECT lets the remaining chapters run after a mismatch, while a chapter that does not
    // parse ends the table at the ASSERT above.
    EXPECT_EQ(r.pieces, got);
  }
}

TEST_F(PageParser, TextCutsAndWhiteSpace) {
  __EKHTMLPAGE* page = Chapter("spaces");
  ASSERT_NE(nullptr, page);
  const auto& p = page->pageData->pieces;
  // The count is asserted first because the fixed indexes below rely on it: one opening piece and
  // three blocks of start, text and end make 10, with the texts at 2, 5 and 8.
  ASSERT_EQ(10u, p.size());
  // The blank at the end of the text belongs to the expected value: it is kept in the piece, not
  // trimmed.
  EXPECT_STREQ(L"Hello world ", p[2]->Content()->text.GetBuffer());
  EXPECT_STREQ(L"softhyphen", p[5]->Content()->text.GetBuffer()) << "soft hyphen removed";
  EXPECT_STREQ(L"  a\n  b", p[8]->Content()->text.GetBuffer()) << "pre keeps its spaces";
}

TEST_F(PageParser, InlineElementTakesItsWholeStyle) {
  __EKHTMLPAGE* page = Chapter("styled_inline");
  ASSERT_NE(nullptr, page);
  const auto& p = page->pageData->pieces;
  ASSERT_EQ(6u, p.size());
  // Answers false for a piece without a style, for a style without a background record and for a
  // colour that is not RGB, so the two negative checks below accept each of these. Green and blue
  // are not looked at.
  auto red = [](const __EKHTMLPIECE* piece) {
    const __EKCSSBACKGROUNDINFO* bg = piece->style ? piece->style->background : nullptr;
    return bg && bg->color.kind == EK_COLOR_RGB && bg->color.red == 255;
  };
  EXPECT_TRUE(red(p[3].get())) << "b carries the span's background";
  EXPECT_FALSE(red(p[2].get())) << "a takes only inherited properties";
  EXPECT_FALSE(red(p[4].get()));
}

TEST_F(PageParser, AnchorsPointAtTheirElement) {
  __EKHTMLPAGE* page = Chapter("anchors");
  ASSERT_NE(nullptr, page);
  const auto& anchors = page->pageData->anchors;
  // The entry is asserted before at(), which throws on a missing key and would hide which anchor
  // was absent.
  ASSERT_EQ(1u, anchors.count(CUnicodeString(L"x")));
  // The value is an index into pieces counted from 0, so 7 names the piece that follows the first
  // seven.
  EXPECT_EQ(7, anchors.at(CUnicodeString(L"x"))) << "after 7 pieces; the duplicate keeps it";
  ASSERT_EQ(1u, anchors.count(CUnicodeString(L"in")));
  const long in = anchors.at(CUnicodeString(L"in"));
  // An anchor is stored as the number of pieces before it, which can equal the size of the list
  // when nothing follows. The bound is checked before the value is used as an index.
  ASSERT_LT(in, static_cast<long>(page->pageData->pieces.size()));
  EXPECT_STREQ(L"inner", page->pageData->pieces[static_cast<size_t>(in)]->Content()->text.GetBuffer())
      << "an inline id after text names its own piece";
}

TEST_F(PageParser, HeadSheetsTitleAndTables) {
  __EKHTMLPAGE* page = Chapter("styled");
  ASSERT_NE(nullptr, page);
  EXPECT_STREQ(L"Styled", page->pageData->title.GetBuffer());
  // Page id, the linked sheet, its import; the text/plain link adds nothing.
  ASSERT_EQ(3u, page->styleSheetIds.size());
  EXPECT_EQ(page->pageId, page->styleSheetIds[0]);
  // Sheets are filed under their path in the package, not under the relative href written in the
  // chapter or in the import.
  ASSERT_EQ(1u, book_->styleFiles.count(CUnicodeString(L"OEBPS/Styles/main.css")));
  ASSERT_EQ(1u, book_->styleFiles.count(CUnicodeString(L"OEBPS/Styles/more.css")));
  EXPECT_EQ(0u, book_->styleFiles.count(CUnicodeString(L"OEBPS/Styles/none.css")));
  // Piece 2 is the first text, after the opening piece and the start of its block. Style and font
  // are both optional pointers, so they are asserted before the size is read.
  const __EKHTMLPIECE* text = page->pageData->pieces[2].get();
  ASSERT_TRUE(text->style && text->style->font);
  EXPECT_EQ(EK_UNIT_EM, text->style->font->size.unit) << "the linked .big rule";
  EXPECT_DOUBLE_EQ(2, text->style->font->size.value);

  __EKHTMLPAGE* tables = Chapter("tables");
  ASSERT_NE(nullptr, tables);
  const std::string dump = EKDumpPageData(*tables->pageData);
  EXPECT_NE(std::string::npos, dump.find("border=6:50 padding=4:4 frame=8 rules=3"));
  EXPECT_NE(std::string::npos, dump.find("colspan=2 rowspan=1"));
  EXPECT_NE(std::string::npos, dump.find("tag=83 flags=0x40 para=1 style=")) << "tfoot";
  EXPECT_EQ(std::string::npos, dump.find("tag=83 flags=0x40 para=1 colspan")) << "no record";
}

TEST_F(PageParser, DamagedChaptersAreReadInPart) {
  // The sink is swapped for the whole test, because the number of messages is part of what is
  // checked: one for "broken" and one for "deep". The old sink is put back at the end.
  DK_LOG_SINK old = DKSetLogSink(&Sink);
  g_log.clear();
  __EKHTMLPAGE* broken = Chapter("broken");
  ASSERT_NE(nullptr, broken) << "an error after the body began still answers 0";
  const auto& p = broken->pageData->pieces;
  ASSERT_FALSE(p.empty());
  ASSERT_NE(nullptr, p.back()->Content());
  EXPECT_STREQ(L"last words", p.back()->Content()->text.GetBuffer()) << "cached text kept";
  ASSERT_EQ(1u, g_log.size());
  EXPECT_NE(std::string::npos, g_log[0].find("broken.xhtml read in part"));

  g_log.clear();
  __EKHTMLPAGE* deep = Chapter("deep");
  ASSERT_NE(nullptr, deep);
  EXPECT_EQ(1u, g_log.size());
  // Body, the blocks up to the depth bound with their ends, the text, the paragraph after.
  const auto& d = deep->pageData->pieces;
  // Each nested block adds a start and an end piece, so a limit on depth shows up as a limit on
  // the number of pieces.
  EXPECT_LT(d.size(), 600u);
  bool deepText = false, after = false;
  for (const auto& x : d) {
    if (x->Content() && x->Content()->text == CUnicodeString(L"deep")) deepText = true;
    if (x->Content() && x->Content()->text == CUnicodeString(L"after")) after = true;
  }
  EXPECT_TRUE(deepText);
  EXPECT_TRUE(after) << "reading goes on after the skipped levels";

  long rc = 0;
  // rc receives the code because the chapter is found and parsed. The null return alone would not
  // tell which error it was.
  EXPECT_EQ(nullptr, Chapter("head_error", &rc));
  EXPECT_EQ(7225, rc) << "an error before the body fails the chapter";
  // The page keeps its code in parseStatus, which is how the chapter is found again. The distance
  // from begin() counts from 0, so 1 is added. If no page held 7225, the number would be one past
  // the last chapter and the check would fail.
  EXPECT_EQ(7225, book_->ParseChapter(static_cast<long>(
                      std::find_if(book_->chapters.begin(), book_->chapters.end(),
                                   [](const __EKHTMLPAGE* pg) { return pg->parseStatus == 7225; }) -
                      book_->chapters.begin()) + 1))
      << "and answers it again";

  __EKHTMLPAGE* noHead = Chapter("no_head");
  // A non-null page means ParseChapter answered 0, so the refused body is reported as an empty
  // page and not as an error.
  ASSERT_NE(nullptr, noHead);
  EXPECT_TRUE(noHead->pageData->pieces.empty()) << "a body before any head is refused";
  DKSetLogSink(old);
}

TEST_F(PageParser, SvgDrawings) {
  __EKHTMLPAGE* page = Chapter("svg");
  ASSERT_NE(nullptr, page);
  const auto& p = page->pageData->pieces;
  ASSERT_EQ(5u, p.size());
  EXPECT_STREQ(L"label", p[1]->Content()->text.GetBuffer()) << "text before the graph";
  const __EKGRAPHCONTENT* g = p[2]->Graph();
  ASSERT_NE(nullptr, g);
  ASSERT_NE(nullptr, g->viewBox);
  EXPECT_DOUBLE_EQ(100, g->viewBox->box.x1);
  EXPECT_DOUBLE_EQ(50, g->viewBox->box.y1);
  // 2 is the value for xMid, as in PreserveAspectRatioTable, where "xMidYMid slice" gives 2, 2 and
  // true.
  EXPECT_EQ(2, g->viewBox->alignX);
  EXPECT_TRUE(g->viewBox->slice);
  // The indexes below count the nodes that were kept. If the rect without height were stored, the
  // later shapes would move and the checks would read the wrong ones.
  ASSERT_EQ(7u, g->nodes.size()) << "the rect without height is dropped";
  const __EKGRAPHNODE* ellipse = g->nodes[2].get();
  ASSERT_EQ(3, ellipse->itemCount);
  EXPECT_EQ(9, ellipse->items[0].type);
  EXPECT_DOUBLE_EQ(20, ellipse->items[1].pos.x);
  // 0.8660254 is the square root of 3/4 rounded to seven places, so it is compared with a
  // tolerance, while the whole numbers around it are compared as doubles.
  EXPECT_NEAR(0.8660254, ellipse->items[1].pos.y, 1e-7);
  EXPECT_DOUBLE_EQ(90, ellipse->items[2].pos.x);
  EXPECT_FALSE(g->nodes[5]->fillOn) << "fill none";
  EXPECT_EQ(4, g->nodes[5]->itemCount);
  // The polygon has four items, so items[3] is the last. The 1 in its x marks the closed outline,
  // like the "[7: 1, 0]" that a Z gives in PathDataTable. The polyline has 0 there.
  EXPECT_DOUBLE_EQ(1, g->nodes[5]->items[3].pos.x) << "polygon closes";
  EXPECT_DOUBLE_EQ(0, g->nodes[4]->items[3].pos.x) << "polyline stays open";
  const __EKGRAPHNODE* path = g->nodes[6].get();
  EXPECT_TRUE(path->strokeOn);
  EXPECT_EQ(255, path->fill.red);
  EXPECT_EQ(255, path->stroke.blue);
  ASSERT_NE(nullptr, p[3]->Graph());
  // The drawing itself is kept. An unreadable viewBox leaves just that pointer null, so code that
  // uses a graph must test it.
  EXPECT_EQ(nullptr, p[3]->Graph()->viewBox) << "a comma viewBox is not read";
  ASSERT_NE(nullptr, p[4]->Graph());
  EXPECT_EQ(1u, p[4]->Graph()->images.size()) << "an image without href still counts";
}

TEST(PageParserAttrs, GeneratedClassesAndPresentationalLengths) {
  ASSERT_TRUE(CEKBaseBook::Init());
  CEKBaseBook book;
  book.keepRegistrationLog = true;
  __EKHTMLPAGE page;
  // The number comes back in the generated class name below, which keeps the style attributes of
  // different pages apart in one book.
  page.pageId = 42;
  page.pageData.reset(new __EKHTMLPAGEDATA);
  CUnicodeString path(L"OEBPS/Text/a.xhtml");
  CE2XBookPageParser parser;
  // The parser is driven by hand here, without a document. It holds plain pointers to the book,
  // page and path, so these are declared before it and outlive it.
  parser.book = &book;
  parser.page = &page;
  parser.chapterPath = &path;
  // Attributes come as name and value in turn, ended by a null pointer. Without that last entry a
  // reader of the list would run past the array.
  const EK_XMLCHAR* attrs[] = {L"style", L"color:red", L"class", L"a b", nullptr};
  parser.ParseTagCSSInfo(attrs, 64);
  ASSERT_EQ(1u, parser.openTags.size());
  std::vector<std::pair<std::wstring, long>> got;
  for (const auto& e : parser.openTags.back()->classAndIds) {
    got.emplace_back(e.selector.GetBuffer(), e.group);
  }
  // The style attribute becomes a class of its own, ".@CSSIN42_0" for page 42, with group 1 and
  // ahead of the named classes. "a b" is split at the blank into two entries of group 2, in the
  // order written.
  const std::vector<std::pair<std::wstring, long>> want = {
      {L".@CSSIN42_0", 1}, {L".a", 2}, {L".b", 2}};
  EXPECT_EQ(want, got);

  struct Row {
    const wchar_t* width;
    int unit;
  };
  // A bare number and one with "px" give the same unit, and the percent sign keeps its own. The
  // value is 50 in all three rows, so just the unit tells them apart.
  const Row rows[] = {{L"50%", EK_UNIT_PERCENT}, {L"50", EK_UNIT_PX}, {L"50px", EK_UNIT_PX}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.width)));
    // Clearing the list leaves this row's style as the one entry, so the size check and index 0
    // refer to it and not to a style from the row before.
    book.basicStyles.clear();
    const EK_XMLCHAR* w[] = {L"width", r.width, nullptr};
    parser.ParseTagCSSInfo(w, 27);
    ASSERT_EQ(1u, book.basicStyles.size());
    const __EKCSSSTYLE* s = book.basicStyles[0].style.get();
    ASSERT_TRUE(s && s->box);
    EXPECT_EQ(r.unit, s->box->width.unit);
    EXPECT_DOUBLE_EQ(50, s->box->width.value);
  }
  parser.ClearParseVars();
}

TEST(PageParserAttrs, BreakAndTableRecords) {
  ASSERT_TRUE(CEKBaseBook::Init());
  CE2XBookPageParser parser;
  const EK_XMLCHAR* br[] = {L"clear", L"ALL", nullptr};
  std::unique_ptr<__EKHTMLBRINFO> b = CEKCtrlPieceTagAction::ParseBRAttrs(&parser, br);
  ASSERT_TRUE(b);
  // "ALL" in capitals gives 3, the same value that the "breaks" chapter shows as clear=3, so the
  // keyword is matched without regard to case.
  EXPECT_EQ(3, b->clear);
  EXPECT_EQ(nullptr, CEKCtrlPieceTagAction::ParseBRAttrs(&parser, nullptr));

  struct CellRow {
    const wchar_t* colspan;
    const wchar_t* rowspan;
    long col, row;
  };
  // A span that is not a positive number becomes 1: "abc", "0", the empty string and "-2" all do,
  // while "2" and "3" are kept. Layout code can rely on a span of at least 1 for these inputs.
  const CellRow cells[] = {{L"2", L"abc", 2, 1}, {L"0", L"3", 1, 3}, {L"", L"-2", 1, 1}};
  for (const CellRow& c : cells) {
    const EK_XMLCHAR* a[] = {L"COLSPAN", c.colspan, L"rowspan", c.rowspan, nullptr};
    const EKPieceContent record = CEKCtrlPieceTagAction::ParseTableAttrs(&parser, a, 81);
    // The record is a variant chosen by the tag number: 81 gives a cell and 79 a table. get_if
    // answers null for another kind, so both that pointer and the owner inside it are tested.
    const auto* cell = std::get_if<std::unique_ptr<__EKHTMLCELLINFO>>(&record);
    ASSERT_TRUE(cell && *cell);
    EXPECT_EQ(c.col, (*cell)->colspan);
    EXPECT_EQ(c.row, (*cell)->rowspan);
  }
  const EK_XMLCHAR* t[] = {L"border", L"50%", L"cellpadding", L"4", L"cellspacing", L"2em",
                           L"frame", L"BOX", L"rules", L"rows", nullptr};
  EKPieceContent record = CEKCtrlPieceTagAction::ParseTableAttrs(&parser, t, 79);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<__EKHTMLTABLEINFO>>(record));
  // A borrowed pointer: the table still belongs to record, which has to live until the last check
  // on it.
  const __EKHTMLTABLEINFO* table = std::get<std::unique_ptr<__EKHTMLTABLEINFO>>(record).get();
  ASSERT_TRUE(table);
  EXPECT_EQ(EK_UNIT_PERCENT, table->border.unit);
  EXPECT_DOUBLE_EQ(50, table->border.value);
  EXPECT_EQ(EK_UNIT_PX, table->cellPadding.unit);
  EXPECT_DOUBLE_EQ(4, table->cellPadding.value);
  EXPECT_EQ(EK_UNIT_PX, table->cellSpacing.unit) << "other units read as pixels";
  EXPECT_EQ(8, table->frame);
  EXPECT_EQ(3, table->rules);
  const EK_XMLCHAR* cap[] = {L"align", L"top", nullptr};
  // Index 0 is the first alternative of the variant, the state left when a tag has no record of
  // its own.
  EXPECT_EQ(0u, CEKCtrlPieceTagAction::ParseTableAttrs(&parser, cap, 17).index()) << "caption";
}

namespace {

// Writes each item as "[type: x, y]" with one blank between items, the form of the expected
// strings below. %g drops trailing zeros, so 10.0 prints as 10 and 0.5 stays 0.5.
std::string Items(const std::vector<__DKPATHDATA>& items) {
  std::string out;
  char buf[64];
  for (const __DKPATHDATA& d : items) {
    std::snprintf(buf, sizeof buf, "%s[%ld: %g, %g]", out.empty() ? "" : " ", d.type, d.pos.x,
                  d.pos.y);
    out += buf;
  }
  return out;
}

}  // namespace

// In the expected strings 1 is a move, 3 a line and 7 a close. A cubic curve is a 5 followed by
// two items of type 0, and a quadratic one is a 4 followed by one. These trailing items are the
// remaining points of the curve, so a reader has to take the group together.
TEST(SvgGeometry, PathDataTable) {
  struct Row {
    const wchar_t* d;
    const char* items;
  };
  // S and T mirror the last control point at the current point: after control 20,10 and end 20,20
  // the next control is 20,30. In "m10 10 20 0" the second pair is a relative line, so it ends at
  // 30,10. After Z the current point is the start of the outline again, so "l5 5" from 10,10 ends
  // at 15,15.
  const Row rows[] = {
      {L"M10 10 L20 20 Z", "[1: 10, 10] [3: 20, 20] [7: 1, 0]"},
      {L"m10 10 20 0", "[1: 10, 10] [3: 30, 10]"},
      {L"M0,0L10-5", "[1: 0, 0] [3: 10, -5]"},
      {L"M0 0 C10 0 20 10 20 20 S30 40 40 40",
       "[1: 0, 0] [5: 10, 0] [0: 20, 10] [0: 20, 20] [5: 20, 30] [0: 30, 40] [0: 40, 40]"},
      // Arcs: a zero radius is a line, equal endpoints draw nothing, flags need no separator
      // (their curves are checked against a rasterised reference on their own).
      {L"M0 0 A0 5 0 0 1 10 10 L20 20", "[1: 0, 0] [3: 10, 10] [3: 20, 20]"},
      {L"M0 0 A5 5 0 0 1 0 0 L20 20", "[1: 0, 0] [3: 20, 20]"},
      {L"M0 0a0 0 0 0010 10l10 10", "[1: 0, 0] [3: 10, 10] [3: 20, 20]"},
      {L"M0 0 A5 5 0 2 1 10 10 L20 20", "[1: 0, 0]"},
      // Line breaks and tabs separate numbers; exponents belong to their number.
      {L"M10 10\nL20\t20", "[1: 10, 10] [3: 20, 20]"},
      {L"M1e1 0 L20 20", "[1: 10, 0] [3: 20, 20]"},
      {L"M0.5.5", "[1: 0.5, 0.5]"},
      {L"M10 10 L20 20 Z l5 5", "[1: 10, 10] [3: 20, 20] [7: 1, 0] [3: 15, 15]"},
      {L"M0 0 Q10 0 10 10 T20 20", "[1: 0, 0] [4: 10, 0] [0: 10, 10] [4: 10, 20] [0: 20, 20]"},
      {L"M5 5 h10 v10 H0 V0", "[1: 5, 5] [3: 15, 5] [3: 15, 15] [3: 0, 15] [3: 0, 0]"},
      // Relative curves count from the current point where each segment starts.
      {L"m0 0 c10 0 20 10 20 20 s10 20 20 20",
       "[1: 0, 0] [5: 10, 0] [0: 20, 10] [0: 20, 20] [5: 20, 30] [0: 30, 40] [0: 40, 40]"},
      {L"m0 0 q10 0 10 10 t10 10", "[1: 0, 0] [4: 10, 0] [0: 10, 10] [4: 10, 20] [0: 20, 20]"},
      {L"10 10 M1", ""},
  };
  for (const Row& r : rows) {
    // The path is printed with escapes, so line breaks and tabs stay visible in a failure message.
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.d)));
    std::vector<__DKPATHDATA> items;
    const long n = CEKSVGTagAction::PathStrToList(r.d, items);
    // The answer is the number of items stored, also when reading stops early. An arc flag of 2
    // ends the list but keeps the move before it, and numbers ahead of any command give 0.
    EXPECT_EQ(static_cast<long>(items.size()), n);
    EXPECT_EQ(r.items, Items(items));
  }
}

TEST(SvgGeometry, PointListsTable) {
  struct Row {
    const wchar_t* points;
    std::vector<std::pair<double, double>> want;
  };
  // Points are made of full pairs, so the lone 5 at the end of " 1,2\\n3 , 4 5" is dropped and two
  // points remain. Commas, blanks and line breaks separate the numbers alike.
  const Row rows[] = {
      {L"10,20 30,40", {{10, 20}, {30, 40}}},
      {L"10 20 30 40", {{10, 20}, {30, 40}}},
      {L"10, 20", {{10, 20}}},
      {L" 1,2\n3 , 4 5", {{1, 2}, {3, 4}}},
      {L"x", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.points)));
    std::vector<__DK_POS> pts;
    EXPECT_EQ(static_cast<long>(r.want.size()), CEKSVGTagAction::PointStrToList(r.points, pts));
    std::vector<std::pair<double, double>> got;
    for (const __DK_POS& p : pts) got.emplace_back(p.x, p.y);
    EXPECT_EQ(r.want, got);
  }
}

TEST(SvgGeometry, PreserveAspectRatioTable) {
  struct Row {
    const wchar_t* value;
    long x, y;
    bool slice;
  };
  // Min, Mid and Max read as 1, 2 and 3 on each axis, and 0 means no alignment. A leading "defer"
  // is not skipped, so the alignment after it is not taken up and the row gives 0, 0.
  const Row rows[] = {{L"xMidYMid slice", 2, 2, true},
                      {L"xMaxYMin", 3, 1, false},
                      {L"none", 0, 0, false},
                      {L"defer xMidYMid", 0, 0, false}};
  CEKSVGBlockTagAction action(108);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.value)));
    __EKGRAPHVIEWBOX box;
    // No row expects 9, so the rows with 0 prove that the call writes alignX and does not just
    // leave it as it was.
    box.alignX = 9;
    action.DoParsePreserveAspectRatio(CUnicodeString(r.value), box);
    EXPECT_EQ(r.x, box.alignX);
    EXPECT_EQ(r.y, box.alignY);
    EXPECT_EQ(r.slice, box.slice);
  }
}

TEST_F(PageParser, PiecesToolTable) {
  // The environment variable wins over the folder fixed at build time, so a test binary can run
  // against tools in another place.
  const char* bin = std::getenv("QX_BINARY_DIR");
  const std::string tool = std::string(bin ? bin : QX_BINARY_DIR) + "/tools/epub/epub";
  struct Row {
    const char* name;
    std::string args;
    int status;
    std::vector<std::string> lines;  // lines the output must hold
  };
  // The exit status separates three cases: 0 for a parsed chapter, 1 for a chapter the book could
  // not give, with the code still printed, and 2 when the number or the book cannot be used. Rows
  // with status 2 expect no particular output.
  const Row rows[] = {
      {"first chapter", "pages.epub --chapter 1", 0,
       {"result: 0", "title: T", "0 type=5 tag=14 flags=0x0 para=0 style="}},
      {"chapter out of range", "pages.epub --chapter 999", 1, {"result: 51010306"}},
      {"not a number", "pages.epub --chapter x", 2, {}},
      {"no book", "missing.epub --chapter 1", 2, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Error output is discarded, so the lines looked for must come from standard output.
    const std::string cmd = tool + " pieces " + dir_->path() + "/" + r.args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose answers a wait status, not the exit code, so it has to be unpacked. A tool ended by a
    // signal gives -1, which matches no row. The output is read to its end first, as a full pipe
    // would otherwise block the tool.
    const int status = pclose(p);
    EXPECT_EQ(r.status, WIFEXITED(status) ? WEXITSTATUS(status) : -1) << out;
    for (const std::string& line : r.lines) {
      EXPECT_NE(std::string::npos, out.find(line)) << line << "\nin\n" << out;
    }
  }
}

namespace {

// A book of these chapters, written for the base book to read.
class LimitsBook {
 public:
  // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
  // allow. Chapters keep the order of the list, so element i is chapter i + 1.
  explicit LimitsBook(const std::vector<std::string>& chapters) {
    const std::string path = dir_ / "book.epub";
    EXPECT_TRUE(qx::test::WriteFile(path, qx::test::MakeEpub(qx::test::ChaptersOnly(chapters))));
    book_.reset(new CEKBaseBook(Widen(path).c_str(), Widen(dir_.path()).c_str()));
    EXPECT_EQ(0, book_->ParseBasicInfo());
  }
  CEKBaseBook& book() { return *book_; }

 private:
  // Declared before the book, so the folder is removed after the book that reads from it is gone.
  qx::test::TempDir dir_;
  std::unique_ptr<CEKBaseBook> book_;
};

// Entities ten deep, each naming the one below ten times: 10^depth characters of "x".
std::string Laughs(int depth) {
  // e0 is ten characters and each level multiplies by ten: e1 stands for 100, e6 for ten million
  // and e9 for ten thousand million. The text returned stays tiny and is just the declarations, so
  // the chapter must name an entity itself to set off the expansion.
  std::string subset = "<!DOCTYPE html [<!ENTITY e0 \"xxxxxxxxxx\">";
  for (int i = 1; i <= depth; ++i) {
    subset += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) subset += "&e" + std::to_string(i - 1) + ";";
    subset += "\">";
  }
  return subset + "]>";
}

// Adds whole units until the size is reached, so tags are not cut in half and the result may run
// over by less than one unit. The unit must not be empty, or the loop would not end.
std::string Repeated(const std::string& unit, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += unit;
  return out;
}

}  // namespace

TEST(PageParserLimits, ExpansionAndInflationPastTheBoundsAreDamaged) {
  ASSERT_TRUE(CEKBaseBook::Init());
  std::string words;
  // A fixed seed gives the same three megabytes in each run. The letters are scrambled so that the
  // text deflates at an ordinary rate, unlike the repeated paragraph in the last row. The unsigned
  // product wraps by definition.
  unsigned x = 7;
  while (words.size() < 3 * 1024 * 1024) {
    x = x * 1103515245u + 12345u;
    words += static_cast<char>('a' + (x >> 16) % 26);
    if ((x >> 8) % 7 == 0) words += ' ';
  }
  struct Row {
    const char* name;
    std::string chapter;
    long expect;
  };
  // Order matters, since chapters 1 and 5 are used again by number below. In the row with text
  // before &e6; the code is still returned, although other errors after the body began leave a
  // chapter read in part and answer 0.
  const Row kRows[] = {
      {"a plain chapter", qx::test::Xhtml("<p>plain</p>"), 0},
      {"a few entities for characters",
       qx::test::Xhtml(Repeated("<p>&copy; &mdash;</p>", 64 * 1024), "",
                       "<!DOCTYPE html [<!ENTITY copy \"&#169;\"><!ENTITY mdash \"&#8212;\">]>"),
       0},
      {"entities that expand a billion times",
       qx::test::Xhtml("<p>&e9;</p>", "", Laughs(9)), EKR_XML_EXPANSION},
      {"entities that expand a million times after the text began",
       qx::test::Xhtml("<p>before</p><p>&e6;</p>", "", Laughs(6)), EKR_XML_EXPANSION},
      {"three megabytes of text deflated as text", qx::test::Xhtml("<p>" + words + "</p>"), 0},
      {"a chapter inflating a thousand times",
       qx::test::Xhtml(Repeated("<p>aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</p>", 8 * 1024 * 1024)),
       EKR_PAGE_OVERSIZED},
  };
  std::vector<std::string> chapters;
  for (const Row& row : kRows) chapters.push_back(row.chapter);
  LimitsBook made(chapters);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(kRows[i].name);
    EXPECT_EQ(kRows[i].expect, made.book().ParseChapter(static_cast<long>(i) + 1));
    // Releasing lets a chapter be read anew: chapter 5 answers 0 in this loop and the oversize
    // code after the ceiling is lowered.
    made.book().ReleaseChapter(static_cast<long>(i) + 1);
  }
  // The reader's document ceiling bounds a chapter however it is stored.
  const long long ceiling = CEKXMLParser::GetMaxDocumentSize();
  // The ceiling is static and holds for all parsers in the process, so the old value is saved
  // above and put back below. The checks between are EXPECTs, so a failure does not skip the
  // restore.
  CEKXMLParser::SetMaxDocumentSize(64 * 1024);
  EXPECT_EQ(EKR_PAGE_OVERSIZED, made.book().ParseChapter(5)) << "three megabytes of text";
  // A small chapter still parses under the low ceiling, which shows that the refusal depends on
  // size and does not stick to the book.
  EXPECT_EQ(0, made.book().ParseChapter(1));
  CEKXMLParser::SetMaxDocumentSize(ceiling);
}
