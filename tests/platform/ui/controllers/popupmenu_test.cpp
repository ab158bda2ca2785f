// PopupMenu: rows under the anchor, taps on a menu turned with its screen, and closing.
#include "platform/ui/controllers/popupmenu.h"

#include <cmath>

#include "platform/ui/button.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

// Opens a menu at an anchor rectangle, taps rows or the space around them and checks what was
// chosen and that the menu is gone. The items from Items append their title to chosen, so one
// comparison shows both which action ran and how often. PopupMenu::current is shared between
// tests, so a test that does not close its menu by a tap dismisses it at the end.
class PopupMenuTest : public ControllerTest {
 protected:
  std::vector<PopupMenuItem> Items() {
    std::vector<PopupMenuItem> items;
    for (const char* t : {"comment", "favourite", "like", "share"})
      items.push_back({t, Image::withColor(Color::whiteColor(), Size(20, 20)), [this, t] { chosen.push_back(t); }});
    return items;
  }
  std::vector<std::string> chosen;
};

TEST_F(PopupMenuTest, TapsReachTheRowsOfATurnedMenu) {
  struct Case {
    const char* name;
    double angle;
    Rect anchor;
  };
  const Case kCases[] = {
      {"upright", 0, Rect(200, 10, 30, 30)},
      {"quarter turn, as a landscape screen", M_PI / 2, Rect(195, 460, 30, 62)},
      {"other quarter", -M_PI / 2, Rect(100, 100, 30, 30)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    chosen.clear();
    // The upright case uses the default transform, not a rotation by 0, and the menu must carry
    // the given transform unchanged.
    AffineTransform turn = c.angle == 0 ? AffineTransform() : AffineTransform::rotation(c.angle);
    auto menu = PopupMenu::show(window.get(), c.anchor, turn, Items());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu.get(), PopupMenu::current());
    EXPECT_TRUE(menu->transform() == turn);
    // The panel lies inside the window once turned.
    Rect onWindow = menu->panel()->convertRectTo(menu->panel()->bounds(), nullptr);
    // The small tolerance is for rounding: in floating point the cosine of M_PI / 2 is not exactly
    // zero, so a turned edge can land a hair outside.
    EXPECT_GE(onWindow.x(), -0.01);
    EXPECT_GE(onWindow.y(), -0.01);
    EXPECT_LE(onWindow.maxX(), window->bounds().width() + 0.01);
    EXPECT_LE(onWindow.maxY(), window->bounds().height() + 0.01);
    View* like = UITestDriver::find("Button", "like");
    ASSERT_TRUE(like);
    UITestDriver::tap(like);
    EXPECT_EQ(std::vector<std::string>{"like"}, chosen);
    // The local pointer still holds the menu, so a null here comes from closing it and not from
    // its destruction.
    EXPECT_EQ(nullptr, PopupMenu::current()) << "closed before the action ran";
    EXPECT_EQ(nullptr, UITestDriver::find("PopupMenu"));
  }
}

TEST_F(PopupMenuTest, TapOutsideClosesWithoutAction) {
  auto menu = PopupMenu::show(window.get(), Rect(10, 10, 30, 30), AffineTransform(), Items());
  ASSERT_TRUE(menu);
  UITestDriver::tapWindowAt(window.get(), Point(300, 400));
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(nullptr, PopupMenu::current());
  // With no items or no window there is nothing to show, and show returns null.
  EXPECT_FALSE(PopupMenu::show(window.get(), Rect(), AffineTransform(), {}));
  EXPECT_FALSE(PopupMenu::show(nullptr, Rect(), AffineTransform(), Items()));
}

TEST_F(PopupMenuTest, RowTitlesAreDrawnWhole) {
  std::vector<PopupMenuItem> items;
  for (const char* t : {"创建群组", "查找群组", "Find a room"})
    items.push_back({t, nullptr, [] {}});
  // One row has an image, which takes width from the title; the other three have none.
  items.push_back({"Share", Image::withColor(Color::whiteColor(), Size(20, 20)), [] {}});
  auto menu = PopupMenu::show(window.get(), Rect(200, 10, 30, 30), AffineTransform(), items);
  ASSERT_TRUE(menu);
  for (const ViewPtr& row : menu->panel()->subviews()) {
    auto* b = dynamic_cast<Button*>(row.get());
    // The panel's subviews must all be row buttons; another kind of view added to it would stop
    // the test here.
    ASSERT_NE(nullptr, b);
    SCOPED_TRACE(b->currentTitle());
    const Rect t = b->titleRect();
    // Rounded up to whole points: a title rectangle narrower than its text would cut the text
    // short.
    EXPECT_GE(t.width(), std::ceil(b->titleLabel()->font().widthOf(b->currentTitle())));
    EXPECT_GE(t.x(), 10 + 8) << "the insets set it off the edge";
    EXPECT_LE(t.maxX(), b->bounds().maxX());
  }
  menu->dismiss();
}

TEST_F(PopupMenuTest, NoRoomBelowOpensAbove) {
  auto menu = PopupMenu::show(window.get(), Rect(100, 400, 30, 30), AffineTransform(), Items());
  ASSERT_TRUE(menu);
  // Four rows end exactly at the anchor's top edge at 400, with no gap.
  EXPECT_EQ(400 - 4 * PopupMenu::kRowHeight, menu->panel()->frame().y());
  menu->dismiss();
}

}  // namespace
}  // namespace qx::ui::test
