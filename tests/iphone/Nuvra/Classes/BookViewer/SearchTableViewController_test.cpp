// In-book search over generated books: every hit in book order, the match coloured, and a
// chosen hit moving the book there and marking it, in books of every kind.
#include "iphone/Nuvra/Classes/BookViewer/SearchTableViewController.h"
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageView.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"
#include "NuvraKit/Source/Scene/DocView/Selection/QXKSearchResultView.h"
#include "NuvraKit/Source/Scene/QXKScene.h"

#include <functional>

#include "platform/ui/renderer.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/TXT/txttest.h"
#include "tests/iphone/Nuvra/Classes/BookViewer/readertest.h"

namespace reader_test {
namespace {

using namespace qx::ui;

// "zebra" three times on page 2 and once on page 5.
qx::testpdf::Doc ZebraBook() {
  qx::testpdf::Doc d = Book(6);
  for (double y : {300.0, 400.0, 500.0}) d.pages[1].words.push_back({"zebra", 72, y, 24});
  d.pages[4].words.push_back({"zebra", 200, 600, 24});
  return d;
}

class SearchTest : public ReaderTest {
 protected:
  ReadingViewController* OpenZebra() {
    std::string path = dir_ / "zebra.pdf";
    EXPECT_TRUE(qx::testpdf::Write(path, ZebraBook()));
    return Open(path, 9);
  }
  SearchTableViewController* Shown() {
    auto* nav = dynamic_cast<NavigationController*>(Presented());
    return nav ? dynamic_cast<SearchTableViewController*>(nav->topViewController()) : nullptr;
  }
  ViewController* Presented() {
    ViewController* root = window_ ? window_->rootViewController() : nullptr;
    return root ? root->presentedViewController() : nullptr;
  }
  void ShowList(const QXKArray& hits) {
    auto list = std::make_shared<SearchTableViewController>();
    list->setDatas(hits);
    list->setDelegate(reader_.get());
    reader_->presentViewController(std::make_shared<NavigationController>(list), false);
    Advance(1);
  }
};

long long Page(const QXKDictionary& d) {
  auto it = d.find("page");
  return it == d.end() ? -1 : it->second.integer();
}

TEST_F(SearchTest, EveryHitInBookOrder) {
  ReadingViewController* r = OpenZebra();
  ASSERT_NE(nullptr, r->scene());
  QXKArray hits = SearchTableViewController::searchBook(*r->scene(), "zebra");
  ASSERT_EQ(4u, hits.size());
  std::vector<long long> pages;
  for (const QXKDictionary& h : hits) pages.push_back(Page(h));
  EXPECT_EQ((std::vector<long long>{2, 2, 2, 5}), pages);
  EXPECT_TRUE(SearchTableViewController::searchBook(*r->scene(), "").empty());
  EXPECT_TRUE(SearchTableViewController::searchBook(*r->scene(), "okapi").empty());

  ShowList(hits);
  SearchTableViewController* list = Shown();
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(4, list->tableView()->numberOfRowsInSection(0));
  auto* cell = list->tableView()->cellForRowAtIndexPath(IndexPath::forRow(3, 0));
  ASSERT_NE(nullptr, cell);
  auto* label = dynamic_cast<SearchResultLabel*>(cell->contentView()->viewWithTag(1));
  ASSERT_NE(nullptr, label);
  const std::string text = label->text();
  ASSERT_NE(std::string::npos, text.find("zebra"));
  EXPECT_EQ(5, label->matchLength());
  EXPECT_FALSE(label->matchRects().empty());
  ImagePtr img = RenderView(*window_, 1);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "book_search_results.png");
}

TEST_F(SearchTest, MatchBoxes) {
  struct Case {
    const char* name;
    const char* text;
    long long begin, length;
    size_t boxes;
    bool fromStart;
  };
  const Case kCases[] = {
      {"match at the first character", "zebra crossing", 0, 5, 1, true},
      {"inside", "a zebra here", 2, 5, 1, false},
      {"past the end", "short", 10, 3, 0, false},
      {"no length", "zebra", 0, 0, 0, false},
      {"negative start", "zebra", -2, 4, 1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SearchResultLabel label(Rect(0, 0, 280, 80));
    label.setNumberOfLines(0);
    label.setText(c.text);
    label.setMatch(c.begin, c.length);
    std::vector<Rect> rects = label.matchRects();
    ASSERT_EQ(c.boxes, rects.size());
    if (!rects.empty()) {
      EXPECT_EQ(c.fromStart, rects[0].x() == 0);
    }
  }
}

// Each row keeps its height: the context is cut around the match, with "…" where it was cut,
// to the lines the row holds, and the first row lies below the bar.
TEST_F(SearchTest, ContextsFitTheirRowsAroundTheMatch) {
  OpenZebra();
  const std::string longJa =
      "古い町の道を歩く。朝の光が波を照らし、人々は港で仕事を始める。小さな舟が遠くへ進む。"
      "夜の空に星が輝く。雨の日は本を読む。子供たちは川で遊ぶ。";
  const std::string match = "波を照らし";
  const long long at = 13;  // characters before the match
  struct Case {
    const char* name;
    std::string text;
    long long begin, length;
    bool head, tail;  // cut at the start, at the end
  };
  const Case kCases[] = {
      {"long, match inside", longJa + longJa, 70 + at, 5, true, true},
      {"long, match early", longJa, at, 5, false, true},
      {"long, match first", longJa.substr(39), 0, 5, false, true},
      {"kit's marks kept as a cut", "..." + longJa + "...", at + 3, 5, true, true},
      {"short stays whole", "朝の光が波を照らし。", 4, 5, false, false},
      {"latin words", "the quick brown fox jumps over the lazy dog and the quick brown fox "
                      "jumps over the lazy dog again and again until the day ends zebra "
                      "crossing the long road home at night under the stars",
       127, 5, true, true},
  };
  QXKArray rows;
  for (const Case& c : kCases) {
    QXKDictionary hit;
    hit["contentText"] = c.text;
    hit["matchbegin"] = c.begin;
    hit["matchlength"] = c.length;
    rows.push_back(hit);
  }
  ShowList(rows);
  SearchTableViewController* list = Shown();
  ASSERT_NE(nullptr, list);
  TableView* table = list->tableView();
  const Rect bar = Presented()->view()->convertRectTo(
      dynamic_cast<NavigationController*>(Presented())->navigationBar()->frame(), nullptr);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    table->scrollToRowAtIndexPath(IndexPath::forRow(static_cast<int>(i), 0), TableViewScrollPosition::None, false);
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(static_cast<int>(i), 0));
    ASSERT_NE(nullptr, cell);
    auto* label = dynamic_cast<SearchResultLabel*>(cell->contentView()->viewWithTag(1));
    ASSERT_NE(nullptr, label);
    const TextLayout laid = label->layoutForBounds();
    EXPECT_FALSE(laid.truncated);
    EXPECT_LE(laid.height, SearchTableViewController::kRowHeight);
    EXPECT_LE(label->frame().maxY(), cell->contentView()->bounds().height());
    const std::string shown = label->text();
    EXPECT_EQ(c.head, shown.rfind("…", 0) == 0) << shown;
    EXPECT_EQ(c.tail, shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "…") == 0) << shown;
    EXPECT_EQ(std::string::npos, shown.find("...")) << shown;
    // The coloured range is still the match.
    std::vector<std::string> cps;
    for (size_t k = 0; k < shown.size();) {
      size_t j = k + 1;
      while (j < shown.size() && (static_cast<unsigned char>(shown[j]) & 0xC0) == 0x80) ++j;
      cps.push_back(shown.substr(k, j - k));
      k = j;
    }
    ASSERT_LE(label->matchBegin() + label->matchLength(), static_cast<long long>(cps.size()));
    std::string coloured;
    for (long long k = label->matchBegin(); k < label->matchBegin() + label->matchLength(); ++k)
      coloured += cps[static_cast<size_t>(k)];
    EXPECT_EQ(std::string(c.name) == "latin words" ? std::string("zebra") : match, coloured);
    EXPECT_FALSE(label->matchRects().empty());
  }
  table->scrollToRowAtIndexPath(IndexPath::forRow(0, 0), TableViewScrollPosition::Top, false);
  TableViewCell* first = table->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
  ASSERT_NE(nullptr, first);
  EXPECT_GE(first->convertRectTo(first->bounds(), nullptr).y(), bar.maxY() - 0.5);
}

TEST_F(SearchTest, ChoosingAHitMovesThereAndBackChangesNothing) {
  ReadingViewController* r = OpenZebra();
  ASSERT_NE(nullptr, r->scene());
  QXKArray hits = SearchTableViewController::searchBook(*r->scene(), "zebra");
  ASSERT_EQ(4u, hits.size());
  // Back: nothing moves.
  ShowList(hits);
  ASSERT_NE(nullptr, Shown());
  Shown()->backToRead();
  Advance(1);
  EXPECT_EQ(nullptr, Presented());
  EXPECT_EQ(1, CurrentPage());
  // The hit on page 5.
  ShowList(hits);
  SearchTableViewController* list = Shown();
  ASSERT_NE(nullptr, list);
  list->didSelectRowAtIndexPath(*list->tableView(), IndexPath::forRow(3, 0));
  Advance(1.5);  // the highlight follows a second after the move
  EXPECT_EQ(nullptr, Presented());
  EXPECT_EQ(5, CurrentPage());
}

TEST_F(SearchTest, NoSelectionOpensAnEmptyList) {
  ReadingViewController* r = OpenZebra();
  r->selectSearchItem();
  Advance(1);
  SearchTableViewController* list = Shown();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(0, list->tableView()->numberOfRowsInSection(0));
}

TEST_F(SearchTest, TheMenusSearchItemReachesTheReadingScreen) {
  ReadingViewController* r = OpenZebra();
  ASSERT_NE(nullptr, r->scene());
  auto* controller =
      dynamic_cast<QXKDocController*>(r->scene()->internalScene()->docController());
  ASSERT_NE(nullptr, controller);
  EXPECT_EQ(static_cast<qx::ui::EditMenuResponder*>(r),
            controller->selectionController()->responder());
  r->performAction("selectSearchItem:");
  Advance(1);
  EXPECT_NE(nullptr, Shown());
}

// The reader's EPUB books, made once for the build's test processes.
const std::string& EpubBooks() {
  static const std::string dir = [] {
    const std::string tests = qx::test::SourceDir() + "/tests/engine/epub/";
    return qx::test::SharedFixtureDir(
        "reader_epub", "python3 -B " + qx::test::ShellQuote(tests + "make_reader_books.py"),
        {tests + "make_reader_books.py", tests + "make_epub_fixtures.py"});
  }();
  return dir;
}

// Books of every kind through the real kit, started once over its resource bundle.
class BookSearchTest : public SearchTest {
 protected:
  void SetUp() override {
    // The kit starts over a data root of its own; the test's root comes after it.
    ASSERT_TRUE(ktvf_test::StartKit());
    SearchTest::SetUp();
  }
};

// A number of a hit, whether the kit wrote it as a number or as text.
long long Number(const QXKDictionary& hit, const char* key) {
  auto it = hit.find(key);
  if (it == hit.end()) return -1;
  const std::string text = it->second.string();
  return text.empty() ? it->second.integer() : std::atoll(text.c_str());
}

// The byte offset of a text book's match: its context's start, then the context's characters
// before the match (UTF-8 books), without the "..." put in front of a cut context.
long long TextMatchOffset(const QXKDictionary& hit) {
  std::string context = hit.at("contentText").string();
  long long chars = hit.at("matchbegin").integer();
  if (context.compare(0, 3, "...") == 0) {
    context.erase(0, 3);
    chars -= 3;
  }
  size_t at = 0;
  for (long long c = 0; c < chars && at < context.size(); ++c)
    for (++at; at < context.size() && (static_cast<unsigned char>(context[at]) & 0xC0) == 0x80;) ++at;
  return hit.at("startOffset").integer() + static_cast<long long>(at);
}

// A page's text is its base text, as the reader sees it: the readings set over ruby bases
// neither join the text a search runs over nor show in a hit's context.
TEST_F(BookSearchTest, RubyReadingsStayOutOfTheSearchedText) {
  ReadingViewController* r = Open(EpubBooks() + "/japanese_ruby.epub", 90);
  ASSERT_NE(nullptr, r->scene());
  const QXKArray hits = SearchTableViewController::searchBook(*r->scene(), "海は静か");
  ASSERT_GT(hits.size(), 1u);
  for (const QXKDictionary& hit : hits) {
    const std::string context = hit.at("contentText").string();
    for (const char* reading : {"はる", "うみ", "しず", "ひか", "ちい", "ふね"})
      EXPECT_EQ(std::string::npos, context.find(reading)) << context;
  }
  EXPECT_TRUE(SearchTableViewController::searchBook(*r->scene(), "春はるの").empty());
  Leave();
}

// Choosing a hit in the list shows the page that holds it, with the match marked, whatever the
// book's kind: the positions a hit carries are read as any position is.
TEST_F(BookSearchTest, AChosenHitIsShownAndMarkedInEveryKindOfBook) {
  struct Case {
    const char* name;
    std::string book;
    const char* word;
    /// The hit to choose (its row), picked away from the first page.
    std::function<size_t(const QXKArray&)> pick;
    /// Whether `shown` holds `hit`.
    std::function<bool(const QXKDictionary&, const QXKDocPageData&)> holds;
  };
  auto last = [](const QXKArray& hits) { return hits.size() - 1; };
  auto samePage = [](const QXKDictionary& hit, const QXKDocPageData& shown) {
    return shown.nPageNumber == Number(hit, "page");
  };
  const std::string pdf = dir_ / "zebra.pdf";
  ASSERT_TRUE(qx::testpdf::Write(pdf, ZebraBook()));
  const Case kCases[] = {
      {"PDF", pdf, "zebra", last, samePage},
      {"KTVF", ktvf_test::Book("reader_nostructure.ktvf"), "quick",
       [](const QXKArray&) { return size_t{6}; }, samePage},
      {"KTVF reflowed", ktvf_test::Book("reader_v12.ktvf"), "quick",
       [](const QXKArray&) { return size_t{6}; },
       // Laid out from at most the hit's start; the mark, found on the page laid out, says
       // the rest.
       [](const QXKDictionary& hit, const QXKDocPageData& shown) {
         const auto& flow = static_cast<const QXKKTVFDocPageData&>(shown);
         return std::make_pair<long long, long long>(flow.posStart.nParaIndex,
                                                     flow.posStart.nElemIndex) <=
                std::make_pair(Number(hit, "para"), Number(hit, "elem"));
       }},
      {"TXT", txt_test::Book("novel-utf8.txt"), "market", last,
       [](const QXKDictionary& hit, const QXKDocPageData& shown) {
         const auto& text = static_cast<const QXKTXTDocPageData&>(shown);
         const long long at = TextMatchOffset(hit);
         return text.startOffset <= at && at < text.currentOffset;
       }},
      {"EPUB", EpubBooks() + "/four_chapters.epub", "lantern",
       [](const QXKArray& hits) {
         // The last hit on a page after the first of a chapter after the first.
         size_t pick = 0;
         for (size_t i = 0; i < hits.size(); ++i)
           if (Number(hits[i], "chapter") > 1 && Number(hits[i], "page") > 1) pick = i;
         return pick;
       },
       [](const QXKDictionary& hit, const QXKDocPageData& shown) {
         const auto& epub = static_cast<const QXKEPubDocPageData&>(shown);
         return epub.nPageNumber == Number(hit, "chapter") &&
                epub.nPageNumberOfChapter == Number(hit, "page");
       }},
  };
  int fileID = 70;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ReadingViewController* r = Open(c.book, ++fileID);
    ASSERT_NE(nullptr, r->scene());
    // A phone reads the KTVF book with flow structure reflowed, as it asks.
    if (std::string(c.name).compare(0, 4, "KTVF") == 0) {
      EXPECT_EQ(std::string(c.name) == "KTVF reflowed",
                r->scene()->getDocStrategy() == QXKStrategyReflow);
    }
    const QXKArray hits = SearchTableViewController::searchBook(*r->scene(), c.word);
    ASSERT_GT(hits.size(), 1u);
    const size_t row = c.pick(hits);
    ASSERT_GT(row, 0u);
    ShowList(hits);
    SearchTableViewController* list = Shown();
    ASSERT_NE(nullptr, list);
    list->didSelectRowAtIndexPath(*list->tableView(), IndexPath::forRow(static_cast<int>(row), 0));
    Advance(1.5);  // the mark follows a second after the move
    EXPECT_EQ(nullptr, Presented());

    auto* view = dynamic_cast<QXKReadingFixedDocView*>(scene()->getActiveDocView());
    ASSERT_NE(nullptr, view);
    QXKDocPageView* page = view->getImageViewFirst();
    ASSERT_TRUE(page && page->docPageData());
    EXPECT_TRUE(c.holds(hits[row], *page->docPageData()));
    // The match is marked over the page shown.
    View* anim = view->getAnimationView();
    const QXKSearchResultView* mark = nullptr;
    for (const ViewPtr& v : anim->subviews())
      if (v->tag() == QXKSearchResultObject::kTag) mark = dynamic_cast<QXKSearchResultView*>(v.get());
    EXPECT_TRUE(mark && !mark->dataArray().empty());
    const Rect shown = page->convertRectTo(page->bounds(), anim);
    for (const Rect& at : mark ? mark->dataArray() : std::vector<Rect>()) {
      EXPECT_TRUE(shown.contains(at.origin)) << at.x() << "," << at.y();
      EXPECT_GT(at.width(), 0);
    }
    Leave();
  }
}

}  // namespace
}  // namespace reader_test
