// Title and credit-rules pages: which server addresses load, where the session id goes, and
// the timed event around the title page.
#include "iphone/Classes/QXTitleController.h"

#include <fstream>
#include <sstream>

#include "iphone/Classes/QXRuleViewController.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "platform/analytics/analytics.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;
using shell_test::MainFrameTest;

class TitlePageTest : public MainFrameTest {};

// An address on the server's own host gains the session id, another web host passes through
// untouched, and script, file and empty addresses come back as an empty string.
TEST_F(TitlePageTest, OnlyWebAddressesAndSidOnTheLearningHost) {
  ASSERT_TRUE(SignIn());
  const std::string own = server_.Url("/title/detail");
  // With sid set, expect stays empty and is not compared, because the session id's value is not
  // known here; the row is judged by where the parameter starts.
  struct Case { const char* name; std::string url; std::string expect; bool sid; };
  const Case kCases[] = {
      {"learning host gets ?sid=", own, "", true},
      {"query gets &sid=", own + "?u=1", "", true},
      {"sid kept as given", own + "?sid=abc", own + "?sid=abc", false},
      {"other host unchanged", "http://example.invalid/t", "http://example.invalid/t", false},
      {"script refused", "javascript:alert(1)", "", false},
      {"file refused", "file:///etc/passwd", "", false},
      {"empty", "", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string got = QXTitleController::PageAddress(c.url.c_str());
    if (c.sid) {
      EXPECT_EQ(0u, got.find(c.url));
      const char* glue = c.url.find('?') == std::string::npos ? "?sid=" : "&sid=";
      // The glue must begin exactly where the given address ends. For own plus "?u=1" the search
      // is for "&sid=" at that length, so a second question mark or a parameter put in the middle
      // fails.
      EXPECT_EQ(c.url.size(), got.find(glue)) << got;
    } else {
      EXPECT_EQ(c.expect, got);
    }
  }
}

TEST_F(TitlePageTest, TitlePageLoadsDetailUrlAndTimesItself) {
  ASSERT_TRUE(SignIn());
  const std::string detail = server_.Url("/title/detail");
  server_.SetReply("600", "<root no='600' errno='0'><item fullname='a' rank='3' detailurl='" + detail +
                              "' rankurl='http://example.invalid/rules'/></root>");
  QXMyInfo* info = QXMyInfo::GetInstance();
  info->SetListener(nullptr, nullptr);
  info->SetRequestType(0);
  ASSERT_TRUE(info->UpdateData());
  // The page is built after the reply has arrived, since the address it is expected to load comes
  // from that reply's detailurl.
  ASSERT_TRUE(UITestDriver::waitUntil([info] { return !info->IsRunning(); }, 10));
  auto page = ViewController::make<QXTitleController>();
  Nav()->pushViewController(page, false);
  UITestDriver::advance(1);
  WebView* web = nullptr;
  for (const auto& v : page->view()->subviews())
    if (auto* w = dynamic_cast<WebView*>(v.get())) web = w;
  ASSERT_NE(nullptr, web);
  // Looks at the beginning of the address alone, leaving the id's value open.
  EXPECT_EQ(0u, web->url().find(detail + "?sid=")) << web->url();
  page->gotoTitle();
  UITestDriver::advance(1);
  auto* rules = dynamic_cast<QXRuleViewController*>(Top());
  ASSERT_NE(nullptr, rules);
  WebView* rulesWeb = nullptr;
  for (const auto& v : rules->view()->subviews())
    if (auto* w = dynamic_cast<WebView*>(v.get())) rulesWeb = w;
  ASSERT_NE(nullptr, rulesWeb);
  EXPECT_EQ("http://example.invalid/rules", rulesWeb->url()) << "no sid for another host";
  Nav()->popViewController(false);
  Nav()->popViewController(false);
  UITestDriver::advance(1);
  std::ifstream log(qx::analytics::Analytics::Shared().LogPath());
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("MyTitleTime")) << text.str();
  // The log is read before this call, so the call cannot supply the entry itself. A false result
  // means that leaving the page had already closed the event.
  EXPECT_FALSE(qx::analytics::Analytics::Shared().EndEvent("MyTitleTime")) << "ended already";
}

}  // namespace
