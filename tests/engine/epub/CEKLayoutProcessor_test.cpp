// The chapter layout over generated chapters (make_layout_fixtures.py), through the real HTML
// block processor and system fonts: margins, breaks and merging by table, invariants over
// generated text at several page sizes, and the position queries.
#include "engine/epub/CEKLayoutProcessor.h"

#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/EKCrossPageGraphs.h"
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/support/testenv.h"
#include "tools/epub/CEKLayoutRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using epub_test::Widen;

// Node positions come back in millimetres and the expectations are in pixels, so the tests
// multiply by dpi / 25.4 on the way out, and LayOut multiplies by 25.4 / dpi on the way in. At 96
// dpi one millimetre is about 3.78 px.
constexpr double kMmPerInch = 25.4;

// A text node reduced to what the position checks need. Its coordinates are page-relative, so
// comparing y of two of them says something about distance only when their pages agree.
struct Placed {
  long page = 0;
  std::wstring text;
  double x = 0, y = 0;  // px, of the first character
};

// One chapter laid out through a recorder.
struct Laid {
  // The order of these members matters. The layout is built on the address of params, and params
  // holds a plain pointer to the recorder, so the layout has to be destroyed first, which the
  // reverse order of destruction gives. For the same reason a Laid must stay at its address once
  // its layout exists, and LayOut hands it out through a unique_ptr.
  std::unique_ptr<CEKLayoutRecorder> recorder;
  __EKLAYOUTPARAMFORBOOK params;
  std::unique_ptr<CEKLayoutProcessor> layout;
  // Counted from 1, as the layout counts chapters. 0 stays when ChapterNumber finds no match.
  long chapter = 0;
  long pages = 0;
  unsigned dpi = 96;

  // Builds the list anew on each call from the recorder's nodes of kind 0, in the order they were
  // delivered. Position 0 is read without looking at count, so a text node must have at least one
  // character position. A node without text becomes an empty string but keeps its place.
  std::vector<Placed> Texts() const {
    std::vector<Placed> out;
    const double k = dpi / kMmPerInch;
    for (const CEKLayoutRecorder::Node& n : recorder->Nodes()) {
      if (n.node->kind != 0) continue;
      const auto* t = static_cast<const __EKTEXTNODEDATA*>(n.node->data);
      out.push_back({n.page, t->text ? std::wstring(t->text, static_cast<size_t>(t->count)) : L"",
                     t->positions[0].x * k, t->positions[0].y * k});
    }
    return out;
  }
  // The first text node starting with text; a failure when there is none.
  Placed Find(const std::wstring& text) const {
    // The first match in delivery order wins, and a prefix is enough. Looking for "r1" therefore
    // finds row 1 and not row 10 as long as row 1 is delivered earlier. A text shorter than the
    // one looked for does not match.
    for (const Placed& p : Texts()) {
      if (p.text.compare(0, text.size(), text) == 0) return p;
    }
    ADD_FAILURE() << "no text node starts with the text";
    return Placed();
  }
  // Dereferences the processor's map directly, so the chapter must have gone through
  // CalcFixedLayoutData on this layout before it is called.
  const __EKPIECEPAGEMAPDATA& Map() const { return *layout->GetPageMap(chapter); }
};

class LayoutProcessor : public ::testing::Test {
 protected:
  // The fixtures are generated and the book opened once for the whole suite, since the tests read
  // the same epub. The book's constructor takes the epub path and a working directory, so both
  // directories must exist before it.
  static void SetUpTestSuite() {
    ASSERT_TRUE(CEKBaseBook::Init());
    dir_ = epub_test::FixtureDir("make_layout_fixtures.py");
    work_ = std::make_unique<qx::test::TempDir>();
    book_ = std::make_unique<CEKBaseBook>(Widen(*dir_ / "layout.epub").c_str(),
                                          Widen(work_->path()).c_str());
    ASSERT_EQ(0, book_->ParseBasicInfo());
  }
  static void TearDownTestSuite() {
    // The book goes first because it was opened on paths inside the other two.
    book_.reset();
    work_.reset();
    dir_.reset();
  }

  // Compares the end of each manifest href with "Text/<name>.xhtml", so a folder in front of
  // "Text/" does not matter. Keeping "Text/" in the compared part makes the file name match as a
  // whole: a longer name that merely ends the same way is not taken. A page without a manifest
  // entry counts as an empty href.
  static long ChapterNumber(const std::string& name) {
    const std::wstring href = Widen("Text/" + name + ".xhtml");
    for (long i = 0; i < book_->GetChapterCount(); ++i) {
      const __EKHTMLPAGE* page = book_->chapters[static_cast<size_t>(i)];
      const std::wstring h = page->manifest ? page->manifest->href.GetBuffer() : L"";
      if (h.size() >= href.size() && h.compare(h.size() - href.size(), href.size(), href) == 0) {
        return i + 1;
      }
    }
    ADD_FAILURE() << "no chapter " << name;
    return 0;
  }

  // Lays the chapter out on a page of w x h pixels at dpi; stopPage 0 lays out everything.
  // prepare sees the run (book parameters, recorder) just before the layout.
  static std::unique_ptr<Laid> LayOut(const std::string& name, double w, double h,
                                     unsigned dpi = 96, bool merge = false,
                                     bool measureOnly = false,
                                     const std::function<void(__EKLAYOUTPARAM&)>& tweak = {},
                                     const std::function<void(Laid&)>& prepare = {}) {
    // A run that fails to parse comes back with pages at 0 and with neither recorder nor layout,
    // after the failure has been recorded.
    auto run = std::make_unique<Laid>();
    run->dpi = dpi;
    run->chapter = ChapterNumber(name);
    if (run->chapter == 0 || book_->ParseChapter(run->chapter) != 0) {
      ADD_FAILURE() << "chapter " << name << " does not parse";
      return run;
    }
    run->recorder = std::make_unique<CEKLayoutRecorder>(book_.get(), dpi);
    run->params.baseBook = book_.get();
    run->params.callback = run->recorder.get();
    // The page is given in pixels and stored in millimetres, so w x h stays the same number of
    // pixels at each dpi while the physical size changes. 600 px are 158.75 mm at 96 dpi; 240 px
    // are about 36.7 mm at 166 dpi.
    run->params.param.portraitBox = __DK_BOX{0, 0, w * kMmPerInch / dpi, h * kMmPerInch / dpi};
    run->params.param.dpi = dpi;
    // The invariant tests compare delivered characters with the characters of the source, so
    // hyphenation is kept out of these runs.
    run->params.param.hyphenation = 0;
    run->params.paragraphStyle.mergeParagraphs = merge;
    // Runs before the processor is constructed, so values it may read in its constructor or in
    // InitBlockProcessor are already changed. prepare comes after both and suits switches on the
    // recorder or on params that take effect during the layout itself.
    if (tweak) tweak(run->params.param);
    run->layout = std::make_unique<CEKLayoutProcessor>(&run->params);
    EXPECT_TRUE(run->layout->InitBlockProcessor(book_->GetChapterCount()));
    run->layout->SetMeasureOnly(measureOnly);
    if (prepare) prepare(*run);
    // The return value is the page count that the tests compare. The fourth argument is the page
    // to stop after, and 0 here means that the chapter is laid out to its end in one call.
    run->pages = run->layout->CalcFixedLayoutData(Data(run->chapter), run->chapter, 0, 0, -1);
    return run;
  }

  // Turns the chapter number, counted from 1, into an index. The data stays owned by the book and
  // is shared by every run over that chapter, so callers just borrow the pointer. Chapter 0 must
  // not get here.
  static __EKHTMLPAGEDATA* Data(long chapter) {
    return book_->chapters[static_cast<size_t>(chapter - 1)]->pageData.get();
  }

  static inline std::unique_ptr<qx::test::TempDir> dir_;
  static inline std::unique_ptr<qx::test::TempDir> work_;
  static inline std::unique_ptr<CEKBaseBook> book_;
};

TEST_F(LayoutProcessor, MarginsBreaksAndMergingTable) {
  struct Case {
    // Each row measures a text against a reference text, usually in a sibling chapter that differs
    // in one property, so the expected distance holds whatever height the system font gives a
    // line.
    const char* name;
    const char* chapter;
    const wchar_t* text;       // the text measured
    const char* refChapter;    // where the reference text lies
    const wchar_t* refText;
    double dy;                 // expected y of text − y of the reference, px
    bool merge;
    long page;                 // of the text
    long pages;                // of the chapter
  };
  // The distances follow from the case's numbers. On a 1,000 px page a quarter is 250 px, so a 300
  // px margin moves the block by 300 - 250 = 50 px and a 20 px margin by nothing. Rules of 30 px
  // and 1 px differ by 29 px. Where text and reference are the same text of the same chapter the
  // distance is 0 by construction, and the row tests the page and the page count.
  const Case kCases[] = {
      {"a 20 px top margin at a chapter's start is swallowed", "margin20", L"A", "margin0", L"A",
       0, false, 1, 1},
      {"300 px moves the block by what exceeds the carried quarter page", "margin300", L"A",
       "margin0", L"A", 50, false, 1, 1},
      {"bottom 12 and top 20 collapse to 20", "collapse", L"B", "collapse_br", L"B", 20, false, 1,
       1},
      {"a rule advances by its thickness as well as its bottom spacing", "rule30", L"B", "rule1",
       L"B", 29, false, 1, 1},
      {"page-break-before at the top of a page adds no empty page", "break_top", L"A",
       "break_top", L"A", 0, false, 1, 1},
      {"page-break-before further down starts a page", "break_middle", L"B", "break_middle",
       L"B", 0, false, 2, 2},
      {"a chapter ending on a page boundary drops the empty page", "break_end", L"B",
       "break_end", L"B", 0, false, 1, 1},
      {"three br with the merge switch give one break", "three_br", L"bbb", "one_br", L"bbb", 0,
       true, 1, 1},
      {"a comma-ended text joins the next paragraph", "comma", L"two", "comma", L"one,", 0, true,
       1, 1},
      {"a 5,000 px margin ends in one page break and the chapter goes on", "huge_margin", L"A",
       "huge_margin", L"A", 0, false, 2, 2},
      {"blocks nested past the cap still lay out", "deep", L"E", "deep", L"E", 0, false, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // This chapter gets a 600 px page, which its 5,000 px margin exceeds more than eight times;
    // the expected two pages show that the margin does not run on over several pages.
    const double h = std::string(c.chapter) == "huge_margin" ? 600 : 1000;
    // The merge switch goes to both runs, so a difference between them comes from the chapters and
    // not from the setting.
    auto run = LayOut(c.chapter, 600, h, 96, c.merge);
    auto ref = LayOut(c.refChapter, 600, h, 96, c.merge);
    EXPECT_EQ(c.pages, run->pages);
    const Placed got = run->Find(c.text);
    EXPECT_EQ(c.page, got.page);
    // The hundredth of a pixel covers the conversion from pixels to millimetres and back.
    EXPECT_NEAR(c.dy, got.y - ref->Find(c.refText).y, 0.01);
  }

  // Without a comma the texts stay apart, one line below the other.
  auto apart = LayOut("full_stop", 600, 1000, 96, true);
  // A joined paragraph would give a difference near 0, as in the comma case above, so 5 px
  // separates the two outcomes without fixing a line height.
  EXPECT_GT(apart->Find(L"two").y - apart->Find(L"one.").y, 5);
}

TEST_F(LayoutProcessor, PercentWidthInACentredParent) {
  auto run = LayOut("centred", 600, 1000);
  // The 400 px parent keeps the left edge; 50 % of it centred spans 100 to 300.
  EXPECT_NEAR(100, run->Find(L"X").x, 0.01);
}

// Each chapter holds an A, the oversized content and a B. The page is 400 px high, and the content
// must push A and B onto pages 1 and 3 and share page 2 with neither.
TEST_F(LayoutProcessor, ContentAsTallAsThePageTakesAPageOfItsOwn) {
  struct Case {
    const char* name;
    const char* chapter;
    double width;
    int kind;  // of the node that must stand alone on page 2
  };
  const Case kCases[] = {
      {"an image scaled to the page height", "tall_image", 300, 1},
      {"a line of two atoms taller than the page, clipped", "huge_font", 800, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto run = LayOut(c.chapter, c.width, 400);
    std::vector<long> pages;
    for (const CEKLayoutRecorder::Node& n : run->recorder->Nodes()) {
      if (n.node->kind == c.kind && n.page == 2) pages.push_back(n.page);
      // Reads as an implication: a node on page 2 has to be of the expected kind. Together with
      // the count of one below, this means that a single node stands on that page.
      EXPECT_TRUE(n.page != 2 || n.node->kind == c.kind);
    }
    EXPECT_EQ(1u, pages.size());
    EXPECT_EQ(1, run->Find(L"A").page);
    EXPECT_EQ(3, run->Find(L"B").page);
    EXPECT_EQ(3, run->pages);
  }
}

// The same chapter is laid out four times with a book margin of 10 px and a body margin of 20 px.
// The two differ so that each mode's choice shows in the x of the first character: modes 0 and 2
// give 20, modes 1 and 3 give 10.
TEST_F(LayoutProcessor, BodyMarginModesTable) {
  struct Case {
    const char* name;
    int mode;
    double left;  // px where the text starts: book margin 10, body margin 20
  };
  const Case kCases[] = {
      {"0 takes the body's", 0, 20},
      {"1 keeps the book's", 1, 10},
      {"2 takes the larger", 2, 20},
      {"3 takes the smaller", 3, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The margin is set in millimetres: 10 x 25.4 / 96 is about 2.65 mm. Capturing by reference is
    // enough because LayOut calls the function before it returns.
    auto run = LayOut("body_margin", 600, 1000, 96, false, false, [&](__EKLAYOUTPARAM& p) {
      p.bodyMarginMode = c.mode;
      p.portraitMargin.left = p.portraitMargin.right = 10 * kMmPerInch / 96;
    });
    EXPECT_NEAR(c.left, run->Find(L"A").x, 0.01);
  }
}

// Invariants over generated chapters of mixed Latin and Chinese text.
TEST_F(LayoutProcessor, InvariantsOverGeneratedChapters) {
  // Four chapters, three page sizes and two resolutions give 24 combinations. Each is laid out in
  // one go, then in steps, then in counting mode, and the later runs are held against the first.
  const double kSizes[][2] = {{240, 320}, {480, 640}, {900, 700}};
  const unsigned kDpis[] = {96, 166};
  for (const char* name : {"gen1", "gen2", "gen3", "gen4"}) {
    for (const auto& size : kSizes) {
      for (unsigned dpi : kDpis) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(size[0]) + "x" +
                     std::to_string(size[1]) + " @" + std::to_string(dpi));
        auto run = LayOut(name, size[0], size[1], dpi);
        ASSERT_GT(run->pages, 0);

        // Page starts strictly increase, and no node lies past the last page.
        const __EKPIECEPAGEMAPDATA& map = run->Map();
        const __EKFLOWPOSITION* prev = nullptr;
        // Positions are ordered by piece and then by offset inside the piece. Strict order means
        // that two pages cannot begin at the same place, which would happen if an empty page were
        // kept.
        for (const auto& s : map.pageStarts) {
          EXPECT_LE(s.first, run->pages);
          if (prev) {
            EXPECT_TRUE(s.second.lMainIndex > prev->lMainIndex ||
                        (s.second.lMainIndex == prev->lMainIndex &&
                         s.second.lSubIndex > prev->lSubIndex));
          }
          prev = &s.second;
        }
        // One start per page: a page without an entry would leave the position queries nothing to
        // answer with.
        EXPECT_EQ(static_cast<size_t>(run->pages), map.pageStarts.size());

        // Every text character arrives once, in order; no line ends outside the page.
        std::wstring expected, delivered;
        // The expected text is read from the parsed pieces, not from the fixture's source, so the
        // test covers the layout and not the parser. Whitespace is left out on both sides, which
        // keeps spaces at line breaks out of the comparison.
        for (const std::unique_ptr<__EKHTMLPIECE>& p : Data(run->chapter)->pieces) {
          if (p->type != EK_PIECE_TEXT || !p->Content()) continue;
          for (unsigned i = 0; i < p->Content()->text.Length(); ++i) {
            const wchar_t ch = p->Content()->text.GetAt(i);
            if (!std::iswspace(static_cast<wint_t>(ch))) expected += ch;
          }
        }
        const double k = dpi / kMmPerInch;
        for (const CEKLayoutRecorder::Node& n : run->recorder->Nodes()) {
          if (n.node->kind != 0) continue;
          const auto* t = static_cast<const __EKTEXTNODEDATA*>(n.node->data);
          // The positions are checked for every character, not just the first of a node, since a
          // node can begin inside the page and still run past its right edge.
          for (int i = 0; i < t->count; ++i) {
            if (t->text && !std::iswspace(static_cast<wint_t>(t->text[i]))) delivered += t->text[i];
            EXPECT_GE(t->positions[i].y * k, 0);
            EXPECT_LE(t->positions[i].y * k, size[1] + 0.01);
            EXPECT_GE(t->positions[i].x * k, -0.01);
            EXPECT_LE(t->positions[i].x * k, size[0] + 0.01);
          }
          EXPECT_LE(n.page, run->pages);
        }
        // The strings are compared inside EXPECT_TRUE so that a failure prints the two lengths and
        // not two long wide strings.
        EXPECT_TRUE(expected == delivered) << expected.size() << " vs " << delivered.size();

        // Stopping after page 1 and finishing later gives the same page starts.
        auto stepped = std::make_unique<Laid>();
        stepped->dpi = dpi;
        stepped->chapter = run->chapter;
        stepped->recorder = std::make_unique<CEKLayoutRecorder>(book_.get(), dpi);
        stepped->params = run->params;
        stepped->params.callback = stepped->recorder.get();
        stepped->layout = std::make_unique<CEKLayoutProcessor>(&stepped->params);
        ASSERT_TRUE(stepped->layout->InitBlockProcessor(book_->GetChapterCount()));
        const long first =
            stepped->layout->CalcFixedLayoutData(Data(run->chapter), run->chapter, 0, 1, -1);
        EXPECT_GE(first, 1);  // stops come at block ends, after page 1 is complete
        EXPECT_LE(first, run->pages);
        // The stop waits for the end of a block, so a two-page chapter may already be complete
        // when the call returns. With more than two pages the test expects the chapter to be
        // started but not ended.
        if (run->pages > 2) {
          EXPECT_FALSE(stepped->layout->IsParseEnded(run->chapter));
          EXPECT_TRUE(stepped->layout->IsParseStarted(run->chapter));
        }
        // A null data pointer continues the chapter from where the earlier call stopped, on the
        // data given then. The same call again, on a chapter that is now complete, must give the
        // same count and not lay it out further.
        EXPECT_EQ(run->pages,
                  stepped->layout->CalcFixedLayoutData(nullptr, run->chapter, 0, 0, -1));
        EXPECT_EQ(run->pages,
                  stepped->layout->CalcFixedLayoutData(nullptr, run->chapter, 0, 0, -1));
        // The sizes are asserted and not just expected, because the loop below advances both
        // iterators but watches the end of the first one.
        ASSERT_EQ(map.pageStarts.size(), stepped->Map().pageStarts.size());
        for (auto a = map.pageStarts.begin(), b = stepped->Map().pageStarts.begin();
             a != map.pageStarts.end(); ++a, ++b) {
          EXPECT_EQ(a->first, b->first);
          EXPECT_EQ(a->second.lMainIndex, b->second.lMainIndex);
          EXPECT_EQ(a->second.lSubIndex, b->second.lSubIndex);
        }

        // Counting only gives the same count and delivers nothing.
        auto counted = LayOut(name, size[0], size[1], dpi, false, true);
        EXPECT_EQ(run->pages, counted->pages);
        EXPECT_TRUE(counted->recorder->Nodes().empty());
        EXPECT_TRUE(counted->recorder->Announcements().empty());
      }
    }
  }
}

// Position queries over a chapter of three text pieces weighing 5, 10 and 5.
TEST_F(LayoutProcessor, PositionsTable) {
  // The pieces are built in memory so that their lengths are known exactly, which the percentages
  // below depend on. Neither a fixture nor the suite's book is involved.
  __EKHTMLPAGEDATA data;
  for (const wchar_t* text : {L"aaaaa", L"bbbbbbbbbb", L"ccccc"}) {
    auto piece = std::make_unique<__EKHTMLPIECE>();
    piece->type = EK_PIECE_TEXT;
    // Numbers the pieces 0, 1 and 2 in the order they are added, because size() is read before the
    // piece is pushed.
    piece->elementIndex = static_cast<long>(data.pieces.size());
    auto content = std::make_unique<__EKHTMLCONTENT>();
    content->text = text;
    piece->content = std::move(content);
    data.pieces.push_back(std::move(piece));
  }
  CEKLayoutRecorder recorder(nullptr, 96);
  CEKBaseBook book;
  __EKLAYOUTPARAMFORBOOK params;
  params.baseBook = &book;
  params.callback = &recorder;
  params.param.hyphenation = 0;
  CEKLayoutProcessor layout(&params);
  // Two chapters are announced and just the first is laid out. That separates the error cases:
  // chapter 2 exists without a map, while chapters 0, 3 and 5 do not exist.
  ASSERT_TRUE(layout.InitBlockProcessor(2));
  ASSERT_EQ(1, layout.CalcFixedLayoutData(&data, 1, 0, 0, -1));
  // The weights are running totals of characters: 5, then 5 + 10 = 15, then 15 + 5 = 20. The last
  // entry is therefore the weight of the whole chapter.
  ASSERT_EQ((std::vector<long long>{5, 15, 20}), layout.GetPageMap(1)->pieceWeights);

  struct FlowCase {
    const char* name;
    double percent;
    long piece, offset;
  };
  // A percentage is taken of the total 20 and looked up in the running totals. 0.1 gives 2, offset
  // 2 of piece 0. 0.25 gives 5, which is still the end of piece 0. 0.3 gives 6, one past that end,
  // so piece 1 at offset 1. 1 gives 20, offset 5 of piece 2.
  const FlowCase kFlow[] = {
      {"0 gives the chapter's start", 0, 0, 0},
      {"0.1 falls two characters into the first piece", 0.1, 0, 2},
      {"a piece's end belongs to it", 0.25, 0, 5},
      {"just past it is the next piece", 0.3, 1, 1},
      {"1 gives the end of the last piece", 1, 2, 5},
  };
  for (const FlowCase& c : kFlow) {
    SCOPED_TRACE(c.name);
    __EKFLOWPOSITION flow;
    ASSERT_EQ(EKR_OK, layout.GetFlowPosition(1, c.percent, flow));
    EXPECT_EQ(c.piece, flow.lMainIndex);
    EXPECT_EQ(c.offset, flow.lSubIndex);
    // The percentage of that position gives the percentage back.
    double percent = -1;
    ASSERT_EQ(EKR_OK, layout.GetPositionPercent(1, flow, percent));
    // The way back can give whole characters only, hence the floor: 0.3 is 6 of 20 characters and
    // returns as 6 / 20.
    EXPECT_DOUBLE_EQ(std::floor(20 * c.percent) / 20, percent);
  }

  struct CodeCase {
    const char* name;
    long chapter;
    long piece;
    long code;
    double percent;
  };
  // The percentage is set even when the call fails: a piece past the end gives 1, and the other
  // failures give 0. The start value of -1 would show an output left unwritten. GetFixedPosition
  // has to report the same code for the same position.
  const CodeCase kCodes[] = {
      {"a piece beyond the chapter", 1, 3, EKR_LAYOUT_PIECERANGE, 1},
      {"far beyond", 1, 1L << 40 >> 20, EKR_LAYOUT_PIECERANGE, 1},
      {"a negative piece", 1, -1, EKR_LAYOUT_PIECERANGE, 0},
      {"chapter 0", 0, 0, EKR_LAYOUT_NOCHAPTER, 0},
      {"a chapter past the count", 3, 0, EKR_LAYOUT_NOCHAPTER, 0},
      {"a chapter never laid out", 2, 0, EKR_LAYOUT_NOMAP, 0},
  };
  for (const CodeCase& c : kCodes) {
    SCOPED_TRACE(c.name);
    __EKFLOWPOSITION flow;
    flow.lMainIndex = c.piece;
    double percent = -1;
    EXPECT_EQ(c.code, layout.GetPositionPercent(c.chapter, flow, percent));
    EXPECT_EQ(c.percent, percent);
    __EKFIXEDPOSITION fixed;
    EXPECT_EQ(c.code, layout.GetFixedPosition(c.chapter, flow, fixed));
  }

  // Fixed and flow positions round-trip through the page map.
  __EKFIXEDPOSITION fixed;
  fixed.page = 7;  // beyond every page: the last page's start
  __EKFLOWPOSITION flow;
  ASSERT_EQ(EKR_OK, layout.GetFlowPosition(1, fixed, flow));
  // The chapter has a single page, so the start of its last page is the start of piece 0.
  EXPECT_EQ(0, flow.lMainIndex);
  flow.lMainIndex = 2;
  flow.lSubIndex = 3;
  ASSERT_EQ(EKR_OK, layout.GetFixedPosition(1, flow, fixed));
  // Offset 3 of piece 2 lies on that one page as well.
  EXPECT_EQ(1, fixed.page);
  EXPECT_EQ(EKR_LAYOUT_NOCHAPTER, layout.GetFlowPosition(5, 0.5, flow));

  // With true as its second argument the release drops the page map, so the chapter answers like
  // one that was never laid out, although the layout had reached its end.
  layout.ReleaseChapter(1, true);
  EXPECT_EQ(EKR_LAYOUT_NOMAP, layout.GetFlowPosition(1, 0.5, flow));
  EXPECT_FALSE(layout.IsParseEnded(1));
}

}  // namespace

namespace {

// Every text node whose text contains needle.
std::vector<Placed> Containing(const Laid& run, const std::wstring& needle) {
  // Looks inside the text, unlike Find, because list markers carry padding spaces in front. It
  // also returns the matches together, so that a test can require exactly one.
  std::vector<Placed> out;
  for (const Placed& p : run.Texts()) {
    if (p.text.find(needle) != std::wstring::npos) out.push_back(p);
  }
  return out;
}

TEST_F(LayoutProcessor, TableColumnsTable) {
  struct Case {
    const char* name;
    const char* chapter;
    const wchar_t* text;
    double x;  // px where the text starts in a 600 px page
  };
  // The expected x is the sum of the widths of the columns before the cell. 30 % of 600 is 180,
  // and three equal columns are 200 each. In the content case the first column takes its share of
  // the weights, 600 x 407.64 / (407.64 + 96), about 485.63. The tolerance of 0.01 px makes this
  // row sensitive to changes in how text is estimated.
  const Case kCases[] = {
      {"30 % and 70 % split 600 px at 180", "table_percent", L"B", 180},
      {"10 % and 2 %: the second column takes the other 90 %", "table_small_percent", L"B", 60},
      {"20 %, none, none: content mode, equal columns", "table_one_percent", L"B", 200},
      {"a width in px has no effect", "table_fixed_width", L"B", 200},
      {"50 characters at 16 px weigh 407.6 px, one at 32 px 96 px", "table_content_estimate",
       L"B", 485.6316},
      {"rowspan 2 in the first column sends the next row's cell to column 1", "table_rowspan",
       L"C", 300},
      {"a colspan shares its weight between its columns", "table_colspan", L"C", 300},
      {"a 150 px cell with 40 px side padding gets 30 px", "table_padding", L"A", 30},
      {"border spacing comes before every column", "table_spacing", L"B", 305},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto run = LayOut(c.chapter, 600, 1000);
    EXPECT_EQ(1, run->pages);
    EXPECT_NEAR(c.x, run->Find(c.text).x, 0.01);
  }
}

TEST_F(LayoutProcessor, TableCellVerticalAlignmentTable) {
  // The last cell's 40 px bottom padding leaves the other cells 40 px of free height.
  struct Case {
    const char* name;
    const wchar_t* text;
    double dy;  // below the text of the padded cell
  };
  // The free height is 40 px, so centring moves a text down by 40 / 2 = 20 and bottom alignment by
  // 40. The padded cell fills the row itself, which makes its text the zero line for the others.
  const Case kCases[] = {
      {"no alignment centres", L"A", 20},
      {"top stays at the top", L"T", 0},
      {"bottom moves down by all of it", L"M", 40},
  };
  auto run = LayOut("table_valign", 600, 1000);
  const Placed ref = run->Find(L"B");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.dy, run->Find(c.text).y - ref.y, 0.01);
  }
}

TEST_F(LayoutProcessor, TablesAcrossPagesSpansAndNesting) {
  // Sixty rows of two and one lines on 300 px pages: rows stay whole, in order, on the page.
  auto run = LayOut("table_long", 600, 300);
  EXPECT_GT(run->pages, 3);
  long page = 1;
  double y = -1;
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    const Placed r = run->Find(L"r" + std::to_wstring(i));
    const Placed s = run->Find(L"s" + std::to_wstring(i));
    const Placed t = run->Find(L"t" + std::to_wstring(i));
    EXPECT_EQ(r.page, s.page);
    EXPECT_EQ(r.page, t.page);
    EXPECT_GT(t.y, s.y);
    EXPECT_LE(t.y, 300);
    // Each row either goes to a later page or stands lower than the row before on the same page.
    // Starting from page 1 and y = -1 lets row 0 pass.
    EXPECT_TRUE(r.page > page || (r.page == page && s.y > y));
    page = r.page;
    y = s.y;
  }

  // A colspan and rowspan far past HTML's limits, and a nested table: everything arrives.
  for (const char* chapter : {"table_huge_colspan", "table_nested"}) {
    SCOPED_TRACE(chapter);
    auto spans = LayOut(chapter, 600, 1000);
    EXPECT_EQ(1, spans->pages);
    std::wstring all;
    for (const Placed& p : spans->Texts()) all += p.text;
    const std::wstring expected =
        std::string(chapter) == "table_nested" ? L"AN1N2B" : L"ABCD";
    std::wstring letters;
    for (wchar_t ch : all) {
      if (!std::iswspace(static_cast<wint_t>(ch))) letters += ch;
    }
    // Both sides are sorted because this part asks whether each cell's text arrives, not in which
    // order the cells are delivered.
    std::wstring sortedGot = letters, sortedWant = expected;
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_TRUE(sortedGot == sortedWant) << std::string(letters.begin(), letters.end());
  }
  // Both rows' second cells stand in column 1,000: the colspan counted as 1,000 columns.
  auto spans = LayOut("table_huge_colspan", 600, 1000);
  // B and D are matched by x alone, which holds only if both rows use the same column positions,
  // however far the first cell of each row claims to span.
  const Placed b = spans->Find(L"B"), d = spans->Find(L"D");
  EXPECT_GT(b.x, 0);
  EXPECT_NEAR(b.x, d.x, 0.01);
}

TEST_F(LayoutProcessor, ListMarkerTextsTable) {
  struct Case {
    const char* name;
    int type;
    long number;
    const wchar_t* marker;
  };
  // Decimal numbers are padded to two places behind one space, so 1 gives two spaces and 12 gives
  // one, while 100 keeps its three digits. A number that the type cannot show yields five spaces,
  // not an empty string. 1994 is spelt M, CM, XC, IV.
  const Case kCases[] = {
      {"disc", 2, 1, L"  \u2022  "},
      {"square", 4, 7, L"  \u25AA  "},
      {"decimal 1 has a leading space", 5, 1, L"  1. "},
      {"decimal 12 has two digits", 5, 12, L" 12. "},
      {"decimal 100 is written in full", 5, 100, L" 100. "},
      {"decimal 12345", 5, 12345, L" 12345. "},
      {"leading zero", 6, 7, L" 07. "},
      {"lower roman 4 is one letter", 7, 4, L"  \u2173. "},
      {"lower roman 11 is spelt", 7, 11, L"  \u2179\u2170. "},
      {"lower roman 49", 7, 49, L"  \u2179\u217C\u2170\u2179. "},
      {"upper roman 12 is one letter", 8, 12, L"  \u216B. "},
      {"upper roman 13 is spelt XIII", 8, 13, L"  \u2169\u2160\u2160\u2160. "},
      {"upper roman 1994", 8, 1994,
       L"  \u216F\u216D\u216F\u2169\u216D\u2160\u2164. "},
      {"lower greek 2", 9, 2, L"  \u03B2. "},
      // Final sigma is no numeral: rho, sigma, then on to omega at 24.
      {"lower greek 17 is rho", 9, 17, L"  \u03C1. "},
      {"lower greek 18 is sigma", 9, 18, L"  \u03C3. "},
      {"lower greek 24 is omega", 9, 24, L"  \u03C9. "},
      // Past omega the letters start again, two to a marker, as in other readers.
      {"lower greek 25", 9, 25, L" \u03B1\u03B1. "},
      {"lower greek 26", 9, 26, L" \u03B1\u03B2. "},
      {"lower greek 49", 9, 49, L" \u03B2\u03B1. "},
      {"lower greek 600 is omega omega", 9, 600, L" \u03C9\u03C9. "},
      {"lower greek 601 takes three", 9, 601, L" \u03B1\u03B1\u03B1. "},
      {"lower greek 0 shows nothing", 9, 0, L"     "},
      {"lower latin past z shows nothing", 10, 27, L"     "},
      {"none", 1, 3, L"     "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CUnicodeString text;
    // A static call, so the texts are tested without a layout, a chapter or a font.
    CEKLayoutProcessor::GetListIndexChar(text, c.type, c.number);
    EXPECT_TRUE(std::wstring(c.marker) == std::wstring(text.GetBuffer(), text.Length()));
  }
}

TEST_F(LayoutProcessor, ListMarkersInLaidOutLists) {
  struct Case {
    const char* name;
    const char* chapter;
    const wchar_t* marker;
  };
  // The leading space in some markers keeps longer numbers out: " 9." does not match inside "19.",
  // and the numeral for 11 is not found at the end of the one for 21. The count of one below
  // relies on that.
  const Case kCases[] = {
      {"decimal item 9", "ol_decimal", L" 9."},
      {"decimal item 100", "ol_decimal", L"100."},
      {"decimal item 120", "ol_decimal", L"120."},
      {"lower roman item 11", "ol_lower_roman", L" \u2179\u2170."},
      {"upper roman item 13", "ol_upper_roman", L" \u2169\u2160\u2160\u2160."},
      {"upper roman item 120", "ol_upper_roman", L"\u216D\u2169\u2169."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto run = LayOut(c.chapter, 600, 1000);
    const std::vector<Placed> found = Containing(*run, c.marker);
    ASSERT_EQ(1u, found.size());
    // Outside: in the list's left margin, on the line of its item.
    EXPECT_LT(found[0].x, 40);
  }

  // A chapter that ends inside an empty item still open places the item's marker too.
  for (const char* chapter : {"ol_cut", "ol_mismatched"}) {
    SCOPED_TRACE(chapter);
    auto run = LayOut(chapter, 600, 1000);
    const std::vector<Placed> found = Containing(*run, L"1.");
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(1, found[0].page);
    EXPECT_LT(found[0].x, 40);
  }

  // Inside: the reduced bullet starts the item's first line, before the item's text.
  auto inside = LayOut("ul_inside", 600, 1000);
  const auto bullets = Containing(*inside, L"\u2022");
  ASSERT_EQ(3u, bullets.size());
  const Placed item = inside->Find(L"i1");
  // The lower bound is the 40 px edge at which the list's content begins. An outside marker would
  // fall left of it, as the cases above require.
  EXPECT_GE(bullets[0].x, 40 - 0.01);
  EXPECT_LT(bullets[0].x, item.x);
  const __EKTEXTNODEDATA* bullet = nullptr;
  const __EKTEXTNODEDATA* text = nullptr;
  // The nodes are walked again because Placed does not keep the font size. The first bullet and
  // the first text starting with "i1" are kept, and later ones are passed over.
  for (const CEKLayoutRecorder::Node& n : inside->recorder->Nodes()) {
    if (n.node->kind != 0) continue;
    const auto* t = static_cast<const __EKTEXTNODEDATA*>(n.node->data);
    const std::wstring s(t->text, static_cast<size_t>(t->count));
    if (!bullet && s.find(L'\u2022') != std::wstring::npos) bullet = t;
    if (!text && s.compare(0, 2, L"i1") == 0) text = t;
  }
  ASSERT_TRUE(bullet && text);
  // The bullet is drawn at the text's size divided by 1.44, so a text of size 14.4 would get a
  // bullet of size 10.
  EXPECT_NEAR(text->fontSize / 1.44, bullet->fontSize, 0.01);
}

TEST_F(LayoutProcessor, ImageSizesTable) {
  struct Case {
    const char* name;
    const char* chapter;
    double pageW, pageH;
    double w, h;  // px of the image node
  };
  // The image is 600 x 400. Width 300 gives a height of 300 x 400 / 600 = 200. Where just 150 px
  // of height are available, the width shrinks with it to 300 x 150 / 200 = 225. With both sizes
  // given the proportions are not kept, as 50 x 70 shows. The oversized images are square after
  // capping, so they fit as squares into the smaller page side.
  const Case kCases[] = {
      {"600 x 400 with width 300 gets 300 x 200", "img_width", 600, 1000, 300, 200},
      {"and in 1000 x 150 available 225 x 150", "img_width", 1000, 150, 225, 150},
      {"no size: its pixels", "img_none", 1000, 1000, 600, 400},
      {"no size, narrower page: fitted proportionally", "img_none", 300, 1000, 300, 200},
      {"both sizes: as given", "img_both", 600, 1000, 50, 70},
      {"a header claiming 100,000 px a side, fitted to the page", "img_huge", 500, 1000, 500,
       500},
      {"a height of 1e17 px over capped pixels, fitted to the page", "img_huge_height", 500,
       1000, 500, 500},
      {"and on a page 20,000 px wide", "img_huge_height", 20000, 1000, 1000, 1000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto run = LayOut(c.chapter, c.pageW, c.pageH);
    const double k = run->dpi / kMmPerInch;
    const __EKIMAGENODEDATA* image = nullptr;
    // The last image node wins, so these chapters are expected to hold one image.
    for (const CEKLayoutRecorder::Node& n : run->recorder->Nodes()) {
      if (n.node->kind == 1) image = static_cast<const __EKIMAGENODEDATA*>(n.node->data);
    }
    ASSERT_TRUE(image);
    EXPECT_NEAR(c.w, image->width * k, 0.01);
    EXPECT_NEAR(c.h, image->height * k, 0.01);
  }

  // The claimed size itself is never taken: the setting caps each side.
  struct CapCase {
    const char* name;
    long cap;
    long side;
  };
  const CapCase kCaps[] = {
      {"the default cap", 16384, 16384},
      {"a smaller cap", 1000, 1000},
  };
  // The page would hide the cap, because a fitted image is 500 px wide with either setting. The
  // size is therefore asked for directly from GetImageSize, using the image information of the
  // parsed piece. The result stays at the cap even though 500 x 1000 is passed along.
  for (const CapCase& c : kCaps) {
    SCOPED_TRACE(c.name);
    auto run = LayOut("img_huge", 500, 1000, 96, false, false,
                      [&](__EKLAYOUTPARAM& p) { p.maxImagePixels = c.cap; });
    const __EKHTMLPIECEIMAGEINFO* info = nullptr;
    for (const std::unique_ptr<__EKHTMLPIECE>& p : Data(run->chapter)->pieces) {
      if (p->type == EK_PIECE_IMAGE && p->Content()) info = p->Content()->image.get();
    }
    ASSERT_TRUE(info);
    long w = 0, h = 0;
    bool natural = false;
    ASSERT_TRUE(run->layout->GetImageSize(info, nullptr, w, h, natural, 500, 1000));
    // Reports that the size came from the image's own pixels.
    EXPECT_TRUE(natural);
    EXPECT_EQ(c.side, w);
    EXPECT_EQ(c.side, h);
  }
}

TEST_F(LayoutProcessor, GraphViewBoxTransformTable) {
  struct Case {
    const char* name;
    bool viewBox;
    long alignX, alignY;
    bool slice;
    double scale, dx, dy;
  };
  // View box 0 0 100 50 into a 200 x 200 box at (10, 20).
  const Case kCases[] = {
      {"meet, centred", true, 2, 2, false, 2, 10, 70},
      {"meet, min", true, 1, 1, false, 2, 10, 20},
      {"meet, max", true, 3, 3, false, 2, 10, 120},
      {"none keeps the centre", true, 0, 0, false, 2, 10, 70},
      {"slice, centred", true, 2, 2, true, 4, -90, 20},
      {"slice, min", true, 1, 1, true, 4, 10, 20},
      {"slice, max", true, 3, 3, true, 4, -190, 20},
      {"no view box: meet scale, offsets untouched", false, 0, 0, false, 2, -1, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __EKGRAPHCONTENT graph;
    graph.drawBox = __DK_BOX{0, 0, 100, 50};
    if (c.viewBox) {
      graph.viewBox.reset(new __EKGRAPHVIEWBOX);
      graph.viewBox->box = graph.drawBox;
      graph.viewBox->alignX = c.alignX;
      graph.viewBox->alignY = c.alignY;
      graph.viewBox->slice = c.slice;
    }
    // The offsets start at -1 so that the row without a view box can show that they are left as
    // they were. The caller must have set them in that case.
    double scale = 0, dx = -1, dy = -1;
    CEKLayoutProcessor::CalculateGraphTransForm(&graph, __DK_BOX{10, 20, 210, 220}, scale, dx, dy);
    EXPECT_DOUBLE_EQ(c.scale, scale);
    EXPECT_DOUBLE_EQ(c.dx, dx);
    EXPECT_DOUBLE_EQ(c.dy, dy);
  }
}

TEST_F(LayoutProcessor, BorderLineInfoTable) {
  struct Case {
    const char* name;
    int widthKind;
    __EKCSSDVALUE width;
    int lineStyle;
    int style;
    double px;
  };
  // Width kinds 2, 3 and 4 are the keywords with fixed widths of 1, 1.5 and 2 px, and kind 1 takes
  // the given length. 1 em at 10 pt is 10 / 72 x 96, about 13.33 px. Several line styles share a
  // drawing style: groove and solid both give 1. Hidden gives style 0 but keeps its width, so
  // callers must look at the style and not at the width to see whether something is drawn.
  const Case kCases[] = {
      {"medium groove", 3, {}, 7, 1, 1.5},
      {"thin dotted", 2, {}, 3, 2, 1.0},
      {"thick double", 4, {}, 6, 4, 2.0},
      {"3 px dashed", 1, {EK_UNIT_PX, 3}, 4, 3, 3.0},
      {"1 em solid at the 10 pt default", 1, {EK_UNIT_EM, 1}, 5, 1, 10.0 / 72 * 96},
      {"hidden draws nothing", 3, {}, 2, 0, 1.5},
  };
  CEKLayoutRecorder recorder(nullptr, 96);
  CEKBaseBook book;
  __EKLAYOUTPARAMFORBOOK params;
  params.baseBook = &book;
  params.callback = &recorder;
  // Nothing is laid out here, so there is no element whose font size an em could refer to, and the
  // default size applies.
  CEKLayoutProcessor layout(&params);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __EKCSSBORDERINFO border;
    border.widthKind = c.widthKind;
    border.width = c.width;
    border.lineStyle = c.lineStyle;
    int style = -1;
    double px = -1;
    layout.GetBorderLineInfo(border, style, px);
    EXPECT_EQ(c.style, style);
    EXPECT_NEAR(c.px, px, 1e-9);
  }
}

}  // namespace

namespace {

using PageLines = std::map<unsigned, std::vector<__EKBORDERLINE>>;

// Side flags of a line as "LTRBM" with '-' for each side not drawn.
std::string Sides(const __EKBORDERLINE& l) {
  // Each side has a fixed place in the string, and the tests below rely on it: index 1 is the top
  // and index 3 the bottom.
  std::string s;
  s += l.left ? 'L' : '-';
  s += l.topSide ? 'T' : '-';
  s += l.right ? 'R' : '-';
  s += l.bottomSide ? 'B' : '-';
  s += l.middle ? 'M' : '-';
  return s;
}

TEST_F(LayoutProcessor, BordersAcrossPages) {
  // One look on all four sides over three pages: top on the first, bottom on the last.
  auto run = LayOut("border_pages", 600, 400);
  ASSERT_EQ(3, run->pages);
  const __EKCROSSPAGEGRAPHS* graphs = run->recorder->CrossPageGraphs(run->chapter);
  ASSERT_TRUE(graphs);
  // Collection 0 holds the borders of blocks and collection 1 the lines of inline text. Inside a
  // collection the records are grouped by look first and by page second, so four equal sides make
  // one group.
  ASSERT_EQ(1u, graphs->borders[0].size());
  const PageLines& pages = graphs->borders[0].begin()->second;
  ASSERT_EQ(3u, pages.size());
  // The left and right sides run through on every page, while the top is drawn where the block
  // begins and the bottom where it ends. A page in the middle has neither.
  const char* kExpected[] = {"LTR--", "L-R--", "L-RB-"};
  for (unsigned page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    ASSERT_EQ(1u, pages.at(page).size());
    const __EKBORDERLINE& l = pages.at(page)[0];
    EXPECT_EQ(kExpected[page - 1], Sides(l));
    // The box holds the text of its page.
    for (const Placed& p : run->Texts()) {
      if (p.page != static_cast<long>(page)) continue;
      // The record's top and bottom are in pixels on its own page, so the text positions can be
      // compared with them directly.
      EXPECT_GE(p.y, l.top);
      EXPECT_LE(p.y, l.bottom);
    }
  }
  EXPECT_TRUE(graphs->borders[1].empty());

  // A red top and black other sides: two records on the page.
  auto two = LayOut("border_two_looks", 600, 400);
  const __EKCROSSPAGEGRAPHS* g2 = two->recorder->CrossPageGraphs(two->chapter);
  ASSERT_TRUE(g2);
  // Sides of different looks cannot share a record, so the top stands alone and the other three
  // sides stay together. The list is sorted because the order of the looks is not under test.
  std::vector<std::string> sides;
  for (const auto& look : g2->borders[0]) {
    for (const auto& page : look.second) {
      EXPECT_EQ(1u, page.first);
      for (const __EKBORDERLINE& l : page.second) sides.push_back(Sides(l));
    }
  }
  std::sort(sides.begin(), sides.end());
  EXPECT_EQ((std::vector<std::string>{"-T---", "L-RB-"}), sides);
}

TEST_F(LayoutProcessor, EveryBorderStyleOnThePagesOfItsBlock) {
  auto run = LayOut("border_styles", 600, 400);
  const __EKCROSSPAGEGRAPHS* graphs = run->recorder->CrossPageGraphs(run->chapter);
  ASSERT_TRUE(graphs);
  // Eight styles with otherwise equal blocks give eight looks, one per block, so each group can be
  // traced back to its own text.
  EXPECT_EQ(8u, graphs->borders[0].size());
  for (const auto& look : graphs->borders[0]) {
    SCOPED_TRACE(look.first.lineStyle);
    // The block's pages are those of its text: "dotted 0" .. "dotted 29" and so on.
    static const char* const kNames[] = {"dotted", "dashed", "solid", "double",
                                         "groove", "ridge",  "inset", "outset"};
    // The line styles in this chapter run from 3 to 10 in the order of kNames, so subtracting 3
    // gives the index: 3 is dotted and 10 is outset.
    const std::string name = kNames[look.first.lineStyle - 3];
    const long first = run->Find(Widen(name + " 0")).page;
    const long last = run->Find(Widen(name + " 29")).page;
    // A block whose text begins on page 2 and ends on page 4 must have 4 - 2 + 1 = 3 pages of
    // records, with the top side on the first and the bottom side on the last.
    ASSERT_EQ(static_cast<size_t>(last - first + 1), look.second.size());
    EXPECT_EQ(static_cast<unsigned>(first), look.second.begin()->first);
    EXPECT_EQ("T", Sides(look.second.begin()->second[0]).substr(1, 1));
    EXPECT_EQ("B", Sides(look.second.rbegin()->second[0]).substr(3, 1));
    int style = 0;
    double width = 0;
    run->layout->GetBorderLineInfo(look.first, style, width);
    EXPECT_GT(style, 0);
    EXPECT_NEAR(3, width, 1e-9);
  }
  // Each block's background fills every page it lies on.
  size_t fills = 0;
  // The border and the background of a block are cut at the same page ends. Summed over the
  // chapter there must be as many fills as border records, one of each for every page of every
  // block.
  for (const auto& page : graphs->fills[0]) fills += page.second.size();
  size_t lines = 0;
  for (const auto& look : graphs->borders[0]) lines += look.second.size();
  EXPECT_EQ(lines, fills);

  // Underline and line-through together: one inline record with both lines.
  auto text = LayOut("text_lines", 600, 400);
  const __EKCROSSPAGEGRAPHS* g = text->recorder->CrossPageGraphs(text->chapter);
  ASSERT_TRUE(g);
  ASSERT_EQ(1u, g->borders[1].size());
  // Two separate records here would mean that each line of text was drawn on its own. One record
  // with both flags shows that they are kept together.
  const PageLines& runs = g->borders[1].begin()->second;
  ASSERT_EQ(1u, runs.size());
  ASSERT_EQ(1u, runs.at(1).size());
  EXPECT_EQ("---BM", Sides(runs.at(1)[0]));
  const Placed ul = text->Find(L"UL");
  EXPECT_NEAR(ul.x, runs.at(1)[0].x0, 0.01);
  EXPECT_GT(runs.at(1)[0].x1, ul.x);

  // Bordered cells: one outline per cell on its page.
  auto cells = LayOut("table_borders", 600, 400);
  const __EKCROSSPAGEGRAPHS* gc = cells->recorder->CrossPageGraphs(cells->chapter);
  ASSERT_TRUE(gc);
  ASSERT_EQ(1u, gc->borders[0].size());
  ASSERT_EQ(2u, gc->borders[0].begin()->second.at(1).size());
  // Both outlines begin at x = 0, so the two cells stand in one column, each with its four sides
  // closed.
  for (const __EKBORDERLINE& l : gc->borders[0].begin()->second.at(1)) {
    EXPECT_EQ("LTRB-", Sides(l));
    EXPECT_NEAR(0, l.x0, 0.01);
  }
}

TEST_F(LayoutProcessor, BodyBackgroundFillsEachPageOnceAlsoWhenContinued) {
  auto whole = LayOut("body_background", 600, 300);
  // More than two pages are needed for the stop after page 1 to fall before the end, which the
  // comparison below depends on.
  ASSERT_GT(whole->pages, 2);
  // Stopped after page 1, then finished: the page it stopped on is not filled twice.
  Laid stepped;
  stepped.chapter = whole->chapter;
  stepped.recorder = std::make_unique<CEKLayoutRecorder>(book_.get(), 96);
  stepped.params = whole->params;
  stepped.params.callback = stepped.recorder.get();
  stepped.layout = std::make_unique<CEKLayoutProcessor>(&stepped.params);
  ASSERT_TRUE(stepped.layout->InitBlockProcessor(book_->GetChapterCount()));
  // A result below the full count proves that the layout really stopped halfway; otherwise the
  // second call would have nothing to continue.
  EXPECT_LT(stepped.layout->CalcFixedLayoutData(Data(whole->chapter), whole->chapter, 0, 1, -1),
            whole->pages);
  EXPECT_EQ(whole->pages,
            stepped.layout->CalcFixedLayoutData(nullptr, whole->chapter, 0, 0, -1));
  for (const Laid* run : {whole.get(), &stepped}) {
    const __EKCROSSPAGEGRAPHS* g = run->recorder->CrossPageGraphs(run->chapter);
    ASSERT_TRUE(g);
    // The same checks run on both layouts. One fill per page means that the page on which the
    // stepped run stopped was not filled again on continuing, and that none was skipped.
    ASSERT_EQ(static_cast<size_t>(whole->pages), g->fills[0].size());
    for (const auto& page : g->fills[0]) {
      SCOPED_TRACE(page.first);
      ASSERT_EQ(1u, page.second.size());
      const EKBGFILL& f = page.second[0];
      EXPECT_NEAR(600, f.x1 - f.x0, 0.01);
      EXPECT_NEAR(300, f.bottom - f.top, 0.01);
      EXPECT_EQ((std::vector<int>{EK_COLOR_RGB, 255, 0xff, 0xee, 0xcc}),
                std::vector<int>(f.color, f.color + 5));
    }
    EXPECT_TRUE(g->fills[1].empty());
  }
  // Counting only draws nothing.
  auto counted = LayOut("body_background", 600, 300, 96, false, true);
  const __EKCROSSPAGEGRAPHS* none = counted->recorder->CrossPageGraphs(counted->chapter);
  // A run that only counts may have no collection at all, so a null pointer passes as well as an
  // empty one.
  EXPECT_TRUE(!none || none->fills[0].empty());
}

TEST_F(LayoutProcessor, TextLinesRunLineByLineFromEachPagesFirstCharacter) {
  auto run = LayOut("underline_pages", 600, 300);
  ASSERT_GT(run->pages, 1);
  const __EKCROSSPAGEGRAPHS* g = run->recorder->CrossPageGraphs(run->chapter);
  ASSERT_TRUE(g);
  ASSERT_EQ(1u, g->borders[1].size());
  const PageLines& lines = g->borders[1].begin()->second;
  // Page -> baseline y (px, rounded) -> x of the line's first character.
  std::map<long, std::map<long, double>> starts;
  // The expected underlines are derived from the delivered characters: those with the same rounded
  // y form a line, and the smallest x among them is its start. Rounding puts characters into one
  // line although their y went through millimetres.
  const double k = run->dpi / kMmPerInch;
  for (const CEKLayoutRecorder::Node& n : run->recorder->Nodes()) {
    if (n.node->kind != 0) continue;
    const auto* t = static_cast<const __EKTEXTNODEDATA*>(n.node->data);
    for (int i = 0; i < t->count; ++i) {
      auto& line = starts[n.page];
      const long y = std::lround(t->positions[i].y * k);
      const double x = t->positions[i].x * k;
      line[y] = line.count(y) ? std::min(line[y], x) : x;
    }
  }
  ASSERT_EQ(static_cast<size_t>(run->pages), starts.size());
  for (const auto& page : starts) {
    SCOPED_TRACE(page.first);
    // Asserted before at() is called, which would throw for a page without records.
    ASSERT_TRUE(lines.count(static_cast<unsigned>(page.first)));
    const std::vector<__EKBORDERLINE>& records = lines.at(static_cast<unsigned>(page.first));
    // One underline per line, the page's first line included, each from its first character.
    ASSERT_EQ(page.second.size(), records.size());
    for (const auto& line : page.second) {
      const auto at = std::find_if(records.begin(), records.end(), [&](const __EKBORDERLINE& l) {
        // A record belongs to a line when its box encloses the line's y. The half pixel on either
        // side makes up for the rounding, which can move y by that much.
        return l.top <= line.first + 0.5 && line.first - 0.5 <= l.bottom;
      });
      ASSERT_NE(records.end(), at) << "line at " << line.first;
      EXPECT_EQ("---B-", Sides(*at));
      EXPECT_NEAR(line.second, at->x0, 0.01);
    }
  }
}

}  // namespace

namespace {

// Line y (px, rounded) -> x of its leftmost character.
std::map<long, double> LineStarts(const Laid& run) {
  // The key is y alone, so lines at the same height on different pages would fall together. It is
  // meant for chapters that fit on one page.
  std::map<long, double> out;
  const double k = run.dpi / kMmPerInch;
  for (const CEKLayoutRecorder::Node& n : run.recorder->Nodes()) {
    if (n.node->kind != 0) continue;
    const auto* t = static_cast<const __EKTEXTNODEDATA*>(n.node->data);
    for (int i = 0; i < t->count; ++i) {
      const long y = std::lround(t->positions[i].y * k);
      const double x = t->positions[i].x * k;
      auto it = out.find(y);
      if (it == out.end()) out[y] = x;
      else it->second = std::min(it->second, x);
    }
  }
  return out;
}

TEST_F(LayoutProcessor, FloatsTable) {
  struct Case {
    const char* name;
    const char* chapter;
    double firstX;     // of the first word beside the float
    double belowX;     // of the words below the float
    double floatBottom;  // px below which the text returns to belowX; 0 none
  };
  // The text begins where the float's outer box ends. For the block that is 200 px plus a 5 px
  // margin on each side, 210. For the image it is 110, so 10 px lie beyond its 100 px width. A
  // float on the right leaves the start at 0.
  const Case kCases[] = {
      {"a 200 px left block with a 5 px margin: K = 210", "float_block", 210, 0, 0},
      {"a 100 x 80 left image: text from x0 + 110 until its bottom", "float_image", 110, 0, 80},
      {"a right image keeps the text at x0", "float_image_right", 0, 0, 80},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto run = LayOut(c.chapter, 600, 1000);
    const Placed first = run->Find(L"w0");
    EXPECT_NEAR(c.firstX, first.x, 0.01);
    if (c.floatBottom > 0) {
      // Every line starts beside the float until its bottom, then at x0.
      const std::map<long, double> starts = LineStarts(*run);
      bool below = false;
      for (const auto& line : starts) {
        // Lines between the float's bottom and 20 px further down are not checked. Their y is that
        // of the characters, and such a line may have begun while the float still stood beside it.
        // For the images that is the range from 80 to 100.
        if (line.first > c.floatBottom + 20) {
          below = true;
          EXPECT_NEAR(c.belowX, line.second, 0.01);
        } else if (line.first < c.floatBottom) {
          EXPECT_NEAR(c.firstX, line.second, 0.01);
        }
      }
      // Without this a chapter too short to pass the float would let the loop succeed with nothing
      // checked below it.
      EXPECT_TRUE(below);
    }
  }

  // The right image's lines end before its outer edge.
  auto right = LayOut("float_image_right", 600, 1000);
  const double k = right->dpi / kMmPerInch;
  for (const CEKLayoutRecorder::Node& n : right->recorder->Nodes()) {
    if (n.node->kind != 0) continue;
    const auto* t = static_cast<const __EKTEXTNODEDATA*>(n.node->data);
    for (int i = 0; i < t->count; ++i) {
      // The limit is 600 - 110 = 490. Only characters above y = 60 are looked at, well inside the
      // image's height of 80.
      if (t->positions[i].y * k < 60) { EXPECT_LT(t->positions[i].x * k, 600 - 110); }
    }
  }

  // A right block of three lines: K = 210, so the text beside it, from x0, stays left of 390.
  auto block = LayOut("float_block_right", 600, 1000);
  // F, G and H are the three lines of the float, so the y of H marks its lowest line. The float
  // starts at 600 - 210 = 390.
  const double bottom = block->Find(L"H").y;
  EXPECT_GE(block->Find(L"F").x, 390 - 0.01);
  EXPECT_NEAR(0, block->Find(L"w0").x, 0.01);
  size_t beside = 0;
  for (const CEKLayoutRecorder::Node& n : block->recorder->Nodes()) {
    if (n.node->kind != 0) continue;
    const auto* t = static_cast<const __EKTEXTNODEDATA*>(n.node->data);
    for (int i = 0; i < t->count; ++i) {
      // The float's own letters and the lines below it are passed over. What remains is the text
      // beside the float.
      if (!t->text || t->positions[i].y * k > bottom + 0.01 || std::wcschr(L"FGH", t->text[i]))
        continue;
      ++beside;
      EXPECT_LT(t->positions[i].x * k, 390);
    }
  }
  // Makes sure that the loop above compared at least one character.
  EXPECT_GT(beside, 0u);

  // A floated span stands at the right; the paragraph's text wraps on its left.
  auto span = LayOut("float_span", 600, 1000);
  const Placed note = span->Find(L"note");
  EXPECT_GT(note.x, 300);
  EXPECT_NEAR(0, span->Find(L"w0").x, 0.01);
  EXPECT_LT(span->Find(L"w0").y, note.y + 20);
  const __EKCROSSPAGEGRAPHS* g = span->recorder->CrossPageGraphs(span->chapter);
  ASSERT_TRUE(g);
  EXPECT_FALSE(g->borders[1].empty());

  // A block keeps a float beside it only with two default font sizes of room there.
  struct Room {
    const char* name;
    const char* chapter;
    double x;
    bool below;
  };
  // The two cases lie on either side of the limit. With enough room the text starts at the float's
  // edge, 210. Without it, the float no longer shifts the text, which starts at 195 and lower
  // down.
  const Room kRooms[] = {
      {"35 px beside the float: the text starts at its edge", "float_room", 210, false},
      {"15 px: the float is dropped and the text goes below it", "float_no_room", 195, true},
  };
  for (const Room& c : kRooms) {
    SCOPED_TRACE(c.name);
    auto run = LayOut(c.chapter, 600, 1000);
    const Placed first = run->Find(L"w0");
    EXPECT_NEAR(c.x, first.x, 0.01);
    // Beside the float, the first word is at about the height of the float's text. More than 5 px
    // lower counts as below it.
    EXPECT_EQ(c.below, first.y > run->Find(L"F").y + 5);
  }

  // A floating block of text without a width leaves no room: the text continues below it.
  auto text = LayOut("float_text_block", 600, 1000);
  const std::map<long, double> lines = LineStarts(*text);
  ASSERT_GT(lines.size(), 3u);
  // The last line of the page must be the one holding "after", so the text that follows did not
  // slip up beside the floating block.
  EXPECT_EQ(lines.rbegin()->first, std::lround(text->Find(L"after").y));
  EXPECT_NEAR(0, text->Find(L"after").x, 0.01);
}

}  // namespace

namespace {

TEST_F(LayoutProcessor, GraphSizesFromViewBoxAndStyle) {
  struct Case {
    const char* name;
    const char* chapter;
    size_t count;
    double w, h;  // px of each placed drawing
  };
  const Case kCases[] = {
      {"both sizes given: every fit form is placed at 200 x 200", "svg_fits", 13, 200, 200},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Thirteen drawings of 200 px need 2,600 px, so a page of 3,000 px has room for all of them.
    auto run = LayOut(c.chapter, 600, 3000);
    ASSERT_EQ(c.count, run->recorder->Graphs().size());
    for (const auto& g : run->recorder->Graphs()) {
      EXPECT_NEAR(c.w, g.second.x1 - g.second.x0, 0.01);
      EXPECT_NEAR(c.h, g.second.y1 - g.second.y0, 0.01);
    }
  }
  // One size: the other from the view box's proportions; none: the view box itself.
  auto sizes = LayOut("svg_sizes", 600, 1000);
  ASSERT_EQ(2u, sizes->recorder->Graphs().size());
  const __DK_BOX& a = sizes->recorder->Graphs()[0].second;
  const __DK_BOX& b = sizes->recorder->Graphs()[1].second;
  EXPECT_NEAR(300, a.x1 - a.x0, 0.01);
  EXPECT_NEAR(150, a.y1 - a.y0, 0.01);
  EXPECT_NEAR(100, b.x1 - b.x0, 0.01);
  EXPECT_NEAR(50, b.y1 - b.y0, 0.01);
}

// Every character of the new fixtures arrives once (list markers included), inside the page.
TEST_F(LayoutProcessor, InvariantsOverTablesListsFloatsAndBorders) {
  const char* kChapters[] = {"table_percent", "table_rowspan", "table_colspan", "table_valign",
                             "table_huge_colspan", "table_nested", "table_loose_text",
                             "table_long", "ol_decimal",
                             "ol_lower_roman", "ol_upper_roman", "ul_inside", "ul_outside",
                             "border_pages", "border_styles", "text_lines", "table_borders",
                             "float_block", "float_image", "float_image_right", "float_span",
                             "float_text_block", "float_room", "float_no_room",
                             "float_block_right", "table_content_estimate"};
  for (const char* name : kChapters) {
    // Each chapter runs once on a short page, which forces more breaks, and once on a tall one.
    for (const double h : {300.0, 1000.0}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(h));
      auto run = LayOut(name, 600, h);
      ASSERT_GT(run->pages, 0);
      std::wstring expected, delivered;
      for (const std::unique_ptr<__EKHTMLPIECE>& p : Data(run->chapter)->pieces) {
        // List items are counted too, since their markers are delivered as text nodes and would
        // otherwise appear as surplus characters.
        if ((p->type != EK_PIECE_TEXT && p->type != EK_PIECE_LISTITEM) || !p->Content()) continue;
        for (unsigned i = 0; i < p->Content()->text.Length(); ++i) {
          const wchar_t ch = p->Content()->text.GetAt(i);
          if (!std::iswspace(static_cast<wint_t>(ch))) expected += ch;
        }
      }
      const double k = run->dpi / kMmPerInch;
      for (const CEKLayoutRecorder::Node& n : run->recorder->Nodes()) {
        EXPECT_LE(n.page, run->pages);
        if (n.node->kind != 0) continue;
        const auto* t = static_cast<const __EKTEXTNODEDATA*>(n.node->data);
        for (int i = 0; i < t->count; ++i) {
          if (t->text && !std::iswspace(static_cast<wint_t>(t->text[i]))) delivered += t->text[i];
          EXPECT_GE(t->positions[i].y * k, 0);
          EXPECT_LE(t->positions[i].y * k, h + 0.01);
          EXPECT_GE(t->positions[i].x * k, -0.01);
          EXPECT_LE(t->positions[i].x * k, 600 + 0.01);
        }
      }
      // Sorted, unlike in the test over the generated chapters: floats and table cells need not be
      // delivered in source order. What is checked is that no character is lost or doubled.
      std::sort(expected.begin(), expected.end());
      std::sort(delivered.begin(), delivered.end());
      EXPECT_TRUE(expected == delivered) << expected.size() << " vs " << delivered.size();
      // Page starts strictly increase.
      const __EKFLOWPOSITION* prev = nullptr;
      for (const auto& s : run->Map().pageStarts) {
        if (prev) {
          EXPECT_TRUE(s.second.lMainIndex > prev->lMainIndex ||
                      (s.second.lMainIndex == prev->lMainIndex &&
                       s.second.lSubIndex > prev->lSubIndex));
        }
        prev = &s.second;
      }
    }
  }
}

}  // namespace

namespace {

// The kind decides how the data pointer may be cast: 0 is a text node, and everything else is read
// as an image node. A further kind would need its own branch here.
long NodeId(const __EKDATANODE& node) {
  return node.kind == 0 ? static_cast<const __EKTEXTNODEDATA*>(node.data)->id
                        : static_cast<const __EKIMAGENODEDATA*>(node.data)->id;
}

std::wstring NodeText(const __EKDATANODE& node) {
  // Stands for a picture, so that a case can name the piece holding it by its text.
  if (node.kind != 0) return L"<image>";
  const auto* t = static_cast<const __EKTEXTNODEDATA*>(node.data);
  return t->text ? std::wstring(t->text, static_cast<size_t>(t->count)) : L"";
}

TEST_F(LayoutProcessor, StructurePiecesNameTheNodesOfEachPieceAndPage) {
  // A 300 px page: the forced break before "w" is the only one.
  auto plain = LayOut("ul_structure", 600, 300);
  // With the switch off, which is the default, no pieces are reported and each node carries the id
  // 0.
  EXPECT_TRUE(plain->recorder->Structures().empty());
  for (const CEKLayoutRecorder::Node& n : plain->recorder->Nodes())
    EXPECT_EQ(0, n.node->structureId);

  // The switch is set in prepare, after the processor was built. It still takes effect because the
  // processor works on the run's params and not on an earlier copy of this value.
  auto run = LayOut("ul_structure", 600, 300, 96, false, false, {},
                    [](Laid& r) { r.params.structure = true; });
  ASSERT_EQ(2, run->pages);
  const std::vector<const __EKSTRUCTUREPIECE*>& pieces = run->recorder->Structures();
  ASSERT_FALSE(pieces.empty());
  ASSERT_EQ(pieces.size(), run->Map().structurePieces.size());
  std::map<long, const __EKSTRUCTUREPIECE*> byId;
  // emplace refuses an id that is already there, so this also proves that the ids are unique.
  for (const __EKSTRUCTUREPIECE* p : pieces) EXPECT_TRUE(byId.emplace(p->id, p).second);
  // Every node belongs to exactly the piece it names, on that piece's page, in delivery order.
  std::map<long, std::vector<long>> named;
  std::map<long, std::wstring> textOf;  // piece id -> its nodes' text
  for (const CEKLayoutRecorder::Node& n : run->recorder->Nodes()) {
    SCOPED_TRACE(NodeId(*n.node));
    auto found = byId.find(n.node->structureId);
    ASSERT_NE(byId.end(), found);
    EXPECT_EQ(n.page, found->second->page);
    named[n.node->structureId].push_back(NodeId(*n.node));
    textOf[n.node->structureId] += NodeText(*n.node);
  }
  // The comparison covers order as well as content. For a piece without nodes, such as a br, named
  // yields an empty list, which its own list has to match.
  for (const __EKSTRUCTUREPIECE* p : pieces) EXPECT_EQ(named[p->id], p->nodeIds);

  struct Case {
    const char* name;
    const wchar_t* text;  // of the piece's nodes
    long page;
    bool newParagraph;
    int breakMark;
  };
  const Case kCases[] = {
      {"the first paragraph", L"one", 1, true, 0},
      {"the next one", L"two ", 1, true, 0},
      {"a picture inside it", L"<image>", 1, false, 0},
      {"the text after the picture", L"three", 1, false, 0},
      {"a br shows nothing but marks a break", L"", 1, false, 1},
      {"the paragraph after the list's last item", L"z", 1, true, 1},
      {"after a forced break, on the next page", L"w", 2, true, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const __EKSTRUCTUREPIECE* piece = nullptr;
    for (const __EKSTRUCTUREPIECE* p : pieces) {
      // The first piece with this text is taken, in the order of delivery. The empty text of the
      // br row therefore finds the first piece that shows nothing.
      if (textOf[p->id] == c.text) {
        piece = p;
        break;
      }
    }
    ASSERT_NE(nullptr, piece);
    EXPECT_EQ(c.page, piece->page);
    EXPECT_EQ(c.newParagraph, piece->newParagraph);
    EXPECT_EQ(c.breakMark, piece->breakMark);
  }

  // Released with all, the chapter drops its pieces.
  run->layout->ReleaseChapter(run->chapter, true);
  // The map is still read after the release, so the processor has to keep the object itself and
  // empty it.
  EXPECT_TRUE(run->Map().structurePieces.empty());
}

// Every line and fill of a layer, page by page, as comparable text.
std::vector<std::string> Flat(const __EKCROSSPAGEGRAPHS& g, int layer) {
  std::vector<std::string> out;
  // snprintf cuts off what does not fit, so a long record is shortened and does not run past the
  // buffer.
  char line[200];
  for (const auto& look : g.borders[layer])
    for (const auto& page : look.second)
      for (const __EKBORDERLINE& l : page.second) {
        // Coordinates go in with two decimals, so differences below that do not count. Of the
        // look, the line style and the width kind are written; two borders that differ only in
        // other parts of their look give the same text.
        std::snprintf(line, sizeof line, "border %d %d page %u %.2f %.2f %.2f %.2f %s",
                      look.first.lineStyle, look.first.widthKind, page.first, l.x0, l.top, l.x1,
                      l.bottom, Sides(l).c_str());
        out.push_back(line);
      }
  for (const auto& page : g.fills[layer])
    for (const EKBGFILL& f : page.second) {
      std::snprintf(line, sizeof line, "fill page %u %.2f %.2f %.2f %.2f %d %d %d %d", page.first,
                    f.x0, f.top, f.x1, f.bottom, f.color[0], f.color[2], f.color[3], f.color[4]);
      out.push_back(line);
    }
  return out;
}

TEST_F(LayoutProcessor, AConverterIsHandedTheChaptersBordersAndFillsAtItsEnd) {
  struct Case {
    const char* chapter;
    int layer;  // of the collection that must not be empty
  };
  // The layer is one in which the chapter is known to draw something. Otherwise two empty
  // collections would compare equal and prove nothing.
  const Case kCases[] = {
      {"border_pages", __EKCROSSPAGEGRAPHS::kBlockLayer},
      {"underline_pages", __EKCROSSPAGEGRAPHS::kInlineLayer},
      {"body_background", __EKCROSSPAGEGRAPHS::kBlockLayer},
  };
  // Passed as prepare, because the recorder must answer as a converter before the layout of the
  // chapter starts.
  auto converter = [](Laid& r) { r.recorder->SetConverter(true); };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.chapter);
    // The reader keeps chapter collections and is handed nothing.
    auto reader = LayOut(c.chapter, 600, 400);
    // Points into the reader's recorder, so the reader run has to live until the comparisons below
    // are done.
    const __EKCROSSPAGEGRAPHS* drawn = reader->recorder->CrossPageGraphs(reader->chapter);
    ASSERT_NE(nullptr, drawn);
    ASSERT_FALSE(Flat(*drawn, c.layer).empty());
    EXPECT_TRUE(reader->recorder->HandedGraphs().empty());

    auto run = LayOut(c.chapter, 600, 400, 96, false, false, {}, converter);
    EXPECT_EQ(reader->pages, run->pages);
    // The same drawing goes one of two ways: into the chapter's collection for a reader, or to the
    // host in two deliveries for a converter, with nothing kept behind.
    EXPECT_EQ(nullptr, run->recorder->CrossPageGraphs(run->chapter));
    const std::vector<CEKLayoutRecorder::Handed>& handed = run->recorder->HandedGraphs();
    ASSERT_EQ(2u, handed.size());
    // The inline layer as layer 1, then the block layer as layer 3: what the reader drew.
    const int kLayers[] = {__EKCROSSPAGEGRAPHS::kInlineLayer, __EKCROSSPAGEGRAPHS::kBlockLayer};
    const int kHostLayers[] = {1, 3};
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(run->chapter, handed[i].chapter);
      EXPECT_EQ(kHostLayers[i], handed[i].layer);
      // A handed collection carries its records in slot 0, whichever layer it stands for. The
      // reader's own layer is therefore compared with slot 0 on the other side.
      EXPECT_EQ(Flat(*drawn, kLayers[i]), Flat(*handed[i].graphs, 0));
    }

    // Counting pages only draws nothing and hands nothing over.
    auto counted = LayOut(c.chapter, 600, 400, 96, false, true, {}, converter);
    EXPECT_EQ(reader->pages, counted->pages);
    EXPECT_TRUE(counted->recorder->HandedGraphs().empty());
  }
}

}  // namespace
