// The name and description editor against the loopback server: limits in UTF-16 units (an
// emoji counts two) toggle the counter and the done button, a blank name is refused, a
// description goes as typed, and a save posts 830 type 7 or 8, tells the information screen
// and pops.
#include "iphone/Interaction/group/QXGroupNameViewController.h"

#include "iphone/Classes/Common/QXTextView.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Interaction/group/rooms_testutil.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Fixture for the editor of room g1, used both for the name and for the description; the edit type
// alone tells them apart.
class NameEditorTest : public qx::rooms::test::RoomScreenTest {
 protected:
  // Type 0 edits the name and type 1 the description. The text is what the editor starts with.
  void Open(int type, const std::string& text) {
    screen = QXGroupNameViewController::initWithGroupItem(text);
    screen->setEditType(type);
    screen->setRoomID("g1");
    screen->setTitle(type == 0 ? "群名称" : "群简介");
    Show(screen);
  }
  // Replaces the text through the keyboard, as a user would. A failed assertion here leaves only
  // this helper, and the calling test goes on.
  void Retype(const std::string& text) {
    screen->textView->setText("");
    screen->textView->becomeFirstResponder();
    if (!text.empty()) {
      ASSERT_TRUE(UITestDriver::type(text));
    }
    // Called by hand so that the editor also checks its state when the text is empty and nothing
    // was typed.
    screen->textViewDidChange(*screen->textView);
  }
  bool Red() { return screen->counter->textColor() == Color::red(); }
  std::string Content() {
    const qx::test::RecordedRequest last = server.LastRequest();
    const qx::test::RecordedPart* p = last.FindPart("content");
    return p ? p->content : "";
  }
  std::shared_ptr<QXGroupNameViewController> screen;
};

TEST_F(NameEditorTest, LimitTogglesCounterAndDone) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
  struct Case {
    const char* name;
    int type;
    std::string text;
    bool over;
  };
  // The limits are 20 units for a name and 150 for a description, both inclusive. 18 letters and
  // an emoji make 18 + 2 = 20 and fit; 19 and an emoji make 21 and do not, although they are just
  // 20 characters.
  const Case kCases[] = {
      {"name of 20", 0, std::string(20, 'n'), false},
      {"name of 21", 0, std::string(21, 'n'), true},
      {"name of 18 and an emoji", 0, std::string(18, 'n') + emoji, false},
      {"name of 19 and an emoji", 0, std::string(19, 'n') + emoji, true},
      {"description of 150", 1, std::string(150, 'd'), false},
      {"description of 151", 1, std::string(151, 'd'), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(c.type, "");
    Retype(c.text);
    EXPECT_EQ(c.over, screen->overLimit);
    EXPECT_EQ(c.over, Red());
    EXPECT_EQ(!c.over, screen->doneButton->isEnabled());
    if (c.over) {
      // Deleting one unit past the limit enables it again.
      ASSERT_TRUE(UITestDriver::backspace(1));
      EXPECT_TRUE(screen->doneButton->isEnabled());
    }
    window->setRootViewController(nullptr);
  }
}

TEST_F(NameEditorTest, BlankTextIsRefusedLocally) {
  struct Case {
    const char* name;
    int type;
    std::string text;
    const char* notice;
  };
  // A name of blanks counts as empty because names are trimmed before they are sent.
  const Case kCases[] = {
      {"empty name", 0, "", "群组名称不能为空"},
      {"name of blanks", 0, "   ", "群组名称不能为空"},
      {"empty description", 1, "", "简介不能为空"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tool::ShowAlert("");
    // Starts from a text that is not blank, so the refusal comes from what was typed and not from
    // the initial state.
    Open(c.type, "old");
    Retype(c.text);
    UITestDriver::tap(screen->doneButton.get());
    EXPECT_EQ(c.notice, Notice());
    // Zero holds through all the cases, since none of them may reach the server.
    EXPECT_EQ(0u, Count("830"));
    window->setRootViewController(nullptr);
  }
}

TEST_F(NameEditorTest, SavePostsAndReturns) {
  struct Case {
    const char* name;
    int type;
    std::string text;
    const char* kind;
    std::string sent;
  };
  const Case kCases[] = {
      {"name is trimmed", 0, "  Readers  ", "type=\"7\"", ">Readers<"},
      {"description goes as typed", 1, "  Books  ", "type=\"8\"", ">  Books  <"},
  };
  // Counts the saves over both cases, as the server's count is not reset between them.
  size_t n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass and is captured by reference, so the observer has to be removed before
    // the pass ends.
    int changed = 0;
    qx::NotificationCenter::Default().AddObserver(this, QXGroupNameViewController::kRoomChanged,
                                                  [&](const qx::Notification&) { ++changed; });
    Open(c.type, "old");
    Retype(c.text);
    UITestDriver::tap(screen->doneButton.get());
    ++n;
    // Waits for the notification as well as the request, because the request is recorded before
    // its answer is handled.
    ASSERT_TRUE(Wait([&] { return Count("830") == n && changed == 1; }));
    qx::NotificationCenter::Default().RemoveObserver(this);
    UITestDriver::settle();
    // After the save the editor has popped itself and the screen below is on top again.
    EXPECT_EQ(root.get(), Top());
    EXPECT_NE(std::string::npos, Content().find(c.kind)) << Content();
    // The angle brackets pin down the whole value: >Readers< would not match if a blank were left
    // at either end.
    EXPECT_NE(std::string::npos, Content().find(c.sent)) << Content();
    window->setRootViewController(nullptr);
  }
}

TEST_F(NameEditorTest, ReturnClosesTheKeyboardWithoutALineBreak) {
  Open(1, "Books");
  // The editor takes the keyboard on opening, without a tap.
  ASSERT_TRUE(screen->textView->isFirstResponder());
  UITestDriver::pressReturn();
  EXPECT_EQ("Books", screen->textView->text());
  EXPECT_FALSE(screen->textView->isFirstResponder());
}

TEST_F(NameEditorTest, FailedSaveStaysOpen) {
  server.SetVariant("830", "refused");
  Open(0, "old");
  Retype("New");
  UITestDriver::tap(screen->doneButton.get());
  ASSERT_TRUE(Wait([&] { return !Notice().empty(); }));
  EXPECT_EQ(tool::ErrorText(-1), Notice());
  EXPECT_EQ(screen.get(), Top());
  // After a refusal the typed text is still there, so the user can try again without retyping.
  EXPECT_EQ("New", screen->textView->text());
}

TEST_F(NameEditorTest, GoldenOverTheLimit) {
  Open(0, "");
  // 23 letters are three over the limit of 20, which puts the counter into its red state for the
  // picture.
  Retype(std::string(23, 'n'));
  UITestDriver::settle();
  ImagePtr img = RenderScreen(2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "rooms_name_over_limit.png");
}

}  // namespace
