// The shared edit menu: which items a responder lets through and where a chosen item goes;
// the general pasteboard and its mirror.
#include "platform/ui/editmenu.h"

#include <gtest/gtest.h>

#include "platform/ui/pasteboard.h"

namespace qx::ui {
namespace {

class Responder : public EditMenuResponder {
 public:
  bool canPerformAction(const std::string& action) override { return action != "hidden:"; }
  void performAction(const std::string& action) override { performed.push_back(action); }
  std::vector<std::string> performed;
};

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
    m.setMenuVisible(true);
    EXPECT_EQ(c.chosen, m.chooseItem(c.title));
  }
  ASSERT_EQ(1u, a.performed.size());
  EXPECT_EQ("copy:", a.performed[0]);
  EXPECT_TRUE(b.performed.empty());
  // A hidden menu offers nothing; a resigned responder gets nothing.
  m.setMenuVisible(false);
  EXPECT_TRUE(m.visibleItems().empty());
  m.resignFirstResponder(&a);
  m.setMenuVisible(true);
  EXPECT_FALSE(m.chooseItem("Copy"));
}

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
