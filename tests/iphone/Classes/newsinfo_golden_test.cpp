// The content page painted to PNG and compared with its checked-in picture: a news page with
// its count button on the bar and the comment input bar open. Set QX_UPDATE_GOLDEN=1 to
// rewrite it after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXNewsInfoControl.h"
#include "libs/network/urlload/urlprotocol.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/renderer.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using namespace qx::ui;

class NewsInfoGoldenTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    qx::url::URLProtocolRegistry::resetForTesting();
    nav_->navigationBar()->setTranslucent(false);  // as the application's own bar
  }
  void TearDown() override {
    ListsTest::TearDown();
    qx::url::URLProtocolRegistry::resetForTesting();
  }
};

TEST_F(NewsInfoGoldenTest, NewsPageWithCountButtonAndInputBar) {
  const std::string page = TextFile("n.html",
                                    "<html><head><title>公司新闻</title></head><body><h1>年度培训计划发布</h1>"
                                    "<p>新一年的培训计划已经发布，涵盖管理、技术和沟通三个方向。</p>"
                                    "<p>The plan opens for sign-up next Monday.</p></body></html>");
  TBrowserItem r;
  std::snprintf(r.id, sizeof r.id, "n1");
  std::snprintf(r.flag, sizeof r.flag, "news");
  std::snprintf(r.url, sizeof r.url, "%s", page.c_str());
  r.commentcount = 12;
  r.enablecomment = true;
  auto s = ViewController::make<QXNewsInfoControl>();
  s->setSflag("news");
  s->setInfo(&r, r.url);
  nav_->pushViewController(s, false);
  Settle();
  ASSERT_TRUE(Wait([&] { return !s->webView->isLoading() && !s->webView->pageText().empty(); }));
  s->showChoiceList();
  s->inputField->setText("写得很好");
  UITestDriver::advance(1);
  ASSERT_FALSE(s->inputView->isHidden());
  const std::string golden = qx::test::SourceDir() + "/tests/golden/newsinfo_page.png";
  qx::test::TempDir dir;
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(RenderViewToPng(*nav_->view(), golden, 1));
  }
  ASSERT_TRUE(RenderViewToPng(*nav_->view(), dir / "now.png", 1));
  PngDiff d = ComparePng(dir / "now.png", golden, 40);
  EXPECT_TRUE(d.ok(0.005)) << d.error << " differing=" << d.differing << " of " << d.total;
}

}  // namespace
