// Web view stand-in: loads through the injected loader, reports start/finish/fail once, keeps
// the title and text, and puts link taps to the delegate before following them.
#include "platform/ui/controllers/webview.h"

#include <filesystem>

#include "platform/foundation/runloop.h"
#include "platform/ui/label.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

class WebTest : public ControllerTest {};

class WebRecorder : public WebViewDelegate {
 public:
  Trace calls;
  std::string refuse;
  bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebNavigationType type) override {
    calls.push_back(std::string(type == WebNavigationType::LinkClicked ? "link " : "load ") + url);
    return url != refuse;
  }
  void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
  void webViewDidFinishLoad(WebView& wv) override { calls.push_back("finish " + wv.pageTitle()); }
  void didFailLoadWithError(WebView&, const WebError& e) override { calls.push_back("fail " + std::to_string(e.code)); }
};

TEST_F(WebTest, LinksGoThroughTheDelegateAndLoadThroughTheLoader) {
  std::map<std::string, std::pair<int, std::string>> pages = {
      {"http://h/a/index.html",
       {200, "<html><head><title>课程 &amp; 考试</title><script>x()</script></head><body><p>第一段</p>"
             "<a href='next.html'>下一页</a> <a href=\"/top\">top</a></body></html>"}},
      {"http://h/a/next.html", {200, "<title>Next</title>hello&#32;&#x4E16;"}},
      {"http://h/top", {404, ""}},
  };
  std::vector<std::string> fetched;
  auto wv = std::make_shared<WebView>(Rect(0, 64, 320, 400));
  wv->setLoader([&](const std::string& url, WebView::LoadDone done) {
    fetched.push_back(url);
    auto it = pages.find(url);
    auto answer = it == pages.end() ? std::make_pair(WebError::kErrorCannotOpen, std::string()) : it->second;
    RunLoop::Main().Post([done, answer] { done(answer.first, answer.second); });
  });
  WebRecorder r;
  wv->setDelegate(&r);
  window->addSubview(wv);

  wv->loadRequest("http://h/a/index.html");
  UITestDriver::advance(0.1);
  EXPECT_EQ(r.calls, (Trace{"load http://h/a/index.html", "start", "finish 课程 & 考试"}));
  EXPECT_EQ(wv->pageText(), "第一段\n下一页 top");
  EXPECT_EQ(wv->links(), (std::vector<std::string>{"next.html", "/top"}));
  EXPECT_EQ(wv->stringByEvaluatingJavaScript("document.title"), "");

  r.calls.clear();
  r.refuse = "http://h/top";
  EXPECT_FALSE(wv->clickLink("/top"));
  UITestDriver::advance(0.1);
  EXPECT_EQ(r.calls, (Trace{"link http://h/top"}));
  EXPECT_EQ(fetched.size(), 1u) << "a refused link is not fetched";

  r.calls.clear();
  EXPECT_TRUE(wv->clickLink("next.html"));
  UITestDriver::advance(0.1);
  EXPECT_EQ(r.calls, (Trace{"link http://h/a/next.html", "start", "finish Next"}));
  EXPECT_EQ(wv->pageText(), "hello 世");
  EXPECT_TRUE(wv->canGoBack());

  r.calls.clear();
  r.refuse.clear();
  wv->loadRequest("http://h/top");
  UITestDriver::advance(0.1);
  EXPECT_EQ(r.calls, (Trace{"load http://h/top", "start", "fail 404"}));
}

TEST_F(WebTest, StoppedOrSupersededLoadsReportNothing) {
  std::vector<WebView::LoadDone> pending;
  auto wv = std::make_shared<WebView>(Rect(0, 0, 320, 400));
  wv->setLoader([&](const std::string&, WebView::LoadDone done) { pending.push_back(done); });
  WebRecorder r;
  wv->setDelegate(&r);
  wv->loadRequest("http://x/1");
  wv->loadRequest("http://x/2");
  pending[0](200, "<title>one</title>");
  pending[1](200, "<title>two</title>");
  wv->loadRequest("http://x/3");
  wv->stopLoading();
  pending[2](200, "<title>three</title>");
  EXPECT_EQ(r.calls, (Trace{"load http://x/1", "start", "load http://x/2", "start", "finish two", "load http://x/3", "start"}));
  EXPECT_FALSE(wv->isLoading());
}

TEST_F(WebTest, FilePagesAreReadOnlyBelowTheFileRoot) {
  qx::test::TempDir dir;
  qx::test::TempDir outside;
  std::filesystem::create_directories(std::filesystem::path(dir.path()) / "cw" / "1");
  qx::test::WriteFile(dir / "cw/1/p.html", "<title>本地</title>正文");
  qx::test::WriteFile(outside / "secret.html", "<title>秘密</title>");
  std::filesystem::create_symlink(outside / "secret.html", std::filesystem::path(dir.path()) / "cw" / "link.html");
  const std::string root = dir.path() + "/cw";
  struct Case {
    const char* name;
    std::string root;
    std::string url;
    std::string expect;
  };
  const std::string cannot = "fail " + std::to_string(WebError::kErrorCannotOpen);
  const Case kCases[] = {
      {"inside the root", root, "file://" + root + "/1/p.html", "finish 本地"},
      {"root with a trailing slash", root + "/", "file://" + root + "/1/p.html", "finish 本地"},
      {"no root set: nothing is read", "", "file://" + root + "/1/p.html", cannot},
      {"dot-dot out of the root", root, "file://" + root + "/1/../../../" + outside.path() + "/secret.html", cannot},
      {"encoded dot-dot", root, "file://" + root + "/%2e%2e/%2e%2e" + outside.path() + "/secret.html", cannot},
      {"absolute path elsewhere", root, "file://" + outside.path() + "/secret.html", cannot},
      {"a link that leads out", root, "file://" + root + "/link.html", cannot},
      {"a root's sibling with the same prefix", root, "file://" + root + "x/p.html", cannot},
      {"the root folder itself", root, "file://" + root, cannot},
      {"missing file", root, "file://" + root + "/1/missing.html", cannot},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto wv = std::make_shared<WebView>(Rect(0, 0, 320, 400));
    WebRecorder r;
    wv->setDelegate(&r);
    wv->setFileRoot(c.root);
    wv->loadRequest(c.url);
    UITestDriver::advance(0.1);
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[2], c.expect);
  }
}

// A page's text keeps the margins of the application's other text, on both sides, whatever
// the view's width.
TEST_F(WebTest, PageTextKeepsSideMargins) {
  for (double width : {320.0, 768.0}) {
    SCOPED_TRACE(width);
    auto wv = std::make_shared<WebView>(Rect(0, 0, width, 400));
    wv->loadHTMLString("<p>" + std::string(400, 'x') + "</p>", "http://h/");
    UITestDriver::advance(0.1);
    wv->layoutIfNeeded();
    const Label* text = nullptr;
    for (const ViewPtr& v : wv->scrollView()->subviews())
      if (auto* l = dynamic_cast<const Label*>(v.get()); l && !l->text().empty()) text = l;
    ASSERT_NE(nullptr, text);
    EXPECT_GE(text->frame().x(), WebView::kTextMargin);
    EXPECT_LE(text->frame().maxX(), width - WebView::kTextMargin);
    EXPECT_GE(WebView::kTextMargin, 15);
  }
}

TEST_F(WebTest, PagesWithoutALoaderAreUnsupported) {
  auto wv = std::make_shared<WebView>(Rect(0, 0, 320, 400));
  WebRecorder r;
  wv->setDelegate(&r);
  wv->loadRequest("http://example.invalid/");
  UITestDriver::advance(0.1);
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(r.calls[2], "fail " + std::to_string(WebError::kErrorUnsupportedURL));
}

TEST_F(WebTest, PageLoaderGivesTheFinalUrlAndIsCancelledByStop) {
  auto wv = std::make_shared<WebView>(Rect(0, 0, 320, 400));
  WebRecorder r;
  wv->setDelegate(&r);
  std::vector<WebView::PageDone> pending;
  int cancelled = 0;
  wv->setPageLoader([&](const std::string&, WebView::PageDone done) -> std::function<void()> {
    pending.push_back(done);
    return [&cancelled] { ++cancelled; };
  });
  wv->loadRequest("http://h/a/start");
  ASSERT_EQ(pending.size(), 1u);
  WebLoadResult moved;
  moved.status = 200;
  moved.body = "<title>到了</title><a href='next'>n</a>";
  moved.finalURL = "http://h/b/end";
  pending[0](moved);
  EXPECT_EQ(r.calls.back(), "finish 到了");
  EXPECT_EQ(wv->url(), "http://h/b/end");
  wv->clickLink("next");
  EXPECT_EQ(r.calls[r.calls.size() - 2], "link http://h/b/next");
  wv->stopLoading();
  EXPECT_EQ(cancelled, 1) << "the load in flight is cancelled";
  const size_t calls = r.calls.size();
  pending[1](moved);
  EXPECT_EQ(r.calls.size(), calls) << "a stopped load answers nothing";
}

TEST_F(WebTest, StatementsAreRecordedInOrder) {
  auto wv = std::make_shared<WebView>(Rect(0, 0, 320, 400));
  EXPECT_EQ(wv->stringByEvaluatingJavaScript("a=1;"), "");
  wv->stringByEvaluatingJavaScript("b=2;");
  EXPECT_EQ(wv->evaluatedScripts(), (std::vector<std::string>{"a=1;", "b=2;"}));
}

TEST(WebViewResolve, RelativeLinks) {
  struct Case {
    const char* base;
    const char* href;
    const char* expect;
  };
  const Case kCases[] = {
      {"http://h/a/b.html", "c.html", "http://h/a/c.html"},
      {"http://h/a/b.html", "../c.html", "http://h/c.html"},
      {"http://h/a/b.html", "../../../c.html", "http://h/c.html"},
      {"http://h/a/b.html?q=1", "/x", "http://h/x"},
      {"http://h/a/b.html", "#top", "http://h/a/b.html#top"},
      {"http://h/a/b.html", "https://o/p", "https://o/p"},
      {"http://h", "x.html", "http://h/x.html"},
      {"https://h/a/", "//cdn/p", "https://cdn/p"},
      {"http://h/a/b/c.html", "..", "http://h/a/"},
      {"http://h/a/b.html", "..", "http://h/"},
      {"http://h/a/b.html", ".", "http://h/a/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.href);
    EXPECT_EQ(WebView::ResolveURL(c.base, c.href), c.expect);
  }
}

TEST(WebViewParse, TagNamesFoldAndScriptsAndStylesAreDropped) {
  struct Case { const char* name; const char* html; const char* title; const char* text; };
  const Case kCases[] = {
      {"upper-case script", "a<SCRIPT type=x>b()</Script>c", "", "ac"},
      {"several scripts and styles", "a<script>1</script>b<style>p{}</style>c<script>2</script>d",
       "", "abcd"},
      {"script never closed", "a<script>b()", "", "a"},
      {"title in capitals", "<TITLE>T</TITLE>x", "T", "x"},
      {"self-closing name", "a<br/>b", "", "a\nb"},
      {"a name that is not script", "a<scripts>b</scripts>c", "", "abc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string title, text;
    WebView::ParseHTML(c.html, &title, &text, nullptr);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
}  // namespace qx::ui::test
