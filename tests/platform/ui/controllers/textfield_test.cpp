// Text input: every change is put to the delegate as a UTF-16 range first, so a veto or a
// maximum length holds for typing, deleting and pasting alike.
#include "platform/ui/controllers/textfield.h"

#include "platform/foundation/notificationcenter.h"
#include "platform/ui/screen.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

class TextTest : public ControllerTest {};

/// Keeps the text at most `max` UTF-16 units and records every question.
class MaxLength : public TextFieldDelegate {
 public:
  explicit MaxLength(size_t m) : max(m) {}
  size_t max;
  std::vector<std::string> asked;
  bool returned = false;
  // Notes the question as "location,length:text" before answering, so refused changes are on
  // record as well.
  bool shouldChangeCharactersInRange(TextField& tf, TextRange r, const std::string& s) override {
    asked.push_back(std::to_string(r.location) + "," + std::to_string(r.length) + ":" + s);
    // Works out the length the text would have after the change: what is there, less what is
    // replaced, plus what comes in. With "ab" and an emoji the text is 4 units, so pasting "xyz"
    // would make 7, more than 5, and is refused.
    return Utf16Length(tf.text()) - r.length + Utf16Length(s) <= max;
  }
  bool textFieldShouldReturn(TextField&) override {
    returned = true;
    return true;
  }
};

TEST_F(TextTest, RangesAreUtf16AndMaxLengthHoldsForPaste) {
  auto tf = std::make_shared<TextField>(Rect(10, 100, 300, 30));
  window->addSubview(tf);
  MaxLength d(5);
  tf->setDelegate(&d);
  int changed = 0;
  tf->addAction(EditingChanged, [&](Control&) { ++changed; });
  UITestDriver::tap(tf.get());
  ASSERT_TRUE(tf->isEditing());

  struct Case {
    const char* name;
    const char* type;  // null: backspace
    const char* paste;
    const char* expectText;
    const char* expectAsked;
  };
  // The cases build on one another in one field, so their order matters: "ab", then 4 units with
  // the emoji, unchanged by the refused paste, back to "ab", and finally 2 + 3 = 5 units, exactly
  // the maximum. Backspace asks about range 2,2 because the emoji is one character but two units.
  const Case kCases[] = {
      {"ascii", "ab", nullptr, "ab", "0,0:ab"},
      {"beyond the BMP counts two", "\U0001F600", nullptr, "ab\U0001F600", "2,0:\U0001F600"},
      {"paste too long is one refused change", nullptr, "xyz", "ab\U0001F600", "4,0:xyz"},
      {"backspace removes the pair", nullptr, nullptr, "ab", "2,2:"},
      {"paste that fits", nullptr, "中文字", "ab中文字", "2,0:中文字"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A case with neither typed nor pasted text means backspace, so the order of these tests
    // decides the action.
    if (c.type) UITestDriver::type(c.type);
    else if (c.paste) tf->paste(c.paste);
    else UITestDriver::backspace();
    EXPECT_EQ(tf->text(), c.expectText);
    ASSERT_FALSE(d.asked.empty());
    // Checks just the latest question. Typing "ab" is one question for the whole string, not one
    // per letter.
    EXPECT_EQ(d.asked.back(), c.expectAsked);
  }
  EXPECT_EQ(changed, 4) << "the typed text, the emoji, the backspace and one paste";
  UITestDriver::pressReturn();
  EXPECT_TRUE(d.returned);
}

class Veto : public TextFieldDelegate {
 public:
  bool begin = false;
  bool textFieldShouldBeginEditing(TextField&) override { return begin; }
  bool shouldChangeCharactersInRange(TextField&, TextRange, const std::string& s) override {
    // One digit anywhere refuses the whole replacement; nothing is filtered out of it.
    return s.find_first_of("0123456789") == std::string::npos;
  }
};

TEST_F(TextTest, DelegateVetoesEditingAndDigits) {
  auto tf = std::make_shared<TextField>(Rect(10, 100, 300, 30));
  window->addSubview(tf);
  Veto v;
  tf->setDelegate(&v);
  UITestDriver::tap(tf.get());
  EXPECT_FALSE(tf->isFirstResponder());
  // The refused tap left no editor with the focus, so the typed text has nowhere to go and the
  // driver reports false.
  EXPECT_FALSE(UITestDriver::type("x"));
  v.begin = true;
  UITestDriver::tap(tf.get());
  ASSERT_TRUE(tf->isFirstResponder());
  UITestDriver::type("a1b");
  UITestDriver::type("c");
  EXPECT_EQ(tf->text(), "c") << "\"a1b\" arrives as one change and is refused whole";
  bool ended = false;
  tf->addAction(EditingDidEnd, [&](Control&) { ended = true; });
  tf->resignFirstResponder();
  EXPECT_TRUE(ended);
}

class Changes : public TextViewDelegate {
 public:
  int changed = 0;
  // Refuses a change that is exactly one line break, which is what the return key sends. Longer
  // text that contains a break would pass.
  bool shouldChangeTextInRange(TextView&, TextRange, const std::string& s) override { return s != "\n"; }
  void textViewDidChange(TextView&) override { ++changed; }
};

TEST_F(TextTest, TextViewGrowsScrollsAndCanRefuseNewLines) {
  auto tv = std::make_shared<TextView>(Rect(10, 100, 300, 60));
  window->addSubview(tv);
  Changes d;
  tv->setTextViewDelegate(&d);
  UITestDriver::tap(tv.get());
  ASSERT_TRUE(tv->isFirstResponder());
  UITestDriver::type("第一行的文字很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长");
  UITestDriver::pressReturn();
  // The typed line counts once, as a single change; the refused return must not add to it.
  EXPECT_EQ(d.changed, 1);
  EXPECT_EQ(tv->text().find('\n'), std::string::npos);
  EXPECT_GT(tv->contentSize().height, 60);
  // The view is 60 high and the caret is at the end of the text, so the offset has to be the
  // largest one, the content's height less 60.
  EXPECT_EQ(tv->contentOffset().y, tv->contentSize().height - 60) << "the caret stays in view";
}

TEST_F(TextTest, FirstResponderPostsKeyboardNotices) {
  std::vector<std::string> heard;
  std::vector<Rect> frames;
  // The observer is registered under the test's address and its callback writes to local vectors,
  // so it has to be removed before this function ends.
  auto& nc = qx::NotificationCenter::Default();
  for (const char* name : {kKeyboardWillShowNotification, kKeyboardWillHideNotification})
    nc.AddObserver(this, name, [&](const qx::Notification& n) {
      heard.push_back(n.name + " " + n.userInfo.at(kKeyboardHeightKey));
      frames.push_back(KeyboardEndFrame(n.userInfo));
    });
  auto tf = std::make_shared<TextField>(Rect(10, 100, 300, 30));
  auto tv = std::make_shared<TextView>(Rect(10, 200, 300, 60));
  window->addSubview(tf);
  window->addSubview(tv);

  UITestDriver::tap(tf.get());
  UITestDriver::tap(tf.get());  // already editing: no second notice
  UITestDriver::tap(tv.get());  // focus moves: the field hides, the view shows
  tv->resignFirstResponder();
  nc.RemoveObserver(this);

  // Four notices for five actions: the first tap shows, the second is silent, moving the focus
  // hides and shows again, and giving the focus up hides.
  const std::vector<std::string> expect = {
      "UIKeyboardWillShowNotification 216", "UIKeyboardWillHideNotification 216",
      "UIKeyboardWillShowNotification 216", "UIKeyboardWillHideNotification 216"};
  EXPECT_EQ(heard, expect);
  ASSERT_FALSE(frames.empty());
  Rect s = Screen::bounds();
  EXPECT_EQ(frames[0], Rect(0, s.height() - 216, s.width(), 216));
  EXPECT_EQ(KeyboardEndFrame({}), Rect()) << "a notice without a frame reads as empty";
}

TEST_F(TextTest, ADesktopKeyboardCoversNothing) {
  std::vector<Rect> frames;
  qx::NotificationCenter::Default().AddObserver(
      this, kKeyboardWillShowNotification,
      [&](const qx::Notification& n) { frames.push_back(KeyboardEndFrame(n.userInfo)); });
  auto tf = std::make_shared<TextField>(Rect(10, 100, 300, 30));
  window->addSubview(tf);
  SetOnScreenKeyboard(false);
  UITestDriver::tap(tf.get());
  tf->resignFirstResponder();
  // The setting is not tied to this field. Turning it back on shows that the next focus reports
  // the full keyboard, and leaves the usual state for the tests that follow.
  SetOnScreenKeyboard(true);
  UITestDriver::tap(tf.get());
  qx::NotificationCenter::Default().RemoveObserver(this);
  Rect s = Screen::bounds();
  ASSERT_EQ(frames.size(), 2u);
  // The notice is still posted, but its frame has no height and lies at the screen's lower edge.
  EXPECT_EQ(frames[0], Rect(0, s.height(), s.width(), 0));
  EXPECT_EQ(frames[1], Rect(0, s.height() - 216, s.width(), 216)) << "the phone's again";
}

TEST_F(TextTest, EditorTakenOutOfItsWindowStopsEditing) {
  struct Case { const char* name; bool field; bool removeParent; };
  const Case kCases[] = {{"text view", false, false}, {"text field", true, false},
                         {"text view inside a removed cell", false, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The local pointers keep the cell and the editor alive while they are out of the window, so
    // the same editor object can be put back and focused again.
    auto cell = std::make_shared<View>(Rect(0, 100, 320, 100));
    window->addSubview(cell);
    std::shared_ptr<View> editor;
    if (c.field) editor = std::make_shared<TextField>(Rect(10, 10, 300, 30));
    else editor = std::make_shared<TextView>(Rect(10, 10, 300, 60));
    cell->addSubview(editor);
    ASSERT_TRUE(editor->becomeFirstResponder());
    (c.removeParent ? cell : editor)->removeFromSuperview();
    // In the third case the editor's own parent does not change; the cell above it is removed.
    // Losing the window has to reach the editor through its ancestors too.
    EXPECT_FALSE(editor->isFirstResponder());
    // Back in a window it must take the keys again, not answer from a stale state.
    if (c.removeParent) window->addSubview(cell);
    else cell->addSubview(editor);
    ASSERT_TRUE(editor->becomeFirstResponder());
    EXPECT_TRUE(editor->isFirstResponder());
    ASSERT_TRUE(UITestDriver::type("ok"));
    const std::string text = c.field ? static_cast<TextField&>(*editor).text() : static_cast<TextView&>(*editor).text();
    EXPECT_EQ("ok", text);
    editor->resignFirstResponder();
    cell->removeFromSuperview();
  }
}

/// Records what the delegate is asked and whether the text was composing at each change.
class Composing : public TextViewDelegate {
 public:
  std::vector<std::string> asked;
  std::vector<bool> markedAtChange;
  bool refuse = false;
  bool shouldChangeTextInRange(TextView&, TextRange r, const std::string& s) override {
    asked.push_back(std::to_string(r.location) + "," + std::to_string(r.length) + ":" + s);
    return !refuse;
  }
  void textViewDidChange(TextView& tv) override { markedAtChange.push_back(tv.hasMarkedText()); }
};

TEST_F(TextTest, CompositionIsAskedOnlyWhenCommitted) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // marked texts, then a commit
    bool refuse;
    std::string text;                // after the commit
    std::vector<std::string> asked;
  };
  // Each step replaces the marked text before it, so "n", "ni", "你" leaves one character. The
  // question at the commit is "2,0:你": seen from the delegate, the composition was not part of the
  // text yet, so it inserts after "ab" and replaces nothing.
  const Case kCases[] = {
      {"pinyin becomes one character", {"n", "ni", "你"}, false, "ab你", {"2,0:你"}},
      {"an emoji counts two units", {"x", "\xF0\x9F\x98\x80"}, false, "ab\xF0\x9F\x98\x80", {"2,0:\xF0\x9F\x98\x80"}},
      {"refused commit leaves the text", {"ni", "你"}, true, "ab", {"2,0:你"}},
      {"emptied composition asks nothing", {"n", ""}, false, "ab", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto tv = std::make_shared<TextView>(Rect(10, 100, 300, 60));
    window->addSubview(tv);
    Composing d;
    tv->setTextViewDelegate(&d);
    ASSERT_TRUE(tv->becomeFirstResponder());
    // Pasting asks the delegate as well. It happens while changes are still accepted, and its
    // records are cleared so that just the composition is judged.
    tv->paste("ab");
    d.refuse = c.refuse;
    d.asked.clear();
    d.markedAtChange.clear();
    for (const std::string& m : c.steps) tv->setMarkedText(m);
    EXPECT_EQ(tv->hasMarkedText(), !c.steps.back().empty());
    if (!c.steps.back().empty()) {
      EXPECT_EQ(tv->markedTextRange(), TextRange(2, Utf16Length(c.steps.back())));
    }
    tv->unmarkText();
    EXPECT_FALSE(tv->hasMarkedText());
    EXPECT_EQ(tv->text(), c.text);
    EXPECT_EQ(d.asked, c.asked);
    ASSERT_GE(d.markedAtChange.size(), c.steps.size());
    // The last step is left out because it may be the empty text, which ends the composition; each
    // earlier step must have been reported as still composing.
    for (size_t i = 0; i + 1 < c.steps.size(); ++i) EXPECT_TRUE(d.markedAtChange[i]) << i;
    tv->removeFromSuperview();
  }
}

}  // namespace
}  // namespace qx::ui::test
