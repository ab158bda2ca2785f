// The suggestion form against the loopback server: the counter at and over the limit, the
// return key, the checks before sending, the request as sent, and a failed send that keeps
// the text and gives the button back for another try.
#include "iphone/Classes/QXFeedbackControl.h"

#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "tests/iphone/Classes/MainFrameTest.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using namespace qx::ui;

using liststest::L;

// Builds the counter text the way the screen is expected to, with the number in place of the first
// "%d". The text must contain one: without it find returns npos and replace throws.
std::string Count(const char* key, int n) {
  std::string f = L(key);
  f.replace(f.find("%d"), 2, std::to_string(n));
  return f;
}

// Takes a whole UTF-8 piece, so n counts characters and not bytes: 25 times 意 is 75 bytes but 25
// characters.
std::string Repeat(const char* piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

constexpr const char* kTitle = "意见反馈";

// A commit notice names what was sent: the title the opener gave the screen.
std::string Said(const char* key) {
  std::string f = L(key);
  size_t at = f.find("%@");
  // EXPECT and not ASSERT, as a function returning a string can't use the latter. The test on the
  // next line then keeps replace from throwing when the placeholder is absent.
  EXPECT_NE(std::string::npos, at) << key << " takes a subject";
  if (at != std::string::npos) f.replace(at, 2, kTitle);
  return f;
}

class FeedbackTest : public shell_test::MainFrameTest {
 protected:
  // Null tells the caller that signing in failed, and each caller asserts on it. A test that needs
  // several forms signs in once and calls PushForm for each.
  QXFeedbackControl* Push() {
    if (!SignIn()) return nullptr;
    return PushForm();
  }
  // After the return the navigation stack holds the form, so the plain pointer is good only until
  // the form is popped.
  QXFeedbackControl* PushForm() {
    auto form = ViewController::make<QXFeedbackControl>();
    form->setTitle(kTitle);
    Nav()->pushViewController(form, false);
    UITestDriver::advance(0.5);
    return form.get();
  }
  /// Types into the text view as the keyboard would.
  static void Type(QXFeedbackControl* f, const std::string& text) {
    UITestDriver::tap(f->textFieldFeedback.get());
    UITestDriver::type(text);
  }
  size_t Sent() {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == "500";
    return n;
  }
};

TEST_F(FeedbackTest, CounterAtAndOverTheLimit) {
  struct Case { const char* name; std::string text; std::string label; bool red; };
  // The limit is 50, and 50 itself still counts as within it, with 0 remaining. Characters are
  // counted in UTF-16 units: a CJK character is one, so 25 leave 25, while each emoji is a pair,
  // so 26 make 52 and go 2 beyond.
  const Case kCases[] = {
      {"empty", "", Count("remaining_words", 50), false},
      {"49", std::string(49, 'a'), Count("remaining_words", 1), false},
      {"50", std::string(50, 'a'), Count("remaining_words", 0), false},
      {"51", std::string(51, 'a'), Count("beyond_words", 1), true},
      {"25 CJK", Repeat("意", 25), Count("remaining_words", 25), false},
      {"26 beyond BMP count two each", Repeat("\xF0\x9F\x98\x80", 26), Count("beyond_words", 2), true},
  };
  QXFeedbackControl* f = Push();
  ASSERT_NE(nullptr, f);
  ASSERT_NE(nullptr, f->words_Num);
  EXPECT_EQ(Count("remaining_words", 50), f->words_Num->text());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    f->textFieldFeedback->setText("");
    // One letter typed and deleted gives the counter a real edit to follow even in the case
    // without text, which would otherwise show whatever the case before had left.
    Type(f, "x");
    UITestDriver::backspace();
    if (!c.text.empty()) UITestDriver::type(c.text);
    EXPECT_EQ(c.text, f->textFieldFeedback->text());
    EXPECT_EQ(c.label, f->words_Num->text());
    EXPECT_EQ(c.red, f->words_Num->textColor() == Color::red());
  }
}

TEST_F(FeedbackTest, ReturnEndsEditingWithoutALineBreak) {
  QXFeedbackControl* f = Push();
  ASSERT_NE(nullptr, f);
  Type(f, "ab");
  ASSERT_TRUE(f->textFieldFeedback->isEditing());
  // Return must act as "done": the text stays "ab" with no line break added, and the keyboard's
  // hold on the field ends.
  UITestDriver::pressReturn();
  EXPECT_EQ("ab", f->textFieldFeedback->text());
  EXPECT_FALSE(f->textFieldFeedback->isEditing());
}

TEST_F(FeedbackTest, ChecksBeforeSending) {
  struct Case { const char* name; std::string text; std::string notice; };
  const Case kCases[] = {
      {"empty", "", L("suggestion_isempty")},
      {"51 characters", std::string(51, 'a'), "字数过多,提交失败"},
  };
  QXFeedbackControl* f = Push();
  ASSERT_NE(nullptr, f);
  server_.ClearRequests();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    f->textFieldFeedback->setText(c.text);
    UITestDriver::tap(f->CommitButton.get());
    // Read right after the tap with no time passing, as these two refusals are decided on the
    // device. The time that runs afterwards clears the notice, so the next case doesn't read an
    // old one.
    EXPECT_EQ(c.notice, Notice());
    EXPECT_TRUE(f->CommitButton->isEnabled());
    UITestDriver::advance(1.5);
  }
  EXPECT_EQ(0u, server_.RequestCount());
}

TEST_F(FeedbackTest, SentAsSuggestionWithAnEmptyMode) {
  struct Case { const char* name; std::string text; };
  // All three must go out: 50 is the last length allowed, spaces are not taken for an empty text,
  // and & and = would split the request's parameters if they weren't escaped.
  const Case kCases[] = {
      {"50 characters", std::string(50, 'z')},
      {"spaces only", "   "},
      {"delimiters", "a&b=c 意"},
  };
  ASSERT_TRUE(SignIn());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A successful send pops the form, so each case needs a new one, and f must not be used once
    // the time below has run.
    QXFeedbackControl* f = PushForm();
    server_.ClearRequests();
    f->textFieldFeedback->setText(c.text);
    UITestDriver::tap(f->CommitButton.get());
    // Disabled from the tap until the answer, so a second tap can't send the same text twice.
    EXPECT_FALSE(f->CommitButton->isEnabled());
    ASSERT_TRUE(UITestDriver::waitUntil([] { return !Notice().empty(); }, 5));
    EXPECT_EQ(Said("commitsuccess"), Notice());
    ASSERT_EQ(1u, Sent());
    qx::test::RecordedRequest r;
    for (const auto& q : server_.Requests())
      if (q.Command() == "500") r = q;
    EXPECT_EQ(c.text, r.Param("suggestion"));
    // Asked separately because an empty value alone doesn't show that the parameter was sent at
    // all.
    EXPECT_TRUE(r.HasParam("mode"));
    EXPECT_EQ("", r.Param("mode"));
    UITestDriver::advance(1);
    EXPECT_EQ(nullptr, TopAs<QXFeedbackControl>()) << "popped";
    UITestDriver::advance(1);
  }
}

TEST_F(FeedbackTest, AFailedSendKeepsTheTextAndTheButton) {
  QXFeedbackControl* f = Push();
  ASSERT_NE(nullptr, f);
  server_.SetReply("500", "<root no='500' errno='3'/>");
  f->textFieldFeedback->setText("please fix");
  UITestDriver::tap(f->CommitButton.get());
  ASSERT_TRUE(UITestDriver::waitUntil([] { return !Notice().empty(); }, 5));
  EXPECT_EQ(Said("commitfailed"), Notice());
  EXPECT_EQ(f, TopAs<QXFeedbackControl>());
  EXPECT_EQ("please fix", f->textFieldFeedback->text());
  EXPECT_TRUE(f->CommitButton->isEnabled());
  // The wait further down ends on whatever notice is showing, so the failure notice has to be gone
  // before the second try.
  UITestDriver::advance(1.5);
  // The failing reply was set to stay, so it is taken away to let the second try succeed. Clearing
  // the requests as well makes the count of 1 below stand for that try alone.
  server_.ClearReplies();
  server_.ClearRequests();
  UITestDriver::tap(f->CommitButton.get());
  ASSERT_TRUE(UITestDriver::waitUntil([] { return !Notice().empty(); }, 5));
  EXPECT_EQ(1u, Sent());
  EXPECT_EQ(Said("commitsuccess"), Notice());
}

}  // namespace
