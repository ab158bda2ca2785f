// The chapter layout over generated chapters (make_layout_fixtures.py), through the real HTML
// block processor and system fonts: margins, breaks and merging by table, invariants over
// generated text at several page sizes, and the position queries.
#include "engine/epub/CEKLayoutProcessor.h"

#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKLayoutRecorder.h"
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using epub_test::Widen;

constexpr double kMmPerInch = 25.4;

struct Placed {
  long page = 0;
  std::wstring text;
  double x = 0, y = 0;  // px, of the first character
};

// One chapter laid out through a recorder.
struct Laid {
  std::unique_ptr<CEKLayoutRecorder> recorder;
  __EKLAYOUTPARAMFORBOOK params;
  std::unique_ptr<CEKLayoutProcessor> layout;
  long chapter = 0;
  long pages = 0;
  unsigned dpi = 96;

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
    for (const Placed& p : Texts()) {
      if (p.text.compare(0, text.size(), text) == 0) return p;
    }
    ADD_FAILURE() << "no text node starts with the text";
    return Placed();
  }
  const __EKPIECEPAGEMAPDATA& Map() const { return *layout->GetPageMap(chapter); }
};

class LayoutProcessor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(CEKBaseBook::Init());
    dir_ = epub_test::FixtureDir("make_layout_fixtures.py");
    work_ = std::make_unique<qx::test::TempDir>();
    book_ = std::make_unique<CEKBaseBook>(Widen(*dir_ / "layout.epub").c_str(),
                                          Widen(work_->path()).c_str());
    ASSERT_EQ(0, book_->ParseBasicInfo());
  }
  static void TearDownTestSuite() {
    book_.reset();
    work_.reset();
    dir_.reset();
  }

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
  static std::unique_ptr<Laid> LayOut(const std::string& name, double w, double h,
                                     unsigned dpi = 96, bool merge = false,
                                     bool measureOnly = false,
                                     const std::function<void(__EKLAYOUTPARAM&)>& tweak = {}) {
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
    run->params.param.portraitBox = __DK_BOX{0, 0, w * kMmPerInch / dpi, h * kMmPerInch / dpi};
    run->params.param.dpi = dpi;
    run->params.param.hyphenation = 0;
    run->params.paragraphStyle.mergeParagraphs = merge;
    if (tweak) tweak(run->params.param);
    run->layout = std::make_unique<CEKLayoutProcessor>(&run->params);
    EXPECT_TRUE(run->layout->InitBlockProcessor(book_->GetChapterCount()));
    run->layout->SetMeasureOnly(measureOnly);
    run->pages = run->layout->CalcFixedLayoutData(Data(run->chapter), run->chapter, 0, 0, -1);
    return run;
  }

  static __EKHTMLPAGEDATA* Data(long chapter) {
    return book_->chapters[static_cast<size_t>(chapter - 1)]->pageData;
  }

  static inline std::unique_ptr<qx::test::TempDir> dir_;
  static inline std::unique_ptr<qx::test::TempDir> work_;
  static inline std::unique_ptr<CEKBaseBook> book_;
};

TEST_F(LayoutProcessor, MarginsBreaksAndMergingTable) {
  struct Case {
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
    const double h = std::string(c.chapter) == "huge_margin" ? 600 : 1000;
    auto run = LayOut(c.chapter, 600, h, 96, c.merge);
    auto ref = LayOut(c.refChapter, 600, h, 96, c.merge);
    EXPECT_EQ(c.pages, run->pages);
    const Placed got = run->Find(c.text);
    EXPECT_EQ(c.page, got.page);
    EXPECT_NEAR(c.dy, got.y - ref->Find(c.refText).y, 0.01);
  }

  // Without a comma the texts stay apart, one line below the other.
  auto apart = LayOut("full_stop", 600, 1000, 96, true);
  EXPECT_GT(apart->Find(L"two").y - apart->Find(L"one.").y, 5);
}

TEST_F(LayoutProcessor, PercentWidthInACentredParent) {
  auto run = LayOut("centred", 600, 1000);
  // The 400 px parent keeps the left edge; 50 % of it centred spans 100 to 300.
  EXPECT_NEAR(100, run->Find(L"X").x, 0.01);
}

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
      EXPECT_TRUE(n.page != 2 || n.node->kind == c.kind);
    }
    EXPECT_EQ(1u, pages.size());
    EXPECT_EQ(1, run->Find(L"A").page);
    EXPECT_EQ(3, run->Find(L"B").page);
    EXPECT_EQ(3, run->pages);
  }
}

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
    auto run = LayOut("body_margin", 600, 1000, 96, false, false, [&](__EKLAYOUTPARAM& p) {
      p.bodyMarginMode = c.mode;
      p.portraitMargin.left = p.portraitMargin.right = 10 * kMmPerInch / 96;
    });
    EXPECT_NEAR(c.left, run->Find(L"A").x, 0.01);
  }
}

// Invariants over generated chapters of mixed Latin and Chinese text.
TEST_F(LayoutProcessor, InvariantsOverGeneratedChapters) {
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
        for (const auto& s : map.pageStarts) {
          EXPECT_LE(s.first, run->pages);
          if (prev) {
            EXPECT_TRUE(s.second.lMainIndex > prev->lMainIndex ||
                        (s.second.lMainIndex == prev->lMainIndex &&
                         s.second.lSubIndex > prev->lSubIndex));
          }
          prev = &s.second;
        }
        EXPECT_EQ(static_cast<size_t>(run->pages), map.pageStarts.size());

        // Every text character arrives once, in order; no line ends outside the page.
        std::wstring expected, delivered;
        for (const __EKHTMLPIECE* p : Data(run->chapter)->pieces) {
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
          for (int i = 0; i < t->count; ++i) {
            if (t->text && !std::iswspace(static_cast<wint_t>(t->text[i]))) delivered += t->text[i];
            EXPECT_GE(t->positions[i].y * k, 0);
            EXPECT_LE(t->positions[i].y * k, size[1] + 0.01);
            EXPECT_GE(t->positions[i].x * k, -0.01);
            EXPECT_LE(t->positions[i].x * k, size[0] + 0.01);
          }
          EXPECT_LE(n.page, run->pages);
        }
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
        if (run->pages > 2) {
          EXPECT_FALSE(stepped->layout->IsParseEnded(run->chapter));
          EXPECT_TRUE(stepped->layout->IsParseStarted(run->chapter));
        }
        EXPECT_EQ(run->pages,
                  stepped->layout->CalcFixedLayoutData(nullptr, run->chapter, 0, 0, -1));
        EXPECT_EQ(run->pages,
                  stepped->layout->CalcFixedLayoutData(nullptr, run->chapter, 0, 0, -1));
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
  __EKHTMLPAGEDATA data;
  for (const wchar_t* text : {L"aaaaa", L"bbbbbbbbbb", L"ccccc"}) {
    auto* piece = new __EKHTMLPIECE;
    piece->type = EK_PIECE_TEXT;
    piece->elementIndex = static_cast<long>(data.pieces.size());
    auto* content = new __EKHTMLCONTENT;
    content->text = text;
    piece->content = content;
    data.pieces.push_back(piece);
  }
  CEKLayoutRecorder recorder(nullptr, 96);
  CEKBaseBook book;
  __EKLAYOUTPARAMFORBOOK params;
  params.baseBook = &book;
  params.callback = &recorder;
  params.param.hyphenation = 0;
  CEKLayoutProcessor layout(&params);
  ASSERT_TRUE(layout.InitBlockProcessor(2));
  ASSERT_EQ(1, layout.CalcFixedLayoutData(&data, 1, 0, 0, -1));
  ASSERT_EQ((std::vector<long long>{5, 15, 20}), layout.GetPageMap(1)->pieceWeights);

  struct FlowCase {
    const char* name;
    double percent;
    long piece, offset;
  };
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
    EXPECT_DOUBLE_EQ(std::floor(20 * c.percent) / 20, percent);
  }

  struct CodeCase {
    const char* name;
    long chapter;
    long piece;
    long code;
    double percent;
  };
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
  EXPECT_EQ(0, flow.lMainIndex);
  flow.lMainIndex = 2;
  flow.lSubIndex = 3;
  ASSERT_EQ(EKR_OK, layout.GetFixedPosition(1, flow, fixed));
  EXPECT_EQ(1, fixed.page);
  EXPECT_EQ(EKR_LAYOUT_NOCHAPTER, layout.GetFlowPosition(5, 0.5, flow));

  layout.ReleaseChapter(1, true);
  EXPECT_EQ(EKR_LAYOUT_NOMAP, layout.GetFlowPosition(1, 0.5, flow));
  EXPECT_FALSE(layout.IsParseEnded(1));
}

}  // namespace
