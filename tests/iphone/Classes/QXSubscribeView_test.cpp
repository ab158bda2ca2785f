// The column subscription panel: rows of buttons by device, the colours and the stored flag
// of a tap, the last shown column kept, a category without children, and a column hidden
// by the user's subscription file before the divider.
#include "iphone/Classes/QXSubscribeView.h"

#include "tests/iphone/Classes/learningtest.h"

namespace {

using learningtest::Column;
using learningtest::Columns;
using learningtest::LearningTest;
using learningtest::Tree;

// Tests call Panel() first, since it also sets category_. They then tap buttons and compare the
// colour, the stored flag and the category's own count, which must agree.
class SubscribeViewTest : public LearningTest {
 protected:
  /// Loads the tree and makes a panel for its "course" category, as the tab does.
  std::shared_ptr<QXSubscribeView> Panel(const std::vector<Column>& columns, const std::vector<std::string>& hidden = {}) {
    // A tree that does not load gives nullptr, so callers assert on the pointer before using the
    // panel.
    if (!LoadTree(Tree(columns))) return nullptr;
    category_ = QXSliderBrowseController::GetCategory("course");
    // The flags are cleared before the panel is made, so the buttons are built from the changed
    // category.
    for (const std::string& id : hidden) category_->GetCategoryItem(id.c_str())->m_subscription = 0;
    return qx::ui::View::make<QXSubscribeView>(qx::ui::Rect(0, 101, tool::screenWidth(), 0), category_);
  }
  static std::string Titles(const QXSubscribeView& panel) {
    // A button with an empty title still adds its comma: two named buttons and an untitled one
    // give "管理,技术,".
    std::string out;
    for (const qx::ui::Button* b : panel.buttons()) out += (out.empty() ? "" : ",") + b->currentTitle();
    return out;
  }
  QXCategoryItem* category_ = nullptr;
};

TEST_F(SubscribeViewTest, RowsHoldThreeButtonsOnAPhoneAndTenOnAPad) {
  struct Case { const char* name; bool pad; int columns; int perRow; };
  const Case kCases[] = {
      {"phone", false, 7, 3},
      {"pad", true, 12, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The device is set before Panel(), which reads the screen width while making the view.
    if (c.pad) qx::ui::Screen::useTablet();
    else qx::ui::Screen::usePhone();
    auto panel = Panel(Columns(c.columns));
    ASSERT_NE(nullptr, panel);
    ASSERT_EQ(static_cast<size_t>(c.columns), panel->buttons().size());
    for (int i = 0; i < c.columns; ++i) {
      const qx::ui::Rect f = panel->buttons()[i]->frame();
      // On the phone, button 5 is in column 5 % 3 = 2 and row 5 / 3 = 1, so it sits at x 220, y
      // 48.
      EXPECT_DOUBLE_EQ(20 + (i % c.perRow) * 100, f.x()) << i;
      EXPECT_DOUBLE_EQ(10 + (i / c.perRow) * 38, f.y()) << i;
      EXPECT_DOUBLE_EQ(80, f.width());
      EXPECT_DOUBLE_EQ(28, f.height());
    }
    // Rounds up to whole rows. Seven phone buttons need (7 + 2) / 3 = 3 rows and a height of 10 +
    // 76 + 38 = 124; twelve on the pad need 2 rows and 86.
    const int rows = (c.columns + c.perRow - 1) / c.perRow;
    EXPECT_DOUBLE_EQ(10 + (rows - 1) * 38 + 38, panel->background()->frame().height());
  }
}

TEST_F(SubscribeViewTest, ATapFlipsTheColourAndStoresTheFlag) {
  auto panel = Panel(Columns(3));
  ASSERT_NE(nullptr, panel);
  qx::ui::Button* second = panel->buttons()[1];
  // The stored flag runs opposite to the display: 1 means the column is turned off, 0 that it is
  // shown.
  struct Case { const char* name; qx::ui::Color colour; int stored; int shown; };
  const Case kCases[] = {
      {"turned off", QXSubscribeView::UnsubscribedColor(), 1, 2},
      {"turned on again", QXSubscribeView::SubscribedColor(), 0, 3},
  };
  EXPECT_EQ(QXSubscribeView::SubscribedColor(), second->currentTitleColor());
  // The cases share one button and run in order, the second tap undoing the first.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    second->sendActions(qx::ui::TouchUpInside);
    EXPECT_EQ(c.colour, second->currentTitleColor());
    EXPECT_EQ(c.stored, StoredFlag("12"));
    EXPECT_EQ(c.shown, category_->GetSubscribeItemCount());
  }
  EXPECT_EQ("", Notice());
}

TEST_F(SubscribeViewTest, TheLastShownColumnStays) {
  auto panel = Panel(Columns(2));
  ASSERT_NE(nullptr, panel);
  panel->buttons()[0]->sendActions(qx::ui::TouchUpInside);
  // Column "12" is now the only one shown, which sets up the refusal below.
  ASSERT_EQ(1, StoredFlag("11"));
  panel->buttons()[1]->sendActions(qx::ui::TouchUpInside);
  EXPECT_EQ("至少选择一个栏目", Notice());
  EXPECT_EQ(0, StoredFlag("12"));
  EXPECT_EQ(1, category_->GetSubscribeItemCount());
  EXPECT_EQ(QXSubscribeView::SubscribedColor(), panel->buttons()[1]->currentTitleColor());
}

TEST_F(SubscribeViewTest, ACategoryWithoutChildrenShowsOnlyTheBackground) {
  auto panel = Panel({});
  ASSERT_NE(nullptr, panel);
  EXPECT_TRUE(panel->buttons().empty());
  // With no buttons the background keeps the height of one row, 10 + 38.
  EXPECT_DOUBLE_EQ(48, panel->background()->frame().height());
  EXPECT_DOUBLE_EQ(panel->blankView()->frame().height() + 10, panel->blankView()->contentSize().height);
}

TEST_F(SubscribeViewTest, ButtonsStopAtTheDividerAndSkipHiddenColumns) {
  std::vector<Column> columns = {{"11", "管理"}, {"12", "技术"}, {"13", "", "div"}, {"14", "外语"}, {"15", "营销"}};
  struct Case { const char* name; std::vector<std::string> hidden; const char* titles; };
  const Case kCases[] = {
      {"nothing hidden", {}, "管理,技术,"},
      {"one hidden before the divider", {"11"}, "技术,"},
      {"one hidden after the divider", {"14"}, "管理,技术,"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto panel = Panel(columns, c.hidden);
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(c.titles, Titles(*panel));
    // Positions follow the button index, not the column index: with "11" hidden, "技术" moves to x
    // 20 and the divider's button to 120.
    for (size_t i = 0; i < panel->buttons().size(); ++i)
      EXPECT_DOUBLE_EQ(20 + 100.0 * i, panel->buttons()[i]->frame().x()) << "no gap at " << i;
    for (const qx::ui::Button* b : panel->buttons()) EXPECT_NE("14", panel->columnOf(*b)->m_id);
    // Shows the hidden columns again, so no case starts with one that an earlier case hid.
    for (const std::string& id : c.hidden) category_->GetCategoryItem(id.c_str())->m_subscription = 1;
  }
}

}  // namespace
