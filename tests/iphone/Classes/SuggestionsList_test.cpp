// The suggestion list on its own: which history entries match typed text, rows and the
// chosen row handed to the delegate.
#include "iphone/Classes/SuggestionsList.h"

#include <gtest/gtest.h>

#include "platform/ui/label.h"
#include "tests/support/testenv.h"

namespace {

using namespace qx::ui;

// Records each value the list hands over, in order, so the last test can tell one call from two.
// The matching itself is checked apart from the screen, through the static Matches.
struct Chosen : PassValueDelegate {
  std::vector<std::string> values;
  void passValue(const std::string& value) override { values.push_back(value); }
};

class SuggestionsListTest : public qx::test::LoopTest {};

TEST_F(SuggestionsListTest, MatchesWordStartsOnceEachIgnoringCase) {
  // The entries are picked for their traps: a word occurring twice, a double space, a match only
  // inside a word, and text without Latin letters.
  const std::vector<std::string> history = {"Safety First", "first aid first", "sales  and service", "管理 课程",
                                            "unfirst", "Excel"};
  struct Case { const char* name; const char* typed; std::vector<std::string> matches; };
  const Case kCases[] = {
      {"start of a later word, any case", "FIR", {"Safety First", "first aid first"}},
      {"an entry whose words match twice is listed once", "first", {"Safety First", "first aid first"}},
      {"inside a word only", "irst", {}},
      {"empty text", "", {}},
      {"text with a space never starts one word", "safety f", {}},
      {"after a double space", "and", {"sales  and service"}},
      {"Chinese words", "课", {"管理 课程"}},
      {"the whole entry", "excel", {"Excel"}},
      {"longer than any word", "excellent", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Vectors compare in order, so matches must also keep the order of the history.
    EXPECT_EQ(c.matches, SuggestionsList::Matches(history, c.typed));
  }
}

TEST_F(SuggestionsListTest, RowsShowTheMatchesAndHandTheChoiceOn) {
  auto list = ViewController::make<SuggestionsList>();
  Chosen chosen;
  list->delegate = &chosen;
  list->stringsArray = {"sales", "service", "excel"};
  TableView* table = list->tableView();
  ASSERT_NE(nullptr, table);
  EXPECT_TRUE(table->isHidden()) << "hidden until something matches";
  EXPECT_DOUBLE_EQ(0.3, table->borderWidth());
  // ChangeText reports whether anything matched, and the table's visibility follows that answer.
  EXPECT_FALSE(list->ChangeText("zz"));
  EXPECT_TRUE(table->isHidden());
  // The capital S matches "sales" and "service" but not "excel", hence two rows.
  ASSERT_TRUE(list->ChangeText("S"));
  EXPECT_FALSE(table->isHidden());
  EXPECT_EQ(2, table->numberOfRowsInSection(0));
  // Two rows of 30 points fill the height of 60, so row 1 is on screen and has a cell once layout
  // has run.
  table->setFrame(Rect(0, 0, 265, 60));
  table->layoutIfNeeded();
  TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath(0, 1));
  ASSERT_NE(nullptr, cell);
  auto* label = dynamic_cast<Label*>(cell->viewWithTag(SuggestionsList::kLabelTag));
  ASSERT_NE(nullptr, label);
  EXPECT_EQ("service", label->text());
  EXPECT_DOUBLE_EQ(30, table->rectForRowAtIndexPath(IndexPath(0, 1)).height());
  // Selection is called directly on the controller. Row 1 is "service"; row 5 lies beyond the two
  // matches and must neither crash nor reach the delegate, so one value is recorded.
  list->didSelectRowAtIndexPath(*table, IndexPath(0, 1));
  list->didSelectRowAtIndexPath(*table, IndexPath(0, 5));  // outside the rows: nothing
  EXPECT_EQ((std::vector<std::string>{"service"}), chosen.values);
}

}  // namespace
