// The new-room form: checks in their order, the name's limit on the text an edit leaves
// (deleting always works), the description counter, a description equal to the placeholder
// text counts as typed, the permission sheet, and a create that posts 810 and pops.
#include "iphone/Interaction/group/QXNewGroupViewController.h"

#include "iphone/Interaction/group/PlaceholderTextView.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/renderer.h"
#include "tests/platform/ui/uitest.h"
#include "tests/iphone/Interaction/group/rooms_testutil.h"

namespace {

using namespace qx::ui;

const char kPlaceholder[] = "群组简介（不能超过150个字）";

class NewGroupTest : public qx::rooms::test::RoomScreenTest {
 protected:
  void Open() {
    screen = ViewController::make<QXNewGroupViewController>();
    screen->setTitle("创建群组");
    Show(screen);
  }
  void TypeName(const std::string& s) {
    UITestDriver::tap(screen->nameTextfield.get());
    ASSERT_TRUE(UITestDriver::type(s));
  }
  void TypeDesc(const std::string& s) {
    UITestDriver::tap(screen->descTextView.get());
    ASSERT_TRUE(UITestDriver::type(s));
  }
  void Save() { UITestDriver::tap(screen->saveButton.get()); }
  std::shared_ptr<QXNewGroupViewController> screen;
};

TEST_F(NewGroupTest, ChecksRunInOrder) {
  struct Case {
    const char* name;
    std::string roomName;  // set as code does, past the typing limit
    std::string desc;      // typed; empty leaves the placeholder
    const char* notice;
  };
  const Case kCases[] = {
      {"empty name and description", "", "", "群组名称不能为空"},
      {"spaces only count as empty", "   ", "Books", "群组名称不能为空"},
      {"empty description", "Room", "", "群组简介名称不能为空"},
      {"description of 151", "Room", std::string(151, 'd'), "群组简介不能超过150个字"},
      {"name of 21", std::string(21, 'n'), "Books", "群组名称不能超过20字"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tool::ShowAlert("");
    Open();
    screen->nameTextfield->setText(c.roomName);
    if (!c.desc.empty()) TypeDesc(c.desc);
    Save();
    EXPECT_EQ(c.notice, Notice());
    EXPECT_EQ(0u, Count("810"));
    window->setRootViewController(nullptr);
  }
}

TEST_F(NewGroupTest, NameLimitRefusesTypingButAlwaysDeletes) {
  Open();
  TypeName(std::string(20, 'a'));
  ASSERT_TRUE(UITestDriver::type("a"));
  EXPECT_EQ(std::string(20, 'a'), screen->nameTextfield->text()) << "the 21st is refused";
  // A longer text set by code: characters past position 20 can still be deleted.
  screen->nameTextfield->setText(std::string(25, 'b'));
  ASSERT_TRUE(UITestDriver::backspace(2));
  EXPECT_EQ(std::string(23, 'b'), screen->nameTextfield->text());
}

TEST_F(NewGroupTest, CounterTurnsRedPastTheLimit) {
  Open();
  TypeDesc(std::string(150, 'x'));
  EXPECT_FALSE(screen->words_Num->textColor() == Color::red());
  EXPECT_EQ(150u, screen->input_words_num);
  ASSERT_TRUE(UITestDriver::type("y"));
  EXPECT_EQ(151u, screen->input_words_num);
  EXPECT_TRUE(screen->words_Num->textColor() == Color::red());
  EXPECT_NE(std::string::npos, screen->words_Num->text().find('1'));
  // Deleting everything brings the placeholder back; it counts as nothing.
  ASSERT_TRUE(UITestDriver::backspace(151));
  EXPECT_TRUE(screen->descTextView->showingPlaceholder);
  EXPECT_EQ(kPlaceholder, screen->descTextView->text());
  EXPECT_EQ(0u, screen->input_words_num);
  ASSERT_TRUE(UITestDriver::type("z"));
  EXPECT_EQ("z", screen->descTextView->text());
}

TEST_F(NewGroupTest, ValidCreatePostsAndPops) {
  bool refreshed = false;
  qx::NotificationCenter::Default().AddObserver(this, QXNewGroupViewController::kRefreshGroupList,
                                                [&](const qx::Notification&) { refreshed = true; });
  Open();
  TypeName("Readers & Co");
  TypeDesc(kPlaceholder);  // typed by the user: a description like any other
  Save();
  ASSERT_TRUE(Wait([&] { return Notice() == "创建成功"; }));
  qx::NotificationCenter::Default().RemoveObserver(this);
  EXPECT_TRUE(refreshed);
  UITestDriver::settle();
  EXPECT_EQ(root.get(), Top());
  ASSERT_EQ(1u, Count("810"));
  qx::test::RecordedRequest req = server.LastRequest();
  EXPECT_EQ("2", req.Param("flag"));
  EXPECT_EQ("Readers & Co", req.Param("name"));
  EXPECT_EQ(std::string::npos, req.query.find(' ')) << req.query;
}

// A save the server does not take says so, and the form stays as typed for another try.
TEST_F(NewGroupTest, AFailedSaveSaysSoAndKeepsTheForm) {
  struct Case {
    const char* name;
    qx::test::Fault fault;
  };
  const Case kCases[] = {
      {"no such command", qx::test::Fault::Status(404)},
      {"refused", qx::test::Fault::Body("<root no=\"810\" errno=\"-1\"/>")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tool::ShowAlert("");
    Open();
    TypeName("读书会");
    TypeDesc("每周一本");
    server.FailCommand("810", c.fault);
    Save();
    ASSERT_TRUE(Wait([&] { return !Notice().empty(); })) << "the failure is said";
    EXPECT_NE("创建成功", Notice());
    UITestDriver::settle();
    EXPECT_EQ(screen.get(), Top()) << "the form stays";
    EXPECT_EQ("读书会", screen->nameTextfield->text());
    EXPECT_TRUE(screen->saveButton->isUserInteractionEnabled()) << "ready for another try";
    window->setRootViewController(nullptr);
  }
}

TEST_F(NewGroupTest, SheetChoosesThePermissionAndCancelKeepsIt) {
  Open();
  screen->didSelectRowAtIndexPath(*screen->thetableView, IndexPath(0, 2));
  ASSERT_NE(nullptr, screen->sheet);
  screen->actionSheetClickedButtonAtIndex(*screen->sheet, 1);
  EXPECT_EQ(1, screen->poisition);
  EXPECT_NE(nullptr, UITestDriver::findText("不需要身份验证"));
  screen->actionSheetClickedButtonAtIndex(*screen->sheet, screen->sheet->cancelButtonIndex());
  EXPECT_EQ(1, screen->poisition);
}

TEST_F(NewGroupTest, GoldenOfTheForm) {
  Open();
  UITestDriver::settle();
  ImagePtr img = RenderScreen(2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "rooms_new_room.png");
}
}  // namespace
