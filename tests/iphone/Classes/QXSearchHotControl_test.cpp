// The search screen against the loopback server: hot keys seven to a page with wrapping
// swipes, course categories as flowing buttons, suggestions from the history while typing
// (edits at any place, selections, pastes), and the searches it starts.
#include "iphone/Classes/QXSearchHotControl.h"

#include <algorithm>

#include "iphone/Classes/QXQaSearchControl.h"
#include "iphone/Classes/QXSearchControl.h"
#include "iphone/Classes/SuggestionsList.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/pagecontrol.h"
#include "platform/ui/gesture.h"
#include "tests/iphone/Classes/searchtest.h"

namespace {

using liststest::L;
using namespace qx::ui;

/// The titles of the hot-key buttons shown now, by slot (tag modulo 7), with their tags.
struct Shown {
  int tag;
  std::string title;
  Rect frame;
};

// Walks the direct subviews of the current page in their order and skips whatever is not a Button.
// The order matters: expectPage pairs the i-th entry with slot i and with tag page * 7 + i.
std::vector<Shown> ShownKeys(QXSearchHotControl* s) {
  std::vector<Shown> out;
  for (const ViewPtr& v : s->curViewArea()->subviews())
    if (auto* b = dynamic_cast<Button*>(v.get())) out.push_back({b->tag(), b->titleForState(StateNormal), b->frame()});
  return out;
}

class SearchHotTest : public searchtest::SearchTest {};

// Nine keys fill one page of seven and leave two for the second, so both a full and a partly
// filled page are checked, along with wrapping at either end.
TEST_F(SearchHotTest, NineNewsKeysMakeTwoPagesThatWrap) {
  server_.SetVariant("221", "nine");
  QXSearchHotControl* s = OpenSearch("news");
  ASSERT_EQ(9u, s->hotkeyarray.size());
  EXPECT_EQ(2, s->pageControl()->numberOfPages());
  EXPECT_TRUE(UITestDriver::isVisible(s->curViewArea()));
  // Frames in tag order within a page, not in reading order: slot 0 sits in the middle and the
  // others lie around it. Each page starts again at slot 0, so the key with tag 8 takes slot 1 at
  // (10, 102).
  const Rect slots[] = {Rect(110, 152, 100, 20), Rect(10, 102, 100, 20), Rect(110, 52, 100, 20),
                        Rect(210, 102, 100, 20), Rect(10, 202, 100, 20), Rect(210, 202, 100, 20),
                        Rect(100, 252, 100, 20)};
  // Checks the page indicator, then the tag, title and frame of each button. The ASSERT leaves
  // just this lambda, so after a wrong button count the test still goes on to the next swipe.
  auto expectPage = [&](int page) {
    std::vector<Shown> shown = ShownKeys(s);
    EXPECT_EQ(page, s->pageControl()->currentPage());
    size_t expected = page == 0 ? 7 : 2;
    ASSERT_EQ(expected, shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      // The tag is the key's index in the whole array, not on its page: on page 1 the second
      // button has tag 1 * 7 + 1 = 8 and must show hotkeyarray[8].
      int tag = page * 7 + static_cast<int>(i);
      EXPECT_EQ(tag, shown[i].tag);
      EXPECT_EQ(s->hotkeyarray[static_cast<size_t>(tag)].sTitle, shown[i].title);
      EXPECT_EQ(slots[i], shown[i].frame) << "slot " << i;
    }
  };
  expectPage(0);
  struct Step { const char* name; unsigned direction; int page; };
  // The steps build on each other: each swipe starts from the page where the one before it ended,
  // so their order can't be changed without new expected pages.
  const Step kSteps[] = {
      {"left to the last page", SwipeLeft, 1},
      {"left on the last page wraps to the first", SwipeLeft, 0},
      {"right on the first page wraps to the last", SwipeRight, 1},
      {"right back to the first", SwipeRight, 0},
  };
  for (const Step& st : kSteps) {
    SCOPED_TRACE(st.name);
    UITestDriver::swipe(s->curViewArea(), st.direction);
    UITestDriver::advance(1);
    expectPage(st.page);
    // Once the second has passed the page must be fully opaque again; a page change that left the
    // view half faded would pass the other checks.
    EXPECT_DOUBLE_EQ(1.0, s->curViewArea()->alpha());
  }
}

TEST_F(SearchHotTest, OnePageIgnoresSwipes) {
  QXSearchHotControl* s = OpenSearch("news");  // three news keys
  ASSERT_EQ(1, s->pageControl()->numberOfPages());
  std::vector<Shown> before = ShownKeys(s);
  // Both directions are tried because wrapping works at both ends: with a single page, neither may
  // move the indicator or change the number of buttons.
  for (unsigned d : {SwipeLeft, SwipeRight}) {
    UITestDriver::swipe(s->curViewArea(), d);
    UITestDriver::advance(1);
    EXPECT_EQ(0, s->pageControl()->currentPage());
    EXPECT_EQ(before.size(), ShownKeys(s).size());
  }
}

TEST_F(SearchHotTest, CategoriesFlowInRowsByTheirTitleLengths) {
  server_.SetVariant("222", "widths");
  QXSearchHotControl* s = OpenSearch("course");
  EXPECT_EQ("222", server_.LastRequest().Command());
  EXPECT_EQ("course", server_.LastRequest().Param("flag"));
  // Worked through: the first row puts buttons at 10, 10 + 61 + 10 = 81 and 81 + 76 + 10 = 167,
  // the last ending at 258. The 62 points left, less 20, are 42, too few for the next 120, so it
  // starts a row at 10 + 38 + 10 = 58. Widths go by characters, not bytes: a title of two Chinese
  // characters gets 61, though it takes six bytes in UTF-8.
  struct Case { const char* title; Rect frame; };
  // 320 points: a row breaks when the room left after a button, less twice the margin, is
  // smaller than the next button.
  const Case kCases[] = {
      {"安全", Rect(10, 10, 61, 38)},
      {"领导力", Rect(81, 10, 76, 38)},
      {"财务管理", Rect(167, 10, 91, 38)},
      {"项目管理实务", Rect(10, 58, 120, 38)},
      {"Excel", Rect(140, 58, 120, 38)},
  };
  std::vector<Button*> buttons;
  for (const ViewPtr& v : s->blankView()->subviews())
    if (auto* b = dynamic_cast<Button*>(v.get())) buttons.push_back(b);
  // Has to be an ASSERT, since the loop below uses the button index to read kCases and would run
  // past its end if there were more buttons.
  ASSERT_EQ(std::size(kCases), buttons.size());
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(kCases[i].title);
    EXPECT_EQ(kCases[i].title, buttons[i]->titleForState(StateNormal));
    EXPECT_EQ(kCases[i].frame, buttons[i]->frame());
    EXPECT_EQ(static_cast<int>(i), buttons[i]->tag());
  }
  // A short list still leaves the area draggable by one point.
  EXPECT_DOUBLE_EQ(s->blankView()->frame().height() + 1, s->blankView()->contentSize().height);
  EXPECT_TRUE(s->curViewArea()->isHidden()) << "no hot-key pages for courses";
}

TEST_F(SearchHotTest, ALongCategoryListScrollsPastItsLastRow) {
  std::string items;
  for (int i = 0; i < 30; ++i)
    items += "<item id=\"L" + std::to_string(i) + "\" title=\"项目管理实务\" flag=\"course\"/>";
  // Thirty equal titles of six characters, so each button has the widest size of 120 and the row
  // count is easy to work out.
  server_.QueueReply("222", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"222\" errno=\"0\">" + items + "</root>");
  QXSearchHotControl* s = OpenSearch("course");
  // Two 120-point buttons a row: fifteen rows, the last one's top at 10 + 14 * 48.
  double lastTop = 0;
  // Takes the largest y rather than the last subview's, so the result doesn't depend on the order
  // of subviews. Here it is 10 + 14 * 48 = 682, which makes the expected content height 826.
  for (const ViewPtr& v : s->blankView()->subviews())
    if (dynamic_cast<Button*>(v.get())) lastTop = std::max(lastTop, v->frame().y());
  EXPECT_DOUBLE_EQ(10 + 14 * 48, lastTop);
  // The row after the last one starts at lastTop + 48; the content reaches 10 + 38 + 48 beyond.
  EXPECT_DOUBLE_EQ(lastTop + 48 + 10 + 38 + 48, s->blankView()->contentSize().height);
}

TEST_F(SearchHotTest, NextButtonWidths) {
  struct Case { int length; double width; };
  // The cases sit on both sides of each step: 2 is the last length with 61, 3 and 4 have widths of
  // their own, and 5 is the first with 120. Length 0 still gets the smallest width, and 40 shows
  // that the width stops growing.
  const Case kCases[] = {{0, 61}, {1, 61}, {2, 61}, {3, 76}, {4, 91}, {5, 120}, {6, 120}, {40, 120}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    EXPECT_DOUBLE_EQ(c.width, QXSearchHotControl::getNextBtnWidth(c.length));
  }
}

TEST_F(SearchHotTest, SuggestionsFollowEveryEditAtItsRange) {
  SeedHistory({"Safety first", "sales and service", "Excel tips", "first aid first", "管理 课程", "SALE report",
               "s club", "super", "sun"});
  QXSearchHotControl* s = OpenSearch("news");
  TextField* field = s->searchField();
  // The driver's type and backspace calls name no field, so the search field must have the focus
  // before any edit runs.
  ASSERT_TRUE(field->becomeFirstResponder());
  using Edit = std::function<void()>;
  struct Case {
    const char* name;
    const char* start;  // the field's text before the edit
    Edit edit;
    std::vector<std::string> matches;
  };
  // The six of the nine seeded entries with a word that begins with s in either case, in the order
  // they were seeded. The matches are compared as vectors, so the order counts too.
  const std::vector<std::string> allS = {"Safety first", "sales and service", "SALE report", "s club", "super", "sun"};
  const Case kCases[] = {
      {"typed, any case", "", [] { UITestDriver::type("S"); }, allS},
      {"each entry once however many words match", "", [] { UITestDriver::type("fir"); },
       {"Safety first", "first aid first"}},
      {"inside a word does not match", "", [] { UITestDriver::type("irst"); }, {}},
      {"deleted", "fix", [] { UITestDriver::backspace(); }, {"Safety first", "first aid first"}},
      {"typed in the middle", "xcel",
       [field] {
         // An empty range at 0 puts the caret before "xcel", so the typed letter makes "Excel".
         // Had it been appended, "xcelE" would match nothing.
         field->setSelectedRange(TextRange(0, 0));
         UITestDriver::type("E");
       },
       {"Excel tips"}},
      {"typed over a selection", "sales",
       [field] {
         // The range covers all five letters of "sales", so typing replaces them and leaves just
         // "ex".
         field->setSelectedRange(TextRange(0, 5));
         UITestDriver::type("ex");
       },
       {"Excel tips"}},
      {"deleted in the middle", "Sxales",
       [field] {
         // The caret stands after "Sx", so backspace removes the x and leaves "Sales". That
         // matches "sales and service" but not "SALE report", whose word is one letter shorter.
         field->setSelectedRange(TextRange(2, 0));
         UITestDriver::backspace();
       },
       {"sales and service"}},
      {"pasted", "", [field] { field->paste("管理"); }, {"管理 课程"}},
      {"emptied", "s", [] { UITestDriver::backspace(); }, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    field->setText(c.start);
    // Cleared after setText and before the edit, so matches left from an earlier case, or produced
    // by setting the text, can't pass for the result of this edit.
    s->suggestions()->matchedStrings.clear();
    c.edit();
    UITestDriver::advance(1);
    EXPECT_EQ(c.matches, s->suggestions()->matchedStrings) << field->text();
    double h = s->suggestions()->view()->frame().height();
    if (c.matches.empty()) {
      EXPECT_DOUBLE_EQ(0, h);
    } else {
      // Each row adds 30 points up to 150: two matches give 60, while the six in allS would need
      // 180 and are cut to 150. The table still reports every match as a row.
      EXPECT_DOUBLE_EQ(std::min(150.0, 30.0 * static_cast<double>(c.matches.size())), h);
      TableView* table = s->suggestions()->tableView();
      EXPECT_EQ(static_cast<int>(c.matches.size()), table->numberOfRowsInSection(0));
      EXPECT_DOUBLE_EQ(30, table->rectForRowAtIndexPath(IndexPath(0, 0)).height());
    }
  }
}

TEST_F(SearchHotTest, HistoryOffersTheNewestTwentyKeys) {
  std::vector<std::string> keys;
  // Seeds 25 keys from "key 24" down to "key 0", the newest first. With room for twenty, "key 5"
  // is the last one kept and "key 4" to "key 0" drop out.
  for (int i = 24; i >= 0; --i) keys.push_back("key " + std::to_string(i));
  SeedHistory(keys);
  QXSearchHotControl* s = OpenSearch("news");
  ASSERT_EQ(20u, s->autoarray.size());
  EXPECT_EQ("key 24", s->autoarray.front());
  EXPECT_EQ("key 5", s->autoarray.back());
  EXPECT_EQ(s->autoarray, s->suggestions()->stringsArray);
  // Many matches: the list stops growing at five rows.
  ASSERT_TRUE(s->searchField()->becomeFirstResponder());
  // Every key begins with k, so all twenty match. At 30 points each they would need 600; the limit
  // applies to the height and not to the matches.
  UITestDriver::type("k");
  UITestDriver::advance(1);
  EXPECT_EQ(20u, s->suggestions()->matchedStrings.size());
  EXPECT_DOUBLE_EQ(150, s->suggestions()->view()->frame().height());
}

TEST_F(SearchHotTest, ChosenSuggestionSearchesForIt) {
  SeedHistory({"sales and service"});
  QXSearchHotControl* s = OpenSearch("news");
  ASSERT_TRUE(s->searchField()->becomeFirstResponder());
  // The typed text matches the entry's second word, "service". The search must then use the whole
  // entry as its key, not the two letters typed.
  UITestDriver::type("se");
  UITestDriver::advance(1);
  ASSERT_EQ(1, s->suggestions()->tableView()->numberOfRowsInSection(0));
  // The table is laid out first so that there is a cell for the row to tap.
  s->suggestions()->tableView()->layoutIfNeeded();
  TableViewCell* row = s->suggestions()->tableView()->cellForRowAtIndexPath(IndexPath(0, 0));
  ASSERT_NE(nullptr, row);
  UITestDriver::tap(row);
  UITestDriver::advance(1);
  auto* results = dynamic_cast<QXSearchControl*>(nav_->topViewController());
  ASSERT_NE(nullptr, results);
  EXPECT_EQ("sales and service", results->key);
  EXPECT_EQ("sales and service", results->title());
  EXPECT_FALSE(results->isCategorySearch);
  // The list has to be closed on the screen left underneath, so that it isn't still open on coming
  // back.
  EXPECT_DOUBLE_EQ(0, s->suggestions()->view()->frame().height());
}

TEST_F(SearchHotTest, BlankTextAsksForAKey) {
  QXSearchHotControl* s = OpenSearch("news");
  ASSERT_TRUE(s->searchField()->becomeFirstResponder());
  // Spaces and a tab count as no key: the field is emptied, the notice shows and no result screen
  // is pushed.
  UITestDriver::type("  \t ");
  UITestDriver::pressReturn();
  EXPECT_EQ(L("inputsearchkey"), Notice());
  EXPECT_EQ("", s->searchField()->text());
  EXPECT_EQ(s, nav_->topViewController());
}

// The same return key leads to a different screen under this flag, so the cast to
// QXQaSearchControl is the real check. The key holds a space and must arrive in one piece.
TEST_F(SearchHotTest, QuestionFlagOpensTheQuestionSearchWithTheKey) {
  QXSearchHotControl* s = OpenSearch("qa");
  ASSERT_EQ(1u, s->hotkeyarray.size());
  ASSERT_TRUE(s->searchField()->becomeFirstResponder());
  UITestDriver::type("请假 流程");
  UITestDriver::pressReturn();
  UITestDriver::advance(1);
  auto* qa = dynamic_cast<QXQaSearchControl*>(nav_->topViewController());
  ASSERT_NE(nullptr, qa);
  EXPECT_EQ("请假 流程", qa->key());
  EXPECT_EQ("请假 流程", qa->titleLabel->text());
}

TEST_F(SearchHotTest, FailedKeysShowTheirTextAndOfflineNothing) {
  struct Case { const char* name; const char* variant; bool offline; std::string notice; };
  const Case kCases[] = {
      {"server error", "error", false, tool::ErrorText(-1)},
      {"no groups", "none", false, ""},
      {"offline", "", true, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetVariant("221", c.variant);
    QXGlobal::TheOne()->SetOffline(c.offline ? 1 : 0);
    // Takes away views left from the round before, so that an old notice isn't read as this
    // round's.
    tool::removeAllChildView();
    QXSearchHotControl* s = OpenSearch("news", false);
    // Where a notice is expected, it is awaited itself; where none is, the end of the loading view
    // is the only sign that the request is over. The half second after it gives an unwanted notice
    // time to appear.
    Wait([&] { return c.notice.empty() ? tool::loadingView() == nullptr : Notice() == c.notice; }, 5);
    UITestDriver::advance(0.5);
    EXPECT_EQ(c.notice, Notice());
    EXPECT_TRUE(s->hotkeyarray.empty());
    EXPECT_EQ(nullptr, tool::loadingView());
    nav_->popToRootViewController(false);
    UITestDriver::advance(2);
    // The screen is popped and the pop given time to finish before the fixture's pointer is reset,
    // so the next round begins with a new screen.
    hot_.reset();
  }
}

}  // namespace
