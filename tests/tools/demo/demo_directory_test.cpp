// The demo's staff directory (command 410) as the IM tab's search asks it: the people whose
// name or JID holds the keyword, page by page when paged, and no one for a keyword nobody has.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/httpsend.h"
#include "tests/support/testenv.h"
#include "tests/tools/demo/demoprocess.h"

namespace {

using qx::test::HttpSend;

// SetUp starts a server for the test and learns its address from the line it prints; Search sends
// one query there and returns the raw reply, from which Jids reads the addresses by plain text
// search.
class DemoDirectoryTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    std::string line;
    ASSERT_TRUE(server_.Start("demo_server",
                              {"--fixtures", qx::test::SourceDir() + "/tools/demo/fixtures", "--files",
                               files_.path(), "--port", "0"},
                              &line))
        << "demo_server printed nothing";
    std::istringstream first(line);
    std::string port;
    // The line holds the port and then the base address, parted by white space. The port is read
    // just to get past it; a line of one word leaves base_ empty and stops the test.
    first >> port >> base_;
    ASSERT_FALSE(base_.empty()) << line;
  }
  std::string Search(const std::string& query) {
    long status = 0;
    const std::string body = HttpSend(base_ + "/mlearn/api?sid=s&no=410&" + query + "&ver=216", &status);
    EXPECT_EQ(200, status) << query;
    return body;
  }
  static std::vector<std::string> Jids(const std::string& body) {
    std::vector<std::string> out;
    // The leading space keeps a longer attribute name ending in jid from matching. For
    // lin@localhost found at 20, the value starts at 26 and its closing quote is at 39, so 39 - 20
    // - 6 = 13 characters are taken.
    for (size_t at = body.find(" jid=\""); at != std::string::npos; at = body.find(" jid=\"", at + 1))
      out.push_back(body.substr(at + 6, body.find('"', at + 6) - at - 6));
    return out;
  }

  // Declared before server_, so it is destroyed after it: the folder outlasts the process that was
  // given its path.
  qx::test::TempDir files_;
  qx::test::DemoProcess server_;
  std::string base_;
};

TEST_F(DemoDirectoryTest, FindsPeopleByNameOrJidPageByPage) {
  struct Case {
    const char* name;
    const char* query;
    std::vector<std::string> jids;
    // The count of all matches, not of those on the page: a page of one still says 2.
    const char* total;
  };
  const Case kCases[] = {
      {"a family name", "key=%E6%9E%97", {"lin@localhost"}, "1"},           // 林
      {"the whole name", "key=%E6%9E%97%E8%80%81%E5%B8%88", {"lin@localhost"}, "1"},  // 林老师
      {"a JID's letters, any case", "key=LIN", {"lin@localhost"}, "1"},
      {"everyone at the domain", "key=localhost", {"demo@localhost", "lin@localhost"}, "2"},
      {"the first page of one", "key=localhost&pageno=1&pagesize=1", {"demo@localhost"}, "2"},
      {"the second page of one", "key=localhost&pageno=2&pagesize=1", {"lin@localhost"}, "2"},
      {"past the last page", "key=localhost&pageno=3&pagesize=1", {}, "2"},
      {"nobody", "key=%E7%8E%8B", {}, "0"},  // 王
      {"no keyword", "key=", {}, "0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string body = Search(c.query);
    EXPECT_NE(std::string::npos, body.find("errno=\"0\"")) << body;
    EXPECT_NE(std::string::npos, body.find(std::string("totalcount=\"") + c.total + "\"")) << body;
    // The vectors are compared in order, so demo must come before lin.
    EXPECT_EQ(c.jids, Jids(body)) << body;
  }
  const std::string lin = Search("key=%E6%9E%97");
  EXPECT_NE(std::string::npos, lin.find("name=\"林老师\"")) << lin;
  EXPECT_NE(std::string::npos, lin.find("uid=\"11111111-2222-4333-8444-555555555555\"")) << lin;
}

}  // namespace
