// The search screen (news hot keys, course categories), the search results and the learning
// record's timeline painted to PNG and compared with the checked-in pictures. Set
// QX_UPDATE_GOLDEN=1 to rewrite them after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXRecentControl.h"
#include "iphone/Classes/QXRecentView.h"
#include "iphone/Classes/QXSearchControl.h"
#include "iphone/Classes/QXSearchView.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowser.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/searchtest.h"
#include "tests/iphone/Classes/goldentest.h"
#include "tests/support/viewgolden.h"

namespace {

using namespace qx::ui;

using goldentest::ExpectMatchesGolden;

class SearchGoldenTest : public searchtest::SearchTest {
 protected:
  // The order matters: screens are popped first, two virtual seconds let the navigation finish,
  // and only then are the references dropped. The base teardown comes last because it still uses
  // the navigation stack. `nav_` is checked because setup may have stopped before making it.
  void TearDown() override {
    if (nav_) nav_->popToRootViewController(false);
    UITestDriver::advance(2);
    results_.reset();
    recent_.reset();
    SearchTest::TearDown();
  }
  // The screens are members, not locals, so a failed assertion that leaves a test early still gets
  // them released in the order of `TearDown`.
  std::shared_ptr<QXSearchControl> results_;
  std::shared_ptr<QXRecentControl> recent_;
};

TEST_F(SearchGoldenTest, NewsHotKeysMatchTheirGolden) {
  server_.SetVariant("221", "nine");
  // The returned pointer is owned by the fixture's `hot_` and stays valid until teardown.
  // `OpenSearch` has already waited for a non-empty key array.
  QXSearchHotControl* s = OpenSearch("news");
  UITestDriver::advance(2);
  ExpectMatchesGolden(*s->view(), "search_news.png");
}

TEST_F(SearchGoldenTest, CourseCategoriesMatchTheirGolden) {
  server_.SetVariant("222", "widths");
  // Course categories arrive in the same key array as the news keys, so the same wait inside
  // `OpenSearch` covers them.
  QXSearchHotControl* s = OpenSearch("course");
  UITestDriver::advance(2);
  ExpectMatchesGolden(*s->view(), "search_course.png");
}

TEST_F(SearchGoldenTest, ResultsMatchTheirGolden) {
  // The titles spell the key as "Java", "java" and "JAVA". The third record is news with a `brief`
  // in place of a `description`, so both kinds of row are in one picture.
  server_.QueueReply(
      "220", Page(220, 3, 1,
                  "<item id=\"c1\" model=\"0\" flag=\"course\" title=\"Java 入门与 java 实践\" "
                  "description=\"从零开始学 Java\" vc=\"31\" commentcount=\"2\" pubdate=\"2026-12-01\"/>"
                  "<item id=\"c2\" model=\"0\" flag=\"course\" title=\"Effective Java\" description=\"Short.\" "
                  "vc=\"7\" commentcount=\"0\" pubdate=\"2026-11-30\"/>"
                  "<item id=\"n1\" model=\"0\" flag=\"news\" title=\"JAVA 新版本发布\" brief=\"java 21\" vc=\"5\" "
                  "commentcount=\"1\"/>"));
  results_ = ViewController::make<QXSearchControl>();
  results_->setTitle("java");
  results_->setType("course");
  results_->setKey("java");
  nav_->pushViewController(results_, false);
  Settle();
  // Both conditions are needed: a handler that has not started is also not running, and a logged
  // request may still be waiting for its answer.
  ASSERT_TRUE(Wait([&] { return server_.RequestCount() >= 1 && !results_->GetContenthandler()->IsRunning(); }));
  UITestDriver::advance(2);
  results_->searchview->tableviewlist()->layoutIfNeeded();
  ExpectMatchesGolden(*results_->view(), "search_results.png");
}

// No reply is set here, so the picture depends on the test server's own answer for the learning
// record; changing that data changes the golden.
TEST_F(SearchGoldenTest, LearningRecordTimelineMatchesItsGolden) {
  recent_ = ViewController::make<QXRecentControl>();
  recent_->setTitle(liststest::L("learnrecord"));
  nav_->pushViewController(recent_, false);
  Settle();
  ASSERT_TRUE(Wait([&] { return server_.RequestCount() >= 1 && !recent_->GetContenthandler()->IsRunning(); }));
  UITestDriver::advance(2);
  // The table is laid out after the answer is in, so that its rows exist when the view is painted.
  recent_->recentview->tableviewlist()->layoutIfNeeded();
  ExpectMatchesGolden(*recent_->view(), "learnrecord_timeline.png");
}

}  // namespace
