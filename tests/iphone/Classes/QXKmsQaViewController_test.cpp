// The knowledge-base pages against the loopback server: the signed address (digest checked by
// md5sum, the user name encoded so it stays one parameter), nothing loaded without the
// configured base or suffix, the digest masked in the log, TLS verified, no Referer on links,
// and a delayed page stopped when the screen goes.
#include "iphone/Classes/QXKmsQaViewController.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/userdefaults.h"
#include "platform/keychain/keychain.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/controllers/webpage.h"
#include "tests/iphone/Classes/liststest.h"
#include "tools/demo/demokms.h"

namespace {

// The same value is stored for the screen and used by Md5sum(), so the two digests can be
// compared.
constexpr const char* kSuffix = "Kb-2026.sso";

// The digest as md5sum computes it over user and suffix.
std::string Md5sum(const std::string& user) {
  // printf '%s' adds no line end, which would change the digest. The single quotes keep the shell
  // away from characters such as &, # and the space; a user name passed in must therefore not
  // contain a single quote itself.
  const std::string cmd = "printf '%s' '" + user + std::string(kSuffix) + "' | md5sum";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[128];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  // md5sum prints 32 hex digits and then a file mark, which is cut off here. If the command could
  // not be started the result is empty, and a check of the length shows it.
  return out.substr(0, 32);
}

class KmsTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // The directories repeat the path the screen appends to its base address, so the server's
    // /files address finds the two pages.
    const std::filesystem::path dir = std::filesystem::path(files_->path()) / "kms/ask/webapp";
    std::filesystem::create_directories(dir);
    // An absolute address in the page, so that a test can name the very same link when it clicks
    // it.
    const std::string link = server_.FileUrl("kms/ask/webapp/my.jsp");
    ASSERT_TRUE(qx::test::WriteFile((dir / "index.jsp").string(),
                                    "<html><title>All</title><a href=\"" + link + "\">mine</a></html>"));
    ASSERT_TRUE(qx::test::WriteFile((dir / "my.jsp").string(), "<html><title>Mine</title></html>"));
    // The working configuration is the default; a test that needs another one calls Configure()
    // again before it opens the screen.
    Configure(server_.Url("/files"), kSuffix);
  }
  void TearDown() override {
    // The screen goes first, while the navigation stack and the server of the base fixture are
    // still there.
    screen_.reset();
    // The user defaults are shared within the process, so the base address would otherwise reach
    // the tests that follow.
    qx::UserDefaults::Standard().Remove(QXKmsQaViewController::kBaseKey);
    ListsTest::TearDown();
  }
  // An empty suffix removes the keychain entry instead of storing an empty one, so that "no
  // suffix" means a missing entry. An empty base is stored as an empty string.
  static void Configure(const std::string& base, const std::string& suffix) {
    qx::UserDefaults::Standard().SetString(QXKmsQaViewController::kBaseKey, base);
    if (suffix.empty())
      qx::Keychain::Default().Remove(QXKmsQaViewController::kSuffixService, QXKmsQaViewController::kSuffixAccount);
    else
      qx::Keychain::Default().Set(QXKmsQaViewController::kSuffixService, QXKmsQaViewController::kSuffixAccount,
                                  suffix);
  }
  /// Opens the all-questions page for `user` and waits until it has loaded or failed.
  void OpenAll(const std::string& user) {
    // The name has to be set before the load call, because the address, with its digest and uid,
    // is put together there.
    QXSettings::GetInstance()->SetUserName(user.c_str());
    screen_ = qx::ui::ViewController::make<QXKmsQaViewController>();
    screen_->setTitle("问答");
    screen_->loadAllQuestion();
    nav_->pushViewController(screen_, false);
    Settle();
    // On a time-out this ASSERT leaves the helper but not the test that called it; a caller that
    // must stop then wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(Wait([&] { return !screen_->webView()->isLoading(); }));
    Settle();
  }
  // The path is compared without its query, which the server keeps apart in params, so one page is
  // found whatever its digest or user. The result holds copies and is empty when the page was not
  // asked for.
  std::vector<qx::test::RecordedRequest> PageRequests(const std::string& page) {
    std::vector<qx::test::RecordedRequest> out;
    for (const auto& r : server_.Requests())
      if (r.path == "/files/kms/ask/webapp/" + page) out.push_back(r);
    return out;
  }

  std::shared_ptr<QXKmsQaViewController> screen_;
};

TEST_F(KmsTest, TheAddressIsSignedAndTheUserEncoded) {
  struct Case {
    const char* name;
    std::string user;
    std::string encoded;
  };
  // Without encoding, "a&b=c" would reach the server as uid=a and a further parameter b=c, three
  // in all instead of two, and "#" would cut off the rest as a fragment. The space becomes %20 and
  // not a plus sign. The two CJK characters take three UTF-8 bytes each and so give six escapes.
  const Case kCases[] = {
      {"plain", "alice", "alice"},
      {"query characters", "a&b=c", "a%26b%3Dc"},
      {"CJK", "李雷", "%E6%9D%8E%E9%9B%B7"},
      {"spaces and hash", "a b#c", "a%20b%23c"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Drops the requests of the case before, so that the single index.jsp request counted below
    // belongs to this one.
    server_.ClearRequests();
    OpenAll(c.user);
    // The digest covers the name as it stands, before encoding; only the uid parameter is encoded.
    const std::string enc = Md5sum(c.user);
    ASSERT_EQ(enc.size(), 32u);
    EXPECT_EQ(screen_->qaUrl(),
              server_.Url("/files") + "/kms/ask/webapp/index.jsp?enc=" + enc + "&uid=" + c.encoded);
    EXPECT_EQ(screen_->webView()->pageTitle(), "All");
    const auto got = PageRequests("index.jsp");
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].params.size(), 2u) << "one enc and one uid";
    EXPECT_EQ(got[0].params[0], (std::pair<std::string, std::string>("enc", enc)));
    // The server has decoded the parameter, so the raw name has to come back unchanged.
    EXPECT_EQ(got[0].params[1], (std::pair<std::string, std::string>("uid", c.user)));
    nav_->popToRootViewController(false);
    Settle();
  }
}

TEST_F(KmsTest, MyQuestionsUseTheirOwnPage) {
  QXSettings::GetInstance()->SetUserName("alice");
  screen_ = qx::ui::ViewController::make<QXKmsQaViewController>();
  screen_->loadMyQuestion();
  // The screen is not pushed: the address is ready as soon as loadMyQuestion() returns.
  EXPECT_EQ(screen_->qaUrl(), server_.Url("/files") + "/kms/ask/webapp/my.jsp?enc=" + Md5sum("alice") + "&uid=alice");
}

TEST_F(KmsTest, NothingLoadsWithoutTheConfiguration) {
  struct Case {
    const char* name;
    std::string base, suffix;
  };
  // One thing is wrong in each row: a base that is empty, a base with a scheme other than http,
  // and a missing suffix beside a well-formed base. Each of them alone has to stop the load.
  const Case kCases[] = {
      {"no base", "", kSuffix},
      {"not http", "ftp://127.0.0.1/kms", kSuffix},
      {"no suffix", "http://127.0.0.1:1", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Configure(c.base, c.suffix);
    server_.ClearRequests();
    OpenAll("alice");
    // An empty address shows that none was built, not even an unsigned one.
    EXPECT_EQ(screen_->qaUrl(), "");
    EXPECT_EQ(server_.RequestCount(), 0u);
    nav_->popToRootViewController(false);
    Settle();
  }
}

TEST_F(KmsTest, TheLogMasksTheDigest) {
  QXLogger* log = QXLogger::GetLogger();
  // The logger is shared, so its type, level, module mask and descriptor are noted here and put
  // back before the first text check. A failed check then leaves the logger as it was found.
  const _LOG_TYPE type = log->GetType();
  const _LOG_LVL level = log->GetLevel();
  const unsigned short mask = log->GetModuleMask();
  const int fd0 = log->ConsoleFd();
  const std::string path = std::string(root_->path()) + "/console.log";
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Type, level and mask are opened up together, since a line held back by one of them would not
  // reach the file.
  log->SetType(LOG_TYPE_CONSOLE);
  log->SetLevel(LOG_LVL_I);
  log->SetModuleMask(0xFFFF);
  log->SetConsoleFd(fd);
  QXSettings::GetInstance()->SetUserName("alice");
  screen_ = qx::ui::ViewController::make<QXKmsQaViewController>();
  screen_->loadAllQuestion();
  // The old descriptor goes back before close(fd), or the logger would go on writing to a closed
  // one.
  log->SetConsoleFd(fd0);
  log->SetType(type);
  log->SetLevel(level);
  log->SetModuleMask(mask);
  close(fd);
  const std::string text = qx::test::ReadFile(path);
  // This check comes first because it proves that the address was logged at all; the two after it
  // look for text that must be absent and would pass on an empty log.
  EXPECT_NE(text.find("index.jsp?enc=***"), std::string::npos) << text;
  EXPECT_EQ(text.find(Md5sum("alice")), std::string::npos);
  // The suffix is looked for as well, since whoever has it could sign an address for another user.
  EXPECT_EQ(text.find(kSuffix), std::string::npos);
}

TEST_F(KmsTest, LinksCarryNoReferer) {
  OpenAll("alice");
  // The page was opened with enc and uid in its address, and a Referer would pass both on to the
  // link's target.
  ASSERT_TRUE(screen_->webView()->clickLink(server_.FileUrl("kms/ask/webapp/my.jsp")));
  ASSERT_TRUE(Wait([&] { return !screen_->webView()->isLoading(); }));
  const auto got = PageRequests("my.jsp");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].HasHeader("Referer"));
  EXPECT_EQ(screen_->webView()->pageTitle(), "Mine");
}

TEST_F(KmsTest, TlsIsVerified) {
  // A server of its own for TLS, serving the same page files, so the two cases differ in nothing
  // but the certificate authority they are given.
  qx::test::TestServer tls;
  ASSERT_TRUE(tls.StartTls()) << tls.LastError();
  tls.SetFilesDir(files_->path());
  Configure(tls.Url("/files"), kSuffix);
  struct Case {
    const char* name;
    bool trust;
    std::string title;
  };
  // The untrusted case comes first, before the authority has been set. Its title stays empty
  // because the connection is refused before a page arrives.
  const Case kCases[] = {{"unknown CA", false, ""}, {"trusted CA", true, "All"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXNetConnMgr::Instance()->SetCaFile(c.trust ? tls.CaFile() : "");
    OpenAll("alice");
    EXPECT_EQ(screen_->webView()->pageTitle(), c.title);
    nav_->popToRootViewController(false);
    Settle();
  }
  // The connection manager is a shared instance, so the test's authority is taken out again for
  // the tests that follow.
  QXNetConnMgr::Instance()->SetCaFile("");
}

TEST_F(KmsTest, LeavingStopsADelayedPage) {
  // OpenAll() is not used here: it waits until loading has ended, while this test has to leave in
  // the middle of it.
  server_.FailPath("/files/kms/ask/webapp/index.jsp", qx::test::Fault::Delay(300));
  QXSettings::GetInstance()->SetUserName("alice");
  screen_ = qx::ui::ViewController::make<QXKmsQaViewController>();
  screen_->loadAllQuestion();
  nav_->pushViewController(screen_, false);
  Settle();
  // Waits until the request has reached the server, so that the page really is under way when the
  // screen is left.
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::milliseconds(5000)));
  EXPECT_TRUE(screen_->webView()->isLoading());
  nav_->popToRootViewController(false);
  qx::ui::UITestDriver::advance(0.5);  // the loading view fades out
  Settle();
  EXPECT_FALSE(screen_->webView()->isLoading()) << "stopped when the screen went";
  EXPECT_FALSE(tool::loadingView());
}

// The questions as the knowledge base's own pages give them, against the demo's application:
// the bar titled, headings and the answers' authors in bold, each question a link, and a way
// to ask: the ask page's form takes the typing and the new question is listed.
TEST_F(KmsTest, QuestionsCanBeOpenedAndAsked) {
  // Given the same suffix as the application, so that both sides work out the same digest for a
  // user.
  qx::demo::DemoKnowledgeBase kb(kSuffix);
  // From here on the knowledge base answers the requests in place of the page files, and the base
  // address is therefore the server's root and not /files.
  server_.SetResponder([&kb](const qx::test::RecordedRequest& r, qx::test::MadeReply* out) { return kb.Respond(r, out); });
  Configure(server_.Url(""), kSuffix);
  nav_->navigationBar()->setTranslucent(false);  // as the application's stacks have it
  ASSERT_NO_FATAL_FAILURE(OpenAll("demo"));
  EXPECT_EQ("问答", screen_->titleLabel->text()) << "the bar names the screen";
  qx::ui::WebView* web = screen_->webView();
  // Collects the text blocks afresh at every call, because a new page brings new views. Subviews
  // of other kinds, such as the form's controls, are passed over.
  auto blocks = [web] {
    std::vector<qx::ui::WebTextBlockView*> out;
    for (const qx::ui::ViewPtr& v : web->scrollView()->subviews())
      if (auto* b = dynamic_cast<qx::ui::WebTextBlockView*>(v.get())) out.push_back(b);
    return out;
  };
  // Returns the first block that contains the text, in the order of the subviews, or null.
  // Pointers from an earlier page must not be used after a tap has loaded another one.
  auto find = [&](const std::string& text) -> qx::ui::WebTextBlockView* {
    for (auto* b : blocks())
      if (b->displayText().find(text) != std::string::npos) return b;
    return nullptr;
  };
  auto tapLink = [&](qx::ui::WebTextBlockView* b, const std::string& words) {
    // The link's first word: the block is laid out from its left edge in the body font.
    const std::string before = b->displayText().substr(0, b->displayText().find(words));
    const qx::ui::Font body = qx::ui::Font::systemFont(16);
    // The tap lands three points inside the first letter: the width of the text before the link,
    // plus 3. Half a line height puts it on the first line, so the link has to begin there.
    const double x = body.widthOf(before) + 3;
    // Checks for a link under the point before tapping, so a wrong position fails here and not
    // later as a page that does not change.
    ASSERT_FALSE(b->linkAt(qx::ui::Point(x, body.lineHeight() / 2)).empty()) << words;
    UITestDriver::tapAt(b, qx::ui::Point(x, body.lineHeight() / 2));
    ASSERT_TRUE(Wait([&] { return !web->isLoading(); }));
    Settle();
  };
  qx::ui::WebTextBlockView* heading = find("全部问题");
  ASSERT_NE(nullptr, heading);
  EXPECT_EQ(qx::ui::WebBlock::Kind::Heading, heading->block().kind);
  qx::ui::WebTextBlockView* answer = find("林老师：带身份证");
  ASSERT_NE(nullptr, answer);
  EXPECT_TRUE(answer->block().runs[0].bold) << "the answer's author";
  qx::ui::WebTextBlockView* question = find("新员工入职培训需要带什么材料？");
  ASSERT_NE(nullptr, question);
  EXPECT_FALSE(question->block().runs[0].href.empty()) << "a question opens by a tap";

  // The ASSERTs in the lambda leave only the lambda, so the wrapper is what stops the test when
  // the tap fails.
  ASSERT_NO_FATAL_FAILURE(tapLink(find("我要提问"), "我要提问"));
  EXPECT_EQ("我要提问", web->pageTitle());
  qx::ui::TextField* title = nullptr;
  qx::ui::Button* send = nullptr;
  // The controls are found by type and not by position. With several of one type the last would
  // win, so this relies on a form with one text field and one button.
  for (size_t i = 0; i < web->page().controls.size(); ++i) {
    if (auto* f = dynamic_cast<qx::ui::TextField*>(web->controlView(static_cast<int>(i)))) title = f;
    if (auto* b = dynamic_cast<qx::ui::Button*>(web->controlView(static_cast<int>(i)))) send = b;
  }
  ASSERT_TRUE(title && send);
  UITestDriver::tap(title);
  title->insertText("年假怎么申请？");
  UITestDriver::tap(send);
  ASSERT_TRUE(Wait([&] { return !web->isLoading(); }));
  Settle();
  EXPECT_NE(nullptr, find("提问成功")) << web->pageText();
  // The page after sending is titled with the question just typed, which shows that the form's
  // text arrived intact.
  EXPECT_EQ("年假怎么申请？", web->pageTitle());
  ASSERT_NO_FATAL_FAILURE(tapLink(find("全部问题"), "全部问题"));
  // Looked up again, as the list has been loaded anew since the first search for the older
  // question.
  qx::ui::WebTextBlockView* asked = find("年假怎么申请？");
  ASSERT_NE(nullptr, asked);
  qx::ui::WebTextBlockView* older = find("新员工入职培训需要带什么材料？");
  ASSERT_NE(nullptr, older);
  EXPECT_LT(asked->frame().y(), older->frame().y()) << "newest first";
}

}  // namespace
