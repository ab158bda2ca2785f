// Application delegate: the start-up's order, the book database made once, the advert screen as
// root, the life-cycle notices; pushes in the background and in front, during an exam and with
// hostile types or ids; the kick-out (one alert however many sessions report it, back to the
// log-in screen, XMPP offline) and the relogin (back at once, no alert).
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "iphone/Classes/QXAdvertController.h"
#include "iphone/Classes/QXGetNewControl.h"
#include "iphone/Classes/QXGuide.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "NuvraKit/Source/NuvraKitSetting.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/webview.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/QuorbelShellTest.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

// gloox's GnuTLS client never frees its certificate credentials and trust list (one set per
// connection attempt the loading chain starts); that leak is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by its C name, hence extern "C". Each line is one pattern
  // matched against the function, module and source names in a leak's stack. The two library
  // patterns are broad: a leak whose recorded stack passes through those libraries is left out of
  // the report whoever started the call.
  return "leak:gnutls_certificate_allocate_credentials\nleak:libgnutls.so\nleak:libtasn1.so\n";
}

namespace {

using namespace qx::ui;
using shell_test::ShellTest;

class AppDelegateTest : public ShellTest {};

TEST_F(AppDelegateTest, StartUpRunsInOrderAndMakesTheBookDatabaseOnce) {
  // Stands for a mark left by an earlier run, which the start-up has to clear.
  qx::UserDefaults::Standard().SetString("borrowing", "1");
  Launch();
  // The whole trace is compared, so a step added to the start-up, dropped from it or moved fails
  // here until this list is changed with it.
  const std::vector<std::string> first = {
      "viewBundle", "logger", "initNuvraKit", "bookDatabaseCopied", "initDatabases", "analytics",
      "globalListener", "guideWindow", "tint", "rootNavigation", "launchImage", "push",
      "SDL_SetMainReady", "faceBoard"};
  EXPECT_EQ(first, delegate_->startupTrace());
  EXPECT_EQ("redStyle.bundle", qx::UserDefaults::Standard().GetString("viewBundle"));
  EXPECT_FALSE(qx::UserDefaults::Standard().Has("borrowing"));
  ASSERT_FALSE(Nav()->viewControllers().empty());
  EXPECT_NE(nullptr, dynamic_cast<QXAdvertController*>(Nav()->viewControllers()[0].get()));
  EXPECT_EQ(7u, qx::push::PushClient::Shared().registeredTypes());
  EXPECT_TRUE(qx::analytics::Analytics::Shared().started());
  std::string events = qx::test::ReadFile(qx::analytics::Analytics::Shared().LogPath());
  EXPECT_NE(std::string::npos, events.find("b7e3f09a1c6d5284e0f9ab3c")) << "the default key";
  EXPECT_EQ(QXGlobalListener::GetListener() != nullptr, true);
  EXPECT_EQ(320, delegate_->guideWindow->frame().size.width);
  EXPECT_EQ(Window::kLevelStatusBar + 1, delegate_->guideWindow->windowLevel());

  // A second launch finds the database and leaves it alone.
  std::string db = ZezizeBookDatabase::databasePath();
  ASSERT_TRUE(qx::test::WriteFile(db + ".mark", "x"));
  struct stat before {};
  // The inode number identifies the file itself; a database deleted and copied again would
  // normally show another one, even with equal content.
  ASSERT_EQ(0, stat(db.c_str(), &before));
  // The application lets go of the delegate before the delegate is destroyed, and is reset last,
  // so nothing refers to the old one when Launch() makes the next.
  Application::shared().setDelegate(nullptr);
  delegate_.reset();
  Application::shared().reset();
  qx::UserDefaults::Standard().SetString("borrowing", "1");
  // Stored before the launch because the start-up reads it then; without it the default key
  // checked above is used.
  qx::UserDefaults::Standard().SetString("AnalyticsAppKey", "deployment-key");
  Launch();
  std::vector<std::string> second = first;
  // Index 3 is "bookDatabaseCopied"; the other steps must come again in the same order. A step
  // inserted before it in the list above shifts this index.
  second.erase(second.begin() + 3);  // no copy
  EXPECT_EQ(second, delegate_->startupTrace());
  struct stat after {};
  ASSERT_EQ(0, stat(db.c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_FALSE(qx::UserDefaults::Standard().Has("borrowing"));
  events = qx::test::ReadFile(qx::analytics::Analytics::Shared().LogPath());
  EXPECT_NE(std::string::npos, events.find("deployment-key")) << "the key is a setting";
}

// A web view made by any screen after the start, one that names no loader of its own (the
// library's announcement page), fetches its page from the server.
TEST_F(AppDelegateTest, EveryWebViewLoadsPagesThroughTheURLLayer) {
  qx::test::TempDir files;
  ASSERT_TRUE(qx::test::WriteFile(files / "notice.html",
                                  "<html><head><title>图书馆开馆</title></head><body><p>欢迎借阅。</p></body></html>"));
  server_.SetFilesDir(files.path());
  // The web view has to be made after the launch, since the start-up is what provides the loader
  // it falls back on.
  Launch();
  auto page = View::make<WebView>(Rect(0, 0, 320, 400));
  page->loadRequest(server_.FileUrl("notice.html"));
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return !page->isLoading(); }, 10));
  EXPECT_EQ("图书馆开馆", page->pageTitle());
  // Title and body are checked apart: together they show that the page was fetched and parsed, not
  // merely that loading ended.
  EXPECT_NE(std::string::npos, page->pageText().find("欢迎借阅。"));
}

// A guide laid over a screen (the exam's, on its first showing) hands the screen back when it
// is tapped away: the main window takes touches again.
TEST_F(AppDelegateTest, ATappedGuideHandsTheMainWindowBack) {
  Launch();
  Window* guide = delegate_->guideWindow.get();
  guide->setWindowLevel(Window::kLevelStatusBar + 1);
  auto overlay = QXGuide::generateGuideView(QXGuide::kExam);
  guide->addSubview(overlay);
  // Takes the key status from the main window; the assertion that follows makes sure there is
  // something to hand back.
  guide->makeKeyAndVisible();
  ASSERT_TRUE(guide->isKeyWindow());
  UITestDriver::tap(overlay.get());
  // The guide leaves after the tap over some time, so the checks wait for it to end.
  UITestDriver::advance(0.5);
  EXPECT_EQ(nullptr, overlay->superview());
  EXPECT_TRUE(delegate_->window->isKeyWindow()) << "the main window is key again";
  // Back at the normal level the guide window no longer lies above the status bar.
  EXPECT_EQ(Window::kLevelNormal, guide->windowLevel());
}

// Stands in for the player screen and counts how often the delegate pauses it.
struct Pauser : IMPlayerScreen {
  int pauses = 0;
  void onPause() override { ++pauses; }
};

TEST_F(AppDelegateTest, LifeCycleNotices) {
  Launch();
  std::vector<std::string> heard;
  qx::NotificationCenter& nc = qx::NotificationCenter::Default();
  // One lambda for three names, so heard keeps the order across them, not just which ones came.
  for (const char* name : {"ExamTimePause", "QXPlayStartTimer", "ExamTimeContinue"})
    nc.AddObserver(this, name, [&heard](const qx::Notification& n) { heard.push_back(n.name); });
  Pauser player;
  delegate_->playerController = &player;
  Application::shared().resignActive();
  Application::shared().enterForeground();
  // Removes the three observers together. They write into the local vector heard, so they must be
  // gone before the function returns.
  nc.RemoveObserver(this);
  EXPECT_EQ(1, player.pauses);
  EXPECT_EQ((std::vector<std::string>{"ExamTimePause", "QXPlayStartTimer", "ExamTimeContinue"}), heard);
}

TEST_F(AppDelegateTest, LaunchPictureAndSystemVersions) {
  // The expected frame is the screen grown evenly on both sides. For 320 x 480 it goes out by 50
  // and 65: x -50, y -65, width 320 + 100 = 420, height 480 + 130 = 610. For 320 x 568 it goes out
  // by 60 and 85, giving 440 x 738.
  struct Case { const char* name; bool tall; const char* version; Rect end; bool tinted; };
  const Case kCases[] = {
      {"480-point phone, system 6", false, "6.1", Rect(-50, -65, 420, 610), false},
      {"568-point phone, system 7", true, "7.1.2", Rect(-60, -85, 440, 738), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Screen size and system version are set before the launch, because the start-up picks the
    // picture's frame and the bar style from them.
    Screen::usePhone(c.tall, 2);
    Device::setSystemVersion(c.version);
    Launch(false);
    ImageView* splash = delegate_->splashView();
    ASSERT_NE(nullptr, splash);
    // An animation sets its end values on the view at once and only the display lags behind, so
    // frame and alpha can be read without waiting.
    EXPECT_EQ(c.end, splash->frame()) << "the model value is final at once";
    EXPECT_EQ(0, splash->alpha());
    // Just past the picture's duration, by when the delegate must have let go of it.
    UITestDriver::advance(QuorbelAppDelegate::kSplashSeconds + 0.1);
    EXPECT_EQ(nullptr, delegate_->splashView());
    EXPECT_EQ(c.tinted ? 0 : 2, Application::shared().statusBarStyle());
    EXPECT_NE(nullptr, delegate_->faceBoard);
    TearDown();
    SetUp();
  }
  EXPECT_EQ(DeviceSystemMajorVersion(), DeviceSystemMajorVersion()) << "computed once";
}

TEST_F(AppDelegateTest, BookDownloadStatusIsRecorded) {
  Launch(false);
  // The last argument joins the book's address and the cover's with a bar; the first part is the
  // address the download reports below are matched by.
  ZezizeBookDatabase::shareZezizeBookDatabase()->addToFileInfo(
      "b1", "B", "A", "P", "http://lib/b1.jpg", "http://lib/b1.epub|http://lib/b1.jpg");
  // status is what the queue reports, expectStatus what the database must then hold: 1 while the
  // download is under way, 2 once it is finished.
  struct Case { const char* name; const char* received; const char* total; int status;
                int expectStatus; float progress; };
  // Progress is received over total: 100 of 200 gives 0.5. With 200 of 200 but status 3 it stops
  // at 0.99, because 1.0 is kept for the finished status 7. A total of 0 gives 0 instead of a
  // division by zero.
  const Case kCases[] = {
      {"nothing received", "0", "200", 1, 1, 0.0f},
      {"half", "100", "200", 3, 1, 0.5f},
      {"all bytes, file not in place yet", "200", "200", 3, 1, 0.99f},
      {"total unknown", "150", "0", 3, 1, 0.0f},
      {"finished", "200", "200", 7, 2, 1.0f},
  };
  // The passes write to the same book one after another, so the finished case has to stay last:
  // the check of group 2 after the loop relies on it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PLOV_File file;
    file.fileURL = "http://lib/b1.epub";
    file.fileName = "b1.epub";
    file.fileType = "epub";
    file.receiveSize = c.received;
    file.fileSize = c.total;
    delegate_->requestChangeStatus(file, c.status);
    // Neither -1 is an expected value, so a lookup that leaves them unset fails the comparison.
    int status = -1;
    float progress = -1;
    ASSERT_TRUE(ZezizeBookDatabase::shareZezizeBookDatabase()->downloadInfo(file.fileURL, &status, &progress));
    EXPECT_EQ(c.expectStatus, status);
    EXPECT_FLOAT_EQ(c.progress, progress);
  }
  EXPECT_EQ(delegate_.get(), PLOV_DownloadManager::defaultDelegate()) << "the queue's default delegate";
  std::vector<BookDbDictionary> done = ZezizeBookDatabase::shareZezizeBookDatabase()->getBooksFromGroup(2);
  ASSERT_EQ(1u, done.size());
  EXPECT_EQ("b1.epub", ZezizeBookDatabase::stringValue(done[0], "filePath"));
  EXPECT_EQ("epub", ZezizeBookDatabase::stringValue(done[0], "fileFormat"));
  ZezizeBookDatabase::closeShared();
}

// A book queued while no library screen holds the role: the application delegate writes its
// rows, read back here with SQLite itself.
TEST_F(AppDelegateTest, QueuedBookIsRecordedByTheApplicationDelegate) {
  Launch(false);
  qx::test::TempDir files;
  qx::test::TestServer server;
  server.SetFilesDir(files.path());
  ASSERT_TRUE(server.Start()) << server.LastError();
  std::string bytes(90000, '\0');
  // The content changes from byte to byte and includes zeros. The values run 3, 10, 17 and wrap at
  // 256, so index 36 gives 255 and index 37 gives 6. Lost, shifted or cut-off data would therefore
  // show in the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  ASSERT_TRUE(qx::test::WriteFile(files / "b2.epub", bytes));
  const std::string url = server.FileUrl("b2.epub");
  // The book is entered under the same address before it is queued, so the download has a row to
  // update.
  ZezizeBookDatabase::shareZezizeBookDatabase()->addToFileInfo(
      "b2", "B2", "A", "P", "http://lib/b2.jpg", url + "|http://lib/b2.jpg");

  // No delegate is set on this queue, so its reports go to the default one, the application
  // delegate.
  PLOV_DownloadManager queue;
  queue.addFileUrlToQueue(url, "books");
  // The wait ends when the file is no longer active, which includes a failure; the next assertion
  // tells the two apart.
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil(
      [&] { return queue.isFileInQueue(url) != PLOV_DownloadManager::kActive; }, 20));
  ASSERT_EQ(PLOV_DownloadManager::kComplete, queue.isFileInQueue(url));
  // Lets work already queued on the main loop finish, so that the rows are written before the
  // database is closed.
  qx::RunLoop::Main().RunPending();
  // The rows are read through a separate connection from here on, which shows what reached the
  // file and not what the shared connection still holds.
  ZezizeBookDatabase::closeShared();

  const std::string name = PLOV_File::fileNameForUrl(url);
  EXPECT_EQ(bytes, qx::test::ReadFile(PLOV_CommonStuff::getAppLibCaches() + "/books/" + name));
  sqlite3* db = nullptr;
  const std::string path = PLOV_CommonStuff::getAppDocumentPath() + "/userdata/BookDatabase_v1_0.sqlite";
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
  sqlite3_stmt* st = nullptr;
  // Both tables are matched by the same address. ?1 appears twice but is one parameter, so a
  // single bind serves both.
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db,
      "SELECT D.Status, D.Process, F.FilePath, F.FileFormat, F.FileSize FROM FileDownloadInfo D,"
      " FileInfo F WHERE D.URL = ?1 AND F.URL = ?1", -1, &st, nullptr));
  // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
  sqlite3_bind_text(st, 1, url.c_str(), -1, SQLITE_TRANSIENT);
  // If either table lacks the address, the step returns SQLITE_DONE and the test stops here,
  // before a column is read.
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(st));
  EXPECT_EQ(2, sqlite3_column_int(st, 0));
  EXPECT_DOUBLE_EQ(1.0, sqlite3_column_double(st, 1));
  EXPECT_EQ(name, reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
  EXPECT_EQ("epub", std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))));
  EXPECT_EQ(90000, sqlite3_column_int(st, 4));
  // The statement goes first, since sqlite3_close refuses to close a connection that still has one
  // open.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// The file's schema is the bundle template's as SQLite's own shell makes it; the reader kit
// holds the connection from start-up; a file of the first schema is set aside once.
TEST_F(AppDelegateTest, BookDatabaseComesFromTheTemplate) {
  // Asks the sqlite3 command for the schema, so that tool must be installed where the tests run.
  // If the pipe can't be opened the result is an empty string; an empty result is therefore
  // checked for separately below.
  auto schema = [](const std::string& path) {
    std::string out;
    FILE* p = popen(("sqlite3 '" + path + "' .schema").c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) pclose(p);
    return out;
  };
  std::string db = ZezizeBookDatabase::databasePath();
  // An old file with a single table is put in place before the launch, so the start-up meets a
  // database of the first schema. Its folder is created first because the shell command can't do
  // so.
  ASSERT_TRUE(qx::test::WriteFile(root_->path() + "/first.sql", "CREATE TABLE book (fileURL TEXT);"));
  ASSERT_TRUE(qx::MakeDirs(ZezizeBookDatabase::userDataFolder()));
  ASSERT_EQ(0, std::system(("sqlite3 '" + db + "' < '" + root_->path() + "/first.sql'").c_str()));
  Launch(false);
  EXPECT_NE(nullptr, NuvraKitSetting::dataBase().database);
  EXPECT_EQ("CREATE TABLE book (fileURL TEXT);\n", schema(db + ".old")) << "set aside, kept";
  std::string reference = root_->path() + "/reference.sqlite";
  std::string script = qx::test::SourceDir() + "/iphone/Resources/BookDatabase_v1_0.sql";
  ASSERT_EQ(0, std::system(("sqlite3 '" + reference + "' < '" + script + "'").c_str()));
  // Two failed reads would both be empty and compare equal, so the reference is first shown to
  // have content.
  EXPECT_FALSE(schema(reference).empty());
  EXPECT_EQ(schema(reference), schema(db));

  struct stat before {};
  // Taken after the first launch has finished replacing the file; the second launch is measured
  // against it.
  ASSERT_EQ(0, stat(db.c_str(), &before));
  std::string oldBefore = qx::test::ReadFile(db + ".old");
  ZezizeBookDatabase::closeShared();
  UITestDriver::advance(QuorbelAppDelegate::kSplashSeconds + 0.1);  // the launch picture is done
  Application::shared().setDelegate(nullptr);
  delegate_.reset();
  Application::shared().reset();
  Launch(false);
  struct stat after {};
  ASSERT_EQ(0, stat(db.c_str(), &after));
  // The same inode means the file was not replaced, and the same modification time, down to the
  // nanosecond, that it was not written to either.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(oldBefore, qx::test::ReadFile(db + ".old")) << "set aside only once";
  ZezizeBookDatabase::closeShared();
}

// ---- Pushes

struct PushCase {
  const char* name;
  // Decides between the two ways a push is handled: in front it asks with an alert, in the
  // background it opens the item straight away.
  bool front;          // the application is active
  bool signedIn;
  bool exam;           // an exam is being answered
  // Uses flat keys: "aps.alert" stands for the alert inside aps. The launch test further down
  // passes the nested JSON form instead.
  qx::push::Payload payload;
  int answer;          // alert button to tap, -1 none
  bool expectAlert;
  // Two buttons mean that the item can be opened: 0 closes and 1 views it. With one button there
  // is nothing to open.
  int expectAlertButtons;
  bool expectNewContent;
  const char* expectPushType;  // null: key absent
};

TEST_F(AppDelegateTest, PushTable) {
  // The rows pair up to show what each condition changes: the same exam push opens its item on
  // button 1 and is forgotten on button 0. An unknown type still shows its text in front but
  // offers no way to open it, while an id with foreign characters or one of 65 characters leaves
  // no PushType behind.
  const PushCase kCases[] = {
      {"background opens the item", false, true, false,
       {{"aps.alert", "新课程"}, {"cmdtype", "course"}, {"cmdkeys", "c42"}}, -1, false, 0, true, "course"},
      {"background train_unaudit opens nothing", false, true, false,
       {{"aps.alert", "审核"}, {"cmdtype", "train_unaudit"}, {"cmdkeys", "7"}}, -1, false, 0, false, "train_unaudit"},
      {"front alerts, viewdetail opens", true, true, false,
       {{"aps.alert", "新考试"}, {"cmdtype", "exam"}, {"cmdkeys", "e1"}}, 1, true, 2, true, "exam"},
      {"front close forgets the push", true, true, false,
       {{"aps.alert", "新考试"}, {"cmdtype", "exam"}, {"cmdkeys", "e1"}}, 0, true, 2, false, nullptr},
      {"front train_unaudit has close only", true, true, false,
       {{"aps.alert", "审核"}, {"cmdtype", "train_unaudit"}, {"cmdkeys", "7"}}, 0, true, 1, false, nullptr},
      {"during an exam nothing changes", true, true, true,
       {{"aps.alert", "x"}, {"cmdtype", "course"}, {"cmdkeys", "c1"}}, -1, false, 0, false, nullptr},
      {"unknown type is text only", true, true, false,
       {{"aps.alert", "x"}, {"cmdtype", "../../settings"}, {"cmdkeys", "1"}}, 0, true, 1, false, nullptr},
      {"malformed id opens nothing", false, true, false,
       {{"aps.alert", "x"}, {"cmdtype", "course"}, {"cmdkeys", "1'; DROP TABLE x;--"}}, -1, false, 0, false, nullptr},
      {"overlong id opens nothing", false, true, false,
       {{"aps.alert", "x"}, {"cmdtype", "course"}, {"cmdkeys", std::string(65, '1')}}, -1, false, 0, false, nullptr},
      {"before log-in marks the advert", false, false, false,
       {{"aps.alert", "x"}, {"cmdtype", "news"}, {"cmdkeys", "n9"}}, -1, false, 0, false, "news"},
  };
  for (const PushCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Launch();
    qx::UserDefaults& d = qx::UserDefaults::Standard();
    // The delegate learns from this default that an exam is being answered, so it must be set
    // before the delivery.
    if (c.exam) d.SetString("exam", "exam");
    // Holding a session id is what counts as signed in.
    if (c.signedIn) QXGlobal::TheOne()->SetSessionID(QXString("sid1"));
    if (!c.front) Application::shared().enterBackground();
    // Measured after the launch and before the delivery, so a screen added by the push shows up as
    // a difference in depth.
    size_t stackBefore = Nav()->viewControllers().size();
    qx::push::PushClient::Shared().Deliver(c.payload);
    UITestDriver::advance(1);
    EXPECT_EQ(c.expectAlert, VisibleAlert() != nullptr);
    if (c.expectAlert && VisibleAlert()) {
      EXPECT_EQ(c.expectAlertButtons, VisibleAlert()->numberOfButtons());
      if (c.answer >= 0) VisibleAlert()->clickButtonAtIndex(c.answer);
      // Gives the tapped button's action time to push a screen before the stack is looked at.
      UITestDriver::advance(1);
    }
    auto* fresh = TopAs<QXGetNewControl>();
    EXPECT_EQ(c.expectNewContent, fresh != nullptr);
    if (fresh) {
      EXPECT_EQ(c.payload.at("cmdtype"), fresh->sType);
      EXPECT_EQ(c.payload.at("cmdkeys"), fresh->sId);
      EXPECT_EQ("1", d.GetString("OpenPush"));
    } else {
      EXPECT_EQ(stackBefore, Nav()->viewControllers().size());
    }
    // A null expectation means that the key itself is absent, which an empty string would not
    // show.
    if (c.expectPushType) {
      EXPECT_EQ(c.expectPushType, d.GetString("PushType"));
    } else {
      EXPECT_FALSE(d.Has("PushType"));
    }
    // Without a session no screen can be opened yet. The push is remembered instead: OpenPush is
    // set and both the advert at the bottom of the stack and the log-in screen are marked, so the
    // item can follow after sign-in.
    if (!c.signedIn) {
      EXPECT_EQ("1", d.GetString("OpenPush"));
      EXPECT_TRUE(dynamic_cast<QXViewController*>(Nav()->viewControllers()[0].get())->bIsPush);
      EXPECT_TRUE(Login()->bIsPush) << "the log-in screen is marked too";
    }
    EXPECT_EQ(1u, qx::push::PushClient::Shared().received().size()) << "always handed to the client";
    TearDown();
    SetUp();
  }
}

TEST_F(AppDelegateTest, SecondPushReplacesTheFirstNewContentScreen) {
  Launch();
  QXGlobal::TheOne()->SetSessionID(QXString("sid1"));
  // In the background a push opens its item without asking, so both deliveries act without a tap.
  Application::shared().enterBackground();
  qx::push::PushClient::Shared().Deliver({{"aps.alert", "a"}, {"cmdtype", "course"}, {"cmdkeys", "1"}});
  UITestDriver::advance(1);
  size_t withOne = Nav()->viewControllers().size();
  // Has no cmdtype on purpose: the stored "course" must carry over while the id changes from 1 to
  // 2.
  qx::push::PushClient::Shared().Deliver({{"aps.alert", "b"}, {"cmdkeys", "2"}});
  UITestDriver::advance(1);
  // Equal depth shows that the second screen took the first one's place and was not stacked on it.
  EXPECT_EQ(withOne, Nav()->viewControllers().size());
  ASSERT_NE(nullptr, TopAs<QXGetNewControl>());
  EXPECT_EQ("course", TopAs<QXGetNewControl>()->sType) << "no cmdtype keeps the previous one";
  EXPECT_EQ("2", TopAs<QXGetNewControl>()->sId);
}

TEST_F(AppDelegateTest, LaunchFromANotificationIsHandledAsReceived) {
  // The payload arrives here in its raw JSON form, so this also covers its parsing: cmdkeys has to
  // end up as PushID.
  Launch(true, {{qx::push::kLaunchRemoteNotificationKey,
                 R"({"aps":{"alert":"hi"},"cmdtype":"exam","cmdkeys":"e5"})"}});
  EXPECT_EQ("1", qx::UserDefaults::Standard().GetString("OpenPush"));
  EXPECT_EQ("e5", qx::UserDefaults::Standard().GetString("PushID"));
  EXPECT_TRUE(dynamic_cast<QXViewController*>(Nav()->viewControllers()[0].get())->bIsPush)
      << "the advert is marked; the main frame opens the item after log-in";
}

// ---- Kick-out and relogin

struct StreamWatcher : IMXmppStreamDelegate {
  int detached = 0;
  void xmppStreamDetached() override { ++detached; }
};

// Fixture for being thrown out of a session. It builds a signed-in state with screens, defaults
// and a connection that a kick-out has to undo, and records the states posted on the way back.
class KickTest : public ShellTest {
 protected:
  // A signed-in state with screens over the log-in and an XMPP connection under way.
  void SignedIn() {
    Launch();
    QXGlobal::TheOne()->SetSessionID(QXString("sid1"));
    QXSettings* s = QXSettings::GetInstance();
    s->SetServerUrl(server_.Url("/mlearn/api").c_str());
    s->SetCustomer("demo");
    s->SetUserName("demo");
    // A loopback host, so the connection attempt stays on this machine.
    s->SetXMPPHostname("127.0.0.1:1");
    s->SetXMPPJid("demo@quorbel.test");
    s->SetXMPPPwd("x");
    // With the advert and the log-in screen these two make a stack of four, the depth the kick-out
    // test expects until its alert is answered.
    Nav()->pushViewController(ViewController::make<QXViewController>(), false);
    Nav()->pushViewController(ViewController::make<QXViewController>(), false);
    delegate_->xmppHandler()->xmppStream().addDelegate(&watcher_);
    ASSERT_TRUE(delegate_->xmppHandler()->connect());
    // Both defaults are set because the two verdicts treat them differently: a kick-out clears
    // both, a relogin clears OpenPush and keeps the exam mark.
    qx::UserDefaults::Standard().SetString("exam", "exam");
    qx::UserDefaults::Standard().SetString("OpenPush", "1");
    qx::NotificationCenter::Default().AddObserver(this, "loginstate", [this](const qx::Notification& n) {
      states_.push_back(n.userInfo.at("name"));
    });
  }
  // Removed first, since the lambda writes into states_ of this fixture.
  void TearDown() override {
    qx::NotificationCenter::Default().RemoveObserver(this);
    ShellTest::TearDown();
  }
  StreamWatcher watcher_;
  std::vector<std::string> states_;
};

TEST_F(KickTest, KickOutShowsOneAlertAndReturnsToLogIn) {
  SignedIn();
  // Two sessions report the same verdict, from another thread and from the main one.
  std::thread([] { QXGlobalListener::GetListener()->OnKicked(-4); }).join();
  QXGlobalListener::GetListener()->OnKicked(-4);
  EXPECT_EQ(0, VisibleAlertCount()) << "the notice runs on a later loop turn";
  UITestDriver::advance(0.5);
  EXPECT_EQ(1, VisibleAlertCount());
  EXPECT_FALSE(QXGlobal::TheOne()->HasSessionID());
  EXPECT_FALSE(qx::UserDefaults::Standard().Has("exam"));
  EXPECT_FALSE(qx::UserDefaults::Standard().Has("OpenPush"));
  // Two reports, yet the stream is cut loose once, and no delegate stays registered on it
  // afterwards.
  EXPECT_EQ(1, watcher_.detached);
  EXPECT_EQ(0u, delegate_->xmppHandler()->xmppStream().delegateCount());
  // Going offline may take a while, so at this point the state must merely have left connected;
  // the wait further down asks for fully disconnected.
  EXPECT_NE(QXXmppHandler::kConnected, delegate_->xmppHandler()->state());
  EXPECT_EQ(4u, Nav()->viewControllers().size()) << "nothing moves before OK";
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil(
      [this] { return delegate_->xmppHandler()->state() == QXXmppHandler::kDisconnected; }, 20));
  // The tap on OK starts the return to the log-in screen, and with it the single state "2".
  VisibleAlert()->clickButtonAtIndex(0);
  UITestDriver::advance(1);
  EXPECT_EQ(0, VisibleAlertCount());
  EXPECT_NE(nullptr, Login());
  EXPECT_EQ((std::vector<std::string>{"2"}), states_);
  // The mark is cleared once the return is done; while it is set, a kick-out is still being
  // handled.
  EXPECT_FALSE(delegate_->isHandlingKick());
}

TEST_F(KickTest, KickOutFromAServerReply) {
  SignedIn();
  server_.SetVariant("200", "kicked");
  // Here the verdict comes from a reply to an ordinary category request, which proves the way from
  // the server's answer to the listener without calling OnKicked directly.
  QXCategory::GetInstance()->UpdateData();
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([] { return VisibleAlert() != nullptr; }, 20));
  EXPECT_EQ(1, VisibleAlertCount());
}

TEST_F(KickTest, ReloginReturnsAtOnceWithoutAlert) {
  SignedIn();
  // -10 asks for a relogin, in contrast to the -4 of the kick-out: the return needs no tap.
  QXGlobalListener::GetListener()->OnKicked(-10);
  QXGlobalListener::GetListener()->OnKicked(7);  // not a verdict: ignored
  UITestDriver::advance(1);
  EXPECT_EQ(0, VisibleAlertCount());
  EXPECT_NE(nullptr, Login());
  EXPECT_EQ((std::vector<std::string>{"2"}), states_);
  EXPECT_EQ("exam", qx::UserDefaults::Standard().GetString("exam")) << "a relogin keeps the exam mark";
  EXPECT_FALSE(qx::UserDefaults::Standard().Has("OpenPush"));
  EXPECT_EQ(0, watcher_.detached) << "the XMPP connection is left alone";
  // The number kept by the log-in screen agrees with the posted "2".
  EXPECT_EQ(2, QXLoginControl::loginState());
}

// ---- Tags and alias

TEST_F(AppDelegateTest, FailedTagsRegistrationIsRetriedAfterFiveMinutes) {
  Launch();
  UITestDriver::advance(1);  // the device token arrives
  qx::push::PushClient& push = qx::push::PushClient::Shared();
  ASSERT_FALSE(push.deviceToken().empty());
  QXMyInfo::GetInstance()->UpdatePushInfo("", "");  // this data root knows no push info
  delegate_->setTagsAlias();
  UITestDriver::advance(1);
  EXPECT_EQ(0, push.tagsAliasRequests()) << "nothing known yet: no call";
  // The first argument holds the tags joined by bars, so "a|b" becomes the set {a, b}; the second
  // is the alias.
  QXMyInfo::GetInstance()->UpdatePushInfo("a|b", "10001");
  // Fails one request, so the retry can succeed.
  push.FailNextTagsAlias(6100);
  delegate_->setTagsAlias();
  UITestDriver::advance(1);
  EXPECT_EQ(1, push.tagsAliasRequests());
  // The two steps close in on the retry from both sides. One second has passed since the call, so
  // this reaches four seconds short of the interval, where the count must still be 1. Ten more go
  // six seconds past it, and by then the second request must have been sent.
  UITestDriver::advance(QuorbelAppDelegate::kTagsRetrySeconds - 5);
  EXPECT_EQ(1, push.tagsAliasRequests());
  UITestDriver::advance(10);
  EXPECT_EQ(2, push.tagsAliasRequests());
  std::set<std::string> tags;
  std::string alias;
  // The retry has to send the same tags and alias again, not just any request.
  ASSERT_TRUE(push.storedTagsAlias(&tags, &alias));
  EXPECT_EQ("10001", alias);
  EXPECT_EQ((std::set<std::string>{"a", "b"}), tags);
}

// Needs no fixture, as both checks are static. Types are compared with a fixed set and letter case
// counts: "EXAM" is no type but passes as an id. An id may hold a comma, as in "12,13", or an
// underscore, but not a space or a slash, and the empty text fails both.
TEST(PushChecks, TypesAndIds) {
  struct Case { const char* text; bool type; bool id; };
  const Case kCases[] = {
      {"exam", true, true}, {"position_course", true, true}, {"EXAM", false, true},
      {"", false, false}, {"a b", false, false}, {"12,13", false, true}, {"a/b", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.type, QuorbelAppDelegate::IsKnownPushType(c.text));
    EXPECT_EQ(c.id, QuorbelAppDelegate::IsPlainPushId(c.text));
  }
}

}  // namespace
