// NuvraPlatform against two real loopback servers: sign-on and sign-in with the digest an
// independent md5sum gives, only 2xx replies counted, secrets kept out of the log, the
// catalogue and content-management replies, the feedback post, time-outs and threads.
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "iphone/Nuvra/Classes/Utility/PLOV_String.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "tests/iphone/Nuvra/Libs/NuvraPlatform/nuvratest.h"

namespace qx::test {
namespace {

// The digest as the shell computes it: md5sum of uid, secret and today's date (the test's
// time zone), upper-cased.
std::string ShellDigest(const std::string& uid) {
  // The inputs travel in the environment and are expanded inside quotes, so blanks and ampersands
  // in a name such as "a b&c" are not taken as shell syntax.
  setenv("QX_UID", uid.c_str(), 1);
  setenv("QX_SECRET", kTestSecret, 1);
  // printf %s adds no newline, which would otherwise be hashed too and change the digest.
  FILE* p = popen("printf %s \"$QX_UID$QX_SECRET$(date +%Y%m%d)\" | md5sum", "r");
  // A shell that cannot start gives an empty text, which the caller's check for 32 characters
  // turns into a clear failure.
  if (!p) return "";
  char buf[128] = {0};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  // md5sum prints 32 hex digits followed by a file mark, so the rest is cut off. Shorter output is
  // kept as it is and fails the same length check.
  std::string hex(buf, n < 32 ? n : 32);
  // toupper is defined for unsigned char values and EOF, so a plain char, which may be negative,
  // is converted first.
  for (char& c : hex) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return hex;
}

// Adds nothing to NuvraTest but its own suite name. The tests arm a reply or a fault on one of the
// two servers, call the client, and then compare both the result and the request the server
// recorded. Most client calls here return their result directly; the feedback post is the
// exception and reports through a notification on the main run loop.
class NuvraPlatformTest : public NuvraTest {};

TEST_F(NuvraPlatformTest, SignOnSendsTheDigestAndKeepsTheToken) {
  struct Case { const char* name; const char* uid; const char* escaped; };
  const Case kCases[] = {
      {"plain", "employee", "employee"},
      {"Chinese", "张三", "%E5%BC%A0%E4%B8%89"},
      {"space and ampersand", "a b&c", "a%20b%26c"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The reset drops the user signed in by the case before, so the token found later comes from
    // this sign-on. The configuration is set again afterwards.
    client_->resetForTesting();
    client_->setConfig(Config());
    platform_.ClearRequests();
    const std::string digest = ShellDigest(c.uid);
    ASSERT_EQ(32u, digest.size());
    // Without a password argument the record gets its digest at once, ready for login to send.
    NUvraplatUser user = NUvraplatUser::initWithUsername(c.uid, false);
    EXPECT_EQ(digest, user.enc);
    EXPECT_TRUE(client_->login(&user));
    RecordedRequest r = LastApi("singlelogin");
    EXPECT_EQ("/Usp/nuvra_usp/mobile.mvc", r.path);
    // The whole query is compared, so order and escaping count and the empty pwd has to be
    // present.
    EXPECT_EQ(std::string("api=singlelogin&uid=") + c.escaped + "&pwd=&enc=" + digest, r.query);
    // The server decodes the value back to the original name, which confirms that the escaping
    // lost nothing.
    EXPECT_EQ(c.uid, r.Param("uid"));
    NUvraplatUser now = client_->currentUser();
    EXPECT_EQ(c.uid, now.username);
    EXPECT_EQ("SSO-TOKEN-7f3a", now.token);
    EXPECT_EQ(digest, now.enc);
    EXPECT_TRUE(now.loginDate.has_value());
    // ssoLogin makes the same digest itself.
    platform_.ClearRequests();
    // This record has a name and no digest, so the enc that reaches the server can only have been
    // made inside ssoLogin.
    NUvraplatUser bare;
    bare.username = c.uid;
    EXPECT_TRUE(client_->ssoLogin(&bare));
    EXPECT_EQ(digest, LastApi("singlelogin").Param("enc"));
  }
}

TEST_F(NuvraPlatformTest, DigestChangesAtLocalMidnight) {
  // 2026-12-14 in Shanghai (UTC+8): 00:00 is 16:00 UTC the day before.
  const double midnight = 1797177600.0 - QXDateTime::kSince1970;
  struct Case { const char* name; double a; double b; bool same; };
  // Just the local date enters the digest. The first pair is 86398 s apart within one day and
  // agrees; the second is 1 s apart on two dates and differs. This holds only in a zone where the
  // chosen instant is midnight: in UTC it would be 16:00 and the second pair would agree.
  const Case kCases[] = {
      {"within one day", midnight + 1, midnight + 86399, true},
      {"across midnight", midnight - 1, midnight, false},
      {"a day apart", midnight + 10, midnight + 86410, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string a = NUvraplatUser::digest("employee", kTestSecret, QXDateTime(c.a));
    const std::string b = NUvraplatUser::digest("employee", kTestSecret, QXDateTime(c.b));
    EXPECT_EQ(c.same, a == b);
    ASSERT_EQ(32u, a.size());
    EXPECT_EQ(std::string::npos, a.find_first_not_of("0123456789ABCDEF"));
  }
}

TEST_F(NuvraPlatformTest, SignInCountsOnlyA2xxReplyWithAToken) {
  const std::string tokenBody = "<Result><token>LEAKED</token></Result>";
  struct Case {
    const char* name;
    std::function<void(TestServer&)> arm;
    bool signedIn;
  };
  const Case kCases[] = {
      {"token", [](TestServer&) {}, true},
      {"500 holding a token",
       [&](TestServer& s) {
         // The body holds a usable token on purpose, so the status alone has to make the client
         // refuse the reply.
         Fault f = Fault::Status(500);
         f.body = tokenBody;
         s.FailCommand("nuvra/singlelogin", f);
       },
       false},
      {"404", [](TestServer& s) { s.FailCommand("nuvra/singlelogin", Fault::Status(404)); }, false},
      {"no token", [](TestServer& s) { s.SetReply("nuvra/singlelogin", "<Result Code=\"1\"/>"); }, false},
      {"HTML page", [](TestServer& s) { s.SetReply("nuvra/singlelogin", "<html><body>x</body>"); }, false},
      {"empty body", [](TestServer& s) { s.SetReply("nuvra/singlelogin", ""); }, false},
      {"dropped", [](TestServer& s) { s.FailCommand("nuvra/singlelogin", Fault::Drop()); }, false},
      {"empty token", [](TestServer& s) { s.SetReply("nuvra/singlelogin", "<r><token/></r>"); }, true},
      {"two tokens keep the first",
       [](TestServer& s) { s.SetReply("nuvra/singlelogin", "<r><token>SSO-TOKEN-7f3a</token><token>2</token></r>"); },
       true},
      {"document type refused",
       [](TestServer& s) {
         s.SetReply("nuvra/singlelogin",
                    "<!DOCTYPE r [<!ENTITY t \"E\">]><r><token>&t;</token></r>");
       },
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Replies and faults from the case before would otherwise still answer this sign-in.
    platform_.ClearReplies();
    platform_.ClearFaults();
    NUvraplatUser before;
    // A known earlier token makes the two outcomes distinguishable: it must be replaced on success
    // and kept on failure.
    before.token = "EARLIER";
    client_->setCurrentUser(before);
    // The first case arms nothing and so runs against the server's standard answer.
    c.arm(platform_);
    NUvraplatUser user = NUvraplatUser::initWithUsername("employee", false);
    EXPECT_EQ(c.signedIn, client_->login(&user));
    const std::string token = client_->currentUser().token;
    if (c.signedIn) {
      // The case with the empty token passes here too, since "" also differs from the earlier
      // token: the element being there is enough.
      EXPECT_NE("EARLIER", token);
    } else {
      EXPECT_EQ("EARLIER", token);  // a failed sign-in changes nothing
    }
  }
  // A wrong shared string gives a digest the platform refuses.
  platform_.ClearReplies();
  // Now the server expects a digest made from another string than the client's, so the two cannot
  // match.
  platform_.SetSsoSecret("Other#123");
  NUvraplatUser user = NUvraplatUser::initWithUsername("employee", false);
  EXPECT_FALSE(client_->login(&user));
}

TEST_F(NuvraPlatformTest, FormRecordSignsInThroughSignin) {
  NUvraplatUser form = NUvraplatUser::initWithUsername("reader", "p+w/d 中", false);
  // A record made with a password carries no digest, and that is what makes login choose signin
  // over singlelogin.
  EXPECT_TRUE(form.enc.empty());
  EXPECT_EQ(PLOV_String::base64Encode("p+w/d 中"), form.password);
  EXPECT_TRUE(client_->login(&form));
  RecordedRequest r = LastApi("signin");
  EXPECT_EQ("reader", r.Param("uid"));
  EXPECT_EQ(form.password, r.Param("pwd"));  // arrives whole: "+" and "/" are escaped
  // Form decoding reads a bare plus in a query as a space, so none may appear there.
  EXPECT_EQ(std::string::npos, r.query.find('+'));
  EXPECT_EQ("FORM-TOKEN-91c2", client_->currentUser().token);

  struct Case { const char* name; NUvraplatUser user; };
  NUvraplatUser noName = NUvraplatUser::initWithUsername("", "pw", false);
  NUvraplatUser nothing;
  nothing.username = "reader";
  // The first record has a password but no name, the second a name but nothing to prove it with.
  // Either gap is enough to refuse.
  const Case kRefused[] = {{"no name", noName}, {"neither digest nor password", nothing}};
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.name);
    platform_.ClearRequests();
    EXPECT_FALSE(client_->login(&c.user));
    // The refusal comes before anything is sent; a false result alone could also come from the
    // server.
    EXPECT_EQ(0u, platform_.RequestCount());
  }
  EXPECT_FALSE(client_->login(nullptr));
  EXPECT_FALSE(client_->ssoLogin(nullptr));
}

TEST_F(NuvraPlatformTest, LogHoldsNeitherTokenNorDigest) {
  TempDir dir;
  const std::string logPath = dir / "log.txt";
  int fd = open(logPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  QXLogger* log = QXLogger::GetLogger();
  // The logger is shared by the whole process, so its settings are saved here and put back after
  // the calls.
  const _LOG_TYPE type = log->GetType();
  const _LOG_LVL level = log->GetLevel();
  const int consoleFd = log->ConsoleFd();
  log->SetType(LOG_TYPE_CONSOLE);
  log->SetLevel(LOG_LVL_T);
  log->SetConsoleFd(fd);
  // Between the redirection and the restore the checks are EXPECT, because an ASSERT would return
  // early and leave the logger writing to this descriptor.
  NUvraplatUser user = NUvraplatUser::initWithUsername("employee", false);
  EXPECT_TRUE(client_->login(&user));
  NUvraplatUser bare;
  bare.username = "employee";
  EXPECT_TRUE(client_->ssoLogin(&bare));
  EXPECT_TRUE(client_->isLogin());
  // This request carries the token in its address, so logging the failed address is the likeliest
  // place for the token to slip through.
  platform_.FailCommand("nuvra/getdigitresgroup", Fault::Status(500));
  EXPECT_TRUE(client_->getDigitresGroup().empty());  // its failure logs the address
  // The old descriptor goes back before this one is closed, so no later message is written to a
  // closed file.
  log->SetConsoleFd(consoleFd);
  log->SetType(type);
  log->SetLevel(level);
  close(fd);
  const std::string text = ReadFile(logPath);
  // The two texts that must be present show that the log was really captured; in an empty file the
  // absences below would mean nothing.
  EXPECT_NE(std::string::npos, text.find("token arrived"));
  EXPECT_NE(std::string::npos, text.find("getdigitresgroup"));
  EXPECT_EQ(std::string::npos, text.find("SSO-TOKEN-7f3a"));
  EXPECT_EQ(std::string::npos, text.find(user.enc));
  EXPECT_EQ(std::string::npos, text.find(kTestSecret));
}

TEST_F(NuvraPlatformTest, TokenCheck) {
  // Without a token the answer is known to be no, so the client does not ask.
  EXPECT_FALSE(client_->isLogin());  // no token, no request
  EXPECT_EQ(0u, platform_.RequestCount());
  NUvraplatUser user;
  // The ampersand checks the escaping: sent bare, the server would see the token "T".
  user.token = "T&1";
  client_->setCurrentUser(user);
  struct Case { const char* name; const char* reply; bool ok; };
  // The code is compared as text, so "00" fails although its number is also zero. A missing code
  // and an unreadable reply count as not signed in.
  const Case kCases[] = {
      {"code 0", "<r Code=\"0\"/>", true},
      {"code 00", "<r Code=\"00\"/>", false},
      {"no code", "<r/>", false},
      {"not XML", "oops", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    platform_.SetReply("nuvra/checktoken", c.reply);
    EXPECT_EQ(c.ok, client_->isLogin());
    EXPECT_EQ("T&1", LastApi("checktoken").Param("token"));
  }
}

TEST_F(NuvraPlatformTest, Replies) {
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  // Short names for the lambdas in the table, which run later in the loop but within this test.
  NuvraPlatform* c = client_;
  TestServer& p = platform_;
  TestServer& cms = cms_;
  // The loop clears replies and requests before each row but does not reset the client, so the
  // current user and the download records carry over. A row that depends on either has to set it
  // up itself or use an identifier of its own.
  const Case kCases[] = {
      {"13 Records give 13 items, pagesize 10",
       [&] {
         NuvraBookList l = c->getRemondList(1);
         // An ASSERT inside a lambda leaves that lambda only, so the remaining rows still run.
         ASSERT_TRUE(l.valid);
         EXPECT_EQ("25", l.totalCount);
         EXPECT_EQ(10, l.pagesize);
         // The item count follows the Records in the reply, not the page size of 10 or the total
         // of 25.
         ASSERT_EQ(13u, l.items.size());
         EXPECT_EQ("M0001", l.items[0].identifier);
         EXPECT_EQ("书名 13", l.items[12].title);
         EXPECT_EQ("摘要 & more", l.items[0].abstract);
         // The first 16 characters are "api=commendlist&", so the comparison covers what follows
         // them.
         EXPECT_EQ("page=1&pagesize=10", LastApi("commendlist").query.substr(16));
       }},
      {"no TotalCount gives an empty dictionary",
       [&] {
         // A Record is present here, yet without TotalCount the whole reply is discarded, items
         // included.
         p.SetReply("nuvra/newlist", "<r><Records><Record/></Records></r>");
         EXPECT_TRUE(c->getNewList(2).empty());
         EXPECT_TRUE(c->getNewList(2).items.empty());
       }},
      {"HTML gives an empty dictionary",
       [&] {
         p.SetReply("nuvra/newlist", "<html><p>error</html>");
         EXPECT_TRUE(c->getNewList(1).empty());
       }},
      {"empty body gives an empty dictionary",
       [&] {
         p.SetReply("nuvra/newlist", "");
         EXPECT_TRUE(c->getNewList(1).empty());
       }},
      {"TotalCount without Records",
       [&] {
         // The total stays text and is not checked as a number: "abc" still gives a valid list, in
         // contrast to a reply that lacks the element.
         p.SetReply("nuvra/newlist", "<r><TotalCount>abc</TotalCount></r>");
         NuvraBookList l = c->getNewList(1);
         EXPECT_TRUE(l.valid);
         EXPECT_EQ("abc", l.totalCount);
         EXPECT_TRUE(l.items.empty());
       }},
      {"BookStatus 2a gives 2, empty gives 0",
       [&] {
         // The status is read from its leading digits, so "2a" gives 2, and an element with no
         // digits gives 0.
         p.SetReply("nuvra/newlist",
                    "<r><TotalCount>2</TotalCount><Records><Record><BookStatus>2a</BookStatus>"
                    "</Record><Record><BookStatus/></Record></Records></r>");
         NuvraBookList l = c->getNewList(1);
         ASSERT_EQ(2u, l.items.size());
         EXPECT_EQ(2, l.items[0].bookStatus);
         EXPECT_EQ(0, l.items[1].bookStatus);
       }},
      {"Message 失败 gives nil",
       [&] {
         p.SetVariant("nuvra/bookdetail", "failed");
         EXPECT_FALSE(c->bookDetail("M0042").has_value());
       }},
      {"a detail adds requestMetaid, the later Title wins",
       [&] {
         auto d = c->bookDetail("asked&id");
         ASSERT_TRUE(d.has_value());
         // This key holds the id that was asked for, unescaped, so a caller can match the detail
         // to its request.
         EXPECT_EQ("asked&id", d->at("requestMetaid"));
         EXPECT_EQ("第二个书名", d->at("Title"));
         EXPECT_EQ("2012-05-01", d->at("PublishDate"));
         EXPECT_EQ("asked&id", LastApi("bookdetail").Param("metaid"));
       }},
      {"groups with the token",
       [&] {
         NUvraplatUser u;
         u.token = "G+T";
         c->setCurrentUser(u);
         NuvraGroupList g = c->getDigitresGroup();
         ASSERT_EQ(3u, g.items.size());
         // Groups do not come in pages, so their page size stays 0, unlike the 10 of the book
         // lists.
         EXPECT_EQ(0, g.pagesize);
         EXPECT_EQ("文学", g.items[0].resGroupName);
         EXPECT_EQ(12, g.items[1].digitResGroupID);
         EXPECT_EQ(0, g.items[2].digitResGroupID);
         // The token comes from the current user set above; its plus must not arrive as a space.
         EXPECT_EQ("G+T", LastApi("getdigitresgroup").Param("token"));
       }},
      {"a group's books",
       [&] {
         EXPECT_EQ(2u, c->getDigitresGroupList(12, 3).items.size());
         RecordedRequest r = LastApi("metadatasearch");
         EXPECT_EQ("12", r.Param("digitresgroupid"));
         EXPECT_EQ("3", r.Param("page"));
         EXPECT_EQ("0", r.Param("type"));
       }},
      {"C++ & 中文 arrives as one key",
       [&] {
         EXPECT_EQ(2u, c->bookSearch("C++ & 中文=1", 2, 1).items.size());
         RecordedRequest r = LastApi("metadatasearch");
         EXPECT_EQ("C++ & 中文=1", r.Param("key"));
         EXPECT_EQ("1", r.Param("type"));
         // An unescaped ampersand would end the key at "C++ " and turn the rest into a parameter
         // of this name.
         EXPECT_FALSE(r.HasParam(" 中文"));
         // The exact count catches any parameter added by a split key or a changed request.
         EXPECT_EQ(7u, r.params.size());
       }},
      {"a Record with ContentURI makes getDonwloadUrl answer",
       [&] {
         // An identifier that no list has delivered is unknown, and the lookup says so with an
         // empty result.
         EXPECT_FALSE(c->getDonwloadUrl("M9999").has_value());
         // Loading a list is what fills the download records, so it has to come before the lookup
         // of M0002.
         c->getRemondList(1);
         auto d = c->getDonwloadUrl("M0002");
         ASSERT_TRUE(d.has_value());
         EXPECT_EQ(p.FileUrl("book2.epub"), d->contentURI);
         EXPECT_EQ(p.FileUrl("cover2.jpg"), d->coverUrl);
         EXPECT_FALSE(c->getDonwloadUrl("M0001").has_value());  // no ContentURI
       }},
      {"non-web ContentURI or CoverUrl is not kept",
       [&] {
         // The two addresses are judged apart. F1 has no web address for its content, so no record
         // is kept; F2 has one and stays, with just its script cover dropped to an empty text.
         p.SetReply("nuvra/newlist",
                    "<r><TotalCount>2</TotalCount><Records>"
                    "<Record><Identifier>F1</Identifier><ContentURI>file:///etc/passwd</ContentURI></Record>"
                    "<Record><Identifier>F2</Identifier><ContentURI>https://h/b.epub</ContentURI>"
                    "<CoverUrl>javascript:x</CoverUrl></Record></Records></r>");
         c->getNewList(1);
         EXPECT_FALSE(c->getDonwloadUrl("F1").has_value());
         auto d = c->getDonwloadUrl("F2");
         ASSERT_TRUE(d.has_value());
         EXPECT_EQ("", d->coverUrl);
       }},
      {"new books of the endpoint carry no page size",
       [&] {
         NuvraBookList l = c->getCMSNewBooksList(2);
         EXPECT_EQ(4u, l.items.size());
         // The page size is reported as 10 although the query checked below never mentions one.
         EXPECT_EQ(10, l.pagesize);
         RecordedRequest r = cms.LastRequest();
         EXPECT_EQ("/index.php", r.path);
         EXPECT_EQ("g=Api&m=newBookRemond&a=index&p=2", r.query);
         // Lists from this endpoint feed the same download records as the platform's lists.
         EXPECT_TRUE(c->getDonwloadUrl("M0301").has_value());
       }},
      {"announcements map add_time and content",
       [&] {
         NuvraAnnouncementList l = c->getCMSAnnosList(1);
         ASSERT_EQ(3u, l.items.size());
         EXPECT_EQ("3", l.totalCount);
         // The reply's add_time appears under "addtime", and its content under "detail" in the
         // next check.
         EXPECT_EQ("2013-06-01 18:00", l.items[1].at("addtime"));
         EXPECT_EQ("<p>闭馆</p>", l.items[1].at("detail"));
         EXPECT_EQ("2", l.items[1].at("id"));
         EXPECT_EQ("闭馆通知", l.items[1].at("title"));
       }},
      {"an endpoint detail adds nothing",
       [&] {
         auto d = c->cmsbookDetail("M 0301");
         ASSERT_TRUE(d.has_value());
         // Unlike bookDetail, this call leaves the asked id out of the result, so a caller cannot
         // read it back from there.
         EXPECT_EQ(0u, d->count("requestMetaid"));
         EXPECT_EQ("新书", d->at("Title"));
         EXPECT_EQ("M 0301", cms.LastRequest().Param("id"));
       }},
      {"announcement page address",
       [&] {
         const std::string url = c->getCMSAnnoDetailUrl("7 &x");
         // The address is built for a web view to load, with the space and the ampersand of the id
         // escaped so that it stays one parameter.
         EXPECT_EQ(cms.BaseUrl() + "/index.php?g=Api&m=sysAnno&a=getAnno&p=7%20%26x", url);
       }},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    platform_.ClearReplies();
    platform_.ClearRequests();
    cms_.ClearRequests();
    k.check();
  }
}

TEST_F(NuvraPlatformTest, UnusableAddressesSendNothing) {
  struct Case { const char* name; std::function<void(NuvraPlatformConfig&)> spoil; };
  const Case kCases[] = {
      {"ftp scheme", [](NuvraPlatformConfig& c) { c.scheme = "ftp"; }},
      {"host with a path", [](NuvraPlatformConfig& c) { c.host = "evil.example/x?"; }},
      {"host with a user", [](NuvraPlatformConfig& c) { c.host = "u@127.0.0.1"; }},
      {"port 0", [](NuvraPlatformConfig& c) { c.port = 0; }},
      {"relative path", [](NuvraPlatformConfig& c) { c.path = "mobile.mvc"; }},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // Each case starts from a good configuration and spoils one field, so the refusal can be put
    // down to that field.
    NuvraPlatformConfig config = Config();
    k.spoil(config);
    client_->setConfig(config);
    platform_.ClearRequests();
    EXPECT_TRUE(client_->getRemondList(1).empty());
    // An empty list alone could also mean a failed request; the zero count shows that the address
    // was turned down before sending.
    EXPECT_EQ(0u, platform_.RequestCount());
  }
}

TEST_F(NuvraPlatformTest, FeedbackIsAUtf8FormPostAnnouncedOnce) {
  std::vector<std::string> statuses;
  // The handler writes to a local list, so it is removed at the end of the test, before that list
  // goes away.
  NotificationCenter::Default().AddObserver(this, NuvraPlatform::kFeedbackNotification,
                                            [&](const Notification& n) {
                                              auto it = n.userInfo.find("status");
                                              // A notice without a status is stored as "?", which
                                              // matches no expected value and so shows up as a
                                              // failure.
                                              statuses.push_back(it == n.userInfo.end() ? "?" : it->second);
                                            });
  struct Case {
    const char* name;
    std::function<void()> arm;
    const char* status;
  };
  // The closed port comes last because stopping the server would also break any case after it.
  const Case kCases[] = {
      {"accepted", [] {}, "success"},
      {"500", [&] { cms_.FailCommand("nuvracms/sysFeedback-addContent", Fault::Status(500)); }, "fail"},
      {"closed port", [&] { cms_.Stop(); }, "fail"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    statuses.clear();
    cms_.ClearRequests();
    c.arm();
    client_->cmsSubmitFeedback("好书 & more=1+1");
    // The post runs in the background and its notice is delivered by the main run loop, so the
    // loop has to run here for the result to arrive.
    ASSERT_TRUE(RunLoop::Main().RunUntil([&] { return !statuses.empty(); }, 10));
    // One more pass over the waiting work lets a duplicate notice in before the count is taken.
    RunLoop::Main().RunPending();
    ASSERT_EQ(1u, statuses.size());
    EXPECT_EQ(c.status, statuses[0]);
    if (std::string(c.name) == "accepted") {
      RecordedRequest r = cms_.LastRequest();
      EXPECT_EQ("POST", r.method);
      EXPECT_EQ("g=Api&m=sysFeedback&a=addContent", r.query);
      EXPECT_EQ("application/x-www-form-urlencoded; charset=utf-8", r.Header("Content-Type"));
      // The text is one escaped form value: its ampersand, equals sign and pluses must not split
      // or alter it.
      EXPECT_EQ("content=" + PLOV_String::URLEncodedString("好书 & more=1+1"), r.body);
    }
  }
  // Posts running at once end in one notice each.
  ASSERT_TRUE(cms_.Start());
  // The server has been stopped and started again, so the client is given its current address
  // afresh.
  client_->setConfig(Config());
  statuses.clear();
  for (int i = 0; i < 3; ++i) client_->cmsSubmitFeedback("note " + std::to_string(i));
  // The wait ends at three notices or more, and the comparison after the pending work demands
  // exactly three, so a surplus one fails the test.
  ASSERT_TRUE(RunLoop::Main().RunUntil([&] { return statuses.size() >= 3; }, 10));
  RunLoop::Main().RunPending();
  EXPECT_EQ(std::vector<std::string>(3, "success"), statuses);
  NotificationCenter::Default().RemoveObserver(this);
}

TEST_F(NuvraPlatformTest, SilentServerGivesNothingWithinTheTimeOut) {
  // The argument shortens the time-out to one second, which keeps the test quick and gives the
  // limit below its meaning.
  client_->setConfig(Config(1));
  platform_.FailCommand("nuvra/commendlist", Fault::Silence());
  // A steady clock is not moved by changes to the system time, so the difference is real waiting
  // time.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(client_->getRemondList(1).empty());
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The limit allows a second beyond the time-out for slow machines, yet still fails if the client
  // waits a second full period.
  EXPECT_LT(took, 2.0);
  platform_.ReleaseSilent();
}

TEST_F(NuvraPlatformTest, ThreadsShareOneClientAndRaceCleanly) {
  std::vector<std::thread> threads;
  // The eight slots exist before any thread starts and each thread writes its own, so no lock is
  // needed. The pointers are read after the joins.
  std::vector<NuvraPlatform*> seen(8, nullptr);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = NuvraPlatform::sharePlatform(); });
  for (auto& t : threads) t.join();
  threads.clear();
  for (NuvraPlatform* p : seen) EXPECT_EQ(client_, p);

  // Sign-ons on some threads while others read the token for group requests and look up
  // download records.
  std::atomic<int> groups{0};
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([this, i, &groups] {
      for (int round = 0; round < 4; ++round) {
        // Threads 0, 2 and 4 sign on while 1, 3 and 5 read, so the current user and the download
        // records are written and read at the same time.
        if (i % 2 == 0) {
          NUvraplatUser u = NUvraplatUser::initWithUsername("user" + std::to_string(i), false);
          EXPECT_TRUE(client_->login(&u));
        } else {
          if (!client_->getDigitresGroup().empty()) ++groups;
          client_->getRemondList(1);
          client_->getDonwloadUrl("M0002");
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // Three reading threads with four rounds each make 12 group requests, and none may come back
  // empty while sign-ons replace the user.
  EXPECT_EQ(12, groups.load());
  // The server gives the same token to every name here, so the result does not depend on which
  // sign-on finished last.
  EXPECT_EQ("SSO-TOKEN-7f3a", client_->currentUser().token);
}

}  // namespace
}  // namespace qx::test
