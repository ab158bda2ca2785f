// In-book search over generated PDF books: every hit in book order, the match coloured, and a
// chosen hit moving the book there.
#include "iphone/Nuvra/Classes/BookViewer/SearchTableViewController.h"
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Scene/QXKScene.h"

#include "platform/ui/renderer.h"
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
  if (it == d.end()) return -1;
  const std::string text = it->second.string();  // the PDF engine gives it as text
  return text.empty() ? it->second.integer() : std::atoll(text.c_str());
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

}  // namespace
}  // namespace reader_test
