// The password form against the loopback server: the checks in order before anything is sent,
// the 20-unit limit on what an edit leaves (typed or pasted), success and failure of a change,
// the handler kept for a second try, and the recovery road back to the log-in screen without
// the new password or the SMS code reaching the settings file or the log.
#include "iphone/Classes/QXPasswdControl.h"

#include <fcntl.h>
#include <unistd.h>

#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "tests/iphone/Classes/MainFrameTest.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using namespace qx::ui;

using liststest::L;

// Tests of one form used on two roads. The change road signs in through Push, shows three fields
// and sends command 110; the recovery road is set up by the tests themselves with setBIsFindPWD,
// shows two fields and sends 111. Fill enters the passwords, a tap submits them, and the tests
// read the notice, the recorded requests and what is on top of the navigation stack.
class PasswdTest : public shell_test::MainFrameTest {
 protected:
  /// Signs in and pushes the form on the change road.
  QXPasswdControl* Push() {
    if (!SignIn()) return nullptr;
    auto form = ViewController::make<QXPasswdControl>();
    form->setTitle(L("menupwdchange"));
    Nav()->pushViewController(form, false);
    UITestDriver::advance(0.5);
    // The navigation stack owns the form from here on, so the pointer is good only until the form
    // is popped.
    return form.get();
  }
  // Gives the latest request with this command number, or a default-constructed record if there
  // was none.
  qx::test::RecordedRequest LastOf(const char* no) {
    qx::test::RecordedRequest last;
    for (const auto& r : server_.Requests())
      if (r.Command() == no) last = r;
    return last;
  }
  size_t Sent(const char* no) {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }
  // Recovery has no row for the current password, so its test passes an empty `old`.
  static void Fill(QXPasswdControl* f, const char* old, const char* fresh, const char* again) {
    f->textFieldOldPasswd()->setText(old);
    f->textFieldNewPasswd()->setText(fresh);
    f->textFieldAgainNewPasswd()->setText(again);
  }
};

// Rows are 44 units high: three make a table of 132, two make 88. The recovery table starts 20
// lower and ends at 108, the change table at 132, so the button at 145 lies below both without
// moving.
TEST_F(PasswdTest, RowsAndFieldsOfEachRoad) {
  struct Case { const char* name; bool recovery; int rows; Rect table; const char* first; };
  const Case kCases[] = {
      {"change", false, 3, Rect(10, 0, 300, 132), "currentpassword"},
      {"recovery", true, 2, Rect(10, 20, 300, 88), "newpassword"},
  };
  Launch();
  ASSERT_NE(nullptr, Login());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto f = ViewController::make<QXPasswdControl>();
    // Chosen before the push, because the number of rows and their captions depend on it.
    f->setBIsFindPWD(c.recovery);
    Nav()->pushViewController(f, false);
    UITestDriver::advance(0.5);
    EXPECT_EQ(c.rows, f->PasswordTableView->numberOfRowsInSection(0));
    EXPECT_EQ(c.table, f->PasswordTableView->frame());
    TableViewCell* cell = f->PasswordTableView->cellForRowAtIndexPath(IndexPath(0, 0));
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(L(c.first), cell->textLabel()->text());
    EXPECT_TRUE(f->textFieldNewPasswd()->isSecureTextEntry());
    EXPECT_EQ(Rect(78, 10.5, 217, 25), f->textFieldNewPasswd()->frame());
    EXPECT_EQ(145, f->PasswordButton->frame().origin.y);
    Nav()->popViewController(false);
    UITestDriver::advance(0.5);
  }
}

// Empty fields are looked for before the two new passwords are compared. In the second and third
// case those two differ as well, yet the notice is the one for a missing password. The comparison
// is case-sensitive, and the handler is not created until a submit passes the checks.
TEST_F(PasswdTest, ChecksComeInOrderAndSendNothing) {
  struct Case { const char* name; const char* old; const char* fresh; const char* again; std::string notice; };
  const Case kCases[] = {
      {"no current password", "", "n3w", "n3w", L("nonewpassword")},
      {"no new password", "old", "", "n3w", L("nonewpassword")},
      {"no repetition", "old", "n3w", "", L("nonewpassword")},
      {"case differs", "old", "Secret", "secret", L("confirmpasswrong")},
  };
  QXPasswdControl* f = Push();
  ASSERT_NE(nullptr, f);
  // Drops the requests made by signing in, so that the count of 0 below speaks only of the taps.
  server_.ClearRequests();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fill(f, c.old, c.fresh, c.again);
    UITestDriver::tap(f->PasswordButton.get());
    EXPECT_EQ(c.notice, Notice());
    // Three cases in a row expect the same text, so time passes for the old notice to go before
    // the next tap.
    UITestDriver::advance(1.5);
  }
  EXPECT_EQ(0u, server_.RequestCount());
  EXPECT_EQ(nullptr, f->handler());
}

// The limit applies to the text after the edit: current length, minus the selection, plus the
// insertion, counted in UTF-16 units. A check on the length before the edit would let a long paste
// in, or block deleting in a full field.
TEST_F(PasswdTest, LimitIsOnTheLengthAnEditLeaves) {
  QXPasswdControl* f = Push();
  ASSERT_NE(nullptr, f);
  TextField* field = f->textFieldNewPasswd();
  UITestDriver::tap(field);
  ASSERT_TRUE(field->isEditing());
  ASSERT_TRUE(UITestDriver::type("abcdefghijklmnopqrst"));
  EXPECT_EQ(20u, field->text().size());
  UITestDriver::type("u");
  EXPECT_EQ("abcdefghijklmnopqrst", field->text()) << "a 21st character is refused";
  // With the caret after the fifth letter, backspace removes the "e". That leaves 19 units, the
  // starting length for the paste cases.
  field->setSelectedRange(TextRange(5, 0));
  UITestDriver::backspace();
  EXPECT_EQ("abcdfghijklmnopqrst", field->text()) << "deleting inside stays possible";

  struct Case { const char* name; TextRange at; std::string paste; bool taken; };
  // The cases build on each other, so their order matters. From 19 units, 40 more would give 59
  // and two more 21, both refused; one more gives 20. Replacing all 20 by 20 is accepted. In the
  // last case 19 letters and one character of two units make 21, so the selected text stays.
  const Case kCases[] = {
      {"40 at the start", TextRange(0, 0), std::string(40, 'x'), false},
      {"2 into 19", TextRange(19, 0), "yz", false},
      {"1 into 19", TextRange(19, 0), "y", true},
      {"over a selection", TextRange(0, 20), std::string(20, 'p'), true},
      {"beyond BMP counts two", TextRange(0, 20), std::string(19, 'q') + "\xF0\x9F\x98\x80", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string before = field->text();
    field->setSelectedRange(c.at);
    field->paste(c.paste);
    if (c.taken) EXPECT_NE(before, field->text());
    else EXPECT_EQ(before, field->text());
    EXPECT_LE(Utf16Length(field->text()), QXPasswdControl::kMaxLength);
  }
}

// After a refusal the form stays on top with its fields filled, and the same handler serves the
// next submit. After a success the form is popped, so `f` must not be used any more.
TEST_F(PasswdTest, ChangeSucceedsOrStaysForASecondTry) {
  QXPasswdControl* f = Push();
  ASSERT_NE(nullptr, f);
  server_.SetReply("110", "<root no='110' errno='-1'/>");
  Fill(f, "old-pw", "n3w-pw", "n3w-pw");
  UITestDriver::tap(f->PasswordButton.get());
  ASSERT_TRUE(UITestDriver::waitUntil([] { return !Notice().empty(); }, 5));
  EXPECT_EQ(L("pwdchangeerror"), Notice());
  EXPECT_EQ(f, Top());
  EXPECT_EQ("old-pw", f->textFieldOldPasswd()->text());
  EXPECT_EQ("n3w-pw", f->textFieldAgainNewPasswd()->text());
  QXResetPassword* first = f->handler();
  ASSERT_NE(nullptr, first);
  qx::test::RecordedRequest r = LastOf("110");
  EXPECT_EQ("demo", r.Param("loginname"));
  // The current password does not travel in the form in which it was typed.
  EXPECT_NE("old-pw", r.Param("oldpwd"));
  // The next wait ends on any notice, so the failure text needs time to go; otherwise that wait
  // could end at once.
  UITestDriver::advance(1.5);

  // Drops the canned refusal, so that the second submit gets the server's own reply to 110, which
  // counts as success.
  server_.ClearReplies();
  server_.ClearRequests();
  UITestDriver::tap(f->textFieldAgainNewPasswd());
  ASSERT_TRUE(UITestDriver::pressReturn());  // the return key submits too
  ASSERT_TRUE(UITestDriver::waitUntil([] { return !Notice().empty(); }, 5));
  EXPECT_EQ(first, f->handler()) << "the second submit reuses the handler";
  EXPECT_EQ(1u, Sent("110"));
  EXPECT_EQ(L("pwdchangesuccess"), Notice());
  UITestDriver::advance(1);
  EXPECT_EQ(nullptr, TopAs<QXPasswdControl>()) << "popped";
}

TEST_F(PasswdTest, RecoveryGoesBackToTheLogInScreenAndKeepsNoSecret) {
  Launch();
  ASSERT_NE(nullptr, Login());
  // Request 111 takes its login name from the settings, as the check on "staff7" below shows.
  QXSettings::GetInstance()->SetUserName("staff7");
  // Something between the log-in screen and the form: one pop must still reach it.
  Nav()->pushViewController(ViewController::make<QXViewController>(), false);
  auto form = ViewController::make<QXPasswdControl>();
  form->setSmsnum("k7q4711");
  form->setBIsFindPWD(true);
  Nav()->pushViewController(form, false);
  UITestDriver::advance(0.5);

  qx::test::TempDir tmp;
  std::string logPath = tmp / "log.txt";
  int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  QXLogger* logger = QXLogger::GetLogger();
  // The logger is shared, so its type, level and descriptor are remembered here and put back after
  // the submit.
  _LOG_TYPE oldType = logger->GetType();
  _LOG_LVL oldLevel = logger->GetLevel();
  int oldFd = logger->ConsoleFd();
  logger->SetConsoleFd(fd);
  logger->SetType(LOG_TYPE_CONSOLE);
  logger->SetLevel(LOG_LVL_T);

  server_.ClearRequests();
  Fill(form.get(), "", "Fresh-Secret9", "Fresh-Secret9");
  UITestDriver::tap(form->PasswordButton.get());
  // Waits for the request and the notice together, since either alone could be seen before the
  // change is complete.
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return Sent("111") == 1 && !Notice().empty(); }, 5));
  // Kept now, because the notice may be gone once time advances.
  const std::string said = Notice();
  UITestDriver::advance(1);

  // The logger gets its old descriptor back before `fd` is closed, so it never holds a closed one.
  logger->SetConsoleFd(oldFd);
  logger->SetType(oldType);
  logger->SetLevel(oldLevel);
  ::close(fd);

  EXPECT_EQ(L("pwdchangesuccess"), said);
  EXPECT_NE(nullptr, Login()) << "one pop to the log-in screen";
  qx::test::RecordedRequest r = LastOf("111");
  EXPECT_EQ("staff7", r.Param("loginname"));
  // Shows that the code really was used, so its absence from the log and the settings below means
  // something.
  EXPECT_EQ("k7q4711", r.Param("sms"));

  const std::string log = qx::test::ReadFile(logPath);
  std::string files = qx::test::ReadFile(QXSettings::GetInstance()->GlobalFilePath());
  std::string user = QXSettings::GetInstance()->UserFilePath();
  // The user's own settings file has a path only in some states, so it is added to the search when
  // there is one.
  if (!user.empty()) files += qx::test::ReadFile(user);
  for (const char* secret : {"Fresh-Secret9", "k7q4711"}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(std::string::npos, log.find(secret));
    EXPECT_EQ(std::string::npos, files.find(secret));
  }
}

// Replacing the whole stack takes the log-in screen away. With nothing to return to, the form must
// leave by itself and uncover the controller beneath it.
TEST_F(PasswdTest, RecoveryWithoutALogInScreenPopsItself) {
  Launch();
  ASSERT_NE(nullptr, Login());
  auto first = ViewController::make<QXViewController>();
  Nav()->setViewControllers({first}, false);
  auto form = ViewController::make<QXPasswdControl>();
  form->setSmsnum("1");
  form->setBIsFindPWD(true);
  Nav()->pushViewController(form, false);
  UITestDriver::advance(0.5);
  // Reports success directly, so this test needs no request or reply.
  form->OnResult(0);
  UITestDriver::advance(1);
  EXPECT_EQ(first.get(), Top());
}

}  // namespace
