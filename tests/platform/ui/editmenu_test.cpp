// The shared edit menu: which items a responder lets through and where a chosen item goes;
// the general pasteboard and its mirror.
#include "platform/ui/editmenu.h"

#include <gtest/gtest.h>

#include "platform/ui/pasteboard.h"
#include "tests/platform/ui/uitest.h"

namespace qx::ui {
namespace {

// Refuses exactly one action, "hidden:", and logs each action it is told to perform, so a test can
// compare the log with the items it chose.
class Responder : public EditMenuResponder {
 public:
  bool canPerformAction(const std::string& action) override { return action != "hidden:"; }
  void performAction(const std::string& action) override { performed.push_back(action); }
  std::vector<std::string> performed;
};

// The menu and the general pasteboard are shared by the whole process, so what one test leaves
// behind would reach the next. The pasteboard test relies on this: it expects an empty board at
// its start.
class EditMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { EditMenu::reset(); }
  void TearDown() override { EditMenu::reset(); Pasteboard::general().reset(); }
};

TEST_F(EditMenuTest, ChosenItemReachesTheFirstResponderOnly) {
  Responder a, b;
  EditMenu& m = EditMenu::shared();
  m.setMenuItems({{"Copy", "copy:"}, {"Secret", "hidden:"}});
  m.becomeFirstResponder(&a);
  m.setMenuVisible(true, true);

  struct Case { const char* name; const char* title; bool chosen; };
  const Case kCases[] = {
      {"shown item", "Copy", true},
      {"item the responder refuses", "Secret", false},
      {"no such item", "Paste", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Choosing an item closes the menu, so it is shown again for each row. Otherwise the later
    // rows would fail because the menu is hidden and not for the reason in their name.
    m.setMenuVisible(true);
    EXPECT_EQ(c.chosen, m.chooseItem(c.title));
  }
  // Three choices leave one entry: the refused and the unknown item never got as far as the
  // responder.
  ASSERT_EQ(1u, a.performed.size());
  EXPECT_EQ("copy:", a.performed[0]);
  EXPECT_TRUE(b.performed.empty());
  // A hidden menu offers nothing; a resigned responder gets nothing.
  m.setMenuVisible(false);
  EXPECT_TRUE(m.visibleItems().empty());
  // "Copy" worked while a was first responder; showing the menu again does not bring back a
  // responder that resigned.
  m.resignFirstResponder(&a);
  m.setMenuVisible(true);
  EXPECT_FALSE(m.chooseItem("Copy"));
}

class EditMenuShownTest : public test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    EditMenu::reset();
  }
  // Undoes SetUp in reverse, so the menu is reset while the base fixture is still set up.
  void TearDown() override {
    EditMenu::reset();
    UITest::TearDown();
  }
};

// A visible menu is drawn in its target's window as a strip of the items the responder allows,
// beside the target on the arrow's side; a tap on one chooses it.
TEST_F(EditMenuShownTest, TheMenuIsDrawnBesideItsTargetAndATapChooses) {
  auto window = ShowWindow();
  // The page sits 100 below the window's top, so a target given in page coordinates lands
  // elsewhere if the menu forgets to convert it.
  auto page = View::make<View>(Rect(0, 100, 320, 400));
  window->addSubview(page);
  Responder r;
  EditMenu& m = EditMenu::shared();
  m.setMenuItems({{"复制", "copy:"}, {"Secret", "hidden:"}, {"搜索", "search:"}});
  m.becomeFirstResponder(&r);
  struct Case {
    const char* name;
    MenuArrow arrow;
    bool above;
  };
  const Case kCases[] = {{"arrow down: above", MenuArrow::Down, true},
                         {"arrow up: below", MenuArrow::Up, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m.setArrowDirection(c.arrow);
    m.setTargetRect(Rect(160, 100, 0, 0), page.get());  // (160, 200) in the window
    m.setMenuVisible(true);
    UITestDriver::settle();
    View* strip = m.menuView();
    ASSERT_NE(nullptr, strip);
    EXPECT_EQ(window.get(), strip->window());
    const Rect f = strip->convertRectTo(strip->bounds(), nullptr);
    // The target has no height, so both sides are measured from y = 200. A strip with any height
    // can satisfy only one of these two conditions, which makes each row prove the side it names.
    EXPECT_EQ(c.above, f.maxY() <= 200) << f.y();
    EXPECT_EQ(!c.above, f.minY() >= 200) << f.y();
    // The strip must span x = 160, so that it stays over the target horizontally.
    EXPECT_LT(f.minX(), 160);
    EXPECT_GT(f.maxX(), 160);
    EXPECT_NE(nullptr, UITestDriver::find("Button", "复制"));
    EXPECT_NE(nullptr, UITestDriver::find("Button", "搜索"));
    EXPECT_EQ(nullptr, UITestDriver::find("Button", "Secret")) << "the responder refuses it";
    m.setMenuVisible(false);
    EXPECT_EQ(nullptr, m.menuView());
    EXPECT_EQ(nullptr, UITestDriver::find("EditMenuView"));
  }
  // Target, arrow, items and responder are kept from the last row; hiding the menu does not clear
  // them.
  m.setMenuVisible(true);
  UITestDriver::tap(UITestDriver::find("Button", "搜索"));
  EXPECT_EQ(std::vector<std::string>{"search:"}, r.performed);
  EXPECT_FALSE(m.isMenuVisible());
  EXPECT_EQ(nullptr, UITestDriver::find("EditMenuView")) << "a chosen item closes the menu";
}

// An empty string is still a copy: it replaces the text, counts as having strings, and reaches the
// mirror as a second entry in order.
TEST_F(EditMenuTest, PasteboardMirrorsEveryCopy) {
  Pasteboard& p = Pasteboard::general();
  EXPECT_FALSE(p.hasStrings());
  std::vector<std::string> mirrored;
  p.setMirror([&](const std::string& s) { mirrored.push_back(s); });
  p.setString("一段文字");
  p.setString("");
  EXPECT_TRUE(p.hasStrings());
  EXPECT_EQ("", p.string());
  EXPECT_EQ((std::vector<std::string>{"一段文字", ""}), mirrored);
}

}  // namespace
}  // namespace qx::ui
