// The demo's server programs as scripts/run starts them: the demo user's one group is a room on
// the demo's prosody with the colleague in it and her welcome in its history; a group saved
// from the IM tab (810) is a room there before the reply comes, and is listed (800); the
// knowledge base's pages open only for the user whose digest comes with them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "libs/tools/qxmd5.h"
#include "platform/foundation/runloop.h"
#include "tests/support/httpsend.h"
#include "tests/support/testenv.h"
#include "tests/tools/demo/demoprocess.h"
#include "tools/demo/democolleague.h"
#include "tools/prosody/xmpppeer.h"

namespace {

// Runs the demo's chat server and web server as separate processes and checks them from outside,
// over HTTP and XMPP. The fixture starts the chat server first, because the web server takes its
// address and CA on the command line, and then keeps the web server's base URL, on which the tests
// build their requests. Each test gets a new pair of processes and its own file directory, so a
// group saved or a question asked in one test does not reach another. The suffix below goes both
// into the server's environment and into the digests the tests compute.
constexpr const char* kSuffix = "demo-kms-01";

using qx::test::HttpSend;

class DemoServerTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    std::string xmppLine;
    ASSERT_TRUE(xmpp_.Start("demo_xmpp", {}, &xmppLine)) << "demo_xmpp printed nothing";
    std::istringstream in(xmppLine);
    in >> hostPort_ >> ca_;
    // Must come before the server starts: the child receives a copy of this process's environment
    // at spawn, so a later change would not reach it.
    setenv("QX_KMS_SUFFIX", kSuffix, 1);
    std::string line;
    // Port 0 lets the system pick a free port, so the address has to be read back from the first
    // line the server prints.
    ASSERT_TRUE(server_.Start("demo_server",
                              {"--fixtures", qx::test::SourceDir() + "/tools/demo/fixtures", "--files", files_.path(),
                               "--port", "0", "--xmpp", hostPort_, "--xmpp-ca", ca_},
                              &line))
        << "demo_server printed nothing";
    std::istringstream first(line);
    std::string port;
    first >> port >> base_;
    // The line holds the port and then the base URL; with fewer than two words base_ stays empty
    // and the test stops here instead of sending requests to a broken address.
    ASSERT_FALSE(base_.empty()) << line;
  }
  int XmppPort() const { return std::atoi(hostPort_.c_str() + hostPort_.rfind(':') + 1); }
  // The query is placed between two other parameters, so pass it without a leading or trailing
  // ampersand.
  std::string Api(const std::string& query) const { return base_ + "/mlearn/api?sid=s&" + query + "&ver=216"; }

  qx::test::TempDir files_;
  // Members are destroyed in reverse order: the web server is ended first, then the chat server it
  // was pointed at, and files_ goes last, when neither process is running.
  qx::test::DemoProcess xmpp_, server_;
  std::string hostPort_, ca_, base_;
};

TEST_F(DemoServerTest, TheUsersGroupAndASavedOneAreRoomsOnTheDemosServer) {
  long status = 0;
  const std::string mine = HttpSend(Api("no=800"), &status);
  ASSERT_EQ(200, status);
  ASSERT_NE(std::string::npos, mine.find(std::string("jid=\"") + qx::demo::DemoColleague::kRoom + "\"")) << mine;

  qx::test::XmppPeer user(XmppPort(), ca_, "demo", "xmpp-demo");
  ASSERT_TRUE(user.Connect());
  user.client().JoinRoom(qx::demo::DemoColleague::kRoom, "demo", "");
  EXPECT_TRUE(user.WaitForOccupant(qx::demo::DemoColleague::kRoom, qx::demo::DemoColleague::kUser, true))
      << "the colleague sits in the study room";
  EXPECT_TRUE(qx::RunLoop::Main().RunUntil([&] {
    for (const auto& m : user.messages())
      if (m.body == qx::demo::DemoColleague::kRoomWelcome) return true;
    return false;
  }, 20)) << "her welcome is in its history";

  // The name is percent-encoded UTF-8 for 读书会.
  const std::string saved = HttpSend(Api("no=810&flag=1&name=%E8%AF%BB%E4%B9%A6%E4%BC%9A"), &status, "desc", "每周一本");
  ASSERT_NE(std::string::npos, saved.find("errno=\"0\"")) << saved;
  const size_t at = saved.find("jid=\"");
  ASSERT_NE(std::string::npos, at);
  // Skips the 5 characters of jid=" and stops at the next quote. With the match at 10 and the
  // closing quote at 18, the value starts at 15 and is 18 - 10 - 5 = 3 characters long.
  const std::string room = saved.substr(at + 5, saved.find('"', at + 5) - at - 5);
  // Asked straight after the save with no waiting, so the new room has to be in the list by the
  // time the 810 reply has arrived.
  EXPECT_NE(std::string::npos, HttpSend(Api("no=800"), &status).find(room)) << "listed among the user's rooms";
  user.client().JoinRoom(room, "demo", "");
  EXPECT_TRUE(user.WaitForOccupant(room, "admin", true)) << "made on the server by the system account";
  user.Disconnect();
}

TEST_F(DemoServerTest, KnowledgeBasePagesAskForTheUsersDigest) {
  // The digest covers the user's name followed directly by the suffix, here "demodemo-kms-01".
  const std::string signedText = "demo" + std::string(kSuffix);
  const std::string digest = MD5Hex(signedText.data(), signedText.size(), true);
  struct Case {
    const char* name;
    std::string target;
    long status;
    const char* text;
  };
  // The digest is the demo user's in each row that has one, so the row with uid=lin shows that it
  // opens pages for that name only; the 404 row shows that a valid sign-in does not turn an
  // unknown page into a refusal.
  const Case kCases[] = {
      {"all questions", "/kms/ask/webapp/index.jsp?enc=" + digest + "&uid=demo", 200, "全部问题"},
      {"the user's own", "/kms/ask/webapp/my.jsp?enc=" + digest + "&uid=demo", 200, "我的提问"},
      {"another user's digest", "/kms/ask/webapp/index.jsp?enc=" + digest + "&uid=lin", 403, "登录已失效"},
      {"no digest", "/kms/ask/webapp/index.jsp?uid=demo", 403, "登录已失效"},
      {"no such page", "/kms/ask/webapp/other.jsp?enc=" + digest + "&uid=demo", 404, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long status = 0;
    const std::string page = HttpSend(base_ + c.target, &status);
    EXPECT_EQ(c.status, status);
    EXPECT_NE(std::string::npos, page.find(c.text)) << page;
  }
}

// Every book the library's lists offer opens its own detail: a row's title, author and
// identifier come back from the detail request for that row's metaid, not another book's.
TEST_F(DemoServerTest, EachListedBookHasItsOwnDetail) {
  // Returns the text of the first such element at or after from, or an empty string when there is
  // none. The search does not stop at the end of a record, so a row lacking the tag would yield a
  // later row's value.
  auto field = [](const std::string& xml, const std::string& tag, size_t from) {
    const size_t open = xml.find("<" + tag + ">", from);
    if (open == std::string::npos) return std::string();
    // Steps over the tag name and its two angle brackets: 5 + 2 = 7 characters for Title.
    const size_t start = open + tag.size() + 2;
    return xml.substr(start, xml.find("</" + tag + ">", start) - start);
  };
  const std::string platform = base_ + "/Usp/nuvra_usp/mobile.mvc?api=";
  int books = 0;
  for (const char* list : {"commendlist", "newlist"}) {
    SCOPED_TRACE(list);
    long status = 0;
    const std::string rows = HttpSend(platform + list + "&page=1", &status);
    ASSERT_EQ(200, status) << rows;
    for (size_t at = rows.find("<Record>"); at != std::string::npos; at = rows.find("<Record>", at + 1)) {
      const std::string id = field(rows, "Identifier", at);
      SCOPED_TRACE(id);
      const std::string detail = HttpSend(platform + "bookdetail&metaid=" + id + "&type=0", &status);
      EXPECT_EQ(200, status);
      EXPECT_EQ(id, field(detail, "Identifier", 0));
      EXPECT_EQ(field(rows, "Title", at), field(detail, "Title", 0));
      EXPECT_EQ(field(rows, "Creator", at), field(detail, "Creator", 0));
      ++books;
    }
  }
  // Without a minimum, empty lists would pass with no book compared. A book offered in both lists
  // counts twice.
  EXPECT_GE(books, 10);
}

// The knowledge base's application as a user meets it: the form to ask, a question asked
// (what was typed escaped) listed first among all and among the user's own, its page with a
// form to answer, an answer listed under it; every link carries the sign-in on.
TEST_F(DemoServerTest, KnowledgeBaseQuestionsAreAskedAndAnswered) {
  const std::string signedText = "demo" + std::string(kSuffix);
  const std::string sign = "enc=" + MD5Hex(signedText.data(), signedText.size(), true) + "&uid=demo";
  // The sign-in already ends in a parameter, so query is either empty or starts with an ampersand.
  auto get = [&](const std::string& page, const std::string& query, long* status) {
    return HttpSend(base_ + "/kms/ask/webapp/" + page + "?" + sign + query, status);
  };
  long status = 0;
  const std::string form = get("ask.jsp", "", &status);
  EXPECT_EQ(200, status);
  EXPECT_NE(std::string::npos, form.find("<form action=\"ask.jsp\"")) << form;
  EXPECT_NE(std::string::npos, form.find("name=\"title\""));
  // In a query a plus sign stands for a space, so a title of blanks alone is refused as well.
  EXPECT_NE(std::string::npos, get("ask.jsp", "&title=+&content=x", &status).find("请输入问题标题")) << "an empty title is refused";

  // The title decodes to 请假<b>, markup included, and the content to 怎么办.
  const std::string asked = get("ask.jsp", "&title=%E8%AF%B7%E5%81%87%3Cb%3E&content=%E6%80%8E%E4%B9%88%E5%8A%9E", &status);
  EXPECT_EQ(200, status);
  EXPECT_NE(std::string::npos, asked.find("提问成功")) << asked;
  EXPECT_NE(std::string::npos, asked.find("请假&lt;b&gt;")) << "what was typed is shown as text";
  EXPECT_EQ(std::string::npos, asked.find("请假<b>"));
  const std::string all = get("index.jsp", "", &status);
  const size_t first = all.find("<h3>");
  ASSERT_NE(std::string::npos, first);
  EXPECT_NE(std::string::npos, all.find("请假&lt;b&gt;", first)) << all;
  EXPECT_LT(all.find("请假&lt;b&gt;"), all.find("新员工入职培训")) << "newest first";
  // The number 6 depends on how many questions the fresh server starts with, so it changes if the
  // demo's questions do. The link is matched as written in HTML, where the ampersands between
  // parameters appear as &amp;.
  EXPECT_NE(std::string::npos, all.find("q.jsp?id=6&amp;" + sign.substr(0, sign.find('&')) + "&amp;uid=demo")) << all;
  const std::string mine = get("my.jsp", "", &status);
  EXPECT_NE(std::string::npos, mine.find("请假&lt;b&gt;")) << mine;

  EXPECT_NE(std::string::npos, get("q.jsp", "&id=6", &status).find("<form action=\"answer.jsp\""));
  EXPECT_NE(std::string::npos, get("answer.jsp", "&id=6&content=%E5%85%88%E5%A1%AB%E8%A1%A8", &status).find("回答成功"));
  const std::string page = get("q.jsp", "&id=6", &status);
  EXPECT_NE(std::string::npos, page.find("<b>演示 用户：</b>先填表")) << page;
  EXPECT_NE(std::string::npos, get("q.jsp", "&id=999", &status).find("不存在"));
  // Reads the status left by the request just above, so no other request may come between them.
  EXPECT_EQ(404, status);
}

}  // namespace
