// Web view stand-in: loads through the injected loader, reports start/finish/fail once, keeps
// the title and text, and puts link taps to the delegate before following them.
#include "platform/ui/controllers/webview.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/runloop.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/label.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

class WebTest : public ControllerTest {};

// Writes the delegate calls into one list, so a test can compare their order as well as their
// content. "link" and "load" tell a followed link from other loads, and a finish carries the page
// title, which shows that the page was already parsed when the call came.
class WebRecorder : public WebViewDelegate {
 public:
  Trace calls;
  std::string refuse;
  bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebNavigationType type) override {
    calls.push_back(std::string(type == WebNavigationType::LinkClicked ? "link " : "load ") + url);
    // The question is recorded before it is answered, so a refused address still appears in the
    // list, with no "start" after it.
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
  // Answers from the table of pages, but through the run loop, so the result arrives while the
  // test advances time and not inside loadRequest. The callback and the answer are copied because
  // the posted function runs after this one has returned.
  wv->setLoader([&](const std::string& url, WebView::LoadDone done) {
    fetched.push_back(url);
    auto it = pages.find(url);
    // An address missing from the table is answered with the error code and no body, unlike
    // "/top", which is known and answers 404.
    auto answer = it == pages.end() ? std::make_pair(WebError::kErrorCannotOpen, std::string()) : it->second;
    RunLoop::Main().Post([done, answer] { done(answer.first, answer.second); });
  });
  WebRecorder r;
  wv->setDelegate(&r);
  window->addSubview(wv);

  wv->loadRequest("http://h/a/index.html");
  UITestDriver::advance(0.1);
  EXPECT_EQ(r.calls, (Trace{"load http://h/a/index.html", "start", "finish 课程 & 考试"}));
  // The end of the paragraph becomes a line break, while the two links share a line with one space
  // between them. Title and script leave nothing in the text.
  EXPECT_EQ(wv->pageText(), "第一段\n下一页 top");
  // Links are kept as written in the page; they are resolved against its address when they are
  // followed.
  EXPECT_EQ(wv->links(), (std::vector<std::string>{"next.html", "/top"}));
  // Scripts are not run, so even a question the loaded page could answer gives an empty result.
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
  // The same address is loaded again below, this time to be let through, so the refusal has to go
  // first.
  r.refuse.clear();
  wv->loadRequest("http://h/top");
  UITestDriver::advance(0.1);
  // A status of 404 is a failure that carries the status as its code; no finish is reported.
  EXPECT_EQ(r.calls, (Trace{"load http://h/top", "start", "fail 404"}));
}

TEST_F(WebTest, StoppedOrSupersededLoadsReportNothing) {
  std::vector<WebView::LoadDone> pending;
  auto wv = std::make_shared<WebView>(Rect(0, 0, 320, 400));
  // Keeps the callbacks without calling them, so the test decides when each load is answered, and
  // can answer after the load has been replaced or stopped.
  wv->setLoader([&](const std::string&, WebView::LoadDone done) { pending.push_back(done); });
  WebRecorder r;
  wv->setDelegate(&r);
  wv->loadRequest("http://x/1");
  wv->loadRequest("http://x/2");
  // The second request has already replaced this load, so its late answer must change nothing. The
  // next line answers the current load and finishes at once, without the run loop.
  pending[0](200, "<title>one</title>");
  pending[1](200, "<title>two</title>");
  wv->loadRequest("http://x/3");
  // Stopping is silent: the third load has its "start" and then neither a finish nor a fail, even
  // when its answer arrives afterwards.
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
  // The link's own path lies below the root while its target does not, so comparing the text of
  // the path is not enough to refuse it.
  std::filesystem::create_symlink(outside / "secret.html", std::filesystem::path(dir.path()) / "cw" / "link.html");
  const std::string root = dir.path() + "/cw";
  struct Case {
    const char* name;
    std::string root;
    std::string url;
    std::string expect;
  };
  const std::string cannot = "fail " + std::to_string(WebError::kErrorCannotOpen);
  // The root may be written with or without a trailing slash. The other cases end in one and the
  // same error, whether the path leads out of the root, is the root folder itself or does not
  // exist, so the page cannot tell them apart by the code. "%2e%2e" is ".." in percent encoding.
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
    // Refused files are still put to the delegate and started, so each case has three calls and
    // the outcome is the third.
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
    // Four hundred letters without a space leave no place for an ordinary wrap, so the text keeps
    // to the width only if the long word itself is broken.
    wv->loadHTMLString("<p>" + std::string(400, 'x') + "</p>", "http://h/");
    UITestDriver::advance(0.1);
    // The view is not in a window here, so the layout is asked for before the frames are read.
    wv->layoutIfNeeded();
    const Label* text = nullptr;
    for (const ViewPtr& v : wv->scrollView()->subviews())
      if (auto* l = dynamic_cast<const Label*>(v.get()); l && !l->text().empty()) text = l;
    ASSERT_NE(nullptr, text);
    EXPECT_GE(text->frame().x(), WebView::kTextMargin);
    EXPECT_LE(text->frame().maxX(), width - WebView::kTextMargin);
    // Ties the margin itself to a minimum, because the two checks above would also hold for a
    // margin of zero.
    EXPECT_GE(WebView::kTextMargin, 15);
  }
}

TEST_F(WebTest, PagesWithoutALoaderAreUnsupported) {
  auto wv = std::make_shared<WebView>(Rect(0, 0, 320, 400));
  WebRecorder r;
  wv->setDelegate(&r);
  // With no loader set the load still runs its usual course, question, start and failure, but with
  // the code for an unsupported address and not the one for a page that cannot be opened.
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
  // This kind of loader returns a function that cancels the load, and the web view keeps it for as
  // long as the load is under way.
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
  // The click adds two calls, the question and the start, so the question is the last but one.
  EXPECT_EQ(r.calls[r.calls.size() - 2], "link http://h/b/next");
  wv->stopLoading();
  // One and not two: the first load had finished before the stop, so its cancel function must not
  // be called.
  EXPECT_EQ(cancelled, 1) << "the load in flight is cancelled";
  const size_t calls = r.calls.size();
  pending[1](moved);
  EXPECT_EQ(r.calls.size(), calls) << "a stopped load answers nothing";
}

TEST_F(WebTest, StatementsAreRecordedInOrder) {
  auto wv = std::make_shared<WebView>(Rect(0, 0, 320, 400));
  // Works without a page: the statement is recorded, and the result is empty because nothing is
  // run.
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
  // A relative link replaces what follows the last slash of the base path, so "c.html" on
  // /a/b.html is /a/c.html. Each ".." removes one folder and stops at the host, which is why three
  // of them on /a/b.html still give /c.html. A fragment keeps the whole base, "/x" drops the
  // base's query, and "//cdn/p" takes just the scheme.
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
  // Tag names are compared without regard to case but as whole names, so "scripts" is an unknown
  // tag whose text stays. A script that is not closed swallows the rest of the page.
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

// What the page's markup says is what is shown: headings in bold at their sizes, bold runs,
// links, list items with their marks, forms with their fields; white space folds as a
// browser folds it.
TEST(WebPageParse, BlocksRunsAndControls) {
  // Flattens a parsed page into one string per block, so a case can state its result as text:
  // "h2:" for a heading, "li:" for a list item, stars for bold, and brackets with the address for
  // a link. A control appears as its index in the page's list of controls.
  auto texts = [](const WebPage& p) {
    std::vector<std::string> out;
    for (const WebBlock& b : p.blocks) {
      std::string t = b.kind == WebBlock::Kind::Heading ? "h" + std::to_string(b.level) + ":"
                      : b.kind == WebBlock::Kind::ListItem ? "li:"
                      : b.kind == WebBlock::Kind::Rule ? "hr"
                      : b.kind == WebBlock::Kind::Control ? "control:" + std::to_string(b.control)
                                                           : "";
      for (const WebRun& r : b.runs) {
        // Headings are bold as a whole, so marking their runs would say nothing. A bold run inside
        // a link shows as bold here, because this test comes first.
        if (r.bold && b.kind != WebBlock::Kind::Heading) t += "*" + r.text + "*";
        else if (!r.href.empty()) t += "[" + r.text + "](" + r.href + ")";
        else t += r.text;
      }
      out.push_back(t);
    }
    return out;
  };
  struct Case {
    const char* name;
    const char* html;
    std::vector<std::string> blocks;
  };
  // In the second case the space after "a" is kept in the plain run, so the one opening the bold
  // run folds away. The bold run keeps its closing space, and the space before the link folds into
  // that: "a *b *[link](x)". In the form case the hidden field has index 0 but no block, so the
  // blocks start at 1, and the checkbox appears neither as a block nor as a control.
  const Case kCases[] = {
      {"heading, bold and a link",
       "<h2>全部 问题</h2><p><b>林老师：</b>带  身份证\n复印件。<a href='q.jsp?id=1'>详情</a></p>",
       {"h2:全部 问题", "*林老师：*带 身份证 复印件。[详情](q.jsp?id=1)"}},
      {"spaces fold across runs and take the style where they stand",
       "<p> a <b> b </b> <a href=x>link</a> · <a href=y>in </a>out</p>", {"a *b *[link](x) · [in ](y)out"}},
      {"lists mark their items", "<ul><li>one<li>two</ul><ol><li>first</li><li>second</li></ol>",
       {"li:• one", "li:• two", "li:1. first", "li:2. second"}},
      {"a line break stays inside the block, a rule is its own block", "<p>a<br>b</p><hr><div>c</div>",
       {"a\nb", "hr", "c"}},
      {"no line ends with a space, a list mark's neither", "<p>a <br>b</p><ul><li><br>二</ul>",
       {"a\nb", "li:•\n二"}},
      {"script and style are dropped, entities read", "<script>x<y</script><style>p{}</style><p>&lt;1&gt; &amp;</p>",
       {"<1> &"}},
      {"empty blocks leave nothing", "<p> </p><div><p></p></div><li></li>", {}},
      {"a form's fields and buttons",
       "<form action='ask.jsp' method=POST><input type=hidden name=uid value=demo>"
       "<input name=title placeholder='标题'><textarea name=body>\n预先</textarea>"
       "<button>提 问</button><input type=checkbox name=c></form>",
       {"control:1", "control:2", "control:3"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.blocks, texts(WebPage::Parse(c.html)));
  }
  // Takes the form case by its position, the eighth entry; a case inserted before it would move
  // it.
  const WebPage form = WebPage::Parse(kCases[7].html);
  ASSERT_EQ(1u, form.forms.size());
  EXPECT_EQ("ask.jsp", form.forms[0].action);
  // The page writes POST; the parser stores the method in lower case, so it can be compared
  // directly.
  EXPECT_EQ("post", form.forms[0].method);
  ASSERT_EQ(4u, form.controls.size());
  EXPECT_EQ(WebControl::Kind::Hidden, form.controls[0].kind);
  EXPECT_EQ("demo", form.controls[0].value);
  EXPECT_EQ("标题", form.controls[1].placeholder);
  EXPECT_EQ("预先", form.controls[2].value) << "the first line break of a text area is not text";
  EXPECT_EQ("提 问", form.controls[3].value);
  // Each control holds the index of the form it belongs to, here the first and only one.
  for (const WebControl& ctl : form.controls) EXPECT_EQ(0, ctl.form);
  // Breaks and tabs in a title fold to single spaces, and the ends are trimmed.
  EXPECT_EQ("问 答", WebPage::Parse("<title>\n问\t答 </title>").title);
}

// Shown: a heading bigger and bold, a bold run bold, a link blue and followed by a tap on it,
// a tap beside it nothing.
TEST_F(WebTest, HeadingsBoldAndLinksShowAndATapOnALinkFollowsIt) {
  std::vector<std::string> fetched;
  auto wv = std::make_shared<WebView>(Rect(0, 64, 320, 400));
  wv->setLoader([&](const std::string& url, WebView::LoadDone done) {
    fetched.push_back(url);
    RunLoop::Main().Post([done] { done(200, "<title>Q</title><p>detail</p>"); });
  });
  WebRecorder r;
  wv->setDelegate(&r);
  window->addSubview(wv);
  // The page is given as text and asks the loader for nothing, so `fetched` stays empty until a
  // link is followed. The address given with it is the base for the page's links.
  wv->loadHTMLString("<h1>全部问题</h1><p><b>林老师：</b>带身份证复印件。</p><p>看 <a href='q.jsp?id=2'>详情</a> 吧</p>",
                     "http://h/kms/index.jsp");
  UITestDriver::advance(0.1);
  wv->layoutIfNeeded();
  std::vector<WebTextBlockView*> blocks;
  for (const ViewPtr& v : wv->scrollView()->subviews())
    if (auto* b = dynamic_cast<WebTextBlockView*>(v.get())) blocks.push_back(b);
  // One view for each block, in page order: the heading, the paragraph with the bold name, the
  // paragraph with the link.
  ASSERT_EQ(3u, blocks.size());
  const WebBlock& h = blocks[0]->block();
  EXPECT_EQ(WebBlock::Kind::Heading, h.kind);
  EXPECT_TRUE(WebRunFont(h, h.runs[0]).isBold());
  // The second paragraph has two runs, the bold name at index 0 and the plain text at index 1; the
  // plain one gives the body size to compare with.
  EXPECT_GT(WebRunFont(h, h.runs[0]).pointSize(), WebRunFont(blocks[1]->block(), blocks[1]->block().runs[1]).pointSize());
  EXPECT_GT(blocks[0]->frame().height(), blocks[1]->frame().height()) << "a heading's line is taller";
  EXPECT_TRUE(WebRunFont(blocks[1]->block(), blocks[1]->block().runs[0]).isBold());
  EXPECT_FALSE(WebRunFont(blocks[1]->block(), blocks[1]->block().runs[1]).isBold());
  EXPECT_EQ("林老师：带身份证复印件。", blocks[1]->displayText());

  // The link's words sit after "看 " on the line; a tap on the first words hits no link.
  const Font body = Font::systemFont(16);
  // The width of the words before the link, plus 4 points, falls inside its first character, and
  // half a line height is the middle of the first line. This holds as long as body text is drawn
  // in the system font at 16.
  const double linkX = body.widthOf("看 ") + 4, lineY = body.lineHeight() / 2;
  EXPECT_EQ("q.jsp?id=2", blocks[2]->linkAt(Point(linkX, lineY)));
  EXPECT_EQ("", blocks[2]->linkAt(Point(2, lineY)));
  // The tap beside the link comes first, so an address in `fetched` at this point could only come
  // from plain text that was wrongly taken for a link.
  UITestDriver::tapAt(blocks[2], Point(2, lineY));
  UITestDriver::advance(0.1);
  EXPECT_TRUE(fetched.empty());
  UITestDriver::tapAt(blocks[2], Point(linkX, lineY));
  UITestDriver::advance(0.1);
  EXPECT_EQ((std::vector<std::string>{"http://h/kms/q.jsp?id=2"}), fetched);
  EXPECT_NE(r.calls.end(), std::find(r.calls.begin(), r.calls.end(), "link http://h/kms/q.jsp?id=2"))
      << "put to the delegate as a clicked link";
}

// A long paragraph wraps within the page's margins, bold words and links with it.
TEST_F(WebTest, MixedRunsWrapWithinTheWidth) {
  auto wv = std::make_shared<WebView>(Rect(0, 0, 320, 400));
  std::string html = "<p>";
  // All twelve rounds go into one paragraph, so bold, linked and plain runs meet the line ends at
  // different places.
  for (int i = 0; i < 12; ++i) html += "普通文字<b>加粗文字</b><a href='x'>链接</a> word ";
  wv->loadHTMLString(html + "</p>", "http://h/");
  UITestDriver::advance(0.1);
  wv->layoutIfNeeded();
  WebTextBlockView* block = nullptr;
  for (const ViewPtr& v : wv->scrollView()->subviews())
    if (auto* b = dynamic_cast<WebTextBlockView*>(v.get())) block = b;
  ASSERT_NE(nullptr, block);
  EXPECT_GE(block->frame().x(), WebView::kTextMargin);
  EXPECT_LE(block->frame().maxX(), 320 - WebView::kTextMargin);
  EXPECT_GT(block->frame().height(), 5 * Font::systemFont(16).lineHeight()) << "several lines";
  // The scroll view has to cover the whole block, or the last lines could not be scrolled to.
  EXPECT_GE(wv->scrollView()->contentSize().height, block->frame().maxY());
}

// A form is sent with what was typed into its fields, the hidden values and the pressed
// button's, as the query of its action, put to the delegate first.
TEST_F(WebTest, AFormIsSentWithWhatWasTyped) {
  std::vector<std::string> fetched;
  auto wv = std::make_shared<WebView>(Rect(0, 64, 320, 500));
  wv->setLoader([&](const std::string& url, WebView::LoadDone done) {
    fetched.push_back(url);
    RunLoop::Main().Post([done] { done(200, "<title>ok</title>"); });
  });
  WebRecorder r;
  wv->setDelegate(&r);
  window->addSubview(wv);
  // The action brings a query of its own, "old=1", and the page's address brings another. Neither
  // is in the address expected below: the fields become the whole query, and just the path is
  // resolved against the page.
  wv->loadHTMLString("<form action='ask.jsp?old=1'><input type=hidden name=uid value='演示 用户'>"
                     "<input name=title><textarea name=body></textarea><input type=submit name=go value='提问'>"
                     "</form>",
                     "http://h/kms/ask/webapp/ask.jsp?enc=e&uid=u");
  UITestDriver::advance(0.1);
  wv->layoutIfNeeded();
  const WebPage& page = wv->page();
  ASSERT_EQ(4u, page.controls.size());
  // Views are looked up by the control's index on the page, so the hidden field at 0 shifts the
  // visible ones to 1, 2 and 3. The pointers are not used after the form is sent, when another
  // page takes this one's place.
  auto* title = dynamic_cast<TextField*>(wv->controlView(1));
  auto* body = dynamic_cast<TextView*>(wv->controlView(2));
  auto* send = dynamic_cast<Button*>(wv->controlView(3));
  ASSERT_TRUE(title && body && send);
  EXPECT_EQ(nullptr, wv->controlView(0)) << "a hidden value has no view";
  UITestDriver::tap(title);
  ASSERT_TRUE(title->isFirstResponder());
  title->insertText("请假 流程?");
  // Moves the focus to the second field; what was inserted into the first has to be kept until the
  // form is sent.
  UITestDriver::tap(body);
  body->insertText("a&b=c");
  r.calls.clear();
  UITestDriver::tap(send);
  UITestDriver::advance(0.1);
  // Fields follow in page order, the pressed button last. Text is encoded as UTF-8 bytes in
  // percent form, with a space as "+", and "&" and "=" inside a value become %26 and %3D so that
  // they do not split it.
  const std::string sent =
      "http://h/kms/ask/webapp/ask.jsp?uid=%E6%BC%94%E7%A4%BA+%E7%94%A8%E6%88%B7&title=%E8%AF%B7%E5%81%87+"
      "%E6%B5%81%E7%A8%8B%3F&body=a%26b%3Dc&go=%E6%8F%90%E9%97%AE";
  EXPECT_EQ((std::vector<std::string>{sent}), fetched);
  ASSERT_FALSE(r.calls.empty());
  // A sent form reaches the delegate as "load" and not as "link", so the two can be told apart.
  EXPECT_EQ("load " + sent, r.calls[0]);
  EXPECT_EQ("ok", wv->pageTitle());
}

}  // namespace
}  // namespace qx::ui::test
